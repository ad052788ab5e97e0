#pragma once

/// Finds the addresses a style sheet names, in url() and, when asked, in @import strings, and replaces them.

#include <functional>
#include <string>
#include <string_view>

namespace kestrane {

/// Gives each address (as written, without its quotes) to `rewrite`; where it returns true, the address is replaced
/// by `replacement` and the rest of the text is kept as it is. `importStrings`: `@import "sheet.css"` names an
/// address too, not only `url(...)`.
std::string RewriteCssAddresses(std::string_view css, bool importStrings,
                                const std::function<bool(std::string_view address, std::string& replacement)>& rewrite);

}  // namespace kestrane
