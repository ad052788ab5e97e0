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
  const std::string a = dir.Write("a.html", "a"), b = dir.Write("b.html", "b"), c = dir.Write("c.html", "c");
  QSettings settings(Q(dir / "kestrane.ini"), QSettings::IniFormat);
  WindowState state;
  state.inputFiles = {Q(a), Q(b), Q(c)};
  SaveWindowState(settings, state);
  state.inputFiles = {Q(c)};
  SaveWindowState(settings, state);
  EXPECT_EQ(LoadWindowState(settings).inputFiles, QStringList{Q(c)});
  EXPECT_FALSE(LoadWindowState(settings).resolveLinks);
  state.resolveLinks = true;  // kept like the rest
  SaveWindowState(settings, state);
  EXPECT_TRUE(LoadWindowState(settings).resolveLinks);
  EXPECT_FALSE(LoadWindowState(settings).followNext);
  state.followNext = true;
  SaveWindowState(settings, state);
  EXPECT_TRUE(LoadWindowState(settings).followNext);
  EXPECT_FALSE(LoadWindowState(settings).embedResources);
  state.embedResources = true;
  SaveWindowState(settings, state);
  EXPECT_TRUE(LoadWindowState(settings).embedResources);
  EXPECT_EQ(ReadBytes(dir / "kestrane.ini").find("a.html"), std::string::npos);
}

TEST(WindowStateTest, WhatCannotBeReadGivesTheStartValues) {
  TempDir dir;
  const std::string kept =
      dir.Write("kestrane.ini", "[window]\nmode=sideways\ncss=7\nfiles\\1\\path=\nfiles\\2\\path=" + (dir / "folder") +
                                    "\nfiles\\size=2\n");
  std::filesystem::create_directory(dir / "folder");
  QSettings settings(Q(kept), QSettings::IniFormat);
  const WindowState state = LoadWindowState(settings);
  EXPECT_EQ(state.mode, MergeMode::TableOfContents);
  EXPECT_EQ(state.cssMode, CssMode::Internal);
  EXPECT_TRUE(state.inputFiles.isEmpty());  // an empty row and a folder are no files to merge
  EXPECT_TRUE(state.outputPath.isEmpty());
}

}  // namespace
}  // namespace kestrane::ui
