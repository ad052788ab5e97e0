#include "engine/run/resolving_merge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/document/page_breaks.h"
#include "engine/html/document.h"
#include "engine/job/resolve_plan.h"
#include "engine/load/page_cleanup.h"
#include "engine/markup/link_target.h"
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
    bool hasFragment;
  };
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
  EXPECT_TRUE(ResolveHref("/m", "sub/").folder);
}

TEST(ResolveHrefTest, AddressesFromAFolderAreRelativeAndEscaped) {
  struct Case {
    std::string_view folder, file, address;
  };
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
  const std::vector<html::LinkElement> links = {{"<A href=#c>Contents</A>", "#c"}, {"<A href=#u>Up</A>", "#u"}};
  std::string body = "<P>[<A href=#c>Contents</A>][<A href=#i>Index</A>] | <A href=#u>Up</A></P>";
  RemoveResolvingNavigationLinks(links, body, ResolvingNavigationMarkers);
  RemoveEmptySeparators(body);
  EXPECT_EQ(body, "<P>[<A href=#i>Index</A>]</P>");
}

class ResolvingMergeTest : public ::testing::Test {
 protected:
  TempDir site;

  MergeReport Merge(MergeMode mode, std::vector<std::string> files) {
    MergeJob job;
    job.request.mode = mode;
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
  EXPECT_EQ(report.pages, 3u);
  EXPECT_EQ(Output(),
            "<HTML>\n<HEAD>\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
            "<TITLE></TITLE>\n\n</HEAD>\n<BODY><A id=\"toc\"></A><A id=\"toc--top\"></A>"
            "<A href=#b--s1>B1</A><A href=#a>A</A><A href=#b--s2>B2</A><A href=#toc--top>T</A>"
            "<A href=gone.html>G</A><A href=https://x.org/c.html>X</A><P>b.html and #s1 stay text</P>"
            "\n\n<A id=\"b\"></A><P id=b--s1>b one</P><P id=b--s2>b two</P>\n\n<HR>"
            "\n<A id=\"a\"></A><P id=a--s1>a one</P>\n\n<HR></BODY>\n</HTML>");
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
  EXPECT_EQ(body,
            "<BODY><A id=\"a\"></A><A id=\"a--x\"></A><A id=\"a--nowhere\"></A>"
            "<A href=#lib-os--path>os</A><IMG src=../img/k.png srcset=\"../img/k.png 2x\"><A href=#a--x>x</A>\n\n<HR>"
            "\n<A id=\"lib-os\"></A><H1 id=lib-os--path>os.path</H1><A href=#a>start</A><A href=#a--nowhere>lost</A>"
            "<IMG src=../img/missing.png>\n\n<HR></BODY>\n</HTML>");
  std::vector<std::string> reasons;
  for (const UnresolvedLink& link : report.unresolvedLinks) reasons.push_back(link.href + ": " + link.reason);
  EXPECT_EQ(reasons,
            (std::vector<std::string>{"../img/missing.png: no such file", "#x: names no element of " + site / "a.html",
                                      "../a.html#nowhere: names no element of " + site / "a.html"}));
}

// A sheet's addresses are written from its own folder; in the merged head they load from the output folder, in
// every form CSS gives them.
TEST_F(ResolvingMergeTest, SheetAddressesLoadFromTheOutputInEveryForm) {
  site.Write("a.html", "<link rel=stylesheet href=style/site.css><style>@import \"style/own.css\";</style><p>a");
  site.Write("style/site.css",
             "@import \"more.css\";\n@import 'print.css' print;\n@import url(\"url.css\");\n"
             "body { background: url(../img/bg.png) }\nh1 { background: url( 'k.png' ) }\n"
             "@import \"https://example.org/x.css\";\n");
  for (const char* file :
       {"style/own.css", "style/more.css", "style/print.css", "style/url.css", "style/k.png", "img/bg.png"})
    site.Write(file, "p { color: red }\n");
  ASSERT_TRUE(Merge(MergeMode::MultiFile, {"a.html"}).written);
  const std::string head = Output().substr(0, Output().find("<BODY>"));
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
  const std::string toc = "<A id=\"toc\"></A><A href=#a>A</A> <A href=#b--s>B</A>\n";
  const std::string a = "\n<DIV class=\"kestrane-page\" id=\"a\"></DIV><P>a</P><A href=#b>on</A>\n\n<HR>";
  const std::string b = "\n<DIV class=\"kestrane-page\" id=\"b\"></DIV><A id=\"b--top\"></A><H1 id=b--s>b</H1>\n\n<HR>";
  struct Case {
    MergeMode mode;
    CssMode css;
    std::vector<std::string> files;
    std::string body;
  };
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
    EXPECT_EQ(output.substr(bodyAt + 6), c.body + "</BODY>\n</HTML>");
    // The print rules come once, after the pages' own sheets (in the head, or linked from the CSS file).
    const std::string head = output.substr(0, bodyAt);
    const std::size_t rules = head.find(kPageBreakStyle);
    ASSERT_NE(rules, std::string::npos);
    EXPECT_EQ(head.find(kPageBreakStyle, rules + 1), std::string::npos);
    const std::size_t sheets = head.find(c.css == CssMode::External ? "<link " : "display: inline");
    if (c.mode == MergeMode::TableOfContents) {
      ASSERT_NE(sheets, std::string::npos);
      EXPECT_LT(sheets, rules);
    }
    if (c.css == CssMode::External) {
      EXPECT_NE(ReadBytes(site / "out/book.css").find("display: inline"), std::string::npos);
      EXPECT_EQ(ReadBytes(site / "out/book.css").find("kestrane-page"), std::string::npos);
    }
  }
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
  EXPECT_NE(output.find("<HR>\n<A id=\"b\"></A><P>b</P>"), std::string::npos);
  EXPECT_EQ(output.find("kestrane-page"), std::string::npos);
  EXPECT_EQ(output.find("@media print"), std::string::npos);
}

TEST_F(ResolvingMergeTest, TheMergedFileIsUtf8WhateverThePagesEncodings) {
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
  site.Write("a.html",
             "<p><a href=\"b.html#x\x01y\">raw</a><a href=\"b.html#x%01y\">escaped</a><a href=\"b.html#m\x02n\">"
             "missing</a><a href=\"c.html#s\x7Ft\">body</a><a href=\"#\xC2\x85\">own</a><b id=\"\xC2\x85\">.</b>");
  site.Write("b.html", "<p id=\"x\x01y\">target</p>");
  site.Write("c.html", "<body id=\"s\x7Ft\"><p>start</p>");
  const MergeReport report = Merge(MergeMode::MultiFile, {"a.html", "b.html", "c.html"});
  ASSERT_TRUE(report.written);
  const std::string output = Output();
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
  EXPECT_EQ(jumps, 5u);
  ASSERT_EQ(report.unresolvedLinks.size(), 1u);
  EXPECT_EQ(report.unresolvedLinks[0].href, "b.html#m\x02n");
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
    std::size_t at = 0;
    for (const std::string_view page : c.order) {
      const std::size_t found = output.find("<A id=\"" + std::string(page) + "\"></A>");
      ASSERT_NE(found, std::string::npos) << page;
      EXPECT_GT(found, at) << page << " out of order";
      at = found;
    }
    if (c.follow.mode == FollowMode::Next) {
      EXPECT_NE(output.find("<A href=#s1--q>q</A>"), std::string::npos);
    }
  }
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
    std::size_t reached;
  };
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

}  // namespace
}  // namespace kestrane
