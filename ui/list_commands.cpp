/*
 * Edits the top-level rows of a tree widget in place and decides which paths count as HTML files
 * and how they are sorted. Moving a row takes it out and puts it back, so the model's row signals
 * fire, and MainDialog saves its state on them.
 */
#include "ui/list_commands.h"

#include <QTreeWidget>

#include <algorithm>

namespace kestrane::ui {

void MoveSelectedRowsUp(QTreeWidget& list) {
  const int selected = static_cast<int>(list.selectedItems().size());
  int after = -1;
  for (int pass = 0; pass < selected; ++pass) {
    // The search resumes past the last selected row found, so a row just moved up is not met
    // again.
    int i = after + 1;
    while (i < list.topLevelItemCount() && !list.topLevelItem(i)->isSelected()) ++i;
    if (i >= list.topLevelItemCount()) break;
    if (i != 0) {
      QTreeWidgetItem* row = list.takeTopLevelItem(i);
      list.insertTopLevelItem(i - 1, row);
      // Taking an item out of the tree drops its selection.
      row->setSelected(true);
    }
    after = i;
  }
}

// Works from the bottom up: with A and B selected in A B X, B moves first, giving A X B, then X A
// B.
void MoveSelectedRowsDown(QTreeWidget& list) {
  const int selected = static_cast<int>(list.selectedItems().size());
  int before = list.topLevelItemCount();
  for (int pass = 0; pass < selected; ++pass) {
    int i = before - 1;
    while (i >= 0 && !list.topLevelItem(i)->isSelected()) --i;
    if (i < 0) break;
    if (i != list.topLevelItemCount() - 1) {
      QTreeWidgetItem* row = list.takeTopLevelItem(i);
      list.insertTopLevelItem(i + 1, row);
      row->setSelected(true);
    }
    before = i;
  }
}

void RemoveSelectedRows(QTreeWidget& list) { qDeleteAll(list.selectedItems()); }

bool IsHtmlFileName(const QString& path) {
  const qsizetype dot = path.lastIndexOf('.');
  // Refuses a name with no dot (-1) or whose only dot comes first (0), such as ".htm".
  if (dot <= 0) return false;
  const QString extension = path.mid(dot + 1).toLower();
  return extension == QLatin1String("htm") || extension == QLatin1String("html");
}

void SortPaths(QStringList& paths) {
  // Puts "Z.htm" before "a.htm", and "page10.htm" before "page2.htm".
  std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
}

}  // namespace kestrane::ui
