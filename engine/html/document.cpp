#include "engine/html/document.h"

#include <gumbo.h>

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <utility>

#include "engine/html/internal/arena.h"
#include "engine/html/internal/body_blocks.h"
#include "engine/html/internal/cdata_rewrite.h"
#include "engine/html/internal/depth_scan.h"
#include "engine/html/internal/guarded_parse.h"
#include "engine/html/internal/gumbo_tree.h"
#include "engine/html/internal/serializer.h"
#include "engine/html/internal/tree_dump.h"

namespace kestrane::html {

struct HtmlDocument::Impl {
  // Gumbo's tree points into text and lives in arena; neither may move or go before the tree is dropped. The tree
  // is never handed to gumbo_destroy_output, which recurses and overflows the stack on deep trees: releasing the
  // arena releases every node at once.
  std::string text;
  PageEncoding encoding = PageEncoding::Utf8;
  std::string undecodedCharset;
  bool shadowedControls = false;  ///< see ShadowControls
  Arena arena;
  GumboOutput* output = nullptr;
  // Set once by ParseHtmlText after the exact check, so a document that callers receive never has
  // more than kMaxTreeDepth here.
  std::size_t depth = 0;

  /// Whether Encoded gives back what it is given.
  bool EncodesAsIs() const { return encoding == PageEncoding::Utf8 && !shadowedControls; }

  // The shadowing was done on UTF-8, so it has to be undone before the string is converted to the
  // page's encoding. Takes its argument by value so that a moved-in string passes through uncopied
  // when there is nothing to convert.
  std::string Encoded(std::string utf8) const {
    if (shadowedControls) UnshadowControls(utf8);
    if (encoding == PageEncoding::Utf8) return utf8;
    return EncodeForPage(utf8, encoding);
  }
};

namespace {

constexpr std::string_view kAsciiWhitespace = " \t\n\f\r";

// Compared, not looked up: it runs for every byte of a body's text.
bool IsAsciiWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Returns a view into the caller's text, so it lives no longer than that text. Blank or empty
// input gives an empty view.
std::string_view TrimAsciiWhitespace(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kAsciiWhitespace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kAsciiWhitespace);
  return text.substr(first, last - first + 1);
}

// A run of whitespace is only noted, and written as one space when another character follows: " a
// \n b " gives "a b". Since the text is trimmed first, no space can be pending at either end.
std::string StripAndCollapseAsciiWhitespace(std::string_view text) {
  std::string out;
  bool pendingSpace = false;
  for (const char c : TrimAsciiWhitespace(text)) {
    if (IsAsciiWhitespace(c)) {
      pendingSpace = true;
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += c;
  }
  return out;
}

/// A STYLE element's text as a sheet: trimmed, and without the comment markers old pages wrap sheets in.
std::string EmbeddedCssText(std::string_view text) {
  // Trimmed before the markers are looked for, as they count only at the very ends, and again
  // afterwards for the space inside them: " <!-- p{} --> " becomes "p{}". Each marker is dropped
  // on its own, whether or not the other is there.
  text = TrimAsciiWhitespace(text);
  if (text.substr(0, 4) == "<!--") text.remove_prefix(4);
  // The size test keeps the subtraction from wrapping: "<!-->" has only ">" left at this point.
  if (text.size() >= 3 && text.substr(text.size() - 3) == "-->") text.remove_suffix(3);
  return std::string(TrimAsciiWhitespace(text));
}

// The four-iterator std::equal also compares lengths, so a prefix does not match. Only A to Z are
// folded; bytes of multi-byte characters compare as they are.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool RelHoldsWord(std::string_view rel, std::string_view word) {
  std::size_t pos = 0;
  while (pos < rel.size()) {
    const std::size_t start = rel.find_first_not_of(kAsciiWhitespace, pos);
    if (start == std::string_view::npos) break;
    std::size_t end = rel.find_first_of(kAsciiWhitespace, start);
    if (end == std::string_view::npos) end = rel.size();
    if (EqualsIgnoringAsciiCase(rel.substr(start, end - start), word)) return true;
    pos = end;
  }
  return false;
}

bool RelHoldsStylesheet(std::string_view rel) { return RelHoldsWord(rel, "stylesheet"); }

// For callers to whom a missing attribute and an empty one mean the same; those that must tell
// them apart use AttributeValue and its null.
std::string AttributeOrEmpty(const GumboNode* element, const char* name) {
  const char* value = AttributeValue(element, name);
  return value != nullptr ? value : "";
}

bool IsElement(const GumboNode* node) { return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE; }

/// Calls visit(element) for each element of the document in tree order, leaving out template contents (they are
/// not part of the document, as in the DOM).
template <typename Visit>
void ForEachDocumentElement(const GumboOutput& output, Visit visit) {
  TreeWalk walk(output.document, false);
  while (walk.Next()) {
    const GumboNode* node = walk.node();
    if (walk.leaving() || !IsElement(node)) continue;
    if (node->type == GUMBO_NODE_TEMPLATE) walk.SkipChildren();
    // A visitor ends the walk early by returning false, so one that wants the whole document must
    // return true for every element.
    if (!visit(node)) return;
  }
}

bool HoldsRawTextParent(const GumboNode* node) {
  return IsHtmlElement(node->parent, GUMBO_TAG_SCRIPT) || IsHtmlElement(node->parent, GUMBO_TAG_STYLE);
}

// Looks only at the direct children of the root. Null is an ordinary result, as for a frameset
// page, and callers have to handle it.
const GumboNode* FindBody(const GumboOutput& output) {
  const GumboVector* children = ChildrenOf(output.root);
  for (unsigned int i = 0; i < children->length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children->data[i]);
    if (IsHtmlElement(child, GUMBO_TAG_BODY)) return child;
  }
  return nullptr;
}

