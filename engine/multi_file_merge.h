#pragma once

/// Multi-file mode: the listed files, in list order, become one document.

#include <string>

#include "engine/merge_job.h"

namespace kestrane {

/// Merges job.inputFiles into outputPath.
MergeReport MergeFileList(const MergeJob& job, const std::string& outputPath);

}  // namespace kestrane
