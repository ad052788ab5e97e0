#include "ui/main_dialog.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "engine/page_discovery.h"
#include "engine/path_checks.h"
#include "ui/controls/drop_file_list.h"
#include "ui/controls/image_button.h"
#include "ui/controls/path_edit.h"
#include "ui/dialog_template.h"
#include "ui/resources.h"
#include "ui/small_dialogs.h"
#include "ui/ui_hosts.h"
#include "ui/window_state.h"

namespace kestrane::ui {

namespace {

// The hint on "Single File (toc)" comes up after 300 ms, for that button alone.
class TooltipDelayStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return 300;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

QWidget* MakeDropFileList(QWidget* parent) { return new DropFileList(parent); }

QPushButton* MakeFramedImageButton(const QString& text, QWidget* parent) { return new FramedImageButton(text, parent); }

QLineEdit* MakePathEdit(QWidget* parent) { return new PathEdit(parent); }

// Each push button's icons: lit while hovered or pressed, and otherwise.
struct ButtonIcons {
  const char* button;
  int hover, normal;
};
constexpr ButtonIcons kButtonIcons[] = {
    {"upButton", kIconUpHover, kIconUp},
    {"downButton", kIconDownHover, kIconDown},
    {"tocBrowseButton", kIconBrowseHover, kIconBrowse},
    {"outputBrowseButton", kIconBrowseHover, kIconBrowse},
    {"addButton", kIconAddHover, kIconAdd},
    {"aboutButton", kIconAboutHover, kIconAbout},
    {"mergeButton", kIconMergeHover, kIconMerge},
    {"removeButton", kIconRemoveHover, kIconRemove},
    {"exitButton", kIconExitHover, kIconExit},
    {"optionsButton", kIconOptions, kIconOptions},
};

std::string Text(const QString& text) { return text.toStdString(); }

// Paths compared byte by byte as unsigned values, a prefix before what it starts.
void SortPaths(QStringList& paths) {
  std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
}

constexpr std::size_t kListedProblems = 10;

// A heading, then the first kListedProblems items a line each, then how many more there are.
template <typename Item, typename Line>
void AppendListed(QString& text, const QString& heading, const std::vector<Item>& items, Line line) {
  if (items.empty()) return;
  text += QStringLiteral("\n\n") + heading;
  const std::size_t listed = std::min(kListedProblems, items.size());
  for (std::size_t i = 0; i < listed; ++i) text += '\n' + line(items[i]);
  if (items.size() > listed) text += QStringLiteral("\nand %1 more").arg(items.size() - listed);
}

QString WithReason(QString line, const std::string& reason) {
  if (!reason.empty()) line += QStringLiteral(" (") + QString::fromStdString(reason) + ')';
  return line;
}

// Long enough to gather a burst of changes, short enough that little is lost if the program is killed.
constexpr int kSaveDelayMs = 300;

constexpr const char* kNoFilesMessage = "There is no file to merge: add HTML files to the list.";

}  // namespace

MainDialog::MainDialog(MessagePresenter& messages, FileDialogPresenter& fileDialogs, QSettings& settings,
                       QWidget* parent)
    : QDialog(parent),
      messages_(messages),
      fileDialogs_(fileDialogs),
      settings_(settings),
      startFolder_(QDir::currentPath()),
      optionsPage_(std::make_unique<CPropMain>()) {
  setObjectName(QStringLiteral("mainDialog"));
  saveTimer_.setSingleShot(true);
  saveTimer_.setInterval(kSaveDelayMs);
  connect(&saveTimer_, &QTimer::timeout, this, &MainDialog::SaveState);
  if (const auto dialogTemplate = LoadDialogTemplate(102))
    BuildFromTemplate(this, *dialogTemplate, {&MakeDropFileList, &MakeFramedImageButton, &MakePathEdit});
  setWindowIcon(ApplicationIcon());

  outputEdit_ = findChild<PathEdit*>(QStringLiteral("outputEdit"));
  tocEdit_ = findChild<PathEdit*>(QStringLiteral("tocEdit"));
  tocModeRadio_ = findChild<QRadioButton*>(QStringLiteral("tocModeRadio"));
  filesModeRadio_ = findChild<QRadioButton*>(QStringLiteral("filesModeRadio"));
  mergeButton_ = findChild<QPushButton*>(QStringLiteral("mergeButton"));
  list_ = findChild<DropFileList*>(QStringLiteral("fileList"));
  auto button = [this](const char* name) { return findChild<QPushButton*>(QLatin1String(name)); };

  for (const ButtonIcons& icons : kButtonIcons) {
    if (auto* imageButton = findChild<FramedImageButton*>(QLatin1String(icons.button)))
      imageButton->SetIcons(IconPath(icons.hover), IconPath(icons.normal));
  }

  RefreshPaths();
  connect(list_, &DropFileList::fileDropped, this, &MainDialog::HtmlFileFilter);
  connect(list_, &DropFileList::deleteRequested, this, &MainDialog::RemoveSelected);
  connect(button("mergeButton"), &QPushButton::clicked, this, &MainDialog::StartMerge);
  connect(button("outputBrowseButton"), &QPushButton::clicked, this, &MainDialog::BrowseOutput);
  connect(button("tocBrowseButton"), &QPushButton::clicked, this, &MainDialog::BrowseInput);
  connect(button("aboutButton"), &QPushButton::clicked, this, &MainDialog::ShowAbout);
  connect(button("upButton"), &QPushButton::clicked, this, &MainDialog::MoveUp);
  connect(button("downButton"), &QPushButton::clicked, this, &MainDialog::MoveDown);
  connect(button("removeButton"), &QPushButton::clicked, this, &MainDialog::RemoveSelected);
  connect(button("addButton"), &QPushButton::clicked, this, &MainDialog::AddFiles);
  connect(button("optionsButton"), &QPushButton::clicked, this, &MainDialog::ShowOptions);
  connect(button("exitButton"), &QPushButton::clicked, this, &QDialog::reject);
  connect(tocModeRadio_, &QRadioButton::clicked, this, [this] { SelectMode(MergeMode::TableOfContents); });
  connect(filesModeRadio_, &QRadioButton::clicked, this, [this] { SelectMode(MergeMode::MultiFile); });
  connect(tocEdit_, &QLineEdit::textChanged, this, [this](const QString& text) { inputPath_ = text; });
  // Typed text is the output path too: what the edit shows is what a merge writes.
  connect(outputEdit_, &QLineEdit::textEdited, this, [this](const QString& text) { outputPath_ = text; });
  connect(outputEdit_, &PathEdit::pathDropped, this, [this](const QString& path) {
    outputPath_ = path;
    outputEdit_->setText(path);
  });
  connect(tocEdit_, &PathEdit::pathDropped, tocEdit_, &QLineEdit::setText);

  RestoreState();

  connect(tocEdit_, &QLineEdit::textChanged, this, &MainDialog::ScheduleSave);
  connect(outputEdit_, &QLineEdit::textChanged, this, &MainDialog::ScheduleSave);
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(list_->model(), signal, this, &MainDialog::ScheduleSave);
  connect(list_->model(), &QAbstractItemModel::modelReset, this, &MainDialog::ScheduleSave);

  tooltipStyle_ = std::make_unique<TooltipDelayStyle>();
  tocModeRadio_->setStyle(tooltipStyle_.get());
  tocModeRadio_->setToolTip(LoadResourceString(102));
}

MainDialog::~MainDialog() {
  worker_.Wait();
  if (saveTimer_.isActive()) SaveState();
  // The list empties itself as QWidget deletes it, after this window's own members are gone.
  disconnect(list_->model(), nullptr, this, nullptr);
  delete progressDialog_;
  delete findDialog_;
}

void MainDialog::SetTuning(const MergeTuning& tuning) {
  tuning_ = tuning;
  worker_.SetTuning(tuning);
}

void MainDialog::RestoreState() {
  const WindowState state = LoadWindowState(settings_);
  inputPath_ = state.inputPath;
  outputPath_ = state.outputPath;
  RefreshPaths();
  for (const QString& path : state.inputFiles) list_->AppendRow(path);
  cssMode_ = state.cssMode;
  resolveLinks_ = state.resolveLinks;
  follow_ = state.follow;
  pageBreaks_ = state.pageBreaks;
  embedResources_ = state.embedResources;
  rootFolder_ = state.rootFolder;
  (state.mode == MergeMode::TableOfContents ? tocModeRadio_ : filesModeRadio_)->setChecked(true);
  SelectMode(state.mode);
}

void MainDialog::ScheduleSave() { saveTimer_.start(); }

void MainDialog::SaveState() {
  saveTimer_.stop();
  WindowState state;
  state.mode = mode_;
  // Kept absolute: the next start may be in another folder.
  state.outputPath = AbsolutePath(outputPath_);
  state.inputPath = AbsolutePath(inputPath_);
  for (const QString& row : list_->Rows()) state.inputFiles.append(AbsolutePath(row));
  state.cssMode = cssMode_;
  state.resolveLinks = resolveLinks_;
  state.follow = follow_;
  state.pageBreaks = pageBreaks_;
  state.embedResources = embedResources_;
  state.rootFolder = RootFolder();
  SaveWindowState(settings_, state);
}

void MainDialog::UpdateControls() {
  const bool toc = mode_ == MergeMode::TableOfContents;
  list_->setEnabled(!toc);
  for (const char* name : {"upButton", "downButton", "removeButton", "addButton"})
    findChild<QPushButton*>(QLatin1String(name))->setEnabled(!toc);
  findChild<QPushButton*>(QStringLiteral("tocBrowseButton"))->setEnabled(toc);
  tocEdit_->setEnabled(toc);
}

void MainDialog::SelectMode(MergeMode mode) {
  mode_ = mode;
  UpdateControls();
  ScheduleSave();
}

int MainDialog::HtmlFileFilter(const QString& path, int kind) {
  if (kind != DropKindFile) return 0;
  const qsizetype dot = path.lastIndexOf('.');
  if (dot <= 0) return 0;
  const QString extension = path.mid(dot + 1).toLower();
  if (extension == QLatin1String("htm") || extension == QLatin1String("html")) list_->AppendRow(path);
  return 0;
}

void MainDialog::AddFiles() {
  std::optional<QStringList> chosen = fileDialogs_.GetOpenHtmlFileNames(this);
  if (!chosen) return;
  SortPaths(*chosen);
  for (const QString& path : *chosen) list_->AppendRow(path);
}

void MainDialog::AddFromStartPage() {
  if (IsFinding()) return;
  const std::optional<QString> start = fileDialogs_.GetOpenFileName(this);
  if (!start) return;
  // A manual of many pages takes a while to walk: the window stays live, and a dialog counts what is found.
  const FollowOption follow = follow_.mode == FollowMode::None ? FollowOption{FollowMode::Next, 1} : follow_;
  if (!finder_.Start(Text(AbsolutePath(*start)), follow, tuning_.maxFollowedPages, Text(RootFolder()))) {
    messages_.ShowWarning(this, QStringLiteral("The search for pages could not be started: no thread could be had "
                                               "for it."));
    return;
  }
  findDialog_ = new CdlgInfo(this);
  findDialog_->setObjectName(QStringLiteral("findDialog"));
  findDialog_->SetMessage(QStringLiteral("Finding the pages from the start page.\nClose this to cancel."));
  findDialog_->progressBar()->setRange(0, 0);  // how many there are is known only at the end
  findDialog_->move(mapToGlobal(QPoint(0, 0)));
  connect(findDialog_, &CdlgInfo::dismissed, this, [this] {
    findCancelled_ = true;
    finder_.Stop();
  });
  findCancelled_ = false;
  findDialog_->show();
}

void MainDialog::OnPagesFound() {
  const std::size_t count = finder_.TakeCount();
  if (findDialog_ != nullptr)
    findDialog_->SetMessage(
        QStringLiteral("Finding the pages from the start page: %1 found.\nClose this to cancel.").arg(count));
}

void MainDialog::OnFindFinished() {
  const DiscoveredPages found = finder_.TakeResult();
  delete findDialog_;
  findDialog_ = nullptr;
  // Cancelled means nothing changes, even if the search had ended by then.
  if (findCancelled_) return;
  // Added as found, not sorted: the order found is the manual's reading order.
  for (const std::string& page : found.pages) list_->AppendRow(QString::fromStdString(page));
  if (found.truncated)
    messages_.ShowWarning(this, QStringLiteral("Following stopped at the limit of %1 pages: the list holds the pages "
                                               "found up to it.")
                                    .arg(std::max<std::size_t>(tuning_.maxFollowedPages, 1)));
}

void MainDialog::MoveUp() {
  const int selected = static_cast<int>(list_->selectedItems().size());
  int after = -1;
  for (int pass = 0; pass < selected; ++pass) {
    int i = after + 1;
    while (i < list_->topLevelItemCount() && !list_->topLevelItem(i)->isSelected()) ++i;
    if (i >= list_->topLevelItemCount()) break;
    if (i != 0) {
      QTreeWidgetItem* row = list_->takeTopLevelItem(i);
      list_->insertTopLevelItem(i - 1, row);
      row->setSelected(true);
    }
    after = i;
  }
  list_->setFocus();
}

void MainDialog::MoveDown() {
  const int selected = static_cast<int>(list_->selectedItems().size());
  int before = list_->topLevelItemCount();
  for (int pass = 0; pass < selected; ++pass) {
    int i = before - 1;
    while (i >= 0 && !list_->topLevelItem(i)->isSelected()) --i;
    if (i < 0) break;
    if (i != list_->topLevelItemCount() - 1) {
      QTreeWidgetItem* row = list_->takeTopLevelItem(i);
      list_->insertTopLevelItem(i + 1, row);
      row->setSelected(true);
    }
    before = i;
  }
  list_->setFocus();
}

void MainDialog::RemoveSelected() {
  qDeleteAll(list_->selectedItems());
  list_->setFocus();
}

void MainDialog::BrowseOutput() {
  if (std::optional<QString> path = fileDialogs_.GetSaveFileName(this)) outputPath_ = *path;
  RefreshPaths();
}

void MainDialog::BrowseInput() {
  if (std::optional<QString> path = fileDialogs_.GetOpenFileName(this)) inputPath_ = *path;
  RefreshPaths();
}

void MainDialog::RefreshPaths() {
  tocEdit_->setText(inputPath_);
  outputEdit_->setText(outputPath_);
}

QString MainDialog::AbsolutePath(const QString& path) const {
  return path.isEmpty() ? path : QDir(startFolder_).absoluteFilePath(path);
}

QString MainDialog::RootFolder() const {
  const QString folder = rootFolder_.trimmed();
  return folder.isEmpty() ? folder : AbsolutePath(folder);
}

void MainDialog::StartMerge() {
  // A run over no files would replace the output with an empty document.
  if (mode_ == MergeMode::MultiFile && list_->topLevelItemCount() == 0) {
    messages_.ShowWarning(this, QString::fromLatin1(kNoFilesMessage));
    return;
  }
  // The checks and the run see the same absolute paths, and the process's current folder is left alone.
  QStringList rows = list_->Rows();
  std::vector<std::string> files;
  for (QString& row : rows) {
    row = AbsolutePath(row);
    files.push_back(Text(row));
  }
  const std::string inputPath = Text(AbsolutePath(inputPath_));
  const std::string outputPath = Text(AbsolutePath(outputPath_));
  std::optional<std::string> refusal =
      mode_ == MergeMode::TableOfContents ? CheckTocPaths(inputPath, outputPath) : CheckListPaths(files, outputPath);
  const std::string rootFolder = Text(RootFolder());
  if (!refusal) refusal = CheckRootFolder(rootFolder);
  if (refusal) {
    messages_.ShowWarning(this, QString::fromStdString(*refusal));
    return;
  }
  inputFiles_ = rows;

  MergeRequest request;
  request.mode = mode_;
  request.contentsPath = inputPath;
  request.outputPath = outputPath;
  request.inputFiles = std::move(files);
  request.cssMode = cssMode_;
  request.resolveLinks = resolveLinks_;
  request.follow = follow_;  // the engine follows from contents pages only
  request.pageBreaks = pageBreaks_;
  request.embedResources = embedResources_;
  request.rootFolder = rootFolder;
  runContentsPage_ = mode_ == MergeMode::TableOfContents ? inputPath : std::string();
  mergeButton_->setEnabled(false);
  focusWhileRunning_ = focusWidget();  // where the disabled Merge button handed the focus
  if (!worker_.Start(std::move(request))) mergeButton_->setEnabled(true);
}

void MainDialog::ShowOptions() {
  // The page's value is the index of its choice: 1 Internal, 0 External.
  optionsPage_->pageValue = cssMode_ == CssMode::Internal ? 1 : 0;
  optionsPage_->resolveLinks = resolveLinks_;
  optionsPage_->follow = follow_;
  optionsPage_->pageBreaks = pageBreaks_;
  optionsPage_->embedResources = embedResources_;
  optionsPage_->rootFolder = rootFolder_;
  if (RunOptionsSheet(this, *optionsPage_)) {
    cssMode_ = optionsPage_->pageValue != 0 ? CssMode::Internal : CssMode::External;
    resolveLinks_ = optionsPage_->resolveLinks;
    follow_ = optionsPage_->follow;
    pageBreaks_ = optionsPage_->pageBreaks;
    embedResources_ = optionsPage_->embedResources;
    rootFolder_ = optionsPage_->rootFolder;
    ScheduleSave();
  }
}

void MainDialog::ShowAbout() {
  AboutDialog about(this);
  about.exec();
}

bool MainDialog::event(QEvent* event) {
  switch (static_cast<unsigned>(event->type())) {
    case WM_MERGE_STARTED:
      OnMergeStarted();
      return true;
    case WM_MERGE_PROGRESS: {
      const auto* merge = static_cast<const MergeEvent*>(event);
      OnMergeProgress(merge->wParam, merge->lParam);
      return true;
    }
    case WM_MERGE_FINISHED:
      OnMergeFinished(static_cast<const MergeEvent*>(event)->wParam);
      return true;
    case WM_FIND_PROGRESS:
      OnPagesFound();
      return true;
    case WM_MERGE_PAGES_FOUND:
      OnMergePagesFound(static_cast<const MergeEvent*>(event)->wParam);
      return true;
    case WM_FIND_FINISHED:
      OnFindFinished();
      return true;
    default:
      return QDialog::event(event);
  }
}

void MainDialog::OnMergeStarted() {
  delete progressDialog_;
  progressDialog_ = new CdlgInfo(this);
  progressDialog_->move(mapToGlobal(QPoint(0, 0)));
  progressDialog_->show();
  progressDialog_->progressBar()->setRange(0, 1);
  progressDialog_->progressBar()->setValue(0);
}

void MainDialog::OnMergePagesFound(std::uint64_t count) {
  if (progressDialog_ == nullptr) return;
  progressDialog_->progressBar()->setRange(0, 0);  // how many there are is known only at the end
  progressDialog_->SetMessage(QStringLiteral("Finding the pages from the contents page: %1 found.").arg(count));
}

void MainDialog::OnMergeProgress(std::uint64_t total, std::int64_t) {
  if (progressDialog_ == nullptr) return;
  progressDialog_->ResetMessage();
  QProgressBar* bar = progressDialog_->progressBar();
  bar->setRange(0, static_cast<int>(std::min<std::uint64_t>(total, INT32_MAX)));
  bar->setValue(bar->value() + 1);
}

void MainDialog::OnMergeFinished(std::uint64_t result) {
  endTime_ = QDateTime::currentSecsSinceEpoch();
  const auto seconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(endTime_ - worker_.startTime()));
  worker_.Wait();
  const MergeReport report = worker_.TakeReport();

