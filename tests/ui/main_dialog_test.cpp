/*
 * Drives a complete MainDialog inside the test process, with its message boxes and file dialogs
 * replaced by scripted presenters and its state kept in an INI file in a temporary folder. Tests
 * reach controls by object name, click, type, drop or send events, then read back the list, the
 * recorded messages and the files on disk. Merges and page searches end while the event loop runs,
 * so tests pump it until a message has come or the search is over. A modal sheet or popup menu
 * blocks its opener, so its answer is queued on a zero timer beforehand. Tests of the request
 * itself install a merge starter that records it and returns false, which means nothing is merged.
 */
#include "ui/main_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <sstream>
#include <tuple>

#include <sys/stat.h>

#include "cli/cli_command.h"
#include "engine/platform/threads.h"
#include "engine/version.h"
#include "tests/support/test_support.h"
#include "ui/controls/drop_file_list.h"
#include "ui/controls/image_button.h"
#include "ui/dialog_template.h"
#include "ui/merge_events.h"
#include "ui/small_dialogs.h"
#include "ui/ui_hosts.h"

// Readable failures: gtest prints a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace kestrane::ui {
namespace {

namespace fs = std::filesystem;
using kestrane::testing::ReadBytes;
using kestrane::testing::TempDir;

// Takes the place of the message boxes, so a refusal or a run's end does not block the test. Texts
// are kept in the order they were shown, which lets a test address the message of its first,
// second or third run by index.
class RecordedMessages final : public MessagePresenter {
 public:
  void ShowWarning(QWidget*, const QString& text) override { shown.append(text); }
  // Replace, unless an answer is queued.
  bool AskToReplace(QWidget*, const QString& path) override {
    // Recorded before the answer is chosen, so a test can tell a question that was answered by
    // default from one that was not asked.
    asked.append(path);
    if (replaceAnswers.empty()) return true;
    const bool answer = replaceAnswers.front();
    replaceAnswers.pop_front();
    return answer;
  }
  // Grows for the whole test unless it is cleared. That is why WaitForMessage() takes a total and
  // not a number of new messages: a test's second run waits for 2.
  QStringList shown;
  QStringList asked;  ///< the paths AskToReplace was asked about
  // Taken from the front, one for each question. An answer left over would go to the next
  // question, so the table test on existing outputs assigns the whole queue anew for each case.
  std::deque<bool> replaceAnswers;
};

// Answers file dialogs from queues without opening one. An empty queue counts as Cancel, just as a
// queued nullopt does, so a test that forgets to queue a path sees the window keep what it had
// instead of hanging.
class AnsweringFileDialogs final : public FileDialogPresenter {
 public:
  std::optional<QString> GetSaveFileName(QWidget*, const QString& folder) override {
    // The folder is noted before the answer is looked up, so cancelled dialogs leave their trace
    // too; the test on remembered folders relies on this.
    folders.append({"save", folder});
    return Next(saves);
  }
  std::optional<QString> GetOpenFileName(QWidget*, const QString& folder) override {
    folders.append({"open", folder});
    return Next(opens);
  }
  std::optional<QStringList> GetOpenHtmlFileNames(QWidget*, const QString& folder) override {
    folders.append({"openMany", folder});
    return Next(openMany);
  }

  /// Which dialog was asked for, and the folder it was to open in.
  QList<std::pair<QString, QString>> folders;
  // One queue of open answers serves both the contents page's Browse button and the menu entry for
  // a start page. Answers have to be queued in the order in which the two are used.
  std::deque<std::optional<QString>> saves, opens;
  std::deque<std::optional<QStringList>> openMany;

