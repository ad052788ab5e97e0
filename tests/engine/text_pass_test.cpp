#include "engine/text_pass.h"

#include <gtest/gtest.h>

#include "engine/paths.h"

namespace kestrane {
namespace {

TEST(ReplaceAllTest, ScansOnceLeftToRight) {
  struct Case {
    std::string_view text, pattern, replacement, expected;
    std::size_t count;
  };
  const Case cases[] = {
      {"a.htm b.htm", "a.htm", "#a.htm", "#a.htm b.htm", 1},
      {"aaa", "aa", "x", "xa", 1},                       // occurrences never overlap
      {"ab", "b", "bb", "abb", 1},                       // the replacement is not searched again
      {"x|  |  |y", "|  |", "", "x  |y", 1},             // nor is text joined by a removal
      {"data.htm a.htm", "a.htm", "#a.htm", "dat#a.htm #a.htm", 2},
      {"nothing here", "zz", "y", "nothing here", 0},
      {"text", "", "y", "text", 0},                      // an empty pattern changes nothing
      {"Next NEXT next", "next", "", "Next NEXT ", 1},   // case-sensitive
      {"", "a", "b", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.pattern));
    std::string text(c.text);
    EXPECT_EQ(ReplaceAll(text, c.pattern, c.replacement), c.count);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(EscapeDoubleQuotesTest, OnlyQuotesChange) {
  EXPECT_EQ(EscapeDoubleQuotes(R"(a"b&amp;<c>)"), "a&quot;b&amp;<c>");
}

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
