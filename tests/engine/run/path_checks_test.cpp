/*
 * Checks the complaints that CheckListPaths and CheckTocPaths return, where std::nullopt stands
 * for no complaint. The first test needs hardly more than a folder, as it is about parent folders
 * and names; the second writes real pages and links to them, since whether two spellings mean one
 * file can be told only from the file system. Each test works in a TempDir of its own.
 */
#include "engine/run/path_checks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace kestrane {
namespace {

TEST(PathChecksTest, MessagesNameTheFirstFailure) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "in");
  const std::string out = dir / "out.html";
  const std::string gone = dir / "gone";
  struct Case {
    std::vector<std::string> files;
    std::string outputPath;
    std::optional<std::string> message;
  };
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
  EXPECT_EQ(CheckTocPaths(dir / "in/toc.html", out), std::nullopt);
}

TEST(PathChecksTest, TheOutputMayNotBeAnInputUnderAnySpelling) {
  testing::TempDir dir;
  const std::string page = dir.Write("in/a.html", "<p>a");
  const std::string toc = dir.Write("in/index.html", "<a href=a.html>a</a>");
  std::filesystem::create_symlink(page, dir / "link.html");
  // A hard link shares no part of its path with a link target, so resolving paths cannot reveal
  // it; the files themselves have to be compared.
  std::filesystem::create_hard_link(page, dir / "hard.html");
  std::filesystem::create_directory_symlink(dir / "in", dir / "alias");
  const std::string refused = "The Output File would replace the input file : ";

  EXPECT_EQ(CheckListPaths({page}, page), refused + page);
  EXPECT_EQ(CheckListPaths({page}, dir / "in/../in/a.html"), refused + page);
  EXPECT_EQ(CheckListPaths({toc, page}, dir / "link.html"), refused + page);
  EXPECT_EQ(CheckListPaths({toc, page}, dir / "hard.html"), refused + page);
  // An input that does not exist must not end the search before the later inputs are compared.
  EXPECT_EQ(CheckListPaths({dir / "in/missing.html", page}, dir / "hard.html"), refused + page);
  EXPECT_EQ(CheckListPaths({page}, dir / "alias/a.html"), refused + page);
  EXPECT_EQ(CheckListPaths({page}, dir / "in/b.html"), std::nullopt);  // a new file
  EXPECT_EQ(CheckTocPaths(toc, dir / "alias/index.html"), refused + toc);
  EXPECT_EQ(CheckTocPaths(toc, dir / "in/index2.html"), std::nullopt);
}

}  // namespace
}  // namespace kestrane
