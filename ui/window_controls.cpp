#include "ui/window_controls.h"

#include <QProxyStyle>

#include "ui/controls/drop_file_list.h"
#include "ui/controls/image_button.h"
#include "ui/controls/path_edit.h"
#include "ui/resources.h"

namespace kestrane::ui {

namespace {

class TooltipDelayStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return 300;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

QWidget* MakeDropFileList(QWidget* parent) { return new DropFileList(parent); }

QPushButton* MakeFramedImageButton(const QString& text, QWidget* parent) { return new FramedImageButton(text, parent); }

QLineEdit* MakePathEdit(QWidget* parent) { return new PathEdit(parent); }

// The grey and black icons are glyphs of one neutral colour, drawn for a light colour scheme: they take the
// palette's text colour. The coloured ones shown under the pointer keep their hue, lightened on a dark background
// where they would not stand out. The folders and the wrench are drawn in a light fill with a dark outline, which
// reads on either background: they keep their colours.
struct ButtonIcons {
  const char* button;
  int hover, normal;
  IconInk hoverInk, normalInk;
};
constexpr IconInk kText = IconInk::Text, kReadable = IconInk::Readable, kOwn = IconInk::Own;
constexpr ButtonIcons kButtonIcons[] = {
    {"upButton", kIconUpHover, kIconUp, kReadable, kText},
    {"downButton", kIconDownHover, kIconDown, kReadable, kText},
    {"tocBrowseButton", kIconBrowseHover, kIconBrowse, kOwn, kOwn},
    {"outputBrowseButton", kIconBrowseHover, kIconBrowse, kOwn, kOwn},
    {"addButton", kIconAddHover, kIconAdd, kReadable, kText},
    {"aboutButton", kIconAboutHover, kIconAbout, kReadable, kText},
    {"mergeButton", kIconMergeHover, kIconMerge, kReadable, kText},
    {"removeButton", kIconRemoveHover, kIconRemove, kReadable, kText},
    {"exitButton", kIconExitHover, kIconExit, kReadable, kText},
    {"optionsButton", kIconOptions, kIconOptions, kOwn, kOwn},
};

}  // namespace

ControlMakers WindowControlMakers() { return {&MakeDropFileList, &MakeFramedImageButton, &MakePathEdit}; }

bool SetButtonIcons(QWidget& window) {
  bool all = true;
  for (const ButtonIcons& icons : kButtonIcons) {
    if (auto* imageButton = window.findChild<FramedImageButton*>(QLatin1String(icons.button)))
      imageButton->SetIcons(IconPath(icons.hover), IconPath(icons.normal), icons.hoverInk, icons.normalInk);
    else
      all = false;
  }
  return all;
}

std::unique_ptr<QProxyStyle> MakeQuickTooltipStyle() { return std::make_unique<TooltipDelayStyle>(); }

}  // namespace kestrane::ui
