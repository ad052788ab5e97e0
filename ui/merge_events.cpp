/*
 * Turns each call of a run into a MergeEvent in the receiver's queue, so the run goes on without
 * waiting for the window to handle it.
 */
#include "ui/merge_events.h"

#include <QCoreApplication>

namespace kestrane::ui {

static_assert(WM_MERGE_STARTED > QEvent::User && WM_MERGE_PAGES_FOUND < QEvent::MaxUser,
              "the run's message numbers are Qt user event types");

void PostingObserver::RunStarted() { Post(WM_MERGE_STARTED, 0, 0); }

void PostingObserver::PagesFound(std::size_t count) { Post(WM_MERGE_PAGES_FOUND, count, 0); }

void PostingObserver::StepStarted(std::size_t index, std::size_t total, std::string_view) {
  Post(WM_MERGE_PROGRESS, total, static_cast<std::int64_t>(index));
}

void PostingObserver::RunFinished(const MergeReport& report) {
  Post(WM_MERGE_FINISHED, static_cast<std::uint64_t>(report.Result()), 0);
}

void PostingObserver::Post(unsigned message, std::uint64_t wParam, std::int64_t lParam) {
  // postEvent may be called from any thread and takes ownership of the event, which Qt deletes
  // after delivery.
  QCoreApplication::postEvent(receiver_, new MergeEvent(message, wParam, lParam));
}

}  // namespace kestrane::ui
