#pragma once

/// A run's calls as posted Qt events: the window's message numbers are the event types.

#include <QEvent>

#include "engine/job/merge_observer.h"

namespace kestrane::ui {

/// The window's messages of a run.
inline constexpr unsigned WM_MERGE_STARTED = 1224;
inline constexpr unsigned WM_MERGE_PROGRESS = 1225;  ///< wParam: total steps, lParam: 0-based index of the step
inline constexpr unsigned WM_MERGE_FINISHED = 1226;  ///< wParam: the engine's result, 0 written, 1 not written
/// "Add from a start page...": pages found so far (read the count from the finder), and the end of the search.
inline constexpr unsigned WM_FIND_PROGRESS = 1227;
inline constexpr unsigned WM_FIND_FINISHED = 1228;
/// A contents merge that follows pages: wParam, the pages found so far, before the steps begin.
inline constexpr unsigned WM_MERGE_PAGES_FOUND = 1229;

class MergeEvent final : public QEvent {
 public:
  MergeEvent(unsigned message, std::uint64_t wParam, std::int64_t lParam)
      : QEvent(static_cast<QEvent::Type>(message)), wParam(wParam), lParam(lParam) {}
  const std::uint64_t wParam;
  const std::int64_t lParam;
};

/// Posts each call of a run to `receiver` as its message, to be handled on the receiver's thread; the receiver
/// must outlive the run.
class PostingObserver final : public MergeObserver {
 public:
  explicit PostingObserver(QObject* receiver) : receiver_(receiver) {}
  void RunStarted() override;
  void PagesFound(std::size_t count) override;
  void StepStarted(std::size_t index, std::size_t total, std::string_view page) override;
  void RunFinished(const MergeReport& report) override;

 private:
  void Post(unsigned message, std::uint64_t wParam, std::int64_t lParam);
  QObject* receiver_;
};

}  // namespace kestrane::ui
