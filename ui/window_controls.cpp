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

struct ButtonIcons {
  const char* button;
  int hover, normal;
};
constexpr ButtonIcons kButtonIcons[] = {
    {"upButton", kIconUpHover, kIconUp},
    {"downButton", kIconDownHover, kIconDown},
    {"tocBrowseButton", kIconBrowseHover, kIconBrowse},
    {"outputBrowseButton", kIconBrowseHover, kIconBrowse},
    {"addButton", kIconAddHover, kIconAdd},
    {"aboutButton", kIconAboutHover, kIconAbout},
    {"mergeButton", kIconMergeHover, kIconMerge},
    {"removeButton", kIconRemoveHover, kIconRemove},
    {"exitButton", kIconExitHover, kIconExit},
    {"optionsButton", kIconOptions, kIconOptions},
};

}  // namespace

ControlMakers WindowControlMakers() { return {&MakeDropFileList, &MakeFramedImageButton, &MakePathEdit}; }

bool SetButtonIcons(QWidget& window) {
  bool all = true;
  for (const ButtonIcons& icons : kButtonIcons) {
    if (auto* imageButton = window.findChild<FramedImageButton*>(QLatin1String(icons.button)))
      imageButton->SetIcons(IconPath(icons.hover), IconPath(icons.normal));
    else
      all = false;
  }
  return all;
}

std::unique_ptr<QProxyStyle> MakeQuickTooltipStyle() { return std::make_unique<TooltipDelayStyle>(); }

}  // namespace kestrane::ui
