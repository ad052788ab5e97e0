#include "ui/resources.h"

namespace kestrane::ui {

QIcon ApplicationIcon() { return QIcon(QStringLiteral(":/icons/application.svg")); }

}  // namespace kestrane::ui
