#pragma once

/// The one text pass every replacement and removal of the merge is made of.

#include <string>
#include <string_view>
#include <vector>

namespace kestrane {

/// The first occurrence of a non-empty `pattern` in `text` at or after `from`, as string_view::find gives it, found
/// faster where the C library can.
std::size_t FindText(std::string_view text, std::string_view pattern, std::size_t from);

/// One left-to-right scan for exact, case-sensitive occurrences of `pattern`; each is replaced at once and the scan
/// goes on behind it, so neither the replacement nor text joined by it is searched again. An empty pattern changes
/// nothing. Returns the number of occurrences replaced.
std::size_t ReplaceAll(std::string& text, std::string_view pattern, std::string_view replacement);

/// ReplaceAll with the empty replacement.
std::size_t RemoveAll(std::string& text, std::string_view pattern);

/// One left-to-right scan replacing every occurrence of any of `patterns`, none of which may be a prefix of another
/// (element markup never is). Gives what a ReplaceAll for each pattern in turn gives when, as with the markup of
/// different elements, no occurrence of one overlaps another's; the cost is one scan however many patterns there are.
std::size_t ReplaceEachOf(std::string& text, const std::vector<std::string_view>& patterns,
                          std::string_view replacement);

/// RemoveAll over a text given in pieces, writing the result to `out` as it goes; the pieces may split an
/// occurrence anywhere.
class StreamingRemoval final {
 public:
  explicit StreamingRemoval(std::string_view pattern);
  void Feed(std::string_view text, std::string& out);
  void Finish(std::string& out);

 private:
  std::string pattern_;
  std::string pending_;  ///< the end of what was fed, too short yet to tell whether an occurrence starts in it
};

}  // namespace kestrane

namespace kestrane {

/// The text with each '"' written as "&quot;", for values the merge places between double quotes itself.
std::string EscapeDoubleQuotes(std::string_view value);

}  // namespace kestrane