/// The nodes gumbo left after the body, as children of the html element, that belong to the body's content. Gumbo
/// 0.10.1 resets the insertion mode by tag alone, so an SVG or MathML element named like a table part (thead, tr,
/// ...) can take the parser into the table modes with no table open: the rows and cells that follow then go into
/// the html element, after the body. Only comments stand there otherwise, and those are no content.
std::vector<const GumboNode*> ContentAfterBody(const GumboNode* body) {
  std::vector<const GumboNode*> content;
  const GumboVector* siblings = ChildrenOf(body->parent);
  for (unsigned int i = body->index_within_parent + 1; i < siblings->length; ++i) {
    const auto* node = static_cast<const GumboNode*>(siblings->data[i]);
    if (node->type != GUMBO_NODE_COMMENT || !content.empty()) content.push_back(node);
  }
  return content;
}

/// The depth of the deepest element (the root html element is at depth 1), or the first depth past stopAbove.
std::size_t DeepestElement(const GumboOutput& output, std::size_t stopAbove) {
  std::size_t deepest = 0;
  TreeWalk walk(output.document, false);
  while (walk.Next()) {
    if (walk.leaving() || !IsElement(walk.node())) continue;
    deepest = std::max(deepest, walk.depth());
    // The caller only needs to learn that the limit is passed, so the rest of an overly deep tree
    // is not walked.
    if (deepest > stopAbove) break;
  }
  return deepest;
}

}  // namespace

HtmlDocument::HtmlDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defaulted here because unique_ptr needs the complete Impl to
// delete it. A moved-from document holds a null impl_, which the queries dereference, so it may
// only be assigned to or destroyed.
HtmlDocument::HtmlDocument(HtmlDocument&&) noexcept = default;
HtmlDocument& HtmlDocument::operator=(HtmlDocument&&) noexcept = default;
HtmlDocument::~HtmlDocument() = default;

PageEncoding HtmlDocument::encoding() const noexcept { return impl_->encoding; }

const std::string& HtmlDocument::undecodedCharset() const noexcept { return impl_->undecodedCharset; }

// Affects only answers given after the call, and encoding() then reports UTF-8 too. Nothing is
// parsed again, and shadowed controls are still restored.
void HtmlDocument::AnswerInUtf8() noexcept { impl_->encoding = PageEncoding::Utf8; }

