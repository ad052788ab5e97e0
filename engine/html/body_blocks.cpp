/*
 * Cuts a parsed page's body into nested blocks and gives each a hash, its "print", built from tags
 * and words, so that equal content yields equal prints. FindBodyBlocks runs one BlockFinder over
 * the given trees: Enter opens a frame on a stack for an element, AddWords feeds text into the top
 * frame, and Leave folds the finished frame into its parent and completes its block. The finder's
 * counters and the output lists carry over from one tree to the next. ParseElementSelector turns
 * selector text into the compounds that Matches tests against an element and its ancestors.
 */
#include "engine/html/internal/body_blocks.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/html/internal/gumbo_tree.h"

namespace kestrane::html {

namespace {

constexpr bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Folds ASCII letters only, whatever the locale; bytes of multi-byte UTF-8 characters pass
// unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// Compares whole words of a space-separated list, so "nav" is not found in "navbar". Trailing
// white space yields an empty word, which is skipped, and so an empty token matches nothing.
bool HoldsToken(std::string_view list, std::string_view token, bool ignoreCase) {
  std::size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && IsSpace(list[at])) ++at;
    std::size_t end = at;
    while (end < list.size() && !IsSpace(list[end])) ++end;
    const std::string_view word = list.substr(at, end - at);
    if (!word.empty() && (ignoreCase ? EqualsIgnoringCase(word, token) : word == token)) return true;
    at = end;
  }
  return false;
}

// A missing attribute and an empty one look the same here; MatchesCompound calls AttributeValue
// itself where the difference counts.
std::string_view AttributeOr(const GumboNode* element, const char* name) {
  const char* value = AttributeValue(element, name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// The node type is tested first because v is a union: v.element may be read only for elements and
// templates.
bool IsHtml(const GumboNode* node) {
  return (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) &&
         node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

bool IsLandmark(const GumboNode* element) {
  if (!IsHtml(element)) return false;
  const GumboTag tag = element->v.element.tag;
  if (tag == GUMBO_TAG_NAV) return true;
  // Only a direct child of the body counts: the header of an article or a section belongs to that
  // content, not to the page.
  if ((tag == GUMBO_TAG_HEADER || tag == GUMBO_TAG_FOOTER) && IsHtmlElement(element->parent, GUMBO_TAG_BODY))
    return true;
  // The role may list several words in any letter case: "region Navigation" makes a landmark.
  const std::string_view role = AttributeOr(element, "role");
  for (std::string_view landmark : {"navigation", "search", "banner", "contentinfo"})
    if (HoldsToken(role, landmark, true)) return true;
  return false;
}

// ARTICLE and MAIN are not listed, so they open a block only when a selector picks them. Headings
// and paragraphs are handled as items instead.
bool IsBlockTag(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_MENU:
      return true;
    default:
      return false;
  }
}

bool IsHeading(GumboTag tag) {
  return tag == GUMBO_TAG_H1 || tag == GUMBO_TAG_H2 || tag == GUMBO_TAG_H3 || tag == GUMBO_TAG_H4 ||
         tag == GUMBO_TAG_H5 || tag == GUMBO_TAG_H6;
}

bool IsControl(GumboTag tag) {
  return tag == GUMBO_TAG_INPUT || tag == GUMBO_TAG_SELECT || tag == GUMBO_TAG_TEXTAREA || tag == GUMBO_TAG_BUTTON;
}

// Every part the compound names must hold; an empty tag or id sets no condition. Class names, ids
// and attribute values compare exactly, tags without regard to case. The type test also turns away
// the document node, which Matches reaches at the top of the parent chain.
bool MatchesCompound(const GumboNode* element, const ElementSelector::Compound& compound) {
  if (element->type != GUMBO_NODE_ELEMENT && element->type != GUMBO_NODE_TEMPLATE) return false;
  if (!compound.tag.empty() && !EqualsIgnoringCase(ElementName(element), compound.tag)) return false;
  if (!compound.id.empty() && AttributeOr(element, "id") != compound.id) return false;
  const std::string_view classes = AttributeOr(element, "class");
  for (const std::string& name : compound.classes)
    if (!HoldsToken(classes, name, false)) return false;
  for (const ElementSelector::Attribute& attribute : compound.attributes) {
    const char* value = AttributeValue(element, attribute.name.c_str());
    // An attribute without a value in the selector asks only for presence; with one, the whole
    // value must be equal.
    if (value == nullptr || (attribute.value && *attribute.value != value)) return false;
  }
  return true;
}

// Descendant combinators only: the nearest ancestor that matches each compound in turn is as good as any.
bool Matches(const GumboNode* element, const ElementSelector& selector) {
  if (selector.compounds.empty() || !MatchesCompound(element, selector.compounds.back())) return false;
  // Counts the compounds still to be found above the element, and each ancestor can satisfy one at
  // most. For "nav ul a" it starts at 2; a UL above lowers it to 1, and a NAV above that to 0, a
  // match.
  std::size_t wanted = selector.compounds.size() - 1;
  for (const GumboNode* up = element->parent; wanted > 0 && up != nullptr; up = up->parent)
    if (MatchesCompound(up, selector.compounds[wanted - 1])) --wanted;
  return wanted == 0;
}

constexpr std::uint64_t kPrime = 0x100000001b3ull;
constexpr std::uint64_t kBasis = 0xcbf29ce484222325ull;

// Folds in all eight bytes, lowest first, by xor and then multiply as FNV-1a does. The result
// depends on the order of the calls, so the same children in another order give another print.
std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    hash ^= (value >> (8 * i)) & 0xFF;
    hash *= kPrime;
  }
  return hash;
}

