#pragma once

/// A parsed HTML page: owns the page text and its parse tree, and answers what the merge asks of a page.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/html/attribute_rewriter.h"
#include "engine/html/encoding.h"

namespace kestrane::html {

/// An A or AREA element with an href.
struct LinkElement {
  std::string outerHtml;  ///< the element as the serializer writes it; the same bytes stand in the body's markup
  std::string href;       ///< the attribute value as parsed
  /// Parts() only: the link stands inside one of the page's navigation landmarks (see BodyBlock::landmark).
  bool inLandmark = false;
};

/// A LINK element with a rel and an href: the head's links to other documents ("next", "prev", "stylesheet", ...).
struct RelLink {
  std::string rel;   ///< the rel attribute as written
  std::string href;  ///< the href attribute as parsed
};

/// A STYLE element (embedded) or a LINK element whose rel holds "stylesheet" (linked).
struct StyleSheetRef {
  bool linked = false;
  std::string href;        ///< linked sheets: the href attribute, "" when absent
  std::string id;          ///< the id attribute or ""
  std::string type;        ///< the type attribute or ""
  std::string cssText;     ///< embedded sheets: the element's text, trimmed and without an enclosing comment
  std::string media = {};  ///< the media attribute or ""
  std::string title = {};  ///< the title attribute or ""
  std::string rel = {};    ///< linked sheets: the rel attribute as written
  bool alternate = false;  ///< linked sheets: rel holds "alternate" too
  bool disabled = false;   ///< linked sheets: the link has a disabled attribute
};

/// A SCRIPT element.
struct ScriptElement {
  std::string text;  ///< the element's text as is
  std::string type;  ///< the type attribute or ""
  bool hasSrc = false;
  std::string src = {};  ///< the src attribute, when hasSrc
  /// Its other attributes (async, defer, nomodule, crossorigin, ...) in order, lower-case names; type and src apart.
  std::vector<std::pair<std::string, std::string>> attributes = {};
  bool inBody = false;  ///< it stands inside the BODY element, whose markup keeps it
};

/// An element a link can name: one with an id, or an A element with a name.
struct NamedElement {
  std::string name;  ///< the id, or the A element's name
  std::string tag;   ///< lower case
  /// Up to 60 bytes of its text, white space collapsed; for an empty element, of the text that follows it.
  std::string text;
};

/// An attribute of an element: its name as the serializer writes it ("class", "xml:lang") and its value.
struct ElementAttribute {
  std::string name;
  std::string value;
  bool operator==(const ElementAttribute&) const = default;
};

/// An item of a block of links (an LI, DT or table row): the links it holds outside the items nested in it; a DD
/// counts with the DT before it, which it describes.
struct LinkItem {
  std::size_t depth = 0;  ///< 0 for the block's own items, 1 for those of a list nested in one of them, ...
  std::vector<LinkElement> links;
  std::size_t linkText = 0;    ///< bytes of its text inside links, white space not counted
  std::size_t otherText = 0;   ///< bytes of its text outside links, white space not counted
  std::size_t textBefore = 0;  ///< bytes of its text before its first link (a bullet, a number), white space aside
  bool cellBefore = false;     ///< a table row whose first link stands after a cell that holds text
};

/// A UL, OL, DL or TABLE element of the body that stands in no other one and holds links in its items: a menu of
/// sub-pages, a contents tree or a navigation bar, for the caller to tell apart.
struct LinkBlock {
  std::vector<LinkItem> items;  ///< document order; at least one holds a link
  /// It, or an element it stands in, has a class or id with a word that starts with "menu", "toc" or "contents"
  /// (ASCII case aside): "toc", "mini-toc", "toctree", not "protocol".
  bool marked = false;
  std::size_t textAfter = 0;  ///< bytes of the body's text after it outside links, white space not counted
  /// It holds a table row of two or more header cells (TH): the head of a table of data.
  bool headerRow = false;
};

/// What the merge reads of a page, gathered in one walk of its tree.
struct PageParts {
  std::string title;
  std::vector<StyleSheetRef> styleSheets;
  std::vector<ScriptElement> scripts;
  std::vector<LinkElement> links;
};

/// Which parts to gather. `linkWords` narrows the links to those that may hold one of the words: their text,
/// comments or attribute values hold it once spaces (byte 32) are dropped and ASCII letters lowered. That is
/// cheap to tell from the tree and saves writing out the markup of every other link.
struct PartsWanted {
  bool title = false;
  bool headParts = false;  ///< style sheets and scripts
  bool links = false;
  std::vector<std::string_view> linkWords;  ///< empty: every link
};

/// A selector for elements to take out of the pages: compounds of a tag name (or "*"), ".class", "#id",
/// "[attribute]" and "[attribute=value]" (the value bare or quoted), each compound after the first a descendant of
/// the one before it ("div.related ul", "[role=note] a").
struct ElementSelector {
  struct Attribute {
    std::string name;  ///< lower case
    std::optional<std::string> value;
  };
  struct Compound {
    std::string tag;  ///< lower case; "" for any
    std::string id;
    std::vector<std::string> classes;
    std::vector<Attribute> attributes;
  };
  std::vector<Compound> compounds;  ///< outermost first
};

/// Reads a selector as ElementSelector describes; nullopt, with why in `error`, for one it cannot read.
std::optional<ElementSelector> ParseElementSelector(std::string_view text, std::string* error = nullptr);

/// A block of a page's body that may be the site's chrome (a bar, a sidebar, a search box, a footer) rather than
/// its content: a DIV, NAV, HEADER, FOOTER, ASIDE, SECTION, FORM, UL, OL, DL, TABLE, ADDRESS, CENTER or MENU that
/// shows something (text, a link or a control) and stands in no link, or an element a selector names.
struct BodyBlock {
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  /// Its tag names and words, in order: the same block on another page gives the same print.
  std::uint64_t print = 0;
  std::uint32_t parent = kNone;  ///< the block it stands in, or kNone
  /// Its headings and paragraphs among BodyBlocks::items: [itemsBegin, itemsEnd).
  std::uint32_t itemsBegin = 0, itemsEnd = 0;
  std::uint32_t links = 0;  ///< the links in it
  /// The page declares it navigation: a NAV, an element whose role is navigation, search, banner or contentinfo,
  /// or a HEADER or FOOTER that is a child of the body.
  bool landmark = false;
  bool selected = false;  ///< a selector of BodyMarkupOptions::remove names it
  /// It holds a heading and a paragraph with text outside links, and no form control: an article.
  bool article = false;
};

/// The blocks of a body, in the order they start, and the prints of its headings (H1 to H6) and of its paragraphs
/// with text outside links (P), in the order they end.
struct BodyBlocks {
  std::vector<BodyBlock> blocks;
  std::vector<std::uint64_t> items;
  std::uint32_t links = 0;  ///< the links of the body
};

/// Where a block starts and ends in a body's markup written with BodyMarkupOptions::blocks: these comments, with
/// the block's index in decimal, stand right before its start tag and right after its end tag. The byte 0xFD
/// stands in no UTF-8 text (nor do 0xFE and 0xFF, which mark the resolving merge's id placeholders and embedded
/// files), and a page that holds it anyway is written without marks and counts no blocks.
inline constexpr std::string_view kBlockMarkStart = "<!--\xFD" "b";
inline constexpr std::string_view kBlockMarkEnd = "<!--\xFD" "e";
inline constexpr std::string_view kBlockMarkClose = "-->";

/// How a body's markup is written.
struct BodyMarkupOptions {
  /// For a page of a merged file, which other pages follow: a PLAINTEXT element, whose text the tokenizer reads to
  /// the end of the file, is written as a PRE that ends (with its attributes, "plaintext" among its classes) and
  /// holds the text escaped, so that it cannot take the pages after it for its text; a script that ran on to the
  /// end of its page ("<!--<script>" unclosed) is written so that its end tag ends it.
  bool closedRawText = false;
  /// When set, the body's blocks go here, and their starts and ends are marked in the markup.
  BodyBlocks* blocks = nullptr;
  /// With `blocks`: the elements these name are blocks too, and selected.
  const std::vector<ElementSelector>* remove = nullptr;
};

/// The deepest element tree a page may have; deeper pages count as pages that cannot be parsed.
inline constexpr std::size_t kMaxTreeDepth = 10000;

/// The most attributes a tag may have; a page with a tag that has more cannot be parsed.
inline constexpr std::size_t kMaxAttributes = 10000;

struct ParseResult;
ParseResult ParseHtmlText(std::string_view pageText);
struct LinkCut;

/// Every string a document returns is in the page's encoding (see EncodeForPage). Running out of memory throws
/// std::bad_alloc, as anywhere else; nothing else throws. A moved-from document may only be assigned or destroyed.
class HtmlDocument {
 public:
  HtmlDocument(HtmlDocument&&) noexcept;
  HtmlDocument& operator=(HtmlDocument&&) noexcept;
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;
  ~HtmlDocument();

