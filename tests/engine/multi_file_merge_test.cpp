/*
 * Merges lists of small pages in a temporary folder and compares what lands on disk with what is
 * expected. The fixture writes two pages and the style sheet both link before each test, and a
 * test may add pages of its own. Its merge helper then runs the list through the engine, and the
 * test checks the output file, the report and the progress messages. Several expected texts are
 * complete files, so even a changed line break in the merged document fails a test.
 */
#include "engine/multi_file_merge.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/test_support.h"

namespace kestrane {
namespace {

using testing::ReadBytes;
using testing::RecordingNotifier;
using testing::TempDir;

class MultiFileMergeTest : public ::testing::Test {
 protected:
  TempDir site;
  RecordingNotifier notifier;

  // Names are taken relative to the temporary folder and keep their order and duplicates, since
  // the first page supplies the title and a file listed twice is merged twice.
  MergeReport Merge(std::vector<std::string> names, int cssMode = kCssInternal, std::string output = "out/book.html") {
    MergeJob job;
    for (const std::string& name : names) job.inputFiles.push_back(site / name);
    job.notifyWindow = &notifier;
    job.cssMode = cssMode;
    return MergeFileList(job, site / output);
  }

  std::string Output(std::string_view name = "out/book.html") const { return ReadBytes(site / name); }