  // A CSS file that was not written leads the message, as the merged file would; it is not listed again.
  const FileProblem* cssFile = report.written ? report.CssFileNotWritten() : nullptr;
  std::vector<FileProblem> problems;
  for (const FileProblem& problem : report.problems)
    if (&problem != cssFile) problems.push_back(problem);

  // The message leads with the cause: a contents page that could not be read explains everything after it.
  QString text;
  const auto contents = std::find_if(problems.begin(), problems.end(), [this](const FileProblem& problem) {
    return !runContentsPage_.empty() && problem.path == runContentsPage_;
  });
  const bool contentsFailed = contents != problems.end();
  if (contentsFailed) {
    const QString heading =
        contents->kind == FileProblem::Kind::CannotOpen ? QStringLiteral("The contents page could not be read:\n")
        : contents->kind == FileProblem::Kind::TooLarge ? QStringLiteral("The contents page is too large to read:\n")
                                                        : QStringLiteral("The contents page could not be parsed:\n");
    QString path = QString::fromStdString(contents->path);
    if (contents->kind == FileProblem::Kind::TooLarge) path = WithReason(path, contents->reason);
    text = heading + path + QStringLiteral("\n\n");
    problems.erase(contents);
  }
  if (result == 0) {
    text += QStringLiteral("Done!\n");
  } else if (cssFile != nullptr) {
    text += QStringLiteral("The merged file was written, but its CSS file could not be written:\n") +
            QString::fromStdString(cssFile->path) + '\n';
    if (!cssFile->reason.empty()) text += '(' + QString::fromStdString(cssFile->reason) + QStringLiteral(")\n");
  } else {
    text +=
        QStringLiteral("The merged file could not be written:\n") + QString::fromStdString(report.outputPath) + '\n';
    if (!report.writeError.empty() && !contentsFailed)
      text += '(' + QString::fromStdString(report.writeError) + QStringLiteral(")\n");
  }
  text += QStringLiteral("\nTotal time: ") + QString::number(seconds) + QStringLiteral(" sec(s)");
  if (report.followLimitReached != 0)
    text += QStringLiteral("\n\nFollowing stopped at the limit of %1 pages: pages past it were not looked for.")
                .arg(report.followLimitReached);
  AppendListed(text, QStringLiteral("Files that could not be read:"), problems, [](const FileProblem& problem) {
    return WithReason(QString::fromStdString(problem.path) + QStringLiteral(": ") + DescribeProblem(problem.kind),
                      problem.reason);
  });
  AppendListed(text, QStringLiteral("Links that lead nowhere, left as they are:"), report.unresolvedLinks,
               [](const UnresolvedLink& link) {
                 return WithReason(
                     QString::fromStdString(link.page) + QStringLiteral(": ") + QString::fromStdString(link.href),
                     link.reason);
               });
  AppendListed(text, QStringLiteral("Files not put into the merged file, left as links:"), report.resourcesNotEmbedded,
               [](const FileProblem& file) { return WithReason(QString::fromStdString(file.path), file.reason); });
  AppendListed(text,
               QStringLiteral("The style sheets went into the merged file: files that Kestrane did not write stand "
                              "where its CSS file would go, and were kept:"),
               report.cssFilesInTheWay, [](const std::string& path) { return QString::fromStdString(path); });

