/*
 * Readers over raw markup that share one cursor rule: the caller passes a position, and it moves
 * only when the read succeeds. ReadMarkupTag gathers a tag's name and attributes, asking
 * FindMarkupAttribute to drop repeats, SkipMarkupComment steps over a comment, and IsEndTagAt only
 * looks. Attribute values are views into the text, undecoded, so the text must outlive them.
 */
#include "engine/markup/markup_tags.h"

#include "engine/markup/ascii_case.h"

namespace kestrane {

bool ReadMarkupTag(std::string_view text, std::size_t& at, std::string& name,
                   std::vector<MarkupAttribute>& attributes) {
  // Both outputs are appended to, so the caller passes them empty; after a failure they may hold
  // part of a tag.
  std::size_t i = at + 1;
  while (i < text.size() && !IsMarkupSpace(text[i]) && text[i] != '/' && text[i] != '>') name += LowerAscii(text[i++]);
  for (;;) {
    while (i < text.size() && (IsMarkupSpace(text[i]) || text[i] == '/')) ++i;
    if (i >= text.size()) return false;
    if (text[i] == '>') break;
    // The attribute's name; a leading "=" belongs to it.
    std::string attributeName(1, LowerAscii(text[i++]));
    while (i < text.size() && !IsMarkupSpace(text[i]) && text[i] != '/' && text[i] != '>' && text[i] != '=')
      attributeName += LowerAscii(text[i++]);
    while (i < text.size() && IsMarkupSpace(text[i])) ++i;
    std::string_view value;
    if (i < text.size() && text[i] == '=') {
      ++i;
      while (i < text.size() && IsMarkupSpace(text[i])) ++i;
      if (i >= text.size()) return false;
      if (text[i] == '"' || text[i] == '\'') {
        const std::size_t close = text.find(text[i], i + 1);
        if (close == std::string_view::npos) return false;
        value = text.substr(i + 1, close - i - 1);
        i = close + 1;
      } else if (text[i] != '>') {
        // Unlike in a name, "/" belongs to an unquoted value: href=a/b> gives "a/b".
        const std::size_t begin = i;
        while (i < text.size() && !IsMarkupSpace(text[i]) && text[i] != '>') ++i;
        value = text.substr(begin, i - begin);
      }
    }
    // Repeats are dropped before the limit is tested, so only distinct names count towards it; the
    // 65th makes the read fail.
    if (FindMarkupAttribute(attributes, attributeName) == nullptr) {
      if (attributes.size() == kMostMarkupAttributes) return false;
      attributes.push_back({std::move(attributeName), value});
    }
  }
  at = i + 1;
  return true;
}

const MarkupAttribute* FindMarkupAttribute(const std::vector<MarkupAttribute>& attributes, std::string_view name) {
  for (const MarkupAttribute& attribute : attributes)
    if (attribute.name == name) return &attribute;
  return nullptr;
}

bool SkipMarkupComment(std::string_view text, std::size_t& at) {
  std::size_t i = at + 4;
  if (text.substr(i).starts_with(">")) {
    at = i + 1;
    return true;
  }
  if (text.substr(i).starts_with("->")) {
    at = i + 2;
    return true;
  }
  for (; i + 2 < text.size(); ++i) {
    if (text[i] != '-' || text[i + 1] != '-') continue;
    std::size_t end = i + 2;
    while (end < text.size() && text[end] == '-') ++end;  // "--->" ends as "-->" does
    // In "<!--a--->" the dashes start at 5, end stops at 8 on the ">", and at becomes 9.
    if (end < text.size() && text[end] == '>') {
      at = end + 1;
      return true;
    }
    if (end + 1 < text.size() && text[end] == '!' && text[end + 1] == '>') {
      at = end + 2;
      return true;
    }
  }
  return false;
}

bool IsEndTagAt(std::string_view text, std::size_t at, std::string_view name) {
  // Testing this index first keeps both substr calls in range; a name that ends the text is no end
  // tag yet.
  const std::size_t after = at + 2 + name.size();
  return after < text.size() && text.substr(at, 2) == "</" &&
         EqualsIgnoringAsciiCase(text.substr(at + 2, name.size()), name) &&
         (IsMarkupSpace(text[after]) || text[after] == '/' || text[after] == '>');
}

}  // namespace kestrane
