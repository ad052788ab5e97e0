/*
 * Turns the bytes of pages and style sheets into UTF-8, and writes UTF-8 text back in a page's own
 * encoding. Byte order marks are looked at first, then a declared charset, found by a scan of the
 * page's META elements or in a sheet's opening rule, and looked up in a table of labels. Encodings
 * with a row in the converter table go through ConvertCharset, while UTF-8 and Windows-1252 are
 * handled here by hand, with Windows-1252 as the last resort because it takes every byte.
 * Characters the target encoding lacks are written as numeric character references. Apart from
 * this, two functions swap control characters for private-use ones and back, and the second may
 * run only on text the first reported as changed.
 */
#include "engine/html/encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "engine/html/internal/charset_conversion.h"

namespace kestrane::html {
namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves unassigned map to the C1 control of the same
// value, as browsers decode them, so that every byte survives a decode and an EncodeForPage.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

// Takes the place of input that has no character of its own: an unpaired UTF-16 surrogate, an odd
// last byte of UTF-16, a malformed UTF-8 byte.
constexpr char32_t kReplacementCharacter = 0xFFFD;

/// Reads one well-formed UTF-8 sequence at bytes[pos]; returns its length, or 0 when the bytes there are not one.
std::size_t DecodeUtf8At(std::string_view bytes, std::size_t pos, char32_t& c) {
  // The caller must pass a pos inside the text, since the lead byte is read without a check. On a
  // return of 0, c may hold a half-built value and must not be used.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    c = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t min = 0;
  // Leads 0xC0 and 0xC1 could only start overlong forms of ASCII, and those above 0xF4 only values
  // past U+10FFFF, so they fall through to the 0 below, as does a stray continuation byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop so that a sequence cut off by the end of the text is refused rather
  // than read past the end.
  if (bytes.size() - pos < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts as 0x02, becomes 0x82 and ends as
    // 0x20AC, the euro sign.
    c = (c << 6) | (next & 0x3F);
  }
  // The lead byte alone cannot rule out an overlong form (E0 80 80 would give 0), a surrogate (ED
  // A0 80 gives 0xD800) or a value past the last code point (F4 90 80 80 gives 0x110000).
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

// The encodings browsers know beside UTF-8 and Windows-1252: the name a document declares, and the converter's names
// to decode and to encode with, where they differ from the standard's (browsers decode GBK as GB18030, Big5 with
// the Hong Kong extensions, Shift_JIS as Windows code page 932 and EUC-KR as 949).
struct LegacyEncoding {
  // The key of the row. Utf8 and Windows1252 must stay without rows, because callers take a
  // missing row to mean one of these two.
  PageEncoding encoding;
  const char* name;
  const char* decoder;
  const char* encoder;
};

// The array's size is written out, so a new row needs the number raised too. GBK is the one row
// whose decoder and encoder differ: a character that only GB18030 can write is decoded, but goes
// back out as a character reference.
constexpr std::array<LegacyEncoding, 34> kLegacyEncodings = {{
    {PageEncoding::Ibm866, "IBM866", "IBM866", "IBM866"},
    {PageEncoding::Iso8859_2, "ISO-8859-2", "ISO-8859-2", "ISO-8859-2"},
    {PageEncoding::Iso8859_3, "ISO-8859-3", "ISO-8859-3", "ISO-8859-3"},
    {PageEncoding::Iso8859_4, "ISO-8859-4", "ISO-8859-4", "ISO-8859-4"},
    {PageEncoding::Iso8859_5, "ISO-8859-5", "ISO-8859-5", "ISO-8859-5"},
    {PageEncoding::Iso8859_6, "ISO-8859-6", "ISO-8859-6", "ISO-8859-6"},
    {PageEncoding::Iso8859_7, "ISO-8859-7", "ISO-8859-7", "ISO-8859-7"},
    {PageEncoding::Iso8859_8, "ISO-8859-8", "ISO-8859-8", "ISO-8859-8"},
    {PageEncoding::Iso8859_8I, "ISO-8859-8-I", "ISO-8859-8", "ISO-8859-8"},
    {PageEncoding::Iso8859_10, "ISO-8859-10", "ISO-8859-10", "ISO-8859-10"},
    {PageEncoding::Iso8859_13, "ISO-8859-13", "ISO-8859-13", "ISO-8859-13"},
    {PageEncoding::Iso8859_14, "ISO-8859-14", "ISO-8859-14", "ISO-8859-14"},
    {PageEncoding::Iso8859_15, "ISO-8859-15", "ISO-8859-15", "ISO-8859-15"},
    {PageEncoding::Iso8859_16, "ISO-8859-16", "ISO-8859-16", "ISO-8859-16"},
    {PageEncoding::Koi8R, "KOI8-R", "KOI8-R", "KOI8-R"},
    {PageEncoding::Koi8U, "KOI8-U", "KOI8-U", "KOI8-U"},
    {PageEncoding::Macintosh, "macintosh", "MACINTOSH", "MACINTOSH"},
    {PageEncoding::Windows874, "windows-874", "CP874", "CP874"},
    {PageEncoding::Windows1250, "windows-1250", "CP1250", "CP1250"},
    {PageEncoding::Windows1251, "windows-1251", "CP1251", "CP1251"},
    {PageEncoding::Windows1253, "windows-1253", "CP1253", "CP1253"},
    {PageEncoding::Windows1254, "windows-1254", "CP1254", "CP1254"},
    {PageEncoding::Windows1255, "windows-1255", "CP1255", "CP1255"},
    {PageEncoding::Windows1256, "windows-1256", "CP1256", "CP1256"},
    {PageEncoding::Windows1257, "windows-1257", "CP1257", "CP1257"},
    {PageEncoding::Windows1258, "windows-1258", "CP1258", "CP1258"},
    {PageEncoding::XMacCyrillic, "x-mac-cyrillic", "MAC-CYRILLIC", "MAC-CYRILLIC"},
    {PageEncoding::Gbk, "GBK", "GB18030", "GBK"},
    {PageEncoding::Gb18030, "gb18030", "GB18030", "GB18030"},
    {PageEncoding::Big5, "Big5", "BIG5-HKSCS", "BIG5-HKSCS"},
    {PageEncoding::EucJp, "EUC-JP", "EUC-JP", "EUC-JP"},
    {PageEncoding::Iso2022Jp, "ISO-2022-JP", "ISO-2022-JP", "ISO-2022-JP"},
    {PageEncoding::ShiftJis, "Shift_JIS", "CP932", "CP932"},
    {PageEncoding::EucKr, "EUC-KR", "CP949", "CP949"},
}};

// Returns a pointer into the static table, or null for UTF-8 and Windows-1252, which the callers
// convert without the converter.
const LegacyEncoding* LegacyEncodingOf(PageEncoding encoding) {
  for (const LegacyEncoding& legacy : kLegacyEncodings)
    if (legacy.encoding == encoding) return &legacy;
  return nullptr;
}

// The labels browsers take, lower case (the Encoding Standard's table). A null encoding: the replacement
// encoding, whose text browsers show as one U+FFFD.
struct Label {
  // Must be written in lower case: EncodingForLabel lowers only the label it is asked about, so a
  // capital here would never match.
  std::string_view label;
  std::optional<PageEncoding> encoding;
};

using E = PageEncoding;
// Gives these labels the same answer from EncodingForLabel as an unknown label, so DecodePage
// reports them as charsets it could not decode.
constexpr std::optional<PageEncoding> kReplacement = std::nullopt;

// clang-format off
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", E::Utf8}, {"unicode11utf8", E::Utf8}, {"unicode20utf8", E::Utf8}, {"utf-8", E::Utf8},
    {"utf8", E::Utf8}, {"x-unicode20utf8", E::Utf8},
    // A declaration of UTF-16 in bytes that are not UTF-16 means UTF-8; x-user-defined means Windows-1252.
    {"unicodefffe", E::Utf8}, {"utf-16be", E::Utf8}, {"csunicode", E::Utf8}, {"iso-10646-ucs-2", E::Utf8},
    {"ucs-2", E::Utf8}, {"unicode", E::Utf8}, {"unicodefeff", E::Utf8}, {"utf-16", E::Utf8}, {"utf-16le", E::Utf8},
    {"x-user-defined", E::Windows1252},
    {"866", E::Ibm866}, {"cp866", E::Ibm866}, {"csibm866", E::Ibm866}, {"ibm866", E::Ibm866},
    {"csisolatin2", E::Iso8859_2}, {"iso-8859-2", E::Iso8859_2}, {"iso-ir-101", E::Iso8859_2},
    {"iso8859-2", E::Iso8859_2}, {"iso88592", E::Iso8859_2}, {"iso_8859-2", E::Iso8859_2},
    {"iso_8859-2:1987", E::Iso8859_2}, {"l2", E::Iso8859_2}, {"latin2", E::Iso8859_2},
    {"csisolatin3", E::Iso8859_3}, {"iso-8859-3", E::Iso8859_3}, {"iso-ir-109", E::Iso8859_3},
    {"iso8859-3", E::Iso8859_3}, {"iso88593", E::Iso8859_3}, {"iso_8859-3", E::Iso8859_3},
    {"iso_8859-3:1988", E::Iso8859_3}, {"l3", E::Iso8859_3}, {"latin3", E::Iso8859_3},
    {"csisolatin4", E::Iso8859_4}, {"iso-8859-4", E::Iso8859_4}, {"iso-ir-110", E::Iso8859_4},
    {"iso8859-4", E::Iso8859_4}, {"iso88594", E::Iso8859_4}, {"iso_8859-4", E::Iso8859_4},
    {"iso_8859-4:1988", E::Iso8859_4}, {"l4", E::Iso8859_4}, {"latin4", E::Iso8859_4},
    {"csisolatincyrillic", E::Iso8859_5}, {"cyrillic", E::Iso8859_5}, {"iso-8859-5", E::Iso8859_5},
    {"iso-ir-144", E::Iso8859_5}, {"iso8859-5", E::Iso8859_5}, {"iso88595", E::Iso8859_5},
    {"iso_8859-5", E::Iso8859_5}, {"iso_8859-5:1988", E::Iso8859_5},
    {"arabic", E::Iso8859_6}, {"asmo-708", E::Iso8859_6}, {"csiso88596e", E::Iso8859_6},
    {"csiso88596i", E::Iso8859_6}, {"csisolatinarabic", E::Iso8859_6}, {"ecma-114", E::Iso8859_6},
    {"iso-8859-6", E::Iso8859_6}, {"iso-8859-6-e", E::Iso8859_6}, {"iso-8859-6-i", E::Iso8859_6},
    {"iso-ir-127", E::Iso8859_6}, {"iso8859-6", E::Iso8859_6}, {"iso88596", E::Iso8859_6},
    {"iso_8859-6", E::Iso8859_6}, {"iso_8859-6:1987", E::Iso8859_6},
    {"csisolatingreek", E::Iso8859_7}, {"ecma-118", E::Iso8859_7}, {"elot_928", E::Iso8859_7},
    {"greek", E::Iso8859_7}, {"greek8", E::Iso8859_7}, {"iso-8859-7", E::Iso8859_7}, {"iso-ir-126", E::Iso8859_7},
    {"iso8859-7", E::Iso8859_7}, {"iso88597", E::Iso8859_7}, {"iso_8859-7", E::Iso8859_7},
    {"iso_8859-7:1987", E::Iso8859_7}, {"sun_eu_greek", E::Iso8859_7},
    {"csiso88598e", E::Iso8859_8}, {"csisolatinhebrew", E::Iso8859_8}, {"hebrew", E::Iso8859_8},
    {"iso-8859-8", E::Iso8859_8}, {"iso-8859-8-e", E::Iso8859_8}, {"iso-ir-138", E::Iso8859_8},
    {"iso8859-8", E::Iso8859_8}, {"iso88598", E::Iso8859_8}, {"iso_8859-8", E::Iso8859_8},
    {"iso_8859-8:1988", E::Iso8859_8}, {"visual", E::Iso8859_8},
    {"csiso88598i", E::Iso8859_8I}, {"iso-8859-8-i", E::Iso8859_8I}, {"logical", E::Iso8859_8I},
    {"csisolatin6", E::Iso8859_10}, {"iso-8859-10", E::Iso8859_10}, {"iso-ir-157", E::Iso8859_10},
    {"iso8859-10", E::Iso8859_10}, {"iso885910", E::Iso8859_10}, {"l6", E::Iso8859_10}, {"latin6", E::Iso8859_10},
    {"iso-8859-13", E::Iso8859_13}, {"iso8859-13", E::Iso8859_13}, {"iso885913", E::Iso8859_13},
    {"iso-8859-14", E::Iso8859_14}, {"iso8859-14", E::Iso8859_14}, {"iso885914", E::Iso8859_14},
    {"csisolatin9", E::Iso8859_15}, {"iso-8859-15", E::Iso8859_15}, {"iso8859-15", E::Iso8859_15},
    {"iso885915", E::Iso8859_15}, {"iso_8859-15", E::Iso8859_15}, {"l9", E::Iso8859_15},
    {"iso-8859-16", E::Iso8859_16},
    {"cskoi8r", E::Koi8R}, {"koi", E::Koi8R}, {"koi8", E::Koi8R}, {"koi8-r", E::Koi8R}, {"koi8_r", E::Koi8R},
    {"koi8-ru", E::Koi8U}, {"koi8-u", E::Koi8U},
    {"csmacintosh", E::Macintosh}, {"mac", E::Macintosh}, {"macintosh", E::Macintosh}, {"x-mac-roman", E::Macintosh},
    {"dos-874", E::Windows874}, {"iso-8859-11", E::Windows874}, {"iso8859-11", E::Windows874},
    {"iso885911", E::Windows874}, {"tis-620", E::Windows874}, {"windows-874", E::Windows874},
    {"cp1250", E::Windows1250}, {"windows-1250", E::Windows1250}, {"x-cp1250", E::Windows1250},
    {"cp1251", E::Windows1251}, {"windows-1251", E::Windows1251}, {"x-cp1251", E::Windows1251},
    {"ansi_x3.4-1968", E::Windows1252}, {"ascii", E::Windows1252}, {"cp1252", E::Windows1252},
    {"cp819", E::Windows1252}, {"csisolatin1", E::Windows1252}, {"ibm819", E::Windows1252},
    {"iso-8859-1", E::Windows1252}, {"iso-ir-100", E::Windows1252}, {"iso8859-1", E::Windows1252},
    {"iso88591", E::Windows1252}, {"iso_8859-1", E::Windows1252}, {"iso_8859-1:1987", E::Windows1252},
    {"l1", E::Windows1252}, {"latin1", E::Windows1252}, {"us-ascii", E::Windows1252},
    {"windows-1252", E::Windows1252}, {"x-cp1252", E::Windows1252},
    {"cp1253", E::Windows1253}, {"windows-1253", E::Windows1253}, {"x-cp1253", E::Windows1253},
    {"cp1254", E::Windows1254}, {"csisolatin5", E::Windows1254}, {"iso-8859-9", E::Windows1254},
    {"iso-ir-148", E::Windows1254}, {"iso8859-9", E::Windows1254}, {"iso88599", E::Windows1254},
    {"iso_8859-9", E::Windows1254}, {"iso_8859-9:1989", E::Windows1254}, {"l5", E::Windows1254},
    {"latin5", E::Windows1254}, {"windows-1254", E::Windows1254}, {"x-cp1254", E::Windows1254},
    {"cp1255", E::Windows1255}, {"windows-1255", E::Windows1255}, {"x-cp1255", E::Windows1255},
    {"cp1256", E::Windows1256}, {"windows-1256", E::Windows1256}, {"x-cp1256", E::Windows1256},
    {"cp1257", E::Windows1257}, {"windows-1257", E::Windows1257}, {"x-cp1257", E::Windows1257},
    {"cp1258", E::Windows1258}, {"windows-1258", E::Windows1258}, {"x-cp1258", E::Windows1258},
    {"x-mac-cyrillic", E::XMacCyrillic}, {"x-mac-ukrainian", E::XMacCyrillic},
    {"chinese", E::Gbk}, {"csgb2312", E::Gbk}, {"csiso58gb231280", E::Gbk}, {"gb2312", E::Gbk},
    {"gb_2312", E::Gbk}, {"gb_2312-80", E::Gbk}, {"gbk", E::Gbk}, {"iso-ir-58", E::Gbk}, {"x-gbk", E::Gbk},
    {"gb18030", E::Gb18030},
    {"big5", E::Big5}, {"big5-hkscs", E::Big5}, {"cn-big5", E::Big5}, {"csbig5", E::Big5}, {"x-x-big5", E::Big5},
    {"cseucpkdfmtjapanese", E::EucJp}, {"euc-jp", E::EucJp}, {"x-euc-jp", E::EucJp},
    {"csiso2022jp", E::Iso2022Jp}, {"iso-2022-jp", E::Iso2022Jp},
    {"csshiftjis", E::ShiftJis}, {"ms932", E::ShiftJis}, {"ms_kanji", E::ShiftJis}, {"shift-jis", E::ShiftJis},
    {"shift_jis", E::ShiftJis}, {"sjis", E::ShiftJis}, {"windows-31j", E::ShiftJis}, {"x-sjis", E::ShiftJis},
    {"cseuckr", E::EucKr}, {"csksc56011987", E::EucKr}, {"euc-kr", E::EucKr}, {"iso-ir-149", E::EucKr},
    {"korean", E::EucKr}, {"ks_c_5601-1987", E::EucKr}, {"ks_c_5601-1989", E::EucKr}, {"ksc5601", E::EucKr},
    {"ksc_5601", E::EucKr}, {"windows-949", E::EucKr},
    {"csiso2022kr", kReplacement}, {"hz-gb-2312", kReplacement}, {"iso-2022-cn", kReplacement},
    {"iso-2022-cn-ext", kReplacement}, {"iso-2022-kr", kReplacement}, {"replacement", kReplacement},
};
// clang-format on

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The vertical tab is not among these, so it counts as part of a name, a value or a label.
bool IsPrescanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

/// Plain ASCII reads the same in every encoding browsers know but ISO-2022-JP, which also needs no escape byte.
bool IsPlainAscii(std::string_view bytes) {
  return std::none_of(bytes.begin(), bytes.end(),
                      [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '\x1B'; });
}

/// Decodes the whole text, or nothing: nullopt where the converter lacks the encoding or the bytes do not fit it.
std::optional<std::string> DecodeStrictly(std::string_view bytes, const LegacyEncoding& legacy) {
  std::string out;
  // Leaves room for two-byte characters that take three bytes in UTF-8; the string grows by itself
  // where that is too little.
  out.reserve(bytes.size() + bytes.size() / 2);
  const std::optional<std::size_t> taken = ConvertCharset(bytes, legacy.decoder, "UTF-8", out);
  // A count short of the whole text means that the converter stopped at bytes it could not take.
  // What it wrote until then is dropped, so the caller can try another encoding on the untouched
  // input.
  if (!taken || *taken != bytes.size()) return std::nullopt;
  return out;
}

// Browsers look for a page's charset declaration in its first 1,024 bytes.
constexpr std::size_t kPrescanBytes = 1024;

/// The HTML standard's prescan of a page's first bytes for a META element that declares its charset ("prescan a
/// byte stream to determine its encoding"). Running out of bytes anywhere ends it with what it found so far.
class CharsetPrescan {
 public:
  // Later steps see only this window, so a declaration that starts inside it but ends beyond it is
  // treated as cut off.
  explicit CharsetPrescan(std::string_view bytes) : bytes_(bytes.substr(0, kPrescanBytes)) {}

