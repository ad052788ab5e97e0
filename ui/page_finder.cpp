#include "ui/page_finder.h"

#include <QCoreApplication>

#include "engine/job/manual_scope.h"
#include "engine/job/merge_request.h"
#include "engine/platform/threads.h"
#include "ui/merge_events.h"

namespace kestrane::ui {

PageFinder::PageFinder(QObject* receiver) : receiver_(receiver) {}

PageFinder::~PageFinder() {
  Stop();
  // Joined here because members declared after thread_, which the worker still uses, are destroyed
  // before thread_ itself would join.
  if (thread_.joinable()) thread_.join();
}

bool PageFinder::Start(std::string startPage, FollowOption follow, std::size_t maxPages, std::string rootFolder) {
  if (running_.load()) return false;
  if (thread_.joinable()) thread_.join();
  running_.store(true);
  count_.store(0);
  stop_ = std::stop_source();
  try {
    thread_ = StartThread([this, startPage = std::move(startPage), follow, maxPages, rootFolder = std::move(rootFolder),
                           stop = stop_.get_token()] {
      // One waiting event is enough: the window reads the latest count when it comes to it.
      auto found = [this](std::size_t count) {
        count_.store(count);
        if (!progressWaiting_.exchange(true))
          QCoreApplication::postEvent(receiver_, new MergeEvent(WM_FIND_PROGRESS, 0, 0));
      };
      DiscoveredPages pages;
      try {
        MergeRequest request;
        request.mode = MergeMode::TableOfContents;
        request.contentsPath = startPage;
        request.rootFolder = rootFolder;
        const ManualScope scope(ManualFolders(request));
        // The chain is read ahead on every core, as a merge does; the pages found are the same.
        pages = DiscoverPages(startPage, follow, found, maxPages, stop, &scope, nullptr, {}, 0);
      } catch (...) {
        // Out of memory: the search ends having found nothing; an exception must not leave the thread.
        pages = DiscoveredPages{};
      }
      {
        std::lock_guard<std::mutex> lock(resultMutex_);
        result_ = std::move(pages);
      }
      running_.store(false);
      QCoreApplication::postEvent(receiver_, new MergeEvent(WM_FIND_FINISHED, 0, 0));
    });
  } catch (...) {
    running_.store(false);
    return false;
  }
  return true;
}

void PageFinder::Stop() { stop_.request_stop(); }

std::size_t PageFinder::TakeCount() {
  // The flag is cleared before the count is read: a page found in between posts a new event
  // instead of going unreported.
  progressWaiting_.store(false);
  return count_.load();
}

DiscoveredPages PageFinder::TakeResult() {
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(resultMutex_);
  return std::move(result_);
}

}  // namespace kestrane::ui
