// Measures the window's resident memory around one contents merge, offscreen: before it, once its message is shown
// (the window idle again) and a few seconds later. kestrane-memory CONTENTS.html OUT.html. Run it with
// LD_PRELOAD of a malloc_trim that does nothing to see what the window held before it gave freed memory back.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

#include "ui/main_dialog.h"
#include "ui/ui_hosts.h"

namespace {

// Drives the main window through one contents merge and prints the process's resident memory at
// each stage. Two presenters take the place of the dialogs: this one answers each file dialog as
// cancelled, and NoteMessages records a warning's text, which main polls as the sign that the run
// is over. Settle keeps the event loop turning between the readings that ResidentMegabytes takes.
class NoDialogs final : public kestrane::ui::FileDialogPresenter {
 public:
  std::optional<QString> GetSaveFileName(QWidget*, const QString&) override { return std::nullopt; }
  std::optional<QString> GetOpenFileName(QWidget*, const QString&) override { return std::nullopt; }
  std::optional<QStringList> GetOpenHtmlFileNames(QWidget*, const QString&) override { return std::nullopt; }
};

class NoteMessages final : public kestrane::ui::MessagePresenter {
 public:
  void ShowWarning(QWidget*, const QString& text) override { shown = text; }
  // Yes, so that an OUT.html that already exists does not hold up the run.
  bool AskToReplace(QWidget*, const QString&) override { return true; }
  QString shown;
};

// `field` is a label with its colon. From "VmRSS:   20480 kB" the rest is trimmed to "20480 kB",
// its first word is 20480, and the result is 20. Gives -1 when the file does not open or has no
// such line.
long ResidentMegabytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(static_cast<qsizetype>(qstrlen(field))).trimmed().split(' ')[0].toLong() / 1024;
  return -1;
}

void Settle(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: kestrane-memory CONTENTS.html OUT.html\n", stderr);
    return 2;
  }
  // Must come before QApplication, which picks its platform plugin as it is constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  NoteMessages messages;
  NoDialogs dialogs;
  QTemporaryDir scratch;
  // Settings in a scratch folder keep the user's own from being read or overwritten. Declared
  // after `scratch`, they are destroyed before the folder is removed.
  QSettings settings(scratch.filePath(QStringLiteral("kestrane.ini")), QSettings::IniFormat);
  kestrane::ui::MainDialog dialog(messages, dialogs, settings);
  dialog.show();
  dialog.findChild<QLineEdit*>(QStringLiteral("tocEdit"))->setText(QString::fromLocal8Bit(argv[1]));
  auto* output = dialog.findChild<QLineEdit*>(QStringLiteral("outputEdit"));
  output->selectAll();
  output->insert(QString::fromLocal8Bit(argv[2]));  // as typed
  Settle(500);
  std::printf("idle before the merge: %ld MB\n", ResidentMegabytes("VmRSS:"));
  dialog.findChild<QPushButton*>(QStringLiteral("mergeButton"))->click();
  while (messages.shown.isEmpty()) Settle(50);
  // VmHWM is the highest resident size since the process began, so start-up counts towards it too.
  std::printf("peak during the run: %ld MB\n", ResidentMegabytes("VmHWM:"));
  std::printf("idle once its message shows: %ld MB\n", ResidentMegabytes("VmRSS:"));
  Settle(3000);
  std::printf("idle 3 s later: %ld MB\n", ResidentMegabytes("VmRSS:"));
  std::printf("%s\n", messages.shown.section(QLatin1Char('\n'), 0, 0).toLocal8Bit().constData());
  return 0;
}
