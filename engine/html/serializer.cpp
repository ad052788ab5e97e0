/*
 * Appends markup for a gumbo subtree to a string the caller owns. The Append functions for inner
 * and outer markup all end in Serialize, which follows a TreeWalk, writing a start tag when it
 * enters an element, text as it meets it, and an end tag when it leaves. Link cuts and block marks
 * are kept as byte offsets into that string, counted from its very beginning, so text it already
 * held shifts them and nothing may be inserted before them during a walk.
 */
#include "engine/html/internal/serializer.h"

#include "engine/html/attribute_markup.h"

#include <cstring>
#include <string_view>

#include "engine/html/internal/body_blocks.h"
#include "engine/html/internal/gumbo_tree.h"
#include "engine/html/script_text.h"

namespace kestrane::html {
namespace {

// Looks at the tag alone; HasEndTag checks the namespace first, since an SVG or MathML element
// with one of these tags can have content.
bool IsVoidElement(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
      return true;
    default:
      return false;
  }
}

/// Elements whose text the tokenizer reads raw, so it is written back without escapes.
bool HoldsRawText(const GumboNode* node) {
  // TITLE and TEXTAREA are absent because the tokenizer decodes character references in them, so
  // their text has to be escaped.
  if (node == nullptr || node->type != GUMBO_NODE_ELEMENT || node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) {
    return false;
  }
  switch (node->v.element.tag) {
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_PLAINTEXT:
      return true;
    default:
      return false;
  }
}

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// Turns "a<b & c" into "a&lt;b &amp; c". A no-break space is two bytes in UTF-8, so its branch
// steps over the second one; a lone first byte at the end of the text fails the comparison and is
// copied as it is.
void AppendEscapedText(std::string_view text, std::string& sink) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&') {
      sink += "&amp;";
    } else if (c == '<') {
      sink += "&lt;";
    } else if (c == '>') {
      sink += "&gt;";
    } else if (text.compare(i, kNoBreakSpace.size(), kNoBreakSpace) == 0) {
      sink += "&nbsp;";
      ++i;
    } else {
      sink += c;
    }
  }
}

bool NeedsQuotes(std::string_view value) {
  // Written bare, an empty value would swallow what follows: in "alt= class=x" the tokenizer reads
  // "class=x" as the value of alt.
  if (value.empty()) return true;
  // An ampersand forces quotes because the bare form is written without escapes. A slash does not,
  // as an unquoted value may contain it.
  return value.find_first_of(" \t\n\f\r\"'=<>`&") != std::string_view::npos ||
         value.find(kNoBreakSpace) != std::string_view::npos;
}

void AppendAttribute(const GumboAttribute& attribute, std::string_view value, std::string& sink) {
  sink += ' ';
  AppendAttributeName(attribute, sink);
  sink += '=';
  AppendAttributeValue(value, sink);
}

