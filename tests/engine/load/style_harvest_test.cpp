/*
 * Checks how the style sheets that pages link or embed are gathered into one text and written
 * beside the merged output file. A full run sets the mode, lets DeriveCssFileName give a folder
 * and default name, adds texts and problems with HarvestSheetsFor, settles the path with
 * ChooseExternalStyleSheet and ends with WriteExternalStyleSheet. One StyleHarvest carries the
 * state from step to step. The mode has to come first, because DeriveCssFileName fills in the path
 * at once in the default mode but leaves it empty for a table of contents.
 */
#include "engine/load/style_harvest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "engine/document/document_assembly.h"
#include "engine/platform/paths.h"

#include "tests/support/document_support.h"
#include "tests/support/test_support.h"

namespace kestrane {
namespace {

using testing::HarvestSheetsFor;
using testing::ReadBytes;
using testing::TempDir;

// The fields are filled by position. The last one, the CSS text, stays empty because a linked
// sheet's text comes from disk during the harvest.
html::StyleSheetRef Linked(std::string href, std::string id = "", std::string type = "") {
  return {true, std::move(href), std::move(id), std::move(type), ""};
}

// Unlike Linked, this defaults the type to text/css. Internal blocks print the type as given, so a
// linked sheet without one gets an empty TYPE attribute.
html::StyleSheetRef Embedded(std::string css, std::string id = "", std::string type = "text/css") {
  return {false, "", std::move(id), std::move(type), std::move(css)};
}

MergeJob JobWithCss(CssMode cssMode) {
  MergeJob job;
  job.request.cssMode = cssMode;
  return job;
}

TEST(DeriveCssFileNameTest, NamesTheFileAfterTheOutput) {
  struct Case {
    std::string_view outputPath, folder, name;
  };
  // Only the last extension is replaced, so a.b.htm becomes a.b.css. A leading dot does not start
  // an extension, so .book keeps its whole name, while an existing .css ending gets a second one.
  const Case cases[] = {
      {"/out/book.html", "/out", "book.css"},
      {"/out/a.b.htm", "/out", "a.b.css"},
      {"/out/book", "/out", "book.css"},  // never the merged file's own name
      {"/out/.book", "/out", ".book.css"},
      {"/out/book.", "/out", "book.css"},
      {"/out/x.css", "/out", "x.css.css"},  // a merged file named like a sheet does not link itself
      {"/out/X.CSS", "/out", "X.CSS.css"},
      {"/book.html", "", ""},  // the only separator is the first character
      {"book.html", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputPath);
    StyleHarvest harvest;
    DeriveCssFileName(harvest, c.outputPath);
    EXPECT_EQ(harvest.outputFolder, c.folder);
    EXPECT_EQ(harvest.cssFileName, c.name);
  }
  StyleHarvest multi;
  DeriveCssFileName(multi, "/out/book.html");
  EXPECT_EQ(multi.cssFilePath, "/out/book.css");
  // In this mode the path stays empty after the name is derived, because the harvested sheets may
  // still change the name.
  StyleHarvest toc;
  SetHarvestMode(toc, MergeMode::TableOfContents);
  DeriveCssFileName(toc, "/out/book.html");
  EXPECT_EQ(toc.cssFilePath, "");
}

// Each test gets a fresh fixture object, so the folder and the harvest start anew. The harvest
// stays in its default mode; tests of the table of contents build their own.
class StyleHarvestTest : public ::testing::Test {
 protected:
  TempDir site;
  StyleHarvest harvest;

