#pragma once

/// Read-only helpers over gumbo's parse tree: a walk in document order without recursion, and names as parsed.

#include <gumbo.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kestrane::html {

/// Visits a subtree in document order with an explicit stack, so that the depth of the tree never matters.
/// Each node is reported once on the way in; a node that can hold children (document, element, template) is
/// reported again on the way out, after its descendants. A template's children are its contents.
class TreeWalk {
 public:
  /// Starts at root; with includeRoot false only root's descendants are reported.
  TreeWalk(const GumboNode* root, bool includeRoot);

  /// Moves to the next visit; false when the walk is over.
  bool Next();
  const GumboNode* node() const;
  /// True on the visit after a node's descendants.
  bool leaving() const;
  /// The number of nodes between the current one and the starting root, counting the current one (root's children
  /// are at depth 1, or 2 when the root is included).
  std::size_t depth() const;
  /// On a visit on the way in: do not enter this node's children (the visit on the way out still comes).
  void SkipChildren();

 private:
  struct Frame {
    const GumboNode* node;
    unsigned int nextChild;
  };
  std::vector<Frame> stack_;
  const GumboNode* current_ = nullptr;
  bool leaving_ = false;
  bool started_ = false;
  bool includeRoot_ = false;
};

/// The children of a document, element or template node; null for other nodes.
const GumboVector* ChildrenOf(const GumboNode* node);

/// True for an element (or template) in the HTML namespace with the given tag.
bool IsHtmlElement(const GumboNode* node, GumboTag tag);

/// True for an A or AREA element in the HTML namespace with an href: a link, as the merge reads links.
bool IsLinkElement(const GumboNode* node);

/// True for document, element and template nodes.
bool HoldsChildren(const GumboNode* node);

/// An element's local name as the parser produced it: lower case (the tokenizer lowers ASCII letters), with the SVG
/// case fix-ups such as foreignObject, and the name from the source text for tags gumbo does not know.
std::string ElementName(const GumboNode* element);

/// The value of an attribute without a namespace, or null.
const char* AttributeValue(const GumboNode* element, const char* name);

/// The concatenated text of a node's text children (text, whitespace and CDATA nodes).
std::string ChildText(const GumboNode* node);

}  // namespace kestrane::html
