#include "engine/html/encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "tests/support/legacy_samples.h"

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

TEST(EncodingForLabelTest, MapsLabelsAsBrowsersDo) {
  struct Case {
    std::string_view label;
    std::optional<PageEncoding> encoding;
  };
  const Case cases[] = {
      {"utf-8"sv, PageEncoding::Utf8},
      {" UTF8 "sv, PageEncoding::Utf8},
      {"utf-16"sv, PageEncoding::Utf8},  // a declaration in bytes that are not UTF-16
      {"latin1"sv, PageEncoding::Windows1252},
      {"ISO-8859-1"sv, PageEncoding::Windows1252},
      {"us-ascii"sv, PageEncoding::Windows1252},
      {"iso-8859-9"sv, PageEncoding::Windows1254},
      {"sjis"sv, PageEncoding::ShiftJis},
      {"x-sjis"sv, PageEncoding::ShiftJis},
      {"Shift-JIS"sv, PageEncoding::ShiftJis},
      {"windows-31j"sv, PageEncoding::ShiftJis},
      {"EUC-JP"sv, PageEncoding::EucJp},
      {"koi8-r"sv, PageEncoding::Koi8R},
      {"koi8-ru"sv, PageEncoding::Koi8U},
      {"gb2312"sv, PageEncoding::Gbk},
      {"ks_c_5601-1987"sv, PageEncoding::EucKr},
      {"tis-620"sv, PageEncoding::Windows874},
      {"iso-2022-kr"sv, std::nullopt},  // browsers show such text as one replacement character
      {"x-no-such-charset"sv, std::nullopt},
      {""sv, std::nullopt},
      {"shift_jis2"sv, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(EncodingForLabel(c.label), c.encoding);
  }
}

// Only a META element in the first 1,024 bytes counts, found as browsers prescan: not in a comment, not in another
// tag's attribute, and an http-equiv declaration only with its pragma.
TEST(PrescanCharsetTest, FindsTheDeclarationBrowsersTake) {
  const std::string padding(1000, ' ');
  struct Case {
    std::string bytes;
    std::string_view label;
  };
  const Case cases[] = {
      {"<meta charset=\"Shift_JIS\">", "shift_jis"},
      {"<META CHARSET=euc-jp>", "euc-jp"},
      {"<meta charset='koi8-r'/>", "koi8-r"},
      {"<html><head><title>x</title><meta http-equiv=\"Content-Type\" content=\"text/html; charset=x-sjis\">",
       "x-sjis"},
      {"<meta content='text/html; CHARSET = \"big5\"' http-equiv=content-type>", "big5"},
      {"<meta content=\"text/html; charset=gb2312\">", ""},  // no pragma
      {"<meta http-equiv=refresh content=\"text/html; charset=gb2312\">", ""},
      {"<!-- <meta charset=sjis> --><p>", ""},
      {"<!--><meta charset=sjis>", "sjis"},  // the comment ends at its own dashes
      {"<div title='<meta charset=sjis>'><p>", ""},
      {"<meta charset=x-unknown><meta charset=euc-kr>", "euc-kr"},
      {"<meta charset=x-unknown><p>", "x-unknown"},  // told, since nothing else is declared
      {"<meta charset=sjis charset=koi8-r>", "sjis"},
      {"<metacharset=sjis>", ""},
      {"<p>" + padding + padding + "<meta charset=sjis>", ""},                // past the first 1,024 bytes
      {padding + std::string(10, ' ') + "<meta charset=\"shift_jis\">", ""},  // cut off by them
      {padding + "<meta charset=\"sjis\">", "sjis"},                          // just inside them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 80));
    EXPECT_EQ(PrescanCharset(c.bytes), c.label);
  }
}

TEST(DecodePageTest, DecodesTheCharsetAPageDeclares) {
  for (const testing::LegacySample& sample : testing::kLegacySamples) {
    SCOPED_TRACE(sample.charset);
    const std::string page = "<meta charset=\"" + std::string(sample.label) + "\"><p>" + std::string(sample.bytes);
    const DecodedPage decoded = DecodePage(page);
    EXPECT_EQ(Hex(decoded.utf8),
              Hex("<meta charset=\"" + std::string(sample.label) + "\"><p>" + std::string(sample.utf8)));
    EXPECT_EQ(CharsetName(decoded.encoding), sample.charset);
    EXPECT_EQ(decoded.undecodedCharset, "");
    // What the page's strings come back in: its own bytes.
    EXPECT_EQ(Hex(EncodeForPage(sample.utf8, decoded.encoding)), Hex(sample.bytes));
  }
}

TEST(DecodePageTest, ADeclaredCharsetThatCannotBeDecodedIsToldAndTheBytesReadAsBefore) {
  struct Case {
    std::string_view bytes;
    std::string_view utf8;
    PageEncoding encoding;
    std::string_view undecoded;
  };
  const Case cases[] = {
      {"<meta charset=x-no-such><p>caf\xE9"sv, "<meta charset=x-no-such><p>caf\xC3\xA9"sv, PageEncoding::Windows1252,
       "x-no-such"sv},
      {"<meta charset=iso-2022-kr><p>\xC3\xA9"sv, "<meta charset=iso-2022-kr><p>\xC3\xA9"sv, PageEncoding::Utf8,
       "iso-2022-kr"sv},
      // Bytes Shift_JIS does not allow: a lead byte with no second byte.
      {"<meta charset=sjis><p>\x82"sv, "<meta charset=sjis><p>\xE2\x80\x9A"sv, PageEncoding::Windows1252, "sjis"sv},
      // A page that declares UTF-8 or Windows-1252 reads as it always did, whatever its bytes.
      {"<meta charset=utf-8><p>caf\xE9"sv, "<meta charset=utf-8><p>caf\xC3\xA9"sv, PageEncoding::Windows1252, ""sv},
      {"<meta charset=latin1><p>caf\xC3\xA9"sv, "<meta charset=latin1><p>caf\xC3\xA9"sv, PageEncoding::Utf8, ""sv},
      // Plain ASCII reads the same in any encoding; it decides nothing and loses nothing.
      {"<meta charset=x-no-such><p>cafe"sv, "<meta charset=x-no-such><p>cafe"sv, PageEncoding::Utf8, ""sv},
      {"<meta charset=koi8-r><p>&eacute;"sv, "<meta charset=koi8-r><p>&eacute;"sv, PageEncoding::Utf8, ""sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const DecodedPage page = DecodePage(c.bytes);
    EXPECT_EQ(Hex(page.utf8), Hex(c.utf8));
    EXPECT_EQ(page.encoding, c.encoding);
    EXPECT_EQ(page.undecodedCharset, c.undecoded);
  }
}

TEST(DecodePageTest, AMarkOutranksTheDeclaration) {
  const DecodedPage page = DecodePage("\xEF\xBB\xBF<meta charset=koi8-r><p>\xD0\xA0");
  EXPECT_EQ(page.encoding, PageEncoding::Utf8);
  EXPECT_EQ(page.utf8, "<meta charset=koi8-r><p>\xD0\xA0");
}

TEST(EncodeForPageTest, WritesReferencesForWhatALegacyEncodingCannotHold) {
  struct Case {
    std::string_view utf8;
    PageEncoding encoding;
    std::string_view bytes;
  };
  const Case cases[] = {
      {"\xE6\x97\xA5 \xC3\xA9!"sv, PageEncoding::ShiftJis, "\x93\xFA &#233;!"sv},
      {"\xD0\xA0\xE4\xB8\x80"sv, PageEncoding::Koi8R, "\xF2&#19968;"sv},
      // ISO-2022-JP goes back to ASCII before the reference, and at the end.
      {"\xE6\x97\xA5\xC3\xA9\xE6\x97\xA5"sv, PageEncoding::Iso2022Jp, "\x1B$BF|\x1B(B&#233;\x1B$BF|\x1B(B"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.utf8));
    EXPECT_EQ(Hex(EncodeForPage(c.utf8, c.encoding)), Hex(c.bytes));
  }
}

TEST(SheetToUtf8Test, ReadsTheMarkThenTheRuleThenThePagesEncoding) {
  struct Case {
    std::string_view bytes;
    std::optional<PageEncoding> page;
    std::string_view utf8;
  };
  const Case cases[] = {
      {"p{content:'\xF2'}"sv, PageEncoding::Koi8R, "p{content:'\xD0\xA0'}"sv},
      {"@charset \"koi8-r\";p{content:'\xF2'}"sv, PageEncoding::ShiftJis,
       "@charset \"koi8-r\";p{content:'\xD0\xA0'}"sv},
      {"@charset \"koi8-r\";p{content:'\xF2'}"sv, std::nullopt, "@charset \"koi8-r\";p{content:'\xD0\xA0'}"sv},
      {"@charset 'koi8-r';p{content:'\xF2'}"sv, std::nullopt, "@charset 'koi8-r';p{content:'\xC3\xB2'}"sv},
      {"\xEF\xBB\xBFp{content:'\xD0\xA0'}"sv, PageEncoding::Koi8R, "\xEF\xBB\xBFp{content:'\xD0\xA0'}"sv},
      // Where the sheet or its page say UTF-8 or Windows-1252, or nothing, it reads as it always did.
      {"p{content:'\xC3\xA9'}"sv, PageEncoding::Windows1252, "p{content:'\xC3\xA9'}"sv},
      {"p{content:'\xE9'}"sv, PageEncoding::Utf8, "p{content:'\xC3\xA9'}"sv},
      {"@charset \"utf-8\";p{content:'\xE9'}"sv, PageEncoding::Koi8R, "@charset \"utf-8\";p{content:'\xC3\xA9'}"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Hex(SheetToUtf8(c.bytes, c.page)), Hex(c.utf8));
  }
}

}  // namespace
}  // namespace kestrane::html
