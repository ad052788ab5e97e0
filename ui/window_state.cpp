/*
 * Keeps the main window's state in one settings group and reads it back. SaveWindowState empties
 * the group and writes each value under the key names below; LoadWindowState reads the same keys
 * and checks what it finds, since the stored values may be absent, outdated or edited by hand. A
 * value it cannot use falls back to a default instead of failing the load. The file rows form an
 * array inside the group, so the group must be open before the array begins and closed after it
 * ends.
 */
#include "ui/window_state.h"

#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace kestrane::ui {

namespace {

// Words rather than numbers, so that the file reads plainly.
constexpr const char* kGroup = "window";
constexpr const char* kMode = "mode";
constexpr const char* kModeToc = "contents";
constexpr const char* kModeFiles = "files";
constexpr const char* kOutputPath = "outputPath";
constexpr const char* kContentsPage = "contentsPage";
// The same word as kModeFiles, but this one is the key of the row array and the other a value
// stored under kMode, so they do not clash.
constexpr const char* kFiles = "files";
constexpr const char* kFilePath = "path";
constexpr const char* kCss = "css";
constexpr const char* kCssInternalWord = "internal";
constexpr const char* kCssExternalWord = "external";
constexpr const char* kResolveLinks = "resolveLinks";
constexpr const char* kPageBreaks = "pageBreaks";
constexpr const char* kKeepChrome = "keepChrome";
constexpr const char* kRemoveSelectors = "removeSelectors";
constexpr const char* kFollow = "follow";
constexpr const char* kFollowNone = "none";
constexpr const char* kFollowNextChain = "next";
constexpr const char* kFollowLevels = "levels";
constexpr const char* kFollowDepth = "followDepth";
// Kept by the versions that offered the Next chain alone: true stands for it.
constexpr const char* kFollowNextBefore = "followNext";
constexpr const char* kEmbedResources = "embedResources";
constexpr const char* kRootFolder = "rootFolder";
constexpr const char* kOutputFolder = "outputFolder";
constexpr const char* kContentsFolder = "contentsFolder";
constexpr const char* kFilesFolder = "filesFolder";
constexpr const char* kStartPageFolder = "startPageFolder";

// A kept path, or "" when it is longer than any the window writes.
QString PathValue(QSettings& settings, const char* key) {
  // An absent key gives an empty string as well. A path over the limit is dropped whole, because a
  // shortened one would name something else.
  QString path = settings.value(QLatin1String(key)).toString();
  if (path.size() > kLongestKeptPath) path.clear();
  return path;
}

}  // namespace

WindowState LoadWindowState(QSettings& settings) {
  WindowState state;
  settings.beginGroup(QLatin1String(kGroup));
  // Only the exact word for files selects MultiFile; an absent or unknown word means the contents
  // mode. The CSS choice below works the same way, with Internal as its fallback.
  state.mode = settings.value(QLatin1String(kMode)).toString() == QLatin1String(kModeFiles)
                   ? MergeMode::MultiFile
                   : MergeMode::TableOfContents;
  state.outputPath = PathValue(settings, kOutputPath);
  state.inputPath = PathValue(settings, kContentsPage);
  state.options.cssMode = settings.value(QLatin1String(kCss)).toString() == QLatin1String(kCssExternalWord)
                              ? CssMode::External
                              : CssMode::Internal;
  state.options.resolveLinks = settings.value(QLatin1String(kResolveLinks), false).toBool();
  state.options.pageBreaks = settings.value(QLatin1String(kPageBreaks), false).toBool();
  state.options.keepChrome = settings.value(QLatin1String(kKeepChrome), false).toBool();
  state.options.removeSelectors = settings.value(QLatin1String(kRemoveSelectors)).toString();
  // The word under kFollow wins, and the older true/false key counts only when there is no word.
  // With "none" stored beside followNext=true, the mode is left alone; with no word and
  // followNext=true, it becomes Next. An unknown word also leaves the mode that MergeOptions
  // starts with.
  const QString follow = settings.value(QLatin1String(kFollow)).toString();
  if (follow == QLatin1String(kFollowNextChain) ||
      (follow.isEmpty() && settings.value(QLatin1String(kFollowNextBefore), false).toBool()))
    state.options.follow.mode = FollowMode::Next;
  else if (follow == QLatin1String(kFollowLevels))
    state.options.follow.mode = FollowMode::Depth;
  bool isNumber = false;
  // isNumber tells text that is no number from a real value. The range is checked while the depth
  // is still signed, so -1 is refused rather than turned into a huge unsigned number. A refused
  // depth leaves the one MergeOptions starts with.
  const int depth = settings.value(QLatin1String(kFollowDepth)).toInt(&isNumber);
  if (isNumber && depth >= 1 && depth <= static_cast<int>(kMostFollowDepth))
    state.options.follow.depth = static_cast<unsigned>(depth);
  state.options.embedResources = settings.value(QLatin1String(kEmbedResources), false).toBool();
  state.options.rootFolder = PathValue(settings, kRootFolder);
  state.folders.output = PathValue(settings, kOutputFolder);
  state.folders.contents = PathValue(settings, kContentsFolder);
  state.folders.files = PathValue(settings, kFilesFolder);
  state.folders.startPage = PathValue(settings, kStartPageFolder);
  // The window writes every row up to the count: the rows end at the first one missing.
  const int rows = std::min(settings.beginReadArray(QLatin1String(kFiles)), kMostKeptRows);
  for (int i = 0; i < rows; ++i) {
    settings.setArrayIndex(i);
    // A gap ends the list, while a row that is present but unusable is only skipped. With a count
    // of 4 and the third row absent, rows one and two are read and the fourth is not reached.
    if (!settings.contains(QLatin1String(kFilePath))) break;
    const QString path = settings.value(QLatin1String(kFilePath)).toString();
    // Files deleted or moved since the last save drop out here, so the loaded list can be shorter
    // than the stored one. The remaining rows keep their order.
    if (!path.isEmpty() && path.size() <= kLongestKeptPath && QFileInfo(path).isFile()) state.inputFiles.append(path);
  }
  settings.endArray();
  settings.endGroup();
  return state;
}