// What is known so far of one element still open. Leave adds the counts and flags to the parent's
// frame, so at closing they cover the whole subtree.
struct Open {
  const GumboNode* node;
  std::uint64_t hash = kBasis;
  // Index into the output's blocks, or kNone for an element that opens no block.
  std::uint32_t block = BodyBlock::kNone;
  std::uint32_t items = 0;
  std::uint32_t links = 0;
  bool shows = false;  ///< text, a link or a control
  bool heading = false, paragraph = false, control = false;
  bool ownText = false;  ///< words outside links
};

}  // namespace

// The node itself counts as well as its ancestors; null gives false.
bool InLandmark(const GumboNode* node) {
  for (; node != nullptr; node = node->parent)
    if (IsLandmark(node)) return true;
  return false;
}

namespace {

// The walk FindBodyBlocks makes over the body's trees: one frame for each element open, their prints and counts
// folded into the parent's as they close.
class BlockFinder {
 public:
  BlockFinder(const std::vector<ElementSelector>* remove, BodyBlocks& out) : remove_(remove), out_(out) {}

  void Walk(const GumboNode* root, bool whole) {
    // The body's own children come first; what stands after the body is taken whole.
    TreeWalk walk(root, whole);
    // A base frame for the root lies under all that the walk enters, so Leave always has a parent
    // to fold into. Its link count therefore also takes in links outside any block.
    Open frame;
    frame.node = root;
    open_.push_back(frame);
    while (walk.Next()) {
      const GumboNode* node = walk.node();
      if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) {
        // Script and style text is not shown to a reader; leaving it out keeps a changed inline
        // script from changing the print.
        if (!IsHtmlElement(node->parent, GUMBO_TAG_SCRIPT) && !IsHtmlElement(node->parent, GUMBO_TAG_STYLE))
          AddWords(node->v.text.text);
        continue;
      }
      // Comments and white-space nodes end here and leave no trace in any print.
      if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
      if (walk.leaving()) {
        Leave(node);
        continue;
      }
      Enter(node);
      // Keeps a template's contents out of the prints, items and link counts.
      if (node->type == GUMBO_NODE_TEMPLATE) walk.SkipChildren();
    }
    out_.links += open_.back().links;
    open_.clear();
  }

  // Empties the finder's list, so it is to be called once, after the last Walk.
  std::vector<const GumboNode*> TakeNodes() { return std::move(nodes_); }

