#pragma once

/// Runs one merge away from the caller's thread, from a snapshot of what the run needs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/job/merge_job.h"

namespace kestrane {

/// The mode's engine for the job, on the calling thread.
MergeReport RunMergeJob(const MergeJob& job);

/// The whole run on the calling thread: stores the start time (whole seconds since 1970), tells the observer the
/// run started, runs the mode's engine, hands its report to `finish` and then tells the observer it finished.
void RunMerge(const MergeJob& job, std::atomic<std::int64_t>& startTime,
              const std::function<void(MergeReport&&)>& finish);

/// One run at a time on its own thread. Destroying the worker waits for a run in progress to end.
class MergeWorker final {
 public:
  /// `observer` may be null; it must outlive every run.
  explicit MergeWorker(MergeObserver* observer, MergeTuning tuning = {});
  ~MergeWorker();
  MergeWorker(const MergeWorker&) = delete;
  MergeWorker& operator=(const MergeWorker&) = delete;

  /// Starts a run; false while one is still going.
  bool Start(MergeRequest request);
  /// The tuning of the runs started from now on; call it from the thread that starts them.
  void SetTuning(const MergeTuning& tuning) { tuning_ = tuning; }
  /// Waits for the current run, if any, to end.
  void Wait();
  bool IsRunning() const { return running_.load(); }

  /// The start time of the current or last run; safe to read from any thread.
  std::int64_t startTime() const { return startTime_.load(); }
  /// The last run's report; read it after Wait() or once the observer heard the run finish.
  MergeReport TakeReport();

 private:
  MergeObserver* observer_;
  MergeTuning tuning_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<std::int64_t> startTime_{0};
  std::mutex reportMutex_;
  MergeReport report_;
};

}  // namespace kestrane
