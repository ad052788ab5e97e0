#include "engine/load/script_harvest.h"

#include "engine/markup/ascii_case.h"
#include "engine/markup/link_target.h"
#include "engine/markup/markup_tags.h"
#include "engine/markup/text_pass.h"
#include "engine/platform/paths.h"

namespace kestrane {

namespace {

bool HasAttribute(const html::ScriptElement& script, std::string_view name) {
  for (const auto& [attribute, value] : script.attributes)
    if (attribute == name) return true;
  return false;
}

// The script's attributes after its TYPE, upper case as the head writes its own; `src` first when there is one.
// A script whose text stands in the block drops async and defer, which only a src has a use for.
void AppendAttributes(const html::ScriptElement& script, const std::string* src, std::string& into) {
  if (src != nullptr) {
    into += " SRC=\"";
    into += EscapeDoubleQuotes(*src);
    into += '"';
  }
  for (const auto& [name, value] : script.attributes) {
    if (src == nullptr && (name == "async" || name == "defer")) continue;
    into += ' ';
    for (const char c : name) into += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (value.empty()) continue;
    std::string text(value);
    ReplaceAll(text, "&", "&amp;");
    ReplaceAll(text, "\"", "&quot;");
    into += "=\"";
    into += text;
    into += '"';
  }
}

void AppendBlock(const html::ScriptElement& script, std::string_view text, const std::string* src, std::string& into) {
  // TYPE rather than LANGUAGE: browsers run a script whose TYPE is empty or a JavaScript type, and no longer
  // run one that names a MIME type in LANGUAGE.
  into += "\n<SCRIPT TYPE=\"";
  into += EscapeDoubleQuotes(script.type);
  into += '"';
  AppendAttributes(script, src, into);
  if (src != nullptr) {
    into += "></SCRIPT>\n";
    return;
  }
  into += ">\n";
  into += ScriptTextForBlock(text);
  into += "\n</SCRIPT>\n";
}

// An external script of the head, in the distinct harvest: its file once, from the output folder, or its text.
void TakeExternal(const html::ScriptElement& script, const std::string& pageFolder, ScriptHarvest& harvest,
                  std::string& into) {
  const std::string folder = AbsoluteNormal(pageFolder);
  const LinkTarget target = ResolveHref(folder, script.src);
  const bool local = target.kind == LinkTarget::Kind::File;
  if (!harvest.seen.insert(local ? "file\n" + target.file + target.query : "address\n" + script.src).second) return;
  // A classic script that waits (defer, async) would run at once as text: it keeps its src, which the rebasing
  // may fill with the file's data.
  std::string_view type = script.type;
  while (!type.empty() && IsMarkupSpace(type.front())) type.remove_prefix(1);
  while (!type.empty() && IsMarkupSpace(type.back())) type.remove_suffix(1);
  const bool module = EqualsIgnoringAsciiCase(type, "module");
  const bool waits = !module && (HasAttribute(script, "defer") || HasAttribute(script, "async"));
  if (local && harvest.fileText && !waits) {
    if (const std::optional<std::string> text = harvest.fileText(target.file)) {
      harvest.filesRead.push_back(target.file);
      AppendBlock(script, *text, nullptr, into);
      return;
    }
  }
  const std::string src = harvest.rebaseSrc ? harvest.rebaseSrc(script.src, folder) : script.src;
  AppendBlock(script, {}, &src, into);
}

}  // namespace

void HarvestScripts(const std::vector<html::ScriptElement>& scripts, ScriptHarvest& harvest,
                    const std::string& pageFolder) {
  const bool toc = harvest.mode == MergeMode::TableOfContents;
  std::string pageScriptText;
  std::string& into = toc ? harvest.scriptText : pageScriptText;
  for (const html::ScriptElement& script : scripts) {
    if (harvest.distinct && script.hasSrc) {
      // The body's markup keeps the scripts that stand in it, with their src rebased there.
      if (!script.inBody) TakeExternal(script, pageFolder, harvest, into);
      continue;
    }
    if (script.text.empty()) continue;
    if (harvest.distinct && !harvest.seen.insert("text\n" + script.type + '\n' + script.text).second) continue;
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