// Writes the whole state anew. Since the group is emptied first, a key that is not written below,
// such as kFollowNextBefore, is gone after the first save, and its meaning lives on in the word
// under kFollow.
void SaveWindowState(QSettings& settings, const WindowState& state) {
  settings.beginGroup(QLatin1String(kGroup));
  settings.remove(QString());  // rows of a longer list kept before would linger past the new array's end
  settings.setValue(QLatin1String(kMode),
                    QLatin1String(state.mode == MergeMode::TableOfContents ? kModeToc : kModeFiles));
  settings.setValue(QLatin1String(kOutputPath), state.outputPath);
  settings.setValue(QLatin1String(kContentsPage), state.inputPath);
  settings.setValue(QLatin1String(kCss),
                    QLatin1String(state.options.cssMode == CssMode::Internal ? kCssInternalWord : kCssExternalWord));
  settings.setValue(QLatin1String(kResolveLinks), state.options.resolveLinks);
  settings.setValue(QLatin1String(kPageBreaks), state.options.pageBreaks);
  settings.setValue(QLatin1String(kKeepChrome), state.options.keepChrome);
  settings.setValue(QLatin1String(kRemoveSelectors), state.options.removeSelectors);
  settings.setValue(QLatin1String(kFollow),
                    QLatin1String(state.options.follow.mode == FollowMode::Next    ? kFollowNextChain
                                  : state.options.follow.mode == FollowMode::Depth ? kFollowLevels
                                                                                   : kFollowNone));
  // Stored whatever the follow mode is, so the number chosen for levels survives a spell in
  // another mode.
  settings.setValue(QLatin1String(kFollowDepth), static_cast<int>(state.options.follow.depth));
  settings.setValue(QLatin1String(kEmbedResources), state.options.embedResources);
  settings.setValue(QLatin1String(kRootFolder), state.options.rootFolder);
  settings.setValue(QLatin1String(kOutputFolder), state.folders.output);
  settings.setValue(QLatin1String(kContentsFolder), state.folders.contents);
  settings.setValue(QLatin1String(kFilesFolder), state.folders.files);
  settings.setValue(QLatin1String(kStartPageFolder), state.folders.startPage);
  // The size is passed explicitly, so an empty list is stored as a count of zero and loads as no
  // rows.
  settings.beginWriteArray(QLatin1String(kFiles), static_cast<int>(state.inputFiles.size()));
  for (int i = 0; i < state.inputFiles.size(); ++i) {
    settings.setArrayIndex(i);
    settings.setValue(QLatin1String(kFilePath), state.inputFiles[i]);
  }
  settings.endArray();
  settings.endGroup();
  // Writes the changes out now instead of leaving them to a later event loop pass or the
  // destructor of `settings`.
  settings.sync();
}

}  // namespace kestrane::ui
