#pragma once

/// What the window keeps between runs of the program: mode, paths, the list and the options, in QSettings.

#include <QString>
#include <QStringList>

#include "engine/merge_request.h"

class QSettings;

namespace kestrane::ui {

/// The levels of links the window follows until the user chooses others, and the most it offers.
inline constexpr unsigned kDefaultFollowDepth = 2;
inline constexpr unsigned kMostFollowDepth = 9;

struct WindowState {
  MergeMode mode = MergeMode::TableOfContents;
  QString outputPath;
  QString inputPath;  ///< the contents page
  QStringList inputFiles;
  CssMode cssMode = CssMode::Internal;
  bool resolveLinks = false;
  bool pageBreaks = false;  ///< each merged page starts on a new printed page
  /// What a contents merge follows from the contents page; "Add from a start page..." follows the same (the Next
  /// chain when it is none).
  FollowOption follow{FollowMode::None, kDefaultFollowDepth};
  bool embedResources = false;
  QString rootFolder;  ///< the manual's folder when it is wider than the contents page's; "" for none
};

/// The state kept in `settings`, rows whose files are gone left out; start values for whatever is missing or
/// unreadable.
WindowState LoadWindowState(QSettings& settings);

/// Replaces the kept state with `state` and writes it to disk at once, so that a window that ends unexpectedly
/// loses nothing.
void SaveWindowState(QSettings& settings, const WindowState& state);

}  // namespace kestrane::ui