std::string HtmlDocument::Doctype() const {
  const GumboDocument& document = impl_->output->document->v.document;
  if (!document.has_doctype) return "";
  // An identifier cannot hold the quote it was written in, so the other quote serves when it holds a double one.
  const auto quoted = [](std::string_view identifier) {
    const char quote = identifier.find('"') == std::string_view::npos ? '"' : '\'';
    return quote + std::string(identifier) + quote;
  };
  std::string markup = "<!DOCTYPE ";
  markup += document.name;
  const std::string_view publicId = document.public_identifier;
  const std::string_view systemId = document.system_identifier;
  if (!publicId.empty()) {
    markup += " PUBLIC " + quoted(publicId);
    if (!systemId.empty()) markup += " " + quoted(systemId);
  } else if (!systemId.empty()) {
    markup += " SYSTEM " + quoted(systemId);
  }
  markup += '>';
  return impl_->Encoded(std::move(markup));
}

bool HtmlDocument::HasBody() const noexcept { return FindBody(*impl_->output) != nullptr; }

namespace {

/// Hands a rewriter the attribute values as the page has them: with its control characters, not the characters
/// they travel through the parser in (see ShadowControls). Ids and the fragments of links that name them then
/// compare as a browser compares them, and anything the rewriter writes of them is what the page wrote.
class UnshadowingRewriter final : public AttributeRewriter {
 public:
  explicit UnshadowingRewriter(AttributeRewriter* rewriter) : rewriter_(rewriter) {}

  bool Rewrite(std::string_view element, std::string_view attribute, std::string_view value,
               std::string& replacement) override {
    if (value.find('\xF4') == std::string_view::npos) return rewriter_->Rewrite(element, attribute, value, replacement);
    value_.assign(value);
    UnshadowControls(value_);
    return rewriter_->Rewrite(element, attribute, value_, replacement);
  }

 private:
  AttributeRewriter* rewriter_;
  std::string value_;
};

}  // namespace

void HtmlDocument::SerializeBody(const void* bodyNode, const BodyMarkupOptions& options, AttributeRewriter* rewriter,
                                 std::vector<LinkCut>* cuts, std::string& markup) const {
  const auto* body = static_cast<const GumboNode*>(bodyNode);
  std::vector<const GumboNode*> roots{body};
  for (const GumboNode* node : ContentAfterBody(body)) roots.push_back(node);
  auto write = [&](BlockMarks* marks) {
    SerializeOptions serialize;
    serialize.closedRawText = options.closedRawText;
    serialize.marks = marks;
    const std::size_t start = markup.size();
    if (cuts != nullptr) {
      AppendInnerHtml(body, markup, rewriter, *cuts, serialize);
      for (std::size_t i = 1; i < roots.size(); ++i) AppendOuterHtml(roots[i], markup, rewriter, *cuts, serialize);
    } else {
      AppendInnerHtml(body, markup, rewriter, serialize);
      for (std::size_t i = 1; i < roots.size(); ++i) AppendOuterHtml(roots[i], markup, rewriter, serialize);
    }
    return start;
  };
  // The marks are only for text in UTF-8, where no other byte 0xFD stands.
  if (options.blocks == nullptr || impl_->encoding != PageEncoding::Utf8) {
    write(nullptr);
    return;
  }
  BodyBlocks& blocks = *options.blocks;
  blocks = {};
  const std::vector<const GumboNode*> nodes = FindBodyBlocks(roots, options.remove, blocks);
  BlockMarks marks;
  marks.nodes = &nodes;
  const std::size_t start = write(&marks);
  if (std::count(markup.begin() + static_cast<std::ptrdiff_t>(start), markup.end(), '\xFD') ==
          static_cast<std::ptrdiff_t>(marks.written) &&
      marks.written == 2 * nodes.size())
    return;
  // The page's text holds the byte itself: the marks go again (the links' places with them), and it shows no
  // blocks. The page is not written again, which would rewrite its links twice.
  std::string unmarked(markup, 0, start);
  std::size_t from = start;
  for (const auto& [at, length] : marks.spans) {
    unmarked.append(markup, from, at - from);
    from = at + length;
  }
  unmarked.append(markup, from);
  if (cuts != nullptr) {
    // Both in document order, links never inside each other: one walk over the marks.
    std::size_t mark = 0, bytes = 0;
    const auto shifted = [&](std::size_t offset) {
      while (mark < marks.spans.size() && marks.spans[mark].first < offset) bytes += marks.spans[mark++].second;
      return offset - bytes;
    };
    for (LinkCut& cut : *cuts) {
      cut.begin = shifted(cut.begin);
      cut.end = shifted(cut.end);
    }
  }
  markup = std::move(unmarked);
  blocks = {};
}

