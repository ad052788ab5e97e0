/*
 * Decides which encoding the merged file is in and brings gathered text into it. While the pages
 * agree, their encoding is kept and nothing is converted; the first that differs switches the run
 * to UTF-8 for good. Meet reports that switch once, for the caller to convert what it holds, and
 * MustConvert then picks out the later pages that need it.
 */
#include "engine/document/output_encoding.h"

namespace kestrane {

// A page without a known encoding changes nothing. For none, Windows-1252, UTF-8, Windows-1252 the
// results are false, false, true, false.
bool OutputEncoding::Meet(std::optional<html::PageEncoding> page) {
  if (!page) return false;
  if (!first_) {
    first_ = page;
    return false;
  }
  if (mixed_ || *page == *first_) return false;
  mixed_ = true;
  return true;
}

bool OutputEncoding::MustConvert(std::optional<html::PageEncoding> page) const {
  return mixed_ && page && *page != html::PageEncoding::Utf8;
}

// With no encoding met at all, the answer is UTF-8.
html::PageEncoding OutputEncoding::encoding() const {
  return mixed_ ? html::PageEncoding::Utf8 : first_.value_or(html::PageEncoding::Utf8);
}

void ConvertToUtf8(std::string& text, html::PageEncoding from) {
  if (from != html::PageEncoding::Utf8) text = html::ToUtf8(text, from);
}

void ConvertToUtf8(LoadedPage& page) {
  const html::PageEncoding from = page.encoding.value_or(html::PageEncoding::Utf8);
  ConvertToUtf8(page.title, from);
  ConvertToUtf8(page.doctype, from);
  ConvertToUtf8(page.body, from);
  for (std::string& link : page.navigationLinks) ConvertToUtf8(link, from);
  for (html::StyleSheetRef& sheet : page.styleSheets) {
    ConvertToUtf8(sheet.href, from);
    ConvertToUtf8(sheet.id, from);
    ConvertToUtf8(sheet.type, from);
    ConvertToUtf8(sheet.cssText, from);
  }
  for (html::ScriptElement& script : page.scripts) {
    ConvertToUtf8(script.text, from);
    ConvertToUtf8(script.type, from);
  }
  // Keeps a second call from converting the text twice. textEncoding is left alone, and AddPage
  // still reads it for the page's sheets.
  page.encoding = html::PageEncoding::Utf8;
}

// Rebuilds each text from its sheets and the page text between them, moving the sheets' offsets
// along. The sheets of one entry must be in ascending order without overlap, as the walk goes
// forward only.
void ConvertToUtf8(StyleHarvest& styles, html::PageEncoding pageText) {
  const auto page = [&](std::string_view text) { return html::ToUtf8(text, pageText); };
  const auto convert = [&](std::string& text, std::size_t entry) {
    std::string out;
    std::size_t from = 0;
    for (StyleHarvest::SheetText& sheet : styles.sheetTexts) {
      if (sheet.entry != entry) continue;
      // Copied because sheet.begin is overwritten before the old end is used. If 10 bytes of page
      // text grow to 11 and a 20-byte sheet to 22, the span 10 to 30 becomes 11 to 33, and the
      // walk goes on from old offset 30.
      const std::size_t begin = sheet.begin, end = sheet.end;
      out += page(std::string_view(text).substr(from, begin - from));
      const std::string_view sheetText = std::string_view(text).substr(begin, end - begin);
      sheet.begin = out.size();
      if (sheet.fromPage)
        out += page(sheetText);
      else
        out += html::SheetToUtf8(sheetText, sheet.pageEncoding);
      sheet.end = out.size();
      from = end;
    }
    out += page(std::string_view(text).substr(from));
    text = std::move(out);
  };
  // What a STYLE block names is page text, kept apart for a head that takes the sheets inline after all.
  for (StyleHarvest::SheetText& sheet : styles.sheetTexts) {
    sheet.id = page(sheet.id);
    sheet.type = page(sheet.type);
  }
  ForEachStyleText(styles, convert);
}

void ConvertToUtf8(ScriptHarvest& scripts, html::PageEncoding from) {
  ConvertToUtf8(scripts.scriptText, from);
  for (std::string& entry : scripts.scriptEntries) ConvertToUtf8(entry, from);
}

void ConvertToUtf8(ChunkedText& text, html::PageEncoding from) {
  if (from == html::PageEncoding::Utf8) return;
  ChunkedText converted(text.chunkBytes());
  if (text.nameFinder()) {
    // Names are matched against the text's bytes, so they must change with it: é is one byte in
    // Windows-1252 and two in UTF-8.
    std::vector<std::string> names = text.trackedNames();
    for (std::string& name : names) ConvertToUtf8(name, from);
    converted.TrackNames(std::move(names));
  }
  if (from == html::PageEncoding::Windows1252) {
    // Windows-1252 maps byte by byte, so the text converts piece by piece.
    text.ForEachPiece([&](std::string_view piece) { converted.Append(html::Windows1252ToUtf8(piece)); });
  } else {
    // A character of another encoding may lie across a join of pieces.
    std::string whole;
    text.ForEachPiece([&](std::string_view piece) { whole.append(piece); });
    converted.Append(html::ToUtf8(whole, from));
  }
  // Offsets taken in the old text no longer fit once a character has grown.
  text = std::move(converted);
}

std::string CharsetDeclaration(html::PageEncoding encoding) {
  std::string declaration = "<META http-equiv=\"Content-Type\" content=\"text/html; charset=";
  declaration += html::CharsetName(encoding);
  declaration += "\">\n";
  return declaration;
}

}  // namespace kestrane
