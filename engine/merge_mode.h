#pragma once

/// The two ways of naming the pages of a merge.

namespace kestrane {

enum class MergeMode {
  TableOfContents,  ///< one contents page whose links name the pages
  MultiFile,        ///< an ordered list of files
};

}  // namespace kestrane