std::string HtmlDocument::BodyInnerHtml(AttributeRewriter* rewriter, const BodyMarkupOptions& options) const {
  std::optional<UnshadowingRewriter> unshadowing;
  if (rewriter != nullptr && impl_->shadowedControls) rewriter = &unshadowing.emplace(rewriter);
  std::string markup;
  if (const GumboNode* body = FindBody(*impl_->output)) {
    SerializeBody(body, options, rewriter, nullptr, markup);
  }
  return impl_->Encoded(std::move(markup));
}

std::vector<ElementAttribute> HtmlDocument::BodyAttributes(AttributeRewriter* rewriter) const {
  std::vector<ElementAttribute> attributes;
  const GumboNode* body = FindBody(*impl_->output);
  if (body == nullptr) return attributes;
  std::optional<UnshadowingRewriter> unshadowing;
  if (rewriter != nullptr && impl_->shadowedControls) rewriter = &unshadowing.emplace(rewriter);
  const GumboVector& written = body->v.element.attributes;
  std::string replacement;
  for (unsigned int i = 0; i < written.length; ++i) {
    const auto& attribute = *static_cast<const GumboAttribute*>(written.data[i]);
    ElementAttribute& taken = attributes.emplace_back();
    AppendAttributeName(attribute, taken.name);
    // As the serializer would write the element's start tag.
    const bool rewritten = rewriter != nullptr && attribute.attr_namespace == GUMBO_ATTR_NAMESPACE_NONE &&
                           rewriter->Rewrite("body", attribute.name, attribute.value, replacement);
    taken.value = impl_->Encoded(rewritten ? replacement : std::string(attribute.value));
  }
  return attributes;
}

namespace {

// Drops spaces and lowers A to Z, so "Next Page" becomes "nextpage". The words searched for are
// not folded, so they must already be lower case and free of spaces to be found.
void AppendFolded(std::string_view text, std::string& folded) {
  for (const char c : text) {
    if (c == ' ') continue;
    folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
}

// A link's markup can hold a word between ">" and "<" only where its text, a comment or an attribute value holds
// it (tag and attribute names are never preceded by ">"), so a link whose folded text and values lack every word
// cannot be one that the markup test would take.
bool MayHoldWord(const GumboNode* link, const std::vector<std::string_view>& words, std::string& folded) {
  folded.clear();
  TreeWalk walk(link, true);
  while (walk.Next()) {
    const GumboNode* node = walk.node();
    if (walk.leaving()) continue;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      const GumboVector& attributes = node->v.element.attributes;
      for (unsigned int i = 0; i < attributes.length; ++i) {
        // The line breaks keep a value from running into its neighbours: "ne" and "xt" in two
        // attributes do not make "next". Text nodes get no such break, so ne<b>xt</b> does count;
        // a link let through needlessly costs only time, while one wrongly left out would be lost.
        folded += '\n';
        AppendFolded(static_cast<const GumboAttribute*>(attributes.data[i])->value, folded);
        folded += '\n';
      }
    } else if (node->type != GUMBO_NODE_DOCUMENT) {
      AppendFolded(node->v.text.text, folded);
    }
  }
  // An empty word list gives false here, whereas in Parts it means that every link is wanted, so
  // Parts tests for that before calling.
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return folded.find(word) != std::string::npos; });
}

}  // namespace

std::string HtmlDocument::BodyInnerHtml(const std::function<bool(std::string_view)>& keep,
                                        std::vector<LinkElement>& links, AttributeRewriter* rewriter,
                                        const BodyMarkupOptions& options) const {
  std::string markup;
  const GumboNode* body = FindBody(*impl_->output);
  if (body == nullptr) return markup;
  std::optional<UnshadowingRewriter> unshadowing;
  if (rewriter != nullptr && impl_->shadowedControls) rewriter = &unshadowing.emplace(rewriter);
  std::vector<LinkCut> cuts;
  SerializeBody(body, options, rewriter, &cuts, markup);
  for (const LinkCut& cut : cuts) {
    // Most pages need no encoding back, and most links are not kept: those are never copied.
    const std::string_view written = std::string_view(markup).substr(cut.begin, cut.end - cut.begin);
    const std::string encoded = impl_->EncodesAsIs() ? std::string() : impl_->Encoded(std::string(written));
    const std::string_view link = impl_->EncodesAsIs() ? written : encoded;
    if (keep && !keep(link)) continue;
    links.push_back({std::string(link), impl_->Encoded(AttributeValue(cut.link, "href")), false});
  }
  return impl_->Encoded(std::move(markup));
}

