#pragma once

/// The About box, the progress dialog of a run, and the Options sheet with its one page.

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "ui/merge_options.h"

class QCheckBox;
class QLineEdit;
class QLabel;
class QComboBox;
class QProgressBar;
class QRadioButton;
class QSpinBox;

namespace kestrane::ui {

/// Template 100: the application icon, the version and OK.
class AboutDialog final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AboutDialog)

 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};

/// Template 145: shown while a run goes on. Its close box, Esc and Enter only hide it. Without its template it makes
/// its text and its bar in code, so that a run still shows how it goes.
class CdlgInfo final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CdlgInfo)

 public:
  explicit CdlgInfo(QWidget* parent = nullptr);
  /// A new one shown over `window`'s top left corner, `window` its parent, its bar at zero.
  static std::unique_ptr<CdlgInfo> ShowOver(QWidget* window);
  QProgressBar* progressBar() const { return progressBar_; }
  /// Replaces the text above the bar, or puts the template's back.
  void SetMessage(const QString& text);
  void ResetMessage() { SetMessage(initialMessage_); }
  /// Sets the bar moving to and fro: how many there are is known only at the end.
  void ShowBusy();
  /// Counts one more step of `total` under the template's text.
  void CountStep(std::uint64_t total);

  void accept() override { hide(); }
  void reject() override;

 signals:
  /// The user closed it (close box or Esc); whoever shows it decides what that means.
  void dismissed();

 private:
  /// The template's text and bar, laid out in code.
  void MakeControls();

  QProgressBar* progressBar_ = nullptr;
  QLabel* message_ = nullptr;
  QString initialMessage_;
};

/// Template 147: the choices of MergeOptions. The CSS option (Internal or External (file)) and whether links between
/// pages are resolved; which pages a contents merge follows from the contents page (none, the Next chain, or links a
/// number of levels deep; the depth is kept whatever the choice); whether each merged page starts on a new printed
/// page; whether the images and style sheets go into the merged file; the manual's folder, when it is wider than
/// the contents page's ("" for none).
class CPropMain final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CPropMain)

 public:
  explicit CPropMain(QWidget* parent = nullptr);

  /// What the page shows once InitPage() has run, and what the user changes on it.
  MergeOptions options;

  /// Shows `options` on the page's controls.
  void InitPage();
  /// False when the template could not be read or lacks a control: the page then has nothing to show.
  bool IsBuilt() const;

 private:
  QRadioButton* internal_ = nullptr;
  QRadioButton* external_ = nullptr;
  QCheckBox* resolve_ = nullptr;
  QComboBox* follow_ = nullptr;
  QSpinBox* depth_ = nullptr;
  QCheckBox* pageBreaks_ = nullptr;
  QCheckBox* embed_ = nullptr;
  QLineEdit* root_ = nullptr;
  QCheckBox* keepChrome_ = nullptr;
  QLineEdit* remove_ = nullptr;
};

/// The sheet "Properties" with `page` as its only page ("Options"), OK, Cancel and a disabled Apply. True when it
/// ends with OK. The page is handed back to no one: the caller keeps owning it.
bool RunOptionsSheet(QWidget* parent, CPropMain& page);

}  // namespace kestrane::ui
