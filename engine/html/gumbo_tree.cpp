/*
 * Walks gumbo's parse tree and reads names, attributes and text from its nodes. TreeWalk keeps its
 * own stack, one frame per open node that can hold children, so a deep page does not deepen the
 * call stack. Callers run Next before asking for node, leaving or depth. ChildrenOf decides which
 * nodes can hold children, and both the walk and ChildText rest on it. Node and attribute pointers
 * handed out point into the tree and last no longer than it does.
 */
#include "engine/html/internal/gumbo_tree.h"

#include <cstring>

namespace kestrane::html {

// root must not be null. An excluded root gets its frame here, so the first Next yields its first
// child; if it cannot hold children, the walk is empty.
TreeWalk::TreeWalk(const GumboNode* root, bool includeRoot) : includeRoot_(includeRoot) {
  if (includeRoot) {
    current_ = root;
  } else if (HoldsChildren(root)) {
    stack_.push_back({root, 0});
  }
}

// Reports a node that can hold children twice, entering and leaving, and other nodes once. For a P
// holding the text "a" and a BR, with the root included: enter P, "a", enter BR, leave BR, leave
// P, then false.
bool TreeWalk::Next() {
  const std::size_t base = includeRoot_ ? 0 : 1;
  if (!started_ && includeRoot_) {
    started_ = true;
    leaving_ = false;
    if (HoldsChildren(current_)) stack_.push_back({current_, 0});
    return current_ != nullptr;
  }
  started_ = true;
  if (stack_.empty()) return false;
  Frame& top = stack_.back();
  const GumboVector* children = ChildrenOf(top.node);
  if (top.nextChild < children->length) {
    // The index moves on before the child's frame is pushed, so the parent resumes at the next
    // sibling once that frame is popped.
    current_ = static_cast<const GumboNode*>(children->data[top.nextChild++]);
    leaving_ = false;
    if (HoldsChildren(current_)) stack_.push_back({current_, 0});
    return true;
  }
  current_ = top.node;
  leaving_ = true;
  stack_.pop_back();
  // Popping an excluded root's frame ends the walk instead of reporting that root.
  return !(stack_.empty() && base == 1);
}

const GumboNode* TreeWalk::node() const { return current_; }

bool TreeWalk::leaving() const { return leaving_; }

std::size_t TreeWalk::depth() const {
  // On the way in a node that holds children already has its own frame; on the way out it has lost it.
  std::size_t frames = stack_.size();
  if (leaving_ || !HoldsChildren(current_)) ++frames;
  // An included root is at depth 1; with an excluded root, its children are.
  return includeRoot_ ? frames : frames - 1;
}

// Exhausts the current node's frame, so the next step leaves that node. On a leaf or on the way
// out the top frame would be an ancestor's, and its remaining children would be lost.
void TreeWalk::SkipChildren() {
  if (leaving_ || !HoldsChildren(current_)) return;
  stack_.back().nextChild = ChildrenOf(current_)->length;
}

// An element without children yields an empty vector, not null.
const GumboVector* ChildrenOf(const GumboNode* node) {
  switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
      return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      return &node->v.element.children;
    default:
      return nullptr;
  }
}

bool HoldsChildren(const GumboNode* node) { return ChildrenOf(node) != nullptr; }

bool IsLinkElement(const GumboNode* node) {
  // The element test must come first, since AttributeValue reads the element member of the node's
  // union. An empty href still counts.
  return (IsHtmlElement(node, GUMBO_TAG_A) || IsHtmlElement(node, GUMBO_TAG_AREA)) &&
         AttributeValue(node, "href") != nullptr;
}

// The namespace test keeps out an SVG A element, which shares the tag value.
bool IsHtmlElement(const GumboNode* node, GumboTag tag) {
  return (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) &&
         node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML && node->v.element.tag == tag;
}

namespace {

/// The tag name in an element's source text ("<Name attr>"), cut where the tokenizer ends a tag name. This is
/// gumbo_tag_from_original_text without its one difference from the tokenizer: that function also stops at a
/// vertical tab, which the tokenizer keeps in the name.
GumboStringPiece SourceTagName(GumboStringPiece text) {
  if (text.data == nullptr || text.length == 0) return text;
  std::size_t start = text.data[0] == '<' ? 1 : 0;
  if (start < text.length && text.data[start] == '/') ++start;
  std::size_t end = start;
  while (end < text.length) {
    const char c = text.data[end];
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>') break;
    ++end;
  }
  return GumboStringPiece{text.data + start, end - start};
}

}  // namespace

std::string ElementName(const GumboNode* element) {
  const GumboElement& e = element->v.element;
  const GumboStringPiece source = SourceTagName(e.original_tag);
  // Restores SVG's mixed case, as in "linearGradient"; null means the name needs no such change.
  if (e.tag_namespace == GUMBO_NAMESPACE_SVG && source.length > 0) {
    if (const char* fixed = gumbo_normalize_svg_tagname(&source)) return fixed;
  }
  // Unknown tags take their name from the source, so "<My-Tag>" gives "my-tag".
  if (e.tag != GUMBO_TAG_UNKNOWN || source.length == 0) return gumbo_normalized_tagname(e.tag);
  std::string name;
  name.reserve(source.length);
  for (std::size_t i = 0; i < source.length; ++i) {
    const char c = source.data[i];
    if (c >= 'A' && c <= 'Z') {
      name += static_cast<char>(c - 'A' + 'a');
    } else if (c == '\0') {
      name += "\xEF\xBF\xBD";  // the tokenizer's replacement for NUL
    } else {
      name += c;
    }
  }
  return name;
}

// The comparison is case-sensitive, so name must be spelled as the parser stores it. Null means
// absent, while an empty attribute gives "". An xlink:href does not match "href", as it has a
// namespace.
const char* AttributeValue(const GumboNode* element, const char* name) {
  const GumboVector& attributes = element->v.element.attributes;
  for (unsigned int i = 0; i < attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
    if (attribute->attr_namespace == GUMBO_ATTR_NAMESPACE_NONE && std::strcmp(attribute->name, name) == 0) {
      return attribute->value;
    }
  }
  return nullptr;
}

// Takes direct children only: "a<b>c</b>d" inside a node gives "ad".
std::string ChildText(const GumboNode* node) {
  std::string text;
  const GumboVector* children = ChildrenOf(node);
  if (children == nullptr) return text;
  for (unsigned int i = 0; i < children->length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children->data[i]);
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA) {
      text += child->v.text.text;
    }
  }
  return text;
}

}  // namespace kestrane::html
