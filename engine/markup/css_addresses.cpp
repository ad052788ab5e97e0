/*
 * Scans a style sheet from front to back for addresses, offers each to a callback and builds a new
 * text from the untouched stretches and the replacements. Both public functions locate an address
 * through the helpers, which return offsets into the sheet, with npos for no usable result. They
 * differ in what gets replaced: the whole url() token in one, the address alone in the other. In
 * both, `copied` marks how much of the input is already dealt with in `out`, so a refused address
 * needs no copying of its own.
 */
#include "engine/markup/css_addresses.h"

#include "engine/markup/ascii_case.h"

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
    // The address stops at the first ")", then gives up its trailing white space; `end > start`
    // keeps an empty url() at start == end.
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

// The end of the url() token whose address ends at `end`, past its ")"; npos when the token does not close there.
std::size_t UrlTokenEnd(std::string_view css, std::size_t end) {
  // For "url( 'a.png' )" the address is [6, 11): this steps over the quote at 11 and the space at
  // 12, finds ")" at 13 and returns 14.
  if (end < css.size() && (css[end] == '"' || css[end] == '\'')) ++end;
  while (end < css.size() && IsCssSpace(css[end])) ++end;
  return end < css.size() && css[end] == ')' ? end + 1 : std::string_view::npos;
}

}  // namespace

std::string RewriteCssUrlTokens(std::string_view css,
                                const std::function<bool(std::string_view before, std::string_view address,
                                                         std::string_view after, std::string& replacement)>& rewrite) {
  std::string out;
  out.reserve(css.size());
  std::size_t copied = 0;
  std::string replacement;
  // Adding 4 to `at` rather than subtracting it from the unsigned size keeps sheets shorter than 4
  // bytes from wrapping around.
  for (std::size_t at = 0; at + 4 <= css.size(); ++at) {
    if (!EqualsIgnoringAsciiCase(css.substr(at, 4), "url(")) continue;
    const auto [start, end] = UrlAddress(css, at + 4);
    if (start == std::string_view::npos) break;
    const std::size_t tokenEnd = UrlTokenEnd(css, end);
    if (tokenEnd == std::string_view::npos) {
      at = end;
      continue;
    }
    replacement.clear();
    if (rewrite(css.substr(at, start - at), css.substr(start, end - start), css.substr(end, tokenEnd - end),
                replacement)) {
      out.append(css.substr(copied, at - copied));
      out += replacement;
      copied = tokenEnd;
    }
    // The loop's own ++at then lands on `tokenEnd`, so adjacent tokens are both seen.
    at = tokenEnd - 1;
  }
  out.append(css.substr(copied));
  return out;
}

std::string RewriteCssAddresses(
    std::string_view css, bool importStrings,
    const std::function<bool(std::string_view address, std::string& replacement)>& rewrite) {
  std::string out;
  out.reserve(css.size());
  std::size_t copied = 0;
  std::string replacement;
  for (std::size_t at = 0; at + 4 <= css.size(); ++at) {
    std::pair<std::size_t, std::size_t> address;
    if (EqualsIgnoringAsciiCase(css.substr(at, 4), "url(")) {
      address = UrlAddress(css, at + 4);
      if (address.first == std::string_view::npos) break;
    } else if (importStrings && css[at] == '@' && EqualsIgnoringAsciiCase(css.substr(at, 7), "@import")) {
      address = ImportString(css, at);
      // "@import url(...)" ends up here too; going on lets the loop reach its "url(" later.
      if (address.first == std::string_view::npos) continue;
    } else {
      continue;
    }
    const auto [start, end] = address;
    replacement.clear();
    if (rewrite(css.substr(start, end - start), replacement)) {
      // Copying up to `start` keeps "url(" and the opening quote; the closing quote stays for the
      // next copy, since `copied` becomes `end`.
      out.append(css.substr(copied, start - copied));
      out += replacement;
      copied = end;
    }
    at = end;
  }
  out.append(css.substr(copied));
  return out;
}

}  // namespace kestrane