PageParts HtmlDocument::Parts(const PartsWanted& wanted) const {
  PageParts parts;
  std::string folded;  // its room used again for each link
  bool titleFound = !wanted.title;
  ForEachDocumentElement(*impl_->output, [&](const GumboNode* element) {
    if (!titleFound && IsHtmlElement(element, GUMBO_TAG_TITLE)) {
      parts.title = impl_->Encoded(StripAndCollapseAsciiWhitespace(ChildText(element)));
      titleFound = true;
    }
    if (wanted.headParts) {
      StyleSheetRef sheet;
      bool isSheet = true;
      if (IsHtmlElement(element, GUMBO_TAG_STYLE)) {
        sheet.cssText = impl_->Encoded(EmbeddedCssText(ChildText(element)));
      } else if (IsHtmlElement(element, GUMBO_TAG_LINK) && RelHoldsStylesheet(AttributeOrEmpty(element, "rel"))) {
        sheet.linked = true;
        sheet.href = impl_->Encoded(AttributeOrEmpty(element, "href"));
      } else {
        isSheet = false;
      }
      if (isSheet) {
        sheet.id = impl_->Encoded(AttributeOrEmpty(element, "id"));
        sheet.type = impl_->Encoded(AttributeOrEmpty(element, "type"));
        sheet.media = impl_->Encoded(AttributeOrEmpty(element, "media"));
        sheet.title = impl_->Encoded(AttributeOrEmpty(element, "title"));
        if (sheet.linked) {
          sheet.rel = impl_->Encoded(AttributeOrEmpty(element, "rel"));
          sheet.alternate = RelHoldsWord(sheet.rel, "alternate");
          sheet.disabled = AttributeValue(element, "disabled") != nullptr;
        }
        parts.styleSheets.push_back(std::move(sheet));
      }
      if (IsHtmlElement(element, GUMBO_TAG_SCRIPT)) {
        ScriptElement script;
        script.text = impl_->Encoded(ChildText(element));
        script.type = impl_->Encoded(AttributeOrEmpty(element, "type"));
        const GumboVector& attributes = element->v.element.attributes;
        for (unsigned int i = 0; i < attributes.length; ++i) {
          const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
          const std::string_view name = attribute->name;
          if (name == "type") continue;
          if (name == "src") {
            if (!script.hasSrc) script.src = impl_->Encoded(attribute->value);
            script.hasSrc = true;
            continue;
          }
          script.attributes.emplace_back(std::string(name), impl_->Encoded(attribute->value));
        }
        for (const GumboNode* up = element->parent; up != nullptr; up = up->parent)
          if (IsHtmlElement(up, GUMBO_TAG_BODY)) script.inBody = true;
        parts.scripts.push_back(std::move(script));
      }
    }
    if (wanted.links && IsLinkElement(element) &&
        (wanted.linkWords.empty() || MayHoldWord(element, wanted.linkWords, folded))) {
      std::string markup;
      AppendOuterHtml(element, markup);
      parts.links.push_back(
          {impl_->Encoded(std::move(markup)), impl_->Encoded(AttributeValue(element, "href")), InLandmark(element)});
    }
    return true;
  });
  return parts;
}

