// Renders the main window with a few sample rows into a PNG, for the README. By default on Qt's offscreen
// platform; with --hover BUTTON on the X server it is started under (Xvfb), with the pointer moved over that
// button, to show its hover state as a real pointer produces it.

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

#include "ui/controls/drop_file_list.h"
#include "ui/controls/image_button.h"
#include "ui/main_dialog.h"
#include "ui/ui_hosts.h"

namespace {

class ChosenPaths final : public kestrane::ui::FileDialogPresenter {
 public:
  std::optional<QString> GetSaveFileName(QWidget*, const QString&) override {
    return QStringLiteral("/home/reader/kestrel-guide.html");
  }
  std::optional<QString> GetOpenFileName(QWidget*, const QString&) override { return std::nullopt; }
  std::optional<QStringList> GetOpenHtmlFileNames(QWidget*, const QString&) override {
    QStringList pages;
    for (const char* name : {"index.html", "identification.html", "hunting.html", "nesting.html", "watching.html"})
      pages << QStringLiteral("/home/reader/manual/") + QLatin1String(name);
    return pages;
  }
};

void Settle(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

int main(int argc, char** argv) {
  const bool hover = argc == 4 && std::strcmp(argv[2], "--hover") == 0;
  if (argc != 2 && !hover) {
    std::fputs("usage: kestrane-screenshot OUT.png [--hover BUTTON]\n", stderr);
    return 2;
  }
  if (!hover) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  kestrane::ui::QtMessagePresenter messages;
  ChosenPaths paths;
  // A scratch place for the window's state: the picture shows the rows below, whatever the user's settings hold.
  QTemporaryDir scratch;
  QSettings settings(scratch.filePath(QStringLiteral("kestrane.ini")), QSettings::IniFormat);
  kestrane::ui::MainDialog dialog(messages, paths, settings);
  QMetaObject::invokeMethod(dialog.findChild<QWidget*>("outputBrowseButton"), "click");
  dialog.findChild<QRadioButton*>("filesModeRadio")->click();
  dialog.AddFiles();
  dialog.findChild<kestrane::ui::DropFileList*>("fileList")->topLevelItem(1)->setSelected(true);
  dialog.show();
  if (!hover) {
    QApplication::processEvents();
    return dialog.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
  }

  dialog.activateWindow();
  Settle(500);
  auto* button = dialog.findChild<kestrane::ui::ImageButton*>(QString::fromLocal8Bit(argv[3]));
  if (button == nullptr) return 2;
  QCursor::setPos(button->mapToGlobal(button->rect().center()));
  Settle(500);
  std::printf("%s is %s\n", argv[3], button->hover() ? "lit" : "not lit");
  const QRect frame = dialog.frameGeometry();
  const QPixmap shot = dialog.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  return shot.save(QString::fromLocal8Bit(argv[1])) && button->hover() ? 0 : 1;
}
