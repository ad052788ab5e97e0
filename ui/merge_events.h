#pragma once

/// A run's notifications as posted Qt events: the message number is the event type.

#include <QEvent>
#include <QPointer>

#include "engine/merge_job.h"

namespace kestrane::ui {

class MergeEvent final : public QEvent {
 public:
  MergeEvent(unsigned message, std::uint64_t wParam, std::int64_t lParam)
      : QEvent(static_cast<QEvent::Type>(message)), wParam(wParam), lParam(lParam) {}
  const std::uint64_t wParam;
  const std::int64_t lParam;
};

/// Posts each notification to `receiver` on its thread; the receiver must outlive the run.
class PostingNotifier final : public MergeNotifier {
 public:
  explicit PostingNotifier(QObject* receiver) : receiver_(receiver) {}
  void Post(unsigned message, std::uint64_t wParam, std::int64_t lParam) override;

 private:
  QObject* receiver_;
};

}  // namespace kestrane::ui