  /// The label of the first declaration browsers would take; failing that, the first label they would pass over as
  /// unknown, so that it can be told; "" for none.
  std::string Run() {
    // Each branch moves pos_ forward or leaves the loop, so the scan ends. At() relies on the
    // loop's condition, since substr throws for a position past the end.
    while (pos_ < bytes_.size()) {
      if (At("<!--")) {
        // To the "-->" whose dashes may be those of "<!--" itself.
        const std::size_t end = bytes_.find("-->", pos_ + 2);
        if (end == std::string_view::npos) break;
        pos_ = end + 3;
        continue;
      }
      // The byte after the name must be a space or a slash, so that "<metadata" is read as an
      // ordinary tag by the branch further down.
      if (AtIgnoringCase("<meta") && pos_ + 5 < bytes_.size() &&
          (IsPrescanSpace(bytes_[pos_ + 5]) || bytes_[pos_ + 5] == '/')) {
        // Steps over "<meta" and the space or slash after it, to where the attributes start.
        pos_ += 6;
        if (MetaDeclares()) return found_;
        // Attribute stopped on the closing '>', which is stepped over here; if the bytes ran out
        // instead, this only moves further past the end and the loop stops.
        ++pos_;
        continue;
      }
      const auto letterAt = [&](std::size_t at) { return at < bytes_.size() && IsAsciiLetter(bytes_[at]); };
      // Takes start tags and end tags alike. In <a title="<meta charset=koi8-r>"> the quoted text
      // is read as the value of title, and the scan goes on after the tag's own '>'.
      if (At("<") && (letterAt(pos_ + 1) || (At("</") && letterAt(pos_ + 2)))) {
        // A tag: its attributes are read past, so that one of them cannot pass for a META element.
        while (pos_ < bytes_.size() && !IsPrescanSpace(bytes_[pos_]) && bytes_[pos_] != '>') ++pos_;
        std::string name, value;
        while (Attribute(name, value)) {
        }
        ++pos_;
        continue;
      }
      // Doctypes, processing instructions and malformed end tags such as "</3" are skipped to the
      // next '>', with no regard to quotes. Starting the search at the third byte lets "<!>" end
      // at its own bracket.
      if (At("<!") || At("</") || At("<?")) {
        const std::size_t end = bytes_.find('>', pos_ + 2);
        if (end == std::string_view::npos) break;
        pos_ = end + 1;
        continue;
      }
      ++pos_;
    }
    // Reached when the window is used up, or when a comment or a declaration in it never ends;
    // found_ is not set on this path.
    return unknown_;
  }

