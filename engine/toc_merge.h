#pragma once

/// Table-of-contents mode: a contents page and the pages its links name become one document.

#include <string>

#include "engine/merge_job.h"

namespace kestrane {

/// Merges the contents page at tocPath and the pages it links into outputPath.
MergeReport MergeFromToc(const MergeJob& job, const std::string& tocPath, const std::string& outputPath);

}  // namespace kestrane
