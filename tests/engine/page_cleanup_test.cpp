#include "engine/page_cleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/document_assembly.h"
#include "engine/text_pass.h"

namespace kestrane {
namespace {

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
      {"<A href=toc.htm>Table\nof Contents</A>", false, false},  // only spaces are dropped
      {"<A href=toc.htm>Table&nbsp;of Contents</A>", false, false},
      {"<A href=x.htm>Nextä</A>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    EXPECT_EQ(IsNavigationLink(c.markup, NavigationMarkers), c.merged);
    EXPECT_EQ(IsNavigationLink(c.markup, TocNavigationMarkers), c.toc);
  }
}

// The markup is read in place; it must answer as folding it into a copy and searching that would.
TEST(IsNavigationLinkTest, AnswersAsTheFoldedMarkupDoes) {
  auto folded = [](std::string_view markup, std::span<const std::string_view> markers) {
    std::string text;
    for (char c : markup)
      if (c != ' ') text += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return std::any_of(markers.begin(), markers.end(),
                       [&](std::string_view marker) { return text.find(marker) != std::string::npos; });
  };
  const std::vector<std::vector<std::string_view>> odd = {{"nex", "x<", "N", "e x", " "}, {"> t", ">t", ">x<"}, {">"}};
  const std::vector<std::string_view> empty = {""};
  const std::string_view alphabet = "<> ntexNTEXbackBACK\t/=";
  std::mt19937 random(7);
  std::size_t navigation = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string markup;
    const std::size_t length = random() % 24;
    for (std::size_t i = 0; i < length; ++i) markup += alphabet[random() % alphabet.size()];
    if (random() % 2 == 0) {
      // A marker in it, with spaces, upper-case letters and now and then a byte changed.
      std::string planted;
      for (char c : NavigationMarkers[random() % NavigationMarkers.size()]) {
        if (random() % 4 == 0) planted += ' ';
        planted += random() % 3 == 0 && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      }
      if (random() % 4 == 0) planted[random() % planted.size()] = alphabet[random() % alphabet.size()];
      markup.insert(random() % (markup.size() + 1), planted);
    }
    SCOPED_TRACE(markup);
    const bool expected = folded(markup, NavigationMarkers);
    navigation += expected ? 1 : 0;
    EXPECT_EQ(IsNavigationLink(markup, NavigationMarkers), expected);
    for (const std::vector<std::string_view>& markers : odd)
      EXPECT_EQ(IsNavigationLink(markup, markers), folded(markup, markers));
    EXPECT_TRUE(IsNavigationLink(markup, empty));
  }
  EXPECT_GT(navigation, 5000u);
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
  EXPECT_EQ(body, "<hR><HR class=x>\n<!--  -->");
}

// Rules go as the three passes, one for each form, take them: also where removing one joins the text around it
// into another, and in pages long enough to be read sixteen bytes at a time.
TEST(RemoveRulesTest, GivesWhatAPassForEachFormGives) {
  std::mt19937 random(20261216);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  const std::string_view pieces[] = {"<", ">", "h", "H", "r", "R", " ", "<HR>", "<hr>", "<Hr>", "<hR>", "<P>text</P>"};
  for (int round = 0; round < 20000; ++round) {
    std::string body;
    for (std::size_t n = pick(round % 10 == 0 ? 200 : 12); n > 0; --n) body += pieces[pick(std::size(pieces))];
    std::string expected = body;
    RemoveAll(expected, "<HR>");
    RemoveAll(expected, "<hr>");
    RemoveAll(expected, "<Hr>");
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