 private:
  static bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  // Near the end of the window substr gives a shorter piece, which then simply compares unequal.
  bool At(std::string_view text) const { return bytes_.substr(pos_, text.size()) == text; }

  // Only the page's bytes are lowered, so the text passed in must be lower case already.
  bool AtIgnoringCase(std::string_view text) const {
    const std::string_view here = bytes_.substr(pos_, text.size());
    return here.size() == text.size() &&
           std::equal(here.begin(), here.end(), text.begin(), [](char a, char b) { return LowerAscii(a) == b; });
  }

  /// Reads a META element's attributes; true when it declares a charset browsers take (in found_).
  bool MetaDeclares() {
    // The names seen so far: of attributes with the same name only the first counts, as in a
    // browser's parser.
    std::vector<std::string> names;
    bool gotPragma = false;
    // Three states: empty while no charset has been seen, true when it came from a content
    // attribute and so needs http-equiv="content-type" beside it, false when it came from a
    // charset attribute, which stands alone.
    std::optional<bool> needPragma;
    std::string charset;
    std::string name, value;
    while (Attribute(name, value)) {
      if (std::find(names.begin(), names.end(), name) != names.end()) continue;
      names.push_back(name);
      if (name == "http-equiv") {
        // Compared with plain lower-case text, because Attribute has already lowered names and
        // values.
        gotPragma = gotPragma || value == "content-type";
      } else if (name == "content") {
        std::string fromContent;
        // A charset already found is not replaced from content, whereas a charset attribute
        // overwrites one taken from content. So the charset attribute wins in either order, unless
        // it comes first and is empty.
        if (charset.empty() && CharsetFromContent(value, fromContent)) {
          charset = std::move(fromContent);
          needPragma = true;
        }
      } else if (name == "charset") {
        charset = value;
        needPragma = false;
      }
    }
    // A META element the first bytes cut off does not count.
    if (ranOut_ || !needPragma || (*needPragma && !gotPragma)) return false;
    if (EncodingForLabel(charset)) {
      found_ = std::move(charset);
      return true;
    }
    // Keeps the first label that was passed over, and the scan goes on, since a later META element
    // may still declare one that is known.
    if (unknown_.empty()) unknown_ = std::move(charset);
    return false;
  }

