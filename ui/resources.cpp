/*
 * Maps icon numbers to SVG files in the Qt resources through one table, which the path lookup and
 * the list of numbers both read.
 */
#include "ui/resources.h"

#include <array>
#include <utility>

namespace kestrane::ui {

namespace {

// The size is written out: a row too many does not compile, while a missing one would leave a pair
// of 0 and a null name.
constexpr std::array<std::pair<int, const char*>, 18> kIcons = {{
    {kIconApplication, "application"},
    {kIconAboutHover, "question-green"},
    {kIconAbout, "question-grey"},
    {kIconAdd, "plus-black"},
    {kIconAddHover, "plus-blue"},
    {kIconDownHover, "arrow-down-blue"},
    {kIconDown, "arrow-down-grey"},
    {kIconUpHover, "arrow-up-blue"},
    {kIconUp, "arrow-up-black"},
    {kIconExit, "power-grey"},
    {kIconExitHover, "power-red"},
    {kIconBrowseHover, "folder-search-yellow"},
    {kIconBrowse, "folder-search-grey"},
    {kIconMerge, "zigzag-dark"},
    {kIconMergeHover, "zigzag-purple"},
    {kIconRemove, "bin-grey"},
    {kIconRemoveHover, "bin-green"},
    {kIconOptions, "wrench"},
}};

}  // namespace

QString IconPath(int id) {
  // 141 gives ":/icons/zigzag-dark.svg"; 145 is in no row, so the loop runs out and the path is
  // empty.
  for (const auto& [number, name] : kIcons)
    if (number == id) return QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name));
  return {};
}

std::vector<int> IconIds() {
  std::vector<int> ids;
  for (const auto& icon : kIcons) ids.push_back(icon.first);
  return ids;
}

QIcon ApplicationIcon() { return QIcon(IconPath(kIconApplication)); }

}  // namespace kestrane::ui
