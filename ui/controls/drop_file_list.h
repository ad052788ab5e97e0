#pragma once

/// The input list: a one-column report view that accepts files dropped from a file manager and hands each existing
/// regular file, shortcuts resolved, to its owner. Long paths keep both ends in view, with the whole path as a
/// tooltip.

#include <QTreeWidget>

namespace kestrane::ui {

/// The kind of entry a drop hands over; regular files are the only kind the list delivers.
inline constexpr int DropKindFile = 128;

class DropFileList final : public QTreeWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(DropFileList)

 public:
  explicit DropFileList(QWidget* parent = nullptr);
  ~DropFileList() override;

  /// The target of a shortcut (a symbolic link here), or "" when the path is not one.
  static QString ResolveShortcut(const QString& path);

  /// Appends a row holding `path`, with the path as its tooltip.
  void AppendRow(const QString& path);
  /// The rows' paths, top to bottom.
  QStringList Rows() const;

 signals:
  /// One accepted dropped file, in the order of the drop.
  void fileDropped(const QString& path, int kind);
  /// The Delete key was pressed in the list; the owner removes the selected rows.
  void deleteRequested();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  /// Widens the column to the widest path, from 90 % of the list up to twice its width; wider paths are cut in the
  /// middle, and a column wider than the list scrolls.
  void FitColumn();
  void ScheduleFit();

  bool fitPending_ = false;
};

}  // namespace kestrane::ui
