#include "ui/controls/path_edit.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

namespace kestrane::ui {

namespace {

// The first local file of a drop; "" when it brings none (plain text, web links).
QString DroppedPath(const QMimeData* data) {
  if (!data->hasUrls()) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}

}  // namespace

PathEdit::PathEdit(QWidget* parent) : QLineEdit(parent) {}

void PathEdit::dragEnterEvent(QDragEnterEvent* event) {
  if (isEnabled() && !DroppedPath(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    QLineEdit::dragEnterEvent(event);
}

void PathEdit::dragMoveEvent(QDragMoveEvent* event) {
  if (isEnabled() && !DroppedPath(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    QLineEdit::dragMoveEvent(event);
}

// A file manager offers a file as a URL and as text; QLineEdit would insert the "file://" text.
void PathEdit::dropEvent(QDropEvent* event) {
  const QString path = isEnabled() ? DroppedPath(event->mimeData()) : QString();
  if (path.isEmpty()) {
    QLineEdit::dropEvent(event);
    return;
  }
  event->acceptProposedAction();
  emit pathDropped(path);
}

}  // namespace kestrane::ui
