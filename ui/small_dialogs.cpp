/*
 * Builds the about box, the progress dialog and the options page from numbered dialog templates,
 * and runs the options page in a modal sheet. Controls are found by object name after the build,
 * so those names tie the templates to this code. When controls are lacking, the progress dialog
 * makes its own, while the options page stays unconnected and reports it through IsBuilt. Option
 * edits go from the controls' signals straight into the page's options; InitPage carries them the
 * other way before the sheet opens.
 */
#include "ui/small_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <QLabel>

#include <algorithm>
#include <utility>

#include "engine/version.h"
#include "ui/dialog_template.h"
#include "ui/resources.h"
#include "ui/window_fit.h"

namespace kestrane::ui {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("aboutDialog"));
  // Without its template the dialog stays empty, which is why each control is tested before use.
  if (const auto dialogTemplate = LoadDialogTemplate(100)) BuildFromTemplate(this, *dialogTemplate);
  if (auto* ok = findChild<QPushButton*>(QStringLiteral("okButton")))
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  if (auto* version = findChild<QLabel*>(QStringLiteral("versionLabel")))
    version->setText(QStringLiteral("Kestrane Version ") + QLatin1String(kVersion));
  setWindowIcon(ApplicationIcon());
}

// Shows the dialog with its top left corner on that of the window's client area; the window must
// not be null. The window becomes its Qt parent while the caller owns it through the pointer, so
// the pointer has to let go before the window deletes its children.
std::unique_ptr<CdlgInfo> CdlgInfo::ShowOver(QWidget* window) {
  auto dialog = std::make_unique<CdlgInfo>(window);
  dialog->move(window->mapToGlobal(QPoint(0, 0)));
  dialog->show();
  dialog->progressBar()->setRange(0, 1);
  // CountStep adds one to the value the bar holds, and a fresh QProgressBar holds -1; starting
  // from 0 makes the first step show as 1.
  dialog->progressBar()->setValue(0);
  return dialog;
}

CdlgInfo::CdlgInfo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("progressDialog"));
  if (const auto dialogTemplate = LoadDialogTemplate(145)) BuildFromTemplate(this, *dialogTemplate);
  progressBar_ = findChild<QProgressBar*>(QStringLiteral("progressBar"));
  message_ = findChild<QLabel*>(QStringLiteral("messageLabel"));
  // From here on both pointers are set, so the other methods use them without a test.
  if (progressBar_ == nullptr || message_ == nullptr) MakeControls();
  initialMessage_ = message_->text();
}

void CdlgInfo::MakeControls() {
  // What a template that lacks a control did make goes: the dialog is laid out anew.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  // Size limits left from the template would otherwise constrain the new layout.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setWindowTitle(QStringLiteral("Kestrane: Progress"));
  // Both members are assigned anew, since a control the template did supply was just deleted and
  // its pointer dangles.
  message_ = new QLabel(QStringLiteral("Processing the HTML files.\nPlease wait...."), this);
  message_->setObjectName(QStringLiteral("messageLabel"));
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  progressBar_->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message_);
  layout->addWidget(progressBar_);
}

void CdlgInfo::SetMessage(const QString& text) { message_->setText(text); }

// A range of 0 to 0 makes QProgressBar show work of unknown length; the next CountStep with a
// total above 0 brings back a real range.
void CdlgInfo::ShowBusy() { progressBar_->setRange(0, 0); }

// Called once per step as it begins, so the bar is already full during the last one: with a total
// of 4, the fourth call sets 4 of 4. Calls beyond the total change nothing, because QProgressBar
// ignores values outside its range.
void CdlgInfo::CountStep(std::uint64_t total) {
  ResetMessage();
  // The bar counts in int, so a larger total is capped before the cast.
  progressBar_->setRange(0, static_cast<int>(std::min<std::uint64_t>(total, INT32_MAX)));
  progressBar_->setValue(progressBar_->value() + 1);
}

// Escape and the window's close button both arrive here. The base method is not called, so the
// dialog only hides and QDialog emits neither rejected nor finished; listeners use dismissed
// instead, and the object lives on with its owner.
void CdlgInfo::reject() {
  hide();
  emit dismissed();
}

