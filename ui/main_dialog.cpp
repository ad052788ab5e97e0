#include "ui/main_dialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>
#include <utility>

#include "engine/plan/page_discovery.h"
#include "engine/run/path_checks.h"
#include "engine/store/text_store.h"
#include "ui/completion_text.h"
#include "ui/controls/drop_file_list.h"
#include "ui/controls/path_edit.h"
#include "ui/dialog_template.h"
#include "ui/list_commands.h"
#include "ui/platform/free_memory.h"
#include "ui/resources.h"
#include "ui/small_dialogs.h"
#include "ui/ui_hosts.h"
#include "ui/window_controls.h"
#include "ui/window_fit.h"
#include "ui/window_state.h"

namespace kestrane::ui {

namespace {

// The result is UTF-8, whatever the system's locale.
std::string Text(const QString& text) { return text.toStdString(); }

// Long enough to gather a burst of changes, short enough that little is lost if the program is killed.
constexpr int kSaveDelayMs = 300;

// The folder a dialog's answer lies in, for the next dialog of its kind.
QString FolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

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
  const std::optional<DialogTemplate> dialogTemplate = LoadDialogTemplate(102);
  if (dialogTemplate) BuildFromTemplate(this, *dialogTemplate, WindowControlMakers());
  setWindowIcon(ApplicationIcon());
  // Without its controls the window can do nothing, and must not replace the state kept from the last start.
  if (!dialogTemplate || !FindControls() || !SetButtonIcons(*this)) {
    buildError_ = QStringLiteral(
        "The window cannot be shown: its layout (dialog 102) is missing from the "
        "program's resources or lacks a control.");
    return;
  }
  RefreshPaths();
  ConnectControls();
  RestoreState();
  WatchChanges();

  // The hint on "Single File (toc)" comes up after 300 ms, for that button alone.
  tooltipStyle_ = MakeQuickTooltipStyle();
  tocModeRadio_->setStyle(tooltipStyle_.get());
  tocModeRadio_->setToolTip(LoadResourceString(102));

