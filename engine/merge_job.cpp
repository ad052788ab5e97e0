#include "engine/merge_job.h"

namespace kestrane {

void PostProgress(const MergeJob& job, std::size_t total, std::size_t index) {
  if (job.notifyWindow != nullptr)
    job.notifyWindow->Post(job.progressMessage, total, static_cast<std::int64_t>(index));
}

}  // namespace kestrane