  /// The standard's "get an attribute"; false at the tag's end, or where the bytes run out.
  bool Attribute(std::string& name, std::string& value) {
    // Both strings are reused between calls, so what the last attribute left must go. On return
    // pos_ stands right after the attribute, or on the '>' that ends the tag, so the next call can
    // go on from there.
    name.clear();
    value.clear();
    const auto ended = [&] {
      // Once set, this stays set; MetaDeclares reads it afterwards to tell a tag that ended from
      // one that was cut off.
      ranOut_ = ranOut_ || pos_ >= bytes_.size();
      return ranOut_;
    };
    while (!ended() && (IsPrescanSpace(bytes_[pos_]) || bytes_[pos_] == '/')) ++pos_;
    if (ended() || bytes_[pos_] == '>') return false;
    for (;; ++pos_) {
      if (ended()) return false;
      const char c = bytes_[pos_];
      // An equals sign at the very start belongs to the name, so "=x" is an attribute named "=x"
      // with no value.
      if (c == '=' && !name.empty()) {
        ++pos_;
        break;
      }
      if (IsPrescanSpace(c)) {
        while (!ended() && IsPrescanSpace(bytes_[pos_])) ++pos_;
        if (ended()) return false;
        // After spaces, anything but an equals sign starts the next attribute: in "async src=a"
        // the first call returns "async" with an empty value and leaves pos_ on the "s" of "src".
        if (bytes_[pos_] != '=') return true;
        ++pos_;
        break;
      }
      if (c == '/' || c == '>') return true;
      name += LowerAscii(c);
    }
    while (!ended() && IsPrescanSpace(bytes_[pos_])) ++pos_;
    if (ended()) return false;
    const char first = bytes_[pos_];
    if (first == '"' || first == '\'') {
      // Inside quotes, spaces, slashes and '>' are part of the value; only the same kind of quote
      // ends it.
      for (++pos_;; ++pos_) {
        if (ended()) return false;
        if (bytes_[pos_] == first) {
          ++pos_;
          return true;
        }
        value += LowerAscii(bytes_[pos_]);
      }
    }
    // An equals sign with nothing after it gives an empty value. The bracket is left unread, so
    // the next call returns false there.
    if (first == '>') return true;
    for (;; ++pos_) {
      if (ended()) return false;
      // A slash does not end an unquoted value, so content=text/html;charset=koi8-r is read whole
      // and CharsetFromContent can find the label in it.
      if (IsPrescanSpace(bytes_[pos_]) || bytes_[pos_] == '>') return true;
      value += LowerAscii(bytes_[pos_]);
    }
  }