namespace {

bool IsLinkBlockElement(const GumboNode* node) {
  return IsHtmlElement(node, GUMBO_TAG_UL) || IsHtmlElement(node, GUMBO_TAG_OL) || IsHtmlElement(node, GUMBO_TAG_DL) ||
         IsHtmlElement(node, GUMBO_TAG_TABLE);
}

bool IsLinkItemElement(const GumboNode* node) {
  return IsHtmlElement(node, GUMBO_TAG_LI) || IsHtmlElement(node, GUMBO_TAG_DT) || IsHtmlElement(node, GUMBO_TAG_TR);
}

// Whether the element or one it stands in says by its class or id that it is a menu or a table of contents: a word
// of it (letters only, ASCII case aside) starts with "menu", "toc" or "contents", as "toc", "mini-toc", "toctree",
// "menuitem" do, and "protocol" or "custom" do not.
bool MarkedAsMenu(const GumboNode* element) {
  for (const GumboNode* node = element; node != nullptr && IsElement(node); node = node->parent)
    for (const char* name : {"class", "id"}) {
      const char* value = AttributeValue(node, name);
      if (value == nullptr) continue;
      std::string lowered(value);
      for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      for (std::size_t at = 0; at < lowered.size(); ++at) {
        if (lowered[at] < 'a' || lowered[at] > 'z' || (at > 0 && lowered[at - 1] >= 'a' && lowered[at - 1] <= 'z'))
          continue;
        const std::string_view word = std::string_view(lowered).substr(at);
        for (const std::string_view mark : {"menu", "toc", "contents"})
          if (word.starts_with(mark)) return true;
      }
    }
  return false;
}

// The TH cells of a table row.
std::size_t HeaderCellsOf(const GumboNode* row) {
  std::size_t cells = 0;
  const GumboVector& children = row->v.element.children;
  for (unsigned i = 0; i < children.length; ++i)
    if (IsHtmlElement(static_cast<const GumboNode*>(children.data[i]), GUMBO_TAG_TH)) ++cells;
  return cells;
}

std::size_t VisibleBytes(std::string_view text) {
  // Without branches, so that the compiler can count many bytes at a time: it runs over all of a body's text.
  std::size_t whitespace = 0;
  for (const char c : text)
    whitespace += static_cast<std::size_t>((c == ' ') | (c == '\t') | (c == '\n') | (c == '\f') | (c == '\r'));
  return text.size() - whitespace;
}

// What the walk of HtmlDocument::LinkBlocks holds: the block open and its items, and the text counted so far.
struct LinkBlockWalk {
  std::vector<LinkBlock> blocks;
  std::vector<std::size_t> textAtEnd;  // `text` at each block's end
  const GumboNode* block = nullptr;
  LinkBlock open;
  std::size_t listDepth = 0;
  std::vector<std::pair<const GumboNode*, std::size_t>> items;  // the open items and their index in open.items
  std::vector<const GumboNode*> itemNodes;                      // the element of each of open.items
  std::size_t insideLinks = 0;
  std::size_t text = 0;  // the body's text outside links, from the first block's end on

  void Text(const GumboNode* node) {
    // The text outside items counts only after a block, for what follows it: a page without one costs no count.
    const bool counted = !blocks.empty() && insideLinks == 0;
    if ((!counted && items.empty()) || HoldsRawTextParent(node)) return;
    const std::size_t bytes = VisibleBytes(node->v.text.text);
    if (counted) text += bytes;
    if (!items.empty()) {
      LinkItem& item = open.items[items.back().second];
      (insideLinks > 0 ? item.linkText : item.otherText) += bytes;
      if (item.links.empty()) item.textBefore += bytes;
    }
  }

  void Enter(const GumboNode* node) {
    if (IsLinkElement(node)) ++insideLinks;
    if (IsLinkBlockElement(node)) {
      if (block == nullptr) {
        block = node;
        open = LinkBlock{};
        itemNodes.clear();
        open.marked = MarkedAsMenu(node);
      }
      ++listDepth;
    } else if (block != nullptr && IsLinkItemElement(node)) {
      items.emplace_back(node, open.items.size());
      itemNodes.push_back(node);
      open.items.push_back({listDepth - 1, {}, 0, 0, 0, false});
      if (IsHtmlElement(node, GUMBO_TAG_TR) && HeaderCellsOf(node) >= 2) open.headerRow = true;
    } else if (block != nullptr && IsHtmlElement(node, GUMBO_TAG_DD)) {
      // A DD describes the DT before it in its list: its text is that item's description.
      for (std::size_t i = open.items.size(); i-- > 0;)
        if (open.items[i].depth == listDepth - 1) {
          if (IsHtmlElement(itemNodes[i], GUMBO_TAG_DT) && itemNodes[i]->parent == node->parent)
            items.emplace_back(node, i);
          break;
        }
    }
  }

