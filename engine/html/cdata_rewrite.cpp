/*
 * Replaces the listed CDATA sections with their content as escaped text and copies all between
 * them unchanged.
 */
#include "engine/html/internal/cdata_rewrite.h"

namespace kestrane::html {

// Sections must ascend without overlap, each starting at its "<![CDATA[".
std::string CdataAsText(std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>& sections) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t copied = 0;
  for (const auto& [start, end] : sections) {
    out.append(text.substr(copied, start - copied));
    std::string_view content = text.substr(start + 9, end - start - 9);  // after "<![CDATA["
    // A section that the end of the text cuts off has no "]]>".
    if (content.size() >= 3 && content.substr(content.size() - 3) == "]]>") content.remove_suffix(3);
    for (const char c : content) {
      if (c == '&') {
        out += "&amp;";
      } else if (c == '<') {
        out += "&lt;";
      } else {
        out += c;
      }
    }
    copied = end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace kestrane::html