  delete progressDialog_;
  progressDialog_ = nullptr;
  mergeButton_->setEnabled(true);
  // Back to Merge, unless the user has moved the focus during the run: Space must not open what came after it.
  if (focusWidget() == nullptr || focusWidget() == focusWhileRunning_) mergeButton_->setFocus(Qt::OtherFocusReason);
  focusWhileRunning_ = nullptr;
  messages_.ShowWarning(this, text);
}

void MainDialog::done(int result) {
  // A run in progress finishes its file before the window goes; its last messages then go nowhere. A search for
  // pages is only stopped: nothing is lost with it.
  findCancelled_ = true;
  finder_.Stop();
  worker_.Wait();
  SaveState();
  QDialog::done(result);
}

void MainDialog::keyPressEvent(QKeyEvent* event) {
  // Enter presses the push button that has the focus and does nothing elsewhere: one Enter after typing a path
  // must not end the window and take the list with it. Esc still ends it, through QDialog.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (button != nullptr && button->isEnabled()) button->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
  const QString about = LoadResourceString(101);
  if (about.isEmpty()) return;
  QMenu menu(this);
  if (mode_ == MergeMode::MultiFile)
    menu.addAction(QStringLiteral("Add from a start page..."), this, &MainDialog::AddFromStartPage)
        ->setEnabled(!IsFinding());
  menu.addAction(about, this, &MainDialog::ShowAbout);
  menu.exec(event->globalPos());
}

}  // namespace kestrane::ui
