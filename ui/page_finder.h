#pragma once

/// Finds a manual's pages from a start page on a thread of its own, and tells the window as it goes.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "engine/plan/page_discovery.h"

class QObject;

namespace kestrane::ui {

/// One search at a time. Posts WM_FIND_PROGRESS to the receiver when pages were found since it last heard (at most
/// one such event waits at a time), and WM_FIND_FINISHED at the end. Destroying the finder stops a search and waits
/// for it.
class PageFinder final {
 public:
  /// `receiver` must outlive every search.
  explicit PageFinder(QObject* receiver);
  ~PageFinder();
  PageFinder(const PageFinder&) = delete;
  PageFinder& operator=(const PageFinder&) = delete;

  /// Starts a search within the start page's folder and `rootFolder` (when not ""); false while one is still going,
  /// or when no thread can be had for it.
  bool Start(std::string startPage, FollowOption follow, std::size_t maxPages, std::string rootFolder = {});
  /// Asks the search to stop; it ends after the page it is reading.
  void Stop();
  bool IsRunning() const { return running_.load(); }
  /// Pages found so far by the current or last search; clears the waiting progress event.
  std::size_t TakeCount();
  /// Once WM_FIND_FINISHED has come: the pages found, after the search's thread has ended.
  DiscoveredPages TakeResult();

 private:
  QObject* receiver_;
  std::thread thread_;
  std::stop_source stop_;
  std::atomic<bool> running_{false};
  std::atomic<std::size_t> count_{0};
  std::atomic<bool> progressWaiting_{false};
  std::mutex resultMutex_;
  DiscoveredPages result_;
};

}  // namespace kestrane::ui