  templateSize_ = size();
  if (const QScreen* available = screen()) FitTo(available->availableGeometry().size());
}

void MainDialog::FitTo(const QSize& available) {
  const QSize room = RoomFor(available);
  const bool fits = templateSize_.width() <= room.width() && templateSize_.height() <= room.height();
  if (fits && scrollArea_ == nullptr) return;
  if (scrollArea_ == nullptr && (scrollArea_ = LayOutToFit(*this)) == nullptr) return;
  // The list takes the room the screen leaves, down to what shows every control whole; below that they scroll.
  setMinimumSize(WholeLayoutSize(*scrollArea_).boundedTo(room));
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  resize(templateSize_.boundedTo(room).expandedTo(minimumSize()));
}

MainDialog::~MainDialog() {
  worker_.Wait();
  if (!IsBuilt()) return;
  if (saveTimer_.isActive()) SaveState();
  // The list empties itself as QWidget deletes it, after this window's own members are gone.
  disconnect(list_->model(), nullptr, this, nullptr);
  // The hint's style goes with this window's members, before QWidget takes down the button that uses it.
  tocModeRadio_->setStyle(nullptr);
}

bool MainDialog::FindControls() {
  outputEdit_ = findChild<PathEdit*>(QStringLiteral("outputEdit"));
  tocEdit_ = findChild<PathEdit*>(QStringLiteral("tocEdit"));
  tocModeRadio_ = findChild<QRadioButton*>(QStringLiteral("tocModeRadio"));
  filesModeRadio_ = findChild<QRadioButton*>(QStringLiteral("filesModeRadio"));
  mergeButton_ = findChild<QPushButton*>(QStringLiteral("mergeButton"));
  list_ = findChild<DropFileList*>(QStringLiteral("fileList"));
  return outputEdit_ != nullptr && tocEdit_ != nullptr && tocModeRadio_ != nullptr && filesModeRadio_ != nullptr &&
         mergeButton_ != nullptr && list_ != nullptr;
}

void MainDialog::ConnectControls() {
  using Command = void (MainDialog::*)();
  const std::pair<const char*, Command> commands[] = {
      {"mergeButton", &MainDialog::StartMerge},
      {"outputBrowseButton", &MainDialog::BrowseOutput},
      {"tocBrowseButton", &MainDialog::BrowseInput},
      {"aboutButton", &MainDialog::ShowAbout},
      {"upButton", &MainDialog::MoveUp},
      {"downButton", &MainDialog::MoveDown},
      {"removeButton", &MainDialog::RemoveSelected},
      {"addButton", &MainDialog::AddFiles},
      {"optionsButton", &MainDialog::ShowOptions},
      {"exitButton", &QDialog::reject},
  };
  for (const auto& [name, command] : commands)
    connect(findChild<QPushButton*>(QLatin1String(name)), &QPushButton::clicked, this, command);
  connect(list_, &DropFileList::fileDropped, this, &MainDialog::HtmlFileFilter);
  connect(list_, &DropFileList::deleteRequested, this, &MainDialog::RemoveSelected);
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
}

void MainDialog::WatchChanges() {
  connect(tocEdit_, &QLineEdit::textChanged, this, &MainDialog::ScheduleSave);
  connect(outputEdit_, &QLineEdit::textChanged, this, &MainDialog::ScheduleSave);
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(list_->model(), signal, this, &MainDialog::ScheduleSave);
  connect(list_->model(), &QAbstractItemModel::modelReset, this, &MainDialog::ScheduleSave);
}

// The window keeps the values as well as passing them on, because the page search takes its limit
// from tuning_ and not from the worker.
void MainDialog::SetTuning(const MergeTuning& tuning) {
  tuning_ = tuning;
  worker_.SetTuning(tuning);
}

void MainDialog::SetMergeStarter(std::function<bool(MergeRequest)> start) { startMerge_ = std::move(start); }

void MainDialog::RestoreState() {
  const WindowState state = LoadWindowState(settings_);
  folders_ = state.folders;
  inputPath_ = state.inputPath;
  outputPath_ = state.outputPath;
  RefreshPaths();
  for (const QString& path : state.inputFiles) list_->AppendRow(path);
  options_ = state.options;
  (state.mode == MergeMode::TableOfContents ? tocModeRadio_ : filesModeRadio_)->setChecked(true);
  SelectMode(state.mode);
}

// Starting a running timer begins its wait again: changes at 0, 100 and 200 ms lead to one save at
// 500 ms.
void MainDialog::ScheduleSave() { saveTimer_.start(); }

void MainDialog::SaveState() {
  saveTimer_.stop();
  if (!IsBuilt()) return;
  WindowState state;
  state.mode = mode_;
  // Kept absolute: the next start may be in another folder.
  state.outputPath = AbsolutePath(outputPath_);
  state.inputPath = AbsolutePath(inputPath_);
  for (const QString& row : list_->Rows()) state.inputFiles.append(AbsolutePath(row));
  state.options = RunOptions();
  state.folders = folders_;
  SaveWindowState(settings_, state);
}

// The list with its four buttons and the contents field with its browse button are enabled in
// turn. The output field is usable in both modes, so it is not touched.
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
  if (kind == DropKindFile && IsHtmlFileName(path)) list_->AppendRow(path);
  return 0;
}

void MainDialog::AddFiles() {
  std::optional<QStringList> chosen = fileDialogs_.GetOpenHtmlFileNames(this, folders_.files);
  if (!chosen) return;
  if (!chosen->isEmpty()) {
    folders_.files = FolderOf(chosen->front());
    ScheduleSave();
  }
  SortPaths(*chosen);
  for (const QString& path : *chosen) list_->AppendRow(path);
}

void MainDialog::AddFromStartPage() {
  if (IsFinding()) return;
  const std::optional<QString> start = fileDialogs_.GetOpenFileName(this, folders_.startPage);
  if (!start) return;
  folders_.startPage = FolderOf(AbsolutePath(*start));
  ScheduleSave();
  // A manual of many pages takes a while to walk: the window stays live, and a dialog counts what is found.
  const MergeOptions options = RunOptions();
  FollowOption follow = options.follow.mode == FollowMode::None ? FollowOption{FollowMode::Next, 1} : options.follow;
  follow.throughChrome = options.keepChrome;  // as the merge follows
  if (!search_.Start(Text(AbsolutePath(*start)), follow, tuning_.maxFollowedPages, Text(options.rootFolder)))
    messages_.ShowWarning(this, QStringLiteral("The search for pages could not be started: no thread could be had "
                                               "for it."));
}

