#include "engine/load/navigation_bars.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/load/page_cleanup.h"
#include "engine/markup/ascii_case.h"

namespace kestrane {

namespace {

constexpr bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The serializer writes HTML names in upper case, and an end tag for every element but these.
bool IsVoid(std::string_view name) {
  return IsOneOf(name, {"AREA", "BASE", "BASEFONT", "BGSOUND", "BR", "COL", "EMBED", "FRAME", "HR", "IMG", "INPUT",
                        "KEYGEN", "LINK", "META", "PARAM", "SOURCE", "TRACK", "WBR"});
}

bool HoldsRawText(std::string_view name) {
  return IsOneOf(name, {"STYLE", "SCRIPT", "XMP", "IFRAME", "NOEMBED", "NOFRAMES", "PLAINTEXT"});
}

// What shows of an element beyond text, and must stay: images, controls, embedded content, scripts, foreign
// content. A line break or a rule shows nothing of its own.
bool IsSolid(std::string_view name) {
  if (IsOneOf(name, {"BR", "WBR", "HR"})) return false;
  if (IsVoid(name) || HoldsRawText(name)) return true;
  return IsOneOf(name, {"OBJECT", "VIDEO", "AUDIO", "CANVAS", "SELECT", "TEXTAREA", "BUTTON", "TEMPLATE", "svg", "math",
                        "METER", "PROGRESS", "OUTPUT"});
}

// The relations a generator gives the links of its navigation bars.
bool IsNavigationRelation(std::string_view rel) {
  std::size_t at = 0;
  while (at < rel.size()) {
    const std::size_t end = std::min(rel.find(' ', at), rel.size());
    const std::string token = LowerAscii(rel.substr(at, end - at));
    if (IsOneOf(token, {"next", "prev", "previous", "up", "contents", "toc", "index", "start", "first", "last", "top"}))
      return true;
    at = end + 1;
  }
  return false;
}

bool HasClass(std::string_view classes, std::string_view wanted) {
  std::size_t at = 0;
  while (at < classes.size()) {
    std::size_t end = classes.find(' ', at);
    if (end == std::string_view::npos) end = classes.size();
    if (classes.substr(at, end - at) == wanted) return true;
    at = end + 1;
  }
  return false;
}

// The attributes of one start tag as the serializer writes it: ` name=value` or ` name="value"` (a '"' inside as
// &quot;). Values are left escaped: only their words are compared.
struct StartTag {
  std::string_view name;
  std::string_view id, anchorName, href, rel, classes, role;
  std::size_t end = 0;  ///< just past '>'
};

bool ReadStartTag(std::string_view text, std::size_t at, StartTag& tag) {
  std::size_t i = at + 1;
  const std::size_t nameEnd = text.find_first_of(" >/", i);
  if (nameEnd == std::string_view::npos) return false;
  tag.name = text.substr(i, nameEnd - i);
  i = nameEnd;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '>') {
      tag.end = i + 1;
      return true;
    }
    if (IsHtmlSpace(c) || c == '/') {
      ++i;
      continue;
    }
    const std::size_t attributeEnd = text.find_first_of("= >", i);
    if (attributeEnd == std::string_view::npos) return false;
    const std::string_view attribute = text.substr(i, attributeEnd - i);
    i = attributeEnd;
    std::string_view value;
    if (text[i] == '=') {
      ++i;
      if (i < text.size() && text[i] == '"') {
        const std::size_t close = text.find('"', i + 1);
        if (close == std::string_view::npos) return false;
        value = text.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        const std::size_t valueEnd = text.find_first_of(" >", i);
        if (valueEnd == std::string_view::npos) return false;
        value = text.substr(i, valueEnd - i);
        i = valueEnd;
      }
    }
    if (attribute == "id")
      tag.id = value;
    else if (attribute == "name")
      tag.anchorName = value;
    else if (attribute == "href")
      tag.href = value;
    else if (attribute == "rel")
      tag.rel = value;
    else if (attribute == "class")
      tag.classes = value;
    else if (attribute == "role")
      tag.role = value;
  }
  return false;
}

// Code points a bar draws between its links: no-break space, guillemets, dots, dashes, ellipsis, arrows and the
// triangles drawn as arrows.
bool IsSeparatorCodePoint(std::uint32_t c) {
  return c == 0xA0 || c == 0xAB || c == 0xBB || c == 0xB7 || c == 0x2022 || c == 0x2013 || c == 0x2014 || c == 0x2026 ||
         c == 0x2039 || c == 0x203A || (c >= 0x2190 && c <= 0x21FF) || (c >= 0x25B2 && c <= 0x25C5);
}

