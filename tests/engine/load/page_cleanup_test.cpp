#include "engine/load/page_cleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>

#include "engine/document/document_assembly.h"
#include "engine/markup/text_pass.h"
#include "tests/engine/reference_merge.h"

namespace kestrane {
namespace {

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

TEST(IsNavigationLinkTest, RecognisesTheLinkTextAlone) {
  struct Case {
    std::string_view markup;
    bool merged;  // with the markers for merged pages
    bool toc;     // with the markers for the contents page
  };
  const Case cases[] = {
      {"<A href=b.htm>Next</A>", true, true},
      {"<A href=b.htm> NEXT </A>", true, true},
      {"<A href=b.htm>Pre vious</A>", true, true},  // spaces are dropped, wherever they are
      {"<A href=toc.htm>Table of Contents</A>", true, false},
      {"<A href=a.htm>Back</A>", true, true},
      {"<A href=a.htm><B>Next</B></A>", true, true},
      {"<A href=f.htm>Framed</A>", true, true},
      {"<A href=b.htm>Next page</A>", false, false},
      {"<A href=toc.htm>Contents:</A>", false, false},
      {"<A href=b.htm>Next&gt;</A>", false, false},
      {"<A href=b.htm><IMG alt=Next src=n.gif></A>", false, false},
      {"<A href=b.htm>Next\tpage</A>", false, false},
      {"<A href=toc.htm>Table\nof Contents</A>", false, false},     // only spaces are dropped
      {"<A href=toc.htm>Table&nbsp;of Contents</A>", true, false},  // a no-break space is a space
      {"<A href=x.htm>Nextä</A>", false, false},
      {"<A href=b.htm><SPAN class=\"nav bar\">Next</SPAN>&nbsp;</A>", true, true},
      {"<A href=b.htm>Ne<B>xt</B><!-- x --></A>", true, true},
      {"<A href=x.html><B>Next</B> generation features</A>", false, false},
      {"<A href=x.html><B>Next</B><I>Previous</I></A>", false, false},
      {"<A href=n.html>Next<H2>Heading</H2><P>Text</P></A>", false, false},  // what an unclosed link holds
      {"<A href=n.html>Next<H2></H2></A>", false, false},
      {"<A href=n.html><DIV>Next</DIV></A>", false, false},
      {"<A href=n.html title=\"a>Next<b\">Chapter</A>", false, false},
      {"<A href=n.html>&amp;Next</A>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    EXPECT_EQ(IsNavigationLink(c.markup, NavigationMarkers), c.merged);
    EXPECT_EQ(IsNavigationLink(c.markup, TocNavigationMarkers), c.toc);
  }
}

// The markup is read in place; it must answer as taking the link's text out into a copy and comparing that would.
TEST(IsNavigationLinkTest, AnswersAsTheFoldedTextDoes) {
  // The copy: every tag taken out (a value in double quotes may hold '>'), the references read, spaces dropped and
  // letters lowered; a link with a block in it is never navigation.
  auto folded = [](std::string_view markup, std::span<const std::string_view> markers) {
    std::string text;
    bool block = false;
    for (std::size_t i = 0; i < markup.size();) {
      if (markup.substr(i).starts_with("<!--")) {
        i = markup.find("-->", i) + 3;
        continue;
      }
      if (markup[i] != '<') {
        text += markup[i++];
        continue;
      }
      std::string name;
      for (++i; markup[i] != ' ' && markup[i] != '>'; ++i) name += static_cast<char>(std::tolower(markup[i]));
      for (bool quoted = false; quoted || markup[i] != '>'; ++i)
        if (markup[i] == '"') quoted = !quoted;
      ++i;
      for (std::string_view b : {"h2", "p", "div", "table", "tr", "td", "ul", "li", "script"})
        block = block || name == b;
    }
    ReplaceAll(text, "&nbsp;", " ");
    ReplaceAll(text, "&lt;", "<");
    ReplaceAll(text, "&gt;", ">");
    ReplaceAll(text, "&amp;", "&");
    std::string word;
    for (char c : text)
      if (c != ' ') word += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return !block && std::any_of(markers.begin(), markers.end(),
                                 [&](std::string_view marker) { return word == marker.substr(1, marker.size() - 2); });
  };
  // Pieces of link content, one a line.
  const std::vector<std::string> pieces = Lines(
      "Next\nNEXT\nnext\n \nPre\nvious\nTable\nof\nContents\nBack\nx\n\t\n&nbsp;\n&amp;\n&lt;\n&gt;\n<B>\n</B>\n"
      "<SPAN class=\"a>b\">\n</SPAN>\n<IMG src=n.gif alt=Next>\n<!-- next -->\n<H2>\n</H2>\n<P>\n</P>\n<DIV>\n</DIV>\n"
      "<TABLE><TBODY><TR><TD>\n</TD></TR></TBODY></TABLE>\n<SCRIPT>Next</SCRIPT>\n<BR>\nä");
  const std::vector<std::vector<std::string_view>> markerSets = {
      {NavigationMarkers.begin(), NavigationMarkers.end()},
      {TocNavigationMarkers.begin(), TocNavigationMarkers.end()},
      {">nex<", ">next<", ">x<"},
      {">next&<", ">n<"}};
  std::mt19937 random(7);
  std::size_t navigation = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string markup = random() % 2 == 0 ? "<A href=b.htm>" : "<A title=\"x>Next<y\" href=\"a b.htm\">";
    for (std::size_t n = random() % 5; n > 0; --n) markup += pieces[random() % pieces.size()];
    markup += "</A>";
    SCOPED_TRACE(markup);
    for (const std::vector<std::string_view>& markers : markerSets) {
      const bool expected = folded(markup, markers);
      navigation += expected ? 1 : 0;
      EXPECT_EQ(IsNavigationLink(markup, markers), expected);
    }
  }
  EXPECT_GT(navigation, 2000u);
}

TEST(RemoveNavigationLinksTest, RemovesEveryCopyOfANavigationLinkOnly) {
  const std::vector<html::LinkElement> links = {
      {"<A href=a.htm>Previous</A>", "a.htm"},
      {"<A href=c.htm>Next</A>", "c.htm"},
      {"<A href=c.htm>Next page</A>", "c.htm"},
  };
  std::string body =
      "<A href=a.htm>Previous</A> | <A href=c.htm>Next</A>\n<P>Text <A href=c.htm>Next page</A></P>\n"
      "<A href=c.htm>Next</A>";
  RemoveNavigationLinks(links, body, NavigationMarkers);
  EXPECT_EQ(body, std::string("\0 | \0\n<P>Text <A href=c.htm>Next page</A></P>\n\0", 47));
  RemoveEmptySeparators(body);
  EXPECT_EQ(body, "\n<P>Text <A href=c.htm>Next page</A></P>\n");
}

TEST(RemoveRulesTest, RemovesThePlainFormsOnly) {
  std::string body = "<HR><hr><Hr><hR><HR class=x>\n<!-- <HR> -->";
  RemoveRules(body);
  EXPECT_EQ(body, "<hR><HR class=x>\n<!-- <HR> -->");
}

// A rule is a tag: the same bytes in an attribute value, a comment, a CDATA section or raw text are text.
TEST(RemoveRulesTest, LeavesWhatIsNoTagAlone) {
  struct Case {
    std::string_view body, expected;
  };
  const Case cases[] = {
      {"<P id=\"a<HR>b\" title=\"T<HR>U\">x</P><HR>", "<P id=\"a<HR>b\" title=\"T<HR>U\">x</P>"},
      {"<IMG alt=\"x<hr>y\" title=\"a>b\"><HR>", "<IMG alt=\"x<hr>y\" title=\"a>b\">"},
      {"<P title=\"a><HR><b\">x</P>", "<P title=\"a><HR><b\">x</P>"},
      {"<P a\"b=\"><HR>\">x</P>", "<P a\"b=\"><HR>\">x</P>"},  // a quote in a name opens no value
      {"<SCRIPT>var b=\"<HR>\";</SCRIPT><HR>", "<SCRIPT>var b=\"<HR>\";</SCRIPT>"},
      {"<SCRIPT type=x><!--<script></SCRIPT><HR></SCRIPT><HR>", "<SCRIPT type=x><!--<script></SCRIPT><HR></SCRIPT>"},
      {"<SCRIPT><!--</SCRIPT><HR>", "<SCRIPT><!--</SCRIPT>"},
      {"<XMP>a<hr>b</XMP><STYLE>/*<HR>*/</STYLE><IFRAME><Hr></IFRAME>x<Hr>",
       "<XMP>a<hr>b</XMP><STYLE>/*<HR>*/</STYLE><IFRAME><Hr></IFRAME>x"},
      {"<NOEMBED><HR></NOEMBED><NOFRAMES><HR></NOFRAMES><HR>", "<NOEMBED><HR></NOEMBED><NOFRAMES><HR></NOFRAMES>"},
      {"<HR><PLAINTEXT>a<HR></PLAINTEXT><HR>", "<PLAINTEXT>a<HR></PLAINTEXT><HR>"},
      {"<svg><![CDATA[<HR>]]></svg><HR><!--<HR>--><HR>", "<svg><![CDATA[<HR>]]></svg><!--<HR>-->"},
      {"<P<HR>x</P<HR>", "<P<HR>x</P<HR>"},  // names the parser read with a '<' in them
      {"<script>a</script><HR><style><HR></style>", "<script>a</script><style></style>"},  // foreign: not raw
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::string body(c.body);
    RemoveRules(body);
    EXPECT_EQ(body, c.expected);
  }
}

// The quick reading gives what the plain one, byte by byte, gives: on markup as the serializer writes it, with
// rules in every place, and on pieces of it cut anywhere; in pages long enough to be read sixteen bytes at a time.
TEST(RemoveRulesTest, GivesWhatThePlainReadingGives) {
  std::mt19937 random(20261216);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  // Pieces of markup, one a line: of tags, values, comments and raw text, whole and cut.
  std::vector<std::string> pieces = Lines(
      "<\n>\n\"\nh\nH\nr\nR\n \n=\n<HR>\n<hr>\n<Hr>\n<hR>\n<P>text</P>\n<P class=\"a b\" title=\"<HR>\">\n"
      "<A href=x.html>\n</A>\n<IMG alt=\"x>y\">\n<!--\n-->\n<!-- <HR> -->\n<![CDATA[\n]]>\n<SCRIPT>\n</SCRIPT>\n"
      "<SCRIPT type=\"a\">\n<!--<script>\n<STYLE>\n</STYLE>\n<XMP>\n</XMP>\n<PLAINTEXT>\n<P =\"=\"x>y\">\n&lt;HR&gt;");
  pieces.emplace_back(1, '\0');
  for (int round = 0; round < 20000; ++round) {
    std::string body;
    for (std::size_t n = pick(round % 10 == 0 ? 200 : 12); n > 0; --n) body += pieces[pick(pieces.size())];
    std::string expected = body;
    testing::RemoveRulesPlainly(expected);
    const std::string given = body;
    RemoveRules(body);
    ASSERT_EQ(body, expected) << "from " << given;
  }
}

// Bars are removed where navigation links were (the mark), and nowhere else: a bar of three links, all
// removed, leaves nothing once the separators and the emptied bar are gone, while bars of content stay.
TEST(PageCleanupTest, OnlyTheBarsOfRemovedLinksGo) {
  struct Case {
    std::string_view body, expected;
  };
  const Case cases[] = {
      {"<DIV class=center><SMALL>@ | @ | @</SMALL></DIV>", ""},
      {"<DIV class=center><SMALL>@ | @</SMALL></DIV>", ""},
      {"<DIV class=center><SMALL>@</SMALL></DIV>", ""},
      {"<DIV class=center><SMALL>@ | <A href=up.htm>Up</A> | @</SMALL></DIV>",
       "<DIV class=center><SMALL><A href=up.htm>Up</A></SMALL></DIV>"},
      {"<div class=center><small>@ | @ | @</small></div>", "<div class=center><small>  </small></div>"},
      {"<DIV class=\"center\"><SMALL>  </SMALL></DIV>", "<DIV class=\"center\"><SMALL>  </SMALL></DIV>"},
      {"a@ |  | b", "a  b"},
      {"a |  | b", "a |  | b"},
      {"[ ASC | DESC | USING operator ]", "[ ASC | DESC | USING operator ]"},
      {"<PRE>ps aux | pager</PRE>@ | @", "<PRE>ps aux | pager</PRE>"},
      {"<TD>50 | 0.25 | 1994-11-27</TD>", "<TD>50 | 0.25 | 1994-11-27</TD>"},
      {"x | @\n | y", "x\n | y"},  // a line break ends the run
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::string body(c.body);
    std::replace(body.begin(), body.end(), '@', '\0');
    RemoveEmptySeparators(body);
    EXPECT_EQ(FinalCleanup(body), c.expected);
  }
}

// The streaming clean-up gives what the whole-text one does, wherever the pieces are cut.
TEST(PageCleanupTest, StreamingCleanupMatchesTheWholeTextPass) {
  std::mt19937 random(7);
  const std::string alphabet = std::string("  ||@ab\n", 8);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    std::replace(text.begin(), text.end(), '@', '\0');
    std::string whole = text;
    RemoveEmptySeparators(whole);

    SeparatorCleaner cleaner;
    std::string streamed;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t piece = 1 + random() % 5;
      cleaner.Feed(std::string_view(text).substr(at, piece), streamed);
      at += piece;
    }
    cleaner.Finish(streamed);
    ASSERT_EQ(streamed, whole) << "round " << round;
  }
}

}  // namespace
}  // namespace kestrane
