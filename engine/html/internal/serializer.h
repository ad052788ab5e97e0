#pragma once

/// Writes parsed nodes back as markup in the engine's legacy form: upper-case HTML tag names, bare attribute values
/// where HTML allows them, no end tags for void elements.

#include <gumbo.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/html/attribute_rewriter.h"

namespace kestrane::html {

struct BlockMarks;

/// What the serializer may write otherwise than the tree has it.
struct SerializeOptions {
  /// A PLAINTEXT element, whose text the tokenizer reads to the end of the page, is written as a PRE (with its
  /// attributes, and "plaintext" among its classes) holding the text escaped, so that markup written after it is
  /// read as markup again; and a script whose text would keep its end tag from ending it is written so that the
  /// end tag does (see ScriptTextForBlock).
  bool closedRawText = false;
  /// When set, the blocks it names are marked where they start and end (kBlockMarkStart, kBlockMarkEnd).
  BlockMarks* marks = nullptr;
};

/// Appends an attribute's name as the serializer writes it: "xlink:href", "xml:lang", "class".
void AppendAttributeName(const GumboAttribute& attribute, std::string& sink);

/// Appends the node itself and its descendants (an element's outer markup).
/// A rewriter, when given, may change attribute values on the way.
void AppendOuterHtml(const GumboNode* node, std::string& sink, AttributeRewriter* rewriter = nullptr);

/// Appends the node's descendants only (an element's inner markup, or a whole document's nodes).
void AppendInnerHtml(const GumboNode* node, std::string& sink, AttributeRewriter* rewriter = nullptr);

/// Where a link (IsLinkElement) stands in the sink: the bytes between `begin` and `end` are what AppendOuterHtml
/// writes for it.
struct LinkCut {
  const GumboNode* link;
  std::size_t begin;
  std::size_t end;
};

/// AppendInnerHtml, noting in `links` where each link outside template contents stands, in document order.
void AppendInnerHtml(const GumboNode* node, std::string& sink, AttributeRewriter* rewriter, std::vector<LinkCut>& links,
                     const SerializeOptions& options = {});

/// AppendInnerHtml with options.
void AppendInnerHtml(const GumboNode* node, std::string& sink, AttributeRewriter* rewriter,
                     const SerializeOptions& options);

/// AppendOuterHtml, noting the links the same way.
void AppendOuterHtml(const GumboNode* node, std::string& sink, AttributeRewriter* rewriter,
                     std::vector<LinkCut>& links, const SerializeOptions& options = {});

/// AppendOuterHtml with options.
void AppendOuterHtml(const GumboNode* node, std::string& sink, AttributeRewriter* rewriter,
                     const SerializeOptions& options);

}  // namespace kestrane::html
