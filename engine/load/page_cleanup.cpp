#include "engine/load/page_cleanup.h"

#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "engine/load/script_harvest.h"
#include "engine/markup/ascii_case.h"
#include "engine/markup/text_pass.h"

namespace kestrane {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

/// One past the '>' of the tag whose '<' is at `at`, read as the serializer writes a tag: its name up to a space or
/// '>', then for each attribute a space, a name (whose first byte may be '=') up to '=', and a value in double
/// quotes, which it never holds, or up to a space or '>'. kNone when the text ends first.
std::size_t TagEnd(std::string_view text, std::size_t at) {
  const std::size_t size = text.size();
  std::size_t i = at + 1;
  while (i < size && text[i] != ' ' && text[i] != '>') ++i;
  while (i < size && text[i] == ' ') {
    if (++i < size && text[i] != '>') ++i;
    while (i < size && text[i] != '=' && text[i] != '>') ++i;
    if (i == size || text[i] == '>') break;
    if (++i < size && text[i] == '"') {
      i = text.find('"', i + 1);
      if (i == kNone) return kNone;
      ++i;
    } else {
      while (i < size && text[i] != ' ' && text[i] != '>') ++i;
    }
  }
  i = text.find('>', i < size ? i : size);
  return i == kNone ? kNone : i + 1;
}

/// TagEnd, quickly for the tags most are: without a '"', the first '>' ends a tag.
std::size_t QuickTagEnd(std::string_view text, std::size_t at) {
  const std::size_t close = text.find('>', at + 1);
  if (close == kNone) return kNone;
  if (std::memchr(text.data() + at, '"', close - at) == nullptr) return close + 1;
  return TagEnd(text, at);
}

/// Elements that make a link more than a label: blocks (headings, paragraphs, lists, tables, ...), and the elements
/// whose text is not shown as text. The name as written, in any letter case.
bool IsBlockName(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "address",  "article",    "aside",    "blockquote", "body",  "caption",   "center", "col",
      "colgroup", "dd",         "details",  "dialog",     "dir",   "div",       "dl",     "dt",
      "fieldset", "figcaption", "figure",   "footer",     "form",  "frameset",  "h1",     "h2",
      "h3",       "h4",         "h5",       "h6",         "head",  "header",    "hgroup", "hr",
      "html",     "iframe",     "li",       "listing",    "main",  "marquee",   "menu",   "nav",
      "noembed",  "noframes",   "noscript", "ol",         "p",     "plaintext", "pre",    "script",
      "section",  "select",     "style",    "summary",    "table", "tbody",     "td",     "template",
      "textarea", "tfoot",      "th",       "thead",      "title", "tr",        "ul",     "xmp"};
  if (name.size() > 10) return false;
  for (std::string_view block : kNames)
    if (EqualsIgnoringAsciiCase(name, block)) return true;
  return false;
}