 private:
  void AddWords(std::string_view text) {
    Open& top = open_.back();
    std::size_t at = 0;
    while (at < text.size()) {
      while (at < text.size() && IsSpace(text[at])) ++at;
      std::size_t end = at;
      while (end < text.size() && !IsSpace(text[end])) ++end;
      if (end > at) {
        // Each word gets a hash of its own before it is mixed in. The amount and kind of white
        // space between words thus do not matter, but the word boundaries do: "ab c" and "a bc"
        // differ.
        std::uint64_t word = kBasis;
        for (std::size_t i = at; i < end; ++i) word = (word ^ static_cast<unsigned char>(text[i])) * kPrime;
        top.hash = Mix(top.hash, word);
        top.shows = true;
        if (inLink_ == 0) top.ownText = true;
      }
      at = end;
    }
  }

  void Enter(const GumboNode* node) {
    const bool html = IsHtml(node);
    const GumboTag tag = html ? node->v.element.tag : GUMBO_TAG_UNKNOWN;
    Open frame;
    frame.node = node;
    // Only the tag enters the print, never attributes, so a changed class or link target leaves it
    // alone. The added 1 keeps 0 free for elements outside the HTML namespace, which all start
    // alike.
    frame.hash = Mix(kBasis, html ? static_cast<std::uint64_t>(tag) + 1 : 0);
    // Tested before this element raises inLink_ or inItem_, so a link, heading or paragraph can
    // itself be selected. Inside a link nothing opens a block; inside a heading or paragraph only
    // a selector can.
    const bool selected = remove_ != nullptr && inLink_ == 0 &&
                          std::any_of(remove_->begin(), remove_->end(),
                                      [&](const ElementSelector& selector) { return Matches(node, selector); });
    if (selected || (html && inLink_ == 0 && inItem_ == 0 && IsBlockTag(tag))) {
      // The index is taken before the push, and nodes_ grows in step with the blocks. A parent
      // always comes before the blocks within it.
      frame.block = static_cast<std::uint32_t>(out_.blocks.size());
      BodyBlock block;
      block.parent = openBlock_;
      block.itemsBegin = static_cast<std::uint32_t>(out_.items.size());
      block.landmark = IsLandmark(node);
      block.selected = selected;
      out_.blocks.push_back(block);
      nodes_.push_back(node);
      openBlock_ = frame.block;
    }
    if (IsLinkElement(node)) {
      ++inLink_;
      ++frame.links;
      frame.shows = true;
    }
    if (html && (IsHeading(tag) || tag == GUMBO_TAG_P)) ++inItem_;
    if (html && IsControl(tag)) frame.control = frame.shows = true;
    open_.push_back(frame);
  }

  void Leave(const GumboNode* node) {
    const bool html = IsHtml(node);
    const GumboTag tag = html ? node->v.element.tag : GUMBO_TAG_UNKNOWN;
    // Copied, since pop_back destroys the frame; the parent is then the top of the stack.
    Open frame = open_.back();
    open_.pop_back();
    Open& parent = open_.back();
    if (IsLinkElement(node)) --inLink_;
    if (html && (IsHeading(tag) || tag == GUMBO_TAG_P)) {
      --inItem_;
      // A paragraph counts when it says something of its own, not only through its links.
      if (IsHeading(tag) ? frame.shows : frame.ownText) {
        // Done before itemsEnd is read below, so a selected heading or paragraph counts among its
        // own block's items.
        out_.items.push_back(frame.hash);
        // Set only for a heading that shows something, so an empty one cannot help make an
        // article.
        frame.heading = frame.heading || IsHeading(tag);
        frame.paragraph = frame.paragraph || tag == GUMBO_TAG_P;
      }
    }
    if (frame.block != BodyBlock::kNone) {
      BodyBlock& block = out_.blocks[frame.block];
      block.print = frame.hash;
      block.itemsEnd = static_cast<std::uint32_t>(out_.items.size());
      block.links = frame.links;
      // A heading and a paragraph with words of its own make an article, unless a control stands
      // anywhere in the block: one search field among them is enough to rule it out.
      block.article = frame.heading && frame.paragraph && !frame.control;
      openBlock_ = block.parent;
      // A block that shows nothing (a float's clearer, a spacer) is no chrome whatever repeats: it is left be.
      if (!frame.shows && !block.selected) block.print = 0;
    }
    // Mixes in the frame's hash, not the block's print: an empty spacer whose print was set to 0
    // still counts in its parent's.
    parent.hash = Mix(parent.hash, frame.hash);
    parent.links += frame.links;
    parent.shows = parent.shows || frame.shows;
    parent.heading = parent.heading || frame.heading;
    parent.paragraph = parent.paragraph || frame.paragraph;
    parent.control = parent.control || frame.control;
    parent.ownText = parent.ownText || frame.ownText;
  }