std::string SerializedName(const GumboNode* element) {
  std::string name = ElementName(element);
  if (element->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
    // Foreign names keep their case, so that foreignObject survives.
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return name;
}

/// Whether the element is a PLAINTEXT written as a PRE (see SerializeOptions).
bool WrittenAsPre(const GumboNode* element, const SerializeOptions& options) {
  // The tag names, the class, the doubled line feed and the escaping all depend on this one test
  // and have to agree: raw text inside a PRE would be read as tags.
  return options.closedRawText && IsHtmlElement(element, GUMBO_TAG_PLAINTEXT);
}

std::string SerializedName(const GumboNode* element, const SerializeOptions& options) {
  return WrittenAsPre(element, options) ? std::string("PRE") : SerializedName(element);
}

/// The tokenizer drops a line feed that directly follows these start tags, so a leading one must be doubled.
bool DropsLeadingLineFeed(const GumboNode* element, const SerializeOptions& options) {
  if (!IsHtmlElement(element, GUMBO_TAG_PRE) && !IsHtmlElement(element, GUMBO_TAG_TEXTAREA) &&
      !IsHtmlElement(element, GUMBO_TAG_LISTING) && !WrittenAsPre(element, options)) {
    return false;
  }
  // A PRE whose text is "\nfoo" is written with two line feeds, and parsing drops the first. A
  // line feed after some other first child does not directly follow the start tag, so it needs no
  // doubling.
  const GumboVector& children = element->v.element.children;
  if (children.length == 0) return false;
  const auto* first = static_cast<const GumboNode*>(children.data[0]);
  return (first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE) && first->v.text.text[0] == '\n';
}

void AppendStartTag(const GumboNode* element, std::string& sink, AttributeRewriter* rewriter,
                    const SerializeOptions& options) {
  sink += '<';
  sink += SerializedName(element, options);
  // A PLAINTEXT written as a PRE keeps its attributes, and its class names it.
  const bool asPre = WrittenAsPre(element, options);
  bool hasClass = false;
  const GumboVector& attributes = element->v.element.attributes;
  const bool rewrites = rewriter != nullptr && element->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
  // The rewriter sees an empty tag name for elements gumbo does not know.
  const char* tagName =
      element->v.element.tag == GUMBO_TAG_UNKNOWN ? "" : gumbo_normalized_tagname(element->v.element.tag);
  std::string replacement;
  for (unsigned int i = 0; i < attributes.length; ++i) {
    const auto& attribute = *static_cast<const GumboAttribute*>(attributes.data[i]);
    // This test comes before the rewriter's, so the class of a PLAINTEXT written as a PRE is not
    // offered for rewriting. A value of "note" becomes "note plaintext", in quotes because of the
    // space.
    if (asPre && attribute.attr_namespace == GUMBO_ATTR_NAMESPACE_NONE && std::strcmp(attribute.name, "class") == 0) {
      hasClass = true;
      AppendAttribute(attribute, std::string(attribute.value) + " plaintext", sink);
    } else if (rewrites && attribute.attr_namespace == GUMBO_ATTR_NAMESPACE_NONE &&
               rewriter->Rewrite(tagName, attribute.name, attribute.value, replacement)) {
      AppendAttribute(attribute, replacement, sink);
    } else {
      AppendAttribute(attribute, attribute.value, sink);
    }
  }
  if (asPre && !hasClass) sink += " class=plaintext";
  sink += '>';
  if (DropsLeadingLineFeed(element, options)) sink += '\n';
}

bool HasEndTag(const GumboNode* element) {
  return element->v.element.tag_namespace != GUMBO_NAMESPACE_HTML || !IsVoidElement(element->v.element.tag);
}

/// Notes where the links start and end as the walk enters and leaves them.
class LinkNotes {
 public:
  // With a null vector, Enter and Leave do nothing.
  explicit LinkNotes(std::vector<LinkCut>* links) : links_(links) {}

  // Expects the sink's size before the start tag is written, so that the cut begins at its "<".
  void Enter(const GumboNode* element, std::size_t at) {
    if (links_ == nullptr) return;
    const GumboTag tag = element->v.element.tag;  // read first: most elements are no link
    if (element->type == GUMBO_NODE_TEMPLATE) {
      // A count rather than a flag, since templates nest.
      ++templates_;
    } else if ((tag == GUMBO_TAG_A || tag == GUMBO_TAG_AREA) && templates_ == 0 && IsLinkElement(element)) {
      // The index is kept instead of a pointer because the vector may reallocate as inner links
      // are added. Cuts stay in order of their starts, while an AREA inside an A is closed first.
      open_.push_back(links_->size());
      links_->push_back({element, at, at});
    }
  }

  void Leave(const GumboNode* element, std::size_t at) {
    // Has to be called after any end tag is written. Only the innermost open link is compared,
    // which is enough because elements close in reverse order of opening.
    if (links_ == nullptr) return;
    if (element->type == GUMBO_NODE_TEMPLATE) {
      --templates_;
    } else if (!open_.empty() && (*links_)[open_.back()].link == element) {
      (*links_)[open_.back()].end = at;
      open_.pop_back();
    }
  }

 private:
  std::vector<LinkCut>* links_;
  std::size_t templates_ = 0;      ///< templates the walk is inside
  std::vector<std::size_t> open_;  ///< the links the walk is inside, as indexes of their cuts
};

// Writes the kind, the block's index in decimal and the closing part, then records the mark's
// offset and length in spans.
void AppendBlockMark(std::string_view kind, std::size_t block, std::string& sink, BlockMarks& marks) {
  const std::size_t at = sink.size();
  sink += kind;
  sink += std::to_string(block);
  sink += kBlockMarkClose;
  marks.spans.emplace_back(at, sink.size() - at);
  ++marks.written;
}

void Serialize(const GumboNode* root, bool includeRoot, std::string& sink, AttributeRewriter* rewriter,
               std::vector<LinkCut>* links = nullptr, const SerializeOptions& options = {}) {
  LinkNotes notes(links);
  BlockMarks* const marks = options.marks;
  TreeWalk walk(root, includeRoot);
  while (walk.Next()) {
    const GumboNode* node = walk.node();
    switch (node->type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
        if (!walk.leaving()) {
          // The nodes have to be listed in document order: `next` advances only on a match, so a
          // node the walk has already passed would keep all later blocks from being marked. The
          // mark goes in before the link is noted, which leaves a link's own block marks outside
          // its cut.
          if (marks != nullptr && marks->next < marks->nodes->size() && (*marks->nodes)[marks->next] == node) {
            AppendBlockMark(kBlockMarkStart, marks->next, sink, *marks);
            marks->open.push_back(static_cast<std::uint32_t>(marks->next++));
          }
          notes.Enter(node, sink.size());
          AppendStartTag(node, sink, rewriter, options);
        } else {
          // A void element still gets its link closed below: an AREA written as "<AREA href=x>" at
          // offset 10 has a cut from 10 to 23.
          if (HasEndTag(node)) {
            sink += "</";
            sink += SerializedName(node, options);
            sink += '>';
          }
          notes.Leave(node, sink.size());
          // Blocks may nest, so the innermost open one is at the back and closes first.
          if (marks != nullptr && !marks->open.empty() && (*marks->nodes)[marks->open.back()] == node) {
            AppendBlockMark(kBlockMarkEnd, marks->open.back(), sink, *marks);
            marks->open.pop_back();
          }
        }
        break;
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
        // ScriptTextForBlock judges the text as the whole script, hence the condition of a single
        // child. What follows is given as empty because the end tag comes directly after the text
        // here. For example, "<!--<script>" is written "<\!--<script>".
        if (options.closedRawText && IsHtmlElement(node->parent, GUMBO_TAG_SCRIPT) &&
            node->parent->v.element.children.length == 1) {
          // A script that ran on to the end of its page would take whatever follows its end tag too.
          sink += ScriptTextForBlock(node->v.text.text, "");
        } else if (HoldsRawText(node->parent) && !WrittenAsPre(node->parent, options)) {
          // Character references are not decoded in these elements, so an escaped "<" would come
          // back as the four characters "&lt;".
          sink += node->v.text.text;
        } else {
          AppendEscapedText(node->v.text.text, sink);
        }
        break;
      case GUMBO_NODE_COMMENT:
        sink += "<!--";
        sink += node->v.text.text;
        sink += "-->";
        break;
      case GUMBO_NODE_CDATA:
        sink += "<![CDATA[";
        sink += node->v.text.text;
        sink += "]]>";
        break;
      // Adds nothing itself, so a doctype is not written; the children arrive as visits of their
      // own.
      case GUMBO_NODE_DOCUMENT:
        break;
    }
  }
}

}  // namespace

