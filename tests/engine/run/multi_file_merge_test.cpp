/*
 * Runs MergeFileList over small pages written to a temporary folder and compares the merged file,
 * the gathered CSS file and the report with exact expected bytes. A shared fixture writes two
 * linked pages and a style sheet before each test; the tests add pages of their own, merge by
 * names relative to that folder and read the result back from disk. The cases cover how heads and
 * bodies are joined, which encoding and doctype win, what navigation is dropped, and which outputs
 * are refused or fail. Where a page could swallow the ones after it, the merged text is parsed
 * again to prove that a later link is still a link.
 */
#include "engine/run/multi_file_merge.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "engine/html/document.h"
#include "tests/support/test_support.h"

namespace kestrane {
namespace {

using testing::ReadBytes;
using testing::RecordingObserver;
using testing::TempDir;

// GoogleTest builds a new fixture for each test, so files and recorded calls never pass from one
// test to the next. Within a test they do pile up: loops that merge several times must overwrite
// or clear what the earlier rounds left.
class MultiFileMergeTest : public ::testing::Test {
 protected:
  TempDir site;
  // Collects the calls of every Merge in a test without being reset, so the tests that look at it
  // merge once.
  RecordingObserver observer;

  // Takes names relative to the site folder and calls MergeFileList directly on this thread, so
  // the result is complete on return. A test that already holds full paths has to build its own
  // job.
  MergeReport Merge(const std::vector<std::string>& names, CssMode cssMode = CssMode::Internal,
                    const std::string& output = "out/book.html") {
    MergeJob job;
    for (const std::string& name : names) job.request.inputFiles.push_back(site / name);
    job.request.outputPath = site / output;
    job.request.cssMode = cssMode;
    job.observer = &observer;
    return MergeFileList(job);
  }

  // Reads from the site folder, not from its out folder: "b.html" is the input page,
  // "out/book.html" the default result.
  std::string Output(std::string_view name = "out/book.html") const { return ReadBytes(site / name); }

