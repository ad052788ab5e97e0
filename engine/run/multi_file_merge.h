#pragma once

/// Multi-file mode: the listed files, in list order, become one document.

#include <string>
#include <vector>

#include "engine/job/merge_job.h"
#include "engine/plan/merge_plan.h"

namespace kestrane {

/// Merges job.request.inputFiles into job.request.outputPath.
MergeReport MergeFileList(const MergeJob& job);

/// Plans the plain merge of `files`: each a page and a step, in list order, cleaned whole on its loader thread.
void PlanListedPages(const std::vector<std::string>& files, MergePlan& plan);

}  // namespace kestrane
