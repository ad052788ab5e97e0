#include "ui/merge_events.h"

#include <QCoreApplication>

namespace kestrane::ui {

static_assert(WM_MERGE_STARTED > QEvent::User && WM_MERGE_FINISHED < QEvent::MaxUser,
              "the run's message numbers are Qt user event types");

void PostingNotifier::Post(unsigned message, std::uint64_t wParam, std::int64_t lParam) {
  QCoreApplication::postEvent(receiver_, new MergeEvent(message, wParam, lParam));
}

}  // namespace kestrane::ui
