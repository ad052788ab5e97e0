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
    if (IsNavigationLink(link.outerHtml, markers)) ReplaceAll(target, link.outerHtml, kRemovedLinkMark);
}

void RemoveRules(std::string& pageBody) {
  RemoveAll(pageBody, "<HR>");
  RemoveAll(pageBody, "<hr>");
  RemoveAll(pageBody, "<Hr>");
}

namespace {

bool InSeparatorRun(char c) { return c == ' ' || c == '|' || c == '\0'; }

}  // namespace

void RemoveEmptySeparators(std::string& mergedBody) {
  if (mergedBody.find(kRemovedLinkMark) == std::string::npos) return;
  std::string out;
  out.reserve(mergedBody.size());
  SeparatorCleaner cleaner;
  cleaner.Feed(mergedBody, out);
  cleaner.Finish(out);
  mergedBody = std::move(out);
}

void SeparatorCleaner::Feed(std::string_view text, std::string& out) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (InSeparatorRun(text[at])) {
      runHasMark_ = runHasMark_ || text[at] == '\0';
      run_ += text[at++];
      continue;
    }
    FlushRun(out);
    std::size_t end = at + 1;
    while (end < text.size() && !InSeparatorRun(text[end])) ++end;
    out.append(text, at, end - at);
    at = end;
  }
}

void SeparatorCleaner::Finish(std::string& out) { FlushRun(out); }

void SeparatorCleaner::FlushRun(std::string& out) {
  if (runHasMark_) {
    RemoveAll(run_, kRemovedLinkMark);
    for (std::string_view pattern : kEmptySeparators) RemoveAll(run_, pattern);
  }
  out += run_;
  run_.clear();
  runHasMark_ = false;
}

}  // namespace kestrane