/// Reads the content of a link's markup as the serializer writes it: `text` takes each byte of its visible text,
/// character references read ("&nbsp;" as a space), and may stop the reading by returning false; `image` takes the
/// markup of each IMG tag. False when it was stopped, or the link holds a block (IsBlockName).
template <typename Text, typename Image>
bool ReadLinkContent(std::string_view markup, Text&& text, Image&& image) {
  std::size_t at = markup.starts_with('<') ? QuickTagEnd(markup, 0) : 0;
  if (at == kNone) return false;
  while (at < markup.size()) {
    const char c = markup[at];
    if (c == '<') {
      if (markup.compare(at, 4, "<!--") == 0) {
        const std::size_t close = markup.find("-->", at + 4);
        if (close == kNone) return true;
        at = close + 3;
        continue;
      }
      const std::size_t end = QuickTagEnd(markup, at);
      if (end == kNone) return true;
      if (at + 1 < markup.size() && markup[at + 1] != '/') {
        std::size_t nameEnd = at + 1;
        while (nameEnd < end && markup[nameEnd] != ' ' && markup[nameEnd] != '>') ++nameEnd;
        const std::string_view name = markup.substr(at + 1, nameEnd - at - 1);
        if (IsBlockName(name)) return false;
        if (EqualsIgnoringAsciiCase(name, "img")) image(markup.substr(at, end - at));
      }
      at = end;
      continue;
    }
    char shown = c;
    std::size_t length = 1;
    if (c == '&') {
      static constexpr std::pair<std::string_view, char> kReferences[] = {
          {"&nbsp;", ' '}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
      for (const auto& [reference, character] : kReferences)
        if (markup.compare(at, reference.size(), reference) == 0) {
          shown = character;
          length = reference.size();
          break;
        }
    }
    if (!text(shown)) return false;
    at += length;
  }
  return true;
}

/// The word a marker stands for: ">next<" for the text "next".
std::string_view MarkerWord(std::string_view marker) {
  if (marker.starts_with('>')) marker.remove_prefix(1);
  if (marker.ends_with('<')) marker.remove_suffix(1);
  return marker;
}

/// Whether `folded` is the word of one of the markers.
bool IsMarkerWord(std::string_view folded, std::span<const std::string_view> markers) {
  for (std::string_view marker : markers)
    if (folded == MarkerWord(marker)) return true;
  return false;
}

}  // namespace

bool IsNavigationLink(std::string_view linkMarkup, std::span<const std::string_view> markers) {
  // Read in place rather than folded into a copy, as every link of a page is asked about. The reading stops at the
  // first byte of text that no marker's word goes on with, which for most links is their first.
  constexpr std::size_t kLongest = 32;
  char folded[kLongest];
  std::size_t length = 0;
  const bool whole = ReadLinkContent(
      linkMarkup,
      [&](char c) {
        if (c == ' ') return true;
        c = LowerAscii(c);
        if (length == kLongest) return false;
        folded[length++] = c;
        for (std::string_view marker : markers) {
          const std::string_view word = MarkerWord(marker);
          if (word.size() >= length && word.compare(0, length, folded, length) == 0) return true;
        }
        return false;
      },
      [](std::string_view) {});
  return whole && IsMarkerWord(std::string_view(folded, length), markers);
}

namespace {

// The serializer writes an attribute as ` name=value` or ` name="value"` (with &quot; and &amp; inside).
std::string_view AttributeInMarkup(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  std::string_view rest = tag.substr(at + key.size());
  if (rest.starts_with('"')) {
    rest.remove_prefix(1);
    return rest.substr(0, rest.find('"'));
  }
  return rest.substr(0, rest.find_first_of(" >"));
}

}  // namespace

bool IsNavigationImageLink(std::string_view linkMarkup, std::span<const std::string_view> markers) {
  // Only images and white space stand between the link's own tags.
  bool imageWord = false;
  const bool whole = ReadLinkContent(
      linkMarkup, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; },
      [&](std::string_view tag) {
        std::string folded;
        const std::string lowered = LowerAscii(tag);  // the alt text points into it
        for (char a : AttributeInMarkup(lowered, "alt"))
          if (a != ' ') folded += a;
        imageWord = imageWord || IsMarkerWord(folded, markers);
      });
  return whole && imageWord;
}

bool IsTextOrImageNavigationLink(std::string_view linkMarkup, std::span<const std::string_view> markers) {
  return IsNavigationLink(linkMarkup, markers) || IsNavigationImageLink(linkMarkup, markers);
}

void RemoveNavigationLinks(const std::vector<html::LinkElement>& links, std::string& target,
                           std::span<const std::string_view> markers) {
  // One scan for all of them: a page of thousands of Next links costs what a page of one does.
  std::vector<std::string_view> navigation;
  for (const html::LinkElement& link : links)
    if (IsNavigationLink(link.outerHtml, markers)) navigation.push_back(link.outerHtml);
  ReplaceEachOf(target, navigation, kRemovedLinkMark);
}

