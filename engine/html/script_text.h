#pragma once

/// How a script's text stands in a SCRIPT block: whether the block's end tag after it ends the block, and a form of
/// the text for which it does.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrane::html {

/// Where the end tag that ends a SCRIPT element stands in the text that follows its start tag: the "</" of the first
/// "</script" that the tokenizer's script data states read as the element's end, followed by a character that ends a
/// tag name; npos when the text ends first.
std::size_t ScriptDataEnd(std::string_view text);

/// True when the text, written into a SCRIPT block and followed by `after` and "</SCRIPT>", leaves that end tag to
/// end the block: it does not end the block itself, and does not leave the tokenizer in a state where the end tag
/// means something else ("<!--<script>" unclosed).
bool ScriptTextEndsItsBlock(std::string_view text, std::string_view after = "\n");

/// The text as the block holds it: unchanged when it ends its block, else with "<!--" written "<\\!--" and
/// "</script" written "<\\/script".
std::string ScriptTextForBlock(std::string_view text, std::string_view after = "\n");

}  // namespace kestrane::html
