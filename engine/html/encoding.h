#pragma once

/// How a page's bytes become the UTF-8 text the parser reads, and how strings go back into the page's own bytes.

#include <optional>
#include <string>
#include <string_view>

namespace kestrane::html {

// Nothing here throws but std::bad_alloc, when memory runs out.

/// The encoding a page's strings are handed back in: one of the encodings browsers know. UTF-16 pages are decoded on
/// the way in and count as UTF-8.
enum class PageEncoding {
  Utf8,
  Windows1252,
  Ibm866,
  Iso8859_2,
  Iso8859_3,
  Iso8859_4,
  Iso8859_5,
  Iso8859_6,
  Iso8859_7,
  Iso8859_8,
  Iso8859_8I,
  Iso8859_10,
  Iso8859_13,
  Iso8859_14,
  Iso8859_15,
  Iso8859_16,
  Koi8R,
  Koi8U,
  Macintosh,
  Windows874,
  Windows1250,
  Windows1251,
  Windows1253,
  Windows1254,
  Windows1255,
  Windows1256,
  Windows1257,
  Windows1258,
  XMacCyrillic,
  Gbk,
  Gb18030,
  Big5,
  EucJp,
  Iso2022Jp,
  ShiftJis,
  EucKr,
};

struct DecodedPage {
  std::string utf8;  ///< the page as UTF-8, byte-order mark removed
  PageEncoding encoding = PageEncoding::Utf8;
  /// The charset the page declares, as written, when it could not be decoded in it (a label browsers do not know,
  /// or bytes it does not allow): the page was then taken as if it declared none. Empty otherwise.
  std::string undecodedCharset;
};

/// The encoding a label names, as browsers map labels (ASCII case and surrounding white space aside): "sjis" is
/// Shift_JIS, "latin1" Windows-1252; UTF-16 labels name UTF-8, as a declaration in a page's bytes does. nullopt for
/// a label browsers do not know, or one whose text they do not decode ("iso-2022-kr").
std::optional<PageEncoding> EncodingForLabel(std::string_view label) noexcept;

/// The charset the first 1,024 bytes of a page declare in a META element (charset, or http-equiv Content-Type with
/// a content's charset), found as browsers prescan a page; "" when they declare none.
std::string PrescanCharset(std::string_view bytes);

/// Appends the code point `c` (at most U+10FFFF) to `out` in UTF-8.
void AppendUtf8(char32_t c, std::string& out);

/// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view bytes) noexcept;

/// UTF-16 with a byte-order mark becomes UTF-8; a page that declares a charset other than UTF-8 and Windows-1252,
/// and whose bytes are not plain ASCII, is decoded in it; valid UTF-8 stays (its mark dropped); anything else is
/// Windows-1252.
DecodedPage DecodePage(std::string_view bytes);

/// Text in the given encoding as UTF-8. Bytes the encoding does not allow are taken as Windows-1252, one at a time.
std::string ToUtf8(std::string_view text, PageEncoding encoding);

/// A style sheet file's bytes as UTF-8, as browsers find a sheet's encoding: a byte-order mark, then an @charset
/// rule, then the encoding of the page that links it. Where these say UTF-8 or Windows-1252, or say nothing, valid
/// UTF-8 stays as it is and anything else is Windows-1252.
std::string SheetToUtf8(std::string_view bytes, std::optional<PageEncoding> page);

/// Windows-1252 text as UTF-8; the five bytes the code page leaves unassigned become the C1 controls of their value.
std::string Windows1252ToUtf8(std::string_view bytes);

/// The name a document declares for the encoding: "utf-8", "windows-1252", "Shift_JIS", ... as browsers name them.
std::string_view CharsetName(PageEncoding encoding) noexcept;

/// Writes UTF-8 text in the given encoding; a character the encoding cannot hold becomes "&#N;".
std::string EncodeForPage(std::string_view utf8, PageEncoding encoding);

/// Decodes UTF-16 text that starts with a byte-order mark (FF FE or FE FF) to UTF-8; other text is returned unchanged.
/// Unpaired surrogates and a trailing odd byte become U+FFFD.
std::string Utf16ToUtf8IfMarked(std::string_view bytes);

/// The parser turns control characters (C0 but TAB, LF, FF and CR; DEL; C1) into U+FFFD. These two steps carry them
/// through unchanged, as characters of a private-use block (U+10FF01..U+10FF9F). ShadowControls leaves the text as
/// it is, and returns false, when the text has no control character or already uses that block.
bool ShadowControls(std::string& utf8);
void UnshadowControls(std::string& utf8);

}  // namespace kestrane::html
