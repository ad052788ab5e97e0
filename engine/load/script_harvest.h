#pragma once

/// Collects the scripts of harvested pages as SCRIPT blocks for the merged head.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/html/document.h"
#include "engine/html/script_text.h"
#include "engine/job/merge_request.h"

namespace kestrane {

struct ScriptHarvest {
  MergeMode mode = MergeMode::MultiFile;
  std::string scriptText;                  ///< table-of-contents mode
  std::vector<std::string> scriptEntries;  ///< multi-file mode: one entry per page with a block

  /// The resolving merge, where every merged page brings its scripts: the head's external scripts go in too, each
  /// file once, with their attributes, and each inline text once. A script in a page's body stays there, in the
  /// body's markup, and only its text goes into the head, as inline ones always did.
  bool distinct = false;
  std::unordered_set<std::string> seen;  ///< distinct: each file, and each type and text, taken
  /// distinct: a src as the merged file writes it, given the folder it was written from.
  std::function<std::string(std::string_view src, const std::string& baseFolder)> rebaseSrc;
  /// distinct, when scripts go into the merged file: the text of the local file `path`, or none when it cannot be
  /// read (the script then stays a link, and the call notes why).
  std::function<std::optional<std::string>(const std::string& path)> fileText;
  std::vector<std::string> filesRead;  ///< the files fileText gave
};

/// Turns each script of the page that has inline text into a block; scripts with only a src are dropped, unless
/// the harvest is distinct. `pageFolder` is where a src is read from.
void HarvestScripts(const std::vector<html::ScriptElement>& scripts, ScriptHarvest& harvest,
                    const std::string& pageFolder = {});

using html::ScriptTextEndsItsBlock;
using html::ScriptTextForBlock;

/// The blocks in order, as the head holds them.
std::string ScriptPart(const ScriptHarvest& harvest);

}  // namespace kestrane
