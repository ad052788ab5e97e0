#include "engine/head_scan.h"

#include <vector>

#include "engine/ascii_case.h"

namespace kestrane {

namespace {

// The parser reads a carriage return as a line feed, so it separates like one.
constexpr bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Tags bigger than this are left to the parser, which refuses some pages for their attribute counts.
constexpr std::size_t kMostAttributes = 64;

struct Attribute {
  std::string name;
  std::string_view value;
};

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
      if (IsSpace(c)) {
        ++at_;
        continue;
      }
      // Text of any other kind would start the body.
      if (c != '<' || at_ + 1 >= text_.size()) return {};
      const char next = text_[at_ + 1];
      bool ok = true;
      if (next == '!') {
        ok = text_.substr(at_ + 2).starts_with("--") ? SkipComment() : SkipPast('>');
      } else if (next == '?') {
        ok = SkipPast('>');
      } else if (next == '/') {
        ok = SkipEndTag();
      } else if (IsAsciiAlpha(next)) {
        std::string name;
        std::vector<Attribute> attributes;
        if (!ReadTag(name, attributes)) return {};
        if (name == "link") {
          const Attribute* rel = Find(attributes, "rel");
          const Attribute* href = Find(attributes, "href");
          if (rel == nullptr || href == nullptr) continue;
          if (rel->value.find('&') != std::string_view::npos) return {};  // a reference could spell "next"
          if (!RelHoldsNext(rel->value)) continue;
          if (!PlainValue(href->value)) return {};
          return {Status::Found, std::string(href->value)};
        }
        if (name == "title" || name == "style") {
          ok = SkipTextTo(name);
        } else if (name == "script") {
          ok = text_.substr(at_).starts_with("</") && EndTagAt(at_, name);  // only a script without text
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
  static const Attribute* Find(const std::vector<Attribute>& attributes, std::string_view name) {
    for (const Attribute& attribute : attributes)
      if (attribute.name == name) return &attribute;
    return nullptr;
  }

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

  // From "<!--": "<!-->" and "<!--->" end at once; otherwise the first "-->" or "--!>" ends it.
  bool SkipComment() {
    std::size_t at = at_ + 4;
    if (text_.substr(at).starts_with(">")) {
      at_ = at + 1;
      return true;
    }
    if (text_.substr(at).starts_with("->")) {
      at_ = at + 2;
      return true;
    }
    for (; at + 2 < text_.size(); ++at) {
      if (text_[at] != '-' || text_[at + 1] != '-') continue;
      std::size_t end = at + 2;
      while (end < text_.size() && text_[end] == '-') ++end;  // "--->" ends as "-->" does
      if (end < text_.size() && text_[end] == '>') {
        at_ = end + 1;
        return true;
      }
      if (end + 1 < text_.size() && text_[end] == '!' && text_[end + 1] == '>') {
        at_ = end + 2;
        return true;
      }
    }
    return false;
  }

  // "</name" followed by a character that ends a tag name, at `at`.
  bool EndTagAt(std::size_t at, std::string_view name) const {
    const std::size_t after = at + 2 + name.size();
    return after < text_.size() && EqualsIgnoringAsciiCase(text_.substr(at + 2, name.size()), name) &&
           (IsSpace(text_[after]) || text_[after] == '/' || text_[after] == '>');
  }

  // The text of a TITLE or STYLE element runs to its own end tag, whatever it holds.
  bool SkipTextTo(std::string_view name) {
    for (std::size_t at = text_.find("</", at_); at != std::string_view::npos; at = text_.find("</", at + 1)) {
      if (EndTagAt(at, name)) {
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
      std::vector<Attribute> attributes;
      if (!ReadTag(name, attributes)) return false;
      return at_ > start;
    }
    return SkipPast('>');
  }

  // A tag from its "<": its name in lower case and its attributes, the first of each name; false when the text
  // ends first or the tag holds too many.
  bool ReadTag(std::string& name, std::vector<Attribute>& attributes) {
    std::size_t at = at_ + 1;
    while (at < text_.size() && !IsSpace(text_[at]) && text_[at] != '/' && text_[at] != '>')
      name += LowerAscii(text_[at++]);
    for (;;) {
      while (at < text_.size() && (IsSpace(text_[at]) || text_[at] == '/')) ++at;
      if (at >= text_.size()) return false;
      if (text_[at] == '>') break;
      // The attribute's name; a leading "=" belongs to it.
      std::string attributeName(1, LowerAscii(text_[at++]));
      while (at < text_.size() && !IsSpace(text_[at]) && text_[at] != '/' && text_[at] != '>' && text_[at] != '=')
        attributeName += LowerAscii(text_[at++]);
      while (at < text_.size() && IsSpace(text_[at])) ++at;
      std::string_view value;
      if (at < text_.size() && text_[at] == '=') {
        ++at;
        while (at < text_.size() && IsSpace(text_[at])) ++at;
        if (at >= text_.size()) return false;
        if (text_[at] == '"' || text_[at] == '\'') {
          const std::size_t close = text_.find(text_[at], at + 1);
          if (close == std::string_view::npos) return false;
          value = text_.substr(at + 1, close - at - 1);
          at = close + 1;
        } else if (text_[at] != '>') {
          const std::size_t begin = at;
          while (at < text_.size() && !IsSpace(text_[at]) && text_[at] != '>') ++at;
          value = text_.substr(begin, at - begin);
        }
      }
      if (Find(attributes, attributeName) == nullptr) {
        if (attributes.size() == kMostAttributes) return false;
        attributes.push_back({std::move(attributeName), value});
      }
    }
    at_ = at + 1;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

HeadNextLink ScanHeadForNextLink(std::string_view head) { return HeadScanner(head).Run(); }

bool RelHoldsNext(std::string_view rel) {
  std::size_t at = 0;
  while (at < rel.size()) {
    while (at < rel.size() && IsSpace(rel[at])) ++at;
    std::size_t end = at;
    while (end < rel.size() && !IsSpace(rel[end])) ++end;
    if (EqualsIgnoringAsciiCase(rel.substr(at, end - at), "next")) return true;
    at = end;
  }
  return false;
}

}  // namespace kestrane