  /// The standard's "extracting a character encoding from a meta element", from a content attribute's value
  /// (already lower case).
  static bool CharsetFromContent(std::string_view content, std::string& charset) {
    // In "text/html; charset=koi8-r" the word is found at 11, pos moves to 18, where the equals
    // sign is, and the label runs from 19 to the end. A semicolon or a space would end an unquoted
    // label.
    for (std::size_t pos = 0;;) {
      const std::size_t found = content.find("charset", pos);
      if (found == std::string_view::npos) return false;
      pos = found + 7;
      while (pos < content.size() && IsPrescanSpace(content[pos])) ++pos;
      // The word "charset" without an equals sign after it is no declaration; the search goes on
      // behind it for another.
      if (pos >= content.size() || content[pos] != '=') continue;
      ++pos;
      while (pos < content.size() && IsPrescanSpace(content[pos])) ++pos;
      if (pos >= content.size()) return false;
      const char quote = content[pos];
      if (quote == '"' || quote == '\'') {
        const std::size_t end = content.find(quote, pos + 1);
        // A quote that is never closed voids the declaration, rather than giving a label that runs
        // to the end of the value.
        if (end == std::string_view::npos) return false;
        charset = std::string(content.substr(pos + 1, end - pos - 1));
        return true;
      }
      std::size_t end = pos;
      while (end < content.size() && !IsPrescanSpace(content[end]) && content[end] != ';') ++end;
      charset = std::string(content.substr(pos, end - pos));
      return true;
    }
  }