  PageEncoding encoding() const noexcept;
  /// The charset the page declares, as written, when it could not be decoded in it (see DecodedPage); "" otherwise.
  const std::string& undecodedCharset() const noexcept;
  /// From now on every string comes back in UTF-8, and encoding() says so, whatever the page's own encoding.
  void AnswerInUtf8() noexcept;

  /// The first TITLE element's text, ASCII white space stripped and collapsed.
  std::string Title() const;
  /// The document type declaration as the page wrote it ("<!DOCTYPE html PUBLIC \"...\" \"...\">"); "" when the
  /// page has none.
  std::string Doctype() const;
  /// False for a frameset document.
  bool HasBody() const noexcept;
  /// The body's content as markup; "" without a body.
  std::string BodyInnerHtml(AttributeRewriter* rewriter = nullptr, const BodyMarkupOptions& options = {}) const;
  /// The same, and in `links` the links among it (A and AREA elements with an href: every link of a page stands in
  /// its body) whose markup `keep` takes, all when it is empty, in document order. They are cut from the markup as
  /// it is written, where a walk of their own would find them and write them again.
  std::string BodyInnerHtml(const std::function<bool(std::string_view markup)>& keep, std::vector<LinkElement>& links,
                            AttributeRewriter* rewriter = nullptr,
                            const BodyMarkupOptions& options = {}) const;
  /// The BODY element's attributes in the order the page gives them, their values as `rewriter` (when given) has
  /// them; none without a body.
  std::vector<ElementAttribute> BodyAttributes(AttributeRewriter* rewriter = nullptr) const;
  /// A and AREA elements with an href, whole document, document order.
  std::vector<LinkElement> Links() const;
  /// The parts asked for, in one walk.
  PageParts Parts(const PartsWanted& wanted) const;
  /// The body's blocks of links, document order.
  std::vector<LinkBlock> LinkBlocks() const;
  /// The elements links can name, in document order (for measuring where links land).
  std::vector<NamedElement> NamedElements() const;
  /// LINK elements with both a rel and an href, document order.
  std::vector<RelLink> RelLinks() const;
  /// The values of one attribute on every element with the given lower-case tag, in document order.
  std::vector<std::string> AttributeValues(std::string_view tag, const char* attribute) const;
  /// Style sheets in document order.
  std::vector<StyleSheetRef> StyleSheets() const;
  /// SCRIPT elements in document order.
  std::vector<ScriptElement> Scripts() const;

