/*
 * Decides whether a whole path matches a shell pattern by trying what the next piece of the
 * pattern can take at the current place in the path. GlobMatch recurses over pairs of positions,
 * and MatchBracket tells it where a bracket expression ends. Both compare bytes, so `?` takes one
 * byte of a multi-byte character.
 */
#include "cli/glob_match.h"

#include <cstddef>
#include <vector>

namespace kestrane::cli {

namespace {

// The end of the bracket expression that starts at `at` (just past its ']'), and whether `c` is in its set;
// npos when the bracket is not closed, which makes '[' an ordinary character.
std::size_t MatchBracket(std::string_view pattern, std::size_t at, char c, bool& matched) {
  std::size_t i = at + 1;
  const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) ++i;
  bool in = false;
  bool first = true;
  // A ']' right after the '[' or the negation belongs to the set: "[]a]" holds ']' and 'a'.
  while (i < pattern.size() && (pattern[i] != ']' || first)) {
    first = false;
    char low = pattern[i];
    if (low == '\\' && i + 1 < pattern.size()) low = pattern[++i];
    char high = low;
    // A '-' just before the closing ']' makes no range, so "[a-]" holds 'a' and '-'.
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      high = pattern[i + 2];
      if (high == '\\' && i + 3 < pattern.size()) high = pattern[++i + 2];
      i += 2;
    }
    const auto u = static_cast<unsigned char>(c);
    if (static_cast<unsigned char>(low) <= u && u <= static_cast<unsigned char>(high)) in = true;
    ++i;
  }
  if (i >= pattern.size()) return std::string_view::npos;
  // A negated set must not take '/' either, or "[!a]" would step across folders.
  matched = c != '/' && in != negated;
  return i + 1;
}

}  // namespace

bool GlobMatch(std::string_view pattern, std::string_view path) {
  // Whether pattern[p..] matches path[s..], each pair worked out once, so that no pattern takes long.
  const std::size_t width = path.size() + 1;
  std::vector<signed char> memo((pattern.size() + 1) * width, -1);
  auto match = [&](auto& self, std::size_t p, std::size_t s) -> bool {
    // This reference outlives the recursive calls below because memo is never resized.
    signed char& known = memo[p * width + s];
    if (known >= 0) return known != 0;
    bool result = false;
    if (p == pattern.size()) {
      result = s == path.size();
    } else if (pattern[p] == '*') {
      const bool across = p + 1 < pattern.size() && pattern[p + 1] == '*';
      if (across) {
        std::size_t next = p + 2;
        // "**/" also matches no folder at all.
        if (next < pattern.size() && pattern[next] == '/' && self(self, next + 1, s)) {
          result = true;
        } else {
          for (std::size_t t = s; t <= path.size() && !result; ++t) result = self(self, next, t);
        }
      } else {
        for (std::size_t t = s; t <= path.size() && !result; ++t) {
          result = self(self, p + 1, t);
          // The rest was already tried at this '/', which `*` may stop before but not take.
          if (t < path.size() && path[t] == '/') break;
        }
      }
    } else if (s < path.size()) {
      if (pattern[p] == '?') {
        result = path[s] != '/' && self(self, p + 1, s + 1);
      } else if (pattern[p] == '[') {
        bool in = false;
        const std::size_t end = MatchBracket(pattern, p, path[s], in);
        if (end == std::string_view::npos)
          result = path[s] == '[' && self(self, p + 1, s + 1);
        else
          result = in && self(self, end, s + 1);
      } else if (pattern[p] == '\\' && p + 1 < pattern.size()) {
        result = path[s] == pattern[p + 1] && self(self, p + 2, s + 1);
      } else {
        // A backslash that ends the pattern has nothing to escape and matches itself here.
        result = path[s] == pattern[p] && self(self, p + 1, s + 1);
      }
    }
    known = result ? 1 : 0;
    return result;
  };
  return match(match, 0, 0);
}

}  // namespace kestrane::cli
