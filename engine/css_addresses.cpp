/*
 * Scans style sheet text once from left to right and swaps addresses through a callback, without
 * parsing the CSS. Two helpers locate an address as a half-open range of offsets into the text,
 * and the main loop passes that range to the callback. Text between replacements is copied in
 * whole stretches, so declined addresses come out unchanged.
 */
#include "engine/css_addresses.h"

#include "engine/ascii_case.h"

namespace kestrane {

namespace {

bool IsCssSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The address of a url() whose "url(" ends before `start`: [begin, end), or begin == npos when the text ends first.
std::pair<std::size_t, std::size_t> UrlAddress(std::string_view css, std::size_t start) {
  constexpr std::size_t npos = std::string_view::npos;
  while (start < css.size() && IsCssSpace(css[start])) ++start;
  if (start >= css.size()) return {npos, npos};
  std::size_t end;
  if (css[start] == '"' || css[start] == '\'') {
    const char quote = css[start++];
    end = css.find(quote, start);
  } else {
    // Unquoted: in "url( a.png )" start is 5 and ")" is at 11; dropping the space before it gives
    // end 10.
    end = css.find(')', start);
    while (end != npos && end > start && IsCssSpace(css[end - 1])) --end;
  }
  if (end == npos) return {npos, npos};
  return {start, end};
}

// The string of an "@import" that starts at `at`, when it names its sheet by a string rather than by url().
std::pair<std::size_t, std::size_t> ImportString(std::string_view css, std::size_t at) {
  constexpr std::size_t npos = std::string_view::npos;
  std::size_t start = at + 7;
  while (start < css.size() && IsCssSpace(css[start])) ++start;
  if (start >= css.size() || (css[start] != '"' && css[start] != '\'')) return {npos, npos};
  const char quote = css[start++];
  const std::size_t end = css.find(quote, start);
  if (end == npos) return {npos, npos};
  return {start, end};
}

}  // namespace

std::string RewriteCssAddresses(
    std::string_view css, bool importStrings,
    const std::function<bool(std::string_view address, std::string& replacement)>& rewrite) {
  std::string out;
  out.reserve(css.size());
  // Everything before this offset is already in `out`, in its final form.
  std::size_t copied = 0;
  std::string replacement;
  for (std::size_t at = 0; at + 4 <= css.size(); ++at) {
    std::pair<std::size_t, std::size_t> address;
    if (EqualsIgnoringAsciiCase(css.substr(at, 4), "url(")) {
      address = UrlAddress(css, at + 4);
      // No later address can be complete either, so the remaining text is kept as it is.
      if (address.first == std::string_view::npos) break;
    } else if (importStrings && css[at] == '@' && EqualsIgnoringAsciiCase(css.substr(at, 7), "@import")) {
      address = ImportString(css, at);
      // In `@import url(...)` the scan goes on and meets the "url(" itself.
      if (address.first == std::string_view::npos) continue;
    } else {
      continue;
    }
    const auto [start, end] = address;
    replacement.clear();
    if (rewrite(css.substr(start, end - start), replacement)) {
      out.append(css.substr(copied, start - copied));
      out += replacement;
      copied = end;
    }
    // Resuming past the address, even a declined one, keeps its own characters from being matched.
    at = end;
  }
  out.append(css.substr(copied));
  return out;
}

}  // namespace kestrane