void AppendOuterHtml(const GumboNode* node, std::string& sink, AttributeRewriter* rewriter) {
  Serialize(node, true, sink, rewriter);
}

// The root's tags are left out, but it still decides how its direct text is written, through the
// parent check: the inner markup of a STYLE stays raw.
void AppendInnerHtml(const GumboNode* node, std::string& sink, AttributeRewriter* rewriter) {
  Serialize(node, false, sink, rewriter);
}

// New cuts are added after those already in `links`.
void AppendInnerHtml(const GumboNode* node, std::string& sink, AttributeRewriter* rewriter, std::vector<LinkCut>& links,
                     const SerializeOptions& options) {
  Serialize(node, false, sink, rewriter, &links, options);
}

void AppendInnerHtml(const GumboNode* node, std::string& sink, AttributeRewriter* rewriter,
                     const SerializeOptions& options) {
  Serialize(node, false, sink, rewriter, nullptr, options);
}

// When the root is itself a link, its cut is the first one added.
void AppendOuterHtml(const GumboNode* node, std::string& sink, AttributeRewriter* rewriter,
                     std::vector<LinkCut>& links, const SerializeOptions& options) {
  Serialize(node, true, sink, rewriter, &links, options);
}

void AppendOuterHtml(const GumboNode* node, std::string& sink, AttributeRewriter* rewriter,
                     const SerializeOptions& options) {
  Serialize(node, true, sink, rewriter, nullptr, options);
}

void AppendAttributeName(const GumboAttribute& attribute, std::string& sink) {
  switch (attribute.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK:
      sink += "xlink:";
      break;
    case GUMBO_ATTR_NAMESPACE_XML:
      sink += "xml:";
      break;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
      // The plain declaration is itself named "xmlns" and takes no prefix, while the name "xlink"
      // in this namespace gives "xmlns:xlink".
      if (std::strcmp(attribute.name, "xmlns") != 0) sink += "xmlns:";
      break;
    case GUMBO_ATTR_NAMESPACE_NONE:
      break;
  }
  sink += attribute.name;
}

// Inside the double quotes, "<", ">" and single quotes can stand as they are; the ampersand, the
// double quote and the no-break space are escaped. So x>y stays x>y but gains quotes, and a"b
// becomes "a&quot;b".
void AppendAttributeValue(std::string_view value, std::string& sink) {
  if (!NeedsQuotes(value)) {
    sink += value;
    return;
  }
  sink += '"';
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '&') {
      sink += "&amp;";
    } else if (c == '"') {
      sink += "&quot;";
    } else if (value.compare(i, kNoBreakSpace.size(), kNoBreakSpace) == 0) {
      sink += "&nbsp;";
      ++i;
    } else {
      sink += c;
    }
  }
  sink += '"';
}

}  // namespace kestrane::html