  void SetUp() override {
    // The placeholder brings the out folder into being, and is expected in the folder listing of
    // the last test.
    site.Write("out/.keep", "");
    // The CR LF is deliberate: the expected sheets hold a plain LF, which shows that line ends are
    // normalised.
    site.Write("site.css", "body { margin: 0 }\r\n");
    // Holds one of each thing a merge treats differently: a title with a bar, a linked and an
    // inline sheet, a head script, a centred navigation block and a bare rule.
    site.Write("a.html",
               "<title>Guide | One</title><link rel=stylesheet href=site.css><style>h1{}</style>"
               "<script>var x;</script><div class=center><small><a href=toc.html>Contents</a> | "
               "<a href=b.html>Next</a></small></div><hr><h1>One</h1>");
    // Shares its linked sheet, inline style and script with a.html, to tell what is merged once
    // from what is repeated. Its rule has an attribute and so must survive, unlike the bare one in
    // a.html.
    site.Write("b.html",
               "<title>Two</title><link rel=stylesheet href=site.css><style>h1{}</style><script>var x;</script>"
               "<p>Back to <a href=a.html>Previous</a></p><hr class=wide><a href=a.html>Previous</a>");
  }
};

TEST_F(MultiFileMergeTest, JoinsTheBodiesAndGathersTheHeads) {
  const MergeReport report = Merge({"a.html", "b.html"});
  EXPECT_TRUE(report.written);
  EXPECT_TRUE(report.problems.empty());
  // The sheet both pages link appears once, while the equal inline styles and scripts appear once
  // per page. The title is the first page's. The navigation block, the bare rule and the Previous
  // links are gone, but "Back to " keeps its text and trailing space. Each body is followed by a
  // blank line and a separating HR.
  EXPECT_EQ(Output(),
            "<HTML>\n<HEAD>\n"
            "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
            "<TITLE>Guide | One</TITLE>\n"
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
  // Steps count from 0 and name the page by its full path. Called without a worker, the merge
  // reports no start or finish.
  EXPECT_EQ(observer.calls(), (std::vector<std::string>{"step 0/2 " + site / "a.html", "step 1/2 " + site / "b.html"}));
}

TEST_F(MultiFileMergeTest, ExternalSheetBesideTheOutput) {
  ASSERT_TRUE(Merge({"b.html", "a.html"}, CssMode::External).written);
  // The first line names the merged file. It also marks the CSS file as a merge's own, which
  // decides in later tests whether an existing one may be replaced.
  EXPECT_EQ(ReadBytes(site / "out/book.css"),
            "/* The style sheets of book.html, gathered by Kestrane */\nbody { margin: 0 }\n\nh1{}\n\nh1{}\n\n");
  // With b.html first the title is Two. The link takes the place of the STYLE blocks, between the
  // title and the scripts, which stay inline.
  const std::string output = Output();
  EXPECT_NE(output.find("<TITLE>Two</TITLE>\n\n<link type=\"text/css\" rel=\"stylesheet\" href=\"book.css\">\n"
                        "\n<SCRIPT TYPE=\"\">"),
            std::string::npos);
  EXPECT_EQ(output.find("<STYLE"), std::string::npos);
}

// A file at the CSS file's place that no merge wrote is the user's: the sheets go into the merged head as with
// internal style sheets, and the run says why.
TEST_F(MultiFileMergeTest, AFileOfTheUsersAtTheCssFilesPlaceSendsTheSheetsInline) {
  site.Write("latin.html", "<style id=\"\xA7\">p:before{content:'\xA7'}</style><link rel=stylesheet href=latin.css>");
  site.Write("latin.css", "h1:before{content:'\xB6'}");
  site.Write("utf8.html", "<link rel=stylesheet href=latin.css><p>\xE4\xB8\x80</p>");
  // The orders matter: the sheets may be gathered before or after the run turns to UTF-8, and
  // falling back to inline sheets must give the same bytes either way.
  const std::vector<std::string> cases[] = {
      {"b.html", "a.html"},
      {"latin.html", "a.html"},
      {"latin.html", "utf8.html"},  // the run turns to UTF-8 after the sheets were taken
      {"utf8.html", "latin.html"},
  };
  // Lacks the marker line, so it counts as the user's. Written once before the loop, because no
  // round may change it.
  site.Write("out/book.css", "the user's own");
  for (const std::vector<std::string>& pages : cases) {
    SCOPED_TRACE(pages.front());
    const MergeReport report = Merge(pages, CssMode::External);
    ASSERT_TRUE(report.written);
    // Falling back is not a failure: the result is 0 and the path is listed apart from the
    // problems.
    EXPECT_EQ(report.Result(), 0);
    EXPECT_EQ(report.cssFilesInTheWay, std::vector<std::string>{site / "out/book.css"});
    EXPECT_EQ(ReadBytes(site / "out/book.css"), "the user's own");
    // Goes to another name so that both merged files exist for the comparison. Inline sheets
    // mention no file name, so the two can be equal byte for byte.
    ASSERT_TRUE(Merge(pages, CssMode::Internal, "out/internal.html").written);
    EXPECT_EQ(Output(), Output("out/internal.html"));  // as internal style sheets give it
    EXPECT_EQ(Output().find("<link"), std::string::npos);
  }
}

// The merged file is complete without its CSS file and stays, but the run failed: its CSS file was not written.
TEST_F(MultiFileMergeTest, ACssFileThatCannotBeWrittenFailsTheRun) {
  struct Case {
    std::string_view what;
    // Run after the out folder is emptied, to set up what stands in the CSS file's place.
    std::function<void()> prepare;
    std::vector<std::string> pages;
    std::string reason;
  };
  const Case cases[] = {
      {"a folder stands there",
       [&] { std::filesystem::create_directories(site / "out/book.css"); },
       {"a.html"},
       "Is a directory"},
      {"a read-only CSS file of a merge's",
       [&] {
         // With the marker line the file is one a merge may replace, so the run does not fall back
         // to inline sheets and meets the read-only mode instead.
         const std::string css =
             site.Write("out/book.css", "/* The style sheets of book.html, gathered by Kestrane */\n");
         // ASSERT_EQ returns from the enclosing function, here only the lambda; it compiles
         // because the lambda returns nothing.
         ASSERT_EQ(::chmod(css.c_str(), 0444), 0);
       },
       {"a.html"},
       "the file is read-only"},
      {"a page the merge reads",
       [&] { site.Write("out/book.css", "<p>a page"); },
       {"a.html", "out/book.css"},
       "a file the merge reads, or a symbolic link, stands there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once per test, not per case, so the folder or read-only file of the previous case
    // has to be cleared here.
    std::filesystem::remove_all(site / "out");
    std::filesystem::create_directory(site / "out");
    c.prepare();
    const std::string before = ReadBytes(site / "out/book.css");
    const MergeReport report = Merge(c.pages, CssMode::External);
    // The two answers differ on purpose: written speaks of the merged file alone, while Result()
    // is 1 because the run as a whole failed.
    EXPECT_TRUE(report.written);
    EXPECT_EQ(report.Result(), 1);
    // Searched for rather than compared as a whole list, so a case may report other problems too.
    EXPECT_NE(std::find(report.problems.begin(), report.problems.end(),
                        FileProblem{site / "out/book.css", FileProblem::Kind::CannotWrite, c.reason}),
              report.problems.end());
    // The link stays in the head although its CSS file was not written; the sheets are not moved
    // inline as they are for a file of the user's.
    EXPECT_NE(Output().find("<link type=\"text/css\" rel=\"stylesheet\" href=\"book.css\">"), std::string::npos);
    EXPECT_EQ(ReadBytes(site / "out/book.css"), before);
  }
}

// With no page to decide anything, the encoding is UTF-8, the title is empty and there is no
// separator. The CSS file is still written, holding its marker line alone, so the link in the head
// has a target.
TEST_F(MultiFileMergeTest, AnEmptyListStillWritesADocumentAndItsSheet) {
  const MergeReport report = Merge({}, CssMode::External);
  EXPECT_TRUE(report.written);
  EXPECT_EQ(Output(),
            "<HTML>\n<HEAD>\n"
            "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
            "<TITLE></TITLE>\n\n<link type=\"text/css\" rel=\"stylesheet\" href=\"book.css\">\n"
            "\n</HEAD>\n<BODY></BODY>\n</HTML>");
  EXPECT_EQ(ReadBytes(site / "out/book.css"), "/* The style sheets of book.html, gathered by Kestrane */\n");
  EXPECT_TRUE(observer.calls().empty());
}

TEST_F(MultiFileMergeTest, PagesThatCannotBeReadOrParsedAreReportedAndTheRunGoesOn) {
  site.Write("frames.html", "<title>Frames</title><script>f();</script><frameset><frame src=a.html></frameset>");
  // Ten thousand nested elements, none closed, make a tree too deep for the parser.
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "<div>";
  site.Write("deep.html", deep);
  site.Write("c.html", "<title>Three</title>Three");
  // The loop includes its upper bound: a0 to a10000 are 10001 attributes on one tag.
  std::string crowded = "<p";
  for (int i = 0; i <= 10000; ++i) crowded += " a" + std::to_string(i);
  site.Write("crowded.html", crowded + ">");

  // The unreadable page stands first to show that its place still decides the title: neither
  // Frames nor Three is taken instead. The good page stands last, so its text in the output proves
  // that the run got past each failure.
  const MergeReport report = Merge({"missing.html", "frames.html", "deep.html", "crowded.html", "c.html"});
  EXPECT_TRUE(report.written);
  // Problems come in input order. The frameset page is not among them, since having no body is no
  // error.
  EXPECT_EQ(report.problems,
            (std::vector<FileProblem>{
                {site / "missing.html", FileProblem::Kind::CannotOpen, "No such file or directory"},
                {site / "deep.html", FileProblem::Kind::CannotParse, "too deep to parse"},
                {site / "crowded.html", FileProblem::Kind::CannotParse, "a tag with too many attributes to parse"}}));
  // The unreadable first file gives the empty title and a separator; the frameset gives its script, no body.
  EXPECT_EQ(Output(),
            "<HTML>\n<HEAD>\n"
            "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
            "<TITLE></TITLE>\n\n<SCRIPT TYPE=\"\">\nf();\n</SCRIPT>\n\n</HEAD>\n<BODY>"
            "\n<HR>Three\n\n<HR></BODY>\n</HTML>");
  // A step is told for each listed file, also for the three that could not be used.
  EXPECT_EQ(observer.calls().size(), 5u);
}

TEST_F(MultiFileMergeTest, TheSameFileTwiceIsMergedTwiceWithItsLinkedSheetOnce) {
  ASSERT_TRUE(Merge({"b.html", "b.html"}).written);
  const std::string output = Output();
  // The first and the last occurrence are the same place, so there is no second copy of the sheet.
  EXPECT_EQ(output.find("body { margin: 0 }"), output.rfind("body { margin: 0 }"));
  EXPECT_NE(output.find("<P>Back to </P><HR class=wide>\n\n<HR><P>Back to </P><HR class=wide>\n\n<HR></BODY>"),
            std::string::npos);
}

// Pages of one encoding keep their bytes and the head names that encoding; pages that differ are all written in
// UTF-8. A page of plain ASCII reads the same in either and decides nothing.
TEST_F(MultiFileMergeTest, TheMergedFileIsInOneEncodingAndDeclaresIt) {
  // In Windows-1252 byte 80 is the euro sign, E2 82 AC in UTF-8. Bytes 81 and 9D have no character
  // there and become the control codes of the same number, C2 81 and C2 9D. The reference to 4E00
  // is written in decimal, 19968, in both encodings, as Windows-1252 cannot hold the character.
  site.Write("latin.html", "<title>Caf\xE9</title><p>\x80 \x81 \x9D \xFF &#x4E00; \xE9</p>");
  // Starts with a UTF-8 byte order mark, which must not turn up in the middle of the merged body.
  site.Write("utf8.html", "\xEF\xBB\xBF<p>caf\xC3\xA9 \xE4\xB8\x80</p>");
  site.Write("ascii.html", "<p>plain</p>");
  site.Write("latin2.html", "<style>p:before{content:'\xA7'}</style><link rel=stylesheet href=latin.css><p>\xA7</p>");
  site.Write("latin.css", "h1:before{content:'\xB6'}");
  site.Write("utf8css.html", "<link rel=stylesheet href=latin.css><p>\xE4\xB8\x80</p>");
  struct Case {
    std::vector<std::string> pages;
    std::string_view charset, title, body, style;
  };
  // The first case stays in Windows-1252 because its only non-ASCII pages agree. In the second the
  // UTF-8 page comes after a Windows-1252 one, so the title, body and sheets already taken must be
  // converted as well: E9 in the title becomes C3 A9. ASCII alone gives UTF-8.
  const Case cases[] = {
      {{"latin.html", "ascii.html", "latin2.html"},
       "windows-1252",
       "Caf\xE9",
       "<P>\x80 \x81 \x9D \xFF &#19968; \xE9</P>\n\n<HR><P>plain</P>\n\n<HR><P>\xA7</P>\n\n<HR>",
       "p:before{content:'\xA7'}\nh1:before{content:'\xB6'}\n\n\n"},
      {{"latin.html", "utf8.html", "latin2.html"},
       "utf-8",
       "Caf\xC3\xA9",
       "<P>\xE2\x82\xAC \xC2\x81 \xC2\x9D \xC3\xBF &#19968; \xC3\xA9</P>\n\n<HR><P>caf\xC3\xA9 \xE4\xB8\x80</P>\n\n<HR>"
       "<P>\xC2\xA7</P>\n\n<HR>",
       "p:before{content:'\xC2\xA7'}\nh1:before{content:'\xC2\xB6'}\n\n\n"},
      {{"utf8.html", "ascii.html", "latin2.html"},
       "utf-8",
       "",
       "<P>caf\xC3\xA9 \xE4\xB8\x80</P>\n\n<HR><P>plain</P>\n\n<HR><P>\xC2\xA7</P>\n\n<HR>",
       "p:before{content:'\xC2\xA7'}\nh1:before{content:'\xC2\xB6'}\n\n\n"},
      {{"ascii.html"}, "utf-8", "", "<P>plain</P>\n\n<HR>", ""},
      // A sheet read while the run was UTF-8 turns too once a Windows-1252 page comes.
      {{"utf8css.html", "latin.html"},
       "utf-8",
       "",
       "<P>\xE4\xB8\x80</P>\n\n<HR><P>\xE2\x82\xAC \xC2\x81 \xC2\x9D \xC3\xBF &#19968; \xC3\xA9</P>\n\n<HR>",
       "h1:before{content:'\xC2\xB6'}\n\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages.front() + " " + c.pages.back());
    // External sheets let the CSS bytes be checked apart from the body. Each round replaces the
    // book.css of the last one, which works because that file carries the marker line.
    ASSERT_TRUE(Merge(c.pages, CssMode::External).written);
    EXPECT_EQ(Output(), "<HTML>\n<HEAD>\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=" +
                            std::string(c.charset) + "\">\n<TITLE>" + std::string(c.title) +
                            "</TITLE>\n\n<link type=\"text/css\" rel=\"stylesheet\" href=\"book.css\">\n"
                            "\n</HEAD>\n<BODY>" +
                            std::string(c.body) + "</BODY>\n</HTML>");
    EXPECT_EQ(ReadBytes(site / "out/book.css"),
              "/* The style sheets of book.html, gathered by Kestrane */\n" + std::string(c.style));
  }
}

TEST_F(MultiFileMergeTest, TheDoctypeIsThatOfTheFirstPage) {
  site.Write("strict.html",
             "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
             "\"http://www.w3.org/TR/html4/strict.dtd\"><title>S</title><p>s");
  // The odd case is there to be normalised: it comes out as DOCTYPE html. The strict doctype keeps
  // its public and system identifiers.
  site.Write("five.html", "<!doctype HTML><p>5");
  ASSERT_TRUE(Merge({"strict.html", "five.html"}).written);
  EXPECT_TRUE(
      Output().starts_with("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
                           "\"http://www.w3.org/TR/html4/strict.dtd\">\n<HTML>\n<HEAD>\n"));
  ASSERT_TRUE(Merge({"five.html", "strict.html"}).written);
  EXPECT_TRUE(Output().starts_with("<!DOCTYPE html>\n<HTML>\n<HEAD>\n"));
  // A first page without a doctype leaves the merged file without one, even though a later page
  // has it.
  ASSERT_TRUE(Merge({"a.html", "five.html"}).written);
  EXPECT_TRUE(Output().starts_with("<HTML>\n<HEAD>\n"));
}

// Bars between removed navigation links go; bars that are content stay, in text, PRE, tables, attributes and the head.
TEST_F(MultiFileMergeTest, BarsOfContentStay) {
  // Navigation is told by the link's text, not by its target: d.html and toc.html do not exist,
  // yet their links go. The link with the text x stays, along with the bar in its title.
  site.Write("c.html",
             "<title>A | B</title><script>x = a | b;</script><div class=center><small>"
             "<a href=a.html>Previous</a> | <a href=toc.html>Contents</a> | <a href=d.html>Next</a></small></div>"
             "<p>[ ASC | DESC | USING operator ]</p><pre>ps aux | pager</pre><table><tr><td>50 | 0.25</td></tr>"
             "</table><a title=\"x | y\" href=x.html>x</a><p>Prev | <a href=d.html>Next</a></p>");
  ASSERT_TRUE(Merge({"c.html"}).written);
  const std::string output = Output();
  EXPECT_NE(output.find("<TITLE>A | B</TITLE>"), std::string::npos);
  EXPECT_NE(output.find("x = a | b;"), std::string::npos);
  // The body starts at the paragraph after the navigation block, so nothing of that block is left.
  // In the last paragraph the Next link goes together with the bar and the space before it,
  // leaving just "Prev". The TBODY comes from the parser.
  EXPECT_NE(output.find("<BODY><P>[ ASC | DESC | USING operator ]</P><PRE>ps aux | pager</PRE><TABLE><TBODY><TR>"
                        "<TD>50 | 0.25</TD></TR></TBODY></TABLE><A title=\"x | y\" href=x.html>x</A><P>Prev</P>"),
            std::string::npos)
      << output;
}

// Only the rules a page draws go: the same bytes in attribute values, comments, scripts and raw text stay.
TEST_F(MultiFileMergeTest, OnlyRuleElementsGo) {
  // Just one rule here may go, the bare one after the first paragraph. The script and the style
  // follow body content, so they belong to the body and are written in place, not gathered into
  // the head.
  site.Write("c.html",
             "<p id=\"a<HR>b\" title=\"T<HR>U\"><img alt=\"x<hr>y\" src=i.png></p><hr><!-- <HR> -->"
             "<script>var b=\"<HR>\";</script><xmp>a<hr>b</xmp><style>/* <Hr> */</style><hr class=wide>");
  ASSERT_TRUE(Merge({"c.html"}).written);
  const std::string output = Output();
  EXPECT_NE(output.find("<BODY><P id=\"a<HR>b\" title=\"T<HR>U\"><IMG alt=\"x<hr>y\" src=i.png></P><!-- <HR> -->"
                        "<SCRIPT>var b=\"<HR>\";</SCRIPT><XMP>a<hr>b</XMP><STYLE>/* <Hr> */</STYLE><HR class=wide>"),
            std::string::npos)
      << output;
}

// A page with PLAINTEXT, whose text runs to the end of what is read, leaves the pages after it as they are when
// the merged file is read back; its text stays text, its look that of a PRE.
TEST_F(MultiFileMergeTest, PlaintextEndsWithItsPage) {
  // PLAINTEXT has no end tag in HTML: the rule, the link and even the closing body tag are
  // characters of its text.
  site.Write("p.html", "<p>one<plaintext id=t>\nfirst <hr> <a href=b.html>Next</a>\n</body>");
  // Already has a class, so the added one must join it as "note plaintext" and not replace it. The
  // closing tag is text here too.
  site.Write("q.html", "<p>two<plaintext class=note>x</plaintext>");
  site.Write("r.html", "<p>three <a href=a.html>A</a>");
  ASSERT_TRUE(Merge({"p.html", "q.html", "r.html"}).written);
  const std::string output = Output();
  // HTML parsers drop a line end directly after a PRE start tag, so the one that began the text is
  // written twice to survive reading. The markup characters are escaped, which keeps the text from
  // turning into elements.
  EXPECT_NE(
      output.find("<P>one</P><PRE id=t class=plaintext>\n\nfirst &lt;hr&gt; &lt;a href=b.html&gt;Next&lt;/a&gt;\n"
                  "&lt;/body&gt;\n</PRE>\n<HR><P>two</P><PRE class=\"note plaintext\">x&lt;/plaintext&gt;\n</PRE>\n"
                  "<HR><P>three <A href=a.html>A</A>\n</P>\n<HR></BODY>"),
      std::string::npos)
      << output;
  html::ParseResult back = html::ParseHtmlText(output);
  ASSERT_TRUE(back.document.has_value());
  const std::vector<html::LinkElement> links = back.document->Links();
  // Only the link of r.html is an element. The one in p.html must have stayed text, and r.html
  // must not have been swallowed.
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].outerHtml, "<A href=a.html>A</A>");
  const std::string body = back.document->BodyInnerHtml();
  EXPECT_NE(body.find("<PRE id=t class=plaintext>\n\nfirst &lt;hr&gt;"), std::string::npos) << body;
  EXPECT_NE(body.find("</PRE>\n<HR><P>two</P>"), std::string::npos) << body;
  EXPECT_NE(body.find("<HR><P>three <A href=a.html>A</A>\n</P>\n<HR>"), std::string::npos) << body;
}

// A body script that ran on to the end of its page would take the pages after it, read back, for its text.
TEST_F(MultiFileMergeTest, ABodyScriptEndsWithItsPage) {
  struct Case {
    std::string_view script;
    std::string_view written;  ///< as the merged file holds it
  };
  // In a script, a comment opening followed by a script start tag makes the next script end tag
  // close just the inner level. In the first two cases the page ends at that inner level or in a
  // second script start, so the opening is broken with a backslash. The reader then never enters
  // that state, and an inner end tag would close the script too early; hence it gets a backslash
  // as well.
  const Case cases[] = {
      {"<script><!--<script>x", "<SCRIPT><\\!--<script>x\n</SCRIPT>"},
      {"<script><!--<script>x</script><script>y", "<SCRIPT><\\!--<script>x<\\/script><script>y\n</SCRIPT>"},
      // These end as they are: the page's last line end completes the end tag that turns back to the escaped state.
      {"<script><!--<script>x</script", "<SCRIPT><!--<script>x</script\n</SCRIPT>"},
      {"<script>a = '<!--'; b = 1;</script>", "<SCRIPT>a = '<!--'; b = 1;</SCRIPT>"},
      {"<script><!--<script>x</script>-->y</script>", "<SCRIPT><!--<script>x</script>-->y</SCRIPT>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Nothing is added after the script, so the page ends exactly where the case does.
    site.Write("p.html", "<p>one" + std::string(c.script));
    site.Write("q.html", "<p>two <a href=a.html>A</a>");
    ASSERT_TRUE(Merge({"p.html", "q.html"}).written);
    const std::string output = Output();
    EXPECT_NE(output.find(c.written), std::string::npos) << output;
    html::ParseResult back = html::ParseHtmlText(output);
    ASSERT_TRUE(back.document.has_value());
    const std::vector<html::LinkElement> links = back.document->Links();
    // The link of q.html is found only if the script before it ended in its own page.
    ASSERT_EQ(links.size(), 1u) << output;
    EXPECT_EQ(links[0].outerHtml, "<A href=a.html>A</A>");
  }
}

// The output may not be a file the run reads, also one only a page names: it is refused, not replaced.
TEST_F(MultiFileMergeTest, AnOutputThatIsASheetTheRunReadsIsNotWritten) {
  // The page list does not name site.css; a.html links it. The run can know the clash only after
  // reading that page.
  const MergeReport report = Merge({"a.html"}, CssMode::Internal, "site.css");
  EXPECT_FALSE(report.written);
  EXPECT_TRUE(report.outputIsInput);
  EXPECT_EQ(ReadBytes(site / "site.css"), "body { margin: 0 }\r\n");
}

// A page read is told by the file it was, however the output names it; nothing is written over it.
TEST_F(MultiFileMergeTest, AnOutputThatIsAPageReadIsNotWrittenUnderAnyName) {
  // The hard link is a second name for the same file and cannot be told by resolving paths; the
  // symbolic link and the dotted path can.
  std::filesystem::create_hard_link(site / "b.html", site / "out/hard.html");
  std::filesystem::create_symlink(site / "b.html", site / "out/soft.html");
  const std::string b = Output("b.html");
  for (const std::string output : {"b.html", "out/../b.html", "out/hard.html", "out/soft.html"}) {
    SCOPED_TRACE(output);
    const MergeReport report = Merge({"a.html", "b.html"}, CssMode::Internal, output);
    EXPECT_FALSE(report.written);
    EXPECT_TRUE(report.outputIsInput);
    EXPECT_EQ(Output("b.html"), b);
  }
  // The counterpart: the same pages with a new name are written, so the refusals above come from
  // the output alone.
  EXPECT_TRUE(Merge({"a.html", "b.html"}, CssMode::Internal, "out/new.html").written);
}

TEST_F(MultiFileMergeTest, AReadOnlyOutputIsNotReplaced) {
  const std::string output = site.Write("out/book.html", "precious");
  // Renaming a new file over this one would need write permission on the folder only, so the mode
  // of the file itself has to be respected.
  ASSERT_EQ(::chmod(output.c_str(), 0444), 0);
  const MergeReport report = Merge({"a.html"});
  EXPECT_FALSE(report.written);
  EXPECT_EQ(report.Result(), 1);
  EXPECT_EQ(Output(), "precious");
}

// The file is written while the pages come: when the disk takes no more half way, the run says so, the old file
// stays and no temporary file is left. A child process has its file size limited to stand for a full disk.
TEST_F(MultiFileMergeTest, AFileThatCannotBeWrittenHalfWayIsReportedAndLeavesNothing) {
  std::vector<std::string> names;
  // Write returns the full path. Sixty pages of 4000 bytes make 240000 bytes, well past the limit
  // set below.
  for (int i = 0; i < 60; ++i) names.push_back(site.Write("p" + std::to_string(i) + ".html", std::string(4000, 'x')));
  site.Write("out/book.html", "precious");
  // A hard file size limit cannot be raised again without privilege, so it is set in a child and
  // the test process stays as it was.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Going past the limit raises SIGXFSZ, which would kill the child. Ignored, it lets the write
  // fail with EFBIG, whose text is the expected "File too large".
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // 100000 bytes hold about 25 of the 60 pages, so the failure comes while pages are still being
    // added.
    const rlimit limit{100 * 1000, 100 * 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Built by hand because the names are full paths already, and Merge would put the site folder
    // before them again.
    MergeJob job;
    job.request.inputFiles = names;
    job.request.outputPath = site / "out/book.html";
    // The child cannot report through GoogleTest to the parent, so its checks become the exit
    // code. It leaves with _exit, which runs no destructors or exit handlers of the copied test
    // process.
    const MergeReport report = MergeFileList(job);
    ::_exit(!report.written && report.writeError == "File too large" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal fails here too, since it did not exit by itself.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Output(), "precious");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(site / "out")) left.push_back(entry.path().filename());
  // Directory order is unspecified, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".keep", "book.html"}));
}

}  // namespace
}  // namespace kestrane