CPropMain::CPropMain(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("optionsPage"));
  if (const auto dialogTemplate = LoadDialogTemplate(147)) BuildFromTemplate(this, *dialogTemplate);
  internal_ = findChild<QRadioButton*>(QStringLiteral("internalRadio"));
  external_ = findChild<QRadioButton*>(QStringLiteral("externalRadio"));
  resolve_ = findChild<QCheckBox*>(QStringLiteral("resolveCheck"));
  follow_ = findChild<QComboBox*>(QStringLiteral("followCombo"));
  depth_ = findChild<QSpinBox*>(QStringLiteral("followDepthSpin"));
  pageBreaks_ = findChild<QCheckBox*>(QStringLiteral("pageBreaksCheck"));
  embed_ = findChild<QCheckBox*>(QStringLiteral("embedCheck"));
  root_ = findChild<QLineEdit*>(QStringLiteral("rootEdit"));
  keepChrome_ = findChild<QCheckBox*>(QStringLiteral("keepChromeCheck"));
  remove_ = findChild<QLineEdit*>(QStringLiteral("removeEdit"));
  // With a control missing nothing is connected, and options keeps whatever its owner put there.
  if (!IsBuilt()) return;

  // The clicked signal comes only from the user, so setChecked in InitPage does not pass through
  // these two connections. The toggled, textChanged and value signals below fire on changes made
  // by code as well.
  connect(internal_, &QRadioButton::clicked, this, [this] { options.cssMode = CssMode::Internal; });
  connect(external_, &QRadioButton::clicked, this, [this] { options.cssMode = CssMode::External; });
  connect(resolve_, &QCheckBox::toggled, this, [this](bool on) { options.resolveLinks = on; });
  // The choices in the order of FollowMode: none, the Next chain, links.
  connect(follow_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // An index other than 1 or 2 means no following, including the -1 of an empty combo box. The
    // depth is left alone, so it is still there when the user returns to following links.
    options.follow.mode = index == 1 ? FollowMode::Next : index == 2 ? FollowMode::Depth : FollowMode::None;
    depth_->setEnabled(options.follow.mode == FollowMode::Depth);
  });
  connect(depth_, &QSpinBox::valueChanged, this,
          [this](int levels) { options.follow.depth = static_cast<unsigned>(levels); });
  connect(pageBreaks_, &QCheckBox::toggled, this, [this](bool on) { options.pageBreaks = on; });
  connect(embed_, &QCheckBox::toggled, this, [this](bool on) { options.embedResources = on; });
  root_->setPlaceholderText(QStringLiteral("the contents page's folder"));
  root_->setToolTip(QStringLiteral("Pages, style sheets and images are read only from inside the manual's folder"));
  connect(root_, &QLineEdit::textChanged, this, [this](const QString& text) { options.rootFolder = text; });
  connect(keepChrome_, &QCheckBox::toggled, this, [this](bool on) { options.keepChrome = on; });
  remove_->setPlaceholderText(QStringLiteral("div.sidebar, #search, [role=note]"));
  remove_->setToolTip(QStringLiteral("Selectors of elements to take out of every page, separated by commas"));
  connect(remove_, &QLineEdit::textChanged, this, [this](const QString& text) { options.removeSelectors = text; });
}

bool CPropMain::IsBuilt() const {
  return internal_ != nullptr && external_ != nullptr && resolve_ != nullptr && follow_ != nullptr &&
         depth_ != nullptr && pageBreaks_ != nullptr && embed_ != nullptr && root_ != nullptr &&
         keepChrome_ != nullptr && remove_ != nullptr;
}