  void SetUp() override {
    site.Write("one.css", "p { color: red }");
    // This sheet has CRLF line ends and a final one, while one.css has no line end at all. The
    // expected texts depend on that difference.
    site.Write("css/two.css", "h1 { margin: 0 }\r\n\r\nh2 { margin: 0 }\r\n");
    site.Write("empty.css", "");
    site.Write("evil.css", "p{}</STYLE><script>alert(1)</script>");
    DeriveCssFileName(harvest, site / "out/book.html");
  }
};

TEST_F(StyleHarvestTest, InternalBlocks) {
  // The last three sheets are missing, empty or blank, and none of them leaves a block behind. The
  // quote in the second id must come out as an entity, or it would end the attribute early.
  HarvestSheetsFor({Linked("one.css", "main", "text/css"), Embedded("b { x: 1 }", "in\"line"), Linked("missing.css"),
                    Linked("empty.css"), Embedded("")},
                   site.path(), JobWithCss(CssMode::Internal), harvest);
  // One page gives one entry, however many blocks it holds. The assertion stops the test before
  // the entry is indexed.
  ASSERT_EQ(std::get<PageStyleEntries>(harvest.texts).entries.size(), 1u);
  EXPECT_EQ(std::get<PageStyleEntries>(harvest.texts).entries[0],
            "\n<STYLE ID=\"main\" TYPE=\"text/css\">\n<!--\np { color: red }\n\n\n-->\n</STYLE>\n"
            "\n<STYLE ID=\"in&quot;line\" TYPE=\"text/css\">\n<!--\nb { x: 1 }\n\n-->\n</STYLE>\n");
  EXPECT_EQ(StylePart(harvest), std::get<PageStyleEntries>(harvest.texts).entries[0] + "\n");
}

TEST_F(StyleHarvestTest, ExternalTextAndLineEnds) {
  HarvestSheetsFor({Linked("css/two.css"), Linked("one.css")}, site.path(), JobWithCss(CssMode::External), harvest);
  // Line ends become a single newline, and each sheet ends its last line and adds a blank one. So
  // two.css, which has a final line end, and one.css, which has none, both finish with two
  // newlines; StylePart adds the third at the end.
  EXPECT_EQ(StylePart(harvest), "h1 { margin: 0 }\n\nh2 { margin: 0 }\n\np { color: red }\n\n\n");
}

TEST_F(StyleHarvestTest, AStyleEndTagInALinkedSheetCannotCloseTheBlock) {
  HarvestSheetsFor({Linked("evil.css")}, site.path(), JobWithCss(CssMode::Internal), harvest);
  // The backslash breaks up the end tag, whatever its letter case. The script tags can stay as
  // they are, since inside a style element they are only text.
  EXPECT_EQ(std::get<PageStyleEntries>(harvest.texts).entries.at(0),
            "\n<STYLE ID=\"\" TYPE=\"\">\n<!--\np{}<\\/STYLE><script>alert(1)</script>\n\n\n-->\n</STYLE>\n");
}

TEST_F(StyleHarvestTest, MultiFileTakesALinkedPathOnce) {
  const MergeJob job = JobWithCss(CssMode::External);
  HarvestSheetsFor({Linked("one.css"), Linked("missing.css"), Embedded("e {}")}, site.path(), job, harvest);
  // The second page skips one.css because its path was seen, but its embedded sheet is taken
  // again: embedded text has no path to compare.
  HarvestSheetsFor({Linked("one.css"), Linked("missing.css"), Embedded("e {}")}, site.path(), job, harvest);
  HarvestSheetsFor({Linked("./one.css")}, site.path(), job, harvest);  // another path to the same file
  HarvestSheetsFor({}, site.path(), job, harvest);
  // Four calls leave three entries, because the page without sheets adds none.
  EXPECT_EQ(std::get<PageStyleEntries>(harvest.texts).entries,
            (std::vector<std::string>{"p { color: red }\n\ne {}\n", "e {}\n", "p { color: red }\n\n"}));
  // Paths are compared as spelled, so ./one.css counts as new and its text appears twice. A
  // missing sheet is recorded too.
  EXPECT_EQ(std::get<PageStyleEntries>(harvest.texts).seenPaths,
            (std::vector<std::string>{site / "one.css", site / "missing.css", site / "./one.css"}));
}

TEST_F(StyleHarvestTest, TableOfContentsModeNamesTheFileAfterTheLastSheetRead) {
  struct Case {
    std::vector<html::StyleSheetRef> sheets;
    std::string_view name, path;  // path relative to the site folder; "" for none
  };
  // A sheet that cannot be read does not change the name, so two.css survives the missing one
  // after it. Without any readable linked sheet the derived name stays, and a page with no sheets
  // at all leaves the path empty.
  const Case cases[] = {
      {{Linked("one.css")}, "one.css", "out/one.css"},
      {{Linked("css/two.css"), Linked("missing.css")}, "two.css", "out/two.css"},  // directly in the output folder
      {{Linked("missing.css")}, "book.css", "out/book.css"},
      {{Embedded("e {}")}, "book.css", "out/book.css"},
      {{}, "book.css", ""},
      {{Linked("../" + FileNameOf(site.path()) + "/one.css")}, "one.css", "out/one.css"},  // its name only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StyleHarvest toc;
    SetHarvestMode(toc, MergeMode::TableOfContents);
    DeriveCssFileName(toc, site / "out/book.html");
    HarvestSheetsFor(c.sheets, site.path(), JobWithCss(CssMode::External), toc);
    EXPECT_EQ(toc.cssFileName, c.name);
    EXPECT_EQ(toc.cssFilePath, c.path.empty() ? "" : site / c.path);
  }
}

TEST_F(StyleHarvestTest, TheExternalFileNeverReplacesAFileTheRunRead) {
  // The contents page sits in the output folder and links its own sheet by the name the merged file would use.
  TempDir out;
  out.Write("site.css", "original");
  out.Write("book.css", "also read");
  StyleHarvest toc;
  SetHarvestMode(toc, MergeMode::TableOfContents);
  DeriveCssFileName(toc, out / "book.html");
  HarvestSheetsFor({Linked("site.css")}, out.path(), JobWithCss(CssMode::External), toc);
  ASSERT_EQ(toc.cssFilePath, out / "site.css");
  // Both candidates are taken: site.css was read by the harvest and book.css is in the list passed
  // here. The name falls back to book.css, but the path is emptied and a problem is recorded.
  ChooseExternalStyleSheet(toc, {out / "book.css"});
  EXPECT_EQ(toc.cssFileName, "book.css");
  EXPECT_EQ(toc.cssFilePath, "");
  EXPECT_TRUE(WriteExternalStyleSheet(toc));  // nothing to write
  EXPECT_EQ(ReadBytes(out / "site.css"), "original");
  EXPECT_EQ(ReadBytes(out / "book.css"), "also read");
  ASSERT_EQ(toc.problems.size(), 1u);
  EXPECT_EQ(toc.problems[0].kind, FileProblem::Kind::CannotWrite);

  StyleHarvest again;
  SetHarvestMode(again, MergeMode::TableOfContents);
  DeriveCssFileName(again, out / "book.html");
  HarvestSheetsFor({Linked("site.css")}, out.path(), JobWithCss(CssMode::External), again);
  // With book.css gone and the list empty, the derived name is free. The harvest's own site.css is
  // still refused, so the text goes to book.css.
  std::remove((out / "book.css").c_str());
  ChooseExternalStyleSheet(again, {});
  EXPECT_TRUE(WriteExternalStyleSheet(again));
  EXPECT_EQ(ReadBytes(out / "book.css"), "/* The style sheets of book.html, gathered by Kestrane */\noriginal\n\n");
  EXPECT_EQ(ReadBytes(out / "site.css"), "original");
}

// A downloaded manual's contents page decides the CSS file's name; it may never reach a file the user keeps.
TEST(ExternalStyleSheetNameTest, HostileNamesFallBackToTheDerivedName) {
  TempDir home;
  home.Write("manual/.bashrc", "p{}");
  home.Write("manual/.ssh/authorized_keys", "p{}");
  home.Write("manual/style.CSS", "p{}");
  home.Write("manual/theme.css", "p{}");
  home.Write("manual/sub/a.css", "p{}");
  home.Write("manual/sub/.a.css", "p{}");
  home.Write("victim", "keep");
  home.Write(".bashrc", "keep");
  std::filesystem::create_directory(home / "sub");
  std::filesystem::create_symlink(home / "victim", home / "theme.css");  // planted in the output folder
  std::filesystem::create_directory_symlink(home / "manual", home / "linked");
  struct Case {
    std::string href, name;
  };
  // The first two names are not .css files and .a.css starts with a dot, so they fall back to the
  // derived name. The extension check ignores case, and a query is cut off before the name is
  // judged, so theme.css?2022.1 meets the same link as theme.css.
  const Case cases[] = {
      {".bashrc", "book.css"},          {".ssh/authorized_keys", "book.css"},
      {"style.CSS", "style.CSS"},       {"theme.css", "book.css"},  // a symbolic link stands there
      {"theme.css?2022.1", "book.css"}, {"sub/a.css", "a.css"},     // the last step only
      {"./sub/a.css", "a.css"},         {"../manual/sub/a.css", "a.css"},
      {"sub/.a.css", "book.css"},       {"sub/", "book.css"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    StyleHarvest toc;
    SetHarvestMode(toc, MergeMode::TableOfContents);
    DeriveCssFileName(toc, home / "book.html");
    HarvestSheetsFor({Linked(c.href)}, home / "manual", JobWithCss(CssMode::External), toc);
    ChooseExternalStyleSheet(toc, {});
    EXPECT_EQ(toc.cssFileName, c.name);
    // The rows share one output folder, so later rows find the book.css or a.css of earlier ones
    // and must still be able to write there.
    ASSERT_TRUE(WriteExternalStyleSheet(toc));
  }
  // Writing through the planted theme.css link would have changed this file.
  EXPECT_EQ(ReadBytes(home / "victim"), "keep");
  EXPECT_EQ(ReadBytes(home / ".bashrc"), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(home / "theme.css"));

  // A folder of the sheet's name in the output folder is never on the way: the file goes beside the merged file.
  StyleHarvest toc;
  SetHarvestMode(toc, MergeMode::TableOfContents);
  DeriveCssFileName(toc, home / "book.html");
  HarvestSheetsFor({Linked("sub/a.css")}, home / "manual", JobWithCss(CssMode::External), toc);
  std::filesystem::remove_all(home / "sub");
  // Now sub in the output folder leads to the source sheets. Keeping the folder part of the href
  // would write over the sheet that was just read.
  std::filesystem::create_directory_symlink(home / "manual/sub", home / "sub");
  ChooseExternalStyleSheet(toc, {});
  EXPECT_EQ(toc.cssFilePath, home / "a.css");
  ASSERT_TRUE(WriteExternalStyleSheet(toc));
  EXPECT_EQ(ReadBytes(home / "manual/sub/a.css"), "p{}");
}

// The merged file is written between the choice and the CSS file: a file of the user's that came meanwhile stays.
TEST(ExternalStyleSheetNameTest, AFileThatCameAfterTheChoiceIsKept) {
  TempDir out;
  StyleHarvest harvest;
  DeriveCssFileName(harvest, out / "book.html");
  // The entry is set directly, so there is text to write without harvesting a page.
  std::get<PageStyleEntries>(harvest.texts).entries = {"p{}"};
  ChooseExternalStyleSheet(harvest, {});
  ASSERT_EQ(harvest.cssFilePath, out / "book.css");
  out.Write("book.css", "the user's own");
  std::string error;
  // The path was free when it was chosen, so the write has to look again. It fails, gives its
  // reason through the optional pointer and leaves the file alone.
  EXPECT_FALSE(WriteExternalStyleSheet(harvest, &error));
  EXPECT_EQ(error, "a file that Kestrane did not write stands there");
  EXPECT_EQ(ReadBytes(out / "book.css"), "the user's own");
}

// The first line names the merged file inside one comment on one line, whatever the name holds.
TEST(CssFileFirstLineTest, NamesTheMergedFileInOneCommentOnOneLine) {
  struct Case {
    std::string_view name, line;
  };
  // A comment end inside the name is split by a backslash, and each line break becomes a question
  // mark. A lone star needs no change, because a comma follows it, not a slash.
  const Case cases[] = {
      {"guide.html", "/* The style sheets of guide.html, gathered by Kestrane */"},
      {"my \"book\".html", "/* The style sheets of my \"book\".html, gathered by Kestrane */"},
      {"a*/b.html", "/* The style sheets of a*\\/b.html, gathered by Kestrane */"},
      {"two\nlines\r.html", "/* The style sheets of two?lines?.html, gathered by Kestrane */"},
      {"*", "/* The style sheets of *, gathered by Kestrane */"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CssFileFirstLine(c.name), c.line);
    EXPECT_TRUE(IsCssFileFirstLine(c.line));
  }
  // The right beginning and ending are not enough: the fourth line has both, but its comment
  // closes in the middle and a rule follows. A leading space also rules a line out.
  for (std::string_view line : {"", "p { margin: 0 }", "/* The style sheets of guide.html */",
                                "/* The style sheets of a */ p{} /*, gathered by Kestrane */",
                                " /* The style sheets of guide.html, gathered by Kestrane */"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(IsCssFileFirstLine(line));
  }
}

TEST_F(StyleHarvestTest, ASheetIsItsHrefUpToQueryOrFragmentAndOnlyCssIsRead) {
  site.Write("theme.css", "t {}");
  site.Write("secret.txt", "password");
  // The query or fragment is cut before the file is opened, so the first two sheets are found. The
  // text file exists but is refused for its extension, and its content must not reach the output.
  HarvestSheetsFor({Linked("theme.css?2022.1"), Linked("one.css#x"), Linked("secret.txt"), Linked("missing.css?v=1")},
                   site.path(), JobWithCss(CssMode::External), harvest);
  EXPECT_EQ(StylePart(harvest), "t {}\n\np { color: red }\n\n\n");
  // Problems keep the order of the sheets, and their paths come without the query.
  ASSERT_EQ(harvest.problems.size(), 2u);
  EXPECT_EQ(harvest.problems[0].path, site / "secret.txt");
  EXPECT_EQ(harvest.problems[0].kind, FileProblem::Kind::NotStyleSheet);
  EXPECT_EQ(harvest.problems[1].path, site / "missing.css");
  EXPECT_EQ(harvest.problems[1].kind, FileProblem::Kind::CannotOpen);
  // The reason is the system's own error text, so this wording depends on the platform.
  EXPECT_EQ(harvest.problems[1].reason, "No such file or directory");
}

}  // namespace
}  // namespace kestrane
