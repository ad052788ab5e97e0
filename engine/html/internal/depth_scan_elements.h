/*
 * Gives the depth scan one table of element names and builds from it both the numeric ids and the
 * data behind them, so that an id always indexes its own row. A name read from the page becomes an
 * id through the map that the DepthScan constructor fills from the array, and from then on the
 * tree rules test bits of the traits word instead of comparing strings. The same ids, combined
 * with a namespace number, index the model's tables of nearest open elements. The small character
 * tests at the end are pure ASCII and depend on no locale. The values here are constants with no
 * shared state, so the order of calls does not matter.
 */
#pragma once

/// The HTML elements the depth scan knows, with their traits as gumbo 0.10.1 treats them, and the character tests
/// its tokenizer reads names with.

#include <cstdint>
#include <string_view>

namespace kestrane::html::scan {

// Traits of HTML elements, as gumbo 0.10.1 treats them (measured: MAIN is not special there, SEARCH and DIALOG
// are ordinary elements, MENUITEM is void).
enum Trait : std::uint32_t {
  // The depth count rests on this bit, since special elements always count towards it. Setting it
  // on an element that gumbo treats as ordinary could push the estimate above the real depth and
  // have a good page refused.
  kSpecial = 1u << 0,
  // Set beside kSpecial, never instead of it. With an LI and a DIV open, a new LI start tag looks
  // past the DIV and closes the first LI. With an LI and a UL open, the UL stops the search and
  // the new LI nests.
  kAddressDivP = 1u << 1,  // special, but a LI or DD/DT start tag looks past them
  // With a DIV, a TABLE, a TR and a TD open, a DIV end tag finds the TD first and leaves the outer
  // DIV open. HTML has no row with this bit: a search that meets no boundary ends at the root, as
  // index -1.
  kScope = 1u << 2,        // ends "in scope" searches
  // Every row with kScope has this bit too, and BUTTON adds itself. A P start tag inside a BUTTON
  // inside a P therefore does not close the outer P, and the tree gets deeper.
  kButtonScope = 1u << 3,  // ends "in button scope" searches too
  // The rows with kScope, plus OL and UL but not BUTTON. An LI end tag directly inside a nested UL
  // must not reach the LI that holds that UL.
  kListScope = 1u << 4,    // ends "in list item scope" searches too
  // Just TABLE and TEMPLATE. InTableScope accepts an index equal to the boundary's, so a table is
  // in its own scope. With the nearest table at index 5, a row at 7 is in scope and an outer
  // table's row at 3 is not.
  kTableScope = 1u << 5,   // ends "in table scope" searches, and is a table context
  // Table sections, TR, COLGROUP and SELECT have this without any scope bit: they decide the mode,
  // but a plain scope search goes on past them.
  kModeSetter = 1u << 6,   // decides the insertion mode when it is the nearest such element
  // The marker keeps formatting elements opened outside from being reopened inside, and closing
  // the element clears the list back to it. TABLE bounds scopes but has no marker; its cells and
  // caption do.
  kMarker = 1u << 7,       // puts a marker in the list of active formatting elements
  // These go into the list of active formatting elements as well as on the stack, so they can come
  // back after being closed. With a B left open in a P, a second P start tag closes the first P,
  // and the next text gets a new B inside the second. No row has this together with kSpecial.
  kFormatting = 1u << 8,
  // Such an element still takes a level in the tree: with BODY at depth 2, an IMG in a DIV stands
  // at depth 4 although the stack ends at the DIV.
  kVoid = 1u << 9,         // never pushed
  // A missing bit does not mean that a P stays open. Headings, PRE, LISTING, LI, DD, DT and FORM
  // also close one, but their start tags do more than that, so they are not plain blocks.
  kClosesP = 1u << 10,     // a plain block: its start tag closes a P, then it is pushed
  // With a DIV and a SECTION inside it open, a DIV end tag closes both. An ordinary element such
  // as SPAN gives up at the first special element instead. P closes a P but lacks this bit,
  // because its end tag searches button scope and makes an empty P when none is open.
  kScopedEnd = 1u << 11,   // its end tag pops to it when it is in scope, past special elements
  // A DIV inside an SVG element closes the SVG and becomes its sibling, so its depth starts again
  // from the SVG's parent. FONT is left out because it depends on the attributes
  // (Tag::fontBreaksOut), and A because it stays an SVG element there.
  kBreakout = 1u << 12,    // its start tag leaves SVG and MathML
  // A DIV read directly in a TR lands before the TABLE, under the table's parent, and counting it
  // below the TR would overstate its depth. TD, TH and CAPTION hold content themselves and so lack
  // the bit.
  kTableish = 1u << 13,    // content given to it is fostered out of the table
  // With a P open in a DIV, a DIV end tag closes the P first. RTC has the bit but is spared in
  // some cases, which IsImpliedEndButRtc handles.
  kImpliedEnd = 1u << 14,  // closed by "generate implied end tags"
  // Markup inside makes no elements and must not add depth. PLAINTEXT has no end: in HTML it takes
  // the rest of the page. NOSCRIPT lacks the bit because its content is parsed as elements.
  kRawText = 1u << 15,     // its content is read as text up to its end tag
};

// Each row holds the stem of the id, the name in lower case (foreignobject too, which SVG writes
// with a capital) and the traits it has as an HTML element. A row with traits 0 is still needed
// wherever the rules ask for it by id, as IsMathTextName does with kMi. Inserting a row renumbers
// those after it, so ids must be used by name and never as literal numbers.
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

// Unscoped, so that an id serves directly as an array index and fits the plain 32-bit name fields
// of tags and entries.
enum Name : std::uint32_t {
  // List markers use it too. The DepthScan constructor starts filling its map at 1, so no text
  // ever leads to this id.
  kNoName = 0,  // phantom entries
// The stem gets a k in front: Svg becomes kSvg. The traits are enumerators in the same namespace,
// so a row with the stem Void or Marker would define kVoid or kMarker twice and not compile.
#define KESTRANE_SCAN_ENUM(id, text, traits) k##id,
  // Rows are numbered from 1 (kA is 1, kAddress is 2), which leaves kKnownNameCount one past the
  // last id: the right size for an array indexed by id, slot 0 included.
  KESTRANE_SCAN_NAMES(KESTRANE_SCAN_ENUM)
#undef KESTRANE_SCAN_ENUM
      kKnownNameCount
};

struct NameInfo {
  // Views a string literal, so it stays valid for the whole run.
  std::string_view text;
  std::uint32_t traits;
};

// The empty first element fills the slot of kNoName. Without it every row would move down by one,
// and kNames[kA] would describe ADDRESS instead of A.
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

// The values are offsets within a name's group in DepthScan's lastOfKey_, so they must run from 0
// without gaps.
enum Namespace : std::uint8_t { kHtmlNs, kSvgNs, kMathNs };
// Must grow with the enum. The slot of a name is name * 3 + namespace, so kA has slots 3 to 5; a
// fourth namespace with the count left at 3 would give it slot 6, which is the HTML slot of
// kAddress.
constexpr std::uint32_t kNamespaceCount = 3;

// False for every byte of a multi-byte UTF-8 character, whether char is signed or not. In HTML a
// tag name has to start with such a letter, so a '<' before a digit is text.
constexpr bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// 'D' (68) gives 68 - 65 + 97 = 100, which is 'd'. Bytes outside A to Z come back unchanged, so
// UTF-8 sequences survive.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// HTML's white space, which is narrower than the C library's isspace: a vertical tab does not
// count and stays part of a name.
constexpr bool IsTagSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
// Nothing else ends a name, not even '<' or a quote: after "<div", a '<' directly following
// belongs to the name, which makes it a different element.
constexpr bool EndsTagName(char c) { return IsTagSpace(c) || c == '/' || c == '>'; }

// Looks at the id alone, and an HTML element called mi has the same id, so the caller has to know
// that the element is a MathML one.
constexpr bool IsMathTextName(std::uint32_t name) {
  return name == kMi || name == kMo || name == kMn || name == kMs || name == kMtext;
}

// Folds A to Z and compares other bytes exactly, so accented letters that differ in case are
// different. Both sides are folded, so neither has to be lower case already. Two empty views are
// equal.
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Folding never changes the length, so unequal sizes settle it, and the loop can index b by a's
  // size without running past its end.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace kestrane::html::scan
