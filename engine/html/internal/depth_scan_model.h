#pragma once

/// The model of gumbo's tree builder that the depth scan runs: element traits, the stack, the list of active
/// formatting elements and the insertion modes. Shared by the scan's tokenizer and its tree rules; nothing outside
/// the scan uses it.

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/html/internal/depth_scan.h"

// The scan runs a small model of the HTML tree builder over a light tokenizer. Its stack holds the elements it is
// sure the real parser has open. Where the model cannot tell what the parser did (misnested formatting, an
// implicit close it may or may not make), it pops at least as much as the parser would and leaves a "phantom"
// entry: zero or more unknown elements that add no depth. Decisions that might depend on what a phantom holds take
// the branch that pops more; so the model never keeps an element the parser has closed.
//
// The parser can also make an element shallower after the fact: the adoption agency moves a special element (and
// its subtree) out from under a formatting element and the plain elements between them, and leaves a copy of the
// formatting element at the foot of the special element's children, where it can start the same move one level
// up. So the depth counted for an element is a lower bound on its final depth: special elements always count, and
// a plain element counts below a special one only when no formatting element sits under it in their run of plain
// elements, nor in any run further down (which could send such a copy up).
//
// Small pages also build deep trees through the list of active formatting elements: the parser reopens the closed
// elements at its end before text and most start tags, and the adoption agency leaves a copy of a formatting
// element inside the block it moves. So the model follows the last entries of that list exactly (markers, and
// elements with a key for their name and attributes, for the clause that keeps no more than three identical ones,
// each open on its stack, closed or maybe open) and knows nothing of the entries before them; what it cannot
// follow joins those. When the list and the stack above the formatting element are known, the adoption agency is
// made on the model's stack as on the parser's; otherwise the model pops to a phantom as before.
//
// Each stack entry carries the index of the nearest entry of each kind that matters (special element, scope
// boundary, table context, phantom, ...), and each tag name the index of its nearest entry, so that every
// decision is O(1); pops are paid for by pushes, and the whole scan is linear in the text, but for the elements it
// reopens, which it stops doing one by one past a few per byte of text.

