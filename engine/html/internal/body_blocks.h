#pragma once

/// Finds the blocks of a body that may be the site's chrome, with the prints that tell them apart, on gumbo's tree.

#include <gumbo.h>

#include <cstdint>
#include <vector>

#include "engine/html/document.h"

namespace kestrane::html {

/// The blocks of `roots` (the body, then what gumbo left after it), described in `out`; returns their nodes in the
/// same order, for the serializer to mark.
std::vector<const GumboNode*> FindBodyBlocks(const std::vector<const GumboNode*>& roots,
                                             const std::vector<ElementSelector>* remove, BodyBlocks& out);

/// Whether the node stands in (or is) one of the page's navigation landmarks.
bool InLandmark(const GumboNode* node);

/// Marks blocks in the markup as the serializer writes them: their nodes in document order, and those open.
struct BlockMarks {
  const std::vector<const GumboNode*>* nodes = nullptr;
  std::size_t next = 0;
  std::vector<std::uint32_t> open;
  std::size_t written = 0;                                 ///< marks written
  std::vector<std::pair<std::size_t, std::size_t>> spans;  ///< where each mark stands in the sink, and its length
};

}  // namespace kestrane::html
