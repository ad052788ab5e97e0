#pragma once

/// Writes parsed nodes back as markup in the engine's legacy form: upper-case HTML tag names, bare attribute values
/// where HTML allows them, no end tags for void elements.

#include <gumbo.h>

#include <string>

namespace kestrane::html {

/// Appends the node itself and its descendants (an element's outer markup).
void AppendOuterHtml(const GumboNode* node, std::string& sink);

/// Appends the node's descendants only (an element's inner markup, or a whole document's nodes).
void AppendInnerHtml(const GumboNode* node, std::string& sink);

}  // namespace kestrane::html
