#include "ui/ui_hosts.h"

#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace kestrane::ui {

void QtMessagePresenter::ShowWarning(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Kestrane"), text, QMessageBox::Ok, parent);
  box.exec();
}

bool QtMessagePresenter::AskToReplace(QWidget* parent, const QString& path) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Kestrane"), QStringLiteral("Replace %1?").arg(path),
                  QMessageBox::NoButton, parent);
  QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
  box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(QMessageBox::Cancel);  // Enter keeps the file
  box.exec();
  return box.clickedButton() == replace;
}

std::optional<QString> QtFileDialogPresenter::GetSaveFileName(QWidget* parent, const QString& folder) {
  // The save dialog asks before it hands back a file that exists.
  const QString path = QFileDialog::getSaveFileName(parent, QString(), folder);
  return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> QtFileDialogPresenter::GetOpenFileName(QWidget* parent, const QString& folder) {
  const QString path = QFileDialog::getOpenFileName(parent, QString(), folder);
  return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QStringList> QtFileDialogPresenter::GetOpenHtmlFileNames(QWidget* parent, const QString& folder) {
  QFileDialog dialog(parent, QString(), folder);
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
