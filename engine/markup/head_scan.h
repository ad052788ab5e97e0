#pragma once

/// Finds a page's <link rel="next"> in the text before its body without parsing it, when the head is plain enough
/// to be read as the parser would read it.

#include <string>
#include <string_view>

namespace kestrane {

struct HeadNextLink {
  enum class Status {
    Found,   ///< href is the first LINK element's with a rel holding "next" and an href, as the parser gives it
    None,    ///< the text holds no such LINK element
    Unsure,  ///< the text holds more than the scan reads (text, other elements, references, ...): parse it
  };
  Status status = Status::Unsure;
  std::string href;
};

/// Reads `head` (a page's text up to its "<body") as the tokenizer would, as long as it holds only white space,
/// comments, a document type, and the elements a head holds (HTML, HEAD, META, LINK, BASE, TITLE, STYLE, and
/// SCRIPT elements without text). Anything else makes it Unsure, never wrong.
HeadNextLink ScanHeadForNextLink(std::string_view head);

/// True when a rel attribute's value holds the word "next", in any letter case, among its space-separated words.
bool RelHoldsNext(std::string_view rel);

}  // namespace kestrane
