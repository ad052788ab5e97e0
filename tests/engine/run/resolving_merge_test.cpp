/*
 * Tests the merge that turns links between pages into jumps inside one HTML file. The first tests
 * call single functions that read addresses, choose page prefixes and drop navigation links. The
 * fixture's tests write a small site, run a whole merge and compare out/book.html and the
 * MergeReport with exact expectations. Their common thread is naming: a page has a prefix, an id
 * that clashes becomes the prefix, two dashes and the id, and links, sheets and body blocks have
 * to follow that choice. Two helpers read merged output back through the HTML parser, so that
 * names and sheets are judged as parsed.
 */
#include "engine/run/resolving_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>

#include "engine/document/page_breaks.h"
#include "engine/html/document.h"
#include "engine/job/resolve_plan.h"
#include "engine/load/page_cleanup.h"
#include "engine/markup/link_target.h"
#include "engine/platform/threads.h"
#include "engine/run/merge_run.h"
#include "engine/run/merge_worker.h"
#include "tests/support/test_support.h"

namespace kestrane {
namespace {

using testing::ReadBytes;
using testing::TempDir;

TEST(ResolveHrefTest, ReadsAddressesAsABrowserDoes) {
  using Kind = LinkTarget::Kind;
  struct Case {
    std::string_view href;
    Kind kind;
    std::string_view file, query, fragment;
    // Tells "#" from "": both have an empty fragment text, but only the first has a fragment at
    // all.
    bool hasFragment;
  };
  // The folder is /m/guide throughout. A relative path is joined to it and then reduced:
  // ../library/os.html gives /m/library/os.html, and ../../../../x.html stops at the root as
  // /x.html, since there is nothing above it. A backslash counts as a slash, outer white space
  // goes, and %20 is decoded in the file. The query keeps its question mark while the fragment
  // loses its hash. A file: address is local with no host or with localhost; with another host it
  // is External, and then every text field stays empty.
  const Case cases[] = {
      {"ch02.html", Kind::File, "/m/guide/ch02.html", "", "", false},
      {"ch02.html#s1", Kind::File, "/m/guide/ch02.html", "", "s1", true},
      {"./ch02.html?x=1#s1", Kind::File, "/m/guide/ch02.html", "?x=1", "s1", true},
      {"../library/os.html#os.path", Kind::File, "/m/library/os.html", "", "os.path", true},
      {"a/../b/./c%20d.html", Kind::File, "/m/guide/b/c d.html", "", "", false},
      {"..\\up.html", Kind::File, "/m/up.html", "", "", false},
      {"../../../../x.html", Kind::File, "/x.html", "", "", false},
      {"/abs/p.html", Kind::File, "/abs/p.html", "", "", false},
      {"  ch02.html\n", Kind::File, "/m/guide/ch02.html", "", "", false},
      {"#frag", Kind::ThisPage, "", "", "frag", true},
      {"#", Kind::ThisPage, "", "", "", true},
      {"", Kind::ThisPage, "", "", "", false},
      {"?q", Kind::ThisPage, "", "?q", "", false},
      {"https://example.org/a.html#b", Kind::External, "", "", "", false},
      {"mailto:a@example.org", Kind::External, "", "", "", false},
      {"//host/a.html", Kind::External, "", "", "", false},
      {"data:image/png;base64,AAAA", Kind::External, "", "", "", false},
      {"file:///usr/share/doc/a%20b.css?v=2#x", Kind::File, "/usr/share/doc/a b.css", "?v=2", "x", true},
      {"FILE://localhost/m/p.html", Kind::File, "/m/p.html", "", "", false},
      {"file:ch02.html#s1", Kind::File, "/m/guide/ch02.html", "", "s1", true},
      {"file:/abs/../p.html", Kind::File, "/p.html", "", "", false},
      {"file://server/share/p.html", Kind::External, "", "", "", false},
      {"file://localhost", Kind::External, "", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    const LinkTarget target = ResolveHref("/m/guide", c.href);
    EXPECT_EQ(target.kind, c.kind);
    EXPECT_EQ(target.file, c.file);
    EXPECT_EQ(target.query, c.query);
    EXPECT_EQ(target.fragment, c.fragment);
    EXPECT_EQ(target.hasFragment, c.hasFragment);
  }
  // The trailing slash is what marks a folder; the path alone could not tell it from a file named
  // sub.
  EXPECT_TRUE(ResolveHref("/m", "sub/").folder);
}

TEST(ResolveHrefTest, AddressesFromAFolderAreRelativeAndEscaped) {
  struct Case {
    std::string_view folder, file, address;
  };
  // One ".." is written for each level of the folder that the file does not share: from /out/deep
  // to /m/x%y?.css that makes two. Characters that would end or change the path in an address are
  // escaped, so # becomes %23, ? becomes %3F and % itself %25. The last case needs "./" in front,
  // because a browser would read "c:" at the start of an address as a scheme.
  const Case cases[] = {
      {"/out", "/out/img/a.png", "img/a.png"},
      {"/out", "/m/img/a b#1.png", "../m/img/a%20b%231.png"},
      {"/out/deep", "/m/x%y?.css", "../../m/x%25y%3F.css"},
      {"/m", "/m/c:d.png", "./c:d.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(AddressFromFolder(c.folder, c.file), c.address);
  }
}

TEST(ResolvePlanTest, PrefixesAreReadableAndHoldNoDoubleDash) {
  struct Case {
    std::string_view path, prefix;
  };
  // Each run of characters other than letters and digits shrinks to one dash, and none is left at
  // either end, so ../up--x.html gives up-x. This keeps the double dash free to part a prefix from
  // an id in merged names such as a--dup. A name that starts with a digit gets a p in front, and
  // one with nothing left becomes "page".
  const Case cases[] = {
      {"index.html", "index"},     {"library/os.html", "library-os"},
      {"ch01.en.html", "ch01-en"}, {"../up--x.html", "up-x"},
      {"2nd.html", "p2nd"},        {".html", "page"},
      {"%%.html", "page"},         {"a b/c.d/e", "a-b-c-d-e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PrefixForPath(c.path), c.prefix);
  }
  // AddPage returns the page's index, and the same index when the path comes again. Prefixes are
  // given out after the pages are in: "a b" and "a-b" both fold to a-b, so the page added second
  // gets a number behind it.
  ResolvePlan plan("/out");
  EXPECT_EQ(plan.AddPage("/m/a b.html"), 0u);
  EXPECT_EQ(plan.AddPage("/m/a-b.html"), 1u);
  EXPECT_EQ(plan.AddPage("/m/a b.html"), 0u);  // one page under one spelling
  plan.AssignPrefixes();
  EXPECT_EQ(plan.prefix(0), "a-b");
  EXPECT_EQ(plan.prefix(1), "a-b-2");
}

TEST(ResolvingNavigationTest, ImageLinksAndBracketsGo) {
  struct Case {
    std::string_view markup;
    bool navigation;
  };
  // The alt text has to be a marker as a whole: Nextpage begins with Next and is still no match.
  // Spaces around and inside it do not count, which is how " U p " passes for Up. The link may
  // hold nothing but the image and white space.
  const Case cases[] = {
      {"<A href=a.html><IMG src=prev.png alt=Prev></A>", true},
      {"<A href=a.html> <IMG src=h.png alt=\"Home\"> </A>", true},
      {"<A href=a.html><IMG src=up.png alt=\" U p \"></A>", true},
      {"<A href=a.html><IMG src=k.png alt=Kestrel></A>", false},
      {"<A href=a.html>Next <IMG src=n.png alt=Next></A>", false},  // text: an ordinary link
      {"<A href=a.html><IMG src=n.png alt=Nextpage></A>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    EXPECT_EQ(IsNavigationImageLink(c.markup, ResolvingNavigationMarkers), c.navigation);
  }
  // Index is not among the links handed over, so it stays in its brackets. Removing the other two
  // leaves an empty pair of brackets and a bar with nothing after it; RemoveEmptySeparators has to
  // run second, because those leftovers exist only once the links are gone.
  const std::vector<html::LinkElement> links = {{"<A href=#c>Contents</A>", "#c"}, {"<A href=#u>Up</A>", "#u"}};
  std::string body = "<P>[<A href=#c>Contents</A>][<A href=#i>Index</A>] | <A href=#u>Up</A></P>";
  RemoveResolvingNavigationLinks(links, body, ResolvingNavigationMarkers);
  RemoveEmptySeparators(body);
  EXPECT_EQ(body, "<P>[<A href=#i>Index</A>]</P>");
}

// Holds a site folder for each test and merges into out/ below it. As the output lies one folder
// deeper than the site's root, an address that was not rebased shows up at once: img/k.png has to
// become ../img/k.png.
class ResolvingMergeTest : public ::testing::Test {
 protected:
  TempDir site;

  // Calls MergeResolving directly with resolveLinks set; tests that depend on how a request
  // selects its kind of merge build a MergeJob themselves and call RunMergeJob. In table of
  // contents mode just the first name is used, as the contents page, and the rest of the list is
  // ignored, so the list must not be empty.
  MergeReport Merge(MergeMode mode, std::vector<std::string> files, CssMode css = CssMode::Internal,
                    const MergeTuning& tuning = {}) {
    MergeJob job;
    job.tuning = tuning;
    job.request.mode = mode;
    job.request.cssMode = css;
    job.request.resolveLinks = true;
    job.request.outputPath = site / "out/book.html";
    if (mode == MergeMode::TableOfContents)
      job.request.contentsPath = site / files.front();
    else
      for (const std::string& file : files) job.request.inputFiles.push_back(site / file);
    std::filesystem::create_directories(site / "out");
    return MergeResolving(job);
  }
  std::string Output() { return ReadBytes(site / "out/book.html"); }
};

TEST_F(ResolvingMergeTest, ContentsTakesEachFileOnceInOrderOfFirstMention) {
  site.Write("toc.html",
             "<a href=b.html#s1>B1</a><a href=a.html>A</a><a href='./b.html#s2'>B2</a><a href=toc.html#top>T</a>"
             "<a href=gone.html>G</a><a href=https://x.org/c.html>X</a><p>b.html and #s1 stay text</p>");
  site.Write("a.html", "<p id=s1>a one</p>");
  site.Write("b.html", "<p id=s1>b one</p><p id=s2>b two</p>");
  const MergeReport report = Merge(MergeMode::TableOfContents, {"toc.html"});
  ASSERT_TRUE(report.written) << report.writeError;
  // The contents page itself, then b.html and a.html. The absent file and the web address add no
  // page.
  EXPECT_EQ(report.pages, 3u);
  // b.html stands before a.html because its first link comes first, and its second link, spelled
  // ./b.html, does not bring it in again. Both pages have an s1, so each takes its prefix; s2 is
  // b's alone and keeps its text. #top names no element of the contents page, so a toc--top anchor
  // is put at its start for the jump to land on. The link to gone.html stays exactly as written,
  // and so does plain text that merely looks like an address.
  EXPECT_EQ(Output(),
            "<HTML>\n<HEAD>\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
            "<TITLE></TITLE>\n\n</HEAD>\n<BODY><A id=\"toc\"></A><A id=\"toc--top\"></A>"
            "<A href=#b--s1>B1</A><A href=#a>A</A><A href=#s2>B2</A><A href=#toc--top>T</A>"
            "<A href=gone.html>G</A><A href=https://x.org/c.html>X</A><P>b.html and #s1 stay text</P>"
            "\n\n<A id=\"b\"></A><P id=b--s1>b one</P><P id=s2>b two</P>\n\n<HR>"
            "\n<A id=\"a\"></A><P id=a--s1>a one</P>\n\n<HR></BODY>\n</HTML>");
  // Only the absent file is reported. The web address is not looked up, and #top counts as
  // resolved even though no element bears that name, as a browser takes it for the start of the
  // page.
  ASSERT_EQ(report.unresolvedLinks.size(), 1u);
  EXPECT_EQ(report.unresolvedLinks[0], (UnresolvedLink{site / "toc.html", "gone.html", "no such file"}));
}

TEST_F(ResolvingMergeTest, FilesInFoldersLinkEachOtherAndTheirResourcesLoadFromTheOutput) {
  site.Write("a.html", "<a href=lib/os.html#path>os</a><img src=img/k.png srcset='img/k.png 2x'><a href=#x>x</a>");
  site.Write("lib/os.html",
             "<h1 id=path>os.path</h1><a href=../a.html>start</a><a href=../a.html#nowhere>lost</a>"
             "<img src=../img/missing.png>");
  site.Write("img/k.png", "png");
  const MergeReport report = Merge(MergeMode::MultiFile, {"a.html", "lib/../lib/os.html", "lib/os.html"});
  ASSERT_TRUE(report.written);
  EXPECT_EQ(report.pages, 2u);  // one file under two spellings
  const std::string body = Output().substr(Output().find("<BODY>"));
  // The jumps to x and nowhere name nothing on a.html, so both get an anchor at the start of that
  // page, even though the second link comes from another page. The image that exists is rebased in
  // src and in srcset, where the 2x behind the address has to survive.
  EXPECT_EQ(body,
            "<BODY><A id=\"a\"></A><A id=\"a--x\"></A><A id=\"a--nowhere\"></A>"
            "<A href=#path>os</A><IMG src=../img/k.png srcset=\"../img/k.png 2x\"><A href=#a--x>x</A>\n\n<HR>"
            "\n<A id=\"lib-os\"></A><H1 id=path>os.path</H1><A href=#a>start</A><A href=#a--nowhere>lost</A>"
            "<IMG src=../img/missing.png>\n\n<HR></BODY>\n</HTML>");
  std::vector<std::string> reasons;
  for (const UnresolvedLink& link : report.unresolvedLinks) reasons.push_back(link.href + ": " + link.reason);
  // The order is part of what is expected: the absent image comes first although it stands on the
  // second page, and the fragments that name nothing follow in page order.
  EXPECT_EQ(reasons,
            (std::vector<std::string>{"../img/missing.png: no such file", "#x: names no element of " + site / "a.html",
                                      "../a.html#nowhere: names no element of " + site / "a.html"}));
}

// A sheet's addresses are written from its own folder; in the merged head they load from the output folder, in
// every form CSS gives them.
TEST_F(ResolvingMergeTest, SheetAddressesLoadFromTheOutputInEveryForm) {
  site.Write("a.html", "<link rel=stylesheet href=style/site.css><style>@import \"style/own.css\";</style><p>a");
  // Two base folders are in play. The sheet's own addresses start from style/, so k.png means
  // style/k.png and becomes ../style/k.png from out/. The import in the page's STYLE element
  // starts from the page, so style/own.css becomes ../style/own.css. For ../img/bg.png both
  // folders lie equally deep, and the text comes out the same.
  site.Write("style/site.css",
             "@import \"more.css\";\n@import 'print.css' print;\n@import url(\"url.css\");\n"
             "body { background: url(../img/bg.png) }\nh1 { background: url( 'k.png' ) }\n"
             "@import \"https://example.org/x.css\";\n");
  for (const char* file :
       {"style/own.css", "style/more.css", "style/print.css", "style/url.css", "style/k.png", "img/bg.png"})
    site.Write(file, "p { color: red }\n");
  ASSERT_TRUE(Merge(MergeMode::MultiFile, {"a.html"}).written);
  const std::string head = Output().substr(0, Output().find("<BODY>"));
  // Quotes, spaces inside url( ) and the word print after an import must come through as they
  // were; only the address between them changes, and a web address does not change at all.
  for (const char* expected : {"@import \"../style/more.css\";", "@import '../style/print.css' print;",
                               "@import url(\"../style/url.css\");", "url(../img/bg.png)", "url( '../style/k.png' )",
                               "@import \"https://example.org/x.css\";", "@import \"../style/own.css\";"}) {
    EXPECT_NE(head.find(expected), std::string::npos) << expected << "\n" << head;
  }
}

TEST_F(ResolvingMergeTest, PageBreaksStartEveryPageButTheFirstAsABlockThePrintRulesBreakBefore) {
  // The pages' own sheets would make a DIV inline and wide; the print rules come after them and hold.
  site.Write("toc.html",
             "<head><title>Book</title><style>div { display: inline; margin: 2em }</style></head>"
             "<a href=a.html>A</a> <a href=b.html#s>B</a>");
  site.Write("a.html", "<p>a</p><a href=b.html>on</a>");
  site.Write("b.html", "<body id=top><h1 id=s>b</h1></body>");
  // The contents page's sheet is its own: it holds to a block round the contents.
  const std::string toc = "<A id=\"toc\"></A><DIV data-kestrane-sheets=1><A href=#a>A</A> <A href=#s>B</A>\n</DIV>";
  // With page breaks the anchor at a page's start is a DIV of the class kestrane-page. It carries
  // the page's prefix as its id, so the same element takes the break and the jumps to the page.
  const std::string a = "\n<DIV class=\"kestrane-page\" id=\"a\"></DIV><P>a</P><A href=#b>on</A>\n\n<HR>";
  // b's body id is b's alone: it keeps its text, on a block around b's content.
  const std::string b = "\n<DIV class=\"kestrane-page\" id=\"b\"></DIV><DIV id=top><H1 id=s>b</H1>\n</DIV>\n<HR>";
  struct Case {
    MergeMode mode;
    CssMode css;
    std::vector<std::string> files;
    std::string body;
  };
  // The first page of each case starts with a plain A anchor, since a break before it would print
  // an empty sheet. That is why the list of files expects a.html without the DIV, while the
  // contents cases expect it with one.
  const Case cases[] = {
      {MergeMode::TableOfContents, CssMode::Internal, {"toc.html"}, toc + a + b},
      {MergeMode::TableOfContents, CssMode::External, {"toc.html"}, toc + a + b},
      {MergeMode::MultiFile,
       CssMode::Internal,
       {"a.html", "b.html"},
       "<A id=\"a\"></A><P>a</P><A href=#b>on</A>\n\n<HR>" + b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front() + (c.css == CssMode::External ? " external" : " internal"));
    MergeJob job;
    job.request.mode = c.mode;
    job.request.cssMode = c.css;
    job.request.pageBreaks = true;  // without resolveLinks: page breaks resolve all the same
    job.request.outputPath = site / "out/book.html";
    if (c.mode == MergeMode::TableOfContents) {
      job.request.contentsPath = site / c.files.front();
    } else {
      for (const std::string& file : c.files) job.request.inputFiles.push_back(site / file);
    }
    std::filesystem::create_directories(site / "out");
    const MergeReport report = RunMergeJob(job);
    ASSERT_TRUE(report.written) << report.writeError;
    EXPECT_TRUE(report.unresolvedLinks.empty());
    const std::string output = Output();
    const std::size_t bodyAt = output.find("<BODY>");
    ASSERT_NE(bodyAt, std::string::npos);
    // The 6 steps over "<BODY>", so that the whole rest of the file is compared and nothing extra
    // can stand at its end.
    EXPECT_EQ(output.substr(bodyAt + 6), c.body + "</BODY>\n</HTML>");
    // The print rules come once, after the pages' own sheets (in the head, or linked from the CSS file).
    const std::string head = output.substr(0, bodyAt);
    const std::size_t rules = head.find(kPageBreakStyle);
    ASSERT_NE(rules, std::string::npos);
    EXPECT_EQ(head.find(kPageBreakStyle, rules + 1), std::string::npos);
    // What marks the pages' sheets depends on the mode: their text when they are in the head, the
    // link when they are in a CSS file. Only the contents page brings a sheet, so in the other
    // mode there is none whose place could be compared. The print rules have to come later,
    // because with equal weight the later rule wins.
    const std::size_t sheets = head.find(c.css == CssMode::External ? "<link " : "display: inline");
    if (c.mode == MergeMode::TableOfContents) {
      ASSERT_NE(sheets, std::string::npos);
      EXPECT_LT(sheets, rules);
    }
    // The CSS file takes the pages' sheets alone. The print rules stay in the head in both modes,
    // behind the link, where the order of the two is certain.
    if (c.css == CssMode::External) {
      EXPECT_NE(ReadBytes(site / "out/book.css").find("display: inline"), std::string::npos);
      EXPECT_EQ(ReadBytes(site / "out/book.css").find("kestrane-page"), std::string::npos);
    }
  }
  // The rules are marked important so that a page's own sheet cannot undo them by a heavier
  // selector. The break is written under its older property name as well, for engines that know
  // only that one.
  EXPECT_NE(std::string(kPageBreakStyle)
                .find("@media print {\n  div.kestrane-page { clear: both !important; "
                      "break-before: page !important; page-break-before: always"),
            std::string::npos);
}

TEST_F(ResolvingMergeTest, WithoutPageBreaksPagesStartWithAnAnchorAndTheHeadHasNoPrintRules) {
  site.Write("a.html", "<p>a</p>");
  site.Write("b.html", "<p>b</p>");
  ASSERT_TRUE(Merge(MergeMode::MultiFile, {"a.html", "b.html"}).written);
  const std::string output = Output();
  // The anchor follows directly on the rule that closes the page before, and the text of b follows
  // directly on the anchor, so no block of any kind has been put between them.
  EXPECT_NE(output.find("<HR>\n<A id=\"b\"></A><P>b</P>"), std::string::npos);
  EXPECT_EQ(output.find("kestrane-page"), std::string::npos);
  EXPECT_EQ(output.find("@media print"), std::string::npos);
}

TEST_F(ResolvingMergeTest, TheMergedFileIsUtf8WhateverThePagesEncodings) {
  // Neither page declares an encoding, so each has to be judged by its bytes. E9 before a "<" is
  // not valid UTF-8 and is read as Windows-1252, giving C3 A9. The second page is valid UTF-8 and
  // must stay as it is; read as Windows-1252, its C3 AF would turn into two characters. A hex
  // escape in C++ takes every hex digit after it, so the letter that follows one must not be a to
  // f.
  site.Write("a.html", "<p>caf\xE9</p>");  // Windows-1252
  site.Write("b.html", "<p>na\xC3\xAFve</p>");
  ASSERT_TRUE(Merge(MergeMode::MultiFile, {"a.html", "b.html"}).written);
  const std::string output = Output();
  EXPECT_NE(output.find("charset=utf-8"), std::string::npos);
  EXPECT_NE(output.find("caf\xC3\xA9"), std::string::npos);
  EXPECT_NE(output.find("na\xC3\xAFve"), std::string::npos);
}

// Ids and fragments with raw control characters: the merged file, read back as a browser reads it, holds an
// element for every jump, the page's own or the stub of a missing one.
TEST_F(ResolvingMergeTest, JumpsWithControlCharactersLandOnIdsTheMergedFileHolds) {
  // One link holds the control character raw and one as %01, and both must reach the same id on
  // b.html. The others cover a name that no page has, an id on a BODY element, which moves to a
  // block, and C2 85, the UTF-8 form of a control character above ASCII, on the page itself.
  site.Write("a.html",
             "<p><a href=\"b.html#x\x01y\">raw</a><a href=\"b.html#x%01y\">escaped</a><a href=\"b.html#m\x02n\">"
             "missing</a><a href=\"c.html#s\x7Ft\">body</a><a href=\"#\xC2\x85\">own</a><b id=\"\xC2\x85\">.</b>");
  site.Write("b.html", "<p id=\"x\x01y\">target</p>");
  site.Write("c.html", "<body id=\"s\x7Ft\"><p>start</p>");
  const MergeReport report = Merge(MergeMode::MultiFile, {"a.html", "b.html", "c.html"});
  ASSERT_TRUE(report.written);
  const std::string output = Output();
  // These two bytes open the UTF-8 form of U+10F000 to U+10FFFF, at the end of a private use
  // range. One left in the output would be a control character that was not turned back.
  EXPECT_EQ(output.find("\xF4\x8F"), std::string::npos) << "the characters the controls travel in";
  const html::ParseResult merged = html::ParseHtmlText(output);
  ASSERT_TRUE(merged.document);
  std::set<std::string> ids;
  for (const html::NamedElement& element : merged.document->NamedElements()) ids.insert(element.name);
  std::size_t jumps = 0;
  for (const html::LinkElement& link : merged.document->Links()) {
    if (!link.href.starts_with('#')) continue;
    ++jumps;
    EXPECT_TRUE(ids.contains(link.href.substr(1))) << ::testing::PrintToString(link.href);
  }
  // The count keeps the loop honest: without it, a merge that lost the links or left them pointing
  // at files would check nothing and pass. The jump to the absent name is among the five, as it
  // has an anchor to land on, and it is also the one link reported.
  EXPECT_EQ(jumps, 5u);
  ASSERT_EQ(report.unresolvedLinks.size(), 1u);
  EXPECT_EQ(report.unresolvedLinks[0].href, "b.html#m\x02n");
}

// A browser looks for a fragment as written first, and percent-decoded only when that names nothing: a jump takes
// whichever its page has, and lands on that element rather than on a page-start anchor of the other spelling.
TEST_F(ResolvingMergeTest, AnEscapedFragmentNamesTheIdAsWrittenWhenThePageHasIt) {
  struct Case {
    std::string_view name;
    std::string target;          ///< b.html's body
    std::string_view href;       ///< the link in a.html, to b.html
    std::string_view jump;       ///< the merged link
    std::size_t unresolved = 0;  ///< links reported as naming nothing
  };
  // The written form is tried first: with both a%20b and "a b" on the page, a%20b wins. With the
  // decoded id alone, From%3CT%3E becomes From<T>, and the link is rewritten to that spelling.
  // When neither is there, the decoded name is used behind the prefix, so m%3Cn becomes b--m<n,
  // and the link is counted as unresolved. Names with "<" or ">" come out in quotes.
  const Case cases[] = {
      {"only the escaped id", "<p id=\"From%3CT%3E\">impl</p>", "b.html#From%3CT%3E", "<A href=#From%3CT%3E>", 0},
      {"only the decoded id", "<p id=\"From&lt;T&gt;\">impl</p>", "b.html#From%3CT%3E", "<A href=\"#From<T>\">", 0},
      {"both: the one as written", "<p id=\"a%20b\">escaped</p><p id=\"a b\">decoded</p>", "b.html#a%20b",
       "<A href=#a%20b>", 0},
      {"neither: the page's start", "<p id=x>other</p>", "b.html#m%3Cn", "<A href=\"#b--m<n\">", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site.Write("a.html", "<p><a href=\"" + std::string(c.href) + "\">jump</a></p>");
    site.Write("b.html", c.target);
    const MergeReport report = Merge(MergeMode::MultiFile, {"a.html", "b.html"});
    ASSERT_TRUE(report.written);
    const std::string output = Output();
    EXPECT_NE(output.find(std::string(c.jump) + "jump</A>"), std::string::npos) << output;
    EXPECT_EQ(report.unresolvedLinks.size(), c.unresolved);
    // No anchor of the other spelling at b's start when the page has the element.
    if (c.unresolved == 0) {
      EXPECT_EQ(output.find("<A id=b--"), std::string::npos) << output;
    }
  }
}

// Every jump of a merged file, read back as a browser reads it, names an element it holds, and no name stands on
// two elements that came from different pages.
void ExpectEveryJumpLands(const std::string& merged) {
  const html::ParseResult parsed = html::ParseHtmlText(merged);
  ASSERT_TRUE(parsed.document);
  std::set<std::string> names;
  for (const html::NamedElement& element : parsed.document->NamedElements()) names.insert(element.name);
  for (const html::LinkElement& link : parsed.document->Links())
    if (link.href.starts_with('#')) {
      // The name is compared as it stands after the "#", with no percent-decoding and with its
      // case, so a link passes only if it is spelled exactly like an id or anchor name.
      EXPECT_TRUE(names.contains(link.href.substr(1))) << link.href;
    }
}

// The pages' ids keep their text where no other page uses them, so that the pages' `#id` rules and scripts still
// find them; the others take their page's prefix, and every kind of reference to them follows.
TEST_F(ResolvingMergeTest, IdsKeepTheirTextUnlessAnotherPageOrAPageAnchorHasThem) {
  struct Case {
    std::string_view name;
    std::string a, b;          ///< a.html and b.html, merged in that order
    std::string aBody, bBody;  ///< what each page's body becomes
  };
  // Ids clash without regard to case, yet keep their spelling: Top2 and top2 become a--Top2 and
  // b--top2. Attributes that hold a list are changed word by word with their spaces kept, so "dup
  // mine" becomes "a--dup  mine". In the last case b is the anchor of b.html and b--x reads like
  // an id of that page, so both take a's prefix, while a-b with its single dash is left alone. The
  // TBODY comes from the HTML parser, which adds it to every table that lacks one.
  const Case cases[] = {
      {"an id of one page stays, and jumps from either page land on it", "<p id=solo>a</p><a href=#solo>here</a>",
       "<a href=a.html#solo>there</a>", "<P id=solo>a</P><A href=#solo>here</A>", "<A href=#solo>there</A>"},
      {"an id both pages use is prefixed on both, with every reference",
       "<p id=dup>a</p><p id=mine>m</p><a href=#dup>self</a><a href=b.html#dup>other</a>"
       "<label for=dup>l</label><input list=dup form=dup aria-labelledby=\"dup  mine\" aria-describedby=dup "
       "aria-controls=dup aria-owns=dup aria-activedescendant=dup aria-flowto=\"mine dup\" aria-details=dup "
       "aria-errormessage=dup><table><tr><td headers=dup>c</td></tr></table><img usemap=#m><map name=m></map>",
       "<p id=dup>b</p><map name=m></map>",
       "<P id=a--dup>a</P><P id=mine>m</P><A href=#a--dup>self</A><A href=#b--dup>other</A>"
       "<LABEL for=a--dup>l</LABEL><INPUT list=a--dup form=a--dup aria-labelledby=\"a--dup  mine\" "
       "aria-describedby=a--dup aria-controls=a--dup aria-owns=a--dup aria-activedescendant=a--dup "
       "aria-flowto=\"mine a--dup\" aria-details=a--dup aria-errormessage=a--dup><TABLE><TBODY><TR>"
       "<TD headers=a--dup>c</TD></TR></TBODY></TABLE><IMG usemap=#a--m><MAP name=a--m></MAP>",
       "<P id=b--dup>b</P><MAP name=b--m></MAP>"},
      {"anchor names collide with ids, whatever their case", "<a name=Top2>a</a><a href=b.html#top2>b</a>",
       "<h1 id=top2>b</h1>", "<A name=a--Top2>a</A><A href=#b--top2>b</A>", "<H1 id=b--top2>b</H1>"},
      {"an id that is a page's anchor, or reads like a prefixed id, takes the prefix",
       "<p id=b>a</p><p id=b--x>x</p><p id=a-b>y</p><a href=#b>to it</a>", "<a href=a.html#b--x>x</a>",
       "<P id=a--b>a</P><P id=a--b--x>x</P><P id=a-b>y</P><A href=#a--b>to it</A>", "<A href=#a--b--x>x</A>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site.Write("a.html", c.a);
    site.Write("b.html", c.b);
    const MergeReport report = Merge(MergeMode::MultiFile, {"a.html", "b.html"});
    ASSERT_TRUE(report.written);
    EXPECT_TRUE(report.unresolvedLinks.empty());
    const std::string output = Output();
    // The frame around the two bodies is the same in each case. Comparing from BODY to the end
    // also proves that no extra anchor was added for a jump that had an element to land on.
    EXPECT_EQ(output.substr(output.find("<BODY>")),
              "<BODY><A id=\"a\"></A>" + c.aBody + "\n\n<HR>\n<A id=\"b\"></A>" + c.bBody + "\n\n<HR></BODY>\n</HTML>");
    ExpectEveryJumpLands(output);
  }
}

// The sheets of a merged file as a browser takes them: its STYLE elements, the CSS file it links, and the sheets
// put in as data: URIs, decoded.
std::string SheetsOf(const std::string& merged, const std::string& cssFile) {
  const html::ParseResult parsed = html::ParseHtmlText(merged);
  if (!parsed.document) return "";
  std::string sheets;
  for (const html::StyleSheetRef& sheet : parsed.document->Parts({false, true, false, {}}).styleSheets)
    sheets += sheet.linked ? ReadBytes(cssFile) : sheet.cssText + "\n";
  constexpr std::string_view kData = "data:text/css;base64,";
  constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Looks for data: URIs in the merged file itself. One that stands inside a decoded sheet is
  // added as text and not decoded in turn.
  for (std::size_t at = merged.find(kData); at != std::string::npos; at = merged.find(kData, at + 1)) {
    std::uint32_t bits = 0;
    int count = 0;
    // Reading stops at the first character outside the base64 alphabet, which may be the padding
    // or the quote that closes the address.
    for (std::size_t i = at + kData.size(); i < merged.size() && kDigits.find(merged[i]) != std::string::npos; ++i) {
      bits = (bits << 6) | static_cast<std::uint32_t>(kDigits.find(merged[i]));
      // Each character brings 6 bits, and a byte is taken off the top whenever 8 or more are
      // waiting. For "I3" the values are 8 and 55, which make 567 in 12 bits; shifted right by 4
      // that is 35, the character "#", and 4 bits remain. The old bits are never cleared: the mask
      // hides them and the unsigned shift drops them at the top.
      if ((count += 6) >= 8) sheets += static_cast<char>((bits >> (count -= 8)) & 0xFF);
    }
    sheets += '\n';
  }
  return sheets;
}

// Two pages with the same id: it takes each page's prefix, and the pages' rules for it match it on both, wherever
// the merged file holds them. Colours and ids no page shares stay as written.
TEST_F(ResolvingMergeTest, RulesForAnIdThatTookThePrefixStillMatchItOnEveryPage) {
  site.Write("a.html",
             "<link rel=stylesheet href=site.css><style>#top { color: red }</style><div id=top>a</div>"
             "<p id=solo>s</p>");
  site.Write("b.html", "<div id=top>b</div>");
  // The rule for #top is spaced differently here from the one in the page's STYLE element, so that
  // the two can be found and counted apart. In the rule for #solo, #fff looks like an id selector
  // but is a colour, and must not be rewritten.
  site.Write("site.css", "@import \"more.css\";\n#top {color: red}\n#solo { color: #fff }\n");
  site.Write("more.css", "#top p { margin: 0 }\n");
  // The attribute selector matches a--top and b--top alike. It would weigh less than an id if it
  // stood alone; inside :is() the whole takes the weight of its heaviest entry, #top, so the rule
  // still wins or loses against others as it did on the page.
  constexpr std::string_view kRule = ":is(#top,[id$=\"--top\"]) {color: red}";
  struct Case {
    std::string_view name;
    CssMode css;
    bool embed;
    std::vector<std::string_view> rules;  ///< what the merged file's sheets hold, each once
    bool userCss = false;                 ///< a file of the user's stands where the CSS file would go
  };
  // The rule from more.css is listed only where resources are embedded. Otherwise the import still
  // points at that file, and its text is not part of the merged sheets.
  const Case cases[] = {
      {"sheets in the head",
       CssMode::Internal,
       false,
       {":is(#top,[id$=\"--top\"]) { color: red }", kRule, "#solo { color: #fff }"}},
      {"sheets in the CSS file",
       CssMode::External,
       false,
       {":is(#top,[id$=\"--top\"]) { color: red }", kRule, "#solo { color: #fff }"}},
      {"sheets in the head, the CSS file's place being taken",
       CssMode::External,
       false,
       {":is(#top,[id$=\"--top\"]) { color: red }", kRule, "#solo { color: #fff }"},
       true},
      {"sheets embedded, an imported one too",
       CssMode::Internal,
       true,
       {":is(#top,[id$=\"--top\"]) { color: red }", kRule, "#solo { color: #fff }",
        ":is(#top,[id$=\"--top\"]) p { margin: 0 }"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MergeJob job;
    job.request.mode = MergeMode::MultiFile;
    job.request.resolveLinks = true;
    job.request.cssMode = c.css;
    job.request.embedResources = c.embed;
    job.request.outputPath = site / "out/book.html";
    job.request.inputFiles = {site / "a.html", site / "b.html"};
    std::filesystem::create_directories(site / "out");
    // The external case leaves a book.css behind. It has to go, because a file already in that
    // place changes what the merge does, and just one case is meant to have one.
    std::filesystem::remove(site / "out/book.css");
    if (c.userCss) site.Write("out/book.css", "mine");
    const MergeReport report = RunMergeJob(job);
    ASSERT_TRUE(report.written) << report.writeError;
    const std::string output = Output();
    const std::string sheets = SheetsOf(output, site / "out/book.css");
    // The user's file has to survive untouched. The sheets then belong in the head, where SheetsOf
    // finds them, so the same rules are expected as in the other cases.
    if (c.userCss) {
      EXPECT_EQ(ReadBytes(site / "out/book.css"), "mine");
    }
    for (const std::string_view rule : c.rules) {
      const std::size_t at = sheets.find(rule);
      EXPECT_NE(at, std::string::npos) << rule << "\n" << sheets;
      // A second hit would mean that a sheet was put in twice. If the rule was not found at all,
      // at + 1 wraps round to 0 and this search fails in the same way, so just the check above
      // reports it.
      EXPECT_EQ(sheets.find(rule, at + 1), std::string::npos) << rule << "\n" << sheets;
    }
    // In a rewritten rule #top is followed by a comma, so this text can come only from a rule that
    // was passed over.
    EXPECT_EQ(sheets.find("#top {"), std::string::npos) << sheets;
    // Both DIVs, read back, are what `[id$="--top"]` matches.
    const html::ParseResult parsed = html::ParseHtmlText(output);
    ASSERT_TRUE(parsed.document);
    std::vector<std::string> matched, kept;
    // The parser gives tags in lower case although the output writes them in upper case. A plain
    // "top" is collected too, so that an id which did not take its prefix spoils the comparison
    // instead of going unseen.
    for (const html::NamedElement& element : parsed.document->NamedElements()) {
      if (element.tag == "div" && (element.name == "top" || element.name.ends_with("--top")))
        matched.push_back(element.name);
      if (element.tag == "p") kept.push_back(element.name);
    }
    EXPECT_EQ(matched, (std::vector<std::string>{"a--top", "b--top"}));
    EXPECT_EQ(kept, std::vector<std::string>{"solo"});
  }
  // The plain merge keeps the ids and the sheets as the pages have them.
  MergeJob plain;
  plain.request.mode = MergeMode::MultiFile;
  plain.request.outputPath = site / "out/plain.html";
  plain.request.inputFiles = {site / "a.html", site / "b.html"};
  ASSERT_TRUE(RunMergeJob(plain).written);
  const std::string sheets = SheetsOf(ReadBytes(site / "out/plain.html"), "");
  EXPECT_NE(sheets.find("#top { color: red }"), std::string::npos) << sheets;
  EXPECT_EQ(sheets.find(":is("), std::string::npos) << sheets;
}

// Rules written for a page's BODY keep applying: what every page's BODY has goes on the merged BODY, what differs
// on a block around each page's content.
TEST_F(ResolvingMergeTest, BodyAttributesGoOnTheMergedBodyOrOnABlockAroundTheirPage) {
  site.Write("img/bg.png", "png");
  struct Case {
    std::string_view name;
    std::string a, b;
    std::string body;  ///< the merged BODY on
  };
  // Attributes are compared by their whole value: "doc a" and "doc b" have a word in common, but
  // nothing moves up to BODY. In the third case lang=en is on both pages and moves, while class,
  // id and background stay on a block round the first page; the second page has nothing left and
  // gets no block. An id does not move even if both pages have the same one, since each page's
  // jumps need an element of their own. The background address is rebased like any other.
  const Case cases[] = {
      {"one class on every page goes on BODY", "<body class=doc><p>a</p>", "<body class=doc><p>b</p>",
       "<BODY class=doc><A id=\"a\"></A><P>a</P>\n\n<HR>\n<A id=\"b\"></A><P>b</P>\n\n<HR></BODY>\n</HTML>"},
      {"classes that differ stay with their pages", "<body class=\"doc a\"><p>a</p>",
       "<body class=\"doc b\" lang=en><p>b</p>",
       "<BODY><A id=\"a\"></A><DIV class=\"doc a\"><P>a</P>\n</DIV>\n<HR>\n<A id=\"b\"></A>"
       "<DIV class=\"doc b\" lang=en><P>b</P>\n</DIV>\n<HR></BODY>\n</HTML>"},
      {"what is shared goes up, the rest stays; a page without the attribute has none to share",
       "<body class=doc id=first lang=en background=img/bg.png><p>a</p>", "<body lang=en><p>b</p>",
       "<BODY lang=en><A id=\"a\"></A><DIV class=doc id=first background=../img/bg.png><P>a</P>\n</DIV>\n<HR>\n"
       "<A id=\"b\"></A><P>b</P>\n\n<HR></BODY>\n</HTML>"},
      {"a body id both pages use is prefixed, and jumps to it land on the block",
       "<body id=main><a href=b.html#main>b</a>", "<body id=main><p>b</p>",
       "<BODY><A id=\"a\"></A><DIV id=a--main><A href=#b--main>b</A>\n</DIV>\n<HR>\n<A id=\"b\"></A>"
       "<DIV id=b--main><P>b</P>\n</DIV>\n<HR></BODY>\n</HTML>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site.Write("a.html", c.a);
    site.Write("b.html", c.b);
    const MergeReport report = Merge(MergeMode::MultiFile, {"a.html", "b.html"});
    ASSERT_TRUE(report.written);
    EXPECT_TRUE(report.unresolvedLinks.empty());
    const std::string output = Output();
    EXPECT_EQ(output.substr(output.find("<BODY")), c.body);
    ExpectEveryJumpLands(output);
  }
}

// A sheet that only some pages bring holds to those pages, as their browser applied it: one page's rules for BODY
// or for a class reach no other page, while a sheet every page brings stays on the whole file.
TEST_F(ResolvingMergeTest, SheetsOnlySomePagesBringHoldToThosePages) {
  site.Write("all.css", "p { margin: 0 }\n");
  site.Write("doc.css", "body { background: white } .k { color: red }\n");
  site.Write("src.css", "body { background: beige }\n");
  // Which pages bring a sheet decides its fate. all.css is on all three and gets no number.
  // doc.css, on a and b, is number 1; src.css and the STYLE element, on c alone, are 2 and 3.
  site.Write("a.html",
             "<link rel=stylesheet href=all.css><link rel=stylesheet href=doc.css>"
             "<body class=doc><p class=k>a</p>");
  site.Write("b.html", "<link rel=stylesheet href=all.css><link rel=stylesheet href=doc.css><p>b</p>");
  site.Write("c.html",
             "<link rel=stylesheet href=all.css><link rel=stylesheet href=src.css>"
             "<style>.k { color: blue }</style><p class=k>c</p>");
  for (const CssMode css : {CssMode::Internal, CssMode::External}) {
    SCOPED_TRACE(css == CssMode::External ? "external" : "internal");
    const MergeReport report = Merge(MergeMode::MultiFile, {"a.html", "b.html", "c.html"}, css);
    ASSERT_TRUE(report.written) << report.writeError;
    const std::string output = Output();
    const std::string sheets = css == CssMode::External ? ReadBytes(site / "out/book.css") : output;
    // The line break right before the p shows that no selector was put in front of this sheet's
    // rule.
    EXPECT_NE(sheets.find("\np { margin: 0 }\n"), std::string::npos) << sheets;
    // Where a rule names body, the block takes its place; elsewhere the block goes in front, as
    // for .k. It stands in :where(), which adds no weight, so that the limited rules keep their
    // rank against each other and against the sheets that apply everywhere. The operator ~=
    // matches one word of a list, which lets the single block with "2 3" answer to two sheets.
    EXPECT_NE(sheets.find(":where([data-kestrane-sheets~=\"1\"]) { background: white } "
                          ":where([data-kestrane-sheets~=\"1\"]) .k { color: red }"),
              std::string::npos)
        << sheets;
    EXPECT_NE(sheets.find(":where([data-kestrane-sheets~=\"2\"]) { background: beige }"), std::string::npos) << sheets;
    EXPECT_NE(sheets.find(":where([data-kestrane-sheets~=\"3\"]) .k { color: blue }"), std::string::npos) << sheets;
    EXPECT_EQ(output.substr(output.find("<BODY")),
              "<BODY><A id=\"a\"></A><DIV class=doc data-kestrane-sheets=1><P class=k>a</P>\n</DIV>\n<HR>\n"
              "<A id=\"b\"></A><DIV data-kestrane-sheets=1><P>b</P>\n</DIV>\n<HR>\n"
              "<A id=\"c\"></A><DIV data-kestrane-sheets=\"2 3\"><P class=k>c</P>\n</DIV>\n<HR></BODY>\n</HTML>");
  }
  // Pages that all bring the same sheets keep them as they are, and need no block.
  site.Write("c.html", "<link rel=stylesheet href=all.css><link rel=stylesheet href=doc.css><p>c</p>");
  // a.html is left out here. Whether a sheet is shared is judged over the pages being merged, so
  // with b and c alone doc.css is on every page and loses its number.
  ASSERT_TRUE(Merge(MergeMode::MultiFile, {"b.html", "c.html"}).written);
  const std::string output = Output();
  EXPECT_EQ(output.find("data-kestrane-sheets"), std::string::npos) << output;
  EXPECT_NE(output.find("\nbody { background: white } .k { color: red }\n"), std::string::npos) << output;
}

// In a large merge every page stands in a block the browser lays out only on screen, at about the page's height
// until then; the page's own body attributes stay on that block, a style of its own first.
TEST_F(ResolvingMergeTest, InALargeMergeEachPageIsABlockLaidOutOnlyOnScreen) {
  site.Write("a.html", "<body class=doc><p>" + std::string(2000, 'a') + "</p>");
  site.Write("b.html", "<body class=doc style='color: red'><p>b</p>");
  MergeTuning large;
  // From 0 bytes on, every merge counts as large, which spares the test from writing a large site.
  large.pageBlocksFromBytes = 0;
  ASSERT_TRUE(Merge(MergeMode::MultiFile, {"a.html", "b.html"}, CssMode::Internal, large).written);
  std::string output = Output();
  // Both pages have class=doc, so it goes on BODY and the blocks carry only their style. The
  // height is a guess that grows with the page: 301px for the 2000 letters, 100px for the single
  // one. With "auto" in front, a browser uses the height it last measured once the block has been
  // laid out. The page's own style comes first, joined by a semicolon, so that both sets of
  // declarations stand in one attribute.
  EXPECT_EQ(output.substr(output.find("<BODY")),
            "<BODY class=doc><A id=\"a\"></A><DIV style=\"content-visibility:auto;contain-intrinsic-size:auto 301px\">"
            "<P>" +
                std::string(2000, 'a') +
                "</P>\n</DIV>\n<HR>\n<A id=\"b\"></A>"
                "<DIV style=\"color: red;content-visibility:auto;contain-intrinsic-size:auto 100px\"><P>b</P>\n</DIV>\n"
                "<HR></BODY>\n</HTML>");
  // Below the size the blocks stay out: pages that need none have none.
  ASSERT_TRUE(Merge(MergeMode::MultiFile, {"a.html", "b.html"}).written);
  output = Output();
  EXPECT_EQ(output.find("content-visibility"), std::string::npos);
  EXPECT_NE(output.find("<A id=\"a\"></A><P>"), std::string::npos);
}

// Which name an id takes is decided over every page at once: however many threads load the pages, the merged
// file is the same, and each of its jumps lands.
TEST_F(ResolvingMergeTest, IdNamesAndBodyAttributesDoNotDependOnTheThreads) {
  std::vector<std::string> files = {"toc.html"};
  std::string toc;
  // Every page has the id title, so all of those take prefixes, while own0 to own23 occur once
  // each and stay. Each page links to both kinds on the next one, and page 23 links back to page
  // 0, so jumps run forwards and backwards through the file.
  for (int i = 0; i < 24; ++i) {
    const std::string name = "p" + std::to_string(i) + ".html";
    const std::string next = "p" + std::to_string((i + 1) % 24) + ".html";
    toc += "<a href=" + name + "#own" + std::to_string(i) + ">" + name + "</a>";
    site.Write(name, "<body lang=en class=\"page k" + std::to_string(i % 3) + "\"><h1 id=title>" + name +
                         "</h1><p id=own" + std::to_string(i) + ">x</p><a href=" + next +
                         "#title>on</a>"
                         "<a href=" +
                         next + "#own" + std::to_string((i + 1) % 24) + ">own</a>");
  }
  site.Write("toc.html", "<body class=page lang=en>" + toc);
  std::string first;
  for (const unsigned threads : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    MergeJob job;
    job.request.mode = MergeMode::TableOfContents;
    job.request.contentsPath = site / "toc.html";
    job.request.outputPath = site / "out/book.html";
    job.request.resolveLinks = true;
    job.tuning.loaderThreads = threads;
    std::filesystem::create_directories(site / "out");
    const MergeReport report = RunMergeJob(job);
    ASSERT_TRUE(report.written) << report.writeError;
    EXPECT_EQ(report.pages, 25u);
    const std::string output = Output();
    // The run with one thread comes first and sets the text that the runs with 2, 3 and 8 threads
    // have to repeat byte for byte.
    if (first.empty()) first = output;
    EXPECT_EQ(output, first);
    EXPECT_NE(output.find("<BODY lang=en>"), std::string::npos);
    // For page 5 the class is k2, as 5 % 3 is 2. It differs from page to page and stays on the
    // block, while lang=en is on all 25 pages, the contents page included, and so stands on BODY.
    EXPECT_NE(output.find("<DIV class=\"page k2\"><H1 id=p5--title>p5.html</H1><P id=own5>"), std::string::npos);
    ExpectEveryJumpLands(output);
  }
}

TEST_F(ResolvingMergeTest, FollowingTakesThePagesFoundInReadingOrderThenTheContentsPagesOthers) {
  // The contents page lists the top level only, and one page the chain never reaches.
  site.Write("toc.html",
             "<head><link rel=next href=ch1.html></head><a href=ch2.html>2</a><a href=ch1.html>1</a>"
             "<a href=extra.html>x</a>");
  site.Write("ch1.html", "<a href=toc.html>Prev</a> <a href=s1.html>Next</a><p id=p>one</p><a href=s1.html#q>q</a>");
  site.Write("s1.html", "<head><link rel=next href=ch2.html></head><p id=q>one one</p><a href=s2.html>deeper</a>");
  site.Write("ch2.html", "<p>two</p><a href=s2.html>2.1</a>");
  site.Write("s2.html", "<p>two one</p>");
  site.Write("extra.html", "<p>extra</p>");
  struct Case {
    FollowOption follow;
    std::vector<std::string_view> order;
  };
  // With Next the chain runs from toc to ch1 by its rel=next, on to s1 by the link that reads
  // Next, and to ch2 by rel=next again, where it ends; extra is then added from the contents
  // page's own links. With Depth 2 each listed page is followed by the pages it links to: ch2
  // brings s2, ch1 brings s1. s1 links to s2 as well, but that page already has its place.
  const Case cases[] = {
      {{FollowMode::None, 1}, {"toc", "ch2", "ch1", "extra"}},
      {{FollowMode::Next, 1}, {"toc", "ch1", "s1", "ch2", "extra"}},
      {{FollowMode::Depth, 1}, {"toc", "ch2", "ch1", "extra"}},
      {{FollowMode::Depth, 2}, {"toc", "ch2", "s2", "ch1", "s1", "extra"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.order));
    MergeJob job;
    job.request.mode = MergeMode::TableOfContents;
    job.request.contentsPath = site / "toc.html";
    job.request.outputPath = site / "out/book.html";
    job.request.follow = c.follow;
    job.request.resolveLinks = c.follow.mode == FollowMode::None;
    std::filesystem::create_directories(site / "out");
    // Following merges with resolved links even when the request does not ask for them.
    const MergeReport report = RunMergeJob(job);
    ASSERT_TRUE(report.written) << report.writeError;
    EXPECT_EQ(report.pages, c.order.size());
    const std::string output = Output();
    // Each anchor has to stand after the one before it, so the order of the pages is checked
    // without comparing their whole text.
    std::size_t at = 0;
    for (const std::string_view page : c.order) {
      const std::size_t found = output.find("<A id=\"" + std::string(page) + "\"></A>");
      ASSERT_NE(found, std::string::npos) << page;
      EXPECT_GT(found, at) << page << " out of order";
      at = found;
    }
    if (c.follow.mode == FollowMode::Next) {
      EXPECT_NE(output.find("<A href=#q>q</A>"), std::string::npos);
    }
  }
}

// Following loads each page from the parse that read its menus, before the plan is fixed, guessing that every HTML
// file of the manual is a page. The file must be the one a second load after the plan would give, wherever the
// guess fails: a file that is no page (other.html, and a page the filter leaves out), a missing page, a folder's
// index, two paths that fold to one prefix, jumps to the page itself.
TEST_F(ResolvingMergeTest, PagesLoadedWhileFollowingAreThoseLoadedAfterwards) {
  // The chain runs toc, ch1, s1, s2, a-b, "a b", sub/index and would go on to skipped.html, which
  // the filter refuses. extra.html comes in only through the contents page's list. Together that
  // makes the eight pages counted below.
  site.Write("toc.html",
             "<head><link rel=next href=ch1.html></head><ul class=toc><li><a href=ch1.html>1</a>"
             "<li><a href='a b.html'>ab</a><li><a href=missing.html>gone</a><li><a href=extra.html>x</a></ul>"
             "<p><a href=notes.txt>notes</a></p>");
  site.Write("ch1.html",
             "<head><link rel=next href=s1.html></head><h1 id=top>One</h1><ul class=toc><li><a href=s1.html>1.1</a>"
             "<li><a href=s2.html>1.2</a></ul><p>See <a href=s1.html#q>q</a>, <a href=s2.html>two</a>, "
             "<a href=other.html>other</a>, <a href=other.html#z>z</a>, <a href=sub/>sub</a>, <a href=#>top</a>, "
             "<a href=ch1.html#top>here</a>, <a href='missing.html#m'>gone</a> and <a href=skipped.html>skip</a>.</p>"
             "<p><a href=left/>left</a> <a href=left/index.html>left</a></p>");
  site.Write("s1.html",
             "<head><link rel=next href=s2.html></head><p id=q>one one <a href=a-b.html>a-b</a> "
             "<a href='a b.html#k'>a b</a> <a href=sub/index.html#s>s</a></p>");
  site.Write("s2.html", "<head><link rel=next href=a-b.html></head><p>one two <a href=ch1.html>up</a></p>");
  site.Write("a-b.html", "<head><link rel=next href='a b.html'></head><p id=k>dash <a href=skipped.html>s</a></p>");
  site.Write("a b.html", "<head><link rel=next href=sub/index.html></head><p id=k>space <a href=a-b.html#k>k</a></p>");
  site.Write("sub/index.html",
             "<head><link rel=next href=../skipped.html></head><p id=s>sub <a href=../ch1.html#top>1</a> "
             "<a href=../other.html>o</a></p>");
  site.Write("skipped.html", "<p>left out by the filter</p>");
  site.Write("left/index.html", "<p>left out by the filter</p>");
  site.Write("other.html", "<p>no page</p>");
  site.Write("notes.txt", "notes");
  site.Write("extra.html", "<p>extra</p>");
  // The contents page named as the user gives it too, from the current folder.
  const std::filesystem::path before = std::filesystem::current_path();
  // The current folder belongs to the whole process, so the old one is kept and put back after the
  // loops. While it is changed, the plain name toc.html and the full path mean the same page.
  std::filesystem::current_path(site.path());
  for (const bool chrome : {false, true}) {
    for (const unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(::testing::Message() << "keep chrome " << chrome << ", threads " << threads);
      MergeJob job;
      job.request.mode = MergeMode::TableOfContents;
      job.request.contentsPath = chrome ? "toc.html" : site / "toc.html";
      job.request.outputPath = site / "out/book.html";
      job.request.follow = {FollowMode::Next, 1};
      job.request.keepChrome = chrome;
      job.request.pageFilter = [](const std::string& path) {
        return !path.ends_with("skipped.html") && !path.ends_with("left/index.html");
      };
      job.tuning.loaderThreads = threads;
      std::filesystem::create_directories(site / "out");
      // This plan serves just to count the pages that were loaded early. RunMergeJob gets the job
      // and not this plan, so the comparison of the two merges does not depend on it.
      const MergePlan plan = PlanMerge(job.request, job.tuning);
      // Every page but ch1.html, whose two links to the folder left out would be written apart and were written
      // alike, as jumps to one page; and on one thread the contents page, which is then loaded with the plan.
      EXPECT_EQ(plan.pages.size(), 8u);
      const auto loadedEarly = std::count_if(plan.pages.begin(), plan.pages.end(),
                                             [](const PlannedPage& page) { return page.loaded != nullptr; });
      // Seven is the eight pages less ch1.html; six leaves out the contents page as well. Asking
      // for four threads is not enough to get seven: on a machine with one usable core the count
      // is that of a single thread.
      EXPECT_EQ(loadedEarly, threads > 1 && UsableCores() > 1 ? 7 : 6);
      const MergeReport early = RunMergeJob(job);
      // Both merges write to the same path, so the first result has to be read before the second
      // run replaces it.
      const std::string earlyOutput = Output();
      job.tuning.loadWhileFollowing = false;
      const MergeReport late = RunMergeJob(job);
      ASSERT_TRUE(early.written && late.written);
      EXPECT_EQ(earlyOutput, Output());
      // The bytes could agree while the report does not, for instance if work done early were
      // counted twice or not at all, so the counts and lists are compared as well.
      EXPECT_EQ(early.pages, late.pages);
      EXPECT_EQ(early.unresolvedLinks, late.unresolvedLinks);
      EXPECT_EQ(early.linksResolved, late.linksResolved);
      EXPECT_EQ(early.resourcesRewritten, late.resourcesRewritten);
      EXPECT_EQ(early.chromeBlocksRemoved, late.chromeBlocksRemoved);
      EXPECT_EQ(early.mergedPages, late.mergedPages);
    }
  }
  std::filesystem::current_path(before);
  // What the guesses changed, written as the plan has it.
  const std::string output = Output();
  // Whether the pages go in blocks laid out only on screen is decided on their bytes as written, the same however
  // they were loaded: at each threshold around the pages' size, both loads give the same file.
  MergeJob job;
  job.request.mode = MergeMode::TableOfContents;
  job.request.contentsPath = site / "toc.html";
  job.request.outputPath = site / "out/book.html";
  job.request.follow = {FollowMode::Next, 1};
  std::size_t blocksFrom = 0;
  // Doubles the threshold until the blocks are gone. That gives an upper end without blocks, and
  // half of it is a threshold that still had them.
  for (std::size_t bytes = 1; blocksFrom == 0; bytes *= 2) {
    job.tuning.pageBlocksFromBytes = bytes;
    ASSERT_TRUE(RunMergeJob(job).written);
    if (Output().find("content-visibility") == std::string::npos) blocksFrom = bytes;
  }
  // Halves the range, keeping blocks at low and none at blocksFrom, until the two are neighbours.
  // If a threshold of 1500 still gave blocks and 1501 did not, the doubling would stop at 2048,
  // and the search between 1024 and 2048 would end with blocksFrom at 1501.
  for (std::size_t low = blocksFrom / 2; low + 1 < blocksFrom;) {
    job.tuning.pageBlocksFromBytes = (low + blocksFrom) / 2;
    ASSERT_TRUE(RunMergeJob(job).written);
    (Output().find("content-visibility") == std::string::npos ? blocksFrom : low) = job.tuning.pageBlocksFromBytes;
  }
  // These are the last threshold with blocks and the first without. A difference of a single byte
  // in how the two ways of loading measure the pages would make their files differ at one of them.
  for (const std::size_t bytes : {blocksFrom - 1, blocksFrom}) {
    SCOPED_TRACE(bytes);
    job.tuning.pageBlocksFromBytes = bytes;
    job.tuning.loadWhileFollowing = true;
    ASSERT_TRUE(RunMergeJob(job).written);
    const std::string early = Output();
    job.tuning.loadWhileFollowing = false;
    ASSERT_TRUE(RunMergeJob(job).written);
    EXPECT_EQ(early, Output());
  }
  // Both names fold to a-b. The number goes to "a b.html", because it comes later in reading
  // order, although the contents page links to it first.
  EXPECT_NE(output.find("<A href=#a-b>a-b</A>"), std::string::npos);
  EXPECT_NE(output.find("<A href=#a-b-2>"), std::string::npos);
  // These two are no pages of the merge, so the links to them stay links to files, rebased to the
  // output folder. The link to sub/ becomes a jump, as the folder's index is a page.
  EXPECT_NE(output.find("<A href=../other.html>other</A>"), std::string::npos);
  EXPECT_NE(output.find("<A href=../skipped.html>skip</A>"), std::string::npos);
  EXPECT_NE(output.find("<A href=#sub-index>sub</A>"), std::string::npos);
  // The folder and its index name the same file, but it was left out, so each link keeps the form
  // it was written in.
  EXPECT_NE(output.find("<A href=../left/>left</A> <A href=../left/index.html>left</A>"), std::string::npos);
}

TEST_F(ResolvingMergeTest, FollowingReportsThePagesFoundThenEachStep) {
  site.Write("toc.html", "<head><link rel=next href=a.html></head><a href=b.html>b</a>");
  site.Write("a.html", "<a href=toc.html>Prev</a><a href=b.html>Next</a>");
  site.Write("b.html", "<p>b</p>");
  testing::RecordingObserver recorder;
  MergeJob job;
  job.request.mode = MergeMode::TableOfContents;
  job.request.contentsPath = site / "toc.html";
  job.request.outputPath = site / "out/book.html";
  job.request.follow = {FollowMode::Next, 1};
  job.observer = &recorder;
  std::filesystem::create_directories(site / "out");
  ASSERT_TRUE(RunMergeJob(job).written);
  // The contents page counts as the first page found, and b.html counts once although two pages
  // link to it. Steps are numbered from 0, and their total is known from the first one on, because
  // the search is finished before any page is reported as a step.
  EXPECT_EQ(recorder.calls(),
            (std::vector<std::string>{"found 1", "found 2", "found 3", "step 0/3 " + site / "toc.html",
                                      "step 1/3 " + site / "a.html", "step 2/3 " + site / "b.html"}));
}

TEST_F(ResolvingMergeTest, FollowingThatStopsAtThePageLimitSaysSo) {
  // A chain of six pages behind the contents page; the last one is linked from the contents page too.
  site.Write("toc.html", "<head><link rel=next href=p1.html></head><a href=p6.html>last</a>");
  for (int i = 1; i <= 6; ++i)
    site.Write("p" + std::to_string(i) + ".html",
               "<head><link rel=next href=p" + std::to_string(i + 1) + ".html></head><p>page " + std::to_string(i));
  std::filesystem::create_directories(site / "out");
  struct Case {
    FollowOption follow;
    std::size_t limit;
    std::size_t pages;
    // The limit that stopped the search, or 0 if it did not stop early.
    std::size_t reached;
  };
  // The contents page counts towards the limit. With 3 the search finds toc, p1 and p2, and the
  // link to p6 on the contents page then adds a fourth. With 1 it finds toc alone, and p6 makes
  // two. A limit of 7 is met exactly with nothing left over, so it is not reported as reached.
  const Case cases[] = {
      {{FollowMode::Next, 1}, 3, 4, 3},  // three found; the contents page's own link still comes after them
      {{FollowMode::Depth, 9}, 1, 2, 1},
      {{FollowMode::Next, 1}, 7, 7, 0},  // exactly the pages there are: nothing was left out
      {{FollowMode::Next, 1}, 100, 7, 0},
      {{FollowMode::None, 1}, 1, 2, 0},  // not following: no limit to reach
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.follow.mode) << " limit " << c.limit);
    MergeJob job;
    job.request.mode = MergeMode::TableOfContents;
    job.request.contentsPath = site / "toc.html";
    job.request.outputPath = site / "out/book.html";
    job.request.resolveLinks = true;
    job.request.follow = c.follow;
    job.tuning.maxFollowedPages = c.limit;
    const MergeReport report = RunMergeJob(job);
    ASSERT_TRUE(report.written) << report.writeError;
    EXPECT_EQ(report.pages, c.pages);
    EXPECT_EQ(report.followLimitReached, c.reached);
  }
}

// Every merged page brings its sheets and scripts to the head, each file and text once, as the page had them.
TEST_F(ResolvingMergeTest, TheHeadGathersEveryPagesSheetsAndScriptsEachOnce) {
  struct File {
    std::string name, text;
  };
  struct Case {
    std::string label;
    MergeMode mode;
    std::vector<File> files;  ///< the first is the contents page, or the files listed in order
    std::string head;         ///< between the title and the head's end
    CssMode css = CssMode::Internal;
  };
  const std::string block = "\n<STYLE ID=\"\" TYPE=\"\">\n<!--\n";
  const std::string end = "\n\n-->\n</STYLE>\n";
  // A sheet that not every page brings holds to the blocks round its pages.
  const auto only = [](int sheet) { return ":where([data-kestrane-sheets~=\"" + std::to_string(sheet) + "\"]) "; };
  // A sheet counts as the same only if its attributes agree too: "p { }" with media=print is kept
  // beside the plain one and limited to its page. Alternate and disabled sheets stay links, since
  // a browser has to be able to switch them, and a sheet that does not exist keeps its address as
  // written. For a script named on two pages the first mention wins, so js/j.js comes without the
  // defer of the second page.
  const std::vector<Case> cases = {
      {"a sheet only a later page links, from its subfolder",
       MergeMode::TableOfContents,
       {{"toc.html", "<a href=a.html>A</a><a href=sub/b.html>B</a>"},
        {"a.html", "<p>a"},
        {"sub/b.html", "<link rel=stylesheet href=../style/b.css><p>b"},
        {"style/b.css", "p { background: url(k.png) }\n"},
        {"style/k.png", "png"}},
       block + only(1) + "p { background: url(../style/k.png) }\n" + end},
      {"one sheet under two spellings",
       MergeMode::MultiFile,
       {{"a.html", "<link rel=stylesheet href=style/s.css><p>a"},
        {"sub/b.html", "<link rel=stylesheet href=../style/./s.css><link rel=stylesheet href=../sub/../style/s.css>"},
        {"style/s.css", "p { }\n"}},
       block + "p { }\n" + end + "\n"},
      {"media, title, alternate and disabled as the links had them",
       MergeMode::MultiFile,
       {{"a.html",
         "<link rel=stylesheet href=p.css media=print title=Print><link rel='alternate stylesheet' href=dark.css "
         "title=Dark><link rel=stylesheet href=light.css disabled id=theme><link rel=stylesheet href=gone.css>"},
        {"p.css", "p { }\n"},
        {"dark.css", "body { background: black }\n"},
        {"light.css", "body { background: white }\n"}},
       "\n<STYLE ID=\"\" TYPE=\"\" MEDIA=\"print\" TITLE=\"Print\">\n<!--\np { }\n" + end + "\n" +
           "\n<LINK REL=\"alternate stylesheet\" HREF=\"../dark.css\" TITLE=\"Dark\">\n"
           "\n<LINK REL=\"stylesheet\" HREF=\"../light.css\" ID=\"theme\" DISABLED>\n"
           "\n<LINK REL=\"stylesheet\" HREF=\"gone.css\">\n"},
      {"a page's STYLE once a text",
       MergeMode::TableOfContents,
       {{"toc.html", "<style>p { }</style><a href=a.html>A</a><a href=b.html>B</a>"},
        {"a.html", "<style>p { }</style><style media=print>p { }</style>"},
        {"b.html", "<style>p { }</style><style>h1 { }</style>"}},
       block + "p { }" + end + "\n<STYLE ID=\"\" TYPE=\"\" MEDIA=\"print\">\n<!--\n" + only(1) + "p { }" + end + block +
           only(2) + "h1 { }" + end},
      {"one CSS file: a sheet with a media or title stays a link beside it",
       MergeMode::MultiFile,
       {{"a.html", "<link rel=stylesheet href=s.css><link rel=stylesheet href=p.css media=print>"},
        {"sub/b.html", "<link rel=stylesheet href=../t.css title=Plain><link rel=stylesheet href=../s.css>"},
        {"s.css", "p { }\n"},
        {"p.css", "p { color: black }\n"},
        {"t.css", "p { color: blue }\n"}},
       "\n<link type=\"text/css\" rel=\"stylesheet\" href=\"book.css\">\n"
       "\n<LINK REL=\"stylesheet\" HREF=\"../p.css\" MEDIA=\"print\">\n"
       "\n<LINK REL=\"stylesheet\" HREF=\"../t.css\" TITLE=\"Plain\">\n",
       CssMode::External},
      {"external and inline scripts in page order, each once; the body's stay in the body",
       MergeMode::MultiFile,
       {{"a.html",
         "<head><script src=js/j.js></script><script>init()</script></head><body><script "
         "src=js/body.js></script>"},
        {"sub/b.html",
         "<head><script src=../js/j.js defer></script><script src=https://cdn.example/m.js async "
         "crossorigin=anonymous></script><script>init()</script><script type=module src=../js/m.mjs></script>"
         "<script>more()</script></head>"},
        {"js/j.js", "j()"},
        {"js/body.js", "b()"},
        {"js/m.mjs", "m()"}},
       "\n<SCRIPT TYPE=\"\" SRC=\"../js/j.js\"></SCRIPT>\n\n<SCRIPT TYPE=\"\">\ninit()\n</SCRIPT>\n"
       "\n<SCRIPT TYPE=\"\" SRC=\"https://cdn.example/m.js\" ASYNC CROSSORIGIN=\"anonymous\"></SCRIPT>\n"
       "\n<SCRIPT TYPE=\"module\" SRC=\"../js/m.mjs\"></SCRIPT>\n\n<SCRIPT TYPE=\"\">\nmore()\n</SCRIPT>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from an empty site. Otherwise a sheet left by an earlier case could be
    // found where this one expects none, and an old book.css would stand in the way of the new
    // one.
    std::filesystem::remove_all(site.path());
    std::vector<std::string> pages;
    for (const File& file : c.files) {
      site.Write(file.name, file.text);
      // Sheets, scripts and images are written to the site but not listed as input. In table of
      // contents mode the list is then cut to the first page, as the others have to be reached
      // through its links.
      if (file.name.ends_with(".html")) pages.push_back(file.name);
    }
    if (c.mode == MergeMode::TableOfContents) pages.resize(1);
    const MergeReport report = Merge(c.mode, pages, c.css);
    ASSERT_TRUE(report.written) << report.writeError;
    const std::string output = Output();
    // The 9 is the length of "</TITLE>" with its line break. What lies between there and the end
    // of the head is compared whole, so an extra or repeated entry fails as surely as an absent
    // one.
    const std::size_t from = output.find("</TITLE>\n") + 9;
    EXPECT_EQ(output.substr(from, output.find("\n</HEAD>") - from), c.head);
    if (c.css == CssMode::External) {
      // The sheets that set a colour are the two with a media or a title. They stay links of their
      // own, because in the common file their rules would apply without either.
      EXPECT_EQ(ReadBytes(site / "out/book.css").find("color"), std::string::npos);
    }
  }
  // The body keeps its own script, rebased there (the last case's).
  EXPECT_NE(Output().find("<SCRIPT src=../js/body.js></SCRIPT>"), std::string::npos) << Output();
}

}  // namespace
}  // namespace kestrane