  void Leave(const GumboNode* node) {
    if (IsLinkElement(node) && insideLinks > 0) --insideLinks;
    if (!items.empty() && (IsHtmlElement(node, GUMBO_TAG_TD) || IsHtmlElement(node, GUMBO_TAG_TH))) {
      LinkItem& item = open.items[items.back().second];
      if (item.links.empty() && item.textBefore > 0) item.cellBefore = true;
    }
    if (!items.empty() && items.back().first == node) items.pop_back();
    if (block != nullptr && IsLinkBlockElement(node) && --listDepth == 0) {
      block = nullptr;
      items.clear();
      if (std::any_of(open.items.begin(), open.items.end(), [](const LinkItem& item) { return !item.links.empty(); })) {
        blocks.push_back(std::move(open));
        textAtEnd.push_back(text);
      }
    }
  }
};

}  // namespace

std::vector<LinkBlock> HtmlDocument::LinkBlocks() const {
  const GumboNode* body = FindBody(*impl_->output);
  if (body == nullptr) return {};
  LinkBlockWalk blocks;
  TreeWalk walk(body, false);
  while (walk.Next()) {
    const GumboNode* node = walk.node();
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) {
      blocks.Text(node);
      continue;
    }
    if (!IsElement(node)) continue;
    if (node->type == GUMBO_NODE_TEMPLATE) {
      if (!walk.leaving()) walk.SkipChildren();
      continue;
    }
    if (walk.leaving()) {
      blocks.Leave(node);
      continue;
    }
    blocks.Enter(node);
    if (!blocks.items.empty() && IsLinkElement(node)) {
      std::string markup;
      AppendOuterHtml(node, markup);
      blocks.open.items[blocks.items.back().second].links.push_back(
          {impl_->Encoded(std::move(markup)), impl_->Encoded(AttributeValue(node, "href"))});
    }
  }
  for (std::size_t i = 0; i < blocks.blocks.size(); ++i) blocks.blocks[i].textAfter = blocks.text - blocks.textAtEnd[i];
  return std::move(blocks.blocks);
}

std::vector<NamedElement> HtmlDocument::NamedElements() const {
  constexpr std::size_t kTextBytes = 60;
  struct Open {
    std::size_t element;
    std::size_t textStart;
  };
  std::vector<NamedElement> named;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // where each one's text starts and ends in `text`
  std::vector<const GumboNode*> openNodes;
  std::vector<Open> open;
  std::string text;
  bool pendingSpace = false;
  TreeWalk walk(impl_->output->document, false);
  while (walk.Next()) {
    const GumboNode* node = walk.node();
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
      if (HoldsRawTextParent(node)) continue;
      for (const char c : std::string_view(node->v.text.text)) {
        if (IsAsciiWhitespace(c)) {
          pendingSpace = !text.empty();
          continue;
        }
        if (pendingSpace) text += ' ';
        pendingSpace = false;
        text += c;
      }
      continue;
    }
    if (!IsElement(node)) continue;
    if (!walk.leaving()) {
      const char* id = AttributeValue(node, "id");
      if (id == nullptr && IsHtmlElement(node, GUMBO_TAG_A)) id = AttributeValue(node, "name");
      if (id == nullptr || *id == '\0') continue;
      open.push_back({named.size(), text.size()});
      openNodes.push_back(node);
      named.push_back({impl_->Encoded(id), ElementName(node), ""});
      spans.emplace_back(text.size(), std::string::npos);
    } else if (!openNodes.empty() && openNodes.back() == node) {
      spans[open.back().element].second = text.size();
      open.pop_back();
      openNodes.pop_back();
    }
  }
  for (std::size_t i = 0; i < named.size(); ++i) {
    auto [start, end] = spans[i];
    if (start < text.size() && text[start] == ' ') ++start;
    if (end == std::string::npos || end <= start) end = text.size();  // empty: the text that follows
    named[i].text = impl_->Encoded(text.substr(start, std::min(kTextBytes, end - start)));
  }
  return named;
}

std::vector<std::string> HtmlDocument::AttributeValues(std::string_view tag, const char* attribute) const {
  std::vector<std::string> values;
  ForEachDocumentElement(*impl_->output, [&](const GumboNode* element) {
    if (const char* value = AttributeValue(element, attribute); value != nullptr && ElementName(element) == tag)
      values.push_back(impl_->Encoded(value));
    return true;
  });
  return values;
}

