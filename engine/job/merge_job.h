#pragma once

/// One run as the engine takes it: the request, the tuning, and who follows it.

#include <string_view>

#include "engine/job/merge_observer.h"
#include "engine/job/merge_report.h"
#include "engine/job/merge_request.h"

namespace kestrane {

struct MergeJob {
  MergeRequest request;
  MergeTuning tuning;
  MergeObserver* observer = nullptr;  ///< may be null
};

/// Tells the job's observer, if any, that a step begins.
void ReportStep(const MergeJob& job, std::size_t index, std::size_t total, std::string_view page);

}  // namespace kestrane
