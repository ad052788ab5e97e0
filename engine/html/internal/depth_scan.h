#pragma once

/// A quick look at a page's markup before gumbo builds its tree: how deep the tree will be, and which CDATA
/// sections gumbo must not see as such.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrane::html {

/// What the scan of a page finds.
struct MarkupScan {
  /// The estimated depth of the deepest element (see EstimateTreeDepth).
  std::size_t depth = 0;
  /// CDATA sections (from "<![CDATA[" to past "]]>") whose text gumbo 0.10.1 would hand to its table rules from
  /// inside an SVG or MathML integration point: there it fails an assertion and aborts the process. Given as
  /// plain text instead they build the same tree.
  std::vector<std::pair<std::size_t, std::size_t>> cdataInTables;
  /// The most attributes one tag has, duplicates included: gumbo checks each new attribute against all the tag's
  /// earlier ones, so its time grows with the square of this count.
  std::size_t mostAttributes = 0;
  /// The parser surely reopens more closed formatting elements than a few per byte of text: a page that closes
  /// and reopens a growing list of them costs it time with the square of its size.
  bool reopensPastBudget = false;
  /// The parser surely builds a body more than twice as deep as stopAbove before a frameset may take its place:
  /// the tree that stays may be shallow, but building the body costs it time with the square of its depth.
  bool buildsPastBudget = false;
};

/// Scans utf8Text in one linear pass; stops once the depth estimate passes stopAbove and no frameset can take the
/// body's place any more, or once it passes twice stopAbove (the other findings then cover the text read so far).
MarkupScan ScanMarkup(std::string_view utf8Text, std::size_t stopAbove = SIZE_MAX);

/// Estimates the depth of the deepest element the HTML parser will build from utf8Text (the root html element is
/// at depth 1). The estimate leans low: it never exceeds the real depth, so it can refuse pages that are surely
/// too deep without refusing one that is not. Linear in the text's length; stops once the estimate passes
/// stopAbove.
std::size_t EstimateTreeDepth(std::string_view utf8Text, std::size_t stopAbove = SIZE_MAX);

}  // namespace kestrane::html
