// Renders the main window with a few sample rows into a PNG, for the README. Runs on Qt's offscreen platform.

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdio>

#include "ui/controls/drop_file_list.h"
#include "ui/main_dialog.h"
#include "ui/ui_hosts.h"

namespace {

class ChosenPaths final : public kestrane::ui::FileDialogPresenter {
 public:
  std::optional<QString> GetSaveFileName(QWidget*) override { return QStringLiteral("/home/reader/kestrel-guide.html"); }
  std::optional<QString> GetOpenFileName(QWidget*) override { return std::nullopt; }
  std::optional<QStringList> GetOpenHtmlFileNames(QWidget*) override {
    QStringList pages;
    for (const char* name : {"index.html", "identification.html", "hunting.html", "nesting.html", "watching.html"})
      pages << QStringLiteral("/home/reader/manual/") + QLatin1String(name);
    return pages;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: kestrane-screenshot OUT.png\n", stderr);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  kestrane::ui::QtMessagePresenter messages;
  ChosenPaths paths;
  kestrane::ui::MainDialog dialog(messages, paths);
  QMetaObject::invokeMethod(dialog.findChild<QWidget*>("outputBrowseButton"), "click");
  dialog.findChild<QRadioButton*>("filesModeRadio")->click();
  dialog.AddFiles();
  dialog.findChild<kestrane::ui::DropFileList*>("fileList")->topLevelItem(1)->setSelected(true);
  dialog.show();
  QApplication::processEvents();
  return dialog.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
