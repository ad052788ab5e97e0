#include "engine/document/output_encoding.h"

namespace kestrane {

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
  return mixed_ && page == html::PageEncoding::Windows1252;
}

html::PageEncoding OutputEncoding::encoding() const {
  return mixed_ ? html::PageEncoding::Utf8 : first_.value_or(html::PageEncoding::Utf8);
}

void ConvertToUtf8(std::string& text) { text = html::Windows1252ToUtf8(text); }

void ConvertToUtf8(LoadedPage& page) {
  ConvertToUtf8(page.title);
  ConvertToUtf8(page.doctype);
  ConvertToUtf8(page.body);
  for (std::string& link : page.navigationLinks) ConvertToUtf8(link);
  for (html::StyleSheetRef& sheet : page.styleSheets) {
    ConvertToUtf8(sheet.href);
    ConvertToUtf8(sheet.id);
    ConvertToUtf8(sheet.type);
    ConvertToUtf8(sheet.cssText);
  }
  for (html::ScriptElement& script : page.scripts) {
    ConvertToUtf8(script.text);
    ConvertToUtf8(script.type);
  }
  page.encoding = html::PageEncoding::Utf8;
}

void ConvertToUtf8(StyleHarvest& styles, bool pageText) {
  const auto page = [&](std::string_view text) { return pageText ? html::Windows1252ToUtf8(text) : std::string(text); };
  const auto convert = [&](std::string& text, std::size_t entry) {
    std::string out;
    std::size_t from = 0;
    for (StyleHarvest::SheetText& sheet : styles.sheetTexts) {
      if (sheet.entry != entry) continue;
      const std::size_t begin = sheet.begin, end = sheet.end;
      out += page(std::string_view(text).substr(from, begin - from));
      const std::string_view sheetText = std::string_view(text).substr(begin, end - begin);
      sheet.begin = out.size();
      if (sheet.fromPage)
        out += page(sheetText);
      else if (html::IsValidUtf8(sheetText))
        out += sheetText;
      else
        out += html::Windows1252ToUtf8(sheetText);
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
  convert(styles.styleText, StyleHarvest::kStyleText);
  for (std::size_t i = 0; i < styles.styleEntries.size(); ++i) convert(styles.styleEntries[i], i);
}

void ConvertToUtf8(ScriptHarvest& scripts) {
  ConvertToUtf8(scripts.scriptText);
  for (std::string& entry : scripts.scriptEntries) ConvertToUtf8(entry);
}

void ConvertToUtf8(ChunkedText& text) {
  // Windows-1252 maps byte by byte, so the text converts piece by piece.
  ChunkedText converted(text.chunkBytes());
  if (text.nameFinder()) {
    std::vector<std::string> names = text.trackedNames();
    for (std::string& name : names) ConvertToUtf8(name);
    converted.TrackNames(std::move(names));
  }
  text.ForEachPiece([&](std::string_view piece) { converted.Append(html::Windows1252ToUtf8(piece)); });
  text = std::move(converted);
}

std::string CharsetDeclaration(html::PageEncoding encoding) {
  std::string declaration = "<META http-equiv=\"Content-Type\" content=\"text/html; charset=";
  declaration += html::CharsetName(encoding);
  declaration += "\">\n";
  return declaration;
}

}  // namespace kestrane
