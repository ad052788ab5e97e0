/*
 * Runs whole merges over small sites written to a temporary folder and compares the output files
 * byte for byte, along with the report and the progress messages. Most tests write their pages
 * first, then merge through the fixture, which ties the job to a recording notifier. The last one
 * merges a generated manual and parses the result again to follow its links.
 */
#include "engine/toc_merge.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "bench/manual_generator.h"
#include "engine/html/document.h"
#include "tests/support/test_support.h"

namespace kestrane {
namespace {

using testing::ReadBytes;
using testing::RecordingNotifier;
using testing::TempDir;

// GoogleTest builds a new fixture for each test, so files and recorded messages never carry over
// between tests, but they do add up over several merges within one.
class TocMergeTest : public ::testing::Test {
 protected:
  TempDir site;
  RecordingNotifier notifier;

  MergeReport Merge(const std::string& toc, int cssMode = kCssInternal, const std::string& output = "out/book.html") {
    MergeJob job;
    job.notifyWindow = &notifier;
    job.cssMode = cssMode;
    // The output folder is made before the merge runs, so it exists even when the merge then
    // writes nothing.
    std::filesystem::create_directories(std::filesystem::path(site / output).parent_path());
    return MergeFromToc(job, site / toc, site / output);
  }
};

// Four links name two distinct pages, so the report has 4 steps but 2 pages. The repeated link to
// a.htm and the Next link each count as a step without adding a page again.
TEST_F(TocMergeTest, EveryLinkIsAStepAndEveryPageIsTakenOnce) {
  site.Write("toc.html", "<title>T</title><a href=a.htm>A</a><a href=b.htm>B</a><a href=a.htm>A again</a>"
                         "<a href=b.htm>Next</a>");
  site.Write("a.htm", "<p>a <a href=b.htm>b</a>");
  site.Write("b.htm", "<p>b <a href=a.htm>a</a>");
  const MergeReport report = Merge("toc.html");
  EXPECT_TRUE(report.written);
  EXPECT_EQ(report.steps, 4u);
  EXPECT_EQ(report.pages, 2u);
  std::vector<RecordingNotifier::Message> expected;
  // One message per step, in order: the total of 4 stays the same while the index runs from 0 to
  // 3.
  for (std::int64_t i = 0; i < 4; ++i) expected.push_back({WM_MERGE_PROGRESS, 4, i});
  EXPECT_EQ(notifier.messages(), expected);
  EXPECT_EQ(ReadBytes(site / "out/book.html"),
            "<HTML>\n<HEAD>\n<TITLE>T</TITLE>\n\n</HEAD>\n<BODY>"
            "<A href=#a.htm>A</A><A href=#b.htm>B</A><A href=#a.htm>A again</A>\n"  // the Next link is gone
            "\n<a name=\"a.htm\"></a><P>a <A href=#b.htm>b</A>\n</P>\n<HR>"         // forward links find their page
            "\n<a name=\"b.htm\"></a><P>b <A href=a.htm>a</A>\n</P>\n<HR>"          // backward ones keep the file
            "</BODY>\n</HTML>");
}

TEST_F(TocMergeTest, AContentsPageThatCannotBeOpenedWritesNothing) {
  const MergeReport report = Merge("missing.html", kCssExternal);
  EXPECT_FALSE(report.written);
  EXPECT_EQ(report.problems, (std::vector<FileProblem>{{site / "missing.html", FileProblem::Kind::CannotOpen}}));
  // The empty "out" folder comes from the fixture's helper, not from the merge.
  EXPECT_EQ(site.List(), std::vector<std::string>{"out"});
  EXPECT_TRUE(std::filesystem::is_empty(site / "out"));
  EXPECT_TRUE(notifier.messages().empty());
}

TEST_F(TocMergeTest, AContentsPageWithoutABodyOrTooDeepStillGivesADocument) {
  site.Write("frames.html", "<title>Framed</title><style>p{}</style><script>s();</script>"
                            "<frameset><frame src=a.htm></frameset>");
  EXPECT_TRUE(Merge("frames.html").written);
  EXPECT_EQ(ReadBytes(site / "out/book.html"),
            "<HTML>\n<HEAD>\n<TITLE>Framed</TITLE>\n\n<STYLE ID=\"\" TYPE=\"\">\n<!--\np{}\n\n-->\n</STYLE>\n"
            "\n<SCRIPT TYPE=\"\">\ns();\n</SCRIPT>\n\n</HEAD>\n<BODY></BODY>\n</HTML>");

  std::string deep = "<title>Deep</title>";
  // With 20000 nested elements the page is reported as CannotParse, yet a document is still
  // written. Even its title is lost: the expected TITLE is empty, not "Deep".
  for (int i = 0; i < 20000; ++i) deep += "<div>";
  site.Write("deep.html", deep);
  const MergeReport report = Merge("deep.html");
  EXPECT_TRUE(report.written);
  EXPECT_EQ(report.problems, (std::vector<FileProblem>{{site / "deep.html", FileProblem::Kind::CannotParse}}));
  EXPECT_EQ(ReadBytes(site / "out/book.html"),
            "<HTML>\n<HEAD>\n<TITLE></TITLE>\n\n</HEAD>\n<BODY></BODY>\n</HTML>");
  // The notifier has gathered messages over both merges, so this also covers the frames page: its
  // frame source does not count as a step.
  EXPECT_TRUE(notifier.messages().empty());
}

TEST_F(TocMergeTest, TheExternalSheetTakesTheNameOfTheSheetReadButNeverItsPlace) {
  site.Write("toc.html", "<link rel=stylesheet href=site.css><a href=a.htm>A</a>");
  site.Write("site.css", "body { margin: 0 }");
  site.Write("a.htm", "<p>a");
  ASSERT_TRUE(Merge("toc.html", kCssExternal).written);
  // The written sheet ends in two newlines that the source lacks, which also tells the two apart
  // below.
  EXPECT_EQ(ReadBytes(site / "out/site.css"), "body { margin: 0 }\n\n");
  EXPECT_NE(ReadBytes(site / "out/book.html").find("href=\"site.css\""), std::string::npos);

  // Merged into the contents page's own folder, the sheet's name would be the sheet itself.
  ASSERT_TRUE(Merge("toc.html", kCssExternal, "book.html").written);
  // The source sheet must keep its exact bytes; the merged one takes its name from the output
  // instead, book.html giving book.css.
  EXPECT_EQ(ReadBytes(site / "site.css"), "body { margin: 0 }");
  EXPECT_EQ(ReadBytes(site / "book.css"), "body { margin: 0 }\n\n");
  EXPECT_NE(ReadBytes(site / "book.html").find("href=\"book.css\""), std::string::npos);
}

// In the merged manual every contents link and every forward reference jumps to an anchor inside the file.
TEST_F(TocMergeTest, EveryRewrittenLinkFindsItsAnchor) {
  const bench::Manual manual = bench::WriteManual(site.path(), {30, 2000, 3});
  MergeJob job;
  ASSERT_TRUE(MergeFromToc(job, manual.contentsPath, site / "merged.html").written);
  const std::string merged = ReadBytes(site / "merged.html");
  html::ParseResult parsed = html::ParseHtmlText(merged);
  ASSERT_TRUE(parsed.document.has_value());
  std::size_t jumps = 0;
  for (const html::LinkElement& link : parsed.document->Links()) {
    // Links that leave the file are skipped; only those starting with '#' must have an anchor.
    if (link.href.empty() || link.href[0] != '#') continue;
    ++jumps;
    // Dropping the '#' gives the anchor's name: "#a.htm" needs an anchor named "a.htm".
    EXPECT_NE(merged.find("<a name=\"" + link.href.substr(1) + "\"></a>"), std::string::npos) << link.outerHtml;
  }
  // Without this lower bound the loop would pass even if no link had been rewritten.
  EXPECT_GE(jumps, 30u);  // at least the contents links
  EXPECT_EQ(merged.find(">Next<"), std::string::npos);
  EXPECT_EQ(merged.find(">Previous<"), std::string::npos);
}

}  // namespace
}  // namespace kestrane