std::vector<RelLink> HtmlDocument::RelLinks() const {
  std::vector<RelLink> links;
  ForEachDocumentElement(*impl_->output, [&](const GumboNode* element) {
    if (ElementName(element) != "link") return true;
    const char* rel = AttributeValue(element, "rel");
    const char* href = AttributeValue(element, "href");
    if (rel != nullptr && href != nullptr) links.push_back({impl_->Encoded(rel), impl_->Encoded(href)});
    return true;
  });
  return links;
}

std::string HtmlDocument::Title() const { return Parts({true, false, false, {}}).title; }

std::vector<LinkElement> HtmlDocument::Links() const { return Parts({false, false, true, {}}).links; }

std::vector<StyleSheetRef> HtmlDocument::StyleSheets() const { return Parts({false, true, false, {}}).styleSheets; }

std::vector<ScriptElement> HtmlDocument::Scripts() const { return Parts({false, true, false, {}}).scripts; }

std::string HtmlDocument::DocumentMarkup() const {
  std::string markup;
  const GumboDocument& document = impl_->output->document->v.document;
  if (document.has_doctype) {
    markup += "<!DOCTYPE ";
    markup += document.name;
    markup += '>';
  }
  AppendInnerHtml(impl_->output->document, markup);
  return impl_->Encoded(std::move(markup));
}

std::string HtmlDocument::TreeDump() const { return impl_->Encoded(DumpTree(*impl_->output)); }

std::size_t HtmlDocument::TreeDepth() const noexcept { return impl_->depth; }

// Counts what the arena has reserved for the tree; the page text is held outside it and not
// included.
std::size_t HtmlDocument::TreeBytes() const noexcept { return impl_->arena.reservedBytes(); }

const char* DescribeParseStatus(ParseStatus status) {
  switch (status) {
    case ParseStatus::Ok:
      return "";
    case ParseStatus::TooDeep:
      return "too deep to parse";
    case ParseStatus::TooManyAttributes:
      return "a tag with too many attributes to parse";
    case ParseStatus::ParserFailed:
      return "the parser failed on it";
    case ParseStatus::TooManyReopened:
      return "too many formatting elements reopened to parse";
  }
  // Reached only for a value that is none of the enumerators above.
  return "";
}

ParseResult ParseHtmlText(std::string_view pageText) {
  DecodedPage page = DecodePage(pageText);
  const bool shadowedControls = ShadowControls(page.utf8);

  // Gumbo's time grows with the square of the nesting depth, so pages sure to be too deep are refused before it
  // sees them (a page 15,000 levels deep would take it a second): the estimate never exceeds the real depth, and
  // the exact check follows the parse. A body a frameset then replaces is refused when twice that deep: the tree
  // is shallow, but the parser spends the same time on it. Its time also grows with the square of a tag's
  // attribute count.
  const MarkupScan scan = ScanMarkup(page.utf8, kMaxTreeDepth);
  if (scan.depth > kMaxTreeDepth || scan.buildsPastBudget) return {std::nullopt, ParseStatus::TooDeep};
  if (scan.mostAttributes > kMaxAttributes) return {std::nullopt, ParseStatus::TooManyAttributes};
  if (scan.reopensPastBudget) return {std::nullopt, ParseStatus::TooManyReopened};

  auto impl = std::make_unique<HtmlDocument::Impl>();
  impl->text = scan.cdataInTables.empty() ? std::move(page.utf8) : CdataAsText(page.utf8, scan.cdataInTables);
  impl->encoding = page.encoding;
  impl->undecodedCharset = std::move(page.undecodedCharset);
  impl->shadowedControls = shadowedControls;

  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Arena::AllocateFor;
  options.deallocator = &Arena::FreeFor;
  options.userdata = &impl->arena;
  options.max_errors = 0;  // the error list is never read, and on garbage input it grows without bound
  impl->output = GuardedParse(options, impl->text.data(), impl->text.size());
  if (impl->output == nullptr && impl->arena.failed()) throw std::bad_alloc();
  if (impl->output == nullptr) return {std::nullopt, ParseStatus::ParserFailed};

  impl->depth = DeepestElement(*impl->output, kMaxTreeDepth);
  if (impl->depth > kMaxTreeDepth) return {std::nullopt, ParseStatus::TooDeep};
  return {HtmlDocument(std::move(impl)), ParseStatus::Ok};
}

}  // namespace kestrane::html
