/*
 * Prints a parse tree as indented lines of text, one for each element, attribute, comment or run
 * of text. DumpTree walks the tree once and writes elements on the way in; text is held back until
 * another kind of visit shows that the run is over. Indentation comes from the walk's depth plus
 * the number of open templates, because the "content" lines have no node of their own.
 */
#include "engine/html/internal/tree_dump.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/html/internal/gumbo_tree.h"

namespace kestrane::html {
namespace {

// Depth counts from 1, so depth 3 gives four spaces after the bar. A depth of 0 would wrap around
// in the unsigned subtraction and ask for an enormous string.
void StartLine(std::size_t depth, std::string& out) {
  out += "| ";
  out.append(2 * (depth - 1), ' ');
}

// The test format separates prefix and name by a space, not a colon. The prefix is part of the
// label, so it also takes part in the sorting in DumpElement.
std::string AttributeLabel(const GumboAttribute& attribute) {
  switch (attribute.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK:
      return std::string("xlink ") + attribute.name;
    case GUMBO_ATTR_NAMESPACE_XML:
      return std::string("xml ") + attribute.name;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
      return std::string("xmlns ") + attribute.name;
    case GUMBO_ATTR_NAMESPACE_NONE:
      break;
  }
  return attribute.name;
}

void DumpElement(const GumboNode* element, std::size_t depth, std::string& out) {
  StartLine(depth, out);
  out += '<';
  if (element->v.element.tag_namespace == GUMBO_NAMESPACE_SVG) out += "svg ";
  if (element->v.element.tag_namespace == GUMBO_NAMESPACE_MATHML) out += "math ";
  out += ElementName(element);
  out += ">\n";

  std::vector<std::pair<std::string, const char*>> attributes;
  const GumboVector& list = element->v.element.attributes;
  for (unsigned int i = 0; i < list.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(list.data[i]);
    attributes.emplace_back(AttributeLabel(*attribute), attribute->value);
  }
  std::sort(attributes.begin(), attributes.end());
  for (const auto& [label, value] : attributes) {
    StartLine(depth + 1, out);
    out += label;
    out += "=\"";
    out += value;
    out += "\"\n";
  }
}

}  // namespace

std::string DumpTree(const GumboOutput& output) {
  std::string out;
  const GumboDocument& document = output.document->v.document;
  if (document.has_doctype) {
    out += "| <!DOCTYPE ";
    out += document.name;
    out += ">\n";
  }

  // Text nodes side by side are one string to a reader of the tree (and to a second parse of the markup).
  std::string pendingText;
  std::size_t pendingDepth = 0;
  bool hasPendingText = false;
  // Uses the depth stored with the text, not that of the current visit, which may already be
  // elsewhere in the tree.
  const auto flushText = [&] {
    if (!hasPendingText) return;
    StartLine(pendingDepth, out);
    out += '"';
    out += pendingText;
    out += "\"\n";
    pendingText.clear();
    hasPendingText = false;
  };

  std::size_t templatesOpen = 0;  // each template's contents sit one level below its "content" line
  TreeWalk walk(output.document, false);
  while (walk.Next()) {
    const GumboNode* node = walk.node();
    // For a template at depth 2 the "content" line is at depth 3. Its children have a walk depth
    // of 3 and are moved to 4 by the count; nested templates add one each.
    const std::size_t depth = walk.depth() + templatesOpen;
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        if (hasPendingText && pendingDepth != depth) flushText();
        pendingText += node->v.text.text;
        pendingDepth = depth;
        hasPendingText = true;
        continue;
      default:
        break;
    }
    // Visits on the way out come through here as well, so the text at the end of an element is
    // written before anything that follows the element.
    flushText();
    switch (node->type) {
      case GUMBO_NODE_ELEMENT:
        if (!walk.leaving()) DumpElement(node, depth, out);
        break;
      case GUMBO_NODE_TEMPLATE:
        if (!walk.leaving()) {
          DumpElement(node, depth, out);
          StartLine(depth + 1, out);
          out += "content\n";
          ++templatesOpen;
        } else {
          --templatesOpen;
        }
        break;
      case GUMBO_NODE_COMMENT:
        StartLine(depth, out);
        out += "<!-- ";
        out += node->v.text.text;
        out += " -->\n";
        break;
      default:
        break;
    }
  }
  // The walk can end on text directly under the document, with no later visit to write it.
  flushText();
  return out;
}

}  // namespace kestrane::html
