#pragma once

/// The program's icons, looked up through one place.

#include <QIcon>

namespace kestrane::ui {

/// Icon resource 128, the application's icon.
QIcon ApplicationIcon();

}  // namespace kestrane::ui
