#include "engine/load/script_harvest.h"

#include "engine/markup/ascii_case.h"
#include "engine/markup/text_pass.h"

namespace kestrane {

void HarvestScripts(const std::vector<html::ScriptElement>& scripts, ScriptHarvest& harvest) {
  const bool toc = harvest.mode == MergeMode::TableOfContents;
  std::string pageScriptText;
  std::string& into = toc ? harvest.scriptText : pageScriptText;
  for (const html::ScriptElement& script : scripts) {
    if (script.text.empty()) continue;
    // TYPE rather than LANGUAGE: browsers run a script whose TYPE is empty or a JavaScript type, and no longer
    // run one that names a MIME type in LANGUAGE.
    into += "\n<SCRIPT TYPE=\"";
    into += EscapeDoubleQuotes(script.type);
    into += "\">\n";
    into += ScriptTextForBlock(script.text);
    into += "\n</SCRIPT>\n";
  }
  if (!toc && !pageScriptText.empty()) harvest.scriptEntries.push_back(std::move(pageScriptText));
}

std::string ScriptPart(const ScriptHarvest& harvest) {
  if (harvest.mode == MergeMode::TableOfContents) return harvest.scriptText;
  std::string part;
  for (const std::string& entry : harvest.scriptEntries) part += entry;
  return part;
}

}  // namespace kestrane
