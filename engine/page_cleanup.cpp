#include "engine/page_cleanup.h"

#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "engine/ascii_case.h"
#include "engine/text_pass.h"

namespace kestrane {

namespace {

/// Whether the folded markup holds `marker` from the byte at `at`, which folds to the marker's first byte: the
/// rest follows with spaces between any two of its bytes.
bool FoldedMarkerAt(std::string_view markup, std::size_t at, std::string_view marker) {
  std::size_t next = at + 1;
  for (std::size_t i = 1; i < marker.size(); ++i, ++next) {
    while (next < markup.size() && markup[next] == ' ') ++next;
    if (next == markup.size() || LowerAscii(markup[next]) != marker[i]) return false;
  }
  return true;
}

}  // namespace

bool IsNavigationLink(std::string_view linkMarkup, std::span<const std::string_view> markers) {
  // Read in place rather than folded into a copy, as every link of a page is asked about. The markers start with
  // '>', which no other byte folds to: each '>' of the markup is found once, and the markers tried there.
  bool othersFirst = false;
  for (std::string_view marker : markers) {
    if (marker.empty()) return true;
    othersFirst = othersFirst || marker[0] != '>';
  }
  for (std::size_t at = linkMarkup.find('>'); at != std::string_view::npos; at = linkMarkup.find('>', at + 1))
    for (std::string_view marker : markers)
      if (marker[0] == '>' && FoldedMarkerAt(linkMarkup, at, marker)) return true;
  if (!othersFirst) return false;
  for (std::string_view marker : markers) {
    const char first = marker[0];
    if (first == '>' || first == ' ') continue;  // tried above; the folded markup holds no space
    for (std::size_t at = 0; at < linkMarkup.size(); ++at)
      if (LowerAscii(linkMarkup[at]) == first && FoldedMarkerAt(linkMarkup, at, marker)) return true;
  }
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

namespace {

/// The first place at or after `from` where `text` holds '<' and, three bytes on, '>': where a rule may start.
std::size_t FindShortTag(std::string_view text, std::size_t from) {
  if (text.size() < 4) return std::string_view::npos;
  const std::size_t last = text.size() - 4;  // the last place a tag of four bytes can start
  const char* const bytes = text.data();
#if defined(__SSE2__) || defined(_M_X64)
  const __m128i open = _mm_set1_epi8('<'), close = _mm_set1_epi8('>');
  for (; from + 16 <= last + 1; from += 16) {
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
    const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from + 3));
    const auto both = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(starts, open), _mm_cmpeq_epi8(ends, close))));
    if (both != 0) return from + static_cast<std::size_t>(std::countr_zero(both));
  }
#endif
  for (; from <= last; ++from)
    if (bytes[from] == '<' && bytes[from + 3] == '>') return from;
  return std::string_view::npos;
}

bool IsRule(const char* tag) {  // "<HR>", "<hr>" or "<Hr>"
  return (tag[1] == 'H' && tag[2] == 'R') || (tag[1] == 'h' && tag[2] == 'r') || (tag[1] == 'H' && tag[2] == 'r');
}

}  // namespace

void RemoveRules(std::string& pageBody) {
  // Removing "<HR>", then "<hr>", then "<Hr>", each in a pass of its own, is removing every rule the page holds at
  // once, unless a removal joins the text around it into a new rule, which would start with a '<' at most three
  // bytes before the place joined. While no rule has a '<' in the three bytes before it, that place has none
  // either; where one has, the three passes run.
  std::vector<std::size_t> rules;
  for (std::size_t at = FindShortTag(pageBody, 0); at != std::string::npos; at = FindShortTag(pageBody, at + 1)) {
    if (!IsRule(pageBody.data() + at)) continue;
    const std::size_t near = at >= 3 ? at - 3 : 0;
    if (std::memchr(pageBody.data() + near, '<', at - near) != nullptr) {
      RemoveAll(pageBody, "<HR>");
      RemoveAll(pageBody, "<hr>");
      RemoveAll(pageBody, "<Hr>");
      return;
    }
    rules.push_back(at);
    at += 3;
  }
  if (rules.empty()) return;
  std::size_t to = rules.front();
  for (std::size_t k = 0; k < rules.size(); ++k) {
    const std::size_t from = rules[k] + 4, end = k + 1 < rules.size() ? rules[k + 1] : pageBody.size();
    std::memmove(pageBody.data() + to, pageBody.data() + from, end - from);
    to += end - from;
  }
  pageBody.resize(to);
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
