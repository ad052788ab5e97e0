// The scan's tokenizer: tags, attributes, comments, raw text and script data, read the way gumbo's tokenizer reads
// them, and handed to the tree rules.

#include "engine/html/internal/depth_scan_model.h"
#include "engine/html/script_text.h"

namespace kestrane::html::scan {

/// The key of a formatting start tag whose attributes were just read: the parser takes two such elements for
/// identical when they have the same name and the same attributes, in any order, the first of duplicates counting.
std::int32_t DepthScan::FormattingKey(std::uint32_t name) {
  if (!formattingAttributesPlain_) return -1;
  if (formattingAttributes_.empty()) return static_cast<std::int32_t>(name);  // the keys of tags without attributes
  for (auto& [attribute, value] : formattingAttributes_) {
    for (char& c : attribute) c = AsciiLower(c);
  }
  std::stable_sort(formattingAttributes_.begin(), formattingAttributes_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  keyBuffer_.assign(kNames[name].text);
  std::string_view previous;
  for (std::size_t i = 0; i < formattingAttributes_.size(); ++i) {
    const auto& [attribute, value] = formattingAttributes_[i];
    if (i > 0 && attribute == previous) continue;
    previous = attribute;
    keyBuffer_ += '\0';
    keyBuffer_ += attribute;
    keyBuffer_ += '\0';
    keyBuffer_ += value;
  }
  const auto [found, added] = keys_.emplace(keyBuffer_, static_cast<std::int32_t>(kKnownNameCount + keys_.size()));
  if (added) lastOfListKey_.push_back(-1);
  return found->second;
}

std::uint32_t DepthScan::Intern(std::string_view name) {
  nameBuffer_.assign(name);
  const auto found = names_.find(nameBuffer_);
  if (found != names_.end()) return found->second;
  const auto id = static_cast<std::uint32_t>(lastOfKey_.size() / kNamespaceCount);
  names_.emplace(nameBuffer_, id);
  lastOfKey_.resize(lastOfKey_.size() + kNamespaceCount, -1);
  const auto* known = std::find(std::begin(kOtherGumboTags), std::end(kOtherGumboTags), name);
  gumboKnows_.push_back(known != std::end(kOtherGumboTags));
  return id;
}

/// Reads attributes from i to the end of the tag, as the tokenizer does; false when the text ends first (the
/// tokenizer then drops the tag, having read its attributes all the same).
bool DepthScan::SkipToTagEnd(std::size_t& i, Tag* tag) {
  std::size_t attributes = 0;
  const bool complete = ReadAttributes(i, tag, attributes);
  result_.mostAttributes = std::max(result_.mostAttributes, attributes);
  return complete;
}

bool DepthScan::ReadAttributes(std::size_t& i, Tag* tag, std::size_t& attributes) {
  const std::size_t n = text_.size();
  bool firstType = true;
  bool firstEncoding = true;
  while (true) {
    while (i < n && IsTagSpace(text_[i])) ++i;
    if (i >= n) return false;
    if (text_[i] == '>') {
      ++i;
      return true;
    }
    if (text_[i] == '/') {
      ++i;
      if (i < n && text_[i] == '>') {
        if (tag != nullptr) tag->selfClosing = true;
        ++i;
        return true;
      }
      continue;
    }
    // An attribute name; its first character may be '='.
    ++attributes;
    const std::size_t nameStart = i;
    ++i;
    while (i < n && !EndsTagName(text_[i]) && text_[i] != '=') ++i;
    const std::string_view attribute = text_.substr(nameStart, i - nameStart);
    while (i < n && IsTagSpace(text_[i])) ++i;
    if (i >= n) return false;
    std::string_view value;
    if (text_[i] == '=') {
      ++i;
      while (i < n && IsTagSpace(text_[i])) ++i;
      if (i >= n) return false;
      if (text_[i] == '"' || text_[i] == '\'') {
        const std::size_t close = text_.find(text_[i], i + 1);
        if (close == std::string_view::npos) return false;
        value = text_.substr(i + 1, close - i - 1);
        i = close + 1;
      } else if (text_[i] != '>') {
        const std::size_t valueStart = i;
        while (i < n && !IsTagSpace(text_[i]) && text_[i] != '>') ++i;
        value = text_.substr(valueStart, i - valueStart);
      }
    }
    if (tag == nullptr) continue;
    if (tag->name < kKnownNameCount && (kNames[tag->name].traits & kFormatting) != 0) {
      // Character references, carriage returns and NULs read differently in gumbo: such values cannot be compared.
      const bool plain = value.find_first_of(std::string_view("&\r\0", 3)) == std::string_view::npos &&
                         attribute.find('\0') == std::string_view::npos;
      formattingAttributes_.emplace_back(std::string(attribute), plain ? value : std::string_view());
      formattingAttributesPlain_ = formattingAttributesPlain_ && plain;
    }
    if (tag->name == kFont &&
        (EqualsIgnoringAsciiCase(attribute, "color") || EqualsIgnoringAsciiCase(attribute, "face") ||
         EqualsIgnoringAsciiCase(attribute, "size"))) {
      tag->fontBreaksOut = true;
    } else if (tag->name == kAnnotationXml && firstEncoding && EqualsIgnoringAsciiCase(attribute, "encoding")) {
      firstEncoding = false;
      tag->htmlEncoding =
          EqualsIgnoringAsciiCase(value, "text/html") || EqualsIgnoringAsciiCase(value, "application/xhtml+xml");
    } else if (tag->name == kInput && firstType && EqualsIgnoringAsciiCase(attribute, "type")) {
      firstType = false;
      tag->hiddenInput = EqualsIgnoringAsciiCase(value, "hidden");
    }
  }
}

bool DepthScan::ReadTag(bool end) {
  const std::size_t n = text_.size();
  std::size_t i = pos_ + (end ? 2 : 1);
  const std::size_t nameStart = i;
  while (i < n && !EndsTagName(text_[i])) ++i;
  if (i >= n) return false;
  std::string lowered(text_.substr(nameStart, i - nameStart));
  for (char& c : lowered) c = AsciiLower(c);
  // Gumbo matches an end tag to an open element by their names in the text, with strncasecmp: two names of the same
  // length are one name once they agree up to a NUL, whatever follows it. An end tag's name there is all its text
  // between "</" and ">".
  const std::size_t nul = lowered.find('\0');
  const auto sameUpToNul = [](std::string& name) {
    const std::size_t at = name.find('\0');
    if (at != std::string::npos) std::fill(name.begin() + static_cast<std::ptrdiff_t>(at), name.end(), '\0');
  };
  sameUpToNul(lowered);
  Tag tag;
  tag.name = Intern(lowered);
  tag.nameAlone = text_[i] == '>';
  formattingAttributes_.clear();
  formattingAttributesPlain_ = true;
  if (!SkipToTagEnd(i, &tag)) return false;
  if (SwallowsIn(pos_, i)) {  // gumbo may read the tag otherwise, past a closing quote or its end
    GiveUp();
    return true;
  }
  if (end && nul != std::string::npos && i > nameStart && text_[i - 1] == '>') {
    std::string whole(text_.substr(nameStart, i - 1 - nameStart));
    for (char& c : whole) c = AsciiLower(c);
    sameUpToNul(whole);
    tag.name = Intern(whole);
    tag.nameAlone = true;  // the whole text is the name gumbo compares
  }
  const bool formatting = tag.name < kKnownNameCount && (kNames[tag.name].traits & kFormatting) != 0;
  if (!end && formatting) tag.key = FormattingKey(tag.name);
  pos_ = i;
  if (end) {
    EndTag(tag);
  } else {
    StartTag(tag);
  }
  return true;
}

void DepthScan::SkipUntil(std::string_view terminator) {
  const std::size_t found = text_.find(terminator, pos_);
  pos_ = found == std::string_view::npos ? text_.size() : found + terminator.size();
}

void DepthScan::SkipComment() {
  // pos_ is at "<!--". The comment ends at the first '>' after "--", the opening dashes included, so "<!-->" and
  // "<!--->" are whole comments; or after "--!" when both dashes come after the opening: "<!--!>" and "<!---!>"
  // go on.
  const std::size_t n = text_.size();
  for (std::size_t i = pos_ + 4; i < n; ++i) {
    if (text_[i] != '>') continue;
    if (text_[i - 1] == '-' && text_[i - 2] == '-') {
      pos_ = i + 1;
      return;
    }
    if (i >= pos_ + 7 && text_[i - 1] == '!' && text_[i - 2] == '-' && text_[i - 3] == '-') {
      pos_ = i + 1;
      return;
    }
  }
  pos_ = n;
}

/// True when an end tag for name starts at i ("</name" and then a character that ends a tag name); if so, moves
/// past it.
bool DepthScan::SkipEndTagAt(std::size_t i, std::string_view name) {
  const std::size_t n = text_.size();
  if (i + 2 + name.size() >= n || text_[i] != '<' || text_[i + 1] != '/') return false;
  if (!EqualsIgnoringAsciiCase(text_.substr(i + 2, name.size()), name)) return false;
  std::size_t after = i + 2 + name.size();
  if (!EndsTagName(text_[after])) return false;
  if (!SkipToTagEnd(after, nullptr)) {
    pos_ = n;
    return true;
  }
  pos_ = after;
  return true;
}

void DepthScan::SkipRawText(std::string_view name) {
  for (std::size_t i = text_.find("</", pos_); i != std::string_view::npos; i = text_.find("</", i + 1)) {
    if (SkipEndTagAt(i, name)) return;
  }
  pos_ = text_.size();
}

void DepthScan::SkipScriptData() {
  // The element ends at the end tag that the tokenizer's script data states end it with, as for a script's text
  // written into a SCRIPT block.
  const std::size_t end = ScriptDataEnd(text_.substr(pos_));
  if (end == std::string_view::npos || !SkipEndTagAt(pos_ + end, "script")) pos_ = text_.size();
}

/// Where the last "<frameset" of the text starts, in any case; npos for none.
std::size_t DepthScan::LastFramesetTag() const {
  constexpr std::string_view kOpen = "<frameset";
  for (std::size_t end = text_.size(); end > 0;) {
    const std::size_t i = text_.rfind('<', end - 1);
    if (i == std::string_view::npos) break;
    if (EqualsIgnoringAsciiCase(text_.substr(i, kOpen.size()), kOpen)) return i;
    end = i;
  }
  return std::string_view::npos;
}

/// Reads the tags from i to the end of the text for their attributes alone, for when the model has lost track of the
/// parser; the content of raw text elements is skipped by their names.
void DepthScan::CountAttributesFrom(std::size_t i) {
  const std::size_t n = text_.size();
  const std::size_t saved = pos_;
  while ((i = text_.find('<', i)) != std::string_view::npos && i + 2 < n) {
    if (text_.compare(i, 4, "<!--") == 0) {
      pos_ = i;
      SkipComment();
      i = pos_;
      continue;
    }
    const bool end = text_[i + 1] == '/';
    std::size_t j = i + (end ? 2 : 1);
    if (!IsAsciiAlpha(text_[j])) {
      ++i;
      continue;
    }
    const std::size_t nameStart = j;
    while (j < n && !EndsTagName(text_[j])) ++j;
    std::string name(text_.substr(nameStart, j - nameStart));
    for (char& c : name) c = AsciiLower(c);
    if (!SkipToTagEnd(j, nullptr)) break;
    i = j;
    if (end) continue;
    pos_ = i;
    if (name == "plaintext") break;
    if (name == "script") {
      SkipScriptData();
    } else if (name == "style" || name == "xmp" || name == "iframe" || name == "noembed" || name == "noframes" ||
               name == "textarea" || name == "title") {
      SkipRawText(name);
    }
    i = pos_;
  }
  pos_ = saved;
}

/// Skips the text of the raw text element whose start tag was just read, if any.
void DepthScan::SkipPendingText() {
  if (pendingText_ == TextKind::None) return;
  const std::size_t start = pos_;
  pendingText_ == TextKind::ScriptData ? SkipScriptData() : SkipRawText(kNames[pendingTextName_].text);
  // Character references are read in the text of title and textarea, and in the end tag's attributes.
  const bool swallowed = pendingText_ == TextKind::RawText && SwallowsIn(start, pos_);
  pendingText_ = TextKind::None;
  const bool reset = resetAfterText_;
  resetAfterText_ = false;
  if (swallowed)
    GiveUp();
  else if (reset)
    Reset();
}

MarkupScan DepthScan::Run() {
  FindSwallowingReferences();
  while (pos_ < text_.size()) {
    if (StopsAtTheLimit()) break;
    if (phase_ == Phase::Done) {
      if (!ReadPastLostTrack()) break;
      continue;
    }
    if (!ReadToken()) break;
  }
  result_.depth = static_cast<std::size_t>(maxDepth_);
  return std::move(result_);
}

/// Whether the scan stops here, its estimate past stopAbove_. A frameset start tag takes the place of the body and
/// of all counted in it while the frameset-ok flag may be on: past the limit the scan reads on while one may follow,
/// up to twice the limit.
bool DepthScan::StopsAtTheLimit() {
  const auto depth = static_cast<std::size_t>(maxDepth_);
  if (depth <= stopAbove_) return false;
  if (phase_ == Phase::Frameset || framesetOk_ == Tristate::No) return true;
  if (!framesetFound_) {
    lastFrameset_ = LastFramesetTag();
    framesetFound_ = true;
  }
  if (lastFrameset_ == std::string_view::npos || lastFrameset_ < pos_) return true;
  const std::size_t budget = stopAbove_ > SIZE_MAX / 2 ? SIZE_MAX : 2 * stopAbove_;
  if (depth > budget) {
    result_.buildsPastBudget = true;
    GiveUp();
    return true;
  }
  return false;
}

/// Once the model has lost track of the parser: reads the rest of the text for its attributes, then goes from one
/// CDATA section to the next, since past that point any of them may be one gumbo trips on. False at the end.
bool DepthScan::ReadPastLostTrack() {
  if (!lostTrack_) return false;
  if (!countedRest_) CountAttributesFrom(pos_);
  countedRest_ = true;
  const std::size_t cdata = text_.find("<![CDATA[", pos_);
  if (cdata == std::string_view::npos) return false;
  pos_ = cdata;
  SkipUntil("]]>");
  result_.cdataInTables.emplace_back(cdata, pos_);
  return true;
}

/// Reads the text up to the next '<', and the markup there; false when the scan ends.
bool DepthScan::ReadToken() {
  const std::size_t n = text_.size();
  const std::size_t lt = text_.find('<', pos_);
  if (lt == std::string_view::npos) {
    Text(pos_, n);
    return false;
  }
  if (lt > pos_) Text(pos_, lt);
  if (SwallowsIn(pos_, lt)) {  // the '<' may be passed over
    pos_ = lt;
    GiveUp();
    return true;
  }
  pos_ = lt;
  const char next = lt + 1 < n ? text_[lt + 1] : '\0';
  if (IsAsciiAlpha(next)) {
    if (!ReadTag(false)) return false;
    SkipPendingText();
  } else if (next == '/') {
    return ReadEndTagOpen(lt);
  } else if (next == '!') {
    ReadMarkupDeclaration(lt);
  } else if (next == '?') {
    SkipUntil(">");
  } else {
    Text(lt, lt + 1);
    pos_ = lt + 1;
  }
  return true;
}

/// The markup at "</": an end tag, "</>", or a bogus comment; false when the scan ends.
bool DepthScan::ReadEndTagOpen(std::size_t lt) {
  const std::size_t n = text_.size();
  const char after = lt + 2 < n ? text_[lt + 2] : '\0';
  if (IsAsciiAlpha(after)) return ReadTag(true);
  if (after == '>') {
    pos_ = lt + 3;
    return ReadAfterEmptyEndTag();
  }
  if (lt + 2 >= n) {
    Text(lt, n);
    return false;
  }
  SkipUntil(">");
  return true;
}

/// Gumbo takes the original text of the token right after "</>" to start there, so that tag's name reads wrong
/// where it compares names, in foreign content: such an end tag is lost, and a foreign element from such a start
/// tag is never closed by its own end tag. False when the scan ends.
bool DepthScan::ReadAfterEmptyEndTag() {
  const std::size_t n = text_.size();
  if (text_.compare(pos_, 2, "</") == 0 && pos_ + 2 < n && IsAsciiAlpha(text_[pos_ + 2])) {
    endTagMayBeLost_ = true;
    const bool read = ReadTag(true);
    endTagMayBeLost_ = false;
    return read;
  }
  if (pos_ + 1 < n && text_[pos_] == '<' && IsAsciiAlpha(text_[pos_ + 1])) {
    nameLost_ = true;
    const bool read = ReadTag(false);
    nameLost_ = false;
    if (!read) return false;
    SkipPendingText();
  }
  return true;
}

/// The markup at "<!": a comment, a CDATA section, a doctype or a bogus comment.
void DepthScan::ReadMarkupDeclaration(std::size_t lt) {
  if (text_.compare(lt, 4, "<!--") == 0) {
    SkipComment();
  } else if (text_.compare(lt, 9, "<![CDATA[") == 0) {
    ReadCdata(lt);
  } else {
    SkipUntil(">");
    if (!sawContent_) ReadDoctype(lt + 2);
  }
}

void DepthScan::ReadCdata(std::size_t lt) {
  const Entry* current = AdjustedCurrentNode();
  const bool namespaceCertain = NamespaceIsCertain();
  if (namespaceCertain && (current == nullptr || current->ns == kHtmlNs)) {
    SkipUntil(">");  // a bogus comment in HTML content
    return;
  }
  // A CDATA section: its text goes to the insertion mode's rules when the current node is an integration point, and
  // gumbo's table rules cannot take it.
  Mode mode;
  const bool modeCertain = ModeIsCertain(mode);
  const bool integrationPoint =
      !namespaceCertain || (current->bits & (kHtmlIntegrationPoint | kMathTextIntegrationPoint)) != 0;
  const bool tableMode =
      !modeCertain || mode == Mode::Table || mode == Mode::TableBody || mode == Mode::Row || mode == Mode::ColumnGroup;
  SkipUntil("]]>");
  if (integrationPoint && tableMode) result_.cdataInTables.emplace_back(lt, pos_);
  // Its text, if not all white space, turns the frameset-ok flag off.
  const std::size_t textEnd = text_.compare(pos_ - 3, 3, "]]>") == 0 ? pos_ - 3 : pos_;
  bool blank = true;
  for (std::size_t i = lt + 9; i < textEnd && blank; ++i) blank = IsTagSpace(text_[i]);
  if (!blank && framesetOk_ != Tristate::No) framesetOk_ = namespaceCertain ? Tristate::No : Tristate::Maybe;
  if (!namespaceCertain) Reset();
}

/// A doctype (or bogus comment) before any content, from `start` past "<!" to the '>' just skipped: only
/// <!DOCTYPE html> with nothing after the name leaves quirks mode out for sure.
void DepthScan::ReadDoctype(std::size_t start) {
  std::string_view doctype = text_.substr(start, pos_ - 1 - start);
  noQuirks_ = false;
  if (doctype.size() > 7 && EqualsIgnoringAsciiCase(doctype.substr(0, 7), "doctype") && IsTagSpace(doctype[7])) {
    doctype.remove_prefix(8);
    while (!doctype.empty() && IsTagSpace(doctype.front())) doctype.remove_prefix(1);
    while (!doctype.empty() && IsTagSpace(doctype.back())) doctype.remove_suffix(1);
    noQuirks_ = EqualsIgnoringAsciiCase(doctype, "html");
  }
}

}  // namespace kestrane::html::scan
