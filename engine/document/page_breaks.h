#pragma once

/// Printing the merged file: where each merged page starts, written so that print can break before it, and the
/// head's rules that do.

#include <string>
#include <string_view>

namespace kestrane {

/// The class of the block that starts each merged page but the first when pages start on new printed pages.
inline constexpr std::string_view kPageStartClass = "kestrane-page";

/// The head's style block when pages start on new printed pages. It comes after the pages' own sheets and holds
/// its ground against them: the start block stays an empty block that takes no room on screen, and print breaks
/// before it (break-before, and page-break-before for older engines).
inline constexpr std::string_view kPageBreakStyle =
    "\n<STYLE TYPE=\"text/css\">\n"
    "div.kestrane-page { display: block !important; float: none !important; position: static !important;"
    " width: auto !important; height: 0 !important; min-height: 0 !important; margin: 0 !important;"
    " padding: 0 !important; border: 0 !important; }\n"
    "@media print {\n"
    "  div.kestrane-page { clear: both !important; break-before: page !important;"
    " page-break-before: always !important; }\n"
    "}\n"
    "</STYLE>\n";

/// The anchor that starts a merged page: `<A id="ID"></A>`, or with `block` the empty block
/// `<DIV class="kestrane-page" id="ID"></DIV>`. The id holds no space; what an attribute value must escape is.
std::string PageStartMarkup(std::string_view id, bool block);

/// An empty anchor named `id`, as the merged file writes the ids that land at a page's start.
std::string AnchorMarkup(std::string_view id);

}  // namespace kestrane
