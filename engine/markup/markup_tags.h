#pragma once

/// Reading a page's raw markup tag by tag as the tokenizer would, for the quick reads that go before a parse.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane {

/// The parser reads a carriage return as a line feed, so it separates like one.
constexpr bool IsMarkupSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

struct MarkupAttribute {
  std::string name;  ///< in lower case
  std::string_view value;
};

/// Tags with more attributes than this are left to the parser, which refuses some pages for their attribute counts.
inline constexpr std::size_t kMostMarkupAttributes = 64;

/// The tag whose '<' is at `at`: its name in lower case and its attributes, the first of each name; `at` moves past
/// its '>'. False, with `at` where it was, when the text ends first or the tag holds too many attributes.
bool ReadMarkupTag(std::string_view text, std::size_t& at, std::string& name, std::vector<MarkupAttribute>& attributes);

/// The attribute of that name, or null.
const MarkupAttribute* FindMarkupAttribute(const std::vector<MarkupAttribute>& attributes, std::string_view name);

/// From the "<!--" at `at`, moves `at` past the comment: "<!-->" and "<!--->" end at once; otherwise the first
/// "-->" or "--!>" ends it. False when nothing ends it.
bool SkipMarkupComment(std::string_view text, std::size_t& at);

/// Whether "</name", followed by a character that ends a tag name, is at `at`.
bool IsEndTagAt(std::string_view text, std::size_t at, std::string_view name);

}  // namespace kestrane