void MainDialog::OnFindFinished() {
  const std::optional<DiscoveredPages> found = search_.Finish();
  if (!found) return;
  // Added as found, not sorted: the order found is the manual's reading order.
  for (const std::string& page : found->pages) list_->AppendRow(QString::fromStdString(page));
  if (found->truncated)
    messages_.ShowWarning(this, QStringLiteral("Following stopped at the limit of %1 pages: the list holds the pages "
                                               "found up to it.")
                                    .arg(std::max<std::size_t>(tuning_.maxFollowedPages, 1)));
}

void MainDialog::MoveUp() {
  MoveSelectedRowsUp(*list_);
  list_->setFocus();
}

void MainDialog::MoveDown() {
  MoveSelectedRowsDown(*list_);
  list_->setFocus();
}

void MainDialog::RemoveSelected() {
  RemoveSelectedRows(*list_);
  list_->setFocus();
}

void MainDialog::BrowseOutput() {
  if (std::optional<QString> path = fileDialogs_.GetSaveFileName(this, folders_.output)) {
    outputPath_ = *path;
    // The Save dialog has asked before handing back a file that exists.
    confirmedOutputs_.insert(QDir::cleanPath(AbsolutePath(*path)));
    folders_.output = FolderOf(AbsolutePath(*path));
  }
  RefreshPaths();
}

void MainDialog::BrowseInput() {
  if (std::optional<QString> path = fileDialogs_.GetOpenFileName(this, folders_.contents)) {
    inputPath_ = *path;
    folders_.contents = FolderOf(AbsolutePath(*path));
  }
  RefreshPaths();
}

bool MainDialog::MayReplace(const QString& outputPath) {
  const QString path = QDir::cleanPath(outputPath);
  const QFileInfo file(path);
  if (!file.exists() && !file.isSymLink()) return true;
  if (confirmedOutputs_.contains(path)) return true;
  // The remembered output path may name last time's merge, or a file that has come there since: only a Save
  // dialog of this session or the user's yes lets a run replace it.
  if (!messages_.AskToReplace(this, path)) return false;
  confirmedOutputs_.insert(path);
  return true;
}

// Writes the members into the fields. A changed text also emits textChanged, which schedules a
// save once the constructor has made those connections.
void MainDialog::RefreshPaths() {
  tocEdit_->setText(inputPath_);
  outputEdit_->setText(outputPath_);
}

QString MainDialog::AbsolutePath(const QString& path) const {
  // An empty path stays empty, so "nothing chosen" can still be told apart; QDir would turn it
  // into the start folder. Relative paths are resolved against the folder the program started in,
  // and absolute ones keep their place.
  return path.isEmpty() ? path : QDir(startFolder_).absoluteFilePath(path);
}

QString MainDialog::RootFolder() const {
  const QString folder = options_.rootFolder.trimmed();
  return folder.isEmpty() ? folder : AbsolutePath(folder);
}

MergeOptions MainDialog::RunOptions() const {
  MergeOptions options = options_;
  options.rootFolder = RootFolder();
  return options;
}

void MainDialog::StartMerge() {
  // A run over no files would replace the output with an empty document.
  if (mode_ == MergeMode::MultiFile && list_->topLevelItemCount() == 0) {
    messages_.ShowWarning(this, QString::fromLatin1(kNoFilesMessage));
    return;
  }
  // The process's current folder is left alone: the paths are made absolute from the one the program started in.
  std::variant<MergeRequest, std::string> made =
      RequestFor(mode_, inputPath_, outputPath_, list_->Rows(), RunOptions(), startFolder_);
  if (const auto* refusal = std::get_if<std::string>(&made)) {
    messages_.ShowWarning(this, QString::fromStdString(*refusal));
    return;
  }
  MergeRequest& request = std::get<MergeRequest>(made);
  if (!MayReplace(QString::fromStdString(request.outputPath))) return;
  inputFiles_.clear();
  for (const std::string& file : request.inputFiles) inputFiles_.append(QString::fromStdString(file));
  runContentsPage_ = mode_ == MergeMode::TableOfContents ? request.contentsPath : std::string();
  mergeButton_->setEnabled(false);
  focusWhileRunning_ = focusWidget();  // where the disabled Merge button handed the focus
  const bool started = startMerge_ ? startMerge_(std::move(request)) : worker_.Start(std::move(request));
  if (!started) mergeButton_->setEnabled(true);
}

