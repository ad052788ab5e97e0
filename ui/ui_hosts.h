#pragma once

/// Where the window shows its message boxes and file dialogs; tests put answering stand-ins in their place.

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace kestrane::ui {

class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  /// A modal message with the warning icon, one OK button and the caption "Kestrane".
  virtual void ShowWarning(QWidget* parent, const QString& text) = 0;
  /// Asks "Replace FILE?" with Replace and Cancel, the caption "Kestrane"; true for Replace.
  virtual bool AskToReplace(QWidget* parent, const QString& path) = 0;
};

class FileDialogPresenter {
 public:
  virtual ~FileDialogPresenter() = default;
  /// Save dialog, confirming before an existing file is taken; nullopt when cancelled. Each dialog opens in
  /// `folder` ("" for the dialog's own choice).
  virtual std::optional<QString> GetSaveFileName(QWidget* parent, const QString& folder) = 0;
  virtual std::optional<QString> GetOpenFileName(QWidget* parent, const QString& folder) = 0;
  /// Open dialog for several HTML files, in the order the dialog reports them; nullopt when cancelled.
  virtual std::optional<QStringList> GetOpenHtmlFileNames(QWidget* parent, const QString& folder) = 0;
};

/// QMessageBox and QFileDialog.
class QtMessagePresenter final : public MessagePresenter {
 public:
  void ShowWarning(QWidget* parent, const QString& text) override;
  bool AskToReplace(QWidget* parent, const QString& path) override;
};

class QtFileDialogPresenter final : public FileDialogPresenter {
 public:
  std::optional<QString> GetSaveFileName(QWidget* parent, const QString& folder) override;
  std::optional<QString> GetOpenFileName(QWidget* parent, const QString& folder) override;
  std::optional<QStringList> GetOpenHtmlFileNames(QWidget* parent, const QString& folder) override;
};

/// The filter of the Add dialog as the user reads it.
inline constexpr const char* kHtmlFilesFilterLabel = "HTML files (*.html; *.htm)";

}  // namespace kestrane::ui
