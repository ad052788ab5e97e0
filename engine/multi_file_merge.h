#pragma once

/// Multi-file mode: the listed files, in list order, become one document.

#include "engine/merge_job.h"

namespace kestrane {

/// Merges job.request.inputFiles into job.request.outputPath.
MergeReport MergeFileList(const MergeJob& job);

}  // namespace kestrane
