#pragma once

/// Lets the engine give attributes new values while a page is written out, without seeing the parse tree.

#include <string>
#include <string_view>

namespace kestrane::html {

class AttributeRewriter {
 public:
  virtual ~AttributeRewriter() = default;
  /// Called for each attribute without a namespace of every HTML element written, in document order. `element` is
  /// the lower-case tag name ("" for a tag the parser does not know); values are UTF-8, control characters as the
  /// page has them. Returns true with `replacement` set to write that value instead.
  virtual bool Rewrite(std::string_view element, std::string_view attribute, std::string_view value,
                       std::string& replacement) = 0;
};

}  // namespace kestrane::html