void RemoveResolvingNavigationLinks(const std::vector<html::LinkElement>& links, std::string& target,
                                    std::span<const std::string_view> markers) {
  // One scan for all of them, as RemoveNavigationLinks: a page of thousands of Next links costs what one does.
  std::vector<std::string_view> navigation;
  for (const html::LinkElement& link : links)
    if (IsTextOrImageNavigationLink(link.outerHtml, markers)) navigation.push_back(link.outerHtml);
  const bool removed = ReplaceEachOf(target, navigation, kRemovedLinkMark) > 0;
  if (removed) ReplaceAll(target, std::string("[") + std::string(kRemovedLinkMark) + "]", kRemovedLinkMark);
}

namespace {

/// The next '<', '>' or '"' at or after a place, sixteen bytes at a time where SSE2 is there: the bytes the
/// serializer's tags, and nothing else outside comments and raw text, are made of.
class MarkupBytes final {
 public:
  explicit MarkupBytes(std::string_view text) : text_(text) {}

  std::size_t Next(std::size_t from) {
    const char* const bytes = text_.data();
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i open = _mm_set1_epi8('<'), close = _mm_set1_epi8('>'), quote = _mm_set1_epi8('"');
    for (; from + 16 <= text_.size(); from += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
      const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, open), _mm_cmpeq_epi8(block, close)),
                                         _mm_cmpeq_epi8(block, quote));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found));
      if (mask != 0) return from + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    for (; from < text_.size(); ++from)
      if (bytes[from] == '<' || bytes[from] == '>' || bytes[from] == '"') return from;
    return kNone;
  }

 private:
  std::string_view text_;
};

/// The elements whose text the serializer writes raw; a rule in it is text.
bool IsRawTextName(std::string_view name) {
  static constexpr std::string_view kNames[] = {"STYLE", "SCRIPT", "XMP", "IFRAME", "NOEMBED", "NOFRAMES", "PLAINTEXT"};
  if (name.size() < 3 || name.size() > 9) return false;
  for (std::string_view raw : kNames)
    if (name == raw) return true;
  return false;
}

/// Where the raw text of the element `name` that starts at `from` ends: at the end tag the serializer wrote for
/// it, or at the end of the text for PLAINTEXT, which nothing ends.
std::size_t RawTextEnd(std::string_view text, std::size_t from, std::string_view name) {
  if (name == "PLAINTEXT") return kNone;
  const std::string endTag = "</" + std::string(name) + ">";
  const std::size_t first = FindText(text, endTag, from);
  if (name != "SCRIPT" || first == kNone) return first;
  // A script's text holds "</SCRIPT>" only where "<!--<script>" put the tokenizer in its double-escaped state,
  // which "<!--" must begin; there, the end tag is the first one the script's text before it leaves to end it.
  if (FindText(text.substr(0, first), "<!--", from) == kNone) return first;
  for (std::size_t at = first; at != kNone; at = FindText(text, endTag, at + 1))
    if (ScriptTextEndsItsBlock(text.substr(from, at - from))) return at;
  return first;
}

}  // namespace