  // May be null, for no selectors; held by pointer, so the list must outlive the finder.
  const std::vector<ElementSelector>* remove_;
  BodyBlocks& out_;
  std::vector<const GumboNode*> nodes_;
  std::vector<Open> open_;
  std::uint32_t inLink_ = 0, inItem_ = 0;
  std::uint32_t openBlock_ = BodyBlock::kNone;
};

}  // namespace

// Appends to `out` and returns the element of each block added, in the same order. The first root
// is taken as the body, the others as what follows it.
std::vector<const GumboNode*> FindBodyBlocks(const std::vector<const GumboNode*>& roots,
                                             const std::vector<ElementSelector>* remove, BodyBlocks& out) {
  BlockFinder finder(remove, out);
  for (std::size_t r = 0; r < roots.size(); ++r) finder.Walk(roots[r], r != 0);
  return finder.TakeNodes();
}

namespace {

// Bytes from 0x80 up are accepted, so UTF-8 names pass whole. There are no escapes: a name with a
// colon cannot be written.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

// Reads compounds separated by white space: "div.card a[href]" gives two. Other combinators,
// commas and pseudo-classes are errors. `error` may be null and is written only on failure.
std::optional<ElementSelector> ParseElementSelector(std::string_view text, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<ElementSelector> {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  };
  ElementSelector selector;
  std::size_t at = 0;
  // Reads on from `at` and moves it; returns an empty string, without moving, where no name
  // starts.
  auto name = [&]() {
    const std::size_t start = at;
    while (at < text.size() && IsNameChar(text[at])) ++at;
    return std::string(text.substr(start, at - start));
  };
  while (true) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at == text.size()) break;
    ElementSelector::Compound compound;
    bool any = false;
    // Leaves the tag empty, which MatchesCompound takes as any element.
    if (text[at] == '*') {
      ++at;
      any = true;
    } else if (IsNameChar(text[at])) {
      compound.tag = name();
      for (char& c : compound.tag) c = Lower(c);
      any = true;
    }
    while (at < text.size() && !IsSpace(text[at])) {
      const char c = text[at++];
      if (c == '.' || c == '#') {
        std::string word = name();
        if (word.empty()) return fail(std::string("a name must follow '") + c + "'");
        if (c == '.')
          compound.classes.push_back(std::move(word));
        else
          compound.id = std::move(word);
      } else if (c == '[') {
        ElementSelector::Attribute attribute;
        attribute.name = name();
        for (char& l : attribute.name) l = Lower(l);
        if (attribute.name.empty()) return fail("an attribute name must follow '['");
        if (at < text.size() && text[at] == '=') {
          ++at;
          if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
            const char quote = text[at++];
            // A quoted value runs to the next quote of the same kind, so it may hold spaces and
            // "]" or be empty. An unquoted one must be a name.
            const std::size_t close = text.find(quote, at);
            if (close == std::string_view::npos) return fail("a quoted value is not closed");
            attribute.value = std::string(text.substr(at, close - at));
            at = close + 1;
          } else {
            std::string value = name();
            if (value.empty()) return fail("a value must follow '='");
            attribute.value = std::move(value);
          }
        }
        // White space is not skipped inside the brackets, so "[role = x]" fails here.
        if (at >= text.size() || text[at] != ']') return fail("']' must close an attribute");
        ++at;
        compound.attributes.push_back(std::move(attribute));
      } else {
        return fail(std::string("'") + c + "' cannot stand in a selector here");
      }
      any = true;
    }
    if (!any) return fail("a selector part is empty");
    selector.compounds.push_back(std::move(compound));
  }
  if (selector.compounds.empty()) return fail("the selector is empty");
  return selector;
}

}  // namespace kestrane::html
