#pragma once

/// The program's one window: output path, mode, contents page or file list, the options, and the Merge command. It
/// keeps what the user set in QSettings as it changes, and comes back with it at the next start.

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/run/merge_worker.h"
#include "ui/merge_events.h"
#include "ui/merge_options.h"
#include "ui/start_page_search.h"
#include "ui/window_state.h"

class QProxyStyle;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSettings;

namespace kestrane::ui {

class CdlgInfo;
class CPropMain;
class DropFileList;
class FileDialogPresenter;
class MessagePresenter;
class PathEdit;

class MainDialog final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MainDialog)

 public:
  /// Restores the state kept in `settings` and keeps every later change there; `settings` must outlive the window.
  /// When its template cannot be read the window has no controls: it keeps nothing and must not be shown (see
  /// IsBuilt).
  MainDialog(MessagePresenter& messages, FileDialogPresenter& fileDialogs, QSettings& settings,
             QWidget* parent = nullptr);
  ~MainDialog() override;

  /// False when the window's template could not be read or lacks a control; buildError() then says so.
  bool IsBuilt() const { return buildError_.isEmpty(); }
  QString buildError() const { return buildError_; }

  QString inputPath() const { return inputPath_; }
  QString outputPath() const { return outputPath_; }
  MergeMode mode() const { return mode_; }
  /// The Options page's choices, as the user left them.
  const MergeOptions& options() const { return options_; }
  QStringList inputFiles() const { return inputFiles_; }
  CdlgInfo* progressDialog() const { return progressDialog_.get(); }
  /// The small dialog that counts the pages "Add from a start page..." finds; null when no search runs.
  CdlgInfo* findDialog() const { return search_.dialog(); }
  bool IsMerging() const { return worker_.IsRunning(); }
  bool IsFinding() const { return search_.IsRunning(); }
  /// How the engine spreads its work and where following stops, for the runs and searches to come.
  void SetTuning(const MergeTuning& tuning);
  /// Where Merge hands the request of a run: the merge worker, unless `start` takes its place (tests read the
  /// request there). `start` returns whether a run started; the window then waits for the run's end. Empty puts
  /// the worker back.
  void SetMergeStarter(std::function<bool(MergeRequest)> start);

  /// Fits the window into a screen area of `available` size (the screen's area the desktop leaves to windows, which
  /// the window measures as it is made). Where the template's size fits, the window stays as the template says;
  /// where it does not, the controls leave their fixed places for a layout in which the list takes the room, and
  /// the window can be made as small as the area: below the size that shows every control whole they scroll, each
  /// into view as it takes the focus.
  void FitTo(const QSize& available);
  /// The scroll area round the controls; null while the window is as its template says.
  QScrollArea* scrollArea() const { return scrollArea_; }

  /// Enables the controls of the selected mode.
  void UpdateControls();
  /// Takes a dropped file into the list when it is an HTML file.
  int HtmlFileFilter(const QString& path, int kind);

  void AddFiles();
  /// Adds a start page and the pages found from it (as the Options page follows, or the Next chain) to the list,
  /// in reading order, once a search on its own thread has found them all.
  void AddFromStartPage();
  void MoveUp();
  void MoveDown();
  void RemoveSelected();
  void StartMerge();
  void ShowOptions();
  void ShowAbout();

 protected:
  bool event(QEvent* event) override;
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  /// Finds the template's controls; false when one is missing.
  bool FindControls();
  void ConnectControls();
  /// Keeps the state whenever a path or the list changes.
  void WatchChanges();
  void BrowseOutput();
  void BrowseInput();
  void RefreshPaths();
  void RestoreState();
  /// Keeps the state a moment later, once for a burst of changes (a drop of a thousand files, typing).
  void ScheduleSave();
  void SaveState();
  /// A typed path as the run takes it: relative ones from the folder the program started in; "" stays "".
  QString AbsolutePath(const QString& path) const;
  /// The manual's folder from the Options page, absolute; "" for none.
  QString RootFolder() const;
  /// The options as a run and the settings take them: the manual's folder absolute.
  MergeOptions RunOptions() const;
  void SelectMode(MergeMode mode);
  /// True when the run may write `outputPath` (absolute): it names no file, or one the user has chosen in the Save
  /// dialog or let be replaced since the window started; else asks.
  bool MayReplace(const QString& outputPath);
  void OnMergeFinished();
  void OnFindFinished();

  MessagePresenter& messages_;
  FileDialogPresenter& fileDialogs_;
  QSettings& settings_;
  QTimer saveTimer_;
  const QString startFolder_;

  QString inputPath_;
  QString outputPath_;
  /// Outputs the user has let be replaced since the window started, absolute.
  QSet<QString> confirmedOutputs_;
  DialogFolders folders_;  ///< where each file dialog opens
  QSize templateSize_;
  QScrollArea* scrollArea_ = nullptr;
  MergeMode mode_ = MergeMode::TableOfContents;
  QStringList inputFiles_;
  MergeOptions options_;
  MergeTuning tuning_;
  QString buildError_;
  std::int64_t endTime_ = 0;
  // Children of the window, deleted here as soon as their job is done.
  std::unique_ptr<CdlgInfo> progressDialog_;
  std::function<bool(MergeRequest)> startMerge_;
  std::string runContentsPage_;  ///< the contents page of the current or last run; "" in multi-file mode
  QPointer<QWidget> focusWhileRunning_;
  std::unique_ptr<CPropMain> optionsPage_;
  std::unique_ptr<QProxyStyle> tooltipStyle_;

  PathEdit* outputEdit_ = nullptr;
  PathEdit* tocEdit_ = nullptr;
  QRadioButton* tocModeRadio_ = nullptr;
  QRadioButton* filesModeRadio_ = nullptr;
  QPushButton* mergeButton_ = nullptr;
  DropFileList* list_ = nullptr;

  PostingObserver observer_{this};
  MergeWorker worker_{&observer_};  // after the observer: it is stopped first
  StartPageSearch search_{this};
};

}  // namespace kestrane::ui