void CPropMain::InitPage() {
  if (!IsBuilt()) return;
  const MergeOptions chosen = options;  // each setter below writes back into options
  internal_->setChecked(chosen.cssMode == CssMode::Internal);
  external_->setChecked(chosen.cssMode == CssMode::External);
  resolve_->setChecked(chosen.resolveLinks);
  depth_->setValue(static_cast<int>(chosen.follow.depth));
  follow_->setCurrentIndex(chosen.follow.mode == FollowMode::Next    ? 1
                           : chosen.follow.mode == FollowMode::Depth ? 2
                                                                     : 0);
  // Set here as well, because setCurrentIndex sends no signal when the index is already the
  // current one.
  depth_->setEnabled(chosen.follow.mode == FollowMode::Depth);
  pageBreaks_->setChecked(chosen.pageBreaks);
  embed_->setChecked(chosen.embedResources);
  root_->setText(chosen.rootFolder);
  keepChrome_->setChecked(chosen.keepChrome);
  remove_->setText(chosen.removeSelectors);
  // Undoes what the setters wrote back. If the spin box ended at 9, for example, a depth of 12
  // would show as 9 and be reported as 9, yet options keeps 12 until the user edits it.
  options = chosen;
}

// Runs the page in a modal sheet and returns true for OK. Edits land in page.options as they are
// made, on Cancel too, so the caller must go by the result to decide whether to take them. The
// page is only borrowed: it comes back without a parent, still owned by the caller.
bool RunOptionsSheet(QWidget* parent, CPropMain& page) {
  QDialog sheet(parent);
  sheet.setObjectName(QStringLiteral("optionsSheet"));
  sheet.setWindowTitle(QStringLiteral("Properties"));
  auto* tabs = new QTabWidget(&sheet);
  page.InitPage();
  tabs->addTab(&page, page.windowTitle());
  auto* buttons =
      new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, &sheet);
  buttons->button(QDialogButtonBox::Apply)->setEnabled(false);  // the page never marks itself changed
  tabs->setAccessibleName(QStringLiteral("Option pages"));
  const std::pair<QDialogButtonBox::StandardButton, const char*> descriptions[] = {
      {QDialogButtonBox::Ok, "Keeps the options and closes"},
      {QDialogButtonBox::Cancel, "Closes, the options as they were"},
      {QDialogButtonBox::Apply, "Keeps the options"},
  };
  for (const auto& [which, description] : descriptions) {
    QPushButton* button = buttons->button(which);
    // The ampersand marks the shortcut letter and would otherwise be part of the name a screen
    // reader gets.
    button->setAccessibleName(button->text().remove(QLatin1Char('&')));
    button->setAccessibleDescription(QLatin1String(description));
  }
  QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
  auto* layout = new QVBoxLayout(&sheet);
  layout->addWidget(tabs);
  layout->addWidget(buttons);
  // Where the sheet is taller or wider than the screen (large fonts), its page scrolls and the buttons stay in view.
  QScrollArea* scroll = nullptr;
  if (const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen()) {
    const QSize room = RoomFor(screen->availableGeometry().size());
    // Measured with the page directly in the tabs, since a scroll area's own size hint would hide
    // how much room the page needs.
    const QSize whole = sheet.sizeHint();
    if (whole.width() > room.width() || whole.height() > room.height()) {
      // removeTab does not delete the page; the scroll area adopts it next.
      tabs->removeTab(0);
      scroll = new QScrollArea;
      scroll->setObjectName(QStringLiteral("optionsScrollArea"));
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      scroll->setWidget(&page);
      tabs->addTab(scroll, page.windowTitle());
      // Set, not left to the layout, which would take the page's whole size as the least.
      sheet.setMinimumSize(whole.boundedTo(room / 2));
      // A whole size of 700 by 1200 in a room of 1000 by 800 gives a minimum of 500 by 400 and
      // opens at 700 by 800.
      sheet.resize(whole.boundedTo(room));
      ScrollToFocus(*scroll);
    }
  }
  // Fixes the sheet at its size hint; with a scroll area this would override the sizes set above.
  if (scroll == nullptr) layout->setSizeConstraint(QLayout::SetFixedSize);
  const bool accepted = sheet.exec() == QDialog::Accepted;
  // The page outlives the sheet: take it back before the sheet goes.
  if (scroll != nullptr) scroll->takeWidget();
  tabs->removeTab(0);
  // removeTab leaves the page a child of the tab widget, so without this the sheet's destructor
  // would delete an object the caller still owns.
  page.setParent(nullptr);
  return accepted;
}

}  // namespace kestrane::ui
