#include "engine/html/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kestrane::html {
namespace {

using namespace std::string_view_literals;

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
    out += ' ';
  }
  return out;
}

TEST(IsValidUtf8Test, RejectsMalformedSequences) {
  struct Case {
    std::string_view bytes;
    bool valid;
  };
  const Case cases[] = {
      {""sv, true},
      {"plain ascii"sv, true},
      {"caf\xC3\xA9"sv, true},
      {"\xE2\x82\xAC"sv, true},       // euro sign
      {"\xF0\x9F\x98\x80"sv, true},   // U+1F600
      {"\xF4\x8F\xBF\xBF"sv, true},   // U+10FFFF, the last code point
      {"\xEF\xBB\xBFx"sv, true},      // a byte-order mark is well-formed
      {"\xC0\x80"sv, false},          // overlong NUL
      {"\xC1\xBF"sv, false},          // overlong two-byte form
      {"\xE0\x80\x80"sv, false},      // overlong three-byte form
      {"\xF0\x80\x80\x80"sv, false},  // overlong four-byte form
      {"\xED\xA0\x80"sv, false},      // surrogate U+D800
      {"\xED\xBF\xBF"sv, false},      // surrogate U+DFFF
      {"\xF4\x90\x80\x80"sv, false},  // past U+10FFFF
      {"\xF5\x80\x80\x80"sv, false},
      {"\xE2\x82"sv, false},   // truncated at the end
      {"\xE2\x82x"sv, false},  // truncated before ASCII
      {"\x80"sv, false},       // lone continuation byte
      {"caf\xE9"sv, false},    // Windows-1252 e acute
      {"\xFF"sv, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
  }
}

TEST(DecodePageTest, ChoosesTheEncodingFromTheBytes) {
  struct Case {
    std::string_view bytes;
    std::string_view utf8;
    PageEncoding encoding;
  };
  const Case cases[] = {
      {""sv, ""sv, PageEncoding::Utf8},
      {"<p>caf\xC3\xA9"sv, "<p>caf\xC3\xA9"sv, PageEncoding::Utf8},
      {"\xEF\xBB\xBF<p>a"sv, "<p>a"sv, PageEncoding::Utf8},        // the mark is dropped
      {"a\xEF\xBB\xBF"sv, "a\xEF\xBB\xBF"sv, PageEncoding::Utf8},  // only a leading one
      {"<p>caf\xE9"sv, "<p>caf\xC3\xA9"sv, PageEncoding::Windows1252},
      {"\xEF\xBB\xBF\xE9"sv, "\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xA9"sv, PageEncoding::Windows1252},  // a mark on bad UTF-8
      {"\x93quoted\x94 \x80"sv, "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC"sv, PageEncoding::Windows1252},
      {"\xC0\x80"sv, "\xC3\x80\xE2\x82\xAC"sv, PageEncoding::Windows1252},  // overlong forms are not UTF-8
      {"\xFF\xFE<\0p\0>\0"sv, "<p>"sv, PageEncoding::Utf8},                 // UTF-16 counts as UTF-8
      {"\xFE\xFF\0<\0p\0>"sv, "<p>"sv, PageEncoding::Utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    const DecodedPage page = DecodePage(c.bytes);
    EXPECT_EQ(Hex(page.utf8), Hex(c.utf8));
    EXPECT_EQ(page.encoding, c.encoding);
  }
}

TEST(Utf16Test, DecodesPairsAndReplacesWhatCannotBeDecoded) {
  struct Case {
    std::string_view bytes;
    std::string_view utf8;
  };
  const Case cases[] = {
      {"\xFF\xFE"sv, ""sv},
      {"\xFF\xFE"
       "A\0\xE9\0\xAC\x20"sv,
       "A\xC3\xA9\xE2\x82\xAC"sv},
      {"\xFE\xFF"
       "\0A\0\xE9\x20\xAC"sv,
       "A\xC3\xA9\xE2\x82\xAC"sv},
      {"\xFF\xFE"
       "\x3D\xD8\x00\xDE"sv,
       "\xF0\x9F\x98\x80"sv},  // U+1F600 as a surrogate pair
      {"\xFE\xFF"
       "\xD8\x3D\xDE\x00"sv,
       "\xF0\x9F\x98\x80"sv},
      {"\xFF\xFE"
       "\xFF\xDB\xFF\xDF"sv,
       "\xF4\x8F\xBF\xBF"sv},  // U+10FFFF
      {"\xFF\xFE"
       "\x3D\xD8"
       "A\0"sv,
       "\xEF\xBF\xBD"
       "A"sv},  // high surrogate, no low one
      {"\xFF\xFE"
       "\x3D\xD8"sv,
       "\xEF\xBF\xBD"sv},  // high surrogate at the end
      {"\xFF\xFE"
       "\x00\xDE"
       "A\0"sv,
       "\xEF\xBF\xBD"
       "A"sv},  // low surrogate alone
      {"\xFF\xFE"
       "\x00\xDE\x3D\xD8"sv,
       "\xEF\xBF\xBD\xEF\xBF\xBD"sv},  // pair in the wrong order
      {"\xFF\xFE"
       "A\0B"sv,
       "A\xEF\xBF\xBD"sv},                   // odd byte left over
      {"no mark \xE9"sv, "no mark \xE9"sv},  // unmarked text is left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    EXPECT_EQ(Hex(Utf16ToUtf8IfMarked(c.bytes)), Hex(c.utf8));
  }
}

TEST(EncodeForPageTest, EveryWindows1252ByteComesBack) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  const DecodedPage page = DecodePage(bytes);
  ASSERT_EQ(page.encoding, PageEncoding::Windows1252);
  EXPECT_EQ(Hex(EncodeForPage(page.utf8, PageEncoding::Windows1252)), Hex(bytes));
}

TEST(EncodeForPageTest, Windows1252DecodesTheFullTable) {
  struct Case {
    char byte;
    std::string_view utf8;
  };
  const Case cases[] = {
      {'\x80', "\xE2\x82\xAC"sv}, {'\x81', "\xC2\x81"sv}, {'\x8A', "\xC5\xA0"sv},     {'\x8D', "\xC2\x8D"sv},
      {'\x8F', "\xC2\x8F"sv},     {'\x90', "\xC2\x90"sv}, {'\x99', "\xE2\x84\xA2"sv}, {'\x9D', "\xC2\x9D"sv},
      {'\x9F', "\xC5\xB8"sv},     {'\xA0', "\xC2\xA0"sv}, {'\xFF', "\xC3\xBF"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(std::string(1, c.byte)));
    EXPECT_EQ(Hex(DecodePage(std::string(1, c.byte)).utf8), Hex(c.utf8));
  }
}

TEST(EncodeForPageTest, WritesReferencesForWhatWindows1252CannotHold) {
  struct Case {
    std::string_view utf8;
    std::string_view bytes;
  };
  const Case cases[] = {
      {"plain"sv, "plain"sv},
      {"\xE2\x82\xAC 5"sv, "\x80 5"sv},
      {"\xE4\xB8\xAD"sv, "&#20013;"sv},         // U+4E2D
      {"\xF0\x9F\x98\x80!"sv, "&#128512;!"sv},  // U+1F600
      {"\xC2\x80"sv, "&#128;"sv},               // the C1 control the euro sign displaced
      {"\xC5\xA1\xC5\xA2"sv, "\x9A&#354;"sv},   // s caron is in the table, T cedilla is not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.utf8));
    EXPECT_EQ(Hex(EncodeForPage(c.utf8, PageEncoding::Windows1252)), Hex(c.bytes));
  }
}

TEST(EncodeForPageTest, Utf8PagesGetTheTextUnchanged) {
  constexpr std::string_view text = "\xE4\xB8\xAD \xE2\x82\xAC <&>";
  EXPECT_EQ(EncodeForPage(text, PageEncoding::Utf8), text);
}

}  // namespace
}  // namespace kestrane::html
