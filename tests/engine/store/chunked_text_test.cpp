#include "engine/store/chunked_text.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/markup/text_pass.h"
#include "tests/support/document_support.h"

namespace kestrane {
namespace {

// The chunked passes must give exactly what the plain passes give over one string, joins between chunks or not,
// and text appended as it comes or prepared ahead (for this text or for one of other chunks, other names or
// another store): for patterns that are tracked names, links' markup, or neither, and replacements that can make
// new occurrences.
TEST(ChunkedTextTest, MatchesThePlainPassesOnRandomText) {
  std::mt19937 random(20261215);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  const std::string alphabet = "aab#<>|/ ";
  auto randomText = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text.push_back(alphabet[pick(alphabet.size())]);
    return text;
  };
  auto randomLink = [&] {
    // Links as pages have them and as the serializer writes them.
    const bool upper = pick(2) == 0;
    std::string link = (upper ? "<A" : "<a") + randomText(pick(pick(4) == 0 ? 90 : 8)) + ">" + randomText(pick(4));
    return pick(5) == 0 ? link : link + (upper ? "</A>" : "</a>");
  };
  const std::size_t chunkSizes[] = {1, 2, 3, 5, 8, 64, 8192};
  ChunkedText otherNames(8);
  otherNames.TrackNames({"a", "ab#"});

