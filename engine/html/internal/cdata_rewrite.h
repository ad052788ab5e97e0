#pragma once

/// Rewrites the CDATA sections gumbo 0.10.1 cannot take as plain text that builds the same tree.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrane::html {

/// The page text with the given sections (from "<![CDATA[" to past "]]>", as the depth scan finds them) turned
/// into the same text, escaped.
std::string CdataAsText(std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>& sections);

}  // namespace kestrane::html
