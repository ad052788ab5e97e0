#pragma once

/// Runs one merge away from the caller's thread, from a snapshot of what the run needs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/merge_job.h"

namespace kestrane {

/// What the host hands the worker when a run starts; later changes in the host do not reach the run.
struct MergeRequest {
  bool tocMode = false;
  std::string inputPath;  ///< the contents page (table-of-contents mode)
  std::string outputPath;
  std::vector<std::string> inputFiles;  ///< multi-file mode
  int cssMode = kCssInternal;
};

/// The whole run on the calling thread: stores the start time (whole seconds since 1970), posts started, runs the
/// mode's engine, hands its report to `finish` and then posts finished with the engine's result in wParam.
void RunMerge(const MergeRequest& request, MergeNotifier& notifier, std::atomic<std::int64_t>& startTime,
              const std::function<void(MergeReport&&)>& finish);

/// One run at a time on its own thread. Destroying the worker waits for a run in progress to end.
class MergeWorker final {
 public:
  explicit MergeWorker(MergeNotifier& notifier);
  ~MergeWorker();
  MergeWorker(const MergeWorker&) = delete;
  MergeWorker& operator=(const MergeWorker&) = delete;

  /// Starts a run; false while one is still going.
  bool Start(MergeRequest request);
  /// Waits for the current run, if any, to end.
  void Wait();
  bool IsRunning() const { return running_.load(); }

  /// The start time of the current or last run; safe to read from any thread.
  std::int64_t startTime() const { return startTime_.load(); }
  /// The last run's report; read it after Wait() or after the finished notification.
  MergeReport TakeReport();

 private:
  MergeNotifier& notifier_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<std::int64_t> startTime_{0};
  std::mutex reportMutex_;
  MergeReport report_;
};

}  // namespace kestrane
