/*
 * Checks ScanHeadForNextLink, which looks in the text of a page's head for the link to the next
 * page and answers Found, None or Unsure. One test holds it to fixed heads with a known status and
 * href. The other builds random heads, passes each one the scan answers to the full HTML parser
 * through ParseForNext, and requires the same result. Unsure is a permitted answer there, since it
 * leaves the page to the parser, but a definite answer that differs from the parser's is a
 * failure.
 */
#include "engine/markup/head_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/html/document.h"

namespace kestrane {
namespace {

using Status = HeadNextLink::Status;

// What the parser makes of the same text: the href of its first LINK with a rel holding "next" and an href.
struct Parsed {
  // Kept apart from found, so that a text the parser makes no document of is not mistaken for a
  // page without a next link.
  bool document = false;
  bool found = false;
  // Stays empty when no link is found, as the scan's href does, so the two can be compared whether
  // or not there is a link.
  std::string href;
};

// Takes the first link that qualifies and ignores later ones, which is the choice the scan has to
// match. The href is copied into the result because the parsed document goes away on return.
Parsed ParseForNext(std::string_view text) {
  Parsed parsed;
  html::ParseResult result = html::ParseHtmlText(text);
  if (!result.document) return parsed;
  parsed.document = true;
  result.document->AnswerInUtf8();
  for (const html::RelLink& link : result.document->RelLinks())
    if (RelHoldsNext(link.rel)) {
      parsed.found = true;
      parsed.href = link.href;
      break;
    }
  return parsed;
}

TEST(HeadScanTest, ReadsPlainHeadsAndLeavesTheRestToTheParser) {
  struct Case {
    std::string_view name;
    std::string_view head;
    Status status;
    std::string_view href;
  };
  // None is a promise that the head has no such link, so it is expected only where the text can be
  // read with certainty. An href of "a&amp;b.html" gives Unsure: the parser would decode it to
  // "a&b.html", and handing back the raw bytes would be a wrong answer. In "HREF=Up.HTML/>" the
  // slash belongs to the unquoted value, hence "Up.HTML/". Of repeated attributes the first
  // counts, so "rel=next rel=prev" is still a next link.
  const Case cases[] = {
      {"DocBook",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<!DOCTYPE html>\n<html xmlns=\"x\"><head>"
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" /><title>3.1. Intro</title>"
       "<link rel=\"stylesheet\" type=\"text/css\" href=\"stylesheet.css\" /><link rev=\"made\" href=\"m@x.org\" />"
       "<link rel=\"prev\" href=\"a.html\" title=\"A\" /><link rel=\"next\" href=\"b.html\" title=\"B\" /></head>",
       Status::Found, "b.html"},
      {"Sphinx",
       "<!DOCTYPE html>\n<html>\n  <head>\n    <meta charset=\"utf-8\" />\n"
       "    <title>os \xE2\x80\x94 Miscellaneous</title>\n    <link rel=\"stylesheet\" href=\"_static/p.css\" />\n"
       "    <script data-url_root=\"../\" src=\"../_static/d.js\"></script>\n    <script src=\"x.js\"></script>\n"
       "    <link rel=\"next\" title=\"io\" href=\"io.html\" />\n  </head>",
       Status::Found, "io.html"},
      {"upper case, unquoted, self-closing", "<HEAD><LINK REL=Next HREF=Up.HTML/></HEAD>", Status::Found, "Up.HTML/"},
      {"rel among words", "<link rel=\"prefetch next\" href=n.html>", Status::Found, "n.html"},
      {"the first of two attributes of a name", "<link rel=next rel=prev href=a.html href=b.html>", Status::Found,
       "a.html"},
      {"no next", "<title>t</title><link rel=prev href=p.html><link rel=next>", Status::None, ""},
      {"a link in the title is text", "<title><link rel=next href=t.html></title>", Status::None, ""},
      {"a link in a comment", "<!-- <link rel=next href=c.html> -->", Status::None, ""},
      {"a link in a style sheet", "<style>/* <link rel=next href=s.html> */</style>", Status::None, ""},
      {"a script with text", "<script>x='<link rel=next href=j.html>'</script>", Status::Unsure, ""},
      {"an element a head does not hold", "<noscript><link rel=next href=n.html></noscript>", Status::Unsure, ""},
      {"text", "Welcome <link rel=next href=w.html>", Status::Unsure, ""},
      {"a reference in the href", "<link rel=next href=\"a&amp;b.html\">", Status::Unsure, ""},
      {"a reference in the rel", "<link rel=n&#101;xt href=r.html>", Status::Unsure, ""},
      {"a byte past ASCII in the href", "<link rel=next href=\"caf\xC3\xA9.html\">", Status::Unsure, ""},
      {"a tag cut off", "<link rel=next href=\"a.html", Status::Unsure, ""},
      {"a comment cut off", "<!-- <link rel=next href=a.html>", Status::Unsure, ""},
      {"UTF-16", "\xFF\xFE<\0h\0", Status::Unsure, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HeadNextLink scanned = ScanHeadForNextLink(c.head);
    EXPECT_EQ(scanned.status, c.status);
    // Checked for None and Unsure too, where the href must be empty.
    EXPECT_EQ(scanned.href, c.href);
  }
}

// The scan against the parser over heads pieced together at random from the tokenizer's corners, cut anywhere (a
// "<body" can stand anywhere): whenever the scan answers, the parser gives the same answer.
TEST(HeadScanTest, AnswersAsTheParserDoesOrNotAtAll) {
  // Many pieces open something without closing it, or close what was never opened, so their
  // meaning depends on their neighbours. After "<title><link rel=next href=t.html>" a "</titlex>"
  // is still title text, while "</TITLE >" ends the title and a link behind it counts. Adding,
  // removing or moving a piece changes the heads that the seed yields.
  const std::string_view pieces[] = {
      "<!DOCTYPE html>",
      "<!doctype html public \"-//W3C//DTD HTML 4.01//EN\" \">\">",
      "<?xml version=\"1.0\"?>",
      "<html>",
      "<HTML lang=en>",
      "<head>",
      "</head>",
      "</html>",
      "<meta charset=utf-8>",
      "<META name=x content=\"a>b\">",
      "<base href=\"/\">",
      "<title>T</title>",
      "<title><link rel=next href=t.html>",
      "</title>",
      "</TITLE >",
      "</titlex>",
      "<style>p{}</style>",
      "<style><link rel=next href=s.html></style>",
      "<script src=a.js></script>",
      "<script>x='<link rel=next href=j.html>'</script>",
      "<script/>",
      "</script>",
      "<!-- c -->",
      "<!-- <link rel=next href=c.html> -->",
      "<!-->",
      "<!--->",
      "<!---->",
      "<!--",
      "-->",
      "--!>",
      "---!>",
      "--!->",
      "<!-- a --!>",
      "<!x>",
      "<![CDATA[x]]>",
      "</>",
      "</ x>",
      "</foo bar='>'>",
      "</p>",
      "</br>",
      "<link rel=next href=a.html>",
      "<link rel=\"prev\" href=\"p.html\">",
      "<LINK REL=NEXT HREF=B.HTML>",
      "<link rel='next' href='q.html'/>",
      "<link href=h.html rel=\"index next\">",
      "<link rel=next>",
      "<link rel=next href=\"a&amp;b.html\">",
      "<link rel=next href=\"caf\xC3\xA9.html\">",
      "<link rel=next href=\"caf\xE9.html\">",
      "<link rel=next rel=prev href=d.html>",
      "<link rel=prev rel=next href=e.html>",
      "<link rel=next href=f.html href=g.html>",
      "<link/rel=next/href=k.html>",
      "<link rel=next href=\"a\rb\">",
      "<link rel=next href=\"a\nb\tc\">",
      "<link rel=n&#101;xt href=r.html>",
      "<link rel=next href= m.html >",
      "<link rel = next href = n.html>",
      "<link rel=\"next\"href=\"o.html\">",
      "<link rel/=next href=v.html>",
      "<link =rel=next href=w.html>",
      "<link rel=next href='x\"y.html'>",
      "<link rel=\"x\tnext\" href=y.html>",
      "<link rel=\"ne\nxt\" href=z.html>",
      "<link\rrel=next\rhref=cr.html>",
      "<link rel=next href=\x7F.html>",
      "<linkx rel=next href=lx.html>",
      "<p>",
      "<noscript>",
      "</noscript>",
      "text",
      "&amp;",
      "<",
      "< link>",
      "<!",
      "<?",
      "-",
      "-x",
      "\n",
      " ",
      "\t",
      "\r\n",
      "\f",
      "'",
      "\"",
      "=",
      ">",
      "/",
  };
  // With a fixed seed the generator gives the same sequence on every run, so a failing head comes
  // up again.
  std::mt19937 random(2026);
  int answered = 0;
  for (int run = 0; run < 20000; ++run) {
    // Every seventh head starts with a UTF-8 byte order mark.
    std::string head = run % 7 == 0 ? "\xEF\xBB\xBF" : "";
    const int count = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i) head += pieces[random() % std::size(pieces)];
    // The remainder runs from 0 to the full size, so a head may end up empty or uncut as well. The
    // cut goes by bytes and can fall inside a tag, a quoted value, a two-byte character or the
    // byte order mark.
    if (run % 3 == 0) head.resize(random() % (head.size() + 1));
    const HeadNextLink scanned = ScanHeadForNextLink(head);
    // Skipped before parsing, so below this line a status other than Found can only mean None.
    if (scanned.status == Status::Unsure) continue;
    ++answered;
    const Parsed parsed = ParseForNext(head);
    // The assertions from here on stop at the first disagreement and print the head that caused
    // it.
    ASSERT_TRUE(parsed.document) << head;
    ASSERT_EQ(scanned.status == Status::Found, parsed.found) << head;
    ASSERT_EQ(scanned.href, parsed.href) << head;
  }
  // More than a tenth of the 20000 heads must get a definite answer. A scan that said Unsure to
  // everything would pass the loop without a single comparison, and this line is what catches it.
  EXPECT_GT(answered, 2000);  // the comparison is worth something only if the scan often answers
}

}  // namespace
}  // namespace kestrane