void MainDialog::ShowOptions() {
  if (!optionsPage_->IsBuilt()) {
    messages_.ShowWarning(this, QStringLiteral("The Options page cannot be shown: its layout (dialog 147) is missing "
                                               "from the program's resources or lacks a control. Merges keep the "
                                               "options chosen before."));
    return;
  }
  optionsPage_->options = options_;
  if (RunOptionsSheet(this, *optionsPage_)) {
    options_ = optionsPage_->options;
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
      progressDialog_ = CdlgInfo::ShowOver(this);
      return true;
    case WM_MERGE_PROGRESS:
      if (progressDialog_ != nullptr) progressDialog_->CountStep(static_cast<const MergeEvent*>(event)->wParam);
      return true;
    case WM_MERGE_FINISHED:
      OnMergeFinished();  // the report it reads carries the result the message holds
      return true;
    case WM_FIND_PROGRESS:
      search_.ShowCount();
      return true;
    case WM_MERGE_PAGES_FOUND:
      if (progressDialog_ == nullptr) return true;
      progressDialog_->ShowBusy();
      progressDialog_->SetMessage(QStringLiteral("Finding the pages from the contents page: %1 found.")
                                      .arg(static_cast<const MergeEvent*>(event)->wParam));
      return true;
    case WM_FIND_FINISHED:
      OnFindFinished();
      return true;
    default:
      return QDialog::event(event);
  }
}

void MainDialog::OnMergeFinished() {
  endTime_ = QDateTime::currentSecsSinceEpoch();
  const auto seconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(endTime_ - worker_.startTime()));
  worker_.Wait();
  const QString text = CompletionText(worker_.TakeReport(), seconds, runContentsPage_);
  progressDialog_.reset();
  // Nothing of the run stays beyond its message: what it freed goes back to the system, not to an idle window,
  // the blocks kept for the next run's text among it.
  TextStore::ReleaseSpareBlocks();
  ReturnFreeMemory();
  mergeButton_->setEnabled(true);
  // Back to Merge, unless the user has moved the focus during the run: Space must not open what came after it.
  if (focusWidget() == nullptr || focusWidget() == focusWhileRunning_) mergeButton_->setFocus(Qt::OtherFocusReason);
  focusWhileRunning_ = nullptr;
  messages_.ShowWarning(this, text);
}

void MainDialog::done(int result) {
  // A run in progress finishes its file before the window goes; its last messages then go nowhere. A search for
  // pages is only stopped: nothing is lost with it.
  search_.Cancel();
  worker_.Wait();
  SaveState();
  QDialog::done(result);
}

void MainDialog::keyPressEvent(QKeyEvent* event) {
  // Enter presses the push button that has the focus and does nothing elsewhere: one Enter after typing a path
  // must not end the window and take the list with it. Esc still ends it, through QDialog.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // The cast gives null when the focus is in a path field or the list, and then Enter does
    // nothing.
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (button != nullptr && button->isEnabled()) button->click();
    // Ends the handling here, so QDialog does not press a default button as well.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
  // The resource string is the text of the About item; without it no menu is shown at all.
  const QString about = LoadResourceString(101);
  if (about.isEmpty()) return;
  QMenu menu(this);
  // Offered only in list mode, since the pages found go into the list, which is disabled in the
  // other mode. The item is greyed while a search is running.
  if (mode_ == MergeMode::MultiFile)
    menu.addAction(QStringLiteral("Add from a start page..."), this, &MainDialog::AddFromStartPage)
        ->setEnabled(!IsFinding());
  menu.addAction(about, this, &MainDialog::ShowAbout);
  menu.exec(event->globalPos());
}

}  // namespace kestrane::ui
