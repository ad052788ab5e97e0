/*
 * Replaces or removes fixed byte patterns, either in a whole string or in a text that arrives in
 * pieces. The whole-string functions scan the old text from left to right, build the result beside
 * it and move it in only at the end, so a replacement is not searched again. StreamingRemoval
 * holds back the end of a piece that could begin its pattern; Finish has to follow the last Feed,
 * or those bytes are missing from the output.
 */
#include "engine/text_pass.h"

#include <algorithm>
#include <unordered_set>

namespace kestrane {

// Matches do not overlap: removing "aa" from "aaa" takes one match and leaves "a". An empty
// pattern, which find would report at every position, changes nothing.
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

std::size_t ReplaceEachOf(std::string& text, const std::vector<std::string_view>& patterns,
                          std::string_view replacement) {
  // Patterns by their first byte and length, so that each position is checked against a few lengths only.
  std::unordered_set<std::string_view> wanted;
  std::vector<std::size_t> lengths;
  std::string firstBytes;
  for (std::string_view pattern : patterns) {
    if (pattern.empty() || !wanted.insert(pattern).second) continue;
    if (std::find(lengths.begin(), lengths.end(), pattern.size()) == lengths.end()) lengths.push_back(pattern.size());
    if (firstBytes.find(pattern.front()) == std::string::npos) firstBytes += pattern.front();
  }
  if (wanted.empty()) return 0;
  const std::string_view view(text);
  std::string result;
  std::size_t count = 0;
  std::size_t from = 0;
  for (std::size_t at = view.find_first_of(firstBytes); at != std::string_view::npos;
       at = view.find_first_of(firstBytes, at)) {
    std::size_t matched = 0;
    for (std::size_t length : lengths)
      if (length <= view.size() - at && wanted.count(view.substr(at, length)) != 0) matched = length;
    if (matched == 0) {
      // `from` stays where it is, so the bytes passed over are copied with the next match or after
      // the loop.
      ++at;
      continue;
    }
    // Space for the result is taken at the first match, so a text without one costs no copy.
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

// With the pattern "abc", feeding "xab" puts out "x" and keeps "ab"; feeding "c" then joins them
// to "abc", which is dropped.
void StreamingRemoval::Feed(std::string_view text, std::string& out) {
  if (pattern_.empty()) {
    out.append(text);
    return;
  }
  std::string joined;
  std::string_view view = text;
  if (!pending_.empty()) {
    joined = std::move(pending_);
    joined.append(text);
    view = joined;
  }
  std::size_t from = 0;
  for (std::size_t hit = view.find(pattern_); hit != std::string_view::npos; hit = view.find(pattern_, from)) {
    out.append(view, from, hit - from);
    from = hit + pattern_.size();
  }
  // An occurrence can still start in the last pattern length - 1 bytes, where they begin the pattern; keep those
  // for the next piece.
  std::size_t keep = std::min(view.size() - from, pattern_.size() - 1);
  while (keep > 0 && view.substr(view.size() - keep) != std::string_view(pattern_).substr(0, keep)) --keep;
  out.append(view, from, view.size() - from - keep);
  pending_.assign(view.substr(view.size() - keep));
}

// No more text can complete the bytes held back, so they go out as they are, and the object can
// take a new text.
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
