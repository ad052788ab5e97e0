#pragma once

/// Writes parsed nodes back as markup in the engine's legacy form: upper-case HTML tag names, bare attribute values
/// where HTML allows them, no end tags for void elements.

#include <gumbo.h>

#include <string>

#include "engine/html/attribute_rewriter.h"

namespace kestrane::html {

/// Appends the node itself and its descendants (an element's outer markup).
/// A rewriter, when given, may change attribute values on the way.
void AppendOuterHtml(const GumboNode* node, std::string& sink, AttributeRewriter* rewriter = nullptr);

/// Appends the node's descendants only (an element's inner markup, or a whole document's nodes).
void AppendInnerHtml(const GumboNode* node, std::string& sink, AttributeRewriter* rewriter = nullptr);

}  // namespace kestrane::html