  // A view of the caller's bytes, which must outlive this object.
  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::string found_;
  // The first label that was read but names no encoding taken here, kept so that the page's reader
  // can report it.
  std::string unknown_;
  bool ranOut_ = false;
};

// A text shorter than the prefix gives a shorter piece and so compares unequal, without a length
// check.
bool StartsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

/// The Windows-1252 byte for a character, or -1 when the code page has none.
int Windows1252Byte(char32_t c) {
  // In these ranges the byte equals the code point. Others are looked up in the table, where the
  // index gives the byte: U+2019 stands at index 18, hence 0x92.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (std::size_t i = 0; i < kWindows1252High.size(); ++i) {
    if (kWindows1252High[i] == c) return static_cast<int>(0x80 + i);
  }
  return -1;
}

// Written in decimal: the euro sign, U+20AC, becomes "&#8364;".
void AppendCharacterReference(char32_t c, std::string& out) {
  out += "&#";
  out += std::to_string(static_cast<std::uint32_t>(c));
  out += ';';
}

}  // namespace

// Writes the shortest form and checks nothing: the caller must keep surrogates and values above
// U+10FFFF out. U+20AC falls in the three-byte case and gives E2 82 AC.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Cannot fail, as each byte maps to one character: 0x80 to 0x9F through the table, the others to
// the code point of the same value, so E9 becomes C3 A9. That is why the other decoders can fall
// back on it.
std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80 && b <= 0x9F) {
      AppendUtf8(kWindows1252High[b - 0x80], out);
    } else {
      AppendUtf8(b, out);
    }
  }
  return out;
}

// The last line serves Windows-1252, which has no row in the table.
std::string_view CharsetName(PageEncoding encoding) noexcept {
  if (encoding == PageEncoding::Utf8) return "utf-8";
  if (const LegacyEncoding* legacy = LegacyEncodingOf(encoding)) return legacy->name;
  return "windows-1252";
}

// Spaces around the label and the case of ASCII letters do not matter. An unknown label and one of
// the replacement encoding both give nullopt, so a caller cannot tell them apart by the result.
std::optional<PageEncoding> EncodingForLabel(std::string_view label) noexcept {
  while (!label.empty() && IsPrescanSpace(label.front())) label.remove_prefix(1);
  while (!label.empty() && IsPrescanSpace(label.back())) label.remove_suffix(1);
  for (const Label& known : kLabels) {
    if (std::equal(label.begin(), label.end(), known.label.begin(), known.label.end(),
                   [](char a, char b) { return LowerAscii(a) == b; }))
      return known.encoding;
  }
  return std::nullopt;
}

std::string PrescanCharset(std::string_view bytes) { return CharsetPrescan(bytes).Run(); }

// The empty text is valid. Overlong forms and encoded surrogates are not, since DecodeUtf8At
// refuses them.
bool IsValidUtf8(std::string_view bytes) noexcept {
  char32_t c = 0;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t length = DecodeUtf8At(bytes, pos, c);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

// Without a UTF-16 byte order mark the bytes come back unchanged; with one, the mark itself is
// left out of the result.
std::string Utf16ToUtf8IfMarked(std::string_view bytes) {
  bool bigEndian = false;
  if (StartsWith(bytes, "\xFE\xFF")) {
    bigEndian = true;
  } else if (!StartsWith(bytes, "\xFF\xFE")) {
    return std::string(bytes);
  }
  // The mark takes the first two bytes, so the subtraction cannot wrap. An odd byte at the end is
  // not counted here and is dealt with after the loop.
  const std::size_t units = (bytes.size() - 2) / 2;
  const auto unitAt = [&](std::size_t i) -> char16_t {
    const auto first = static_cast<unsigned char>(bytes[2 + 2 * i]);
    const auto second = static_cast<unsigned char>(bytes[3 + 2 * i]);
    return static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  };
  std::string out;
  out.reserve(units * 2);
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char16_t low = unitAt(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half of a pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200,
        // which is U+1F600. The extra step of i skips the low half just used.
        AppendUtf8(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00), out);
        ++i;
        continue;
      }
    }
    // A high surrogate without its low half is replaced alone, and the unit after it is read again
    // as a character of its own.
    AppendUtf8(unit >= 0xD800 && unit <= 0xDFFF ? kReplacementCharacter : unit, out);
  }
  if (bytes.size() % 2 != 0) AppendUtf8(kReplacementCharacter, out);
  return out;
}

