#pragma once

/// "Add from a start page...": the search for a manual's pages on a thread of its own, and the small dialog that
/// counts what it finds and cancels it when closed.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "engine/plan/page_discovery.h"
#include "ui/page_finder.h"

class QWidget;

namespace kestrane::ui {

class CdlgInfo;

class StartPageSearch final {
 public:
  /// `window` takes the search's events (WM_FIND_PROGRESS, WM_FIND_FINISHED) and owns its dialog.
  explicit StartPageSearch(QWidget* window);
  ~StartPageSearch();
  StartPageSearch(const StartPageSearch&) = delete;
  StartPageSearch& operator=(const StartPageSearch&) = delete;

  /// Starts a search and shows its dialog; false when no thread could be had for it.
  bool Start(std::string startPage, FollowOption follow, std::size_t maxPages, std::string rootFolder);
  /// While a search runs (its dialog is up).
  bool IsRunning() const { return dialog_ != nullptr; }
  CdlgInfo* dialog() const { return dialog_.get(); }
  /// On WM_FIND_PROGRESS: the dialog shows how many pages were found.
  void ShowCount();
  /// On WM_FIND_FINISHED: the pages found, in reading order; none when the user cancelled, even if the search had
  /// ended by then.
  std::optional<DiscoveredPages> Finish();
  /// Stops a search as if cancelled; it ends after the page it is reading.
  void Cancel();

 private:
  QWidget* window_;
  PageFinder finder_;
  std::unique_ptr<CdlgInfo> dialog_;
  bool cancelled_ = false;
};

}  // namespace kestrane::ui
