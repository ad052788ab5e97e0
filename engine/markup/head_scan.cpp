#include "engine/markup/head_scan.h"

#include <vector>

#include "engine/markup/ascii_case.h"
#include "engine/markup/markup_tags.h"

namespace kestrane {

namespace {

// One pass over the text, after the tokenizer's states (WHATWG 13.2.5) for the few tokens a plain head holds.
class HeadScanner {
 public:
  explicit HeadScanner(std::string_view text) : text_(text) {}

  HeadNextLink Run() {
    using Status = HeadNextLink::Status;
    if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;  // the decoder drops a UTF-8 byte-order mark
    if (text_.starts_with("\xFF\xFE") || text_.starts_with("\xFE\xFF")) return {};
    if (text_.find('\0') != std::string_view::npos) return {};
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (IsMarkupSpace(c)) {
        ++at_;
        continue;
      }
      // Text of any other kind would start the body.
      if (c != '<' || at_ + 1 >= text_.size()) return {};
      const char next = text_[at_ + 1];
      bool ok = true;
      if (next == '!') {
        ok = text_.substr(at_ + 2).starts_with("--") ? SkipMarkupComment(text_, at_) : SkipPast('>');
      } else if (next == '?') {
        ok = SkipPast('>');
      } else if (next == '/') {
        ok = SkipEndTag();
      } else if (IsAsciiAlpha(next)) {
        std::string name;
        std::vector<MarkupAttribute> attributes;
        if (!ReadMarkupTag(text_, at_, name, attributes)) return {};
        if (name == "link") {
          const MarkupAttribute* rel = FindMarkupAttribute(attributes, "rel");
          const MarkupAttribute* href = FindMarkupAttribute(attributes, "href");
          if (rel == nullptr || href == nullptr) continue;
          if (rel->value.find('&') != std::string_view::npos) return {};  // a reference could spell "next"
          if (!RelHoldsNext(rel->value)) continue;
          if (!PlainValue(href->value)) return {};
          return {Status::Found, std::string(href->value)};
        }
        if (name == "title" || name == "style") {
          ok = SkipTextTo(name);
        } else if (name == "script") {
          ok = IsEndTagAt(text_, at_, name);  // only a script without text
        } else {
          ok = name == "html" || name == "head" || name == "meta" || name == "base";
        }
      } else {
        return {};
      }
      if (!ok) return {};
    }
    return {Status::None, {}};
  }

 private:
  // An href the parser hands back byte for byte in any encoding: ASCII, no reference, nothing it rewrites.
  static bool PlainValue(std::string_view value) {
    for (const char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '&' || byte >= 0x7F || (byte < 0x20 && c != '\t' && c != '\n' && c != '\f')) return false;
    }
    return true;
  }

  bool SkipPast(char end) {
    const std::size_t found = text_.find(end, at_);
    if (found == std::string_view::npos) return false;
    at_ = found + 1;
    return true;
  }

  // The text of a TITLE or STYLE element runs to its own end tag, whatever it holds.
  bool SkipTextTo(std::string_view name) {
    for (std::size_t at = text_.find("</", at_); at != std::string_view::npos; at = text_.find("</", at + 1)) {
      if (IsEndTagAt(text_, at, name)) {
        at_ = at;
        return true;
      }
    }
    return false;
  }

  // "</" and what follows: an end tag (its attributes read and dropped), "</>" (nothing), or a bogus comment.
  bool SkipEndTag() {
    const std::size_t start = at_;
    if (at_ + 2 < text_.size() && IsAsciiAlpha(text_[at_ + 2])) {
      ++at_;  // the name is read from after the solidus as a start tag's is
      std::string name;
      std::vector<MarkupAttribute> attributes;
      if (!ReadMarkupTag(text_, at_, name, attributes)) return false;
      return at_ > start;
    }
    return SkipPast('>');
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

HeadNextLink ScanHeadForNextLink(std::string_view head) { return HeadScanner(head).Run(); }

bool RelHoldsNext(std::string_view rel) {
  std::size_t at = 0;
  while (at < rel.size()) {
    while (at < rel.size() && IsMarkupSpace(rel[at])) ++at;
    std::size_t end = at;
    while (end < rel.size() && !IsMarkupSpace(rel[end])) ++end;
    if (EqualsIgnoringAsciiCase(rel.substr(at, end - at), "next")) return true;
    at = end;
  }
  return false;
}

}  // namespace kestrane
