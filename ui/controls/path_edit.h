#pragma once

/// A one-line path field that also takes a file dropped from a file manager, as its local path rather than a URL.

#include <QLineEdit>

namespace kestrane::ui {

class PathEdit final : public QLineEdit {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PathEdit)

 public:
  explicit PathEdit(QWidget* parent = nullptr);

 signals:
  /// A local file was dropped on the field; the owner decides what the field then holds.
  void pathDropped(const QString& path);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace kestrane::ui
