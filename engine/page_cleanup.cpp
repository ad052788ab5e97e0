#include "engine/page_cleanup.h"

#include "engine/text_pass.h"

namespace kestrane {

bool IsNavigationLink(std::string_view linkMarkup, std::span<const std::string_view> markers) {
  std::string folded;
  folded.reserve(linkMarkup.size());
  for (char c : linkMarkup) {
    if (c == ' ') continue;
    folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  for (std::string_view marker : markers)
    if (folded.find(marker) != std::string::npos) return true;
  return false;
}

void RemoveNavigationLinks(const std::vector<html::LinkElement>& links, std::string& target,
                           std::span<const std::string_view> markers) {
  for (const html::LinkElement& link : links)
    if (IsNavigationLink(link.outerHtml, markers)) RemoveAll(target, link.outerHtml);
}

void RemoveRules(std::string& pageBody) {
  RemoveAll(pageBody, "<HR>");
  RemoveAll(pageBody, "<hr>");
  RemoveAll(pageBody, "<Hr>");
}

void RemoveEmptySeparators(std::string& mergedBody) {
  for (std::string_view pattern : kEmptySeparators) RemoveAll(mergedBody, pattern);
}

void RemoveEmptySeparators(ChunkedText& mergedBody) {
  for (std::string_view pattern : kEmptySeparators) mergedBody.RemoveAll(pattern);
}

}  // namespace kestrane
