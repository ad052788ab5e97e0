#pragma once

/// How a page's bytes become the UTF-8 text the parser reads, and how strings go back into the page's own bytes.

#include <string>
#include <string_view>

namespace kestrane::html {

// Nothing here throws but std::bad_alloc, when memory runs out.

/// The encoding a page's strings are handed back in. UTF-16 pages are decoded on the way in and count as UTF-8.
enum class PageEncoding { Utf8, Windows1252 };

struct DecodedPage {
  std::string utf8;  ///< the page as UTF-8, byte-order mark removed
  PageEncoding encoding = PageEncoding::Utf8;
};

/// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view bytes) noexcept;

/// UTF-16 with a byte-order mark becomes UTF-8; valid UTF-8 stays (its mark dropped); anything else is Windows-1252.
DecodedPage DecodePage(std::string_view bytes);

/// Windows-1252 text as UTF-8; the five bytes the code page leaves unassigned become the C1 controls of their value.
std::string Windows1252ToUtf8(std::string_view bytes);

/// The name a document declares for the encoding: "utf-8" or "windows-1252".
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
