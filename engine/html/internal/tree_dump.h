#pragma once

/// Writes a parse tree in the html5lib test format ("| <html>" lines), so that tests can compare trees as text.

#include <gumbo.h>

#include <string>

namespace kestrane::html {

/// The document's doctype (name only) and nodes, two spaces of indent per level, attributes sorted by name on their
/// own lines, adjacent text merged, template contents under a "content" line.
std::string DumpTree(const GumboOutput& output);

}  // namespace kestrane::html