  /// The whole document as markup (doctype, comments around the root, the root element).
  std::string DocumentMarkup() const;
  /// The tree in the html5lib test format ("| <html>" lines), for tests that compare trees.
  std::string TreeDump() const;
  /// The depth of the deepest element; the root html element is at depth 1.
  std::size_t TreeDepth() const noexcept;
  /// Memory taken by the parse tree, in bytes.
  std::size_t TreeBytes() const noexcept;

 private:
  struct Impl;
  explicit HtmlDocument(std::unique_ptr<Impl> impl);
  /// Writes the body node's markup (and what gumbo left after it) into `markup`, its blocks marked when `options`
  /// asks, noting the links in `cuts` when set.
  void SerializeBody(const void* bodyNode, const BodyMarkupOptions& options, AttributeRewriter* rewriter,
                     std::vector<LinkCut>* cuts, std::string& markup) const;
  friend ParseResult ParseHtmlText(std::string_view pageText);
  std::unique_ptr<Impl> impl_;
};

enum class ParseStatus {
  Ok,
  TooDeep,            ///< the element tree is (or would surely be) deeper than kMaxTreeDepth, or its body
                      ///< twice that before a frameset takes its place
  TooManyAttributes,  ///< a tag has more than kMaxAttributes attributes (duplicates included)
  ParserFailed,       ///< gumbo failed one of its own assertions on the page
  TooManyReopened,    ///< the parser would reopen more formatting elements than a few per byte of text
};

/// Why a page could not be parsed, for the user: "too deep to parse", ...
const char* DescribeParseStatus(ParseStatus status);

struct ParseResult {
  std::optional<HtmlDocument> document;  ///< set when status is Ok
  ParseStatus status = ParseStatus::Ok;
};

/// Parses a page's text (its bytes as read). The empty text gives a document with an empty body. Running out of
/// memory inside the parser abandons the parse, whose memory goes with it, and throws std::bad_alloc.
ParseResult ParseHtmlText(std::string_view pageText);

}  // namespace kestrane::html
