#include "ui/controls/drop_file_list.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

namespace kestrane::ui {

DropFileList::DropFileList(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(1);
  setHeaderLabels({QStringLiteral("File Path")});
  header()->setStretchLastSection(false);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  // The selection stays visible while the list has no focus.
  QPalette colors = palette();
  colors.setColor(QPalette::Inactive, QPalette::Highlight, colors.color(QPalette::Active, QPalette::Highlight));
  colors.setColor(QPalette::Inactive, QPalette::HighlightedText,
                  colors.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(colors);
}

QString DropFileList::ResolveShortcut(const QString& path) {
  if (path.isEmpty()) return {};
  const QFileInfo info(path);
  return info.isSymLink() ? info.symLinkTarget() : QString();
}

void DropFileList::AppendRow(const QString& path) { addTopLevelItem(new QTreeWidgetItem(QStringList{path})); }

QStringList DropFileList::Rows() const {
  QStringList rows;
  for (int i = 0; i < topLevelItemCount(); ++i) rows.append(topLevelItem(i)->text(0));
  return rows;
}

// A disabled list takes no drops.
void DropFileList::dragEnterEvent(QDragEnterEvent* event) {
  if (isEnabled() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void DropFileList::dragMoveEvent(QDragMoveEvent* event) {
  if (isEnabled() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void DropFileList::dropEvent(QDropEvent* event) {
  if (!isEnabled() || !event->mimeData()->hasUrls()) return;
  event->acceptProposedAction();
  for (const QUrl& url : event->mimeData()->urls()) {
    if (!url.isLocalFile()) continue;
    QString path = url.toLocalFile();
    const QString target = ResolveShortcut(path);
    if (!target.isEmpty()) path = target;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) continue;
    emit fileDropped(path, DropKindFile);
  }
}

void DropFileList::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  setColumnWidth(0, viewport()->width() * 9 / 10);
}

}  // namespace kestrane::ui
