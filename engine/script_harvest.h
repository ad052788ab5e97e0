#pragma once

/// Collects the inline scripts of harvested pages as SCRIPT blocks for the merged head.

#include <string>
#include <string_view>
#include <vector>

#include "engine/html/document.h"
#include "engine/merge_request.h"

namespace kestrane {

struct ScriptHarvest {
  MergeMode mode = MergeMode::MultiFile;
  std::string scriptText;                  ///< table-of-contents mode
  std::vector<std::string> scriptEntries;  ///< multi-file mode: one entry per page with a block
};

/// Turns each script of the page that has inline text into a block; scripts with only a src are dropped.
void HarvestScripts(const std::vector<html::ScriptElement>& scripts, ScriptHarvest& harvest);

/// True when the text, written into a SCRIPT block, leaves "</SCRIPT>" after it to end the block: it does not end
/// the block itself, and does not leave the tokenizer in its double-escaped state ("<!--<script>" unclosed).
bool ScriptTextEndsItsBlock(std::string_view text);

/// The text as the block holds it: unchanged when it ends its block, else with "<!--" written "<\!--" and
/// "</script" written "<\/script".
std::string ScriptTextForBlock(std::string_view text);

/// The blocks in order, as the head holds them.
std::string ScriptPart(const ScriptHarvest& harvest);

}  // namespace kestrane
