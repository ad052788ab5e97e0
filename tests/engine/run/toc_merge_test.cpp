#include "engine/run/toc_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/html/document.h"
#include "engine/load/style_harvest.h"
#include "tests/engine/reference_merge.h"
#include "tests/support/manual_generator.h"
#include "tests/support/test_support.h"

namespace kestrane {
namespace {

#define META "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"

using testing::ReadBytes;
using testing::RecordingObserver;
using testing::TempDir;

class TocMergeTest : public ::testing::Test {
 protected:
  TempDir site;
  RecordingObserver observer;

  MergeReport Merge(const std::string& toc, CssMode cssMode = CssMode::Internal,
                    const std::string& output = "out/book.html") {
    MergeJob job;
    job.observer = &observer;
    job.request.mode = MergeMode::TableOfContents;
    job.request.contentsPath = site / toc;
    job.request.outputPath = site / output;
    job.request.cssMode = cssMode;
    std::filesystem::create_directories(std::filesystem::path(site / output).parent_path());
    return MergeFromToc(job);
  }
};

TEST_F(TocMergeTest, EveryLinkIsAStepAndEveryPageIsTakenOnce) {
  site.Write("toc.html",
             "<title>T</title><a href=a.htm>A</a><a href=b.htm>B</a><a href=a.htm>A again</a>"
             "<a href=b.htm>Next</a>");
  site.Write("a.htm", "<p>a <a href=b.htm>b</a>");
  site.Write("b.htm", "<p>b <a href=a.htm>a</a>");
  const MergeReport report = Merge("toc.html");
  EXPECT_TRUE(report.written);
  EXPECT_EQ(report.steps, 4u);
  EXPECT_EQ(report.pages, 2u);
  EXPECT_EQ(observer.calls(), (std::vector<std::string>{"step 0/4 " + site / "a.htm", "step 1/4 " + site / "b.htm",
                                                        "step 2/4", "step 3/4"}));
  EXPECT_EQ(ReadBytes(site / "out/book.html"),
            "<HTML>\n<HEAD>\n"
            "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
            "<TITLE>T</TITLE>\n\n</HEAD>\n<BODY>"
            "<A href=#a.htm>A</A><A href=#b.htm>B</A><A href=#a.htm>A again</A>\n"  // the Next link is gone
            "\n<a name=\"a.htm\"></a><P>a <A href=#b.htm>b</A>\n</P>\n<HR>"         // forward links find their page
            "\n<a name=\"b.htm\"></a><P>b <A href=a.htm>a</A>\n</P>\n<HR>"          // backward ones keep the file
            "</BODY>\n</HTML>");
}

TEST_F(TocMergeTest, AContentsPageThatCannotBeOpenedWritesNothing) {
  const MergeReport report = Merge("missing.html", CssMode::External);
  EXPECT_FALSE(report.written);
  EXPECT_EQ(
      report.problems,
      (std::vector<FileProblem>{{site / "missing.html", FileProblem::Kind::CannotOpen, "No such file or directory"}}));
  EXPECT_EQ(report.writeError, "the contents page cannot be read");
  EXPECT_EQ(site.List(), std::vector<std::string>{"out"});
  EXPECT_TRUE(std::filesystem::is_empty(site / "out"));
  EXPECT_TRUE(observer.calls().empty());
}

TEST_F(TocMergeTest, AContentsPageWithoutABodyOrTooDeepStillGivesADocument) {
  site.Write("frames.html",
             "<title>Framed</title><style>p{}</style><script>s();</script>"
             "<frameset><frame src=a.htm></frameset>");
  EXPECT_TRUE(Merge("frames.html").written);
  EXPECT_EQ(ReadBytes(site / "out/book.html"),
            "<HTML>\n<HEAD>\n"
            "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
            "<TITLE>Framed</TITLE>\n\n<STYLE ID=\"\" TYPE=\"\">\n<!--\np{}\n\n-->\n</STYLE>\n"
            "\n<SCRIPT TYPE=\"\">\ns();\n</SCRIPT>\n\n</HEAD>\n<BODY></BODY>\n</HTML>");

  std::string deep = "<title>Deep</title>";
  for (int i = 0; i < 20000; ++i) deep += "<div>";
  site.Write("deep.html", deep);
  const MergeReport report = Merge("deep.html");
  EXPECT_TRUE(report.written);
  EXPECT_EQ(report.problems,
            (std::vector<FileProblem>{{site / "deep.html", FileProblem::Kind::CannotParse, "too deep to parse"}}));
  EXPECT_EQ(ReadBytes(site / "out/book.html"),
            "<HTML>\n<HEAD>\n"
            "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
            "<TITLE></TITLE>\n\n</HEAD>\n<BODY></BODY>\n</HTML>");
  EXPECT_TRUE(observer.calls().empty());
}

TEST_F(TocMergeTest, TheExternalSheetTakesTheNameOfTheSheetReadButNeverItsPlace) {
  site.Write("toc.html", "<link rel=stylesheet href=site.css><a href=a.htm>A</a>");
  site.Write("site.css", "body { margin: 0 }");
  site.Write("a.htm", "<p>a");
  ASSERT_TRUE(Merge("toc.html", CssMode::External).written);
  EXPECT_EQ(ReadBytes(site / "out/site.css"),
            "/* The style sheets of book.html, gathered by Kestrane */\nbody { margin: 0 }\n\n");
  EXPECT_NE(ReadBytes(site / "out/book.html").find("href=\"site.css\""), std::string::npos);

  // Merged into the contents page's own folder, the sheet's name would be the sheet itself.
  ASSERT_TRUE(Merge("toc.html", CssMode::External, "book.html").written);
  EXPECT_EQ(ReadBytes(site / "site.css"), "body { margin: 0 }");
  EXPECT_EQ(ReadBytes(site / "book.css"),
            "/* The style sheets of book.html, gathered by Kestrane */\nbody { margin: 0 }\n\n");
  EXPECT_NE(ReadBytes(site / "book.html").find("href=\"book.css\""), std::string::npos);
}

// A downloaded manual's contents page names its own sheet, often in folders; the CSS file takes only the last step
// of that name and goes directly into the output folder, where it replaces no file that a merge did not write: it
// takes the derived name then, and when that is taken too the sheets go into the merged file.
TEST(TocMergeCssFileTest, TheCssFileGoesDirectlyIntoTheOutputFolderAndReplacesNoFileOfTheUsers) {
  constexpr std::string_view kFirstLine = "/* The style sheets of guide.html, gathered by Kestrane */\n";
  struct Case {
    std::string href;
    std::vector<std::string> usersFiles;  // in the output folder
    std::string written;                  // the CSS file's name; "" for the sheets inline
  };
  const Case cases[] = {
      {"projects/site/main.css", {"projects/site/main.css"}, "main.css"},
      {"projects//site/main.css", {"projects/site/main.css"}, "main.css"},
      {"main.css?x", {"projects/site/main.css"}, "main.css"},
      {"projects/site/main.css", {"projects/site/main.css", "main.css"}, "guide.css"},
      {"main.css?x", {"projects/site/main.css", "main.css"}, "guide.css"},
      {"projects/site/main.css", {"projects/site/main.css", "main.css", "guide.css"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href + " -> " + (c.written.empty() ? "inline" : c.written));
    TempDir home;
    home.Write("manual/toc.html", "<link rel=stylesheet href=\"" + c.href + "\"><a href=a.htm>A</a>");
    home.Write("manual/" + std::string(FilePartOfHref(c.href)), "p { margin: 0 }");
    home.Write("manual/a.htm", "<p>a");
    for (const std::string& name : c.usersFiles) home.Write(name, "the user's own " + name);
    MergeJob job;
    job.request.mode = MergeMode::TableOfContents;
    job.request.contentsPath = home / "manual/toc.html";
    job.request.outputPath = home / "guide.html";
    job.request.cssMode = CssMode::External;
    const MergeReport report = MergeFromToc(job);
    ASSERT_TRUE(report.written);
    EXPECT_EQ(report.Result(), 0);
    for (const std::string& name : c.usersFiles) EXPECT_EQ(ReadBytes(home / name), "the user's own " + name);

    std::vector<std::string> expectedList = {"guide.html", "manual"};
    for (const std::string& name : c.usersFiles)
      if (name.find('/') == std::string::npos) expectedList.push_back(name);
    if (!c.written.empty()) expectedList.push_back(c.written);
    expectedList.push_back("projects");
    std::sort(expectedList.begin(), expectedList.end());
    EXPECT_EQ(home.List(), expectedList);
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(home / "projects"),
                            std::filesystem::recursive_directory_iterator()),
              2);  // only the user's site/ and main.css

    const std::string merged = ReadBytes(home / "guide.html");
    if (c.written.empty()) {
      EXPECT_EQ(merged.find("<link"), std::string::npos);
      EXPECT_NE(merged.find("<STYLE ID=\"\" TYPE=\"\">\n<!--\np { margin: 0 }\n\n\n-->\n</STYLE>"), std::string::npos)
          << merged;
      EXPECT_EQ(report.cssFilesInTheWay, (std::vector<std::string>{home / "main.css", home / "guide.css"}));
    } else {
      EXPECT_EQ(ReadBytes(home / c.written), std::string(kFirstLine) + "p { margin: 0 }\n\n");
      EXPECT_NE(merged.find("<link type=\"text/css\" rel=\"stylesheet\" href=\"" + c.written + "\">"),
                std::string::npos)
          << merged;
      EXPECT_TRUE(report.cssFilesInTheWay.empty());
    }
  }
}

// Any merge's CSS file counts as one that a merge may replace: running again takes the same name.
TEST_F(TocMergeTest, ARunAgainReplacesItsOwnCssFile) {
  site.Write("toc.html", "<link rel=stylesheet href=css/site.css><a href=a.htm>A</a>");
  site.Write("css/site.css", "p { margin: 0 }");
  site.Write("a.htm", "<p>a");
  struct Case {
    std::string output, cssFile, firstLine;
  };
  const Case cases[] = {
      {"out/book.html", "out/site.css", "/* The style sheets of book.html, gathered by Kestrane */\n"},
      // The CSS file of another merge's is replaced as well.
      {"out/other.html", "out/site.css", "/* The style sheets of other.html, gathered by Kestrane */\n"},
      {"out/book.html", "out/site.css", "/* The style sheets of book.html, gathered by Kestrane */\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    site.Write("css/site.css", "p { margin: 0 } /* " + c.output + " */");
    ASSERT_TRUE(Merge("toc.html", CssMode::External, c.output).written);
    EXPECT_EQ(ReadBytes(site / c.cssFile), c.firstLine + "p { margin: 0 } /* " + c.output + " */\n\n");
  }
  site.Write("out/site.css", "the user's own");
  site.Write("out/book.css", "/* The style sheets of x.html, gathered by Kestrane */\nold");
  const MergeReport report = Merge("toc.html", CssMode::External);
  EXPECT_EQ(report.Result(), 0);
  EXPECT_EQ(ReadBytes(site / "out/site.css"), "the user's own");
  EXPECT_EQ(ReadBytes(site / "out/book.css"),
            "/* The style sheets of book.html, gathered by Kestrane */\np { margin: 0 } /* out/book.html */\n\n");
  EXPECT_NE(ReadBytes(site / "out/book.html").find("href=\"book.css\""), std::string::npos);
}

// A contents link can name any file; only HTML pages are read. The others keep their anchor and an empty page.
TEST_F(TocMergeTest, OnlyHtmlPagesAreRead) {
  site.Write("secret", "root:x:0:0");
  site.Write("picture.png", "\x89PNG");
  site.Write("a.HTML", "<p>a");
  site.Write("b.xhtml", "<p>b");
  site.Write("toc.html",
             "<a href=secret>1</a><a href=picture.png>2</a><a href=a.HTML>3</a><a href=b.xhtml>4</a>"
             "<a href=a.HTML#part>5</a>");
  const MergeReport report = Merge("toc.html");
  ASSERT_TRUE(report.written);
  const std::string output = ReadBytes(site / "out/book.html");
  EXPECT_EQ(output.find("root:x"), std::string::npos);
  EXPECT_EQ(output.find("PNG"), std::string::npos);
  EXPECT_NE(output.find("\n<a name=\"secret\"></a>\n<HR>\n<a name=\"picture.png\"></a>\n<HR>\n<a name=\"a.HTML\"></a>"
                        "<P>a\n</P>\n<HR>\n<a name=\"b.xhtml\"></a><P>b\n</P>\n<HR>"),
            std::string::npos)
      << output;
  EXPECT_EQ(report.problems, (std::vector<FileProblem>{{site / "secret", FileProblem::Kind::NotHtmlPage, ""},
                                                       {site / "picture.png", FileProblem::Kind::NotHtmlPage, ""},
                                                       {site / "a.HTML#part", FileProblem::Kind::NotHtmlPage, ""}}));
}

// Each page taken rewrites its name over the whole merged text; names hidden in names can grow it a byte per
// occurrence per page. Past the limit the run stops and writes nothing.
TEST_F(TocMergeTest, AContentsPageThatGrowsTheTextWithoutBoundStops) {
  std::string toc = "<p>" + std::string(5000, 'x') + "</p>";
  std::string name = "x";
  for (int i = 0; i < 40; ++i) {
    toc.append("<a href=\"").append(name).append("\">l</a>");
    name = "#" + name;
  }
  site.Write("toc.html", toc);
  MergeJob job;
  job.request.mode = MergeMode::TableOfContents;
  job.request.contentsPath = site / "toc.html";
  job.request.outputPath = site / "book.html";
  job.tuning.growthAllowanceBytes = 100000;
  const MergeReport report = MergeFromToc(job);
  EXPECT_FALSE(report.written);
  EXPECT_EQ(report.writeError, kGrowthRefusal);
  EXPECT_EQ(ReadBytes(site / "book.html"), "<missing>");

  job.tuning.growthAllowanceBytes = 1 << 20;  // the same run within its limit
  EXPECT_TRUE(MergeFromToc(job).written);
}

// Names inside names over a text of the letter they end in make every pass read the whole text: past what the
// passes may read, the run stops and writes nothing, however little the text grew.
TEST_F(TocMergeTest, AContentsPageWhosePassesReadWithoutBoundStops) {
  std::string toc = "<p>" + std::string(20000, 'x') + "</p>";
  for (int k = 0; k < 300; ++k) toc += "<a href=\"" + std::string(k, '#') + "x\">l</a>";
  site.Write("toc.html", toc);
  MergeJob job;
  job.request.mode = MergeMode::TableOfContents;
  job.request.contentsPath = site / "toc.html";
  job.request.outputPath = site / "book.html";
  job.tuning.growthAllowanceBytes = 1ull << 40;
  job.tuning.workAllowanceBytes = 16 << 20;
  MergeReport report = MergeFromToc(job);
  EXPECT_FALSE(report.written);
  EXPECT_EQ(report.writeError, kWorkRefusal);
  EXPECT_EQ(ReadBytes(site / "book.html"), "<missing>");

  // The work a plain manual's passes do stays far below what they may.
  site.Write("toc.html", "<a href=a.html>A</a> <a href=b.html#s>B</a> <a href=a.html#t>A again</a>");
  site.Write("a.html", "<p id=t>a <a href=b.html>b</a>");
  site.Write("b.html", "<p id=s>b <a href=a.html>Next</a>");
  job.tuning.workAllowanceBytes = 0;
  report = MergeFromToc(job);
  EXPECT_TRUE(report.written) << report.writeError;
}

// Hostile contents pages: names one '#' longer each over a text of the letter they end in, names of one repeated
// byte, and one page under many spellings, which is read each time but counts once toward what was read. Past the
// limit the run stops and writes nothing; within it the merge is the plain one.
TEST_F(TocMergeTest, HostileContentsPagesStopAtTheLimitOrMergeAsThePlainPassesDo) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  ///< the contents page first
    std::uint64_t refusedWith;                               ///< an allowance the run passes; 0: none
  };
  std::string hashes = "<p>" + std::string(20000, 'x') + "</p>";
  for (int k = 0; k < 60; ++k) hashes += "<a href=\"" + std::string(k, '#') + "x\">l</a>";
  std::string runs = "<p>";
  for (int k = 0; k < 3000; ++k) runs += std::string(1 + k % 23, 'a') + " ";
  for (int k = 1; k <= 40; ++k) runs += "<a href=\"" + std::string(k, 'a') + "\">" + std::to_string(k) + "</a>";
  std::string spellings;
  for (int k = 0; k < 40; ++k) {
    std::string spelling = k % 2 == 0 ? "" : "b/../";
    for (int d = 0; d < k / 2; ++d) spelling += "./";
    spellings += "<a href=\"" + spelling + "a.html\">Chapter " + std::to_string(k) + "</a>\n";
  }
  const std::string page = "<p>" + std::string(2000, 'y') + " <a href=a.html>Next</a> <a href=x.html>x</a></p>";
  const Case cases[] = {
      {"runs of '#' before an x", {{"toc.html", hashes}}, 200000},
      {"runs of one byte", {{"toc.html", runs}}, 0},  // the first pass leaves no run for the others
      // 40 copies of the page: more than eight times the page and the contents page, far less than eight times
      // forty pages.
      {"one page under many spellings", {{"toc.html", spellings}, {"a.html", page}, {"b/keep", ""}}, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir pages;
    for (const auto& [name, text] : c.files) pages.Write(name, text);
    MergeJob job;
    job.request.mode = MergeMode::TableOfContents;
    job.request.contentsPath = pages / "toc.html";
    job.request.outputPath = pages / "book.html";
    job.tuning.loaderThreads = 1;
    if (c.refusedWith != 0) {
      job.tuning.growthAllowanceBytes = c.refusedWith;
      const MergeReport refused = MergeFromToc(job);
      EXPECT_FALSE(refused.written);
      EXPECT_EQ(refused.writeError, kGrowthRefusal);
      EXPECT_EQ(ReadBytes(pages / "book.html"), "<missing>");
    }

    job.tuning.growthAllowanceBytes = 64ull << 20;
    ASSERT_TRUE(MergeFromToc(job).written);
    const std::string merged = ReadBytes(pages / "book.html");
    job.request.outputPath = pages / "reference.html";
    ASSERT_TRUE(testing::ReferenceMergeFromToc(job).written);
    EXPECT_TRUE(merged == ReadBytes(pages / "reference.html"));
  }
}

TEST_F(TocMergeTest, AnOutputThatAContentsLinkNamesIsNotWritten) {
  site.Write("toc.html", "<a href=a.htm>A</a><a href=book.htm>B</a>");
  site.Write("a.htm", "<p>a");
  const std::string book = site.Write("book.htm", "<p>an earlier merge");
  const MergeReport report = Merge("toc.html", CssMode::External, "book.htm");
  EXPECT_FALSE(report.written);
  EXPECT_TRUE(report.outputIsInput);
  EXPECT_EQ(ReadBytes(book), "<p>an earlier merge");
  EXPECT_EQ(ReadBytes(site / "book.css"), "<missing>");
}

// A Windows-1252 contents page and a UTF-8 page: everything is written in UTF-8, names and anchors included.
TEST_F(TocMergeTest, PagesOfTwoEncodingsAreMergedInUtf8) {
  site.Write("toc.html", "<title>Caf\xE9</title><a href=u.htm>U</a> <a href=\"caf\xE9.htm\">Caf\xE9</a>");
  site.Write("u.htm", "<p>\xE4\xB8\x80 <a href=\"caf\xC3\xA9.htm\">on</a>");
  site.Write("caf\xE9.htm", "<p>\xE9t\xE9");
  ASSERT_TRUE(Merge("toc.html").written);
  EXPECT_EQ(ReadBytes(site / "out/book.html"),
            "<HTML>\n<HEAD>\n" META
            "<TITLE>Caf\xC3\xA9</TITLE>\n\n</HEAD>\n<BODY>"
            "<A href=#u.htm>U</A> <A href=#caf\xC3\xA9.htm>Caf\xC3\xA9</A>\n"
            "\n<a name=\"u.htm\"></a><P>\xE4\xB8\x80 <A href=#caf\xC3\xA9.htm>on</A>\n</P>\n<HR>"
            "\n<a name=\"caf\xC3\xA9.htm\"></a><P>\xC3\xA9t\xC3\xA9\n</P>\n<HR>"
            "</BODY>\n</HTML>");
}

// A contents page or a page with PLAINTEXT does not take the pages after it for its text when the merged file is
// read back: the links in that text are text (the page names in them rewritten, as everywhere), and a navigation
// link of a later page still goes.
TEST_F(TocMergeTest, PlaintextEndsWithItsPage) {
  site.Write("toc.html", "<a href=a.htm>A</a> <a href=b.htm>B</a><plaintext><a href=a.htm>A</a>");
  site.Write("a.htm", "<p>a<plaintext>\n<a href=b.htm>Next</a>");
  site.Write("b.htm", "<p>b <a href=a.htm>Previous</a>");
  ASSERT_TRUE(Merge("toc.html").written);
  const std::string merged = ReadBytes(site / "out/book.html");
  EXPECT_EQ(merged,
            "<HTML>\n<HEAD>\n" META
            "<TITLE></TITLE>\n\n</HEAD>\n<BODY>"
            "<A href=#a.htm>A</A> <A href=#b.htm>B</A><PRE class=plaintext>&lt;a href=#a.htm&gt;A&lt;/a&gt;\n</PRE>"
            "\n<a name=\"a.htm\"></a><P>a</P><PRE class=plaintext>\n\n&lt;a href=#b.htm&gt;Next&lt;/a&gt;\n</PRE>\n<HR>"
            "\n<a name=\"b.htm\"></a><P>b \n</P>\n<HR></BODY>\n</HTML>");
  html::ParseResult back = html::ParseHtmlText(merged);
  ASSERT_TRUE(back.document.has_value());
  EXPECT_EQ(back.document->Links().size(), 2u);
  EXPECT_EQ(back.document->AttributeValues("a", "name"), (std::vector<std::string>{"a.htm", "b.htm"}));
}

// In the merged manual every contents link and every forward reference jumps to an anchor inside the file.
TEST_F(TocMergeTest, EveryRewrittenLinkFindsItsAnchor) {
  const testing::Manual manual = testing::WriteManual(site.path(), {30, 2000, 3});
  MergeJob job;
  job.request.mode = MergeMode::TableOfContents;
  job.request.contentsPath = manual.contentsPath;
  job.request.outputPath = site / "merged.html";
  ASSERT_TRUE(MergeFromToc(job).written);
  const std::string merged = ReadBytes(site / "merged.html");
  html::ParseResult parsed = html::ParseHtmlText(merged);
  ASSERT_TRUE(parsed.document.has_value());
  std::size_t jumps = 0;
  for (const html::LinkElement& link : parsed.document->Links()) {
    if (link.href.empty() || link.href[0] != '#') continue;
    ++jumps;
    EXPECT_NE(merged.find("<a name=\"" + link.href.substr(1) + "\"></a>"), std::string::npos) << link.outerHtml;
  }
  EXPECT_GE(jumps, 30u);  // at least the contents links
  EXPECT_EQ(merged.find(">Next<"), std::string::npos);
  EXPECT_EQ(merged.find(">Previous<"), std::string::npos);
}

}  // namespace
}  // namespace kestrane