// The length of one UTF-8 sequence at `at` and its code point; 1 and U+FFFD for a byte that starts none.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, std::uint32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  code = 0xFFFD;
  if (length == 1 || at + length > text.size()) return 1;
  code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 1;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  return length;
}

// Whether the text between `from` and `to` holds anything but separators: a letter, a digit, or a character that
// is neither ASCII punctuation nor one a bar draws. Sets `marked` for a removed link's mark.
bool HoldsWords(std::string_view text, std::size_t from, std::size_t to, bool& marked) {
  bool words = false;
  std::size_t i = from;
  while (i < to) {
    const char c = text[i];
    if (c == '\0') {
      marked = true;
      ++i;
    } else if (c == '&') {
      // The serializer writes these five references and no other.
      std::size_t length = 1;
      for (std::string_view reference : {"&nbsp;", "&lt;", "&gt;", "&amp;", "&quot;"})
        if (text.compare(i, reference.size(), reference) == 0) length = reference.size();
      words = words || length == 1;
      i += length;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      std::uint32_t code = 0;
      i += DecodeUtf8(text, i, code);
      words = words || !IsSeparatorCodePoint(code);
    } else {
      words = words || IsAsciiAlpha(c) || IsAsciiDigit(c);
      ++i;
    }
  }
  return words;
}

struct Frame {
  std::string_view name;
  std::size_t start = 0;
  bool words = false;               ///< text that reads as words
  bool solid = false;               ///< a link, an image, a control, an id: what must stay
  bool marked = false;              ///< a removed navigation link, or an element removed for being emptied
  bool navigationRelation = false;  ///< a link whose rel names a navigation relation
  enum class Bar { None, Declared, Texinfo } bar = Bar::None;
};

bool Removable(const Frame& frame) {
  if (frame.solid) return false;
  switch (frame.bar) {
    case Frame::Bar::Declared:
      if (frame.marked || frame.navigationRelation) return true;
      break;
    case Frame::Bar::Texinfo:
      if (frame.navigationRelation) return true;
      break;
    case Frame::Bar::None:
      break;
  }
  // A cell alone would shift the columns after it; its row goes when every cell is empty.
  if (frame.name == "TD" || frame.name == "TH") return false;
  return frame.marked && !frame.words && !frame.navigationRelation;
}

struct Range {
  std::size_t begin, end;
};

// A block mark of `kind` (html::kBlockMarkStart or kBlockMarkEnd) that ends at `at`, or starts there: where it
// begins, or ends; `at` when there is none. An element that goes takes its block's marks with it, so that the
// separators around it are cleaned as they were without marks.
std::size_t MarkEndingAt(std::string_view text, std::size_t at) {
  const std::string_view close = html::kBlockMarkClose;
  if (at < close.size() || text.compare(at - close.size(), close.size(), close) != 0) return at;
  const std::size_t start = text.rfind(html::kBlockMarkStart, at);
  if (start == std::string_view::npos) return at;
  for (std::size_t i = start + html::kBlockMarkStart.size(); i < at - close.size(); ++i)
    if (!IsAsciiDigit(text[i])) return at;
  return start;
}

std::size_t MarkStartingAt(std::string_view text, std::size_t at) {
  if (text.compare(at, html::kBlockMarkEnd.size(), html::kBlockMarkEnd) != 0) return at;
  std::size_t i = at + html::kBlockMarkEnd.size();
  while (i < text.size() && IsAsciiDigit(text[i])) ++i;
  if (text.compare(i, html::kBlockMarkClose.size(), html::kBlockMarkClose) != 0) return at;
  return i + html::kBlockMarkClose.size();
}

// The element a start tag at `start` opens, as the emptied bars are told apart: what makes it stay, and whether
// its markup declares a navigation bar.
Frame FrameOf(const StartTag& tag, std::size_t start) {
  Frame frame;
  frame.name = tag.name;
  frame.start = start;
  frame.solid = IsSolid(tag.name) || !tag.id.empty() || !tag.anchorName.empty();
  if (tag.name == "A" && !tag.href.empty()) {
    if (IsNavigationRelation(tag.rel))
      frame.navigationRelation = true;
    else
      frame.solid = true;
  }
  if (tag.name == "NAV" || tag.role == "navigation" ||
      (tag.name == "DIV" && (HasClass(tag.classes, "navheader") || HasClass(tag.classes, "navfooter"))))
    frame.bar = Frame::Bar::Declared;
  else if (tag.name == "DIV" && (HasClass(tag.classes, "header") || HasClass(tag.classes, "nav-panel")))
    frame.bar = Frame::Bar::Texinfo;
  return frame;
}

