#include "engine/merge_worker.h"

#include <chrono>
#include <exception>

#include "engine/multi_file_merge.h"
#include "engine/toc_merge.h"

namespace kestrane {

void RunMerge(const MergeRequest& request, MergeNotifier& notifier, std::atomic<std::int64_t>& startTime,
              const std::function<void(MergeReport&&)>& finish) {
  using namespace std::chrono;
  startTime.store(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
  notifier.Post(WM_MERGE_STARTED, 0, 0);

  MergeJob job;
  job.notifyWindow = &notifier;
  job.progressMessage = WM_MERGE_PROGRESS;
  job.cssMode = request.cssMode;
  MergeReport report;
  try {
    if (request.tocMode) {
      report = MergeFromToc(job, request.inputPath, request.outputPath);
    } else {
      job.inputFiles = request.inputFiles;
      report = MergeFileList(job, request.outputPath);
    }
  } catch (const std::exception&) {
    // Out of memory on a manual too large for this machine: the run ends, with nothing written, instead of the
    // program. The output file is only ever replaced whole, so nothing half-written is left.
    report = MergeReport{};
    report.outputPath = request.outputPath;
  }
  const int result = report.Result();
  finish(std::move(report));
  notifier.Post(WM_MERGE_FINISHED, static_cast<std::uint64_t>(result), 0);
}

MergeWorker::MergeWorker(MergeNotifier& notifier) : notifier_(notifier) {}

MergeWorker::~MergeWorker() { Wait(); }

bool MergeWorker::Start(MergeRequest request) {
  if (running_.load()) return false;
  if (thread_.joinable()) thread_.join();
  running_.store(true);
  thread_ = std::thread([this, request = std::move(request)] {
    RunMerge(request, notifier_, startTime_, [this](MergeReport&& report) {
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
