#include "engine/load/navigation_bars.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/load/page_cleanup.h"
#include "engine/run/merge_worker.h"
#include "tests/support/test_support.h"

namespace kestrane {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// The body one page gives in a merge of it alone, between its start anchor and the separator.
std::string MergedBody(std::string_view markup, bool resolve) {
  TempDir site;
  site.Write("p.html", markup);
  MergeJob job;
  job.request.mode = MergeMode::MultiFile;
  job.request.resolveLinks = resolve;
  job.request.inputFiles = {site / "p.html"};
  job.request.outputPath = site / "out/book.html";
  std::filesystem::create_directories(site / "out");
  if (!RunMergeJob(job).written) return "<not written>";
  const std::string output = ReadBytes(site / "out/book.html");
  const std::string start = resolve ? "<BODY><A id=\"p\"></A>" : "<BODY>";
  const std::size_t from = output.find(start), to = output.rfind("\n<HR></BODY>");
  if (from == std::string::npos || to == std::string::npos) return "<no body>";
  std::string body = output.substr(from + start.size(), to - from - start.size());
  while (!body.empty() && body.back() == '\n') body.pop_back();
  return body;
}

TEST(NavigationBarsTest, BarsEmptiedOfTheirNavigationLinksGoAndContentStays) {
  struct Case {
    std::string_view page, body;
  };
  const Case cases[] = {
      // Bars left with separators only, whatever draws them.
      {"<div class=nav><a href=p.html>Prev</a> | <a href=p.html>Up</a> | <a href=p.html>Next</a></div><p>x</p>",
       "<P>x</P>"},
      {"<p><a href=p.html>Next</a></p><p>x</p>", "<P>x</P>"},
      {"<p>[ <a href=p.html>Contents</a> ]</p><p>[&nbsp;<a href=p.html>Up</a>&nbsp;]</p>", ""},
      {"<p>\xC2\xAB <a href=p.html>Previous</a> \xC2\xB7 <a href=p.html>Next</a> \xE2\x86\x92</p>", ""},
      {"<center><small><a href=p.html>Back</a> &lt;&lt; | &gt;&gt; <a href=p.html>Next</a></small></center>", ""},
      {"<table><tr><td><a href=p.html>Prev</a>&nbsp;</td><td>&nbsp;<a href=p.html>Next</a></td></tr></table>", ""},
      {"<div><div class=inner><a href=p.html><img src=n.png alt=Next></a></div><div class=clear></div></div>", ""},
      // DocBook's bars, with the titles of the pages they led to.
      {"<div class=navheader><table summary='Navigation header'><tr><th colspan=3>2. Setup</th></tr><tr><td>"
       "<a accesskey=p href=p.html>Prev</a> </td><th>Chapter 1. Start</th><td> <a accesskey=n href=p.html>Next</a>"
       "</td></tr></table><hr></div><h2>2. Setup</h2>",
       "<H2>2. Setup</H2>"},
      {"<p>x</p><div class=navfooter><hr><table><tr><td><a href=p.html>Prev</a> </td><td><a href=p.html>Up</a></td>"
       "<td> <a href=p.html>Next</a></td></tr><tr><td>1. Start </td><td><a href=p.html>Home</a></td><td> 3. Use"
       "</td></tr></table></div>",
       "<P>x</P>"},
      // Texinfo's header, every link a navigation relation.
      {"<div class=\"header\"><p>Next: <a href=p.html accesskey=n rel=next>Use</a>, Up: <a href=p.html rel=up>Top"
       "</a> &nbsp; [<a href=p.html rel=contents>Contents</a>][<a href=p.html rel=index>Index</a>]</p></div>"
       "<h2>Setup</h2>",
       "<H2>Setup</H2>"},
      // Sphinx's list: the emptied items go, the others stay.
      {"<div class=related role=navigation><h3>Navigation</h3><ul><li class=right><a href=p.html>index</a></li>"
       "<li class=right><a href=p.html>next</a> |</li><li class=right><a href=p.html>previous</a> |</li></ul></div>",
       "<DIV class=related role=navigation><H3>Navigation</H3><UL><LI class=right><A href=#p>index</A></LI>"
       "</UL></DIV>"},
      // What stays: content bars, words, ids, images, other links, cells of a row that stays, empty elements
      // that held no navigation.
      {"<pre>ps aux | pager</pre><p>[ ASC | DESC ]</p>", "<PRE>ps aux | pager</PRE><P>[ ASC | DESC ]</P>"},
      {"<p>Go on <a href=p.html>Next</a></p>", "<P>Go on </P>"},
      {"<p id=n><a href=p.html>Next</a></p>", "<P id=n></P>"},
      {"<p><a href=p.html>Next</a> <img src=k.png></p>", "<P> <IMG src=k.png></P>"},
      {"<p><a href=p.html>Next</a> | <a href=p.html>Index</a></p>", "<P><A href=#p>Index</A></P>"},
      {"<table><tr><td><a href=p.html>Prev</a></td><td>Kestrels</td></tr></table>",
       "<TABLE><TBODY><TR><TD></TD><TD>Kestrels</TD></TR></TBODY></TABLE>"},
      {"<p></p><div class=clear></div><span> | </span>", "<P></P><DIV class=clear></DIV><SPAN> | </SPAN>"},
      {"<div class=navheader><a href=p.html>Prev</a> <a href=p.html>Index</a></div>",
       "<DIV class=navheader> <A href=#p>Index</A></DIV>"},
      {"<div class=header><p>Kestrel Project <a href=p.html>Home</a></p></div>",
       "<DIV class=header><P>Kestrel Project </P></DIV>"},
      {"<p>Next: <a href=p.html rel=next>Use</a></p>", "<P>Next: <A href=#p rel=next>Use</A></P>"},
      {"<p><a href=p.html>Next</a><script>var bar = 1;</script></p>", "<P><SCRIPT>var bar = 1;</SCRIPT></P>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(MergedBody(c.page, true), c.body);
  }
  // The plain merge keeps the bars as they always were.
  EXPECT_EQ(MergedBody("<div class=nav><a href=p.html>Next</a></div><p>x</p>", false), "<DIV class=nav></DIV><P>x</P>");
}

// A link whose text is more than a navigation word is content, in either merge: with other words beside the word,
// or with what the parser put inside a link left open (a heading and paragraphs after a mistyped end tag).
TEST(NavigationBarsTest, ALinkThatHoldsMoreThanItsWordStays) {
  struct Case {
    std::string_view page, body, resolved;
  };
  const Case cases[] = {
      {"<p><a href=x.html><b>Next</b> generation features</a></p>",
       "<P><A href=x.html><B>Next</B> generation features</A></P>",
       "<P><A href=x.html><B>Next</B> generation features</A></P>"},
      {"<a href=p.html>Next</ahead><h2>Heading</h2><p>First.<p>Second.",
       "<A href=p.html>Next<H2>Heading</H2><P>First.</P><P>Second.\n</P></A>",
       "<A href=#p>Next<H2>Heading</H2><P>First.</P><P>Second.\n</P></A>"},
      {"<p><a href=p.html><img src=n.png alt=Next></ahead><table><tr><td><img src=k.png></table>",
       "<P><A href=p.html><IMG src=n.png alt=Next><TABLE><TBODY><TR><TD><IMG src=k.png></TD></TR></TBODY></TABLE>\n"
       "</A></P>",
       "<P><A href=#p><IMG src=n.png alt=Next><TABLE><TBODY><TR><TD><IMG src=k.png></TD></TR></TBODY></TABLE>\n"
       "</A></P>"},
      // Words in inline elements, and no-break spaces, still make navigation links.
      {"<p><a href=p.html><span>Next</span>&nbsp;</a> <a href=p.html>Table&nbsp;of Contents</a></p>", "<P> </P>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(MergedBody(c.page, false), c.body);
    EXPECT_EQ(MergedBody(c.page, true), c.resolved);
  }
}

TEST(NavigationBarsTest, MarkupThatDoesNotNestIsLeftAsItIs) {
  const std::string mark(kRemovedLinkMark);
  const std::string cases[] = {
      "<P>" + mark + "</DIV>",          "<P>" + mark,
      "<DIV><P>" + mark + "</DIV></P>", "<P " + mark,
      "<!-- <P>" + mark + "</P>",       "<SCRIPT><P>" + mark + "</P>",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    std::string body = text;
    RemoveEmptiedNavigationBars(body);
    EXPECT_EQ(body, text);
  }
  std::string body = "<!-- a --><P> " + mark + " </P><P><B>" + mark + "</B>x</P>";
  RemoveEmptiedNavigationBars(body);
  EXPECT_EQ(body, "<!-- a -->" + mark + "<P>" + mark + "x</P>");
}

TEST(NavigationBarsTest, BracketsGoWithTheLinkTheyHeld) {
  const std::string mark(kRemovedLinkMark);
  struct Case {
    std::string text, cleaned;
  };
  const Case cases[] = {
      {"[" + mark + "]", mark},
      {"a [ " + mark + " ] b", "a " + mark + " b"},
      {"[&nbsp;" + mark + "\n]", mark},
      {"[" + mark + "][" + mark + "]", mark + mark},
      {"[ x " + mark + " ]", "[ x " + mark + " ]"},
      {"[" + mark + " x]", "[" + mark + " x]"},
      {"[]", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string body = c.text;
    RemoveBracketsAroundRemovedLinks(body);
    EXPECT_EQ(body, c.cleaned);
  }
}

}  // namespace
}  // namespace kestrane
