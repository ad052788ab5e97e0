#include "engine/merge_worker.h"

#include <chrono>
#include <exception>

#include "engine/multi_file_merge.h"
#include "engine/resolving_merge.h"
#include "engine/toc_merge.h"

namespace kestrane {

MergeReport RunMergeJob(const MergeJob& job) {
  if (job.request.embedResources) {
    // Only the resolving merge knows the files the pages show; the sheets go inline, so no CSS file is written.
    MergeJob embedding = job;
    embedding.request.resolveLinks = true;
    embedding.request.cssMode = CssMode::Internal;
    return MergeResolving(embedding);
  }
  if (job.request.resolveLinks) return MergeResolving(job);
  const bool following = job.request.mode == MergeMode::TableOfContents && job.request.follow.mode != FollowMode::None;
  if (following || job.request.pageBreaks) {
    // Pages found by following are files in a folder tree: only the resolving merge takes them as such. Only it
    // knows where each page starts, too.
    MergeJob resolving = job;
    resolving.request.resolveLinks = true;
    return MergeResolving(resolving);
  }
  return job.request.mode == MergeMode::TableOfContents ? MergeFromToc(job) : MergeFileList(job);
}

void RunMerge(const MergeJob& job, std::atomic<std::int64_t>& startTime,
              const std::function<void(MergeReport&&)>& finish) {
  using namespace std::chrono;
  startTime.store(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
  if (job.observer != nullptr) job.observer->RunStarted();

  MergeReport report;
  // Running out of memory: inside the parser (gumbo cannot survive a failed allocation) the process ends, as the
  // document layer's noexcept calls make sure; anywhere else in a run (reading a huge file, gathering the merged
  // text, writing it) the run ends here with nothing written, and the program goes on. The output is only ever
  // replaced whole, so nothing half-written is left.
  try {
    report = RunMergeJob(job);
  } catch (const std::exception& error) {
    report = MergeReport{};
    report.outputPath = job.request.outputPath;
    report.writeError = std::string("the merge ran out of memory (") + error.what() + ")";
  }
  const MergeReport finished = report;
  finish(std::move(report));
  if (job.observer != nullptr) job.observer->RunFinished(finished);
}

MergeWorker::MergeWorker(MergeObserver* observer, MergeTuning tuning) : observer_(observer), tuning_(tuning) {}

MergeWorker::~MergeWorker() { Wait(); }

bool MergeWorker::Start(MergeRequest request) {
  if (running_.load()) return false;
  if (thread_.joinable()) thread_.join();
  running_.store(true);
  thread_ = std::thread([this, job = MergeJob{std::move(request), tuning_, observer_}] {
    RunMerge(job, startTime_, [this](MergeReport&& report) {
      {
        std::lock_guard<std::mutex> lock(reportMutex_);
        report_ = std::move(report);
      }
      running_.store(false);
    });
  });
  return true;
}

void MergeWorker::Wait() {
  if (thread_.joinable()) thread_.join();
}

MergeReport MergeWorker::TakeReport() {
  std::lock_guard<std::mutex> lock(reportMutex_);
  return std::move(report_);
}

}  // namespace kestrane
