#pragma once

/// Rewrites the id selectors of a style sheet, so that its rules still match the ids the resolving merge prefixed.

#include <functional>
#include <string>
#include <string_view>

namespace kestrane {

/// The sheet with each id selector `#X` whose id X (as CSS unescapes it, compared exactly) `isPrefixed` names
/// written as `:is(#X,[id$="--X"])`: the same specificity, matching X kept or prefixed. Only selectors change:
/// declaration blocks, at-rule preludes, strings, url() and comments stay as written, as do the blocks of at-rules
/// other than the conditional ones (@media, @supports, @layer, @container, @document), whose rules are rewritten.
/// One pass over the text, in time and room linear in its size, whatever it holds.
std::string RewriteIdSelectors(std::string_view css, const std::function<bool(std::string_view)>& isPrefixed);

}  // namespace kestrane
