/*
 * Writes the empty element that marks where a merged page starts, a block or a bare anchor, with
 * its id escaped for a double-quoted attribute.
 */
#include "engine/document/page_breaks.h"

namespace kestrane {

namespace {

// Escapes in one pass, so the ampersands it adds are not escaped again.
void AppendEscapedValue(std::string_view value, std::string& markup) {
  for (const char c : value) {
    if (c == '&')
      markup += "&amp;";
    else if (c == '"')
      markup += "&quot;";
    else
      markup += c;
  }
}

}  // namespace

std::string PageStartMarkup(std::string_view id, bool block) {
  if (!block) return AnchorMarkup(id);
  std::string markup = "<DIV class=\"";
  markup += kPageStartClass;
  markup += "\" id=\"";
  AppendEscapedValue(id, markup);
  markup += "\"></DIV>";
  return markup;
}

std::string AnchorMarkup(std::string_view id) {
  std::string markup = "<A id=\"";
  AppendEscapedValue(id, markup);
  markup += "\"></A>";
  return markup;
}

}  // namespace kestrane
