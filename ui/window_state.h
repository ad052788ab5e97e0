#pragma once

/// What the window keeps between runs of the program: mode, paths, the list and the options, in QSettings.

#include <QString>
#include <QStringList>

#include "engine/job/merge_request.h"
#include "ui/merge_options.h"

class QSettings;

namespace kestrane::ui {

/// The folder each file dialog was last left in, to open in next time; "" for none yet.
struct DialogFolders {
  QString output;     ///< the Save dialog of the output
  QString contents;   ///< the contents page's Browse
  QString files;      ///< Add
  QString startPage;  ///< Add from a start page...
};

struct WindowState {
  MergeMode mode = MergeMode::TableOfContents;
  QString outputPath;
  QString inputPath;  ///< the contents page
  QStringList inputFiles;
  MergeOptions options;
  DialogFolders folders;
};

/// The most rows LoadWindowState takes from the settings, and the longest path: more than the window ever writes
/// (the follow limit's pages, and the longest path the system opens), so that a settings file filled by hand or
/// by a crash cannot hold up the start.
inline constexpr int kMostKeptRows = 1'000'000;
inline constexpr int kLongestKeptPath = 4096;

/// The state kept in `settings`, rows whose files are gone left out; start values for whatever is missing or
/// unreadable, or past what the window writes (a path longer than kLongestKeptPath; rows past kMostKeptRows or past
/// the first one missing, whatever count the file gives).
WindowState LoadWindowState(QSettings& settings);

/// Replaces the kept state with `state` and writes it to disk at once, so that a window that ends unexpectedly
/// loses nothing.
void SaveWindowState(QSettings& settings, const WindowState& state);

}  // namespace kestrane::ui
