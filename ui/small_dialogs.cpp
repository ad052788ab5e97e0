#include "ui/small_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <QLabel>

#include "engine/version.h"
#include "ui/dialog_template.h"
#include "ui/resources.h"

namespace kestrane::ui {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("aboutDialog"));
  if (const auto dialogTemplate = LoadDialogTemplate(100)) BuildFromTemplate(this, *dialogTemplate);
  if (auto* ok = findChild<QPushButton*>(QStringLiteral("okButton")))
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  if (auto* version = findChild<QLabel*>(QStringLiteral("versionLabel")))
    version->setText(QStringLiteral("Kestrane Version ") + QLatin1String(kVersion));
  setWindowIcon(ApplicationIcon());
}

CdlgInfo::CdlgInfo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("progressDialog"));
  if (const auto dialogTemplate = LoadDialogTemplate(145)) BuildFromTemplate(this, *dialogTemplate);
  progressBar_ = findChild<QProgressBar*>(QStringLiteral("progressBar"));
  message_ = findChild<QLabel*>(QStringLiteral("messageLabel"));
  if (message_ != nullptr) initialMessage_ = message_->text();
}

void CdlgInfo::SetMessage(const QString& text) {
  if (message_ != nullptr) message_->setText(text);
}

void CdlgInfo::reject() {
  hide();
  emit dismissed();
}

CPropMain::CPropMain(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("optionsPage"));
  if (const auto dialogTemplate = LoadDialogTemplate(147)) BuildFromTemplate(this, *dialogTemplate);
  internal_ = findChild<QRadioButton*>(QStringLiteral("internalRadio"));
  external_ = findChild<QRadioButton*>(QStringLiteral("externalRadio"));
  connect(internal_, &QRadioButton::clicked, this, [this] { pageValue = 1; });
  connect(external_, &QRadioButton::clicked, this, [this] { pageValue = 0; });
  resolve_ = findChild<QCheckBox*>(QStringLiteral("resolveCheck"));
  connect(resolve_, &QCheckBox::toggled, this, [this](bool on) { resolveLinks = on; });
  // The choices in the order of FollowMode: none, the Next chain, links.
  follow_ = findChild<QComboBox*>(QStringLiteral("followCombo"));
  depth_ = findChild<QSpinBox*>(QStringLiteral("followDepthSpin"));
  connect(follow_, &QComboBox::currentIndexChanged, this, [this](int index) {
    follow.mode = index == 1 ? FollowMode::Next : index == 2 ? FollowMode::Depth : FollowMode::None;
    depth_->setEnabled(follow.mode == FollowMode::Depth);
  });
  connect(depth_, &QSpinBox::valueChanged, this, [this](int levels) { follow.depth = static_cast<unsigned>(levels); });
  pageBreaks_ = findChild<QCheckBox*>(QStringLiteral("pageBreaksCheck"));
  connect(pageBreaks_, &QCheckBox::toggled, this, [this](bool on) { pageBreaks = on; });
  embed_ = findChild<QCheckBox*>(QStringLiteral("embedCheck"));
  connect(embed_, &QCheckBox::toggled, this, [this](bool on) { embedResources = on; });
  root_ = findChild<QLineEdit*>(QStringLiteral("rootEdit"));
  root_->setPlaceholderText(QStringLiteral("the contents page's folder"));
  root_->setToolTip(QStringLiteral("Pages, style sheets and images are read only from inside the manual's folder"));
  connect(root_, &QLineEdit::textChanged, this, [this](const QString& text) { rootFolder = text; });
}

void CPropMain::InitPage() {
  internal_->setChecked(pageValue != 0);
  external_->setChecked(pageValue == 0);
  resolve_->setChecked(resolveLinks);
  const FollowOption chosen = follow;  // each setter below writes back into follow
  depth_->setValue(static_cast<int>(chosen.depth));
  follow_->setCurrentIndex(chosen.mode == FollowMode::Next ? 1 : chosen.mode == FollowMode::Depth ? 2 : 0);
  depth_->setEnabled(chosen.mode == FollowMode::Depth);
  follow = chosen;
  pageBreaks_->setChecked(pageBreaks);
  embed_->setChecked(embedResources);
  root_->setText(rootFolder);
}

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
  QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
  auto* layout = new QVBoxLayout(&sheet);
  layout->addWidget(tabs);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  const bool accepted = sheet.exec() == QDialog::Accepted;
  // The page outlives the sheet: take it back before the sheet goes.
  tabs->removeTab(0);
  page.setParent(nullptr);
  return accepted;
}

}  // namespace kestrane::ui