 private:
  // Shared by the three kinds of dialog. The front answer is copied out before pop_front()
  // destroys it, and a queued nullopt is consumed like any other answer, so it cancels exactly one
  // dialog.
  template <typename T>
  static std::optional<T> Next(std::deque<std::optional<T>>& answers) {
    // Nothing queued reads as a cancelled dialog.
    if (answers.empty()) return std::nullopt;
    std::optional<T> answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// The file helpers work with std::string and the window with QString; fromStdString() reads the
// bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The order of the members matters. The window uses the presenters and the settings, so they are
// declared before it and destroyed after it. The settings' folder comes before the QSettings,
// which may still write its file when it is destroyed. A test's own pages go into a folder apart
// from the settings.
class MainDialogTest : public ::testing::Test {
 protected:
  RecordedMessages messages;
  AnsweringFileDialogs fileDialogs;
  TempDir settingsDir;  // the window's state, kept apart for each test
  QSettings settings{Q(settingsDir / "kestrane.ini"), QSettings::IniFormat};
  MainDialog dialog{messages, fileDialogs, settings};
  TempDir dir;

  template <typename T = QWidget>
  T* Find(const char* name) {
    // findChild() matches the name and the type, so a control of another class counts as not
    // found. A function that returns a value cannot use ASSERT, so the failure is only recorded
    // here and null goes back to the caller; tests that must stop at that point assert on the
    // result.
    T* widget = dialog.findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  DropFileList* List() { return Find<DropFileList>("fileList"); }
  // click() runs the connected handlers before it returns, so refusals and mode changes can be
  // checked on the next line. On a disabled button it does nothing.
  void Click(const char* name) { Find<QAbstractButton>(name)->click(); }

  // An item view receives its drag events through its viewport, not through the frame around it.
  void Drop(const QStringList& paths) { DropOn(List()->viewport(), paths); }
  // Sends what a file manager's drop would bring about. The enter has to come before the drop, as
  // a target takes or refuses a drag when it enters. The mime data lives on the stack, which is
  // enough because sendEvent() returns once the event has been handled.
  static void DropOn(QWidget* target, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    // The text matters for the path fields: a QLineEdit's own drop handling inserts it, so a field
    // that left the drop to its base class would show a file URL in place of a path.
    data.setText(urls.isEmpty() ? QString() : urls.front().toString());  // as a file manager offers it
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
  }

  // The old selection is cleared first, so exactly the given rows are selected afterwards. Each
  // row has to exist, since topLevelItem() gives null past the end.
  void SelectRows(std::initializer_list<int> rows) {
    List()->clearSelection();
    for (int row : rows) List()->topLevelItem(row)->setSelected(true);
  }
  // Rows are reported in ascending order whatever order they were selected in, so results compare
  // directly with a sorted list of numbers.
  std::vector<int> SelectedRows() {
    std::vector<int> rows;
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      if (List()->topLevelItem(i)->isSelected()) rows.push_back(i);
    return rows;
  }

  // Runs the event loop until a message has been shown (a run's end) or ten seconds have passed.
  bool WaitForMessage(int count = 1) {
    // The count is the total in the recorder. Events are handled in slices of at most 20 ms so
    // that the condition is looked at often, and the result is taken from the count rather than
    // the clock: a message that arrives in the last slice still counts.
    QElapsedTimer timer;
    timer.start();
    while (messages.shown.size() < count && timer.elapsed() < 10000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    return messages.shown.size() >= count;
  }

  // Opens the context menu and chooses its first entry; `then` runs at once, before any event is handled.
  // Returns the menu's entries.
  QStringList ChooseFirstMenuEntry(const std::function<void()>& then = {}) {
    // The timer is set before the menu opens because the menu runs its own event loop inside
    // sendEvent(). That loop fires the timer, so the locals captured by reference are still alive
    // and the entries are filled by the time they are returned.
    QStringList entries;
    QTimer::singleShot(0, [&] {
      QWidget* menu = QApplication::activePopupWidget();
      ASSERT_NE(menu, nullptr);
      for (QAction* action : menu->actions()) entries << action->text();
      // trigger() calls the entry's handler directly. The work it begins has therefore started
      // when `then` looks at the window, and closing the menu afterwards ends the loop that
      // sendEvent() is waiting in.
      menu->actions().front()->trigger();
      if (then) then();
      menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), dialog.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&dialog, &event);
    return entries;
  }
  // Runs the event loop until "Add from a start page..." has ended its search, or ten seconds have passed.
  bool WaitForSearch() {
    // Returns true at once when no search is running, so it can also follow a start page dialog
    // that was cancelled.
    QElapsedTimer timer;
    timer.start();
    while (dialog.IsFinding() && timer.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return !dialog.IsFinding();
  }

  // Ends the window as Exit does, which keeps its state at once.
  void SaveStateNow() { dialog.reject(); }

  // Sets the output through the Save dialog and not by typing. The difference counts: a path
  // chosen here is taken as agreed to, while a typed path of an existing file makes the window ask
  // before it replaces the file.
  void ChooseOutput(const std::string& path) {
    fileDialogs.saves.push_back(Q(path));
    Click("outputBrowseButton");
  }
  // What the user types into an edit, replacing its text.
  static void Type(QLineEdit* edit, const QString& text) {
    // Unlike setText(), which does not emit textEdited, insert() over a selection counts as an
    // edit. The selection makes it replace the old text instead of adding to it.
    edit->selectAll();
    edit->insert(text);
  }
};

// Moves the process into a folder for one test and back.
class InFolder {
 public:
  // The old folder is read in the initialiser list, before the body changes it. The current folder
  // belongs to the whole process, so the change holds for other threads as well until the guard
  // goes.
  explicit InFolder(const fs::path& folder) : saved_(fs::current_path()) { fs::current_path(folder); }
  // Runs also when a failed ASSERT leaves the test early, so later tests start from the usual
  // folder. Copying is disabled because a copy would put the folder back a second time.
  ~InFolder() { fs::current_path(saved_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path saved_;
};

TEST_F(MainDialogTest, StartsInContentsModeWithTheListDisabled) {
  EXPECT_EQ(dialog.windowTitle(), "Kestrane");
  EXPECT_EQ(dialog.mode(), MergeMode::TableOfContents);
  EXPECT_TRUE(Find<QRadioButton>("tocModeRadio")->isChecked());
  // These five belong to the list of files. In contents mode the list is not used, so they start
  // disabled, while the ones checked below do not depend on the list.
  for (const char* name : {"fileList", "upButton", "downButton", "removeButton", "addButton"})
    EXPECT_FALSE(Find(name)->isEnabled()) << name;
  for (const char* name : {"tocEdit", "tocBrowseButton", "outputEdit", "outputBrowseButton", "mergeButton",
                           "optionsButton", "aboutButton", "exitButton", "tocModeRadio", "filesModeRadio"})
    EXPECT_TRUE(Find(name)->isEnabled()) << name;
  EXPECT_EQ(Find("tocModeRadio")->toolTip(), "Select Single File Input. Table Of Contents. Recommended if available.");
  EXPECT_EQ(Find("tocModeRadio")->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 300);
  EXPECT_EQ(List()->headerItem()->text(0), "File Path");

  // Sizes are compared through DialogUnits and not as pixel numbers, because the template is
  // measured in units of the font: 451 by 281 units give different pixels with another font.
  const DialogUnits units(dialog.font());
  EXPECT_EQ(dialog.size(), units.ToPixels(QSize(451, 281)));
  // Equal minimum and maximum sizes mean that the user cannot resize the window as long as it fits
  // the screen.
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  EXPECT_EQ(Find("mergeButton")->geometry(), units.ToPixels(QRect(394, 86, 50, 14)));
  // Tab order follows the template: Exit, the output edit, its Browse button, the contents edit, ...
  auto nextTabStop = [](QWidget* widget) {
    // The focus chain is a ring of widgets that also holds labels and frames. Stepping before
    // testing leaves out the start widget, and widgets that Tab does not stop at are passed over.
    do widget = widget->nextInFocusChain();
    while (!(widget->focusPolicy() & Qt::TabFocus));
    return widget;
  };
  EXPECT_EQ(nextTabStop(Find("exitButton")), Find("outputEdit"));
  EXPECT_EQ(nextTabStop(Find("outputEdit")), Find("outputBrowseButton"));
  EXPECT_EQ(nextTabStop(Find("outputBrowseButton")), Find("tocEdit"));
}

// The kinds of ending alternate between contents and files mode, so both modes are seen to come
// back. In the last case nothing ends the window before the file is read, so the state has to be
// saved while it is still open.
TEST_F(MainDialogTest, TheNextStartComesBackAsTheWindowWasLeft) {
  struct Case {
    const char* how;
    bool toc;
    std::function<void(MainDialog&)> end;
  };
  const Case cases[] = {
      {"Exit", false, [](MainDialog& window) { window.findChild<QPushButton*>("exitButton")->click(); }},
      {"Esc", true,
       [](MainDialog& window) {
         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&window, &esc);
       }},
      {"the close box", false, [](MainDialog& window) { window.close(); }},
      {"not at all: the program is killed", true, [](MainDialog&) {}},
  };
  const std::string a = dir.Write("pages/a.html", "<p>a");
  const std::string b = dir.Write("pages/b.html", "<p>b");
  const std::string toc = dir.Write("pages/toc.html", "<a href=a.html>A</a>");
  const std::string output = dir / "out/book.html";
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Each case gets its own settings file and its own page to delete, so nothing carries over
    // from the case before.
    const std::string kept = dir / ("kept" + std::to_string(++number) + ".ini");
    const std::string gone = dir.Write("pages/gone" + std::to_string(number) + ".html", "<p>gone");
    // Declared before the window that writes to it, so it is destroyed after it.
    QSettings first(Q(kept), QSettings::IniFormat);
    MainDialog window(messages, fileDialogs, first);
    window.show();
    // Queued first, since the click on Options does not return before the sheet is closed. It
    // leaves two choices different from the defaults, external CSS and page breaks, for the next
    // window to show.
    QTimer::singleShot(0, [] {
      QWidget* sheet = QApplication::activeModalWidget();
      sheet->findChild<QRadioButton*>("externalRadio")->click();
      sheet->findChild<QCheckBox*>("pageBreaksCheck")->click();
      sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    window.findChild<QPushButton*>("optionsButton")->click();
    window.findChild<QRadioButton*>("filesModeRadio")->click();
    // The rows go in as b, gone, a. The order is neither alphabetical nor that of creation, so a
    // list that was sorted on saving or loading would not match b, a at the end.
    for (const std::string& row : {b, gone, a}) window.findChild<DropFileList*>("fileList")->AppendRow(Q(row));
    Type(window.findChild<QLineEdit*>("outputEdit"), Q(output));
    Type(window.findChild<QLineEdit*>("tocEdit"), Q(toc));
    if (c.toc) window.findChild<QRadioButton*>("tocModeRadio")->click();
    c.end(window);
    // Whether or not the window ended, its state reaches the disk without anyone waiting for it.
    QElapsedTimer timer;
    // The output's file name in the INI text shows that the state has been written. Nothing here
    // asks for a sync: the loop only handles events, which is what a window left open would do.
    timer.start();
    while (ReadBytes(kept).find("book.html") == std::string::npos && timer.elapsed() < 10000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The page existed when its row was added and is gone before the next start, which is the case
    // the shorter list below checks.
    fs::remove(gone);

    // The next start reads a copy of that file, so what it finds came from the disk.
    fs::copy_file(kept, kept + ".copy");
    // QSettings objects for the same path share one cache within a process, so a second object on
    // the original file could answer from memory.
    QSettings second(Q(kept + ".copy"), QSettings::IniFormat);
    MainDialog next(messages, fileDialogs, second);
    EXPECT_EQ(next.mode(), c.toc ? MergeMode::TableOfContents : MergeMode::MultiFile);
    EXPECT_EQ(next.findChild<QRadioButton*>(c.toc ? "tocModeRadio" : "filesModeRadio")->isChecked(), true);
    EXPECT_EQ(next.findChild<QWidget*>("fileList")->isEnabled(), !c.toc);
    EXPECT_EQ(next.findChild<DropFileList*>("fileList")->Rows(), (QStringList{Q(b), Q(a)}));  // the gone file left out
    EXPECT_EQ(next.findChild<QLineEdit*>("outputEdit")->text(), Q(output));
    EXPECT_EQ(next.outputPath(), Q(output));
    EXPECT_EQ(next.findChild<QLineEdit*>("tocEdit")->text(), Q(toc));
    EXPECT_EQ(next.inputPath(), Q(toc));
    EXPECT_EQ(next.options().cssMode, CssMode::External);
    EXPECT_TRUE(next.options().pageBreaks);
  }
}

// Dialog units are tied to the font: 4 horizontal units are one average character width and 8
// vertical units one font height. The expected values are computed from the font in use, so the
// test holds for any.
TEST_F(MainDialogTest, DialogUnitsFollowTheFont) {
  const DialogUnits units(dialog.font());
  EXPECT_GT(units.averageCharWidth(), 0);
  EXPECT_EQ(units.x(4), units.averageCharWidth());
  EXPECT_EQ(units.y(8), units.fontHeight());
  // The division rounds to the nearest pixel instead of cutting off. With an average width of 7,
  // two units are (7 * 2 + 2) / 4 = 4 pixels, where 14 / 4 would give 3.
  EXPECT_EQ(units.x(2), (units.averageCharWidth() * 2 + 2) / 4);
}

TEST_F(MainDialogTest, SwitchingModesKeepsTheListAndThePaths) {
  Find<QLineEdit>("tocEdit")->setText("/site/toc.html");
  Click("filesModeRadio");
  EXPECT_EQ(dialog.mode(), MergeMode::MultiFile);
  for (const char* name : {"fileList", "upButton", "downButton", "removeButton", "addButton"})
    EXPECT_TRUE(Find(name)->isEnabled()) << name;
  EXPECT_FALSE(Find("tocEdit")->isEnabled());
  EXPECT_FALSE(Find("tocBrowseButton")->isEnabled());
  List()->AppendRow("/site/a.html");
  // Three more switches disable, enable and disable the list again. A mode change that rebuilt the
  // list or cleared the contents path would lose the row or the text checked below.
  Click("tocModeRadio");
  Click("filesModeRadio");
  Click("tocModeRadio");
  EXPECT_EQ(List()->Rows(), QStringList{"/site/a.html"});
  EXPECT_EQ(dialog.inputPath(), "/site/toc.html");
  EXPECT_EQ(Find<QLineEdit>("tocEdit")->text(), "/site/toc.html");
}

TEST_F(MainDialogTest, BrowseTakesTheChosenPathAndCancelKeepsIt) {
  ChooseOutput("/out/book.html");
  EXPECT_EQ(dialog.outputPath(), "/out/book.html");
  EXPECT_EQ(Find<QLineEdit>("outputEdit")->text(), "/out/book.html");

  // The typed path is unlike the one queued later, so a cancelled dialog that cleared the field or
  // took an old answer would be noticed.
  fileDialogs.opens.push_back(std::nullopt);  // cancelled
  Find<QLineEdit>("tocEdit")->setText("/typed/toc.html");
  Click("tocBrowseButton");
  EXPECT_EQ(dialog.inputPath(), "/typed/toc.html");
  fileDialogs.opens.push_back(QString("/site/toc.html"));
  Click("tocBrowseButton");
  EXPECT_EQ(dialog.inputPath(), "/site/toc.html");
  EXPECT_EQ(Find<QLineEdit>("tocEdit")->text(), "/site/toc.html");

  // What is typed into the output edit is the output path; a cancelled Browse shows it again.
  QLineEdit* output = Find<QLineEdit>("outputEdit");
  // Typing goes over the path that Browse set before, and the cancelled dialog below must bring
  // back the typed one and not /out/book.html.
  output->selectAll();
  output->insert("/typed/out.html");
  EXPECT_EQ(dialog.outputPath(), "/typed/out.html");
  fileDialogs.saves.push_back(std::nullopt);
  Click("outputBrowseButton");
  EXPECT_EQ(output->text(), "/typed/out.html");
}

// Covers what counts as an HTML file: the ending in either case, a regular file that exists, and
// links judged by what they lead to. Refused entries are left out without stopping the rest of the
// drop.
TEST_F(MainDialogTest, DropsTakeExistingHtmlFilesInTheOrderOfTheDrop) {
  const std::string index = dir.Write("Index.HTML", "x");
  const std::string chapter = dir.Write("chapter.htm", "x");
  // Near misses: .htm in the middle of a name, a different ending, and a dot that belongs to the
  // folder while the file name has none.
  dir.Write("page.htm.bak", "x");
  dir.Write("notes.txt", "x");
  dir.Write("site.old/readme", "x");
  // A folder may carry the right ending and still is not a page.
  fs::create_directory(dir / "folder.html");
  // The link's own name does not end in .html; its target's does. The row it gives holds the
  // target's path.
  fs::create_symlink(chapter, dir / "shortcut.lnk");
  // A link with the right ending whose target does not exist is refused.
  fs::create_symlink(dir / "gone.html", dir / "dangling.html");

  Drop({Q(index)});  // the list is disabled in contents mode
  EXPECT_TRUE(List()->Rows().isEmpty());

  Click("filesModeRadio");
  // Ten paths give four rows: the chapter, the index, the shortcut resolved to the chapter, and
  // the chapter once more. Duplicates stay, since a page may be wanted twice.
  Drop({Q(chapter), Q(index), Q(dir / "page.htm.bak"), Q(dir / "notes.txt"), Q(dir / "site.old/readme"),
        Q(dir / "folder.html"), Q(dir / "missing.html"), Q(dir / "shortcut.lnk"), Q(dir / "dangling.html"),
        Q(chapter)});
  EXPECT_EQ(List()->Rows(), (QStringList{Q(chapter), Q(index), Q(chapter), Q(chapter)}));
}

TEST_F(MainDialogTest, AddAppendsTheChosenFilesSorted) {
  Click("filesModeRadio");
  List()->AppendRow("/z/first.html");
  // Only the newly chosen files are sorted among themselves: /z/first.html stays on top although
  // it sorts last.
  fileDialogs.openMany.push_back(QStringList{"/s/b.html", "/s/A.html", "/s/a.htm", "/s/a.html"});
  Click("addButton");
  // The comparison tells capitals from small letters, and 'A' comes before 'a'. One that ignored
  // case would put the shorter a.htm ahead of A.html.
  EXPECT_EQ(List()->Rows(), (QStringList{"/z/first.html", "/s/A.html", "/s/a.htm", "/s/a.html", "/s/b.html"}));
  fileDialogs.openMany.push_back(std::nullopt);
  Click("addButton");
  EXPECT_EQ(List()->Rows().size(), 5);
}

// Each case starts from the rows a to e. Besides the new order it checks that the selection
// travels with the moved rows, so that repeated presses keep moving the same ones.
TEST_F(MainDialogTest, UpDownAndRemoveMoveTheSelectedRows) {
  struct Case {
    const char* button;
    std::initializer_list<int> selected;
    QStringList rows;
    std::vector<int> selectedAfter;
  };
  // Up with rows 1 and 3 lets b and d each pass one neighbour: b a d c e. With rows 0 and 1
  // nothing moves, because the top row is at the edge and row 1 must not jump over it. Down with
  // rows 1 to 3 takes the block past e: a e b c d.
  const Case cases[] = {
      {"upButton", {1, 3}, {"b", "a", "d", "c", "e"}, {0, 2}},
      {"upButton", {0, 1}, {"b", "a", "c", "d", "e"}, {0, 1}},
      {"downButton", {3, 4}, {"a", "b", "c", "e", "d"}, {3, 4}},
      {"downButton", {1, 2, 3}, {"a", "e", "b", "c", "d"}, {2, 3, 4}},
      {"removeButton", {1, 2, 3}, {"a", "e"}, {}},
      {"upButton", {}, {"a", "b", "c", "d", "e"}, {}},
      {"downButton", {}, {"a", "b", "c", "d", "e"}, {}},
      {"removeButton", {}, {"a", "b", "c", "d", "e"}, {}},
  };
  dialog.show();
  Click("filesModeRadio");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.button << " " << ::testing::PrintToString(std::vector<int>(c.selected)));
    List()->clear();
    for (const char* row : {"a", "b", "c", "d", "e"}) List()->AppendRow(row);
    SelectRows(c.selected);
    // The focus is parked on another control, so finding it on the list afterwards shows that the
    // button handed it there; click() by itself does not move the focus.
    Find("exitButton")->setFocus();
    Click(c.button);
    EXPECT_EQ(List()->Rows(), c.rows);
    EXPECT_EQ(SelectedRows(), c.selectedAfter);
    EXPECT_EQ(dialog.focusWidget(), List());
  }
}

TEST_F(MainDialogTest, DeleteRemovesTheSelectedRowsAsRemoveDoes) {
  // One row, rows with gaps between them, no row and the whole list. Gaps matter because removing
  // a row shifts the numbers of those below it.
  const std::initializer_list<int> selections[] = {{1}, {0, 2, 4}, {}, {0, 1, 2, 3, 4}};
  dialog.show();
  Click("filesModeRadio");
  for (const auto& selected : selections) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>(selected)));
    QStringList byButton, byKey;
    // The same rows and selection are used twice, first with the button and then with the key, and
    // the results are kept side by side.
    for (QStringList* result : {&byButton, &byKey}) {
      List()->clear();
      for (const char* row : {"a", "b", "c", "d", "e"}) List()->AppendRow(row);
      SelectRows(selected);
      List()->setFocus();
      if (result == &byButton) {
        Click("removeButton");
      } else {
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(List(), &del);
      }
      *result = List()->Rows();
    }
    EXPECT_EQ(byKey, byButton);
    // Equal results alone would also pass if neither way removed anything, so the number of rows
    // left is checked too: rows 0, 2 and 4 leave 5 - 3 = 2.
    EXPECT_EQ(byKey.size(), 5 - static_cast<qsizetype>(selected.size()));
  }
}

TEST_F(MainDialogTest, LongPathsKeepBothEndsAndShowWholeAsTooltips) {
  dialog.show();
  Click("filesModeRadio");
  QScrollBar* across = List()->horizontalScrollBar();
  const QStringList shortRows = {"/s/a.html", "/s/b.html"};
  for (const QString& row : shortRows) List()->AppendRow(row);
  QApplication::processEvents();
  EXPECT_EQ(across->maximum(), 0);

  // The folder name grows until its text is wider than the list, so the rows built from it are too
  // long whatever font and style the test runs with.
  QString folder = "/home/reader";
  while (List()->fontMetrics().horizontalAdvance(folder) < List()->viewport()->width()) folder += "/manual";
  const QStringList longRows = {folder + "/first-chapter.html", folder + "/second-chapter.html"};
  for (const QString& row : longRows) List()->AppendRow(row);
  // The view updates its scroll bar when events are handled, not inside AppendRow(), so the range
  // is read after this.
  QApplication::processEvents();
  EXPECT_GT(across->maximum(), 0);  // wider than the list: it scrolls

  // Far wider than the list, a path is cut in its middle so that its file name stays in view.
  const QString deep = folder + folder + folder + "/last-chapter.html";
  List()->AppendRow(deep);
  QApplication::processEvents();
  EXPECT_EQ(List()->textElideMode(), Qt::ElideMiddle);
  // The column stays narrower than the text and at most two list widths wide. The path holds the
  // over-wide folder three times, so its text takes more than three widths and has to be cut.
  EXPECT_LT(List()->columnWidth(0), List()->fontMetrics().horizontalAdvance(deep));
  EXPECT_LE(List()->columnWidth(0), 2 * List()->viewport()->width());

  const QStringList rows = shortRows + longRows + QStringList{deep};
  for (int i = 0; i < rows.size(); ++i)
    EXPECT_EQ(List()->model()->index(i, 0).data(Qt::ToolTipRole).toString(), rows[i]) << i;

  // With the long rows gone the column must shrink again, or an empty list would still scroll.
  List()->clear();
  QApplication::processEvents();
  EXPECT_EQ(across->maximum(), 0);
}

TEST_F(MainDialogTest, PathChecksStopTheMergeWithTheirMessage) {
  struct Case {
    bool toc;
    QString input;
    QStringList rows;
    QString output;
    QString message;
  };
  // A folder that does not exist. The message about it has the same words whether it belongs to
  // the contents page, to a row or to the output, so the cases check that the right path is named.
  const QString gone = Q(dir / "gone");
  // Neither toc.html nor a.html is ever written here: these checks look at empty fields and at
  // folders, not at whether a page exists. In the first two cases the message ends after the colon
  // because the path it would name is empty.
  const Case cases[] = {
      {true, "", {}, Q(dir / "out.html"), "Cannot find the specified Input File : "},
      {true, Q(dir / "toc.html"), {}, "", "Cannot create the specified Output File : "},
      {true, gone + "/toc.html", {}, Q(dir / "out.html"), "Cannot find the specified Output dir : " + gone},
      {false,
       "",
       {Q(dir / "a.html"), gone + "/b.html"},
       Q(dir / "out.html"),
       "Cannot find the specified Output dir : " + gone},
      {false, "", {Q(dir / "a.html")}, gone + "/out.html", "Cannot find the specified Output dir : " + gone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    // The recorder is emptied for each case, so the comparison below also shows that exactly one
    // message came.
    messages.shown.clear();
    Click(c.toc ? "tocModeRadio" : "filesModeRadio");
    Find<QLineEdit>("tocEdit")->setText(c.input);
    List()->clear();
    for (const QString& row : c.rows) List()->AppendRow(row);
    // For the case with an empty output the dialog answers with an empty text, which is not a
    // Cancel: nullopt would have left the output of the case before in place.
    ChooseOutput(c.output.toStdString());
    Click("mergeButton");
    // No waiting is needed, as a refused merge reports inside the click and starts no run.
    EXPECT_EQ(messages.shown, QStringList{c.message});
    EXPECT_TRUE(Find("mergeButton")->isEnabled());
    EXPECT_FALSE(dialog.IsMerging());
    EXPECT_FALSE(fs::exists(dir / "out.html"));
  }
}

TEST_F(MainDialogTest, RelativePathsAreTakenFromTheStartFolderOnEveryPress) {
  dir.Write("start/pages/toc.html", "<a href=a.html>A</a>");
  dir.Write("start/pages/a.html", "<p>chapter a");
  fs::create_directories(dir / "start/out");
  fs::create_directories(dir / "elsewhere");
  // In force before the window is made, because the folder current at that moment is the one its
  // relative paths are taken from.
  InFolder startedIn(dir / "start");
  QSettings ownSettings(Q(dir / "kestrane.ini"), QSettings::IniFormat);
  MainDialog window(messages, fileDialogs, ownSettings);
  // A second move on top of the guard's. The guard still restores the folder it saw first.
  fs::current_path(dir / "elsewhere");  // whatever moves the process later does not move the window's paths
  Type(window.findChild<QLineEdit*>("tocEdit"), "pages/toc.html");
  Type(window.findChild<QLineEdit*>("outputEdit"), "out/book.html");
  // The second press shows that a run leaves the start folder as it was: pages/toc.html must
  // resolve to the same file again.
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    // Without the old file, the text found after the second press can only come from the second
    // run.
    fs::remove(dir / "start/out/book.html");
    window.findChild<QPushButton*>("mergeButton")->click();
    ASSERT_TRUE(WaitForMessage(press));
    EXPECT_TRUE(messages.shown.back().startsWith("Done!")) << messages.shown.back().toStdString();
    EXPECT_NE(ReadBytes(dir / "start/out/book.html").find("chapter a"), std::string::npos);
    EXPECT_EQ(fs::current_path(), fs::path(dir / "elsewhere"));
  }

  // A refusal names the absolute folder, the same on every press.
  Type(window.findChild<QLineEdit*>("outputEdit"), "gone/book.html");
  messages.shown.clear();
  window.findChild<QPushButton*>("mergeButton")->click();
  window.findChild<QPushButton*>("mergeButton")->click();
  // The typed gone/book.html is named as start/gone under the temporary folder, though the process
  // now stands in elsewhere.
  const QString refusal = "Cannot find the specified Output dir : " + Q(dir / "start/gone");
  EXPECT_EQ(messages.shown, (QStringList{refusal, refusal}));
}

TEST_F(MainDialogTest, AnOutputThatIsAnInputIsRefusedByName) {
  const std::string toc = dir.Write("site/toc.html", "<a href=a.html>A</a>");
  const std::string a = dir.Write("site/a.html", "<p>a");
  const std::string b = dir.Write("site/b.html", "<p>b");
  // A link that leads to an input: replacing the file behind it would replace b.html.
  fs::create_symlink(b, dir / "site/link.html");
  struct Case {
    bool toc;
    std::string output;
    std::string named;
  };
  // Three spellings that a comparison of texts would miss: a "." step, a ".." step and a symbolic
  // link. The message gives the input as the user entered it, not the spelling of the output.
  const Case cases[] = {
      {true, dir / "site/./toc.html", toc},
      {false, dir / "site/../site/a.html", a},
      {false, dir / "site/link.html", b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    messages.shown.clear();
    Click(c.toc ? "tocModeRadio" : "filesModeRadio");
    Type(Find<QLineEdit>("tocEdit"), Q(toc));
    List()->clear();
    List()->AppendRow(Q(a));
    List()->AppendRow(Q(b));
    Type(Find<QLineEdit>("outputEdit"), Q(c.output));
    Click("mergeButton");
    EXPECT_EQ(messages.shown, QStringList{"The Output File would replace the input file : " + Q(c.named)});
    EXPECT_FALSE(dialog.IsMerging());
  }
  // The refusal has to come before anything is opened for writing, so the three inputs are
  // compared byte for byte.
  EXPECT_EQ(ReadBytes(toc), "<a href=a.html>A</a>");
  EXPECT_EQ(ReadBytes(a), "<p>a");
  EXPECT_EQ(ReadBytes(b), "<p>b");
}

TEST_F(MainDialogTest, AFileDroppedOnAPathFieldBecomesItsPath) {
  const std::string toc = dir.Write("site/toc.html", "<a href=a.html>A</a>");
  dir.Write("site/a.html", "<p>a");
  fs::create_directories(dir / "out");
  const std::string output = dir.Write("out/old.html", "old");
  // The field holds text before the drop, so a drop that inserted at the cursor would leave a
  // mixture of both paths.
  Type(Find<QLineEdit>("outputEdit"), "/typed/over.html");
  DropOn(Find("outputEdit"), {Q(output)});
  DropOn(Find("tocEdit"), {Q(toc), Q(output)});  // of several, the first
  EXPECT_EQ(Find<QLineEdit>("outputEdit")->text(), Q(output));
  EXPECT_EQ(dialog.outputPath(), Q(output));
  EXPECT_EQ(Find<QLineEdit>("tocEdit")->text(), Q(toc));
  EXPECT_EQ(dialog.inputPath(), Q(toc));

  Click("mergeButton");
  ASSERT_TRUE(WaitForMessage());
  EXPECT_TRUE(messages.shown[0].startsWith("Done!")) << messages.shown[0].toStdString();
  // The merge writes tag names in capitals, so the page's <p> is looked for as <P>. Finding it
  // also shows that the dropped output, which held only "old", was written anew.
  EXPECT_NE(ReadBytes(output).find("<P>a"), std::string::npos);
}

TEST_F(MainDialogTest, AnEmptyListWritesNothingAndSaysSo) {
  const std::string output = dir.Write("book.html", "keep");
  Click("filesModeRadio");
  ChooseOutput(output);
  Click("mergeButton");
  EXPECT_EQ(messages.shown, QStringList{"There is no file to merge: add HTML files to the list."});
  EXPECT_FALSE(dialog.IsMerging());
  EXPECT_TRUE(Find("mergeButton")->isEnabled());
  // A run would report back through events. They are given a chance to be handled before the file
  // is compared, so that a run started in spite of the message is noticed.
  QApplication::processEvents();
  EXPECT_EQ(ReadBytes(output), "keep");
}

TEST_F(MainDialogTest, TheProgressBarCountsTheStepsOfARun) {
  // The events of a run are sent by hand, so each step can be checked with no thread behind it and
  // no timing involved.
  MergeEvent started(WM_MERGE_STARTED, 0, 0);
  QApplication::sendEvent(&dialog, &started);
  ASSERT_NE(dialog.progressDialog(), nullptr);
  QProgressBar* bar = dialog.progressDialog()->progressBar();
  // At the start the number of steps is unknown. The bar shows 0 of 1, which is empty, and not 0
  // of 0, which QProgressBar draws as busy.
  EXPECT_EQ(bar->maximum(), 1);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(dialog.progressDialog()->findChild<QLabel*>("messageLabel")->text(),
            "Processing the HTML files.\nPlease wait....");
  // The event carries the total and the number of the step counted from 0, and the bar shows steps
  // done: step 3 of 4 gives 4, a full bar.
  for (int step = 0; step < 4; ++step) {
    MergeEvent progress(WM_MERGE_PROGRESS, 4, step);
    QApplication::sendEvent(&dialog, &progress);
    EXPECT_EQ(bar->maximum(), 4);
    EXPECT_EQ(bar->value(), step + 1);
  }
  // The run goes on when the user closes the box, and later progress events still need the dialog,
  // so it must outlive its closing.
  dialog.progressDialog()->reject();  // its close box only hides it
  EXPECT_NE(dialog.progressDialog(), nullptr);
}

// A contents merge that follows pages counts them as it finds them, then its steps as before.
TEST_F(MainDialogTest, TheProgressShowsThePagesFoundThenTheSteps) {
  MergeEvent started(WM_MERGE_STARTED, 0, 0);
  QApplication::sendEvent(&dialog, &started);
  ASSERT_NE(dialog.progressDialog(), nullptr);
  QLabel* message = dialog.progressDialog()->findChild<QLabel*>("messageLabel");
  QProgressBar* bar = dialog.progressDialog()->progressBar();
  // Kept to compare with later: the first step has to bring back this very text after the count of
  // pages has replaced it.
  const QString waiting = message->text();
  for (std::uint64_t found : {1u, 812u}) {
    MergeEvent pagesFound(WM_MERGE_PAGES_FOUND, found, 0);
    QApplication::sendEvent(&dialog, &pagesFound);
    EXPECT_EQ(message->text(), QString("Finding the pages from the contents page: %1 found.").arg(found));
    EXPECT_EQ(bar->maximum(), 0);  // busy: the total is not known yet
  }
  // The first step ends the search phase: the bar gets a total and leaves its busy state, and the
  // old text returns.
  MergeEvent progress(WM_MERGE_PROGRESS, 813, 0);
  QApplication::sendEvent(&dialog, &progress);
  EXPECT_EQ(message->text(), waiting);
  EXPECT_EQ(bar->maximum(), 813);
  EXPECT_EQ(bar->value(), 1);
}

TEST_F(MainDialogTest, AWholeRunWritesWhatTheCommandLineWrites) {
  dir.Write("pages/a.html", "<title>A</title><p>a <a href=b.html>Next</a>");
  dir.Write("pages/b.html", "<p>b<hr>");
  dir.Write("pages/c.html", "<p>c");
  fs::create_directories(dir / "out");
  const fs::path startedIn = fs::current_path();
  Click("filesModeRadio");
  for (const char* name : {"a.html", "b.html", "c.html"}) List()->AppendRow(Q(dir / (std::string("pages/") + name)));
  ChooseOutput(dir / "out/window.html");
  Click("mergeButton");
  // Looked at before any event is handled, so the run cannot have reported its end to the window
  // yet.
  EXPECT_FALSE(Find("mergeButton")->isEnabled());
  ASSERT_TRUE(WaitForMessage());
  EXPECT_TRUE(messages.shown[0].startsWith("Done!\n\nTotal time: ")) << messages.shown[0].toStdString();
  EXPECT_TRUE(messages.shown[0].endsWith(" sec(s)"));
  EXPECT_TRUE(Find("mergeButton")->isEnabled());
  EXPECT_EQ(dialog.progressDialog(), nullptr);
  EXPECT_EQ(dialog.inputFiles().size(), 3);

  // The command line merges the same three pages in the same order, and the two files must agree
  // in each byte. A difference would mean that the window passes on other settings than the
  // command line's defaults.
  std::ostringstream out, err;
  ASSERT_EQ(cli::RunCli({"-o", dir / "out/cli.html", dir / "pages/a.html", dir / "pages/b.html", dir / "pages/c.html"},
                        out, err, {}),
            0);
  EXPECT_EQ(ReadBytes(dir / "out/window.html"), ReadBytes(dir / "out/cli.html"));
  EXPECT_EQ(fs::current_path(), startedIn);  // a merge leaves the process's current folder alone
}

TEST_F(MainDialogTest, OptionsOkCommitsAndCancelDoesNot) {
  // Queues an answer for the next sheet and returns. The timer fires later, inside the click that
  // opens the sheet, so the radio's name and the button are captured by value.
  auto answerSheet = [](const char* radio, QDialogButtonBox::StandardButton button) {
    QTimer::singleShot(0, [=] {
      QWidget* sheet = QApplication::activeModalWidget();
      ASSERT_NE(sheet, nullptr);
      EXPECT_EQ(sheet->windowTitle(), "Properties");
      sheet->findChild<QRadioButton*>(QLatin1String(radio))->click();
      sheet->findChild<QDialogButtonBox*>()->button(button)->click();
    });
  };
  EXPECT_EQ(dialog.options().cssMode, CssMode::Internal);
  answerSheet("externalRadio", QDialogButtonBox::Cancel);
  Click("optionsButton");
  EXPECT_EQ(dialog.options().cssMode, CssMode::Internal);
  answerSheet("externalRadio", QDialogButtonBox::Ok);
  Click("optionsButton");
  EXPECT_EQ(dialog.options().cssMode, CssMode::External);

  // Opened again, the sheet shows the committed choice.
  bool externalShown = false;
  // A third opening that only looks. Apply is disabled because nothing has been changed yet, and
  // Cancel leaves the committed choice alone.
  QTimer::singleShot(0, [&] {
    QWidget* sheet = QApplication::activeModalWidget();
    externalShown = sheet->findChild<QRadioButton*>("externalRadio")->isChecked();
    EXPECT_FALSE(sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply)->isEnabled());
    sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
  });
  Click("optionsButton");
  EXPECT_TRUE(externalShown);
}

// With large fonts the Options sheet is taller than the screen: its page scrolls, and OK and Cancel stay on it.
TEST_F(MainDialogTest, AnOptionsSheetTallerThanTheScreenScrollsItsPageAndKeepsItsButtonsInView) {
  const QFont normal = QApplication::font();
  QFont large = normal;
  large.setPointSizeF(normal.pointSizeF() * 3);
  // The larger font is in force only while the page is made. Setting the normal one back at once
  // keeps the sheet's own buttons at their usual size and leaves later tests unaffected.
  QApplication::setFont(large);
  CPropMain page;  // laid out in the font it is made with
  QApplication::setFont(normal);
  ASSERT_TRUE(page.IsBuilt());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // A condition of the test itself: on a screen tall enough for the page nothing would have to
  // scroll, and the checks below would prove nothing.
  ASSERT_GT(page.height(), screen.height()) << "the page should not fit for this test";
  bool checked = false;
  QTimer::singleShot(0, [&] {
    QWidget* sheet = QApplication::activeModalWidget();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->findChild<QScrollArea*>("optionsScrollArea"), nullptr);
    EXPECT_LE(sheet->height(), screen.height());
    EXPECT_LE(sheet->width(), screen.width());
    QPushButton* cancel = sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
    // The button's rectangle is mapped into the sheet's coordinates first, since geometry() would
    // be relative to its direct parent. contains() asks for the whole button and not merely a part
    // of it.
    EXPECT_TRUE(sheet->rect().contains(QRect(cancel->mapTo(sheet, QPoint(0, 0)), cancel->size())));
    sheet->findChild<QCheckBox*>("keepChromeCheck")->click();
    // A failed ASSERT inside the lambda leaves only the lambda, so this flag tells the test body
    // that the checks were reached.
    checked = true;
    sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  page.options = {};
  // The page lives on the stack and is only lent to the sheet. A QObject deletes its children, so
  // the sheet has to give the page back before it goes; the check of the parent below covers this.
  EXPECT_TRUE(RunOptionsSheet(nullptr, page));
  EXPECT_TRUE(checked);
  EXPECT_TRUE(page.options.keepChrome);  // the page still works where it went
  EXPECT_EQ(page.parent(), nullptr);     // and comes back to its owner
}

// The merged file stands without its CSS file, but the message leads with the failure, not "Done!"; files of the
// user's where the CSS file would go are named.
TEST_F(MainDialogTest, ACssFileNotWrittenOrInTheWaySaysSo) {
  dir.Write("toc.html", "<link rel=stylesheet href=site.css><a href=a.html>A</a>");
  dir.Write("site.css", "p { margin: 0 }");
  dir.Write("a.html", "<p>a");
  // A folder cannot be replaced by a file, so writing the CSS fails while the merged file beside
  // it can still be written.
  fs::create_directories(dir / "out/site.css");  // a folder stands where the CSS file would go
  Find<QLineEdit>("tocEdit")->setText(Q(dir / "toc.html"));
  ChooseOutput(dir / "out/book.html");
  QTimer::singleShot(0, [] {
    QWidget* sheet = QApplication::activeModalWidget();
    sheet->findChild<QRadioButton*>("externalRadio")->click();
    sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  Click("optionsButton");
  Click("mergeButton");
  ASSERT_TRUE(WaitForMessage(1));
  const QString failed = "The merged file was written, but its CSS file could not be written:\n" +
                         Q(dir / "out/site.css") + "\n(Is a directory)\n\nTotal time: ";
  EXPECT_TRUE(messages.shown[0].startsWith(failed)) << messages.shown[0].toStdString();
  // The message stops after the time, so the failed CSS file is not listed again at the end.
  EXPECT_TRUE(messages.shown[0].endsWith(" sec(s)")) << messages.shown[0].toStdString();  // named once
  EXPECT_TRUE(fs::exists(dir / "out/book.html"));

  // The folder is empty, so remove() can delete it and make room for a file of the same name.
  fs::remove(dir / "out/site.css");
  // Both names the CSS file could take are now occupied: the style sheet's own, site.css, and the
  // output's, book.css. The run must then succeed with the styles inside the merged file, list the
  // two in that order and leave their contents alone.
  dir.Write("out/site.css", "the user's own");
  dir.Write("out/book.css", "the user's own too");
  Click("mergeButton");
  ASSERT_TRUE(WaitForMessage(2));
  EXPECT_TRUE(messages.shown[1].startsWith("Done!\n")) << messages.shown[1].toStdString();
  EXPECT_TRUE(
      messages.shown[1].endsWith(" sec(s)\n\nThe style sheets went into the merged file: files that Kestrane "
                                 "did not write stand where its CSS file would go, and were kept:\n" +
                                 Q(dir / "out/site.css") + "\n" + Q(dir / "out/book.css")))
      << messages.shown[1].toStdString();
  EXPECT_EQ(ReadBytes(dir / "out/site.css"), "the user's own");
  EXPECT_EQ(ReadBytes(dir / "out/book.css"), "the user's own too");
}

// Each control of the Options page sets its field of the next run's request and no other; OK commits it, and the
// run after the change asks for it. The requests are read where the window hands them over: nothing is merged.
TEST_F(MainDialogTest, EachOptionsControlSetsItsFieldOfTheRequest) {
  const std::string toc = dir.Write("toc.html", "<a href=a.html>A</a>");
  // The comma expression makes the folder first and then yields its path. The case for rootEdit
  // enters the path with two blanks on either side and expects the request to hold it without
  // them.
  const std::string manual = (fs::create_directories(dir / "manual"), dir / "manual");
  // `change` works the control in the open sheet, and `expect` makes the matching change to a
  // request with the start values. The two are kept apart so that a control wired to the wrong
  // field cannot satisfy its own check.
  struct Case {
    const char* control;
    const char* text;  // as the page shows it; "" for controls without one
    std::function<void(QWidget* control)> change;
    std::function<void(MergeRequest& expected)> expect;
    MergeMode mode = MergeMode::TableOfContents;
  };
  const Case cases[] = {
      {"externalRadio", "External (file)", [](QWidget* w) { static_cast<QAbstractButton*>(w)->click(); },
       [](MergeRequest& r) { r.cssMode = CssMode::External; }},
      {"resolveCheck", "Resolve links between pages", [](QWidget* w) { static_cast<QAbstractButton*>(w)->click(); },
       [](MergeRequest& r) { r.resolveLinks = true; }},
      // Page breaks and embedding resolve links in the engine; the request keeps the box as the user left it.
      {"pageBreaksCheck", "Start each page on a new printed page",
       [](QWidget* w) { static_cast<QAbstractButton*>(w)->click(); }, [](MergeRequest& r) { r.pageBreaks = true; }},
      {"embedCheck", "Put images and style sheets into the merged file",
       [](QWidget* w) { static_cast<QAbstractButton*>(w)->click(); }, [](MergeRequest& r) { r.embedResources = true; }},
      {"followCombo", "", [](QWidget* w) { static_cast<QComboBox*>(w)->setCurrentIndex(1); },
       [](MergeRequest& r) {
         // Only the mode differs; the depth stays at its start value of 2.
         r.follow = {FollowMode::Next, 2};
       }},
      {"followDepthSpin", "",
       [](QWidget* w) {
         // The number of levels applies only to following links, so that choice is made first.
         w->parentWidget()->findChild<QComboBox*>("followCombo")->setCurrentIndex(2);
         static_cast<QSpinBox*>(w)->setValue(4);
       },
       [](MergeRequest& r) {
         r.follow = {FollowMode::Depth, 4};
       }},
      // A list merge follows nothing, whatever the page says.
      {"followCombo", "", [](QWidget* w) { static_cast<QComboBox*>(w)->setCurrentIndex(2); }, [](MergeRequest&) {},
       MergeMode::MultiFile},
      {"rootEdit", "", [&](QWidget* w) { static_cast<QLineEdit*>(w)->setText(Q("  " + manual + "  ")); },
       [&](MergeRequest& r) { r.rootFolder = manual; }},
  };
  // Collects the option fields in one tuple, so a single comparison shows that the intended field
  // changed and the others did not. Paths and mode are left out because they do not come from the
  // Options page.
  auto optionFields = [](const MergeRequest& r) {
    return std::make_tuple(r.cssMode, r.resolveLinks, r.follow.mode, r.follow.depth, r.pageBreaks, r.embedResources,
                           r.rootFolder);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.control << (c.mode == MergeMode::MultiFile ? " (list)" : ""));
    // Fresh settings for each case: the options are kept between windows, and one case's choice
    // would otherwise be the next one's start value.
    TempDir caseSettings;
    QSettings kept(Q(caseSettings / "kestrane.ini"), QSettings::IniFormat);
    MainDialog window(messages, fileDialogs, kept);
    std::vector<MergeRequest> requests;
    window.SetMergeStarter([&](MergeRequest request) {
      requests.push_back(std::move(request));
      return false;  // nothing runs: the window is ready for the next press at once
    });
    window.findChild<QLineEdit*>("tocEdit")->setText(Q(toc));
    Type(window.findChild<QLineEdit*>("outputEdit"), Q(dir / "book.html"));
    if (c.mode == MergeMode::MultiFile) {
      window.findChild<QRadioButton*>("filesModeRadio")->click();
      window.findChild<DropFileList*>("fileList")->AppendRow(Q(toc));
    }
    auto* merge = window.findChild<QPushButton*>("mergeButton");
    // The first press records the request before anything is changed. The second press, after OK,
    // is compared with the same expectation plus the one change.
    merge->click();

    QTimer::singleShot(0, [&] {
      QWidget* sheet = QApplication::activeModalWidget();
      ASSERT_NE(sheet, nullptr);
      QWidget* control = sheet->findChild<QWidget*>(QLatin1String(c.control));
      ASSERT_NE(control, nullptr);
      if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        EXPECT_EQ(button->text(), c.text);
        // A click toggles a check box, so it has to start unchecked for the click to switch it on.
        // Combo boxes, the spin box and the edit are not buttons and skip this block.
        EXPECT_FALSE(button->isChecked());
      }
      c.change(control);
      sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    window.findChild<QPushButton*>("optionsButton")->click();
    merge->click();

    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join("\n").toStdString();
    ASSERT_EQ(requests.size(), 2u);
    MergeRequest expected;  // what a list merge asks with the start values
    // In contents mode the request carries the page's follow setting, which starts as no following
    // with 2 levels. A list merge keeps the request's own default.
    if (c.mode == MergeMode::TableOfContents) expected.follow = {FollowMode::None, 2};
    EXPECT_EQ(optionFields(requests[0]), optionFields(expected));
    c.expect(expected);
    EXPECT_EQ(optionFields(requests[1]), optionFields(expected));
    EXPECT_EQ(requests[1].mode, c.mode);
    EXPECT_TRUE(merge->isEnabled());
  }
}

// Makes one dialog template missing from the program's resources for a test.
class MissingTemplate {
 public:
  // Has to be set up before the dialog that loads the template is made. The setting applies to the
  // whole process and names one template; 0 turns it off again, also when an ASSERT ends the test
  // early.
  explicit MissingTemplate(int id) { FailDialogTemplateLoad(id); }
  ~MissingTemplate() { FailDialogTemplateLoad(0); }
  MissingTemplate(const MissingTemplate&) = delete;
  MissingTemplate& operator=(const MissingTemplate&) = delete;
};

// Without its own layout the window has nothing to show: it says so, and the state kept from the last start stays
// as it was for the next one.
TEST_F(MainDialogTest, AWindowWithoutItsTemplateSaysSoAndKeepsTheSettings) {
  // Written by hand with values unlike those of a new window, so saving the state of the unbuilt
  // window over them would change the file.
  const std::string kept =
      "[window]\nmode=files\noutputPath=/out/book.html\nfiles\\1\\path=" + dir.Write("a.html", "<p>a") +
      "\nfiles\\size=1\n";
  const std::string file = dir.Write("kept.ini", kept);
  {
    // Lives in an inner block, because QSettings writes pending changes when it is destroyed. The
    // file is read after that, so a change the window made in memory would show.
    QSettings keptSettings(Q(file), QSettings::IniFormat);
    MissingTemplate missing(102);
    MainDialog window(messages, fileDialogs, keptSettings);
    EXPECT_FALSE(window.IsBuilt());
    EXPECT_EQ(window.buildError(),
              "The window cannot be shown: its layout (dialog 102) is missing from the program's resources or lacks "
              "a control.");
    EXPECT_TRUE(window.findChildren<QPushButton*>().isEmpty());
    // Ending a window normally saves its state at once; one that was not built must skip this.
    window.reject();
  }
  EXPECT_EQ(ReadBytes(file), kept);
  // The fixture's window was made before the template went missing, and it shows what the two
  // values are for a complete window.
  EXPECT_TRUE(dialog.IsBuilt());
  EXPECT_TRUE(dialog.buildError().isEmpty());
}

// Without the Options page's template the window starts and merges with the options kept before; the Options
// button says why it shows nothing.
TEST_F(MainDialogTest, WithoutTheOptionsTemplateTheWindowMergesWithTheKeptOptions) {
  const std::string toc = dir.Write("toc.html", "<a href=a.html>A</a>");
  QSettings keptSettings(Q(dir.Write("kept.ini", "[window]\ncss=external\nresolveLinks=true\n")), QSettings::IniFormat);
  MissingTemplate missing(147);
  MainDialog window(messages, fileDialogs, keptSettings);
  ASSERT_TRUE(window.IsBuilt());
  std::vector<MergeRequest> requests;
  window.SetMergeStarter([&](MergeRequest request) {
    requests.push_back(std::move(request));
    return false;
  });
  window.findChild<QPushButton*>("optionsButton")->click();  // a sheet would wait here for an answer
  EXPECT_EQ(messages.shown,
            QStringList{"The Options page cannot be shown: its layout (dialog 147) is missing from the program's "
                        "resources or lacks a control. Merges keep the options chosen before."});
  window.findChild<QLineEdit*>("tocEdit")->setText(Q(toc));
  Type(window.findChild<QLineEdit*>("outputEdit"), Q(dir / "book.html"));
  window.findChild<QPushButton*>("mergeButton")->click();
  ASSERT_EQ(requests.size(), 1u);
  // The kept options reach the request straight from the settings, although the page that would
  // edit them could not be shown.
  EXPECT_EQ(requests[0].cssMode, CssMode::External);
  EXPECT_TRUE(requests[0].resolveLinks);
}

// Without its template the progress dialog makes its text and bar itself, and a run shows and ends as usual.
TEST_F(MainDialogTest, WithoutTheProgressTemplateARunStillCountsItsSteps) {
  // The progress dialog is made when a run starts, so the guard can come after the fixture's
  // window and still take effect.
  MissingTemplate missing(145);
  MergeEvent started(WM_MERGE_STARTED, 0, 0);
  QApplication::sendEvent(&dialog, &started);
  ASSERT_NE(dialog.progressDialog(), nullptr);
  QProgressBar* bar = dialog.progressDialog()->progressBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(dialog.progressDialog()->windowTitle(), "Kestrane: Progress");
  EXPECT_EQ(dialog.progressDialog()->findChild<QLabel*>("messageLabel")->text(),
            "Processing the HTML files.\nPlease wait....");
  MergeEvent progress(WM_MERGE_PROGRESS, 3, 0);
  QApplication::sendEvent(&dialog, &progress);
  EXPECT_EQ(bar->maximum(), 3);
  EXPECT_EQ(bar->value(), 1);
  MergeEvent pagesFound(WM_MERGE_PAGES_FOUND, 5, 0);
  QApplication::sendEvent(&dialog, &pagesFound);
  EXPECT_EQ(dialog.progressDialog()->findChild<QLabel*>("messageLabel")->text(),
            "Finding the pages from the contents page: 5 found.");

  // The events above had no run behind them. Now a real one goes through the same dialog, which
  // has to be gone when the run ends.
  Click("filesModeRadio");
  List()->AppendRow(Q(dir.Write("a.html", "<p>a")));
  ChooseOutput(dir / "book.html");
  Click("mergeButton");
  ASSERT_TRUE(WaitForMessage());
  EXPECT_TRUE(messages.shown[0].startsWith("Done!\n")) << messages.shown[0].toStdString();
  EXPECT_EQ(dialog.progressDialog(), nullptr);
  EXPECT_TRUE(fs::exists(dir / "book.html"));
}

// Chooses what to follow on the Options page (the combo box's index, then the levels) and presses OK.
void ChooseFollowing(QPushButton* optionsButton, int choice, int levels) {
  // Queued before the click at the end, which returns only after the sheet is closed. The choices
  // are 0 for no following, 1 for the Next chain and 2 for links.
  QTimer::singleShot(0, [=] {
    QWidget* sheet = QApplication::activeModalWidget();
    auto* combo = sheet->findChild<QComboBox*>("followCombo");
    auto* spin = sheet->findChild<QSpinBox*>("followDepthSpin");
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(spin, nullptr);
    combo->setCurrentIndex(choice);
    EXPECT_EQ(spin->isEnabled(), choice == 2);  // the levels count only for links
    // Set whether or not the field is enabled: setValue() works on a disabled spin box.
    spin->setValue(levels);
    sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  optionsButton->click();
}

TEST_F(MainDialogTest, TheOptionsPageOffersTheWaysToFollowWithTwoLevelsToStartWith) {
  EXPECT_EQ(dialog.options().follow.mode, FollowMode::None);
  EXPECT_EQ(dialog.options().follow.depth, 2u);
  QStringList choices;
  int levels = 0, lowest = 0, highest = 0;
  // The start values are the opposite of what is expected, here and for the numbers above, so a
  // lambda that did not run would fail the checks.
  bool levelsEnabled = true;
  QTimer::singleShot(0, [&] {
    QWidget* sheet = QApplication::activeModalWidget();
    auto* combo = sheet->findChild<QComboBox*>("followCombo");
    auto* spin = sheet->findChild<QSpinBox*>("followDepthSpin");
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(spin, nullptr);
    for (int i = 0; i < combo->count(); ++i) choices << combo->itemText(i);
    levels = spin->value();
    lowest = spin->minimum();
    highest = spin->maximum();
    levelsEnabled = spin->isEnabled();
    sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
  });
  Click("optionsButton");
  EXPECT_EQ(choices,
            (QStringList{"Follow no pages from the contents page", "Follow the Next chain from the contents page",
                         "Follow links from the contents page, levels deep:"}));
  EXPECT_EQ(levels, 2);
  EXPECT_EQ(lowest, 1);
  EXPECT_EQ(highest, 9);
  EXPECT_FALSE(levelsEnabled);
}

TEST_F(MainDialogTest, TheFollowChoiceComesBackAtTheNextStart) {
  ChooseFollowing(Find<QPushButton>("optionsButton"), 2, 4);
  dialog.reject();  // ends the window, which keeps its state
  // Shares the settings object with the first window, so this tests what is saved and loaded; that
  // the state reaches the disk has its own test.
  MainDialog next(messages, fileDialogs, settings);
  EXPECT_EQ(next.options().follow.mode, FollowMode::Depth);
  EXPECT_EQ(next.options().follow.depth, 4u);
  int shownChoice = -1, shownLevels = -1;
  QTimer::singleShot(0, [&] {
    QWidget* sheet = QApplication::activeModalWidget();
    shownChoice = sheet->findChild<QComboBox*>("followCombo")->currentIndex();
    shownLevels = sheet->findChild<QSpinBox*>("followDepthSpin")->value();
    sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
  });
  next.findChild<QPushButton*>("optionsButton")->click();
  EXPECT_EQ(shownChoice, 2);
  EXPECT_EQ(shownLevels, 4);
}

TEST_F(MainDialogTest, TheFollowChoiceMergesTheChainOrTheLevelsAsChosen) {
  // The contents page lists one page; the chain and the links below it lead further.
  dir.Write("toc.html", "<head><link rel=next href=a.html></head><a href=b.html>B</a>");
  // The Next chain runs from toc over a to b, while the links run from toc to b and from b to c.
  // So a is reached only by the chain and c only by the links, and each case can tell which way
  // was followed.
  dir.Write("a.html", "<head><link rel=next href=b.html></head><p>a</p>");
  dir.Write("b.html", "<p>b</p><a href=c.html>deeper</a>");
  dir.Write("c.html", "<p>c</p>");
  fs::create_directories(dir / "out");
  Find<QLineEdit>("tocEdit")->setText(Q(dir / "toc.html"));
  ChooseOutput(dir / "out/book.html");
  struct Case {
    int choice, levels;
    FollowOption follow;
    std::vector<std::string> pages;  // in the merged file's order
    std::vector<std::string> absent;
  };
  // The chain gives toc, a, b. Links one level deep give toc and b; two levels add c, which b
  // links to. The page a stays out of both, because a link element in the head is not a link of
  // the text.
  const Case cases[] = {
      {1, 2, {FollowMode::Next, 2}, {"toc", "a", "b"}, {"c"}},
      {2, 1, {FollowMode::Depth, 1}, {"toc", "b"}, {"a", "c"}},
      {2, 2, {FollowMode::Depth, 2}, {"toc", "b", "c"}, {"a"}},
  };
  int runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.choice << " " << c.levels);
    // The options stay in force from one case to the next, so each case sets both values.
    ChooseFollowing(Find<QPushButton>("optionsButton"), c.choice, c.levels);
    EXPECT_EQ(dialog.options().follow.mode, c.follow.mode);
    EXPECT_EQ(dialog.options().follow.depth, c.follow.depth);
    EXPECT_FALSE(dialog.options().resolveLinks);  // following resolves links all the same
    Click("mergeButton");
    ASSERT_TRUE(WaitForMessage(++runs));
    const std::string merged = ReadBytes(dir / "out/book.html");
    std::size_t at = 0;
    for (const std::string& page : c.pages) {
      // Each merged page begins with an anchor named after its file. Comparing each position with
      // the one before it checks the order of the pages as well as their presence.
      const std::size_t found = merged.find("<A id=\"" + page + "\"></A>");
      ASSERT_NE(found, std::string::npos) << page;
      EXPECT_GE(found, at) << page << " out of order";
      at = found;
    }
    for (const std::string& page : c.absent) EXPECT_EQ(merged.find("<A id=\"" + page + "\"></A>"), std::string::npos);
    // In each case b is merged, so the link to it becomes a jump within the file although
    // resolving links was not switched on.
    EXPECT_NE(merged.find("<A href=#b>B</A>"), std::string::npos);
  }
}

TEST_F(MainDialogTest, ARunThatStopsAtThePageLimitSaysSo) {
  dir.Write("toc.html", "<head><link rel=next href=a.html></head>");
  dir.Write("a.html", "<head><link rel=next href=b.html></head><p>a</p>");
  dir.Write("b.html", "<p>b</p>");
  Find<QLineEdit>("tocEdit")->setText(Q(dir / "toc.html"));
  ChooseOutput(dir / "book.html");
  ChooseFollowing(Find<QPushButton>("optionsButton"), 1, 2);
  MergeTuning tuning;
  // The contents page counts towards the limit: toc and a make 2, and b, which a names as next, is
  // no longer looked for.
  tuning.maxFollowedPages = 2;
  dialog.SetTuning(tuning);
  Click("mergeButton");
  ASSERT_TRUE(WaitForMessage());
  EXPECT_TRUE(messages.shown[0].startsWith("Done!\n\nTotal time: ")) << messages.shown[0].toStdString();
  EXPECT_TRUE(messages.shown[0].endsWith(
      " sec(s)\n\nFollowing stopped at the limit of 2 pages: pages past it were not looked for."))
      << messages.shown[0].toStdString();
  EXPECT_EQ(ReadBytes(dir / "book.html").find("<A id=\"b\"></A>"), std::string::npos);
}

// A page outside the contents page's folder is named in the message; the Options page's field takes the manual's
// wider folder in, and a folder that is not there stops the merge as the other path checks do.
TEST_F(MainDialogTest, TheManualsFolderFieldWidensWhatTheMergeReads) {
  // The page lies beside the contents page's folder and not below it, so by default it is outside
  // the manual.
  dir.Write("manual/en/toc.html", "<a href=../shared/a.html>A</a>");
  dir.Write("manual/shared/a.html", "<p>shared page</p>");
  fs::create_directories(dir / "out");
  Find<QLineEdit>("tocEdit")->setText(Q(dir / "manual/en/toc.html"));
  ChooseOutput(dir / "out/book.html");
  Click("mergeButton");
  ASSERT_TRUE(WaitForMessage(1));
  // The contents link to the page in another folder is counted, after the lists.
  EXPECT_TRUE(messages.shown[0].endsWith(Q(dir / "manual/en/../shared/a.html") +
                                         ": outside the manual, not read\n\n1 contents link may not land in the "
                                         "merged file (fragment links, pages in subfolders, pages not merged): "
                                         "\"Resolve links between pages\" on the Options page makes them jumps."))
      << messages.shown[0].toStdString();
  // Naming the page in the message is not enough: its text must not have got into the merged file
  // either.
  EXPECT_EQ(ReadBytes(dir / "out/book.html").find("shared page"), std::string::npos);

  // The missing folder is refused inside its click, so the second round can start at once. The
  // messages then are the first run's, the refusal and the last run's, three in all. The folder is
  // captured by value for the timer.
  for (const std::string& folder : {dir / "nowhere", dir / "manual"}) {
    QTimer::singleShot(0, [folder] {
      QWidget* sheet = QApplication::activeModalWidget();
      auto* edit = sheet->findChild<QLineEdit*>("rootEdit");
      ASSERT_NE(edit, nullptr);
      edit->setText(Q(folder));
      sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    Click("optionsButton");
    Click("mergeButton");
  }
  ASSERT_TRUE(WaitForMessage(3));
  EXPECT_EQ(messages.shown[1], "Cannot find the specified Manual's folder : " + Q(dir / "nowhere"));
  EXPECT_TRUE(messages.shown[2].startsWith("Done!")) << messages.shown[2].toStdString();
  EXPECT_NE(ReadBytes(dir / "out/book.html").find("shared page"), std::string::npos);
}

TEST_F(MainDialogTest, ARunThatWroteNothingOrMissedFilesSaysSo) {
  fs::create_directories(dir / "out");
  const std::string output = dir.Write("out/book.html", "keep");
  // Taking away the write permission makes the output read-only, which the run must respect and
  // report while the old contents stay.
  ASSERT_EQ(::chmod(output.c_str(), 0444), 0);
  Click("filesModeRadio");
  // Twelve missing pages are more than the message lists: it names the first ten and sums up the
  // rest as "and 2 more".
  for (int i = 0; i < 12; ++i) List()->AppendRow(Q(dir / ("missing" + std::to_string(i) + ".html")));
  ChooseOutput(output);
  Click("mergeButton");
  ASSERT_TRUE(WaitForMessage());
  QString expected =
      "The merged file could not be written:\n" + Q(output) + "\n(the file is read-only)\n\nTotal time: ";
  EXPECT_TRUE(messages.shown[0].startsWith(expected)) << messages.shown[0].toStdString();
  expected = " sec(s)\n\nFiles that could not be read:";
  for (int i = 0; i < 10; ++i)
    expected +=
        "\n" + Q(dir / ("missing" + std::to_string(i) + ".html")) + ": cannot be read (No such file or directory)";
  expected += "\nand 2 more";
  EXPECT_TRUE(messages.shown[0].endsWith(expected)) << messages.shown[0].toStdString();
  EXPECT_EQ(ReadBytes(output), "keep");
}

// A run whose thread cannot be started ends with the reason like any run that wrote nothing, and the next run
// goes as usual.
TEST_F(MainDialogTest, ARunWhoseThreadCannotStartSaysSoAndTheNextRunWorks) {
  Click("filesModeRadio");
  List()->AppendRow(Q(dir.Write("a.html", "<p>a")));
  ChooseOutput(dir / "book.html");
  // Thread starts fail only around the click, since the run's thread is started inside it. The
  // failure is reported like a run's end, so the message is waited for as usual.
  FailThreadStart(1);
  Click("mergeButton");
  FailThreadStart(0);
  ASSERT_TRUE(WaitForMessage());
  const QString expected = "The merged file could not be written:\n" + Q(dir / "book.html") +
                           "\n(no thread could be started for the merge)\n\nTotal time: ";
  EXPECT_TRUE(messages.shown[0].startsWith(expected)) << messages.shown[0].toStdString();
  EXPECT_FALSE(fs::exists(dir / "book.html"));
  EXPECT_TRUE(Find<QPushButton>("mergeButton")->isEnabled());

  // The failed start must leave no trace: the same list and output now give a normal run.
  Click("mergeButton");
  ASSERT_TRUE(WaitForMessage(2));
  EXPECT_TRUE(messages.shown[1].startsWith("Done!")) << messages.shown[1].toStdString();
  EXPECT_TRUE(fs::exists(dir / "book.html"));
}

TEST_F(MainDialogTest, ClosingDuringARunLetsItFinishItsFile) {
  std::string page = "<p>";
  // Each repetition is 17 characters, so a page has about 340,000 and the forty pages about 13.6
  // million. That keeps the run busy when the window is closed right after the click.
  for (int i = 0; i < 20000; ++i) page += "word <b>bold</b> ";
  Click("filesModeRadio");
  for (int i = 0; i < 40; ++i) List()->AppendRow(Q(dir.Write("p" + std::to_string(i) + ".html", page)));
  ChooseOutput(dir / "book.html");
  Click("mergeButton");
  dialog.reject();
  // No events are handled in between, so reject() itself has to wait for the run. The closing tags
  // below show that the file was written to its end.
  EXPECT_FALSE(dialog.IsMerging());
  const std::string merged = ReadBytes(dir / "book.html");
  EXPECT_TRUE(merged.ends_with("</BODY>\n</HTML>"));
}

TEST_F(MainDialogTest, ADoubleClickIsTwoClicks) {
  Click("filesModeRadio");
  for (const char* row : {"a", "b", "c", "d"}) List()->AppendRow(row);
  // The row d can move up twice without reaching the top, so one move and two moves give different
  // lists.
  SelectRows({3});
  QWidget* up = Find("upButton");
  const QPointF at(up->width() / 2.0, up->height() / 2.0);
  // Qt reports the second press of a double click as a DblClick event in place of a press. A
  // button that ignored it would move the row once: a b d c, and not a d b c.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
    // On a release the button is no longer held, so the set of held buttons is empty then, while
    // the event still names the button that caused it.
    QMouseEvent event(type, at, up->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(up, &event);
  }
  EXPECT_EQ(List()->Rows(), (QStringList{"a", "d", "b", "c"}));
}

TEST_F(MainDialogTest, MergeHandsTheFocusOnDuringARunAndTakesItBackAfter) {
  dir.Write("a.html", "<p>a");
  // A page without links serves as the contents page, which is enough for a short run that
  // succeeds.
  Find<QLineEdit>("tocEdit")->setText(Q(dir / "a.html"));
  ChooseOutput(dir / "book.html");
  Find("mergeButton")->setFocus();
  Click("mergeButton");
  EXPECT_EQ(dialog.focusWidget(), Find("aboutButton"));  // the list after it is disabled in contents mode
  ASSERT_TRUE(WaitForMessage());
  EXPECT_EQ(dialog.focusWidget(), Find("mergeButton"));  // Space now merges again instead of opening About

  // Focus the user moved during a run stays where the user put it.
  Click("mergeButton");
  // The click above moved the focus on from Merge; this moves it again as a user would. The window
  // may take the focus back only if it is still where it put it.
  Find("outputEdit")->setFocus();
  ASSERT_TRUE(WaitForMessage(2));
  EXPECT_EQ(dialog.focusWidget(), Find("outputEdit"));
}

TEST_F(MainDialogTest, AMissingContentsPageLeadsTheMessage) {
  fs::create_directories(dir / "out");
  const std::string output = dir.Write("out/book.html", "keep");
  // The page does not exist but its folder does, so the checks before a merge let it pass and the
  // run itself finds out.
  Find<QLineEdit>("tocEdit")->setText(Q(dir / "toc.html"));
  ChooseOutput(output);
  Click("mergeButton");
  ASSERT_TRUE(WaitForMessage());
  const QString expected = "The contents page could not be read:\n" + Q(dir / "toc.html") +
                           "\n\nThe merged file could not be written:\n" + Q(output) + "\n\nTotal time: ";
  EXPECT_TRUE(messages.shown[0].startsWith(expected)) << messages.shown[0].toStdString();
  // The text ends with the time: the contents page is not named a second time in the list of
  // unreadable files.
  EXPECT_TRUE(messages.shown[0].endsWith(" sec(s)")) << messages.shown[0].toStdString();  // named once, first
  EXPECT_EQ(ReadBytes(output), "keep");
}

// A button whose icons could not be read has a null icon rectangle, so the size shows that both of
// its icons were found.
TEST_F(MainDialogTest, EveryPushButtonIsDrawnWithItsIcons) {
  for (const char* name : {"upButton", "downButton", "tocBrowseButton", "outputBrowseButton", "addButton",
                           "aboutButton", "mergeButton", "removeButton", "exitButton", "optionsButton"}) {
    auto* button = Find<FramedImageButton>(name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button->IconRect().size(), QSize(16, 16)) << name;
  }
}

TEST_F(MainDialogTest, TheContextMenuOffersTheAboutBox) {
  // The window is in contents mode, where the menu holds this single entry. In files mode the
  // entry for a start page comes first.
  QStringList entries;
  QTimer::singleShot(0, [&] {
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) entries << action->text();
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), dialog.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&dialog, &event);
  EXPECT_EQ(entries, QStringList{"&About Kestrane..."});
}

TEST_F(MainDialogTest, AStartPageFillsTheListWithItsNextChainInReadingOrder) {
  // The chain is named in two ways: by a link element in the head and by a link whose text is
  // Next. The file names run against the alphabet, so a sorted result would not match. The last
  // page points back to the first, which has to end the chain instead of going round.
  dir.Write("book/index.html", "<head><link rel=next href=zeta.html></head>");
  dir.Write("book/zeta.html", "<a href=index.html>Prev</a> <a href=alpha.html>Next</a>");
  dir.Write("book/alpha.html", "<head><link rel=next href=index.html></head>");  // back to the start: the end
  Click("filesModeRadio");
  List()->AppendRow(Q(dir / "first.html"));
  fileDialogs.opens.push_back(Q(dir / "book/index.html"));
  fileDialogs.opens.push_back(std::nullopt);  // the second time, cancelled: nothing changes
  // The first round adds the three pages after the row already there. The second takes the queued
  // Cancel, and the comparison after the loop shows that it added nothing.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(ChooseFirstMenuEntry(), (QStringList{"Add from a start page...", "&About Kestrane..."}));
    ASSERT_TRUE(WaitForSearch());
  }
  EXPECT_EQ(List()->Rows(), (QStringList{Q(dir / "first.html"), Q(dir / "book/index.html"), Q(dir / "book/zeta.html"),
                                         Q(dir / "book/alpha.html")}));
  EXPECT_TRUE(messages.shown.isEmpty());
}

// A chain of pages as DocBook writes them, each naming the next in its head.
std::vector<std::string> WriteChain(const TempDir& dir, int pages) {
  // The last page names one that is not written: with 3 pages, p2 points to p3, and the chain ends
  // there. The paths come back in reading order, which differs from text order once there are more
  // than ten pages, as p10 sorts before p2.
  std::vector<std::string> paths;
  for (int i = 0; i < pages; ++i)
    paths.push_back(dir.Write("chain/p" + std::to_string(i) + ".html",
                              "<html><head><title>" + std::to_string(i) + "</title><link rel=next href=p" +
                                  std::to_string(i + 1) + ".html></head><body><p>page " + std::to_string(i) +
                                  " <a href=p" + std::to_string(i + 1) + ".html>on</a></body></html>"));
  return paths;
}

TEST_F(MainDialogTest, AddFromAStartPageSearchesAwayFromTheWindowAndFillsTheListInOrder) {
  const std::vector<std::string> chain = WriteChain(dir, 400);
  Click("filesModeRadio");
  List()->AppendRow(Q(dir / "first.html"));
  fileDialogs.opens.push_back(Q(chain.front()));
  // Filled in by the callback, before any event is handled, and checked afterwards. A search that
  // blocked the window would have ended by then, and its rows would already be in the list.
  bool findingAtOnce = false;
  QStringList rowsAtOnce;
  QString message;
  ChooseFirstMenuEntry([&] {
    // The window is back before the search has ended: its dialog is up and the list waits for the pages.
    findingAtOnce = dialog.IsFinding() && dialog.findDialog()->isVisible();
    rowsAtOnce = List()->Rows();
    message = dialog.findDialog()->findChild<QLabel*>("messageLabel")->text();
  });
  EXPECT_TRUE(findingAtOnce);
  EXPECT_EQ(rowsAtOnce, QStringList{Q(dir / "first.html")});
  EXPECT_EQ(message, "Finding the pages from the start page.\nClose this to cancel.");
  // While it searches, a second search cannot start.
  if (const bool finding = dialog.IsFinding(); finding) {
    // The search may have ended by now, so this part runs only while it is still going. Only the
    // entry for a start page may be disabled; the About entry stays usable.
    QStringList disabled;
    QTimer::singleShot(0, [&] {
      QWidget* menu = QApplication::activePopupWidget();
      for (QAction* action : menu->actions())
        if (!action->isEnabled()) disabled << action->text();
      menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), dialog.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&dialog, &event);
    EXPECT_EQ(disabled, QStringList{"Add from a start page..."});
  }
  ASSERT_TRUE(WaitForSearch());
  QStringList expected{Q(dir / "first.html")};
  for (const std::string& page : chain) expected << Q(page);
  EXPECT_EQ(List()->Rows(), expected);
  EXPECT_EQ(dialog.findDialog(), nullptr);
  EXPECT_TRUE(messages.shown.isEmpty());
}

// A search whose thread cannot be started says so and leaves the list as it was.
TEST_F(MainDialogTest, ASearchWhoseThreadCannotStartSaysSo) {
  const std::vector<std::string> chain = WriteChain(dir, 3);
  Click("filesModeRadio");
  fileDialogs.opens.push_back(Q(chain.front()));
  // The search's thread is started inside the menu entry's handler, so the failure is set around
  // this one call. The message comes at once and nothing has to be waited for.
  FailThreadStart(1);
  ChooseFirstMenuEntry();
  FailThreadStart(0);
  EXPECT_FALSE(dialog.IsFinding());
  EXPECT_EQ(dialog.findDialog(), nullptr);
  EXPECT_EQ(messages.shown, QStringList{"The search for pages could not be started: no thread could be had for it."});
  EXPECT_EQ(List()->topLevelItemCount(), 0);
}

TEST_F(MainDialogTest, AddFromAStartPageFollowsAsTheOptionsPageSays) {
  // The start page names z as next and links to a and b, and a links on to a1. The chain and the
  // links therefore share only the start page.
  dir.Write("m/index.html", "<head><link rel=next href=z.html></head><a href=a.html>A</a> <a href=b.html>B</a>");
  dir.Write("m/a.html", "<a href=a1.html>A1</a>");
  dir.Write("m/a1.html", "<p>a1");
  dir.Write("m/b.html", "<p>b");
  dir.Write("m/z.html", "<p>z");
  struct Case {
    int choice, levels;
    std::vector<std::string> pages;
  };
  // The chain gives index and z. One level of links gives a and b; two levels put a1 directly
  // after a, the page that links to it, and before b.
  const Case cases[] = {
      {0, 2, {"index", "z"}},  // not following: the Next chain all the same
      {1, 2, {"index", "z"}},
      {2, 1, {"index", "a", "b"}},
      {2, 2, {"index", "a", "a1", "b"}},
  };
  Click("filesModeRadio");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.choice << " " << c.levels);
    ChooseFollowing(Find<QPushButton>("optionsButton"), c.choice, c.levels);
    List()->clear();
    fileDialogs.opens.push_back(Q(dir / "m/index.html"));
    ChooseFirstMenuEntry();
    ASSERT_TRUE(WaitForSearch());
    QStringList expected;
    for (const std::string& page : c.pages) expected << Q(dir / ("m/" + page + ".html"));
    EXPECT_EQ(List()->Rows(), expected);
  }
}

TEST_F(MainDialogTest, ClosingTheSearchDialogCancelsAndChangesNothing) {
  const std::vector<std::string> chain = WriteChain(dir, 50);
  Click("filesModeRadio");
  List()->AppendRow(Q(dir / "first.html"));
  fileDialogs.opens.push_back(Q(chain.front()));
  // The dialog is closed before an event can bring in a result, so the pages the search has found
  // by then must be dropped and not added in part.
  ChooseFirstMenuEntry([&] { dialog.findDialog()->reject(); });  // the close box
  ASSERT_TRUE(WaitForSearch());
  EXPECT_EQ(List()->Rows(), QStringList{Q(dir / "first.html")});
  EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(MainDialogTest, ASearchThatStopsAtThePageLimitSaysSo) {
  const std::vector<std::string> chain = WriteChain(dir, 10);
  MergeTuning tuning;
  // The start page counts as one of the three, so p0, p1 and p2 are kept and p3 is not looked for.
  // The pages found up to the limit still go into the list.
  tuning.maxFollowedPages = 3;
  dialog.SetTuning(tuning);
  Click("filesModeRadio");
  fileDialogs.opens.push_back(Q(chain.front()));
  ChooseFirstMenuEntry();
  ASSERT_TRUE(WaitForSearch());
  EXPECT_EQ(List()->Rows(), (QStringList{Q(chain[0]), Q(chain[1]), Q(chain[2])}));
  EXPECT_EQ(messages.shown,
            QStringList{"Following stopped at the limit of 3 pages: the list holds the pages found up to it."});
}

TEST_F(MainDialogTest, EnterPressesAFocusedPushButtonAndEndsNothing) {
  // `toc` picks the mode in which the control is enabled, since a disabled one could not take the
  // focus.
  struct Case {
    const char* focus;
    bool toc;
  };
  const Case cases[] = {
      {"outputEdit", false}, {"tocEdit", true}, {"fileList", false}, {"tocModeRadio", true}, {"filesModeRadio", false},
  };
  dialog.show();
  for (const Case& c : cases) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      SCOPED_TRACE(::testing::Message() << c.focus << (key == Qt::Key_Enter ? " keypad Enter" : " Return"));
      Click(c.toc ? "tocModeRadio" : "filesModeRadio");
      List()->clear();
      for (const char* row : {"/s/a.html", "/s/b.html", "/s/c.html"}) List()->AppendRow(row);
      QWidget* target = Find(c.focus);
      target->setFocus();
      // The two Enter keys have different codes, and the keypad's also carries a modifier, so both
      // forms are sent as the keyboard would send them.
      QKeyEvent enter(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
      QApplication::sendEvent(target, &enter);  // the control passes Enter on to its window
      // A QDialog clicks its default button on Enter. Were one set, a stray Enter in a field could
      // close the window or change the list.
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(List()->Rows().size(), 3);
    }
  }

  // On a push button, Enter presses it.
  SelectRows({2});
  // With the third row selected, pressing Up moves c over b, which shows that the key reached the
  // button.
  Find("upButton")->setFocus();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(Find("upButton"), &enter);
  EXPECT_EQ(List()->Rows(), (QStringList{"/s/a.html", "/s/c.html", "/s/b.html"}));
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(MainDialogTest, EscExitAndTheCloseBoxEndTheWindow) {
  const std::function<void()> ends[] = {
      [&] {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(Find("outputEdit"), &esc);
      },
      [&] { Click("exitButton"); },
      [&] { dialog.close(); },
  };
  // The window is only hidden when it ends, so the same one is shown again for each way.
  for (std::size_t i = 0; i < std::size(ends); ++i) {
    SCOPED_TRACE(i);
    dialog.show();
    Find("outputEdit")->setFocus();
    ends[i]();
    EXPECT_FALSE(dialog.isVisible());
    // The three ways all go through the rejecting end, the one that keeps the window's state.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
}

TEST_F(MainDialogTest, TheContentsLabelAndTheAddFilterReadAsWritten) {
  EXPECT_EQ(Find<QLabel>("tocLabel")->text(), "Input file \"Table of Contents\" :");

  // The real Add dialog: its file-type entry as the user reads it, and the patterns it filters with.
  QString shown;
  QStringList filters;
  QTimer::singleShot(0, [&] {
    auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(files, nullptr);
    shown = files->findChild<QComboBox*>("fileTypeCombo")->currentText();
    filters = files->nameFilters();
    files->reject();
  });
  // The real presenter, with the answer queued on the timer above. The dialog is Qt's own and not
  // the platform's, or its combo box could not be found. The entry is shown with a semicolon
  // between the patterns, while the filter itself needs the blank that Qt splits at.
  QtFileDialogPresenter real;
  EXPECT_EQ(real.GetOpenHtmlFileNames(&dialog, QString()), std::nullopt);
  EXPECT_EQ(shown, "HTML files (*.html; *.htm)");
  EXPECT_EQ(filters, QStringList{"HTML files (*.html *.htm)"});
}

TEST_F(MainDialogTest, AboutShowsTheVersion) {
  QString version, caption;
  QTimer::singleShot(0, [&] {
    QWidget* about = QApplication::activeModalWidget();
    caption = about->windowTitle();
    version = about->findChild<QLabel*>("versionLabel")->text();
    about->findChild<QPushButton*>("okButton")->click();
  });
  Click("aboutButton");
  EXPECT_EQ(caption, "About Kestrane");
  EXPECT_EQ(version, QStringLiteral("Kestrane Version ") + QLatin1String(kVersion));
}

// Keeps the output path of each run the window starts, in order, instead of running it.
void RecordRuns(MainDialog& window, std::vector<std::string>& outputs) {
  // The vector is captured by reference, so it has to live until the last press of Merge in that
  // window.
  window.SetMergeStarter([&outputs](MergeRequest request) {
    outputs.push_back(request.outputPath);
    return false;  // no run: the window is ready for the next press at once
  });
}

TEST_F(MainDialogTest, AnExistingOutputNotChosenInTheSaveDialogIsReplacedOnlyWhenTheUserSaysSo) {
  const std::string toc = dir.Write("pages/toc.html", "<a href=a.html>A</a>");
  dir.Write("pages/a.html", "<p>a");
  const std::string kept = dir.Write("out/kept.html", "the user's file");
  const std::string fresh = dir / "out/fresh.html";
  const std::string chosen = dir.Write("out/chosen.html", "chosen in the Save dialog");
  std::vector<std::string> runs;
  RecordRuns(dialog, runs);
  Type(Find<QLineEdit>("tocEdit"), Q(toc));

  struct Case {
    const char* what;
    std::function<void()> choose;
    std::deque<bool> answers;
    QStringList asked;
    bool runs;
  };
  // The cases build on each other and their order matters. The second presses again with the path
  // of the first, and the third relies on the Replace given in the second. The last two need no
  // question: one file does not exist, and the other was agreed to in the Save dialog.
  const Case cases[] = {
      {"a typed path of an existing file, Cancel",
       [&] { Type(Find<QLineEdit>("outputEdit"), Q(kept)); },
       {false},
       {Q(kept)},
       false},
      {"the same path again, Replace", [] {}, {true}, {Q(kept)}, true},
      {"the same path once the user has said Replace: no question", [] {}, {}, {}, true},
      {"a path where no file is", [&] { Type(Find<QLineEdit>("outputEdit"), Q(fresh)); }, {}, {}, true},
      {"a file chosen in the Save dialog, which asked", [&] { ChooseOutput(chosen); }, {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.choose();
    messages.asked.clear();
    // An empty queue would answer Replace by default, so whether a question was asked is read from
    // the recorded paths and not from the outcome.
    messages.replaceAnswers = c.answers;
    runs.clear();
    Click("mergeButton");
    EXPECT_EQ(messages.asked, c.asked);
    EXPECT_EQ(runs.size(), c.runs ? 1u : 0u);
    EXPECT_TRUE(messages.shown.isEmpty());
  }
  // The runs were only recorded, so the file still has its first contents even after the answer
  // Replace.
  EXPECT_EQ(ReadBytes(kept), "the user's file");

  // The next start remembers the path, not the answer: the remembered output is asked about again.
  SaveStateNow();
  QSettings again(Q(settingsDir / "kestrane.ini"), QSettings::IniFormat);
  MainDialog next(messages, fileDialogs, again);
  std::vector<std::string> nextRuns;
  RecordRuns(next, nextRuns);
  messages.asked.clear();
  // The remembered path is the last one, the file chosen in the Save dialog. It needed no question
  // in the first window but does in this one.
  messages.replaceAnswers = {false};
  next.findChild<QPushButton*>("mergeButton")->click();
  EXPECT_EQ(messages.asked, QStringList{Q(chosen)});
  EXPECT_TRUE(nextRuns.empty());
}

TEST_F(MainDialogTest, AWholeRunCancelledAtTheQuestionLeavesTheFileAsItWas) {
  dir.Write("pages/a.html", "<p>a");
  const std::string output = dir.Write("out/merged.html", "last time's merge, edited since");
  Click("filesModeRadio");
  List()->AppendRow(Q(dir / "pages/a.html"));
  Type(Find<QLineEdit>("outputEdit"), Q(output));
  // The real merge would start here, so the unchanged file below shows that the answer stops it in
  // time.
  messages.replaceAnswers = {false};
  Click("mergeButton");
  EXPECT_EQ(messages.asked, QStringList{Q(output)});
  EXPECT_TRUE(Find("mergeButton")->isEnabled());
  EXPECT_FALSE(dialog.IsMerging());
  QApplication::processEvents();
  EXPECT_EQ(ReadBytes(output), "last time's merge, edited since");
  EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(MainDialogTest, EachFileDialogOpensInTheFolderItWasLastLeftIn) {
  const std::string toc = dir.Write("contents/toc.html", "<p>toc");
  const std::string page = dir.Write("pages/a.html", "<p>a");
  const std::string start = dir.Write("start/index.html", "<p>start");
  // The answers are queued in the order of the clicks. The start page's is added later because it
  // shares its queue with the contents page's.
  fileDialogs.saves.push_back(Q(dir / "out/book.html"));
  fileDialogs.opens.push_back(Q(toc));
  fileDialogs.openMany.push_back(QStringList{Q(page)});
  // Before any choice each dialog takes its own start.
  Click("outputBrowseButton");
  Click("tocBrowseButton");
  Click("filesModeRadio");
  Click("addButton");
  fileDialogs.opens.push_back(Q(start));
  ChooseFirstMenuEntry();
  ASSERT_TRUE(WaitForSearch());
  // An empty folder means that the dialog has no earlier place to return to.
  const QList<std::pair<QString, QString>> first = {{"save", ""}, {"open", ""}, {"openMany", ""}, {"open", ""}};
  EXPECT_EQ(fileDialogs.folders, first);

  // Cancelled dialogs change nothing; each kind opens where it was last left, also at the next start.
  fileDialogs.folders.clear();
  SaveStateNow();
  QSettings again(Q(settingsDir / "kestrane.ini"), QSettings::IniFormat);
  MainDialog next(messages, fileDialogs, again);
  // The queues are empty, so each dialog in both rounds is cancelled. The second round shows that
  // cancelling does not change the remembered folder.
  for (int round = 0; round < 2; ++round) {
    next.findChild<QPushButton*>("outputBrowseButton")->click();
    next.findChild<QRadioButton*>("tocModeRadio")->click();
    next.findChild<QPushButton*>("tocBrowseButton")->click();
    next.findChild<QRadioButton*>("filesModeRadio")->click();
    next.AddFiles();
    next.AddFromStartPage();
  }
  // Both entries of kind "open" are remembered apart: the contents page's dialog returns to
  // contents, the start page's to start.
  const QList<std::pair<QString, QString>> kept = {{"save", Q(dir / "out")},
                                                   {"open", Q(dir / "contents")},
                                                   {"openMany", Q(dir / "pages")},
                                                   {"open", Q(dir / "start")}};
  EXPECT_EQ(fileDialogs.folders, kept + kept);
}

TEST_F(MainDialogTest, AWindowTooLargeForTheScreenScrollsAndEveryControlCanBeReached) {
  const QSize full = dialog.size();
  // Where the template fits, the window stays as it says.
  dialog.FitTo(full + QSize(100, 100));
  EXPECT_EQ(dialog.scrollArea(), nullptr);
  EXPECT_EQ(dialog.size(), full);
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());

  auto tabOrder = [this] {
    QStringList names;
    QWidget* first = Find("exitButton");
    // Walks the focus ring from Exit until it comes round again. The limit of 40 names ends the
    // walk if the chain should not lead back to its start.
    for (QWidget* widget = first; names.size() < 40; widget = widget->nextInFocusChain()) {
      if (widget->focusPolicy() & Qt::TabFocus) names << widget->objectName();
      if (widget->nextInFocusChain() == first) break;
    }
    return names;
  };
  const QStringList order = tabOrder();

  // Half the size each way cannot hold the controls even when they are laid out anew, so they have
  // to scroll.
  const QSize screen(full.width() / 2, full.height() / 2);
  dialog.FitTo(screen);
  ASSERT_NE(dialog.scrollArea(), nullptr);
  dialog.show();
  QApplication::processEvents();
  EXPECT_LE(dialog.width(), screen.width());
  EXPECT_LE(dialog.height(), screen.height());
  EXPECT_LE(dialog.minimumWidth(), dialog.width());
  EXPECT_GE(dialog.maximumWidth(), full.width());  // it can be made as large as the template again
  // Moving widgets to another parent changes the focus chain, so the Tab order has to be restored
  // after the controls go into the scroll area.
  EXPECT_EQ(tabOrder(), order);
  QWidget* viewport = dialog.scrollArea()->viewport();
  // It comes up showing the template's top left, the output field, and follows the focus from there.
  EXPECT_EQ(dialog.scrollArea()->verticalScrollBar()->value(), 0);
  EXPECT_EQ(dialog.scrollArea()->horizontalScrollBar()->value(), 0);
  // The focus starts on the output field, so the first step of the loop, to Exit, is already a
  // real change.
  Find("outputEdit")->setFocus(Qt::TabFocusReason);
  for (const char* name : {"exitButton", "outputEdit", "outputBrowseButton", "tocEdit", "tocBrowseButton", "upButton",
                           "downButton", "addButton", "removeButton", "tocModeRadio", "filesModeRadio", "mergeButton",
                           "aboutButton", "fileList", "optionsButton"}) {
    SCOPED_TRACE(name);
    QWidget* control = Find(name);
    // The mode leaves some controls disabled, and a disabled widget does not take the focus that
    // makes the area scroll.
    control->setEnabled(true);
    control->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // The control's place is worked out relative to the visible part of the scroll area. A control
    // outside it would have coordinates that are negative or beyond the viewport's size.
    const QRect shown(control->mapTo(viewport, QPoint(0, 0)), control->size());
    EXPECT_TRUE(viewport->rect().intersects(shown)) << shown.x() << "," << shown.y();
    EXPECT_TRUE(viewport->rect().contains(shown.center()));
  }
  EXPECT_TRUE(dialog.IsBuilt());
  Click("filesModeRadio");  // the controls still work where they went
  EXPECT_EQ(dialog.mode(), MergeMode::MultiFile);
}

TEST_F(MainDialogTest, AWindowTooLargeForTheScreenGivesTheListTheRoomAndShowsEveryControlWhole) {
  const QSize full = dialog.size();
  const QStringList leaves = {"outputLabel",  "outputEdit",    "outputBrowseButton", "tocModeRadio", "filesModeRadio",
                              "tocLabel",     "tocEdit",       "tocBrowseButton",    "fileListLabel", "fileList",
                              "upButton",     "downButton",    "removeButton",       "addButton",    "mergeButton",
                              "optionsButton", "aboutButton",  "exitButton"};
  // The sizes are taken before FitTo() rearranges the window, as they are what the buttons and the
  // edit are compared with later.
  QMap<QString, QSize> drawn;
  for (const QString& name : leaves) drawn[name] = Find(name.toLatin1().constData())->size();

  // A screen a little too small both ways: the window takes it whole, and nothing has to scroll.
  const QSize screen = full - QSize(full.width() / 8, full.height() / 8);
  dialog.FitTo(screen);
  ASSERT_NE(dialog.scrollArea(), nullptr);
  dialog.show();
  QApplication::processEvents();
  EXPECT_LE(dialog.width(), screen.width());
  EXPECT_LE(dialog.height(), screen.height());
  QWidget* viewport = dialog.scrollArea()->viewport();
  // When the content is exactly as large as the visible part, there is nothing to scroll in either
  // direction.
  EXPECT_EQ(viewport->size(), dialog.scrollArea()->widget()->size()) << "the controls scroll";
  QList<QRect> places;
  for (const QString& name : leaves) {
    SCOPED_TRACE(name.toStdString());
    QWidget* control = Find(name.toLatin1().constData());
    const QRect place(control->mapTo(viewport, QPoint(0, 0)), control->size());
    EXPECT_TRUE(control->isVisibleTo(&dialog));
    EXPECT_TRUE(viewport->rect().contains(place)) << place.x() << "," << place.y() << " " << place.width() << "x"
                                                  << place.height();
    // Each control is compared with those placed before it, which covers each pair once.
    for (const QRect& other : places) EXPECT_FALSE(other.intersects(place));
    places.append(place);
    // Buttons keep the size their template gives them.
    if (name.endsWith("Button")) {
      EXPECT_EQ(control->size(), drawn[name]);
    }
  }

  // Made taller, the window gives the list all of the height it gains.
  const int listHeight = List()->height();
  const QPoint mergeAt = Find("mergeButton")->mapTo(&dialog, QPoint(0, 0));
  dialog.resize(dialog.width(), dialog.height() + 100);
  QApplication::processEvents();
  EXPECT_EQ(List()->height(), listHeight + 100);
  EXPECT_EQ(Find("mergeButton")->mapTo(&dialog, QPoint(0, 0)), mergeAt + QPoint(0, 100));
  EXPECT_EQ(Find("outputEdit")->height(), drawn["outputEdit"].height());
  Click("tocModeRadio");  // the controls still work where they went
  EXPECT_EQ(dialog.mode(), MergeMode::TableOfContents);
}

TEST_F(MainDialogTest, EveryFocusableControlHasItsOwnAccessibleNameAndADescription) {
  CPropMain page;
  ASSERT_TRUE(page.IsBuilt());
  for (QWidget* root : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(&page)}) {
    SCOPED_TRACE(root->objectName().toStdString());
    // Names are collected for each window on its own: two controls may share a name if they are in
    // different windows, but not side by side.
    QStringList names;
    int controls = 0;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
      // Qt's own parts of a control (a spin box's edit, a list's viewport) are read out as that control.
      if (widget->focusPolicy() == Qt::NoFocus || widget->objectName().startsWith("qt_")) continue;
      SCOPED_TRACE(widget->objectName().toStdString());
      ++controls;
      EXPECT_FALSE(widget->accessibleName().isEmpty());
      EXPECT_FALSE(widget->accessibleDescription().isEmpty());
      EXPECT_FALSE(names.contains(widget->accessibleName())) << widget->accessibleName().toStdString();
      names << widget->accessibleName();
    }
    // A lower bound on the controls looked at; without it a window in which none were found would
    // pass the loop.
    EXPECT_GE(controls, root == &dialog ? 15 : 8);
  }
  // The Browse buttons read as what they browse for, the visible texts stay.
  EXPECT_EQ(Find<QPushButton>("outputBrowseButton")->text(), "Browse");
  EXPECT_NE(Find("outputBrowseButton")->accessibleName(), Find("tocBrowseButton")->accessibleName());
}

// A dark colour scheme as desktops set it: light text on dark buttons.
QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
  dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
  dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
  dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8));
  // Set after the general colours, since setColor() without a group fills the disabled group as
  // well and would overwrite these two.
  dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
  dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
  return dark;
}

// The relative luminance of an sRGB colour, 0 for black and 1 for white. The stored channels are
// made linear first and then weighted, green most and blue least, as the eye sees them.
double Luminance(QColor colour) {
  auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The strongest contrast between a pixel of the button's icon and the button's background.
double IconContrast(ImageButton* button) {
  const QImage image = button->grab().toImage();
  // The background is the palette's button colour and not a pixel of the picture, so a pixel of
  // the icon cannot be mistaken for it.
  const double background = Luminance(button->palette().color(QPalette::Button));
  double best = 1;
  const QRect place = button->IconRect();
  for (int y = place.top(); y <= place.bottom(); ++y)
    for (int x = place.left(); x <= place.right(); ++x) {
      const double l = Luminance(image.pixelColor(x, y));
      // The lighter of the two goes on top, so the ratio is at least 1 whichever it is. White on
      // black gives 1.05 / 0.05 = 21, and equal colours give 1, the value the search starts from.
      best = std::max(best, (std::max(l, background) + 0.05) / (std::min(l, background) + 0.05));
    }
  return best;
}

TEST_F(MainDialogTest, EveryIconStandsOutOnALightAndADarkPaletteInEveryState) {
  const char* buttons[] = {"upButton",    "downButton",  "tocBrowseButton", "outputBrowseButton", "addButton",
                           "aboutButton", "mergeButton", "removeButton",    "exitButton",         "optionsButton"};
  Click("filesModeRadio");
  dialog.show();
  dialog.activateWindow();
  QApplication::setActiveWindow(&dialog);
  QApplication::processEvents();
  // The window's own palette first, then the dark one, which stays in force for the check of the
  // disabled colour after the loops.
  for (const QPalette& palette : {dialog.palette(), DarkPalette()}) {
    dialog.setPalette(palette);  // set after the window is made: the icons follow
    // The dark palette's button grey has a luminance of about 0.04, well below the limit of 0.2.
    SCOPED_TRACE(Luminance(palette.color(QPalette::Button)) < 0.2 ? "dark" : "light");
    for (const char* name : buttons) {
      SCOPED_TRACE(name);
      auto* button = Find<ImageButton>(name);
      button->setEnabled(true);  // whichever mode disables it
      EXPECT_GE(IconContrast(button), 3.0) << "normal";
      const QPoint centre = button->rect().center();
      QMouseEvent move(QEvent::MouseMove, centre, button->mapToGlobal(centre), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
      QApplication::sendEvent(button, &move);
      ASSERT_TRUE(button->hover());
      EXPECT_GE(IconContrast(button), 3.0) << "under the pointer";
      // The pointer's state is taken away again, so the next palette's normal check starts with a
      // button that is not lit.
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(button, &leave);
    }
  }
  // Disabled, a glyph takes the palette's disabled colour.
  Click("tocModeRadio");
  Click("filesModeRadio");
  Click("tocModeRadio");
  auto* up = Find<ImageButton>("upButton");
  // The loops enabled the button by hand. The mode switches made the window disable it again, and
  // this is checked before its colour is read.
  ASSERT_FALSE(up->isEnabled());
  const QImage image = up->grab().toImage();
  const QColor disabled = DarkPalette().color(QPalette::Disabled, QPalette::ButtonText);
  int inDisabledColour = 0;
  for (int y = up->IconRect().top(); y <= up->IconRect().bottom(); ++y)
    for (int x = up->IconRect().left(); x <= up->IconRect().right(); ++x)
      inDisabledColour += image.pixelColor(x, y) == disabled;
  // Only pixels of exactly the disabled colour count. The smoothed edges of the glyph are mixed
  // with the background, so the test asks for more than ten and not for a full count.
  EXPECT_GT(inDisabledColour, 10);
}

}  // namespace
}  // namespace kestrane::ui
