#pragma once

/// Collects the inline scripts of harvested pages as SCRIPT blocks for the merged head.

#include <string>
#include <string_view>
#include <vector>

#include "engine/html/document.h"
#include "engine/html/script_text.h"
#include "engine/job/merge_request.h"

namespace kestrane {

struct ScriptHarvest {
  MergeMode mode = MergeMode::MultiFile;
  std::string scriptText;                  ///< table-of-contents mode
  std::vector<std::string> scriptEntries;  ///< multi-file mode: one entry per page with a block
};

/// Turns each script of the page that has inline text into a block; scripts with only a src are dropped.
void HarvestScripts(const std::vector<html::ScriptElement>& scripts, ScriptHarvest& harvest);

using html::ScriptTextEndsItsBlock;
using html::ScriptTextForBlock;

/// The blocks in order, as the head holds them.
std::string ScriptPart(const ScriptHarvest& harvest);

}  // namespace kestrane
