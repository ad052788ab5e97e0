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

/// The same for url() alone, where `replacement` stands for the whole token: `rewrite` is given the token as
/// written up to its address, the address, and the rest of the token ("url( '", "a.png", "' )").
std::string RewriteCssUrlTokens(std::string_view css,
                                const std::function<bool(std::string_view before, std::string_view address,
                                                         std::string_view after, std::string& replacement)>& rewrite);

}  // namespace kestrane
