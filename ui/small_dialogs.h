#pragma once

/// The About box, the progress dialog of a run, and the Options sheet with its one page.

#include <QDialog>
#include <QWidget>

#include "ui/window_state.h"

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

/// Template 145: shown while a run goes on. Its close box, Esc and Enter only hide it.
class CdlgInfo final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CdlgInfo)

 public:
  explicit CdlgInfo(QWidget* parent = nullptr);
  QProgressBar* progressBar() const { return progressBar_; }
  /// Replaces the text above the bar, or puts the template's back.
  void SetMessage(const QString& text);
  void ResetMessage() { SetMessage(initialMessage_); }

  void accept() override { hide(); }
  void reject() override;

 signals:
  /// The user closed it (close box or Esc); whoever shows it decides what that means.
  void dismissed();

 private:
  QProgressBar* progressBar_ = nullptr;
  QLabel* message_ = nullptr;
  QString initialMessage_;
};

/// Template 147: the CSS option (pageValue 1 for Internal, 0 for External (file)) and whether links between pages
/// are resolved (resolveLinks); which pages a contents merge follows from the contents page (follow: none, the Next
/// chain, or links a number of levels deep; the depth is kept whatever the choice); whether each merged page starts
/// on a new printed page (pageBreaks); whether the images and style sheets go into the merged file
/// (embedResources); the manual's folder, when it is wider than the contents page's (rootFolder, "" for none).
class CPropMain final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CPropMain)

 public:
  explicit CPropMain(QWidget* parent = nullptr);

  int pageValue = 1;
  bool resolveLinks = false;
  FollowOption follow{FollowMode::None, kDefaultFollowDepth};
  bool pageBreaks = false;
  bool embedResources = false;
  QString rootFolder;

  /// Selects the radio button for pageValue: Internal for every non-zero value.
  void InitPage();

 private:
  QRadioButton* internal_ = nullptr;
  QRadioButton* external_ = nullptr;
  QCheckBox* resolve_ = nullptr;
  QComboBox* follow_ = nullptr;
  QSpinBox* depth_ = nullptr;
  QCheckBox* pageBreaks_ = nullptr;
  QCheckBox* embed_ = nullptr;
  QLineEdit* root_ = nullptr;
};

/// The sheet "Properties" with `page` as its only page ("Options"), OK, Cancel and a disabled Apply. True when it
/// ends with OK. The page is handed back to no one: the caller keeps owning it.
bool RunOptionsSheet(QWidget* parent, CPropMain& page);

}  // namespace kestrane::ui
