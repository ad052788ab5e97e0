#pragma once

/// Runs a merge as its plan says: one loop takes the pages from the loader in order and adds them to the merged
/// document, with the plan's passes over the body around them, and the document writes the file.

#include <cstddef>
#include <optional>
#include <string>

#include "engine/job/merge_job.h"
#include "engine/plan/merge_plan.h"

namespace kestrane {

class MergedDocument;

/// What runs over the body around the pages, as the plan's PassKind says; the loop calls it at each step.
class BodyPassRunner {
 public:
  virtual ~BodyPassRunner() = default;
  /// Before step `step`, with `taken` pages taken so far: a reason when the run must stop there.
  virtual std::optional<std::string> BeforeStep(std::size_t step, std::size_t taken) = 0;
  /// Before page `page` is taken: a reason when the run must stop there.
  virtual std::optional<std::string> BeforePage(std::size_t step, std::size_t page) = 0;
  /// Page `page` as it came from the loader, before the document takes it.
  virtual void PageTaken(std::size_t page, LoadedPage& loaded) = 0;
  /// After the document took it; `added` false when it could not be parsed.
  virtual void PageAdded(LoadedPage& loaded, bool added) = 0;
  /// After the last step.
  virtual void AfterPages() = 0;
};

/// The plan for `request`, by the route it takes: each way plans its own pages.
MergePlan PlanMerge(const MergeRequest& request, const MergeTuning& tuning, const PlanHooks& hooks = {});

/// The plan for `request` taken the given way, whatever its options say of the way.
MergePlan PlanMerge(const MergeRequest& request, const MergeTuning& tuning, MergeRoute route,
                    const PlanHooks& hooks = {});

/// Plans the request the given way and runs the plan.
MergeReport RunMergeRoute(const MergeJob& job, MergeRoute route);

}  // namespace kestrane
