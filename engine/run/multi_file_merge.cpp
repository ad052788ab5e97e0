/*
 * Turns a file list into plan steps and pages, and starts the shared merge run on its file-list
 * route.
 */
#include "engine/run/multi_file_merge.h"

#include "engine/run/merge_run.h"

namespace kestrane {

void PlanListedPages(const std::vector<std::string>& files, MergePlan& plan) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The step is the page's index, which holds only if the plan arrives with no pages.
    plan.steps.push_back(i);
    plan.pages.push_back(
        {.path = files[i], .recipe = ListedPageRecipe(i == 0), .use = {.title = i == 0, .headParts = true}});
  }
  plan.reportedSteps = files.size();
}

MergeReport MergeFileList(const MergeJob& job) { return RunMergeRoute(job, MergeRoute::FileList); }

}  // namespace kestrane
