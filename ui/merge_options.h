#pragma once

/// The choices of the Options page as one value: what the page shows, what the settings keep and what a run is
/// asked to do.

#include <QString>
#include <QStringList>

#include <string>
#include <variant>

#include "engine/job/merge_request.h"

namespace kestrane::ui {

/// The levels of links the window follows until the user chooses others, and the most it offers.
inline constexpr unsigned kDefaultFollowDepth = 2;
inline constexpr unsigned kMostFollowDepth = 9;

struct MergeOptions {
  CssMode cssMode = CssMode::Internal;
  bool resolveLinks = false;
  /// What a contents merge follows from the contents page; "Add from a start page..." follows the same (the Next
  /// chain when it is none). The depth is kept whatever the mode.
  FollowOption follow{FollowMode::None, kDefaultFollowDepth};
  bool pageBreaks = false;  ///< each merged page starts on a new printed page
  bool embedResources = false;
  QString rootFolder;       ///< the manual's folder when it is wider than the contents page's; "" for none
  bool keepChrome = false;  ///< the site's chrome stays on every page
  /// Selectors of elements to take out of every page, separated by commas, as the user typed them.
  QString removeSelectors;
};

/// Sets the option fields of `request` from `options`, for a request whose mode is already set: only a contents
/// merge follows pages. The root folder is taken as it stands, so make it absolute first.
void FillRequestOptions(const MergeOptions& options, MergeRequest& request);

/// What Merge asks of the engine: the request for `mode` with `options` (their root folder absolute already), its
/// paths made absolute from `folder`, so that the checks and the run see the same ones; or, when the paths fail the
/// checks a run makes, why it cannot run.
std::variant<MergeRequest, std::string> RequestFor(MergeMode mode, const QString& contentsPath,
                                                   const QString& outputPath, const QStringList& files,
                                                   const MergeOptions& options, const QString& folder);

}  // namespace kestrane::ui
