// The numeric character references gumbo reads as no character at all, which make it pass over the character
// after them, and the references that stand for white space.

#include "engine/html/internal/depth_scan_model.h"

namespace kestrane::html::scan {

namespace {

/// Reads the digits of a numeric character reference from `j` (just past "&#"), as gumbo sums them: in a 32-bit
/// int that wraps. Leaves `j` past the digits; false when there are none.
bool ReadNumericReference(std::string_view text, std::size_t& j, std::uint32_t& sum) {
  const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
  if (hex) ++j;
  sum = 0;
  const std::size_t first = j;
  for (; j < text.size(); ++j) {
    const char c = text[j];
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (hex && AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f') {
      digit = static_cast<std::uint32_t>(AsciiLower(c) - 'a' + 10);
    } else {
      break;
    }
    sum = sum * (hex ? 16u : 10u) + digit;
  }
  return j > first;
}

}  // namespace

/// Gumbo sums a numeric character reference's digits in a 32-bit int that wraps; a sum of -1 is its "no character",
/// for which it writes '&' and then passes over the character after the reference unread.
void DepthScan::FindSwallowingReferences() {
  for (std::size_t i = text_.find("&#"); i != std::string_view::npos; i = text_.find("&#", i + 1)) {
    std::size_t j = i + 2;
    std::uint32_t sum = 0;
    if (ReadNumericReference(text_, j, sum) && sum == UINT32_MAX) swallowing_.push_back(i);
  }
}

/// The length of the character reference at `at`, before `end`, when it stands for ASCII white space (a TAB, LF,
/// FF, CR or space), which the parser takes as white space like the character itself; 0 otherwise.
std::size_t DepthScan::WhiteSpaceReferenceAt(std::size_t at, std::size_t end) const {
  const std::string_view text = text_.substr(at, end - at);
  for (const std::string_view named : {std::string_view("&Tab;"), std::string_view("&NewLine;")})
    if (text.starts_with(named)) return named.size();
  if (!text.starts_with("&#")) return 0;
  std::size_t j = 2;
  std::uint32_t value = 0;
  if (!ReadNumericReference(text, j, value)) return 0;
  if (value != '\t' && value != '\n' && value != '\f' && value != '\r' && value != ' ') return 0;
  return j < text.size() && text[j] == ';' ? j + 1 : j;
}

/// Whether such a reference starts in [begin, end).
bool DepthScan::SwallowsIn(std::size_t begin, std::size_t end) const {
  const auto at = std::lower_bound(swallowing_.begin(), swallowing_.end(), begin);
  return at != swallowing_.end() && *at < end;
}

}  // namespace kestrane::html::scan
