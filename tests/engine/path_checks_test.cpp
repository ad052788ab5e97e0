/*
 * Passes input and output paths to the checks for file lists and for contents pages, and compares
 * the message each returns, with nullopt meaning that no path was refused.
 */
#include "engine/path_checks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace kestrane {
namespace {

TEST(PathChecksTest, MessagesNameTheFirstFailure) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "in");
  const std::string out = dir / "out.html";
  // This folder is never created, so any path below it must be refused with the folder's name, not
  // the file's.
  const std::string gone = dir / "gone";
  struct Case {
    std::vector<std::string> files;
    std::string outputPath;
    std::optional<std::string> message;
  };
  // Inputs are tested in list order: in the fourth case the missing folder of the second file is
  // reported and c.html is not reached. A name without a folder is refused with the name itself,
  // and a missing folder gets the "Output dir" wording even for an input.
  const Case cases[] = {
      {{dir / "in/a.html", dir / "in/missing.html"}, out, std::nullopt},  // the files themselves are not tested
      {{}, out, std::nullopt},
      {{"a.html"}, out, "Cannot find the specified Input File : a.html"},
      {{dir / "in/a.html", gone + "/b.html", "c.html"}, out, "Cannot find the specified Output dir : " + gone},
      {{dir / "in/a.html"}, "book.html", "Cannot create the specified Output File : book.html"},
      {{dir / "in/a.html"}, gone + "/book.html", "Cannot find the specified Output dir : " + gone},
      {{dir / "in/a.html/b.html"}, out, "Cannot find the specified Output dir : " + dir / "in/a.html"},
      {{"/a.html"}, "/book.html", std::nullopt},  // the root folder is a folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputPath);
    EXPECT_EQ(CheckListPaths(c.files, c.outputPath), c.message);
  }
  // An empty path counts as a name without a folder, so nothing follows the colon.
  EXPECT_EQ(CheckTocPaths("", out), "Cannot find the specified Input File : ");
  EXPECT_EQ(CheckTocPaths(gone + "/toc.html", out), "Cannot find the specified Output dir : " + gone);
  EXPECT_EQ(CheckTocPaths(dir / "in/toc.html", "out.html"), "Cannot create the specified Output File : out.html");
  // Passes although toc.html does not exist, because its folder does.
  EXPECT_EQ(CheckTocPaths(dir / "in/toc.html", out), std::nullopt);
}

}  // namespace
}  // namespace kestrane
