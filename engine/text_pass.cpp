#include "engine/text_pass.h"

namespace kestrane {

std::size_t ReplaceAll(std::string& text, std::string_view pattern, std::string_view replacement) {
  if (pattern.empty()) return 0;
  std::string_view view(text);
  std::size_t hit = view.find(pattern);
  if (hit == std::string_view::npos) return 0;

  std::string result;
  result.reserve(text.size());
  std::size_t count = 0;
  std::size_t from = 0;
  while (hit != std::string_view::npos) {
    result.append(view, from, hit - from);
    result.append(replacement);
    from = hit + pattern.size();
    ++count;
    hit = view.find(pattern, from);
  }
  result.append(view, from, std::string_view::npos);
  text = std::move(result);
  return count;
}

std::size_t RemoveAll(std::string& text, std::string_view pattern) { return ReplaceAll(text, pattern, {}); }

}  // namespace kestrane

namespace kestrane {

std::string EscapeDoubleQuotes(std::string_view value) {
  std::string text(value);
  ReplaceAll(text, "\"", "&quot;");
  return text;
}

}  // namespace kestrane