// The order of the tests decides the result: a UTF-16 mark, then a declared legacy encoding that
// fits all the bytes, then valid UTF-8, then Windows-1252. The encoding returned is the one
// EncodeForPage will write, so a UTF-16 page is answered as UTF-8.
DecodedPage DecodePage(std::string_view bytes) {
  if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF")) {
    return {Utf16ToUtf8IfMarked(bytes), PageEncoding::Utf8, {}};
  }
  // A page that declares UTF-8 or Windows-1252 is read as one that declares nothing, as it always was: valid UTF-8
  // is UTF-8, whatever it declares. Plain ASCII reads the same whatever it declares.
  std::string undecoded;
  // A UTF-8 mark overrules any declaration. A plain ASCII page skips the scan as well, so it is
  // reported as UTF-8 with no undecoded charset, even if it declares one.
  if (!StartsWith(bytes, "\xEF\xBB\xBF") && !IsPlainAscii(bytes)) {
    std::string label = PrescanCharset(bytes);
    const std::optional<PageEncoding> declared = EncodingForLabel(label);
    const LegacyEncoding* legacy = declared ? LegacyEncodingOf(*declared) : nullptr;
    if (legacy != nullptr) {
      // Tried before the test for UTF-8, so a legacy declaration wins wherever its decoder takes
      // every byte, even if the bytes would be valid UTF-8 too.
      if (std::optional<std::string> utf8 = DecodeStrictly(bytes, *legacy))
        return {std::move(*utf8), legacy->encoding, {}};
    }
    // Noted when the label is unknown, or when its encoding did not fit the bytes. A page that
    // declares UTF-8 or Windows-1252 is never noted, whichever of the two it turns out to be.
    if (!label.empty() && (!declared || legacy != nullptr)) undecoded = std::move(label);
  }
  if (IsValidUtf8(bytes)) {
    // The mark is dropped, so the text starts with the page's first character.
    if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return {std::string(bytes), PageEncoding::Utf8, std::move(undecoded)};
  }
  return {Windows1252ToUtf8(bytes), PageEncoding::Windows1252, std::move(undecoded)};
}

// Unlike DecodePage, this takes the encoding as given and never gives up on it: one bad byte costs
// only that byte, not the whole text.
std::string ToUtf8(std::string_view text, PageEncoding encoding) {
  if (encoding == PageEncoding::Utf8) return std::string(text);
  const LegacyEncoding* legacy = LegacyEncodingOf(encoding);
  // For plain ASCII the Windows-1252 path returns the same bytes, which spares the converter.
  if (legacy == nullptr || IsPlainAscii(text)) return Windows1252ToUtf8(text);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  while (!text.empty()) {
    const std::optional<std::size_t> taken = ConvertCharset(text, legacy->decoder, "UTF-8", out);
    // The converter has already appended the text for the bytes it took; a null result counts as
    // none taken. At least one byte goes in each round, so the loop ends even if the converter
    // lacks the encoding.
    const std::size_t step = taken.value_or(0);
    text.remove_prefix(step);
    if (text.empty()) break;
    // A byte the encoding does not allow is kept as the Windows-1252 character of its value.
    out += Windows1252ToUtf8(text.substr(0, 1));
    text.remove_prefix(1);
  }
  return out;
}