void RemoveRules(std::string& pageBody) {
  // The serializer writes '<' outside tags only in comments, CDATA sections and raw text, and '>' outside them
  // only where a tag ends or a value in double quotes holds it: a tag without '"' ends at its first '>', and only
  // tags with one are read attribute by attribute.
  const std::string_view text = pageBody;
  MarkupBytes markup(text);
  std::vector<std::size_t> rules;
  std::size_t at = 0;
  while ((at = markup.Next(at)) != kNone) {
    if (text[at] != '<' || at + 1 == text.size()) {
      ++at;
      continue;
    }
    const char next = text[at + 1];
    if (at + 4 <= text.size() && text[at + 3] == '>' &&
        ((next == 'H' && text[at + 2] == 'R') || (next == 'h' && text[at + 2] == 'r') ||
         (next == 'H' && text[at + 2] == 'r'))) {
      rules.push_back(at);
      at += 4;
      continue;
    }
    if (next == '!') {
      const bool comment = text.compare(at, 4, "<!--") == 0;
      if (!comment && text.compare(at, 9, "<![CDATA[") != 0) {
        ++at;
        continue;
      }
      const std::size_t end = comment ? FindText(text, "-->", at + 4) : FindText(text, "]]>", at + 9);
      if (end == kNone) break;
      at = end + 3;
      continue;
    }
    if (!IsAsciiAlpha(next) && next != '/') {
      ++at;
      continue;
    }
    std::size_t end = at + 1;
    while ((end = markup.Next(end)) != kNone && text[end] == '<') ++end;
    if (end == kNone) break;
    end = text[end] == '"' ? TagEnd(text, at) : end + 1;
    if (end == kNone) break;
    if (next != '/') {
      std::size_t nameEnd = at + 1;
      while (nameEnd < end && text[nameEnd] != ' ' && text[nameEnd] != '>') ++nameEnd;
      const std::string_view name = text.substr(at + 1, nameEnd - at - 1);
      if (IsRawTextName(name)) end = RawTextEnd(text, end, name);
      if (end == kNone) break;
    }
    at = end;
  }
  if (rules.empty()) return;
  std::size_t to = rules.front();
  for (std::size_t k = 0; k < rules.size(); ++k) {
    const std::size_t from = rules[k] + 4, end = k + 1 < rules.size() ? rules[k + 1] : pageBody.size();
    std::memmove(pageBody.data() + to, pageBody.data() + from, end - from);
    to += end - from;
  }
  pageBody.resize(to);
}

namespace {

bool InSeparatorRun(char c) { return c == ' ' || c == '|' || c == '\0'; }

}  // namespace

void RemoveEmptySeparators(std::string& mergedBody) {
  if (mergedBody.find(kRemovedLinkMark) == std::string::npos) return;
  std::string out;
  out.reserve(mergedBody.size());
  SeparatorCleaner cleaner;
  cleaner.Feed(mergedBody, out);
  cleaner.Finish(out);
  mergedBody = std::move(out);
}

void SeparatorCleaner::Feed(std::string_view text, std::string& out) {
  // Only runs that hold a mark change: find the marks, and copy everything between their runs as it is. A run
  // that reaches the end of the text waits for the next piece, which goes on with it: a run of megabytes fed in
  // small pieces is read once, not once a piece.
  if (!run_.empty()) {
    std::size_t at = 0;
    while (at < text.size() && InSeparatorRun(text[at])) {
      runHasMark_ = runHasMark_ || text[at] == '\0';
      ++at;
    }
    run_.append(text.substr(0, at));
    if (at == text.size()) return;
    FlushRun(out);
    text.remove_prefix(at);
  }
  std::size_t from = 0;
  for (;;) {
    const void* found = std::memchr(text.data() + from, '\0', text.size() - from);
    if (found == nullptr) {
      // No mark in the rest; a run at its end may still meet one in the next piece.
      std::size_t tail = text.size();
      while (tail > from && InSeparatorRun(text[tail - 1])) --tail;
      out.append(text, from, tail - from);
      run_.assign(text.substr(tail));
      runHasMark_ = false;
      return;
    }
    const std::size_t mark = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    std::size_t start = mark, end = mark;
    while (start > from && InSeparatorRun(text[start - 1])) --start;
    while (end < text.size() && InSeparatorRun(text[end])) ++end;
    out.append(text, from, start - from);
    if (end == text.size()) {
      run_.assign(text.substr(start));
      runHasMark_ = true;
      return;
    }
    run_.assign(text.substr(start, end - start));
    runHasMark_ = true;
    FlushRun(out);
    from = end;
  }
}

void SeparatorCleaner::Finish(std::string& out) { FlushRun(out); }

void SeparatorCleaner::FlushRun(std::string& out) {
  if (runHasMark_) {
    RemoveAll(run_, kRemovedLinkMark);
    for (std::string_view pattern : kEmptySeparators) RemoveAll(run_, pattern);
  }
  out += run_;
  run_.clear();
  runHasMark_ = false;
}

std::string FinalCleanup(std::string text) {
  for (std::string_view pattern : kFinalCleanupPatterns) RemoveAll(text, pattern);
  return text;
}

}  // namespace kestrane
