#pragma once

/// The program's icons, looked up by resource number through one place.

#include <QIcon>
#include <QString>
#include <vector>

namespace kestrane::ui {

/// Icon resource numbers.
enum IconId {
  kIconApplication = 128,
  kIconAboutHover = 129,
  kIconAbout = 130,
  kIconAdd = 131,
  kIconAddHover = 132,
  kIconDownHover = 133,
  kIconDown = 134,
  kIconUpHover = 135,
  kIconUp = 136,
  kIconExit = 137,
  kIconExitHover = 138,
  kIconBrowseHover = 139,
  kIconBrowse = 140,
  kIconMerge = 141,
  kIconMergeHover = 142,
  kIconRemove = 143,
  kIconRemoveHover = 144,
  kIconOptions = 148,
};

/// The resource path of an icon; "" for a number that names none.
QString IconPath(int id);
/// Every icon number the program carries.
std::vector<int> IconIds();

/// Icon resource 128, the application's icon.
QIcon ApplicationIcon();

}  // namespace kestrane::ui
