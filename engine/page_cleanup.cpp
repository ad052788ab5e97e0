#include "engine/page_cleanup.h"

#include <cstring>

#include "engine/ascii_case.h"
#include "engine/text_pass.h"

namespace kestrane {

bool IsNavigationLink(std::string_view linkMarkup, std::span<const std::string_view> markers) {
  std::string folded;
  folded.reserve(linkMarkup.size());
  for (char c : linkMarkup) {
    if (c == ' ') continue;
    folded.push_back(LowerAscii(c));
  }
  for (std::string_view marker : markers)
    if (folded.find(marker) != std::string::npos) return true;
  return false;
}

namespace {

// The serializer writes an attribute as ` name=value` or ` name="value"` (with &quot; and &amp; inside).
std::string_view AttributeInMarkup(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  std::string_view rest = tag.substr(at + key.size());
  if (rest.starts_with('"')) {
    rest.remove_prefix(1);
    return rest.substr(0, rest.find('"'));
  }
  return rest.substr(0, rest.find_first_of(" >"));
}

}  // namespace

bool IsNavigationImageLink(std::string_view linkMarkup, std::span<const std::string_view> markers) {
  const std::string lower = LowerAscii(linkMarkup);
  // Only tags and white space may stand between the link's own tags.
  const std::size_t open = lower.find('>');
  const std::size_t close = lower.rfind("</");
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  bool imageWord = false;
  std::size_t at = open + 1;
  while (at < close) {
    const char c = lower[at];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      ++at;
      continue;
    }
    if (lower.compare(at, 6, "&nbsp;") == 0) {
      at += 6;
      continue;
    }
    if (c != '<') return false;
    const std::size_t end = lower.find('>', at);
    if (end == std::string::npos || end > close) return false;
    const std::string_view tag = std::string_view(lower).substr(at, end - at + 1);
    if (tag.starts_with("<img ")) {
      std::string folded;
      for (char a : AttributeInMarkup(tag, "alt"))
        if (a != ' ') folded += a;
      for (std::string_view marker : markers)
        if (folded == marker.substr(1, marker.size() - 2)) imageWord = true;
    }
    at = end + 1;
  }
  return imageWord;
}

void RemoveNavigationLinks(const std::vector<html::LinkElement>& links, std::string& target,
                           std::span<const std::string_view> markers) {
  // One scan for all of them: a page of thousands of Next links costs what a page of one does.
  std::vector<std::string_view> navigation;
  for (const html::LinkElement& link : links)
    if (IsNavigationLink(link.outerHtml, markers)) navigation.push_back(link.outerHtml);
  ReplaceEachOf(target, navigation, kRemovedLinkMark);
}

void RemoveResolvingNavigationLinks(const std::vector<html::LinkElement>& links, std::string& target,
                                    std::span<const std::string_view> markers) {
  bool removed = false;
  for (const html::LinkElement& link : links) {
    if (IsNavigationLink(link.outerHtml, markers) || IsNavigationImageLink(link.outerHtml, markers))
      removed = ReplaceAll(target, link.outerHtml, kRemovedLinkMark) > 0 || removed;
  }
  if (removed) ReplaceAll(target, std::string("[") + std::string(kRemovedLinkMark) + "]", kRemovedLinkMark);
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
  // Only runs that hold a mark change: find the marks, and copy everything between their runs as it is. A run
  // that reaches the end of the text waits for the next piece.
  std::string joined;
  if (!run_.empty()) {
    joined = std::move(run_);
    joined.append(text);
    text = joined;
    run_.clear();
  }
  std::size_t from = 0;
  for (;;) {
    const void* found = std::memchr(text.data() + from, '\0', text.size() - from);
    if (found == nullptr) {
      // No mark in the rest; a run at its end may still meet one in the next piece.
      std::size_t tail = text.size();
      while (tail > from && InSeparatorRun(text[tail - 1])) --tail;
      out.append(text, from, tail - from);
      run_.assign(text.substr(tail));
      runHasMark_ = false;
      return;
    }
    const std::size_t mark = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    std::size_t start = mark, end = mark;
    while (start > from && InSeparatorRun(text[start - 1])) --start;
    while (end < text.size() && InSeparatorRun(text[end])) ++end;
    out.append(text, from, start - from);
    if (end == text.size()) {
      run_.assign(text.substr(start));
      runHasMark_ = true;
      return;
    }
    run_.assign(text.substr(start, end - start));
    runHasMark_ = true;
    FlushRun(out);
    from = end;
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
