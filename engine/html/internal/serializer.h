#pragma once

/// Writes parsed nodes back as markup in the engine's legacy form: upper-case HTML tag names, bare attribute values
/// where HTML allows them, no end tags for void elements.

#include <gumbo.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/html/attribute_rewriter.h"

namespace kestrane::html {

/// Appends the node itself and its descendants (an element's outer markup).
/// A rewriter, when given, may change attribute values on the way.
void AppendOuterHtml(const GumboNode* node, std::string& sink, AttributeRewriter* rewriter = nullptr);

/// Appends the node's descendants only (an element's inner markup, or a whole document's nodes).
void AppendInnerHtml(const GumboNode* node, std::string& sink, AttributeRewriter* rewriter = nullptr);

/// Where the links among the nodes written stand in the sink: HTML A and AREA elements with an href, outside
/// template contents, in document order. The bytes between `begin` and `end` are what AppendOuterHtml writes for
/// the link.
struct LinkCuts {
  struct Cut {
    const GumboNode* link;
    std::size_t begin;
    std::size_t end;
  };
  std::vector<Cut> cuts;
};

/// AppendInnerHtml, noting the links it writes in `links`.
void AppendInnerHtml(const GumboNode* node, std::string& sink, AttributeRewriter* rewriter, LinkCuts& links);

}  // namespace kestrane::html
