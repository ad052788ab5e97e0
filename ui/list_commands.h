#pragma once

/// The file list's commands: moving the selected rows, taking them out, and which files it takes.

#include <QStringList>

class QTreeWidget;

namespace kestrane::ui {

/// Moves each selected row up one place; a selected row at the top stays, and those below it close up to it.
void MoveSelectedRowsUp(QTreeWidget& list);
/// Moves each selected row down one place; a selected row at the bottom stays, and those above it close up to it.
void MoveSelectedRowsDown(QTreeWidget& list);
void RemoveSelectedRows(QTreeWidget& list);

/// An .htm or .html file name, in any case, that is more than its extension.
bool IsHtmlFileName(const QString& path);

/// Sorts paths byte by byte as unsigned values, a prefix before what it starts.
void SortPaths(QStringList& paths);

}  // namespace kestrane::ui
