/*
 * Applies the same random edits to a chunked text and to a plain string, which serves as the
 * model, and compares count, contents and size after each replacement. Both texts carry their
 * edits into the next step, so later patterns meet text that earlier replacements reshaped. A
 * second test pins hand-made cases with known results.
 */
#include "engine/chunked_text.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/text_pass.h"

namespace kestrane {
namespace {

// The chunked passes must give exactly what the plain passes give over one string, joins between chunks or not,
// and text appended as it comes or prepared ahead (for this text or for one of other chunks).
TEST(ChunkedTextTest, MatchesThePlainPassesOnRandomText) {
  std::mt19937 random(20261215);
  // Yields 0 to n - 1; n must not be 0, since n - 1 would wrap around.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  // Few letters, with "a" listed twice, make short patterns recur and overlap.
  const std::string alphabet = "aab#<>| ";
  auto randomText = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text.push_back(alphabet[pick(alphabet.size())]);
    return text;
  };
  const std::size_t chunkSizes[] = {1, 2, 3, 5, 8, 64, 8192};

  for (int scenario = 0; scenario < 3000; ++scenario) {
    const std::size_t chunkBytes = chunkSizes[pick(std::size(chunkSizes))];
    ChunkedText chunked(chunkBytes);
    std::string plain;
    for (int step = 0; step < 25; ++step) {
      const std::size_t choice = pick(4);
      // An empty text forces an append, because pick(plain.size()) below needs at least one
      // character.
      if (choice == 0 || plain.empty()) {
        std::string piece = randomText(pick(pick(5) == 0 ? 400 : 40));
        switch (pick(5)) {
          case 0:
          case 1:
            chunked.Append(piece);
            break;
          case 4:
            chunked.Append(ChunkedText::Prepare(piece, chunkBytes + 1));
            break;
          default:
            chunked.Append(ChunkedText::Prepare(piece, chunkBytes));
        }
        plain += piece;
        continue;
      }
      std::string pattern;
      if (choice == 1) {
        pattern = randomText(1 + pick(6));
      } else {
        const std::size_t from = pick(plain.size());
        // Cuts a pattern sure to occur: with 10 characters and from = 8, its length is 1 or 2.
        pattern = plain.substr(from, 1 + pick(std::min<std::size_t>(plain.size() - from, 12)));
      }
      std::string replacement;
      switch (pick(3)) {
        case 0:
          break;
        case 1:
          // The replacement contains the pattern, so a pass that searched its own output again
          // would count too many.
          replacement = "#" + pattern;
          break;
        default:
          replacement = randomText(pick(5));
      }
      // Built before the replacement, so a failure shows the text as it was.
      SCOPED_TRACE(::testing::Message() << "chunks of " << chunkBytes << ", text \"" << plain << "\", replace \""
                                        << pattern << "\" by \"" << replacement << "\"");
      const std::size_t expected = ReplaceAll(plain, pattern, replacement);
      ASSERT_EQ(chunked.ReplaceAll(pattern, replacement), expected);
      ASSERT_EQ(chunked.str(), plain);
      ASSERT_EQ(chunked.size(), plain.size());
    }
  }
}

TEST(ChunkedTextTest, FindsPatternsAcrossManyJoins) {
  ChunkedText chunked(3);
  chunked.Append("xx<A href=b.htm>Next</A>yy<A href=b.htm>Next</A>");
  // The pattern has 22 characters, so with chunks of 3 each match crosses several joins.
  EXPECT_EQ(chunked.RemoveAll("<A href=b.htm>Next</A>"), 2u);
  EXPECT_EQ(chunked.str(), "xxyy");
  chunked.Append("b.htm data.htm");
  // Only "data.htm" holds "a.htm"; the "b.htm" before it must stay.
  EXPECT_EQ(chunked.ReplaceAll("a.htm", "#a.htm"), 1u);
  EXPECT_EQ(chunked.str(), "xxyyb.htm dat#a.htm");
  std::string pieces;
  chunked.ForEachPiece([&](std::string_view piece) { pieces += piece; });
  EXPECT_EQ(pieces, chunked.str());
}

}  // namespace
}  // namespace kestrane
