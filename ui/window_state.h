#pragma once

/// What the window keeps between runs of the program: mode, paths, the list and the options, in QSettings.

#include <QString>
#include <QStringList>

#include "engine/merge_request.h"
#include "ui/merge_options.h"

class QSettings;

namespace kestrane::ui {

struct WindowState {
  MergeMode mode = MergeMode::TableOfContents;
  QString outputPath;
  QString inputPath;  ///< the contents page
  QStringList inputFiles;
  MergeOptions options;
};

/// The state kept in `settings`, rows whose files are gone left out; start values for whatever is missing or
/// unreadable.
WindowState LoadWindowState(QSettings& settings);

/// Replaces the kept state with `state` and writes it to disk at once, so that a window that ends unexpectedly
/// loses nothing.
void SaveWindowState(QSettings& settings, const WindowState& state);

}  // namespace kestrane::ui