  void SetUp() override {
    site.Write("out/.keep", "");
    // The sheet ends in CR LF on purpose: the merged text is expected to hold a plain LF there.
    site.Write("site.css", "body { margin: 0 }\r\n");
    // The centred bar holds nothing but navigation links and a separator, and a plain rule follows
    // it, so only the heading should be left of this body.
    site.Write("a.html",
               "<title>Guide | One</title><link rel=stylesheet href=site.css><style>h1{}</style>"
               "<script>var x;</script><div class=center><small><a href=toc.html>Contents</a> | "
               "<a href=b.html>Next</a></small></div><hr><h1>One</h1>");
    // Here a navigation link sits inside a sentence: the link goes and "Back to " stays. The rule
    // with a class must survive, unlike the plain one in the other page.
    site.Write("b.html",
               "<title>Two</title><link rel=stylesheet href=site.css><style>h1{}</style><script>var x;</script>"
               "<p>Back to <a href=a.html>Previous</a></p><hr class=wide><a href=a.html>Previous</a>");
  }
};

TEST_F(MultiFileMergeTest, JoinsTheBodiesAndGathersTheHeads) {
  const MergeReport report = Merge({"a.html", "b.html"});
  EXPECT_TRUE(report.written);
  EXPECT_TRUE(report.problems.empty());
  // The sheet both pages link appears once, while the inline style and script, though identical in
  // both, appear once for each page. The title comes from the first page and loses its " | ",
  // giving GuideOne.
  EXPECT_EQ(Output(),
            "<HTML>\n<HEAD>\n<TITLE>GuideOne</TITLE>\n"
            "\n<STYLE ID=\"\" TYPE=\"\">\n<!--\nbody { margin: 0 }\n\n\n-->\n</STYLE>\n"
            "\n<STYLE ID=\"\" TYPE=\"\">\n<!--\nh1{}\n\n-->\n</STYLE>\n\n"
            "\n<STYLE ID=\"\" TYPE=\"\">\n<!--\nh1{}\n\n-->\n</STYLE>\n\n"
            "\n<SCRIPT TYPE=\"\">\nvar x;\n</SCRIPT>\n"
            "\n<SCRIPT TYPE=\"\">\nvar x;\n</SCRIPT>\n"
            "\n</HEAD>\n<BODY>"
            "<H1>One</H1>\n\n<HR>"
            "<P>Back to </P><HR class=wide>\n\n<HR>"
            "</BODY>\n</HTML>");
  EXPECT_EQ(report.bytesWritten, Output().size());
  // The second value is the number of listed files and the third the index of the current one,
  // counted from 0.
  EXPECT_EQ(notifier.messages(), (std::vector<RecordingNotifier::Message>{{WM_MERGE_PROGRESS, 2, 0},
                                                                          {WM_MERGE_PROGRESS, 2, 1}}));
}

TEST_F(MultiFileMergeTest, ExternalSheetBesideTheOutput) {
  ASSERT_TRUE(Merge({"b.html", "a.html"}, kCssExternal).written);
  // The linked sheet comes first and once, then one h1{} for each page. The sheet is named after
  // the output, so book.html gets book.css beside it and links it by its bare name.
  EXPECT_EQ(ReadBytes(site / "out/book.css"), "body { margin: 0 }\n\nh1{}\n\nh1{}\n\n");
  const std::string output = Output();
  EXPECT_NE(output.find("<TITLE>Two</TITLE>\n\n<link type=\"text/css\" rel=\"stylesheet\" href=\"book.css\">\n"
                        "\n<SCRIPT TYPE=\"\">"),
            std::string::npos);
  EXPECT_EQ(output.find("<STYLE"), std::string::npos);
}

TEST_F(MultiFileMergeTest, AnEmptyListStillWritesADocumentAndItsSheet) {
  const MergeReport report = Merge({}, kCssExternal);
  EXPECT_TRUE(report.written);
  EXPECT_EQ(Output(),
            "<HTML>\n<HEAD>\n<TITLE></TITLE>\n\n<link type=\"text/css\" rel=\"stylesheet\" href=\"book.css\">\n"
            "\n</HEAD>\n<BODY></BODY>\n</HTML>");
  EXPECT_EQ(ReadBytes(site / "out/book.css"), "");
  EXPECT_TRUE(notifier.messages().empty());
}

TEST_F(MultiFileMergeTest, PagesThatCannotBeReadOrParsedAreReportedAndTheRunGoesOn) {
  site.Write("frames.html", "<title>Frames</title><script>f();</script><frameset><frame src=a.html></frameset>");
  std::string deep;
  // Ten thousand unclosed elements nest too deeply to be parsed, so this page opens but is
  // reported as CannotParse.
  for (int i = 0; i < 10000; ++i) deep += "<div>";
  site.Write("deep.html", deep);
  site.Write("c.html", "<title>Three</title>Three");

  const MergeReport report = Merge({"missing.html", "frames.html", "deep.html", "c.html"});
  EXPECT_TRUE(report.written);
  // Problems keep the order of the list. The frameset page is not among them, although it adds no
  // body.
  EXPECT_EQ(report.problems, (std::vector<FileProblem>{{site / "missing.html", FileProblem::Kind::CannotOpen},
                                                       {site / "deep.html", FileProblem::Kind::CannotParse}}));
  // The unreadable first file gives the empty title and a separator; the frameset gives its script, no body.
  EXPECT_EQ(Output(),
            "<HTML>\n<HEAD>\n<TITLE></TITLE>\n\n<SCRIPT TYPE=\"\">\nf();\n</SCRIPT>\n\n</HEAD>\n<BODY>"
            "\n<HR>Three\n\n<HR></BODY>\n</HTML>");
  // Progress counts listed files, not merged ones: the two that fail are announced as well.
  EXPECT_EQ(notifier.messages().size(), 4u);
}

TEST_F(MultiFileMergeTest, TheSameFileTwiceIsMergedTwiceWithItsLinkedSheetOnce) {
  ASSERT_TRUE(Merge({"b.html", "b.html"}).written);
  const std::string output = Output();
  // Equal first and last positions rule out a second copy of the sheet, although the page linking
  // it is merged twice.
  EXPECT_EQ(output.find("body { margin: 0 }"), output.rfind("body { margin: 0 }"));
  EXPECT_NE(output.find("<P>Back to </P><HR class=wide>\n\n<HR><P>Back to </P><HR class=wide>\n\n<HR></BODY>"),
            std::string::npos);
}

TEST_F(MultiFileMergeTest, BytesOfEitherEncodingComeBackUnchanged) {
  // These bytes are not valid UTF-8 and must pass through as they are. The character written as
  // &#x4E00; has no single-byte form, so it stays a reference, in decimal: 0x4E00 is 19968.
  site.Write("latin.html", "<title>Caf\xE9</title><p>\x80 \x81 \x9D \xFF &#x4E00; \xE9</p>");
  // The byte order mark is dropped, while the UTF-8 bytes stay, even though the merged file then
  // holds both encodings.
  site.Write("utf8.html", "\xEF\xBB\xBF<p>caf\xC3\xA9 \xE4\xB8\x80</p>");
  ASSERT_TRUE(Merge({"latin.html", "utf8.html"}).written);
  EXPECT_EQ(Output(),
            "<HTML>\n<HEAD>\n<TITLE>Caf\xE9</TITLE>\n\n</HEAD>\n<BODY>"
            "<P>\x80 \x81 \x9D \xFF &#19968; \xE9</P>\n\n<HR>"
            "<P>caf\xC3\xA9 \xE4\xB8\x80</P>\n\n<HR></BODY>\n</HTML>");
}

TEST_F(MultiFileMergeTest, AReadOnlyOutputIsNotReplaced) {
  const std::string output = site.Write("out/book.html", "precious");
  // Only the file's mode changes, not its folder's. POSIX lets a rename replace a read-only file
  // in a writable folder, so the merge has to respect the mode itself.
  ASSERT_EQ(::chmod(output.c_str(), 0444), 0);
  const MergeReport report = Merge({"a.html"});
  EXPECT_FALSE(report.written);
  EXPECT_EQ(report.Result(), 1);
  EXPECT_EQ(Output(), "precious");
}

}  // namespace
}  // namespace kestrane
