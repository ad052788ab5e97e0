#include "ui/ui_hosts.h"

#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>

namespace kestrane::ui {

void QtMessagePresenter::ShowWarning(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Kestrane"), text, QMessageBox::Ok, parent);
  box.exec();
}

std::optional<QString> QtFileDialogPresenter::GetSaveFileName(QWidget* parent) {
  // The save dialog asks before it hands back a file that exists.
  const QString path = QFileDialog::getSaveFileName(parent);
  return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> QtFileDialogPresenter::GetOpenFileName(QWidget* parent) {
  const QString path = QFileDialog::getOpenFileName(parent);
  return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QStringList> QtFileDialogPresenter::GetOpenHtmlFileNames(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Qt reads the patterns from the label's parentheses, where "*.html;" would match nothing: filter with the
  // patterns meant, and show the label as written.
  dialog.setNameFilter(QStringLiteral("HTML files (*.html *.htm)"));
  if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
    types->setItemText(0, QString::fromLatin1(kHtmlFilesFilterLabel));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.selectedFiles();
}

}  // namespace kestrane::ui
