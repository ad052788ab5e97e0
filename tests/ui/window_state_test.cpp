/*
 * Checks that SaveWindowState and LoadWindowState carry the window's state through an INI file,
 * and that loading copes with values the window would not write. Some tests save and load through
 * one QSettings object; others write the INI text by hand, under the [window] group, and only load
 * it. Each test works in a scratch folder of its own, so no state passes from one to another.
 */
#include "ui/window_state.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <filesystem>

#include "tests/support/test_support.h"

namespace kestrane::ui {
namespace {

using kestrane::testing::ReadBytes;
using kestrane::testing::TempDir;

QString Q(const std::string& text) { return QString::fromStdString(text); }

TEST(WindowStateTest, AShorterListLeavesNoRowsOfTheLongerOneBehind) {
  TempDir dir;
  // These are real files because loading leaves out rows that are no files to merge, as a later
  // test shows with a folder.
  const std::string a = dir.Write("a.html", "a"), b = dir.Write("b.html", "b"), c = dir.Write("c.html", "c");
  QSettings settings(Q(dir / "kestrane.ini"), QSettings::IniFormat);
  WindowState state;
  state.inputFiles = {Q(a), Q(b), Q(c)};
  SaveWindowState(settings, state);
  // QSettings does not take away the rows of an earlier, longer array when a shorter one is
  // written over it, so a save has to clear the old rows itself.
  state.inputFiles = {Q(c)};
  SaveWindowState(settings, state);
  EXPECT_EQ(LoadWindowState(settings).inputFiles, QStringList{Q(c)});
  // Each option is first read back as false, then set, saved and read as true, so the true cannot
  // come from a start value.
  EXPECT_FALSE(LoadWindowState(settings).options.resolveLinks);
  state.options.resolveLinks = true;  // kept like the rest
  SaveWindowState(settings, state);
  EXPECT_TRUE(LoadWindowState(settings).options.resolveLinks);
  EXPECT_FALSE(LoadWindowState(settings).options.pageBreaks);
  state.options.pageBreaks = true;
  SaveWindowState(settings, state);
  EXPECT_TRUE(LoadWindowState(settings).options.pageBreaks);
  EXPECT_FALSE(LoadWindowState(settings).options.embedResources);
  state.options.embedResources = true;
  SaveWindowState(settings, state);
  EXPECT_TRUE(LoadWindowState(settings).options.embedResources);
  EXPECT_EQ(ReadBytes(dir / "kestrane.ini").find("a.html"), std::string::npos);
}

TEST(WindowStateTest, TheFollowChoiceAndItsLevelsAreKept) {
  TempDir dir;
  QSettings settings(Q(dir / "kestrane.ini"), QSettings::IniFormat);
  // Nothing has been saved yet, so these are the start values: no following, with a depth of 2
  // ready for when it is chosen.
  const WindowState start = LoadWindowState(settings);
  EXPECT_EQ(start.options.follow.mode, FollowMode::None);
  EXPECT_EQ(start.options.follow.depth, 2u);
  // Depths 1 and 9 are the ends of the range that is kept; the next test shows 0 and 10 falling
  // back to 2. All cases save into the same settings, so the last one must also replace the Depth
  // choice saved before it.
  const FollowOption cases[] = {
      {FollowMode::Next, 2}, {FollowMode::Depth, 1}, {FollowMode::Depth, 9}, {FollowMode::None, 5}};
  for (const FollowOption& follow : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(follow.mode) << " " << follow.depth);
    WindowState state;
    state.options.follow = follow;
    SaveWindowState(settings, state);
    const WindowState loaded = LoadWindowState(settings);
    EXPECT_EQ(loaded.options.follow.mode, follow.mode);
    EXPECT_EQ(loaded.options.follow.depth, follow.depth);  // kept while not following, for the next time
  }
}

TEST(WindowStateTest, FollowSettingsOfOtherVersionsOrHandsReadSensibly) {
  struct Case {
    std::string_view kept;
    FollowMode mode;
    unsigned depth;
  };
  // The follow key wins over followNext when both are there. A bad followDepth costs only the
  // depth, which becomes 2 while the mode stays Depth; an unknown follow word gives None.
  const Case cases[] = {
      {"followNext=true", FollowMode::Next, 2},  // kept when the Next chain was the only choice
      {"followNext=false", FollowMode::None, 2},
      {"follow=none\nfollowNext=true", FollowMode::None, 2},
      {"follow=levels\nfollowDepth=4", FollowMode::Depth, 4},
      {"follow=levels\nfollowDepth=0", FollowMode::Depth, 2},
      {"follow=levels\nfollowDepth=10", FollowMode::Depth, 2},
      {"follow=levels\nfollowDepth=deep", FollowMode::Depth, 2},
      {"follow=sideways", FollowMode::None, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    TempDir dir;
    // The text is written while the constructor's argument is evaluated, so the file is complete
    // before QSettings opens it.
    QSettings settings(Q(dir.Write("kestrane.ini", "[window]\n" + std::string(c.kept) + "\n")), QSettings::IniFormat);
    const WindowState state = LoadWindowState(settings);
    EXPECT_EQ(state.options.follow.mode, c.mode);
    EXPECT_EQ(state.options.follow.depth, c.depth);
  }
}

TEST(WindowStateTest, WhatCannotBeReadGivesTheStartValues) {
  TempDir dir;
  const std::string kept =
      dir.Write("kestrane.ini", "[window]\nmode=sideways\ncss=7\nfiles\\1\\path=\nfiles\\2\\path=" + (dir / "folder") +
                                    "\nfiles\\size=2\n");
  // The folder has to exist before the load, or row 2 would test a missing path instead of a
  // folder.
  std::filesystem::create_directory(dir / "folder");
  QSettings settings(Q(kept), QSettings::IniFormat);
  const WindowState state = LoadWindowState(settings);
  EXPECT_EQ(state.mode, MergeMode::TableOfContents);
  EXPECT_EQ(state.options.cssMode, CssMode::Internal);
  EXPECT_TRUE(state.inputFiles.isEmpty());  // an empty row and a folder are no files to merge
  EXPECT_TRUE(state.outputPath.isEmpty());
}

// A count of rows far past the rows the file holds (a crash half-way through writing, a hand edit) takes the rows
// there are, at once, and paths longer than any the system opens are not taken.
TEST(WindowStateTest, CountsAndPathsPastWhatTheWindowWritesTakeWhatIsSane) {
  TempDir dir;
  const std::string a = dir.Write("a.html", "a"), b = dir.Write("b.html", "b");
  // A slash and 5000 letters make 5001 bytes, past the 4096 that Linux allows for a path.
  const std::string tooLong = "/" + std::string(5000, 'x');
  struct Case {
    std::string kept;
    QStringList rows;
  };
  // A missing row ends the list: with rows 1 and 3 and a size of 3, only row 1 is taken. A row
  // whose path is too long is merely passed over, so row 2 after it still counts. A negative size
  // gives no rows, even with row 1 in the file.
  const Case cases[] = {
      {"files\\1\\path=" + a + "\nfiles\\2\\path=" + b + "\nfiles\\size=2000000000", {Q(a), Q(b)}},
      {"files\\size=2147483647", {}},
      {"files\\size=-5\nfiles\\1\\path=" + a, {}},
      {"files\\1\\path=" + a + "\nfiles\\3\\path=" + b + "\nfiles\\size=3", {Q(a)}},
      {"files\\1\\path=" + tooLong + "\nfiles\\2\\path=" + b + "\nfiles\\size=2", {Q(b)}},
  };
  for (const Case& c : cases) {
    // Cut to 80 characters because one case holds the 5001-character path.
    SCOPED_TRACE(c.kept.substr(0, 80));
    const std::string kept = dir.Write("kestrane.ini", "[window]\n" + c.kept + "\n");
    QSettings settings(Q(kept), QSettings::IniFormat);
    EXPECT_EQ(LoadWindowState(settings).inputFiles, c.rows);
  }

  // Four values are too long and filesFolder is not: each is judged alone, so one bad path must
  // not cost the good one. The contentsPage key is checked through inputPath.
  const std::string longPaths =
      dir.Write("long.ini", "[window]\noutputPath=" + tooLong + "\ncontentsPage=" + tooLong +
                                "\nrootFolder=" + tooLong + "\noutputFolder=" + tooLong + "\nfilesFolder=/pages\n");
  QSettings settings(Q(longPaths), QSettings::IniFormat);
  const WindowState state = LoadWindowState(settings);
  EXPECT_TRUE(state.outputPath.isEmpty());
  EXPECT_TRUE(state.inputPath.isEmpty());
  EXPECT_TRUE(state.options.rootFolder.isEmpty());
  EXPECT_TRUE(state.folders.output.isEmpty());
  EXPECT_EQ(state.folders.files, "/pages");
}

TEST(WindowStateTest, TheFileDialogsFoldersAreKeptBesideTheRest) {
  TempDir dir;
  QSettings settings(Q(dir / "kestrane.ini"), QSettings::IniFormat);
  WindowState state;
  // Four different values, so that two folders swapped in saving or loading would show.
  state.folders.output = "/out";
  state.folders.contents = "/contents";
  state.folders.files = "/pages";
  state.folders.startPage = "/start";
  SaveWindowState(settings, state);
  const WindowState loaded = LoadWindowState(settings);
  EXPECT_EQ(loaded.folders.output, "/out");
  EXPECT_EQ(loaded.folders.contents, "/contents");
  EXPECT_EQ(loaded.folders.files, "/pages");
  EXPECT_EQ(loaded.folders.startPage, "/start");
}

}  // namespace
}  // namespace kestrane::ui
