/*
 * Replaces and removes exact byte patterns in one left-to-right scan: the stretch before a match
 * is copied, the match is jumped over, and what was written is not searched again. ReplaceAll does
 * this in place or through a second buffer and serves RemoveAll and EscapeDoubleQuotes, while
 * ReplaceEachOf has its own scan for many patterns. StreamingRemoval works on pieces, carrying an
 * undecided tail from one Feed to the next until Finish writes it out.
 */
#include "engine/markup/text_pass.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

namespace kestrane {

std::size_t FindText(std::string_view text, std::string_view pattern, std::size_t from) {
  // Past the end, the length text.size() - from below would wrap around to a huge number.
  if (from > text.size()) return std::string_view::npos;
#ifdef _WIN32
  return text.find(pattern, from);
#else
  // memmem skips ahead by pairs of bytes; string_view::find stops at every byte equal to the pattern's first.
  const void* hit = ::memmem(text.data() + from, text.size() - from, pattern.data(), pattern.size());
  return hit == nullptr ? std::string_view::npos
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
#endif
}

std::size_t ReplaceAll(std::string& text, std::string_view pattern, std::string_view replacement) {
  if (pattern.empty()) return 0;
  std::size_t hit = FindText(text, pattern, 0);
  if (hit == std::string_view::npos) return 0;

  std::size_t count = 0;
  std::size_t from = 0;
  if (replacement.size() <= pattern.size()) {
    // The text only shrinks: it is written over in place, behind where it is read.
    char* const bytes = text.data();
    // The view stays valid because the string is resized only after the last search. Neither
    // pattern nor replacement may point into text, whose bytes change while both are still in use.
    const std::string_view view(bytes, text.size());
    std::size_t to = hit;
    from = hit;
    while (hit != std::string_view::npos) {
      // Here to never passes from, so unread bytes stay intact, but the ranges can overlap, hence
      // memmove. With "XX" replaced by "-" in "aXXbXXc", "b" moves from 3 to 2, the tail "c" from
      // 6 to 4, and the size becomes 5: "a-b-c".
      std::memmove(bytes + to, bytes + from, hit - from);
      to += hit - from;
      // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
      if (!replacement.empty()) std::memcpy(bytes + to, replacement.data(), replacement.size());
      to += replacement.size();
      from = hit + pattern.size();
      ++count;
      hit = FindText(view, pattern, from);
    }
    std::memmove(bytes + to, bytes + from, text.size() - from);
    text.resize(to + (text.size() - from));
    return count;
  }

  const std::string_view view(text);
  std::string result;
  result.reserve(text.size());
  while (hit != std::string_view::npos) {
    result.append(view, from, hit - from);
    result.append(replacement);
    from = hit + pattern.size();
    ++count;
    hit = FindText(view, pattern, from);
  }
  result.append(view, from, std::string_view::npos);
  text = std::move(result);
  return count;
}

std::size_t RemoveAll(std::string& text, std::string_view pattern) { return ReplaceAll(text, pattern, {}); }

std::size_t ReplaceEachOf(std::string& text, const std::vector<std::string_view>& patterns,
                          std::string_view replacement) {
  // Patterns by their first two bytes and their length, so that most positions are passed over without a lookup
  // and a candidate is checked against a few lengths only.
  std::unordered_set<std::string_view> wanted;
  std::vector<std::size_t> lengths;
  std::string firstBytes;
  std::array<bool, 256> secondBytes{};
  bool oneByte = false;
  for (std::string_view pattern : patterns) {
    // The set holds views, so the patterns' bytes must stay alive through the call; empty and
    // repeated patterns are dropped here.
    if (pattern.empty() || !wanted.insert(pattern).second) continue;
    if (std::find(lengths.begin(), lengths.end(), pattern.size()) == lengths.end()) lengths.push_back(pattern.size());
    if (firstBytes.find(pattern.front()) == std::string::npos) firstBytes += pattern.front();
    // A one-byte pattern can be followed by anything, so a single one switches the second-byte
    // test off for the whole scan.
    if (pattern.size() == 1)
      oneByte = true;
    else
      secondBytes[static_cast<unsigned char>(pattern[1])] = true;
  }
  if (wanted.empty()) return 0;
  std::array<bool, 256> first{};
  for (char c : firstBytes) first[static_cast<unsigned char>(c)] = true;
  const std::string_view view(text);
  // The next position at or after `at` whose byte may start a pattern.
  auto next = [&](std::size_t at) -> std::size_t {
    if (at >= view.size()) return std::string_view::npos;
    // When all patterns share a first byte, as element markup shares "<", memchr can search for it
    // instead of the table loop.
    if (firstBytes.size() == 1) {
      const void* hit = std::memchr(view.data() + at, firstBytes[0], view.size() - at);
      return hit == nullptr ? std::string_view::npos : static_cast<const char*>(hit) - view.data();
    }
    for (; at < view.size(); ++at)
      if (first[static_cast<unsigned char>(view[at])]) return at;
    return std::string_view::npos;
  };
  std::string result;
  std::size_t count = 0;
  std::size_t from = 0;
  for (std::size_t at = next(0); at != std::string_view::npos; at = next(at)) {
    std::size_t matched = 0;
    // The length test keeps substr from being cut short at the end of the text. Since no pattern
    // is a prefix of another, at most one length can match; otherwise the last one listed in
    // lengths would win.
    if (oneByte || (at + 1 < view.size() && secondBytes[static_cast<unsigned char>(view[at + 1])]))
      for (std::size_t length : lengths)
        if (length <= view.size() - at && wanted.count(view.substr(at, length)) != 0) matched = length;
    if (matched == 0) {
      ++at;
      continue;
    }
    if (count++ == 0) result.reserve(text.size());
    result.append(view, from, at - from);
    result.append(replacement);
    at += matched;
    from = at;
  }
  if (count == 0) return 0;
  result.append(view, from, std::string_view::npos);
  text = std::move(result);
  return count;
}

StreamingRemoval::StreamingRemoval(std::string_view pattern) : pattern_(pattern) {}

void StreamingRemoval::Feed(std::string_view text, std::string& out) {
  if (pattern_.empty()) {
    out.append(text);
    return;
  }
  std::string joined;
  std::string_view view = text;
  // The kept tail goes in front of the new piece so that a split occurrence is whole again. With
  // pattern "</p>", feeding "a</" writes "a" and keeps "</"; feeding "p>b" then searches "</p>b"
  // and writes "b".
  if (!pending_.empty()) {
    joined = std::move(pending_);
    joined.append(text);
    view = joined;
  }
  std::size_t from = 0;
  for (std::size_t hit = FindText(view, pattern_, 0); hit != std::string_view::npos;
       hit = FindText(view, pattern_, from)) {
    out.append(view, from, hit - from);
    from = hit + pattern_.size();
  }
  // An occurrence can still start in the last pattern length - 1 bytes, where they begin the pattern; keep those
  // for the next piece.
  std::size_t keep = std::min(view.size() - from, pattern_.size() - 1);
  while (keep > 0 && view.substr(view.size() - keep) != std::string_view(pattern_).substr(0, keep)) --keep;
  // The kept tail starts at or after from, so bytes of a removed occurrence cannot become part of
  // another one.
  out.append(view, from, view.size() - from - keep);
  pending_.assign(view.substr(view.size() - keep));
}

// To be called after the last Feed, or the kept tail is lost. The tail is shorter than the
// pattern, so it holds no whole occurrence and is written as it is.
void StreamingRemoval::Finish(std::string& out) {
  out += pending_;
  pending_.clear();
}

}  // namespace kestrane

namespace kestrane {

std::string EscapeDoubleQuotes(std::string_view value) {
  std::string text(value);
  ReplaceAll(text, "\"", "&quot;");
  return text;
}

}  // namespace kestrane
