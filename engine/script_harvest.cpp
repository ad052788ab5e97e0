/*
 * Turns the inline scripts of pages into SCRIPT blocks that can stand one after another in a
 * single head. Each text first runs through the HTML tokenizer's script states, which tell whether
 * the closing tag written after it will really end the block; only a text that fails this check is
 * altered. The finished blocks gather in one running string or in one entry per page, depending on
 * the harvest's mode, and are read back in the order they were added.
 */
#include "engine/script_harvest.h"

#include "engine/ascii_case.h"
#include "engine/text_pass.h"

namespace kestrane {

namespace {

bool EndsTagName(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/' || c == '>';
}

}  // namespace

// Follows the HTML tokenizer's script data states (WHATWG 13.2.5.4 onwards) over the text and the line end the
// block puts after it.
bool ScriptTextEndsItsBlock(std::string_view text) {
  enum State {
    Data,
    LessThan,
    EndTagOpen,
    EndTagName,
    EscapeStart,
    EscapeStartDash,
    Escaped,
    EscapedDash,
    EscapedDashDash,
    EscapedLessThan,
    EscapedEndTagOpen,
    EscapedEndTagName,
    DoubleEscapeStart,
    DoubleEscaped,
    DoubleEscapedDash,
    DoubleEscapedDashDash,
    DoubleEscapedLessThan,
    DoubleEscapeEnd,
  };
  State state = Data;
  // The tag name read so far, in lower case; it must be empty whenever a new name starts, or
  // letters of an earlier tag would spoil the comparison with "script".
  std::string buffer;
  // The added line end settles half-read states: a text ending in "</script" has its name
  // completed by it and is reported as ending the block itself.
  const std::string withLineEnd = std::string(text) + "\n";
  for (std::size_t i = 0; i < withLineEnd.size(); ++i) {
    const char c = withLineEnd[i];
    switch (state) {
      case Data:
        if (c == '<') state = LessThan;
        break;
      case LessThan:
        if (c == '/') {
          buffer.clear();
          state = EndTagOpen;
        } else if (c == '!') {
          state = EscapeStart;
        } else {
          state = Data;
          // Stepping back hands the same character to the new state. In "<</script>" the second
          // "<" is thus read again as the start of a tag, and the end tag is found.
          --i;
        }
        break;
      case EndTagOpen:
      case EscapedEndTagOpen:
        if (IsAsciiAlpha(c)) {
          state = state == EndTagOpen ? EndTagName : EscapedEndTagName;
        } else {
          state = state == EndTagOpen ? Data : Escaped;
        }
        --i;
        break;
      case EndTagName:
      case EscapedEndTagName:
        // The name must be complete: "</scripts>" leaves "scripts" in the buffer and the scan goes
        // on.
        if (EndsTagName(c) && buffer == "script") return false;  // the text itself would end the block
        if (IsAsciiAlpha(c)) {
          buffer += LowerAscii(c);
        } else {
          state = state == EndTagName ? Data : Escaped;
          --i;
        }
        break;
      case EscapeStart:
        state = c == '-' ? EscapeStartDash : Data;
        if (c != '-') --i;
        break;
      case EscapeStartDash:
        // The dashes of "<!--" also count as the first two of "-->", so "<!-->" is back in plain
        // script data at once.
        state = c == '-' ? EscapedDashDash : Data;
        if (c != '-') --i;
        break;
      case Escaped:
        if (c == '-')
          state = EscapedDash;
        else if (c == '<')
          state = EscapedLessThan;
        break;
      case EscapedDash:
        state = c == '-' ? EscapedDashDash : c == '<' ? EscapedLessThan : Escaped;
        break;
      case EscapedDashDash:
        if (c == '<')
          state = EscapedLessThan;
        else if (c == '>')
          state = Data;
        else if (c != '-')
          state = Escaped;
        break;
      case EscapedLessThan:
        buffer.clear();
        if (c == '/') {
          state = EscapedEndTagOpen;
        } else {
          // After "<!--", a "<" with a letter may open a nested "<script". If the name proves to
          // be that, the next "</script>" closes only the nested one and the block stays open.
          state = IsAsciiAlpha(c) ? DoubleEscapeStart : Escaped;
          --i;
        }
        break;
      case DoubleEscapeStart:
      case DoubleEscapeEnd:
        if (EndsTagName(c)) {
          const bool script = buffer == "script";
          if (state == DoubleEscapeStart)
            state = script ? DoubleEscaped : Escaped;
          else
            state = script ? Escaped : DoubleEscaped;
        } else if (IsAsciiAlpha(c)) {
          buffer += LowerAscii(c);
        } else {
          state = state == DoubleEscapeStart ? Escaped : DoubleEscaped;
          --i;
        }
        break;
      case DoubleEscaped:
        if (c == '-')
          state = DoubleEscapedDash;
        else if (c == '<')
          state = DoubleEscapedLessThan;
        break;
      case DoubleEscapedDash:
        state = c == '-' ? DoubleEscapedDashDash : c == '<' ? DoubleEscapedLessThan : DoubleEscaped;
        break;
      case DoubleEscapedDashDash:
        if (c == '<')
          state = DoubleEscapedLessThan;
        else if (c == '>')
          state = Data;
        else if (c != '-')
          state = DoubleEscaped;
        break;
      case DoubleEscapedLessThan:
        if (c == '/') {
          buffer.clear();
          state = DoubleEscapeEnd;
        } else {
          state = DoubleEscaped;
          --i;
        }
        break;
    }
  }
  // The merely escaped state is fine here, since "</SCRIPT>" still ends the block from it; the
  // double-escaped one would take that tag as the nested script's.
  return state != DoubleEscaped;
}

std::string ScriptTextForBlock(std::string_view text) {
  // The common form "<!--", code, "//-->" returns to plain data at its ">" and so passes through
  // untouched.
  if (ScriptTextEndsItsBlock(text)) return std::string(text);
  // A script that ran on to the end of its page. Without "<!--" the tokenizer never leaves its plain script state,
  // and there only "</script" could end the block early; both keep their meaning inside script strings.
  std::string safe(text);
  ReplaceAll(safe, "<!--", "<\\!--");
  std::string out;
  out.reserve(safe.size());
  for (std::size_t i = 0; i < safe.size(); ++i) {
    out += safe[i];
    if (safe[i] != '<' || i + 8 > safe.size() || safe[i + 1] != '/') continue;
    std::string name;
    for (std::size_t j = i + 2; j < i + 8; ++j) name += LowerAscii(safe[j]);
    // The backslash lands between "<" and "/", and the letters keep their case: "</SCRIPT" becomes
    // "<\/SCRIPT".
    if (name == "script") out += '\\';
  }
  return out;
}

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
    // The line end written after the text is the one ScriptTextEndsItsBlock assumes; the two have
    // to change together.
    into += ScriptTextForBlock(script.text);
    into += "\n</SCRIPT>\n";
  }
  // A page without inline script text adds no entry, so an entry's index is not a page number.
  if (!toc && !pageScriptText.empty()) harvest.scriptEntries.push_back(std::move(pageScriptText));
}

std::string ScriptPart(const ScriptHarvest& harvest) {
  if (harvest.mode == MergeMode::TableOfContents) return harvest.scriptText;
  std::string part;
  for (const std::string& entry : harvest.scriptEntries) part += entry;
  return part;
}

}  // namespace kestrane
