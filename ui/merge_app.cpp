/*
 * Starts the window program: checks that a display is there, sets up Qt and the application's
 * identity, then builds the main dialog and runs it modally. The exit code is 1 when there is no
 * display or the dialog could not be built, and 0 once the dialog has closed, whatever its result.
 * The dialog is declared last, so it is destroyed before the settings and presenters it holds
 * references to.
 */
#include "ui/merge_app.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>
#include <cstdlib>

#include "engine/version.h"
#include "ui/main_dialog.h"
#include "ui/resources.h"
#include "ui/ui_hosts.h"

namespace kestrane::ui {

namespace {

bool HasDisplay() {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as not set.
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
#else
  return true;
#endif
}

}  // namespace

int MergeApp::Run(int argc, char** argv) {
  // Asked before QApplication exists, because Qt aborts the process itself when it cannot open a
  // display.
  if (!HasDisplay()) {
    std::fputs(
        "kestrane: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
        "Run kestrane-cli for merges in a terminal; kestrane-cli --help tells how.\n",
        stderr);
    return 1;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrane"));
  QApplication::setApplicationVersion(QLatin1String(kVersion));
  QApplication::setWindowIcon(ApplicationIcon());
  // Wayland compositors and task bars find the window's desktop entry, and with it its name and icon, by this id.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kestrane.Kestrane"));
  QtMessagePresenter messages;
  QtFileDialogPresenter fileDialogs;
  // ~/.config/Kestrane/kestrane.ini on Linux.
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kestrane"),
                     QStringLiteral("kestrane"));
  MainDialog dialog(messages, fileDialogs, settings);
  if (!dialog.IsBuilt()) {
    std::fprintf(stderr, "kestrane: %s\n", dialog.buildError().toLocal8Bit().constData());
    messages.ShowWarning(nullptr, dialog.buildError());
    return 1;
  }
  dialog.exec();
  return 0;
}

}  // namespace kestrane::ui
