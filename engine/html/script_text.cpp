#include "engine/html/script_text.h"

#include <string>

namespace kestrane::html {

namespace {

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsTagName(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/' || c == '>';
}

/// The HTML tokenizer's script data states (WHATWG 13.2.5.4 onwards), in three families: plain script data, the
/// escaped section that "<!--" opens, and the double-escaped one that "<script" opens inside it, where "</script"
/// does not end the element.
class ScriptDataStates {
 public:
  /// What the tokenizer does with a character it reads.
  enum class Step { Next, Reconsume, EndsElement };

  Step Read(char c) {
    if (state_ <= EscapeStartDash) return ReadPlain(c);
    if (state_ <= EscapedEndTagName) return ReadEscaped(c);
    return ReadDoubleEscaped(c);
  }

  /// The length of the end tag's name read so far, once Read says it ends the element.
  std::size_t NameLength() const { return buffer_.size(); }

 private:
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

  Step ReadPlain(char c) {
    switch (state_) {
      case Data:
        if (c == '<') state_ = LessThan;
        return Step::Next;
      case LessThan:
        if (c == '/') {
          buffer_.clear();
          state_ = EndTagOpen;
          return Step::Next;
        }
        if (c == '!') {
          state_ = EscapeStart;
          return Step::Next;
        }
        state_ = Data;
        return Step::Reconsume;
      case EndTagOpen:
        return ReadEndTagOpen(c, EndTagName, Data);
      case EndTagName:
        return ReadEndTagName(c, Data);
      case EscapeStart:
        state_ = c == '-' ? EscapeStartDash : Data;
        return c == '-' ? Step::Next : Step::Reconsume;
      default:  // EscapeStartDash
        state_ = c == '-' ? EscapedDashDash : Data;
        return c == '-' ? Step::Next : Step::Reconsume;
    }
  }

  Step ReadEscaped(char c) {
    switch (state_) {
      case Escaped:
        if (c == '-')
          state_ = EscapedDash;
        else if (c == '<')
          state_ = EscapedLessThan;
        return Step::Next;
      case EscapedDash:
        state_ = c == '-' ? EscapedDashDash : c == '<' ? EscapedLessThan : Escaped;
        return Step::Next;
      case EscapedDashDash:
        if (c == '<')
          state_ = EscapedLessThan;
        else if (c == '>')
          state_ = Data;
        else if (c != '-')
          state_ = Escaped;
        return Step::Next;
      case EscapedLessThan:
        buffer_.clear();
        if (c == '/') {
          state_ = EscapedEndTagOpen;
          return Step::Next;
        }
        state_ = IsAsciiAlpha(c) ? DoubleEscapeStart : Escaped;
        return Step::Reconsume;
      case EscapedEndTagOpen:
        return ReadEndTagOpen(c, EscapedEndTagName, Escaped);
      default:  // EscapedEndTagName
        return ReadEndTagName(c, Escaped);
    }
  }

  Step ReadDoubleEscaped(char c) {
    switch (state_) {
      case DoubleEscapeStart:
        return ReadDoubleEscapeName(c, DoubleEscaped, Escaped);
      case DoubleEscaped:
        if (c == '-')
          state_ = DoubleEscapedDash;
        else if (c == '<')
          state_ = DoubleEscapedLessThan;
        return Step::Next;
      case DoubleEscapedDash:
        state_ = c == '-' ? DoubleEscapedDashDash : c == '<' ? DoubleEscapedLessThan : DoubleEscaped;
        return Step::Next;
      case DoubleEscapedDashDash:
        if (c == '<')
          state_ = DoubleEscapedLessThan;
        else if (c == '>')
          state_ = Data;
        else if (c != '-')
          state_ = DoubleEscaped;
        return Step::Next;
      case DoubleEscapedLessThan:
        if (c == '/') {
          buffer_.clear();
          state_ = DoubleEscapeEnd;
          return Step::Next;
        }
        state_ = DoubleEscaped;
        return Step::Reconsume;
      default:  // DoubleEscapeEnd
        return ReadDoubleEscapeName(c, Escaped, DoubleEscaped);
    }
  }

  Step ReadEndTagOpen(char c, State name, State otherwise) {
    state_ = IsAsciiAlpha(c) ? name : otherwise;
    return Step::Reconsume;
  }

  /// An end tag's name: "script" and a character that ends the name end the element.
  Step ReadEndTagName(char c, State otherwise) {
    if (EndsTagName(c) && buffer_ == "script") return Step::EndsElement;
    if (IsAsciiAlpha(c)) {
      buffer_ += LowerAscii(c);
      return Step::Next;
    }
    state_ = otherwise;
    return Step::Reconsume;
  }

  /// The name after "<" or "</" that may start or end a double-escaped section: "script" leads to `script`.
  Step ReadDoubleEscapeName(char c, State script, State other) {
    if (EndsTagName(c)) {
      state_ = buffer_ == "script" ? script : other;
      return Step::Next;
    }
    if (IsAsciiAlpha(c)) {
      buffer_ += LowerAscii(c);
      return Step::Next;
    }
    state_ = state_ == DoubleEscapeStart ? Escaped : DoubleEscaped;
    return Step::Reconsume;
  }

  State state_ = Data;
  std::string buffer_;
};

}  // namespace

std::size_t ScriptDataEnd(std::string_view text) {
  ScriptDataStates states;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (states.Read(text[i])) {
      case ScriptDataStates::Step::Next:
        break;
      case ScriptDataStates::Step::Reconsume:
        --i;
        break;
      case ScriptDataStates::Step::EndsElement:
        return i - states.NameLength() - 2;
    }
  }
  return std::string_view::npos;
}

bool ScriptTextEndsItsBlock(std::string_view text, std::string_view after) {
  std::string block(text);
  block += after;
  const std::size_t end = block.size();
  block += "</script>";
  return ScriptDataEnd(block) == end;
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