// A byte order mark comes before the sheet's own rule, and that before the encoding of the page
// that uses the sheet. The result is only a first guess: if the bytes do not fit it, they are read
// as UTF-8 or, failing that, as Windows-1252.
std::string SheetToUtf8(std::string_view bytes, std::optional<PageEncoding> page) {
  if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF")) return Utf16ToUtf8IfMarked(bytes);
  std::optional<PageEncoding> encoding;
  if (!StartsWith(bytes, "\xEF\xBB\xBF")) {
    // CSS Syntax: the rule counts only as the sheet's first bytes, written exactly so.
    constexpr std::string_view kCharsetRule = "@charset \"";
    if (StartsWith(bytes, kCharsetRule)) {
      const std::size_t end = bytes.find("\";", kCharsetRule.size());
      if (end != std::string_view::npos)
        encoding = EncodingForLabel(bytes.substr(kCharsetRule.size(), end - kCharsetRule.size()));
    }
    // Also reached when the rule names an unknown label, which then counts as no rule. A rule that
    // names UTF-8 is kept, and so stops the page's legacy encoding from being tried on the sheet.
    if (!encoding) encoding = page;
  }
  if (encoding && !IsPlainAscii(bytes)) {
    // UTF-8 and Windows-1252 have no row, so they go straight to the test at the end.
    if (const LegacyEncoding* legacy = LegacyEncodingOf(*encoding)) {
      if (std::optional<std::string> utf8 = DecodeStrictly(bytes, *legacy)) return std::move(*utf8);
    }
  }
  return IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

// Works in runs: the converter takes as much as it can, the character it stopped at is written as
// a reference, and it starts again behind that.
std::string EncodeForPage(std::string_view utf8, PageEncoding encoding) {
  if (encoding == PageEncoding::Utf8) return std::string(utf8);
  if (const LegacyEncoding* legacy = LegacyEncodingOf(encoding)) {
    // ASCII bytes are the same in the page's encoding. Text with an escape byte does not pass this
    // test, because it could mean a shift in ISO-2022-JP.
    if (IsPlainAscii(utf8)) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
      const std::optional<std::size_t> taken = ConvertCharset(utf8, "UTF-8", legacy->encoder, out);
      utf8.remove_prefix(taken.value_or(0));
      if (utf8.empty()) break;
      char32_t c = 0;
      std::size_t length = DecodeUtf8At(utf8, 0, c);
      // A malformed byte is consumed by itself and written as "&#65533;", so the loop moves on by
      // at least one byte each time.
      if (length == 0) {
        c = kReplacementCharacter;
        length = 1;
      }
      AppendCharacterReference(c, out);
      utf8.remove_prefix(length);
    }
    return out;
  }
  // From here on the page is in Windows-1252, the one encoding besides UTF-8 that has no row.
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t c = 0;
    std::size_t length = DecodeUtf8At(utf8, pos, c);
    if (length == 0) {
      // Only text that did not come from a parsed page can get here; keep it readable rather than drop it.
      c = kReplacementCharacter;
      length = 1;
    }
    pos += length;
    const int byte = Windows1252Byte(c);
    if (byte >= 0) {
      out += static_cast<char>(byte);
    } else {
      AppendCharacterReference(c, out);
    }
  }
  return out;
}

namespace {

// A control character is moved to this base plus its value, near the end of the last private-use
// plane: 0x0B becomes U+10FF0B. The highest one used is U+10FF9F.
constexpr char32_t kShadowBase = 0x10FF00;

// NUL, tab, line feed, form feed and carriage return are left out and so stay as they are. Both
// directions use this one test, which keeps them each other's inverse.
bool IsShadowed(char32_t c) {
  return (c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x9F);
}

// A control character written in one byte (C0, DEL), or in two (C1: C2 80..C2 9F); 0 when none starts at pos.
std::size_t ControlAt(std::string_view utf8, std::size_t pos, unsigned char& control) {
  // The control parameter is meaningful only when the result is not 0, as it may be set for
  // ordinary characters too.
  const auto byte = static_cast<unsigned char>(utf8[pos]);
  if (byte < 0x80) {
    control = byte;
    return IsShadowed(byte) ? 1 : 0;
  }
  if (byte == 0xC2 && pos + 1 < utf8.size()) {
    control = static_cast<unsigned char>(utf8[pos + 1]);
    return control >= 0x80 && control <= 0x9F ? 2 : 0;
  }
  return 0;
}

}  // namespace

// Returns true only if it changed the text. After false the caller must not run UnshadowControls,
// which would turn the page's own characters of this range into control characters.
bool ShadowControls(std::string& utf8) {
  bool controls = false;
  unsigned char control = 0;
  // Going byte by byte is sound in UTF-8: 0xC2 and 0xF4 only occur as lead bytes, and ControlAt
  // returns 0 for continuation bytes.
  for (std::size_t pos = 0; pos < utf8.size(); ++pos) {
    // U+10FF00 is F4 8F BC 80 and U+10FFFF is F4 8F BF BF, so a third byte of 0xBC or more covers
    // exactly the 256 characters from the base up. The scan runs to the end even after a control
    // was found, because one such character anywhere rules out the swap.
    if (utf8[pos] == '\xF4' && pos + 2 < utf8.size() && utf8[pos + 1] == '\x8F' &&
        static_cast<unsigned char>(utf8[pos + 2]) >= 0xBC)
      return false;  // the page writes characters of the block itself
    controls = controls || ControlAt(utf8, pos, control) != 0;
  }
  if (!controls) return false;
  std::string out;
  out.reserve(utf8.size() + 64);
  for (std::size_t pos = 0; pos < utf8.size();) {
    if (const std::size_t length = ControlAt(utf8, pos, control)) {
      // Each control grows to four bytes: 0x0B becomes F4 8F BC 8B, and C2 85 becomes F4 8F BE 85.
      AppendUtf8(kShadowBase + control, out);
      pos += length;
    } else {
      out += utf8[pos++];
    }
  }
  utf8 = std::move(out);
  return true;
}

void UnshadowControls(std::string& utf8) {
  // The shadow characters all start with 0xF4, so text without that byte is left alone, and what
  // stands before the first one is copied in one go.
  std::size_t pos = utf8.find('\xF4');
  if (pos == std::string::npos) return;
  std::string out(utf8, 0, pos);
  while (pos < utf8.size()) {
    char32_t c = 0;
    const std::size_t length = utf8[pos] == '\xF4' ? DecodeUtf8At(utf8, pos, c) : 0;
    // Other four-byte characters that start with 0xF4 fail this test and are copied below, as are
    // malformed bytes, for which the length is 0.
    if (length == 4 && c > kShadowBase && IsShadowed(c - kShadowBase)) {
      // AppendUtf8 restores the original form: one byte for C0 controls and DEL, two for 0x80 to
      // 0x9F.
      AppendUtf8(c - kShadowBase, out);
      pos += 4;
    } else {
      out += utf8[pos++];
    }
  }
  utf8 = std::move(out);
}

}  // namespace kestrane::html
