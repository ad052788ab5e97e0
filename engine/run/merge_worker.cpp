#include "engine/run/merge_worker.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

#include "engine/plan/merge_plan.h"
#include "engine/platform/threads.h"
#include "engine/run/merge_run.h"

namespace kestrane {

MergeReport RunMergeJob(const MergeJob& job) { return RunMergeRoute(job, RouteOf(job.request)); }

namespace {

constexpr const char* kOutOfMemory = "the merge ran out of memory";

MergeReport NotWritten(const MergeJob& job, std::string reason) {
  MergeReport report;
  report.outputPath = job.request.outputPath;
  report.writeError = std::move(reason);
  return report;
}

}  // namespace

void RunMerge(const MergeJob& job, std::atomic<std::int64_t>& startTime,
              const std::function<void(MergeReport&&)>& finish) {
  using namespace std::chrono;
  startTime.store(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());

  MergeReport report;
  // Running out of memory anywhere in a run (reading, parsing, gathering the merged text, writing it) ends the run
  // here with nothing written, and the program goes on: a failed allocation throws, and one inside the parser
  // throws once the parse is abandoned. The output is only ever replaced whole, so nothing half-written is left.
  try {
    if (job.observer != nullptr) job.observer->RunStarted();
    report = RunMergeJob(job);
  } catch (const std::exception&) {
    report = NotWritten(job, kOutOfMemory);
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
  MergeJob job{std::move(request), tuning_, observer_};
  auto keep = [this](MergeReport&& report) {
    {
      std::lock_guard<std::mutex> lock(reportMutex_);
      report_ = std::move(report);
    }
    running_.store(false);
  };
  // No thread to run it on: the run ends at once with the reason, and the observer hears of it as of any run.
  auto endAtOnce = [&](const char* reason) {
    using namespace std::chrono;
    startTime_.store(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
    const MergeReport report = NotWritten(job, reason);
    if (observer_ != nullptr) observer_->RunStarted();
    keep(MergeReport(report));
    if (observer_ != nullptr) observer_->RunFinished(report);
  };
  try {
    thread_ = StartThread([this, job, keep] {
      try {
        RunMerge(job, startTime_, keep);
      } catch (...) {
        // Reporting the run ran out of memory too; an exception must not leave the thread.
        if (running_.load()) keep(MergeReport{});
      }
    });
  } catch (const std::system_error&) {
    endAtOnce("no thread could be started for the merge");
  } catch (...) {
    endAtOnce(kOutOfMemory);
  }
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
