#pragma once

/// Rewrites the selectors of a style sheet: its id selectors, so that its rules still match the ids the resolving merge
/// prefixed, and all of them, so that a sheet only some pages bring applies to those pages alone.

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

/// The sheet with each selector of its style rules (those inside conditional at-rules too) held to the elements
/// inside an element `scope` matches: a selector starting with the root or the body (`html`, `body`, `:root`, plain)
/// starts at that element instead (`body > p` becomes `:where(SCOPE) > p`, `body` itself `:where(SCOPE)`), one that
/// names them with more (`body.js p`) keeps them before it (`body.js :where(SCOPE) p`), and any other is written
/// behind it (`:where(SCOPE) p`). :where() adds nothing to a selector's specificity. Selectors that start with a
/// combinator, declaration blocks and the blocks of other at-rules stay as written; one pass, linear in the text.
std::string ScopeStyleRules(std::string_view css, std::string_view scope);

}  // namespace kestrane
