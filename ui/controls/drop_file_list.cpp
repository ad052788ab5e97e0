/*
 * Shows file paths in a one-column list and turns drops and the Delete key into signals. Neither
 * event changes the rows here: dropEvent emits fileDropped for each usable file, and rows come in
 * through AppendRow. Row changes in the model queue a FitColumn call through ScheduleFit, while a
 * resize fits at once.
 */
#include "ui/controls/drop_file_list.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace kestrane::ui {

DropFileList::DropFileList(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(1);
  setHeaderLabels({QStringLiteral("File Path")});
  // With the last section stretched, the header would size this only column itself and override
  // the width FitColumn sets.
  header()->setStretchLastSection(false);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  // Rows of one folder differ at their ends: cut long paths in the middle, not at the end.
  setTextElideMode(Qt::ElideMiddle);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // A drop of a thousand files fits the column once, after the last row.
  connect(model(), &QAbstractItemModel::rowsInserted, this, &DropFileList::ScheduleFit);
  connect(model(), &QAbstractItemModel::rowsRemoved, this, &DropFileList::ScheduleFit);
  connect(model(), &QAbstractItemModel::modelReset, this, &DropFileList::ScheduleFit);
  // The selection stays visible while the list has no focus.
  QPalette colors = palette();
  colors.setColor(QPalette::Inactive, QPalette::Highlight, colors.color(QPalette::Active, QPalette::Highlight));
  colors.setColor(QPalette::Inactive, QPalette::HighlightedText,
                  colors.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(colors);
}

// QTreeWidget empties its model after this part of the list is gone: no fitting then.
DropFileList::~DropFileList() { disconnect(model(), nullptr, this, nullptr); }

QString DropFileList::ResolveShortcut(const QString& path) {
  if (path.isEmpty()) return {};
  const QFileInfo info(path);
  return info.isSymLink() ? info.symLinkTarget() : QString();
}

void DropFileList::AppendRow(const QString& path) {
  auto* row = new QTreeWidgetItem(QStringList{path});
  row->setToolTip(0, path);
  addTopLevelItem(row);
}

// Cutting long paths affects painting only, so the item text read here is still the whole path.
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
    // Tested after the link is resolved, so links to folders or to missing files are skipped.
    // Dropping a web link, a folder and a link to a.html emits one signal, with the path of
    // a.html.
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) continue;
    emit fileDropped(path, DropKindFile);
  }
}

void DropFileList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    emit deleteRequested();
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void DropFileList::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  FitColumn();
}

// When 1000 rows arrive in one go, the first call queues a fit and the other 999 return at the
// flag; the fit runs once control is back in the event loop.
void DropFileList::ScheduleFit() {
  if (fitPending_) return;
  fitPending_ = true;
  QMetaObject::invokeMethod(this, &DropFileList::FitColumn, Qt::QueuedConnection);
}

void DropFileList::FitColumn() {
  fitPending_ = false;
  const QFontMetrics metrics = fontMetrics();
  int widest = 0;
  for (int i = 0; i < topLevelItemCount(); ++i)
    widest = std::max(widest, metrics.horizontalAdvance(topLevelItem(i)->text(0)));
  // Item text is drawn with this margin on both sides; without it a path that just fits would be
  // cut.
  const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
  const int list = viewport()->width();
  // In a 400-pixel viewport the bounds are 360 and 800: a need of 200 gives 360, 600 stays 600 and
  // 1000 gives 800. The max keeps the upper bound from falling below the lower one, which
  // std::clamp requires.
  setColumnWidth(0, std::clamp(widest + margins, list * 9 / 10, std::max(list * 2, list * 9 / 10)));
}

}  // namespace kestrane::ui