// Closes the innermost element, whose end tag ends before `end`: removed whole when it is an emptied bar (what
// was removed inside it, and its block's marks, go with it), or else what it holds counts for its parent. Returns
// where the scan goes on.
std::size_t CloseFrame(std::string_view text, std::vector<Frame>& stack, std::vector<Range>& removed,
                       std::size_t end) {
  const Frame frame = stack.back();
  stack.pop_back();
  Frame& parent = stack.back();
  if (Removable(frame)) {
    while (!removed.empty() && removed.back().begin >= frame.start) removed.pop_back();
    const std::size_t after = MarkStartingAt(text, end);
    removed.push_back({MarkEndingAt(text, frame.start), after});
    parent.marked = true;
    return after;
  }
  parent.words = parent.words || frame.words;
  parent.solid = parent.solid || frame.solid;
  parent.marked = parent.marked || frame.marked;
  parent.navigationRelation = parent.navigationRelation || frame.navigationRelation;
  return end;
}

// The body with each range, in order, replaced by a removal mark.
std::string MarkRanges(const std::string& body, const std::vector<Range>& removed) {
  std::string out;
  out.reserve(body.size());
  std::size_t from = 0;
  for (const Range& range : removed) {
    out.append(body, from, range.begin - from);
    out += kRemovedLinkMark;
    from = range.end;
  }
  out.append(body, from);
  return out;
}

}  // namespace

void RemoveEmptiedNavigationBars(std::string& body) {
  if (body.find(kRemovedLinkMark) == std::string::npos) return;
  const std::string_view text = body;
  std::vector<Frame> stack(1);  // the body itself, never removed
  std::vector<Range> removed;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('<', i);
    const std::size_t textEnd = open == std::string_view::npos ? text.size() : open;
    if (HoldsWords(text, i, textEnd, stack.back().marked)) stack.back().words = true;
    if (open == std::string_view::npos) break;
    i = open;
    if (text.compare(i, 4, "<!--") == 0) {
      const std::size_t close = text.find("-->", i + 4);
      if (close == std::string_view::npos) return;
      i = close + 3;
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      const std::size_t close = text.find("]]>", i + 9);
      if (close == std::string_view::npos) return;
      stack.back().solid = true;
      i = close + 3;
    } else if (text.compare(i, 2, "</") == 0) {
      const std::size_t close = text.find('>', i);
      if (close == std::string_view::npos || stack.size() < 2 || text.substr(i + 2, close - i - 2) != stack.back().name)
        return;  // not as the serializer nests: leave the page as it is
      i = CloseFrame(text, stack, removed, close + 1);
    } else {
      StartTag tag;
      if (!ReadStartTag(text, i, tag) || tag.name.empty()) return;
      const Frame frame = FrameOf(tag, i);
      i = tag.end;
      if (IsVoid(tag.name)) {
        stack.back().solid = stack.back().solid || frame.solid;
        continue;
      }
      if (HoldsRawText(tag.name)) {
        // Its text is not markup; what it holds stays with it.
        const std::string endTag = "</" + std::string(tag.name) + ">";
        const std::size_t close = text.find(endTag, i);
        if (close == std::string_view::npos) return;
        i = close;
      }
      stack.push_back(frame);
    }
  }
  if (stack.size() != 1 || removed.empty()) return;
  body = MarkRanges(body, removed);
}

void RemoveBracketsAroundRemovedLinks(std::string& body) {
  std::string out;
  std::size_t from = 0;
  std::size_t mark = body.find(kRemovedLinkMark);
  if (mark == std::string::npos) return;
  const auto skipSpaceBack = [&](std::size_t at) {
    for (;;) {
      if (at > from && IsHtmlSpace(body[at - 1])) {
        --at;
      } else if (at >= from + 6 && body.compare(at - 6, 6, "&nbsp;") == 0) {
        at -= 6;
      } else {
        return at;
      }
    }
  };
  const auto skipSpace = [&](std::size_t at) {
    for (;;) {
      if (at < body.size() && IsHtmlSpace(body[at])) {
        ++at;
      } else if (body.compare(at, 6, "&nbsp;") == 0) {
        at += 6;
      } else {
        return at;
      }
    }
  };
  bool changed = false;
  while (mark != std::string::npos) {
    const std::size_t before = skipSpaceBack(mark);
    const std::size_t after = skipSpace(mark + 1);
    if (before > from && body[before - 1] == '[' && after < body.size() && body[after] == ']') {
      out.append(body, from, before - 1 - from);
      out += kRemovedLinkMark;
      from = after + 1;
      changed = true;
    } else {
      out.append(body, from, mark + 1 - from);
      from = mark + 1;
    }
    mark = body.find(kRemovedLinkMark, from);
  }
  if (!changed) return;
  out.append(body, from);
  body = std::move(out);
}

}  // namespace kestrane