namespace kestrane::html::scan {

// Traits of HTML elements, as gumbo 0.10.1 treats them (measured: MAIN is not special there, SEARCH and DIALOG
// are ordinary elements, MENUITEM is void).
enum Trait : std::uint32_t {
  kSpecial = 1u << 0,
  kAddressDivP = 1u << 1,  // special, but a LI or DD/DT start tag looks past them
  kScope = 1u << 2,        // ends "in scope" searches
  kButtonScope = 1u << 3,  // ends "in button scope" searches too
  kListScope = 1u << 4,    // ends "in list item scope" searches too
  kTableScope = 1u << 5,   // ends "in table scope" searches, and is a table context
  kModeSetter = 1u << 6,   // decides the insertion mode when it is the nearest such element
  kMarker = 1u << 7,       // puts a marker in the list of active formatting elements
  kFormatting = 1u << 8,
  kVoid = 1u << 9,         // never pushed
  kClosesP = 1u << 10,     // a plain block: its start tag closes a P, then it is pushed
  kScopedEnd = 1u << 11,   // its end tag pops to it when it is in scope, past special elements
  kBreakout = 1u << 12,    // its start tag leaves SVG and MathML
  kTableish = 1u << 13,    // content given to it is fostered out of the table
  kImpliedEnd = 1u << 14,  // closed by "generate implied end tags"
  kRawText = 1u << 15,     // its content is read as text up to its end tag
};

#define KESTRANE_SCAN_NAMES(X)                                                                                         \
  X(A, "a", kFormatting)                                                                                               \
  X(Address, "address", kSpecial | kAddressDivP | kClosesP | kScopedEnd)                                               \
  X(AnnotationXml, "annotation-xml", 0)                                                                                \
  X(Applet, "applet", kSpecial | kScope | kButtonScope | kListScope | kMarker)                                         \
  X(Area, "area", kVoid)                                                                                               \
  X(Article, "article", kSpecial | kClosesP | kScopedEnd)                                                              \
  X(Aside, "aside", kSpecial | kClosesP | kScopedEnd)                                                                  \
  X(B, "b", kFormatting | kBreakout)                                                                                   \
  X(Base, "base", kVoid)                                                                                               \
  X(Basefont, "basefont", kVoid)                                                                                       \
  X(Bgsound, "bgsound", kVoid)                                                                                         \
  X(Big, "big", kFormatting | kBreakout)                                                                               \
  X(Blockquote, "blockquote", kSpecial | kClosesP | kScopedEnd | kBreakout)                                            \
  X(Body, "body", kBreakout)                                                                                           \
  X(Br, "br", kVoid | kBreakout)                                                                                       \
  X(Button, "button", kSpecial | kButtonScope | kScopedEnd)                                                            \
  X(Caption, "caption", kSpecial | kScope | kButtonScope | kListScope | kModeSetter | kMarker)                         \
  X(Center, "center", kSpecial | kClosesP | kScopedEnd | kBreakout)                                                    \
  X(Code, "code", kFormatting | kBreakout)                                                                             \
  X(Col, "col", kVoid)                                                                                                 \
  X(Colgroup, "colgroup", kSpecial | kModeSetter)                                                                      \
  X(Dd, "dd", kSpecial | kBreakout | kImpliedEnd)                                                                      \
  X(Desc, "desc", 0)                                                                                                   \
  X(Details, "details", kSpecial | kClosesP | kScopedEnd)                                                              \
  X(Dir, "dir", kSpecial | kClosesP | kScopedEnd)                                                                      \
  X(Div, "div", kSpecial | kAddressDivP | kClosesP | kScopedEnd | kBreakout)                                           \
  X(Dl, "dl", kSpecial | kClosesP | kScopedEnd | kBreakout)                                                            \
  X(Dt, "dt", kSpecial | kBreakout | kImpliedEnd)                                                                      \
  X(Em, "em", kFormatting | kBreakout)                                                                                 \
  X(Embed, "embed", kVoid | kBreakout)                                                                                 \
  X(Fieldset, "fieldset", kSpecial | kClosesP | kScopedEnd)                                                            \
  X(Figcaption, "figcaption", kSpecial | kClosesP | kScopedEnd)                                                        \
  X(Figure, "figure", kSpecial | kClosesP | kScopedEnd)                                                                \
  X(Font, "font", kFormatting)                                                                                         \
  X(Footer, "footer", kSpecial | kClosesP | kScopedEnd)                                                                \
  X(ForeignObject, "foreignobject", 0)                                                                                 \
  X(Form, "form", kSpecial)                                                                                            \
  X(Frame, "frame", kVoid)                                                                                             \
  X(Frameset, "frameset", kSpecial)                                                                                    \
  X(H1, "h1", kSpecial | kBreakout)                                                                                    \
  X(H2, "h2", kSpecial | kBreakout)                                                                                    \
  X(H3, "h3", kSpecial | kBreakout)                                                                                    \
  X(H4, "h4", kSpecial | kBreakout)                                                                                    \
  X(H5, "h5", kSpecial | kBreakout)                                                                                    \
  X(H6, "h6", kSpecial | kBreakout)                                                                                    \
  X(Head, "head", kBreakout)                                                                                           \
  X(Header, "header", kSpecial | kClosesP | kScopedEnd)                                                                \
  X(Hgroup, "hgroup", kSpecial | kClosesP | kScopedEnd)                                                                \
  X(Hr, "hr", kVoid | kBreakout)                                                                                       \
  X(Html, "html", 0)                                                                                                   \
  X(I, "i", kFormatting | kBreakout)                                                                                   \
  X(Iframe, "iframe", kRawText)                                                                                        \
  X(Image, "image", kVoid)                                                                                             \
  X(Img, "img", kVoid | kBreakout)                                                                                     \
  X(Input, "input", kVoid)                                                                                             \
  X(Isindex, "isindex", kVoid)                                                                                         \
  X(Keygen, "keygen", kVoid)                                                                                           \
  X(Li, "li", kSpecial | kBreakout | kImpliedEnd)                                                                      \
  X(Link, "link", kVoid)                                                                                               \
  X(Listing, "listing", kSpecial | kScopedEnd | kBreakout)                                                             \
  X(Main, "main", kClosesP | kScopedEnd)                                                                               \
  X(Malignmark, "malignmark", 0)                                                                                       \
  X(Marquee, "marquee", kSpecial | kScope | kButtonScope | kListScope | kMarker)                                       \
  X(Math, "math", 0)                                                                                                   \
  X(Menu, "menu", kSpecial | kClosesP | kScopedEnd | kBreakout)                                                        \
  X(Menuitem, "menuitem", kVoid)                                                                                       \
  X(Meta, "meta", kVoid | kBreakout)                                                                                   \
  X(Mglyph, "mglyph", 0)                                                                                               \
  X(Mi, "mi", 0)                                                                                                       \
  X(Mn, "mn", 0)                                                                                                       \
  X(Mo, "mo", 0)                                                                                                       \
  X(Ms, "ms", 0)                                                                                                       \
  X(Mtext, "mtext", 0)                                                                                                 \
  X(Nav, "nav", kSpecial | kClosesP | kScopedEnd)                                                                      \
  X(Nobr, "nobr", kFormatting | kBreakout)                                                                             \
  X(Noembed, "noembed", kRawText)                                                                                      \
  X(Noframes, "noframes", kRawText)                                                                                    \
  X(Noscript, "noscript", kSpecial)                                                                                    \
  X(Object, "object", kSpecial | kScope | kButtonScope | kListScope | kMarker)                                         \
  X(Ol, "ol", kSpecial | kClosesP | kScopedEnd | kBreakout | kListScope)                                               \
  X(Optgroup, "optgroup", kImpliedEnd)                                                                                 \
  X(Option, "option", kImpliedEnd)                                                                                     \
  X(P, "p", kSpecial | kAddressDivP | kClosesP | kBreakout | kImpliedEnd)                                              \
  X(Param, "param", kVoid)                                                                                             \
  X(Plaintext, "plaintext", kRawText)                                                                                  \
  X(Pre, "pre", kSpecial | kScopedEnd | kBreakout)                                                                     \
  X(Rb, "rb", kImpliedEnd)                                                                                             \
  X(Rp, "rp", kImpliedEnd)                                                                                             \
  X(Rt, "rt", kImpliedEnd)                                                                                             \
  X(Rtc, "rtc", kImpliedEnd)                                                                                           \
  X(Ruby, "ruby", kBreakout)                                                                                           \
  X(S, "s", kFormatting | kBreakout)                                                                                   \
  X(Script, "script", kRawText)                                                                                        \
  X(Section, "section", kSpecial | kClosesP | kScopedEnd)                                                              \
  X(Select, "select", kSpecial | kModeSetter)                                                                          \
  X(Small, "small", kFormatting | kBreakout)                                                                           \
  X(Source, "source", kVoid)                                                                                           \
  X(Span, "span", kBreakout)                                                                                           \
  X(Strike, "strike", kFormatting | kBreakout)                                                                         \
  X(Strong, "strong", kFormatting | kBreakout)                                                                         \
  X(Style, "style", kRawText)                                                                                          \
  X(Sub, "sub", kBreakout)                                                                                             \
  X(Summary, "summary", kSpecial | kClosesP | kScopedEnd)                                                              \
  X(Sup, "sup", kBreakout)                                                                                             \
  X(Svg, "svg", 0)                                                                                                     \
  X(Table, "table", kSpecial | kScope | kButtonScope | kListScope | kTableScope | kModeSetter | kBreakout | kTableish) \
  X(Tbody, "tbody", kSpecial | kModeSetter | kTableish)                                                                \
  X(Td, "td", kSpecial | kScope | kButtonScope | kListScope | kModeSetter | kMarker)                                   \
  X(Template, "template", kSpecial | kScope | kButtonScope | kListScope | kTableScope | kModeSetter | kMarker)         \
  X(Textarea, "textarea", kRawText)                                                                                    \
  X(Tfoot, "tfoot", kSpecial | kModeSetter | kTableish)                                                                \
  X(Th, "th", kSpecial | kScope | kButtonScope | kListScope | kModeSetter | kMarker)                                   \
  X(Thead, "thead", kSpecial | kModeSetter | kTableish)                                                                \
  X(Title, "title", kRawText)                                                                                          \
  X(Tr, "tr", kSpecial | kModeSetter | kTableish)                                                                      \
  X(Track, "track", kVoid)                                                                                             \
  X(Tt, "tt", kFormatting | kBreakout)                                                                                 \
  X(U, "u", kFormatting | kBreakout)                                                                                   \
  X(Ul, "ul", kSpecial | kClosesP | kScopedEnd | kBreakout | kListScope)                                               \
  X(Var, "var", kBreakout)                                                                                             \
  X(Wbr, "wbr", kVoid)                                                                                                 \
  X(Xmp, "xmp", kRawText)

enum Name : std::uint32_t {
  kNoName = 0,  // phantom entries
#define KESTRANE_SCAN_ENUM(id, text, traits) k##id,
  KESTRANE_SCAN_NAMES(KESTRANE_SCAN_ENUM)
#undef KESTRANE_SCAN_ENUM
      kKnownNameCount
};

struct NameInfo {
  std::string_view text;
  std::uint32_t traits;
};

constexpr NameInfo kNames[kKnownNameCount] = {{"", 0},
#define KESTRANE_SCAN_INFO(id, text, traits) {text, traits},
                                              KESTRANE_SCAN_NAMES(KESTRANE_SCAN_INFO)
#undef KESTRANE_SCAN_INFO
};

// Tags gumbo knows besides those above. It compares tags, not names, when it looks for the element an end tag
// closes, so an end tag with a name it does not know closes the nearest open element with such a name.
constexpr std::string_view kOtherGumboTags[] = {
    "abbr",   "acronym", "audio",    "bdi", "bdo",   "blink",  "canvas", "cite",  "data",  "datalist",
    "del",    "dfn",     "ins",      "kbd", "label", "legend", "map",    "mark",  "meter", "multicol",
    "nextid", "output",  "progress", "q",   "samp",  "spacer", "time",   "video",
};

enum Namespace : std::uint8_t { kHtmlNs, kSvgNs, kMathNs };
constexpr std::uint32_t kNamespaceCount = 3;

// Stack entries of formatting elements: the model knows the element is not in the list, or cannot tell.
constexpr std::int32_t kNotInList = -1;
constexpr std::int32_t kListUnknown = -2;
// List entries: the element is closed, or may be.
constexpr std::int32_t kClosed = -1;
constexpr std::int32_t kMaybeOpen = -2;

// What a phantom entry may stand for.
enum PhantomFlag : std::uint8_t {
  kMayHoldHtml = 1u << 0,
  kMayHoldForeign = 1u << 1,
  kMayHoldModeSetter = 1u << 2,
  kOnlyFormatting = 1u << 3,  // reopened formatting elements and nothing else
};

// Entry bits besides the traits of the name.
enum EntryBit : std::uint8_t {
  kPhantom = 1u << 0,
  kHtmlIntegrationPoint = 1u << 1,
  kMathTextIntegrationPoint = 1u << 2,
  kHeadNoscript = 1u << 3,
  kSavedReconstruct = 1u << 4,  // markers: whether formatting elements could be reopened before this one
  kLostName = 1u << 5,          // foreign elements whose start tag directly followed "</>": see Run
};

enum class Mode : std::uint8_t {
  Body,
  Table,
  TableBody,
  Row,
  Cell,
  Caption,
  ColumnGroup,
  Select,
  SelectInTable,
  Template,
};
enum class Phase : std::uint8_t { BeforeBody, Body, Frameset, Done };
enum class Tristate : std::uint8_t { No, Yes, Maybe };
enum class TextKind : std::uint8_t { None, RawText, ScriptData };

constexpr bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool IsTagSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
constexpr bool EndsTagName(char c) { return IsTagSpace(c) || c == '/' || c == '>'; }

constexpr bool IsMathTextName(std::uint32_t name) {
  return name == kMi || name == kMo || name == kMn || name == kMs || name == kMtext;
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

class DepthScan {
 public:
  DepthScan(std::string_view text, std::size_t stopAbove)
      : text_(text),
        stopAbove_(stopAbove),
        moveBudget_(4 * text.size() + 65536),
        reopenBudget_(4 * text.size() + 65536) {
    lastOfKey_.assign(kKnownNameCount * kNamespaceCount, -1);
    lastOfListName_.assign(kKnownNameCount, -1);
    lastOfListKey_.assign(kKnownNameCount, -1);
    gumboKnows_.assign(kKnownNameCount, true);
    for (std::uint32_t name = 1; name < kKnownNameCount; ++name) names_.emplace(std::string(kNames[name].text), name);
  }

  MarkupScan Run();

 private:
  struct Tag {
    std::uint32_t name = kNoName;
    bool selfClosing = false;
    bool fontBreaksOut = false;  // FONT with a color, face or size attribute leaves foreign content
    bool htmlEncoding = false;   // annotation-xml whose encoding makes it an HTML integration point
    bool hiddenInput = false;
    bool nameAlone = true;  // end tags: nothing between the name and '>'
    std::int32_t key = -1;  // formatting start tags: shared by identical ones (same name and attributes), -1 unknown
  };

  /// A place in the tree: the depth the parent surely keeps, and the run of plain elements above its nearest
  /// special ancestor (runCount of them surely stay in the ancestry of a special element added there).
  struct Place {
    std::int32_t pinned;
    std::int32_t runBase;
    std::int32_t runCount;
    bool runHasFormatting;
  };

  struct Entry {
    std::uint32_t name;
    Place inside;  // where its children go; inside.pinned is its own depth
    Place parent;  // where it went, for content fostered out of it
    std::int32_t prevSameKey;
    std::uint32_t serial;
    std::uint32_t traits;
    std::uint8_t ns;
    std::uint8_t bits;
    std::uint8_t phantomFlags;
    Mode mode;  // templates: their insertion mode; selects: Select or SelectInTable
    // Index of the nearest entry of each kind at or below this one, -1 for none (the html root ends every search).
    std::int32_t special;
    std::int32_t specialNotAdp;
    std::int32_t scope;
    std::int32_t buttonScope;
    std::int32_t listScope;
    std::int32_t tableScope;
    std::int32_t modeSetter;
    std::int32_t marker;
    std::int32_t html;
    std::int32_t heading;
    std::int32_t cell;
    std::int32_t section;
    std::int32_t phantom;            // any phantom
    std::int32_t lostPhantom;        // a phantom that may hold more than reopened formatting elements
    std::int32_t modeSetterPhantom;  // a phantom that may hold an element deciding the insertion mode
    // Phantoms only: the next phantom of each kind further down.
    std::int32_t previousPhantom;
    std::int32_t previousLostPhantom;
    std::int32_t previousModeSetterPhantom;
    std::int32_t unknownHtml;        // an HTML element whose name gumbo has no tag for
    std::int32_t foreignModeSetter;  // an SVG or MathML element named like an element deciding the mode
    // Formatting elements: their entry in the list (kNotInList, kListUnknown); marker elements: their marker.
    std::int32_t listEntry;
  };

  /// An entry of the list of active formatting elements: an element, or a marker.
  struct ListEntry {
    std::uint32_t name;    // kNoName for a marker
    std::int32_t key;      // identical elements share it
    std::int32_t element;  // the open element's stack index, or kClosed, or kMaybeOpen
    std::uint32_t order;   // grows along the list
    std::int32_t prev, next;
    std::int32_t prevSameName, nextSameName;
    std::int32_t prevSameKey, nextSameKey;
  };

  // Tokenizer.
  bool ReadTag(bool end);
  bool SkipToTagEnd(std::size_t& i, Tag* tag);
  bool ReadAttributes(std::size_t& i, Tag* tag, std::size_t& attributes);
  void CountAttributesFrom(std::size_t i);
  void SkipComment();
  void SkipUntil(std::string_view terminator);
  void SkipRawText(std::string_view name);
  void SkipScriptData();
  void SkipPendingText();
  bool SkipEndTagAt(std::size_t i, std::string_view name);
  void FindSwallowingReferences();
  bool SwallowsIn(std::size_t begin, std::size_t end) const;
  std::size_t WhiteSpaceReferenceAt(std::size_t at, std::size_t end) const;
  std::size_t LastFramesetTag() const;
  void Text(std::size_t begin, std::size_t end);
  std::uint32_t Intern(std::string_view name);
  std::int32_t FormattingKey(std::uint32_t name);

  // Tree model.
  void StartTag(const Tag& tag);
  void EndTag(const Tag& tag);
  bool HeadStart(const Tag& tag);
  bool HeadEnd(const Tag& tag);
  void FramesetStart(const Tag& tag);
  void FramesetEnd(const Tag& tag);
  bool ForeignStart(const Tag& tag);
  bool ForeignEnd(const Tag& tag);
  bool ModeStart(Mode mode, const Tag& tag);
  bool ModeEnd(Mode mode, const Tag& tag);
  void BodyStart(const Tag& tag);
  void BodyEnd(const Tag& tag);
  bool TableStart(const Tag& tag);
  bool TableEnd(const Tag& tag);
  bool TableBodyStart(const Tag& tag);
  bool TableBodyEnd(const Tag& tag);
  bool RowStart(const Tag& tag);
  bool RowEnd(const Tag& tag);
  bool CellStart(const Tag& tag);
  bool CellEnd(const Tag& tag);
  bool CaptionStart(const Tag& tag);
  bool CaptionEnd(const Tag& tag);
  bool ColumnGroupStart(const Tag& tag);
  bool ColumnGroupEnd(const Tag& tag);
  bool SelectStart(const Tag& tag, bool inTable);
  bool SelectEnd(const Tag& tag, bool inTable);
  bool TemplateStart(const Tag& tag);

  bool ModeIsCertain(Mode& mode) const;
  /// Whether the parser surely reads the token (a start tag when given) by the rules the model would pick.
  bool NamespaceIsCertain(const Tag* startTag = nullptr) const;
  const Entry* AdjustedCurrentNode() const;
  bool UsesHtmlRulesForStart(const Entry* current, const Tag& tag) const;

  // Stack.
  int Top() const { return static_cast<int>(stack_.size()) - 1; }
  const Entry& At(int i) const { return stack_[static_cast<std::size_t>(i)]; }
  Entry& At(int i) { return stack_[static_cast<std::size_t>(i)]; }
  std::int32_t Nearest(std::int32_t Entry::*field) const { return stack_.empty() ? -1 : stack_.back().*field; }
  int LastHtml(std::uint32_t name) const { return lastOfKey_[name * kNamespaceCount + kHtmlNs]; }
  int TopElement() const;
  bool IsPhantom(int i) const { return i >= 0 && (At(i).bits & kPhantom) != 0; }
  bool IsHtml(int i, std::uint32_t name) const;

  void Push(std::uint32_t name, std::uint8_t ns, const Place& parent, std::uint8_t bits, Mode mode,
            std::uint8_t phantomFlags = 0);
  void PushHtml(std::uint32_t name, Mode mode = Mode::Body, std::int32_t key = -1);
  void PushForeign(const Tag& tag, std::uint8_t ns);
  void PushPhantom(std::uint8_t flags);
  void Count(std::int32_t depth);
  void CountLeaf();
  Place BasePlace() const { return {baseDepth_, baseDepth_, 0, false}; }
  static Place Lower(const Place& a, const Place& b);
  static Place PhantomInside(const Place& parent, std::uint8_t flags);
  Place InsertionPlace() const;
  void PopOne();
  void PopFrom(int i);
  void PopFromUncertain(int i);
  void Close(int target, std::int32_t Entry::*phantomField);
  void PopAboveLowestPhantom(int boundary, std::int32_t Entry::*phantomField);
  void CloseInScope(int target, int boundary, std::int32_t Entry::*phantomField);
  void ClearAbove(int context);
  void PopCurrentIf(bool (DepthScan::*matches)(int) const);
  bool IsOption(int i) const { return IsHtml(i, kOption); }
  bool IsOptgroup(int i) const { return IsHtml(i, kOptgroup); }
  bool IsColgroup(int i) const { return IsHtml(i, kColgroup); }
  bool IsHeading(int i) const { return i >= 0 && At(i).heading == i; }
  bool IsImpliedEnd(int i) const;
  bool IsImpliedEndButRtc(int i) const { return IsImpliedEnd(i) && !IsHtml(i, kRtc); }
  void PopImpliedEndTags(bool exceptRtc);
  void ClosePInButtonScope();
  void Adoption(std::uint32_t name);
  bool AdoptExactly(std::uint32_t name);
  bool StartAExactly();
  bool StartNobrExactly();
  void Reconstruct();
  void CloseMarkerElement(int target, std::int32_t Entry::*phantomField);

  // The list of active formatting elements.
  std::int32_t AppendToList(std::uint32_t name, std::int32_t key, std::int32_t element);
  void AddToList(int element, std::int32_t key);
  void Unlink(std::int32_t entry);
  void MoveInListAfter(std::int32_t entry, std::int32_t after);
  void RemoveFromList(std::int32_t entry);
  void ForgetListThrough(std::int32_t entry);
  void ForgetList();
  void ClearListToMarker();
  std::int32_t LastInList(std::uint32_t name) const;
  bool ListHoldsAllSinceMarker() const { return lastMarker_ >= 0 || listWhole_; }
  ListEntry& Listed(std::int32_t i) { return list_[static_cast<std::size_t>(i)]; }
  const ListEntry& Listed(std::int32_t i) const { return list_[static_cast<std::size_t>(i)]; }
  bool BeforeLastMarker(std::int32_t i) const {
    return lastMarker_ >= 0 && Listed(i).order < Listed(lastMarker_).order;
  }
  std::uint8_t PhantomFlagsFrom(int i) const;
  void PopUncertainly(int i);
  void FramesetOkNo();
  void StartRawText(TextKind kind, std::uint32_t name);
  void Reset();
  void GiveUp();
  void Unsure();

  std::string_view text_;
  std::size_t pos_ = 0;
  /// Where the numeric character references start that gumbo reads as no character at all: it then gives '&' and
  /// skips the character after the reference too, a '<' or a closing quote among them.
  std::vector<std::size_t> swallowing_;
  std::size_t stopAbove_;
  std::string nameBuffer_;
  std::vector<std::pair<std::string, std::string_view>> formattingAttributes_;  // of the formatting tag being read
  bool formattingAttributesPlain_ = true;
  std::string keyBuffer_;
  std::unordered_map<std::string, std::int32_t> keys_;
  std::unordered_map<std::string, std::uint32_t> names_;

  std::vector<Entry> stack_;
  std::vector<std::int32_t> lastOfKey_;  // per name and namespace: the nearest entry, -1 for none
  std::vector<bool> gumboKnows_;         // per name: whether gumbo has a tag for it
  std::uint32_t nextSerial_ = 1;
  std::int32_t baseDepth_ = 2;  // elements in the body or the head sit under two levels (html, then body or head)
  std::int32_t maxDepth_ = 2;
  Phase phase_ = Phase::BeforeBody;
  bool afterHead_ = false;
  bool sawContent_ = false;  // a token other than a comment or doctype has been seen
  bool noQuirks_ = false;    // the page starts with <!DOCTYPE html>
  // The list of active formatting elements: the entries from listFirst_ to listLast_ are the last ones of the
  // parser's list, with their state; listWhole_ when there are no others. mayReconstruct_ when those others may
  // hold closed elements that the parser reopens once it gets to them.
  std::vector<ListEntry> list_;
  std::int32_t listFirst_ = -1;
  std::int32_t listLast_ = -1;
  std::int32_t lastMarker_ = -1;
  std::deque<std::int32_t> markers_;       // the markers among the entries followed, in order
  std::vector<std::int32_t> freeEntries_;  // of list_, for reuse
  bool listWhole_ = true;
  std::uint32_t listOrder_ = 0;
  std::vector<std::int32_t> lastOfListName_;  // per name: the last entry
  std::vector<std::int32_t> lastOfListKey_;   // per key: the last entry
  bool popUncertain_ = false;                 // the pops under way may be more than the parser's
  std::vector<Entry> between_;                // scratch for the adoption agency
  std::vector<Entry> above_;
  std::size_t moveBudget_;    // elements the adoption agency may still move one by one
  std::size_t reopenBudget_;  // elements the model may still reopen one by one
  bool mayReconstruct_ = false;
  bool fostering_ = false;
  Mode mode_ = Mode::Body;       // the insertion mode the current token is handled in
  bool uncertainPops_ = false;   // the current token's pops may be more than the parser's
  bool phantomPushes_ = false;   // the parser may ignore the current token's elements
  bool phantomForeign_ = false;  // or make them foreign elements
  Tristate framesetOk_ = Tristate::Yes;
  Tristate formPointer_ = Tristate::No;
  std::uint32_t formSerial_ = 0;
  TextKind pendingText_ = TextKind::None;
  std::uint32_t pendingTextName_ = kNoName;
  bool resetAfterText_ = false;
  bool lostTrack_ = false;
  bool countedRest_ = false;      // the tags past the point the model lost track have been read for their attributes
  bool endTagMayBeLost_ = false;  // the scan stopped following the parser before the end of the text
  bool nameLost_ = false;         // the start tag read directly follows "</>"
  MarkupScan result_;
};

}  // namespace kestrane::html::scan
