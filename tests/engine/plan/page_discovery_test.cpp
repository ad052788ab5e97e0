/*
 * Runs NextHref, IsHtmlPagePath and DiscoverPages against small HTML pages, the last of them over
 * files written to a temporary folder. Page and Node build the markup, dir.Write puts it on disk,
 * DiscoverPages walks from a start page, and Names makes the found paths relative to the folder so
 * that whole lists, order included, can be compared. WriteTree and WriteChain hold the layouts
 * that several tests share. The expectations hang on the order of links within a page and on the
 * filler text around them, so a change to a page's markup can change what its test shows.
 */
#include "engine/plan/page_discovery.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job/manual_scope.h"
#include "engine/platform/threads.h"
#include "tests/support/test_support.h"

namespace kestrane {
namespace {

using testing::TempDir;

// Head and body go in unescaped, so a case can pass broken or misleading markup through just as it
// is written.
std::string Page(std::string_view head, std::string_view body) {
  return "<!DOCTYPE html><html><head><title>t</title>" + std::string(head) + "</head><body>" + std::string(body) +
         "</body></html>";
}

// The discovered pages as names relative to the folder, for readable expectations.
std::vector<std::string> Names(const TempDir& dir, const DiscoveredPages& found) {
  std::vector<std::string> names;
  // The compared prefix includes the slash, so a folder whose name merely begins the same way is
  // not cut. A page outside the folder keeps its full path and so shows up in a failed comparison.
  for (const std::string& page : found.pages)
    names.push_back(page.compare(0, dir.path().size() + 1, dir.path() + "/") == 0 ? page.substr(dir.path().size() + 1)
                                                                                  : page);
  return names;
}

// Each case hands over a whole page as text, with no file involved. An empty expected href stands
// for a page without a Next.
TEST(NextHrefTest, TakesTheHeadsNextLinkElseTheNavigationBarsNext) {
  struct Case {
    std::string_view name;
    std::string page;
    std::string_view href;
  };
  // Both kinds of Next are matched as whole words or labels in any letter case: the rel "prefetch
  // NEXT" counts and "nextish" does not, the label " NEXT " counts and "Next steps" does not.
  const Case cases[] = {
      {"rel next in the head", Page("<link rel=\"next\" href=\"b.html\">", ""), "b.html"},
      {"rel among other words", Page("<link rel=\"prefetch NEXT\" href=\"c.html\">", ""), "c.html"},
      {"rel next wins over the bar", Page("<link rel=next href=head.html>", "<a href=bar.html>Next</a>"), "head.html"},
      {"prev and stylesheet links are not next",
       Page("<link rel=prev href=p.html><link rel=stylesheet href=s.css><link rel=nextish href=x.html>",
            "<a href=n.html>Next</a>"),
       "n.html"},
      {"bar link, letter case and spaces aside", Page("", "<a href=prev.html>Prev</a> | <a href=n.html> NEXT </a>"),
       "n.html"},
      {"bar drawn with an icon", Page("", "<a href=i.html><img src=next.png alt=\"Next\"></a>"), "i.html"},
      {"rel next in the body", Page("", "<link rel=next href=late.html><a href=bar.html>Next</a>"), "late.html"},
      {"a head that speaks of <body",
       Page("<script>document.write('<body>')</script><link rel=next href=after.html>", ""), "after.html"},
      {"no head at all", "<a href=n.html>Next</a>", "n.html"},
      {"a link about next steps is no bar link", Page("", "<a href=s.html>Next steps</a>"), ""},
      {"no next at all", Page("<link rel=prev href=p.html>", "<a href=x.html>Chapter 2</a>"), ""},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ lets the loop go on after a failure, so the trace is what tells which row failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NextHref(c.page), c.href);
  }
}

// The test writes none of these paths, so the answer comes from the text of the path alone.
TEST(IsHtmlPagePathTest, ByTheFileNamesEnding) {
  for (std::string_view path : {"a.htm", "/x/a.html", "A.HTML", "a.xhtml", "a.shtml", "a.b.Htm"})
    EXPECT_TRUE(IsHtmlPagePath(path)) << path;
  // The ending must close the string. "a.html#x" and "a.html?x" are refused although "a.html"
  // would be taken, and ".htm.gz" shows that an ending further in does not count.
  for (std::string_view path :
       {"", "/x/", "html", "a.html/", "a.html#x", "a.html?x", "a.png", "/etc/passwd", ".htm.gz"})
    EXPECT_FALSE(IsHtmlPagePath(path)) << path;
}

TEST(PageDiscoveryTest, NextChainStopsAtAPageAlreadyTaken) {
  TempDir dir;
  // The plain link to c.html in the body does not pull that page forward: it comes fourth, where
  // the chain reaches it.
  dir.Write("index.html", Page("<link rel=next href=a.html>", "<a href=c.html>C</a>"));
  // With no link in the head, the Next of the bar leads on.
  dir.Write("a.html", Page("", "<a href=index.html>Prev</a> <a href=sub/b.html>Next</a>"));
  // The href is resolved against sub, the page's own folder, and loses its #top: ../c.html#top
  // becomes c.html beside index.html.
  dir.Write("sub/b.html", Page("<link rel=next href=\"../c.html#top\">", ""));
  // The chain comes back to a page taken under another spelling: it ends there.
  dir.Write("c.html", Page("<link rel=next href=./sub/../a.html>", ""));
  // The 1 beside the mode does not bound a Next chain: four pages are found with it.
  const DiscoveredPages found = DiscoverPages(dir / "index.html", {FollowMode::Next, 1});
  EXPECT_EQ(Names(dir, found), (std::vector<std::string>{"index.html", "a.html", "sub/b.html", "c.html"}));
  // A chain that ends on a page already taken is complete, so it does not count as cut short.
  EXPECT_FALSE(found.truncated);
}

// A manual split per node: each node's Next is its next sibling, and its menu lists its children.
std::string Node(std::string_view next, std::string_view up, std::string_view body) {
  // An empty next leaves the head without a link, so that only the bar can answer for this page.
  const std::string head = next.empty() ? "" : "<link rel=next href=\"" + std::string(next) + "\">";
  // Without a next sibling the bar's Next leads up. The last node of a branch thus points back at
  // a page already taken, and the walk has to go on with what the pages above still hold.
  const std::string bar = "<table><tr><td><a href=\"" + std::string(next.empty() ? up : next) +
                          "\">Next</a></td><td><a href=\"" + std::string(up) + "\">Up</a></td></tr></table>";
  // The bar closes the page as well as opening it, so even a menu at the very end of the body is
  // followed by links that are no part of it.
  return Page(head, bar + std::string(body) + bar);
}

// The walk finishes each branch before the next sibling. index.html leads to ch1.html, whose
// mini-toc gives s11.html, whose list gives s111.html. Only then comes s12.html, although the Next
// of s11.html names it directly.
TEST(PageDiscoveryTest, NextTakesEachPagesMenuBeforeItsNextAsThePrintedManualReads) {
  TempDir dir;
  // Put after a list, this much text makes it a list amid the text instead of one near the page's
  // end.
  const std::string prose(500, 'x');
  dir.Write("index.html", Node("ch1.html", "index.html",
                               "<h1>Top</h1><table class=\"menu\"><tr><td>&bull; <a href=ch1.html>One</a></td>"
                               "<td>first</td></tr><tr><td>&bull; <a href=ch2.html>Two</a></td></tr>"
                               "<tr><td>&bull; <a href=ch3.html>Three</a></td></tr></table>"));
  // The link to ch3.html in the prose stands before the mini-toc and must not pull that page
  // forward: it is expected last. The list items have no end tags, which HTML allows.
  dir.Write("ch1.html", Node("ch2.html", "index.html",
                             "<h1>1</h1><p>See <a href=ch3.html>three</a>.</p><ul class=mini-toc><li><a "
                             "href=s11.html>1.1</a><li><a href=s12.html>1.2</a></ul>"));
  // A list of links near the end, marked by nothing, is a menu too.
  dir.Write("s11.html", Node("s12.html", "ch1.html", "<h2>1.1</h2><ul><li><a href=s111.html>1.1.1</a></li></ul>"));
  dir.Write("s111.html", Node("", "s11.html", "<h3>1.1.1</h3>"));
  // Lists of links amid the text, or of prose that holds a link, are no menus.
  dir.Write("s12.html", Node("", "ch1.html",
                             "<h2>1.2</h2><ul><li><a href=ch3.html>Three</a></li></ul><p>" + prose +
                                 "</p><ul><li>The third chapter, <a href=ch3.html>Three</a>, tells the rest of "
                                 "what there is to say</li></ul>"));
  // The Next of ch2.html is ch3.html, so s21.html can be found through this menu alone.
  dir.Write("ch2.html",
            Node("ch3.html", "index.html", "<h1>2</h1><ul class=mini-toc><li><a href=s21.html>2.1</a></ul>"));
  dir.Write("s21.html", Node("", "ch2.html", "<h2>2.1</h2>"));
  dir.Write("ch3.html", Node("", "index.html", "<h1>3</h1>"));
  const DiscoveredPages found = DiscoverPages(dir / "index.html", {FollowMode::Next, 1});
  EXPECT_EQ(Names(dir, found), (std::vector<std::string>{"index.html", "ch1.html", "s11.html", "s111.html", "s12.html",
                                                         "ch2.html", "s21.html", "ch3.html"}));
}

// The tree asks for a, a2, a1, b. The Next of a.html would give b second to it, and its menu would
// give a1 before a2; the expected list has neither.
TEST(PageDiscoveryTest, WhereTheContentsTreeAndTheNextChainDisagreeTheTreeWins) {
  TempDir dir;
  // The tree puts a2 before a1 and both under a; a's Next skips them, and its own menu orders them the other way.
  dir.Write("toc.html", Page("<link rel=next href=a.html>",
                             "<div class=toc><ul><li><a href=a.html>A</a><ul><li><a href=a2.html>A2</a></li>"
                             "<li><a href=a1.html>A1</a></li></ul></li><li><a href=b.html>B</a></li></ul></div><p>" +
                                 std::string(500, 'x') + "</p>"));
  dir.Write("a.html", Page("<link rel=next href=b.html>",
                           "<ul class=menu><li><a href=a1.html>A1</a><li><a "
                           "href=a2.html>A2</a></ul>"));
  // By the time a1.html is read its Next, a2.html, is taken already, so b.html has to come from
  // elsewhere.
  dir.Write("a1.html", Page("<link rel=next href=a2.html>", ""));
  // The Next here is b.html, but the tree still has a1.html to give, and b.html has to wait for
  // it.
  dir.Write("a2.html", Page("<link rel=next href=b.html>", ""));
  // A page only the chain reaches keeps its place on it.
  dir.Write("b.html", Page("<link rel=next href=c.html>", ""));
  // The link climbs out of the temporary folder to an x.html that the test does not write. It is
  // neither taken nor noted in found.outside.
  dir.Write("c.html", Page("", "<ul><li><a href=outside/../../x.html>X</a></ul>"));
  const DiscoveredPages found = DiscoverPages(dir / "toc.html", {FollowMode::Next, 1});
  EXPECT_EQ(Names(dir, found),
            (std::vector<std::string>{"toc.html", "a.html", "a2.html", "a1.html", "b.html", "c.html"}));
  EXPECT_TRUE(found.outside.empty());
}

// What ends a page beside its menus: tables of data, notes, lists of references and bars of links that lead to
// pages further on are no menus of sub-pages, and the chain keeps its order; real menus still come before Next.
TEST(PageDiscoveryTest, OnlyAMenuOfSubPagesComesBeforeNextNotTheOtherBlocksOfLinksAPageEndsWith) {
  struct Case {
    std::string_view name;
    // Markup placed at the end of the body of a.html, just before its navigation footer.
    std::string end;
    // True when the block is to be taken as a menu, which puts c.html before b.html.
    bool menu;
  };
  // Stands before the block in a.html, and in some rows after it as well. A block with this text
  // behind it is not at the page's end, so only its own marking can make it a menu.
  const std::string prose = "<p>" + std::string(500, 'x') + "</p>";
  // The rows marked true cover a menu class, a toc class, and a list without any class at the
  // page's end. The rows marked false each link to c.html too, so a block wrongly followed would
  // show as c.html coming before b.html.
  const Case cases[] = {
      {"a callout list in an example's contents, its row starting with a link into the page",
       "<div class=example><div class=example-contents><pre>x</pre><div class=calloutlist><table border=0><tr><td>"
       "<p><a href=#co1>(1)</a></p></td><td><p>The function is discussed in <a href=c.html>Section 9.4</a>.</p>"
       "</td></tr></table></div></div></div><p>There are two more.</p>",
       false},
      {"a table of data in a table's contents, with a header row, its first column linking",
       "<div class=table><div class=table-contents><table><thead><tr><th>Name</th><th>Size</th></tr></thead><tbody>"
       "<tr><td><a href=c.html>char</a></td><td>1 byte</td></tr></tbody></table></div></div>",
       false},
      {"a table of members in the page's contents, the type in a cell before each link",
       "<div class=contents><table class=memberdecls><tr><td>int</td><td><a href=c.html>open</a> (env)</td></tr>"
       "<tr><td>void</td><td><a href=c.html#close>close</a> (env)</td></tr></table></div>",
       false},
      {"a list in a section whose id holds \"toc\" inside a word",
       "<section id=object-protocol><dl class=\"c var\"><dt><a href=c.html>PyObject</a> *None</dt></dl>" + prose +
           "</section>",
       false},
      {"a sidebar's menu of the page, one of its links off the site",
       "<ul class=this-page-menu><li><a href=c.html>Report a Bug</a></li><li><a "
       "href=https://example.org/src/a.rst>Show Source</a></li></ul>" +
           prose,
       false},
      {"a list of links back to pages taken already, and on",
       "<ul><li><a href=index.html>Overview</a></li><li><a "
       "href=c.html>Three</a></li></ul>",
       false},
      {"a see-also list, each link described beside it",
       "<div class=\"admonition seealso\"><p>See also</p><dl class=simple><dt><a href=c.html><code>pickle</code></a>"
       "</dt><dd><p>Discussion of the special methods used to support object state retrieval.</p></dd></dl></div>",
       false},
      {"a tip laid out as a table",
       "<div class=tip><table border=0 summary=Tip><tr><td rowspan=2><img alt=\"[Tip]\" "
       "src=tip.png></td><th>Tip</th></tr><tr><td><p>See <a href=c.html>Section 3</a>."
       "</p></td></tr></table></div>",
       false},
      {"a list of tables, several in one page",
       "<div class=list-of-tables><p><b>List of Tables</b></p><dl><dt>1. <a href=c.html#t1>Sizes</a></dt><dt>2. "
       "<a href=c.html#t2>Names</a></dt></dl></div>",
       false},
      {"a menu table with a comment row of one header cell and long descriptions",
       "<table class=menu><tr><th colspan=3><pre class=menu-comment>Subsections</pre></th></tr><tr><td>&bull; <a "
       "href=c.html>Three</a>:</td><td>&nbsp;&nbsp;</td><td>Where the rest of what there is to say is said</td></tr>"
       "</table>" +
           prose,
       true},
      {"a contents tree of lists in DDs, missing files in it aside",
       "<div class=toc><dl><dt><a href=gone.html>0. Gone</a></dt><dt><span class=section><a href=c.html>3. Three</a>"
       "</span></dt><dd><dl><dt><a href=c.html#x>3.1 More</a></dt></dl></dd></dl></div>" +
           prose,
       true},
      {"a plain list of links at the end, numbered", "<ul><li>3. <a href=c.html>Three</a></li></ul>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The footer's Next agrees with the head link of a.html, so it brings no order of its own. It
    // also means that a block at the page's end is still followed by a table of links.
    const std::string footer =
        "<div class=navfooter><table><tr><td><a href=index.html>Prev</a></td><td><a "
        "href=b.html>Next</a></td></tr></table></div>";
    dir.Write("index.html", Page("<link rel=next href=a.html>", "<p>Contents</p>"));
    dir.Write("a.html", Page("<link rel=next href=b.html>", "<h1>A</h1>" + prose + c.end + footer));
    dir.Write("b.html", Page("<link rel=next href=c.html>", "<h1>B</h1>"));
    dir.Write("c.html", Page("", "<h1>C</h1>"));
    const DiscoveredPages found = DiscoverPages(dir / "index.html", {FollowMode::Next, 1});
    // c.html is found either way, since the chain reaches it through b.html; only its place tells
    // the outcomes apart. As a menu entry it is third and the walk then returns to the Next of
    // a.html, otherwise it is fourth.
    EXPECT_EQ(Names(dir, found), c.menu ? (std::vector<std::string>{"index.html", "a.html", "c.html", "b.html"})
                                        : (std::vector<std::string>{"index.html", "a.html", "b.html", "c.html"}));
  }
}

TEST(PageDiscoveryTest, NextChainStopsWhereItLeadsToNoHtmlFile) {
  struct Case {
    std::string_view name, lastNext;
  };
  // manual.pdf and sub/other.html are written below, so those rows end the chain by the kind of
  // file and by the absent index, not because nothing is there. "#top" resolves to a.html itself,
  // which is taken already.
  const Case cases[] = {
      {"missing file", "gone.html"},
      {"not a page", "manual.pdf"},
      {"external", "https://example.org/n.html"},
      {"itself", "#top"},
      {"a folder without index", "sub/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("index.html", Page("<link rel=next href=a.html>", ""));
    dir.Write("a.html", Page("<link rel=next href=\"" + std::string(c.lastNext) + "\">", ""));
    dir.Write("manual.pdf", "%PDF");
    dir.Write("sub/other.html", Page("", ""));
    const DiscoveredPages found = DiscoverPages(dir / "index.html", {FollowMode::Next, 1});
    EXPECT_EQ(Names(dir, found), (std::vector<std::string>{"index.html", "a.html"}));
  }
}

TEST(PageDiscoveryTest, NextChainTakesAFoldersIndexAndEndsWhereItLeavesTheManual) {
  TempDir dir;
  // A link to a folder is followed to the index.html in it, and the page is reported under that
  // file's name.
  dir.Write("book/index.html", Page("<link rel=next href=part/>", ""));
  // From book/part two steps up lead to the folder above book, so this link leaves the start
  // page's folder.
  dir.Write("book/part/index.html", Page("<link rel=next href=../../appendix.html>", ""));
  dir.Write("appendix.html", Page("<link rel=next href=book/part/more.html>", ""));
  dir.Write("book/part/more.html", Page("", ""));
  const DiscoveredPages found = DiscoverPages(dir / "book/index.html", {FollowMode::Next, 1});
  // With no scope passed, the start page's folder bounds the walk. more.html lies inside book and
  // is still absent, because the only way to it goes through appendix.html, whose links are not
  // followed.
  EXPECT_EQ(Names(dir, found), (std::vector<std::string>{"book/index.html", "book/part/index.html"}));
  EXPECT_EQ(found.outside, std::vector<std::string>{dir / "appendix.html"});

  // A wider folder, named on purpose, takes it in.
  const ManualScope wider({dir.path()});
  // The scope is handed over by address, so it has to live until the call returns.
  const DiscoveredPages all =
      DiscoverPages(dir / "book/index.html", {FollowMode::Next, 1}, {}, kMaxDiscoveredPages, {}, &wider);
  EXPECT_EQ(Names(dir, all), (std::vector<std::string>{"book/index.html", "book/part/index.html", "appendix.html",
                                                       "book/part/more.html"}));
  EXPECT_TRUE(all.outside.empty());
}

// The start page is reported even when there is no such file, in either mode. A list with one page
// in it is therefore no proof that the page can be read.
TEST(PageDiscoveryTest, AMissingOrUnparsableStartPageGivesItselfOnly) {
  TempDir dir;
  const DiscoveredPages found = DiscoverPages(dir / "none.html", {FollowMode::Next, 1});
  EXPECT_EQ(Names(dir, found), (std::vector<std::string>{"none.html"}));
  const DiscoveredPages deep = DiscoverPages(dir / "none.html", {FollowMode::Depth, 3});
  EXPECT_EQ(Names(dir, deep), (std::vector<std::string>{"none.html"}));
}

// A tree of contents pages with a cycle, navigation links, and links out of the start folder.
void WriteTree(const TempDir& dir) {
  // The links try one rule each: ch2.html#x must lose its fragment, ../outside.html leaves m, the
  // http link is external, sub/ stands for its index, pic.png exists but is no page, and gone.html
  // is named like a page but is not written.
  dir.Write("m/index.html", Page("",
                                 "<a href=ch1.html>1</a> <a href=ch2.html#x>2</a> <a href=../outside.html>o</a> "
                                 "<a href=http://example.org/>e</a> <a href=sub/>s</a> <a href=pic.png>p</a> "
                                 "<a href=gone.html>g</a>"));
  // nav.html is linked from here alone, under the label Next, and no expected list contains it: in
  // Depth mode such a link is navigation, not content. The link to index.html closes a cycle.
  dir.Write("m/ch1.html", Page("",
                               "<a href=nav.html>Next</a> <a href=s1.html>1.1</a> <a href=ch2.html>2</a> "
                               "<a href=index.html>home page</a>"));
  // Counted in links from the start page, s1.html is 2 away, deep.html 3 and deeper.html 4. A
  // depth of 3 therefore takes deep.html and leaves deeper.html out.
  dir.Write("m/s1.html", Page("", "<a href=deep.html>d</a> <a href=ch1.html>up</a>"));
  dir.Write("m/deep.html", Page("", "<a href=deeper.html>d</a>"));
  dir.Write("m/deeper.html", Page("", ""));
  dir.Write("m/ch2.html", Page("", "<a href=s2.html>2.1</a>"));
  dir.Write("m/s2.html", Page("", ""));
  dir.Write("m/nav.html", Page("", ""));
  dir.Write("m/pic.png", "png");
  // ../../outside.html is the same file that the start page calls ../outside.html, so it has to be
  // noted once and not twice.
  dir.Write("m/sub/index.html",
            Page("", "<a href=../ch1.html>1</a> <a href=t.html>t</a> <a href=../../outside.html>o</a>"));
  dir.Write("m/sub/t.html", Page("", ""));
  dir.Write("outside.html", Page("", "<a href=m/s2.html>s2</a>"));
}

TEST(PageDiscoveryTest, DepthFollowsLinksDepthFirstInOrderOfFirstMentionWithinTheFolder) {
  TempDir dir;
  WriteTree(dir);
  struct Case {
    unsigned depth;
    std::vector<std::string> pages;
  };
  // ch2.html is named by the start page and by ch1.html. At depth 2 its child s2.html is still
  // found, so ch2.html counts as one link away and not as two by way of ch1.html, although it is
  // listed after the pages below ch1.html.
  const Case cases[] = {
      {0, {"m/index.html"}},
      {1, {"m/index.html", "m/ch1.html", "m/ch2.html", "m/sub/index.html"}},
      {2, {"m/index.html", "m/ch1.html", "m/s1.html", "m/ch2.html", "m/s2.html", "m/sub/index.html", "m/sub/t.html"}},
      {3,
       {"m/index.html", "m/ch1.html", "m/s1.html", "m/deep.html", "m/ch2.html", "m/s2.html", "m/sub/index.html",
        "m/sub/t.html"}},
      {9,
       {"m/index.html", "m/ch1.html", "m/s1.html", "m/deep.html", "m/deeper.html", "m/ch2.html", "m/s2.html",
        "m/sub/index.html", "m/sub/t.html"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    EXPECT_EQ(Names(dir, DiscoverPages(dir / "m/index.html", {FollowMode::Depth, c.depth})), c.pages);
  }
}

TEST(PageDiscoveryTest, APageTheFilterRefusesIsNotTakenAndItsLinksAreNotFollowed) {
  TempDir dir;
  WriteTree(dir);
  // ch1 is refused: its own links (s1, deep, nav) are not followed from it; the start page is never asked.
  const auto notCh1 = [](const std::string& path) {
    // Answering false for m/index.html as well makes the filter a check on its caller: it would
    // refuse the start page if asked, yet that page heads the expected list.
    return path.ends_with("/ch1.html") ? false : !path.ends_with("/m/index.html");
  };
  // ch2.html stays in through the start page's own link, although ch1.html names it too. s1.html,
  // deep.html and deeper.html drop out, as only ch1.html leads to them.
  const DiscoveredPages depth = DiscoverPages(dir / "m/index.html", {FollowMode::Depth, 9}, {}, kMaxDiscoveredPages, {},
                                              nullptr, nullptr, notCh1);
  EXPECT_EQ(Names(dir, depth),
            (std::vector<std::string>{"m/index.html", "m/ch2.html", "m/s2.html", "m/sub/index.html", "m/sub/t.html"}));
  EXPECT_EQ(depth.outside, std::vector<std::string>{dir / "outside.html"});  // refused pages are not noted
  // Along the Next chain a refused page ends the chain.
  dir.Write("n/index.html", Page("<link rel=next href=a.html>", ""));
  dir.Write("n/a.html", Page("<link rel=next href=b.html>", ""));
  dir.Write("n/b.html", Page("<link rel=next href=c.html>", ""));
  dir.Write("n/c.html", Page("", ""));
  // The filter would let c.html pass, but only b.html leads there.
  const auto notB = [](const std::string& path) { return !path.ends_with("/b.html"); };
  EXPECT_EQ(Names(dir, DiscoverPages(dir / "n/index.html", {FollowMode::Next, 1}, {}, kMaxDiscoveredPages, {}, nullptr,
                                     nullptr, notB)),
            (std::vector<std::string>{"n/index.html", "n/a.html"}));
}

TEST(PageDiscoveryTest, NoneTakesTheStartPageOnly) {
  TempDir dir;
  WriteTree(dir);
  // The depth of 5 has no effect in this mode.
  EXPECT_EQ(Names(dir, DiscoverPages(dir / "m/index.html", {FollowMode::None, 5})),
            (std::vector<std::string>{"m/index.html"}));
}

// p0.html to p<count - 1>.html, each leading to the next in its head and by a link.
void WriteChain(TempDir& dir, int count) {
  // The last page names one that is not written: with a count of 10, p9.html leads to p10.html.
  // The chain thus ends on a missing file, not on a page without a Next. Having both kinds of link
  // lets the same files serve the Next and the Depth mode.
  for (int i = 0; i < count; ++i)
    dir.Write("p" + std::to_string(i) + ".html", Page("<link rel=next href=p" + std::to_string(i + 1) + ".html>",
                                                      "<a href=p" + std::to_string(i + 1) + ".html>x</a>"));
}

TEST(PageDiscoveryTest, StopsAtTheBoundAndCountsEveryPageFound) {
  TempDir dir;
  WriteChain(dir, 10);
  for (const FollowMode mode : {FollowMode::Next, FollowMode::Depth}) {
    SCOPED_TRACE(static_cast<int>(mode));
    std::vector<std::size_t> counts;
    // The depth of 100 lies far above the ten pages, so in Depth mode it is the limit of 4 that
    // cuts the walk. The callback gets the running count with the start page as 1, and is not
    // called for a page over the limit.
    const DiscoveredPages found = DiscoverPages(
        dir / "p0.html", {mode, 100}, [&counts](std::size_t n) { counts.push_back(n); }, 4);
    EXPECT_EQ(Names(dir, found), (std::vector<std::string>{"p0.html", "p1.html", "p2.html", "p3.html"}));
    EXPECT_TRUE(found.truncated);
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 3, 4}));
  }
  // The default limit lets the same chain run out by itself, which shows that truncated tells a
  // cut from a natural end.
  const DiscoveredPages all = DiscoverPages(dir / "p0.html", {FollowMode::Next, 1});
  EXPECT_EQ(all.pages.size(), 10u);
  EXPECT_FALSE(all.truncated);
}

TEST(PageDiscoveryTest, AStopRequestedEndsTheSearchWithThePagesFoundSoFar) {
  TempDir dir;
  WriteChain(dir, 10);
  for (const FollowMode mode : {FollowMode::Next, FollowMode::Depth}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // A stop request cannot be taken back, so each mode needs a source of its own.
    std::stop_source stop;
    const DiscoveredPages found = DiscoverPages(
        dir / "p0.html", {mode, 100},
        [&stop](std::size_t n) {
          // The request is made inside the call that reports the third page. That page is kept and
          // no fourth is taken.
          if (n == 3) stop.request_stop();
        },
        kMaxDiscoveredPages, stop.get_token());
    EXPECT_EQ(Names(dir, found), (std::vector<std::string>{"p0.html", "p1.html", "p2.html"}));
    EXPECT_TRUE(found.stopped);
    // A search that was stopped is not reported as one that met the page limit.
    EXPECT_FALSE(found.truncated);
  }
}

// Reading ahead on threads changes when a page is read, never what the following makes of it: the same pages in
// the same order as on one thread, over menus, plain chains, hostile pages, the page limit and threads that fail
// to start.
TEST(PageDiscoveryTest, ReadingAheadOnThreadsFindsWhatOneThreadFinds) {
  struct Case {
    std::string_view name;
    // Writes the case's pages. It is called once per case, so that all runs of the case read the
    // same files.
    std::function<void(TempDir&)> write;
    std::string start;
    std::size_t maxPages = kMaxDiscoveredPages;
    std::size_t expected;  ///< pages found, to show that each case walks where it should
  };
  const std::string prose = "<p>" + std::string(500, 'x') + "</p>";
  const Case cases[] = {
      {"menus that disagree with the chain, nested and listing pages back",
       [&prose](TempDir& dir) {
         // The tree puts c2 before c1 and s22 before s21, against the Next links, and leaves out
         // c3.html, which is reached by the Next of s22.html. The 16 pages expected are
         // index.html, three c pages, six s pages and six x pages.
         dir.Write("index.html", Node("c1.html", "index.html",
                                      "<div class=toc><ul><li><a href=c2.html>2</a><ul><li><a href=s22.html>2.2</a>"
                                      "<li><a href=s21.html>2.1</a></ul><li><a href=c1.html>1</a></ul></div>" +
                                          prose));
         // Each chapter's menu lists its second section first, while its Next names the first
         // section. For chapter 3 the second section's Next is c4.html, which is not written, so
         // the chain ends there.
         for (int c = 1; c <= 3; ++c) {
           const std::string ch = "c" + std::to_string(c);
           dir.Write(ch + ".html",
                     Node("s" + std::to_string(c) + "1.html", "index.html",
                          "<ul class=menu><li><a href=s" + std::to_string(c) + "2.html>b</a><li><a href=s" +
                              std::to_string(c) + "1.html>a</a><li><a href=index.html>top</a></ul>"));
           for (int s = 1; s <= 2; ++s)
             dir.Write(
                 "s" + std::to_string(c) + std::to_string(s) + ".html",
                 Node(s == 1 ? "s" + std::to_string(c) + "2.html" : "c" + std::to_string(c + 1) + ".html", ch + ".html",
                      "<ul><li><a href=x" + std::to_string(c) + std::to_string(s) + ".html>x</a></ul>"));
           dir.Write("x" + std::to_string(c) + "1.html", Page("", "<h1>x</h1>"));
           // These pages lead back to the start page, which is taken from the beginning, so the
           // walk must return to what the menus still hold.
           dir.Write("x" + std::to_string(c) + "2.html", Page("<link rel=next href=index.html>", "<h1>x</h1>"));
         }
       },
       "index.html", kMaxDiscoveredPages, 16},
      {"a long chain without menus, longer than the pages read ahead", [](TempDir& dir) { WriteChain(dir, 120); },
       "p0.html", kMaxDiscoveredPages, 120},
      {"the same chain cut by the page limit", [](TempDir& dir) { WriteChain(dir, 120); }, "p0.html", 7, 7},
      {"hostile pages: a loop, a folder, a page out of the manual, a missing page, bytes that are no text",
       [](TempDir& dir) {
         dir.Write("a.html", Page("<link rel=next href=b.html>", "<ul><li><a href=d.html>d</a></ul>"));
         // The Next only in the body, a head the scan cannot be sure of, and deep nesting the parser is kept from.
         dir.Write("b.html", Page("<!-- <body> -->", std::string(20000, '<') + "<a href=c.html>Next</a>"));
         // The first rel=next is only text inside a script and would lead back to a.html. The real
         // one names a folder without a closing slash, and its index.html has to be found all the
         // same.
         dir.Write("c.html", Page("<script>'<link rel=next href=a.html>'</script><link rel=next href=sub>",
                                  "<table><math><mi><![CDATA[<a href=e.html>e</a>]]></mi></math></table>"));
         // The Next climbs out of the temporary folder and the first list entry has no file, which
         // leaves e.html as the way on.
         dir.Write("sub/index.html", Page("<link rel=next href=../../outside.html>",
                                          "<ol><li><a href=../gone.html>gone</a><li><a href=../e.html>e</a></ol>"));
         // The length is passed because the text holds a zero byte, at which a plain literal would
         // end.
         dir.Write("d.html", std::string("<link rel=next href=c.html>\0\xff\xfe<ul><li><a href=e.html>e", 41));
         dir.Write("e.html", Page("<link rel=next href=b.html>",
                                  "<div>" + std::string(3000, '\0') + "</div><dl><dt><a href=f.html>f</a></dl>"));
         // f.html ends like a page but is a folder here, with an index.html of its own.
         dir.Write("f.html/index.html", Page("", ""));
       },
       "a.html", kMaxDiscoveredPages, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.write(dir);
    // The last argument is the number of threads. This run with one thread is the measure for all
    // the runs below.
    const DiscoveredPages plain =
        DiscoverPages(dir / c.start, {FollowMode::Next, 1}, {}, c.maxPages, {}, nullptr, nullptr, {}, 1);
    // Without this count two walks that both ended too early would still agree with each other.
    EXPECT_EQ(plain.pages.size(), c.expected);
    // 0 workers start, then one, then all of them.
    for (const unsigned failing : {1u, 2u, 0u})
      for (const unsigned threads : {2u, 3u, 8u}) {
        SCOPED_TRACE("threads " + std::to_string(threads) + ", start " + std::to_string(failing) + " fails");
        // The failure is set just before the walk and cleared right after it, so that it cannot
        // reach into the next one.
        FailThreadStart(failing);
        const DiscoveredPages ahead =
            DiscoverPages(dir / c.start, {FollowMode::Next, 1}, {}, c.maxPages, {}, nullptr, nullptr, {}, threads);
        FailThreadStart(0);
        EXPECT_EQ(Names(dir, ahead), Names(dir, plain));
        EXPECT_EQ(ahead.outside, plain.outside);
        EXPECT_EQ(ahead.truncated, plain.truncated);
      }
  }
}

}  // namespace
}  // namespace kestrane
