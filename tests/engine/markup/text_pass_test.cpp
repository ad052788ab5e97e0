#include "engine/markup/text_pass.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/platform/paths.h"

namespace kestrane {
namespace {

TEST(ReplaceAllTest, ScansOnceLeftToRight) {
  struct Case {
    std::string_view text, pattern, replacement, expected;
    std::size_t count;
  };
  const Case cases[] = {
      {"a.htm b.htm", "a.htm", "#a.htm", "#a.htm b.htm", 1},
      {"aaa", "aa", "x", "xa", 1},            // occurrences never overlap
      {"ab", "b", "bb", "abb", 1},            // the replacement is not searched again
      {"x|  |  |y", "|  |", "", "x  |y", 1},  // nor is text joined by a removal
      {"data.htm a.htm", "a.htm", "#a.htm", "dat#a.htm #a.htm", 2},
      {"nothing here", "zz", "y", "nothing here", 0},
      {"text", "", "y", "text", 0},                     // an empty pattern changes nothing
      {"Next NEXT next", "next", "", "Next NEXT ", 1},  // case-sensitive
      {"", "a", "b", "", 0},
      {"abcabcXabc", "abc", "z", "zzXz", 3},  // shorter: at the start, side by side and at the end
      {"xy-xy", "xy", "ab", "ab-ab", 2},      // as long
      {"<hr><hr>", "<hr>", "", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.pattern));
    std::string text(c.text);
    EXPECT_EQ(ReplaceAll(text, c.pattern, c.replacement), c.count);
    EXPECT_EQ(text, c.expected);
  }
}

// Pieces may cut an occurrence anywhere; the result is that of one pass over the joined text.
TEST(StreamingRemovalTest, MatchesRemoveAllWhereverThePiecesAreCut) {
  std::mt19937 random(11);
  for (const std::string_view pattern : {"aab", "a", "abab", "<DIV><SMALL></SMALL></DIV>"}) {
    for (int round = 0; round < 500; ++round) {
      std::string text;
      const int length = static_cast<int>(random() % 60);
      for (int i = 0; i < length; ++i) {
        if (random() % 8 == 0) text += pattern;
        text += "ab"[random() % 2];
      }
      std::string whole = text;
      RemoveAll(whole, pattern);
      StreamingRemoval removal(pattern);
      std::string streamed;
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t piece = random() % 7;  // empty pieces too
        removal.Feed(std::string_view(text).substr(at, piece), streamed);
        at += piece;
      }
      removal.Finish(streamed);
      ASSERT_EQ(streamed, whole) << pattern << " in " << text;
    }
  }
}

// One scan for many element markups gives what one pass per markup gives.
TEST(ReplaceEachOfTest, MatchesOnePassPerPattern) {
  std::mt19937 random(5);
  // Patterns that share their first bytes, and ones that do not: a single byte, another first byte.
  const std::vector<std::string> markups = {
      "<A href=a>Next</A>",       "<A href=b>Next</A>", "<AREA href=c>", "<A href=a>Back</A>",
      "<A href=\"x y\">Next</A>", "<b>Up</b>",          "[Contents]",    "|"};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int i = static_cast<int>(random() % 12); i > 0; --i)
      text += random() % 2 ? markups[random() % markups.size()] : std::string(" |x<[b"[random() % 6], 1);
    std::vector<std::string_view> patterns;
    for (int i = static_cast<int>(random() % 4); i > 0; --i) patterns.push_back(markups[random() % markups.size()]);
    std::string sequential = text;
    for (std::string_view pattern : patterns) ReplaceAll(sequential, pattern, "@");
    std::string once = text;
    ReplaceEachOf(once, patterns, "@");
    ASSERT_EQ(once, sequential) << text;
  }
}

TEST(EscapeDoubleQuotesTest, OnlyQuotesChange) { EXPECT_EQ(EscapeDoubleQuotes(R"(a"b&amp;<c>)"), "a&quot;b&amp;<c>"); }

TEST(PathsTest, FolderAndJoin) {
  EXPECT_EQ(FolderOf("/site/docs/index.html"), "/site/docs");
  EXPECT_EQ(FolderOf("index.html"), "");
  EXPECT_EQ(FolderOf("/index.html"), "");
  EXPECT_EQ(FileNameOf("/site/book.html"), "book.html");

  struct Case {
    std::string_view folder, name, expected;
  };
  const Case cases[] = {
      {"/site", "css/site.css", "/site/css/site.css"},
      {"/site", "/css/site.css", "/site/css/site.css"},  // a leading separator loses the doubled one
      {"/site", "//x.css", "/site//x.css"},              // three in a row become two
      {"/site", "///x.css", "/site//x.css"},             // four in a row become two
      {"", "a.css", "/a.css"},
      {"/site", "", "/site/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " + " + std::string(c.name));
    EXPECT_EQ(JoinPath(c.folder, c.name), c.expected);
  }
}

}  // namespace
}  // namespace kestrane
