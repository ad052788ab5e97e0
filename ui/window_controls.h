#pragma once

/// The window's own kinds of controls: the classes its template is built with, each push button's icons, and the
/// quick tooltip of the contents-mode button.

#include <memory>

#include "ui/dialog_template.h"

class QProxyStyle;
class QWidget;

namespace kestrane::ui {

/// The drop list, the framed image buttons and the path edits.
ControlMakers WindowControlMakers();

/// Gives each of the window's push buttons its icons, lit while hovered or pressed and otherwise; false when one of
/// them is missing.
bool SetButtonIcons(QWidget& window);

/// A style whose tooltips come up after 300 ms, for the control it is set on alone.
std::unique_ptr<QProxyStyle> MakeQuickTooltipStyle();

}  // namespace kestrane::ui