  for (int scenario = 0; scenario < 3000; ++scenario) {
    const std::size_t chunkBytes = chunkSizes[pick(std::size(chunkSizes))];
    ChunkedText chunked(chunkBytes);
    std::vector<std::string> names;
    if (pick(4) != 0) {
      for (std::size_t n = 1 + pick(6); n > 0; --n)
        names.push_back(pick(3) == 0 ? randomLink() : randomText(1 + pick(12)));
      if (pick(8) == 0) names.push_back(std::string("a\0b", 3));
      chunked.TrackNames(names);
    }
    std::string plain;
    for (int step = 0; step < 25; ++step) {
      const std::size_t choice = pick(5);
      if (choice == 0 || plain.empty()) {
        std::string piece;
        for (std::size_t parts = 1 + pick(pick(5) == 0 ? 30 : 4); parts > 0; --parts) {
          switch (pick(3)) {
            case 0:
              piece += randomLink();
              break;
            case 1:
              if (!names.empty()) {
                piece += names[pick(names.size())];
                break;
              }
              [[fallthrough]];
            default:
              piece += randomText(pick(12));
          }
        }
        switch (pick(8)) {
          case 0:
          case 1:
            chunked.Append(piece);
            break;
          case 2:
            chunked.Append(ChunkedText::Prepare(piece, chunkBytes + 1, chunked.nameFinder(), chunked.preparedStore()));
            break;
          case 3:
            chunked.Append(ChunkedText::Prepare(piece, chunkBytes, otherNames.nameFinder(), chunked.preparedStore()));
            break;
          case 4:
            chunked.Append(ChunkedText::Prepare(piece, chunkBytes, chunked.nameFinder(), otherNames.preparedStore()));
            break;
          default:
            chunked.Append(ChunkedText::Prepare(piece, chunkBytes, chunked.nameFinder(), chunked.preparedStore()));
        }
        plain += piece;
        continue;
      }
      std::string pattern;
      if (choice == 1 && !names.empty()) {
        pattern = names[pick(names.size())];
      } else if (choice == 2) {
        const std::size_t from = plain.find_first_of('<', pick(plain.size()));
        const std::size_t end = from == std::string::npos ? from : plain.find(">", plain.find('/', from));
        pattern = end == std::string::npos ? randomLink() : plain.substr(from, end + 1 - from);
      } else if (choice == 3) {
        pattern = randomText(1 + pick(6));
      } else {
        const std::size_t from = pick(plain.size());
        pattern = plain.substr(from, 1 + pick(std::min<std::size_t>(plain.size() - from, 12)));
      }
      std::string replacement;
      switch (pick(4)) {
        case 0:
          break;
        case 1:
          replacement = std::string(1, '\0');
          break;
        case 2:
          replacement = "#" + pattern;
          break;
        default:
          replacement = randomText(pick(5));
      }
      SCOPED_TRACE(::testing::Message() << "chunks of " << chunkBytes << ", text \"" << plain << "\", replace \""
                                        << pattern << "\" by \"" << replacement << "\"");
      const std::size_t expected = ReplaceAll(plain, pattern, replacement);
      ASSERT_EQ(chunked.ReplaceAll(pattern, replacement), expected);
      ASSERT_EQ(testing::TextOf(chunked), plain);
      ASSERT_EQ(chunked.size(), plain.size());
    }
  }
}

// Names as contents pages give them: sharing all but a few bytes, holding one another, with and without fragments,
// a few without the bytes most of them share. Each pass must still find each name wherever the text holds it.
TEST(ChunkedTextTest, FindsPageNamesThatShareTheirBytes) {
  std::vector<std::string> names = {"test.html",
                                    "unittest.html",
                                    "doctest.html",
                                    "re.html",
                                    "a.html",
                                    "os.path.html",
                                    "#top",
                                    "index",
                                    "x",
                                    "functions.html",
                                    "functions.html#abs",
                                    "functions.html#all",
                                    "ch01.en.html#listofbasicunixcommands",
                                    "ch01.en.html#listofbasicunixtools",
                                    "../reference/index.html#reference-index"};
  for (int n = 1; n <= 120; ++n)
    names.push_back("chapter" + std::string(n < 10 ? "000" : n < 100 ? "00" : "0") + std::to_string(n) + ".html");
  std::mt19937 random(20261216);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  const std::string filler[] = {"<p>See ", "</a>, ", " and the index. ", "<a href=\"", "\">", "0.5 html", "#", "."};
  for (const std::size_t chunkBytes : {std::size_t{1}, std::size_t{7}, std::size_t{512}}) {
    ChunkedText chunked(chunkBytes);
    chunked.TrackNames(names);
    std::string plain;
    for (int page = 0; page < 40; ++page) {
      std::string text;
      for (int part = 0; part < 30; ++part) text += pick(2) == 0 ? names[pick(names.size())] : filler[pick(8)];
      if (page % 2 == 0)
        chunked.Append(ChunkedText::Prepare(text, chunkBytes, chunked.nameFinder(), chunked.preparedStore()));
      else
        chunked.Append(text);
      plain += text;
    }
    for (const std::string& name : names) {
      SCOPED_TRACE(::testing::Message() << "chunks of " << chunkBytes << ", name " << name);
      ASSERT_EQ(chunked.ReplaceAll(name, "#" + name), ReplaceAll(plain, name, "#" + name));
    }
    EXPECT_EQ(testing::TextOf(chunked), plain);
  }
}

TEST(ChunkedTextTest, FindsPatternsAcrossManyJoins) {
  ChunkedText chunked(3);
  chunked.Append("xx<A href=b.htm>Next</A>yy<A href=b.htm>Next</A>");
  EXPECT_EQ(chunked.ReplaceAll("<A href=b.htm>Next</A>", {}), 2u);
  EXPECT_EQ(testing::TextOf(chunked), "xxyy");
  chunked.Append("b.htm data.htm");
  EXPECT_EQ(chunked.ReplaceAll("a.htm", "#a.htm"), 1u);
  EXPECT_EQ(testing::TextOf(chunked), "xxyyb.htm dat#a.htm");
  std::string pieces;
  chunked.ForEachPiece([&](std::string_view piece) { pieces += piece; });
  EXPECT_EQ(pieces, testing::TextOf(chunked));
}

// Names inside names over a text they fill: runs of '#' before an 'x', runs of one byte, names that end or begin
// others. Passes then change the text all over, and the names are looked for again later rather than near each
// change; the passes must still give what the plain ones give, pages appended meanwhile included.
TEST(ChunkedTextTest, HostileNamesMatchThePlainPasses) {
#if defined(__SANITIZE_THREAD__)
  // One thread, nothing for ThreadSanitizer to find; and its memmem checks the whole rest of the text at every
  // call, which makes the passes over these texts take a quarter of an hour.
  GTEST_SKIP() << "single-threaded";
#endif
  struct Case {
    const char* label;
    std::vector<std::string> names;
    std::string text;
  };
  std::vector<Case> cases(3);
  cases[0].label = "runs of '#' before an x";
  for (int k = 0; k < 40; ++k) cases[0].names.push_back(std::string(k, '#') + "x");
  cases[0].text = std::string(30000, 'x') + "<a href=\"x\">l</a>";
  cases[1].label = "runs of one byte";
  for (int k = 1; k <= 30; ++k) cases[1].names.push_back(std::string(k, 'a'));
  for (int k = 0; k < 6000; ++k) cases[1].text += std::string(1 + k % 37, 'a') + " ";
  cases[2].label = "names that end and begin others";
  for (const char* name : {"a.htm", "a.html", "aa.htm", "#a.htm", "./a.htm", "././a.htm", "b/../a.htm", "a.htm#x"})
    cases[2].names.push_back(name);
  for (int k = 0; k < 12000; ++k)
    cases[2].text += cases[2].names[(k * 7) % cases[2].names.size()] + (k % 3 ? "" : "<a href=x>Next</a>");
  for (const Case& c : cases) {
    for (const std::size_t chunkBytes : {std::size_t{7}, std::size_t{512}}) {
      SCOPED_TRACE(::testing::Message() << c.label << ", chunks of " << chunkBytes);
      ChunkedText chunked(chunkBytes);
      chunked.TrackNames(c.names);
      std::string plain;
      chunked.Append(ChunkedText::Prepare(c.text, chunkBytes, chunked.nameFinder(), chunked.preparedStore()));
      plain += c.text;
      for (std::size_t k = 0; k < c.names.size(); ++k) {
        const std::string& name = c.names[k];
        ASSERT_EQ(chunked.ReplaceAll(name, "#" + name), ReplaceAll(plain, name, "#" + name)) << name;
        if (k % 5 == 4) {
          // A page between passes, and its navigation link gone.
          const std::string page = c.text.substr(0, 5000) + "<a href=x>Next</a>";
          chunked.Append(ChunkedText::Prepare(page, chunkBytes, chunked.nameFinder(), chunked.preparedStore()));
          plain += page;
          ASSERT_EQ(chunked.ReplaceAll("<a href=x>Next</a>", {}), RemoveAll(plain, "<a href=x>Next</a>"));
        }
      }
      // A name once more: every occurrence is still found.
      for (const std::string& name : c.names)
        ASSERT_EQ(chunked.ReplaceAll(name, "#" + name), ReplaceAll(plain, name, "#" + name)) << name;
      ASSERT_EQ(testing::TextOf(chunked), plain);
    }
  }
}

// A pass that would take the text past a limit stops and changes nothing; one that stays within it, or does not
// grow the text, is a pass like any other.
TEST(ChunkedTextTest, APassPastTheLimitChangesNothing) {
  ChunkedText chunked(5);
  chunked.TrackNames({"x", "#x"});
  chunked.Append(std::string(1000, 'x'));
  const std::string before = testing::TextOf(chunked);
  EXPECT_EQ(chunked.ReplaceAll("x", "#x", 1999), ChunkedText::kPastLimit);
  EXPECT_EQ(chunked.ReplaceAll("xx", "#xx", 1499), ChunkedText::kPastLimit);
  EXPECT_EQ(testing::TextOf(chunked), before);
  EXPECT_EQ(chunked.ReplaceAll("x", "#x", 2000), 1000u);
  EXPECT_EQ(chunked.size(), 2000u);
  EXPECT_EQ(chunked.ReplaceAll("#x", "", 10), 1000u);  // it shrinks
  EXPECT_EQ(chunked.size(), 0u);
}

}  // namespace
}  // namespace kestrane
