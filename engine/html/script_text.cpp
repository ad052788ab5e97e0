#include "engine/html/script_text.h"

#include <string>

namespace kestrane::html {

namespace {

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsTagName(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/' || c == '>';
}

// Follows the HTML tokenizer's script data states (WHATWG 13.2.5.4 onwards) to the first end tag that ends the
// SCRIPT element: where its "</" stands, or npos.
std::size_t ScriptBlockEnd(std::string_view text) {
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
  std::string buffer;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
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
        if (EndsTagName(c) && buffer == "script") return i - buffer.size() - 2;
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
  return std::string_view::npos;
}

}  // namespace

bool ScriptTextEndsItsBlock(std::string_view text, std::string_view after) {
  std::string block(text);
  block += after;
  const std::size_t end = block.size();
  block += "</script>";
  return ScriptBlockEnd(block) == end;
}

std::string ScriptTextForBlock(std::string_view text, std::string_view after) {
  if (ScriptTextEndsItsBlock(text, after)) return std::string(text);
  // A script that ran on to the end of its page. Without "<!--" the tokenizer never leaves its plain script state,
  // and there only "</script" could end the block early; both keep their meaning inside script strings.
  std::string safe;
  safe.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    safe += text[i];
    if (text.compare(i, 4, "<!--") == 0) safe += '\\';
  }
  std::string out;
  out.reserve(safe.size());
  for (std::size_t i = 0; i < safe.size(); ++i) {
    out += safe[i];
    if (safe[i] != '<' || i + 8 > safe.size() || safe[i + 1] != '/') continue;
    std::string name;
    for (std::size_t j = i + 2; j < i + 8; ++j) name += LowerAscii(safe[j]);
    if (name == "script") out += '\\';
  }
  return out;
}

}  // namespace kestrane::html
