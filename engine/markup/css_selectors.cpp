#include "engine/markup/css_selectors.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/html/encoding.h"
#include "engine/markup/ascii_case.h"

namespace kestrane {

namespace {

// Tokens as CSS Syntax Level 3 reads them, as far as finding selectors needs: comments, strings, escapes, url()
// tokens and the brackets that nest.

bool IsNewline(char c) { return c == '\n' || c == '\r' || c == '\f'; }
bool IsCssSpace(char c) { return c == ' ' || c == '\t' || IsNewline(c); }
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// NUL reads as U+FFFD, which is a name code point as every non-ASCII one is.
bool IsNameStart(char c) { return IsAsciiAlpha(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80 || c == '\0'; }
bool IsName(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-'; }

bool IsValidEscape(std::string_view css, std::size_t at) {
  return at < css.size() && css[at] == '\\' && (at + 1 >= css.size() || !IsNewline(css[at + 1]));
}

bool StartsIdentifier(std::string_view css, std::size_t at) {
  if (at >= css.size()) return false;
  if (css[at] == '-')
    return at + 1 < css.size() && (IsNameStart(css[at + 1]) || css[at + 1] == '-' || IsValidEscape(css, at + 1));
  return IsNameStart(css[at]) || IsValidEscape(css, at);
}

// The identifier that starts at `at` (StartsIdentifier holds there), unescaped into `value`; returns where it ends.
// `sure` is false when it ends in a backslash the text ends after, which no quoted copy of it can hold.
std::size_t ReadIdentifier(std::string_view css, std::size_t at, std::string& value, bool& sure) {
  constexpr char32_t kReplacement = 0xFFFD;
  value.clear();
  sure = true;
  while (at < css.size()) {
    const char c = css[at];
    if (IsValidEscape(css, at)) {
      ++at;
      if (at >= css.size()) {
        html::AppendUtf8(kReplacement, value);
        sure = false;
        break;
      }
      if (!IsHexDigit(css[at])) {
        if (css[at] == '\0')
          html::AppendUtf8(kReplacement, value);
        else
          value += css[at];
        ++at;
        continue;
      }
      char32_t code = 0;
      for (int digits = 0; digits < 6 && at < css.size() && IsHexDigit(css[at]); ++digits, ++at) {
        const char h = css[at];
        code = code * 16 + static_cast<char32_t>(h <= '9' ? h - '0' : LowerAscii(h) - 'a' + 10);
      }
      if (at < css.size() && IsCssSpace(css[at]))
        at += css[at] == '\r' && at + 1 < css.size() && css[at + 1] == '\n' ? 2 : 1;
      if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = kReplacement;
      html::AppendUtf8(code, value);
    } else if (IsName(c)) {
      if (c == '\0')
        html::AppendUtf8(kReplacement, value);
      else
        value += c;
      ++at;
    } else {
      break;
    }
  }
  return at;
}

// Past the string whose quote stands at `at`: its closing quote, or the newline that ends it unclosed (not taken).
std::size_t StringEnd(std::string_view css, std::size_t at) {
  const char quote = css[at];
  for (++at; at < css.size(); ++at) {
    if (css[at] == '\\')
      ++at;
    else if (css[at] == quote)
      return at + 1;
    else if (IsNewline(css[at]))
      return at;
  }
  return css.size();
}

// Past the unquoted url() token whose "url(" starts at `at`, or `at` when a quote follows: then it is a function
// like any other, whose string is read as a string.
std::size_t UnquotedUrlEnd(std::string_view css, std::size_t at) {
  std::size_t i = at + 4;
  while (i < css.size() && IsCssSpace(css[i])) ++i;
  if (i < css.size() && (css[i] == '"' || css[i] == '\'')) return at;
  for (; i < css.size(); ++i) {
    if (css[i] == '\\')
      ++i;
    else if (css[i] == ')')
      return i + 1;
  }
  return css.size();
}

// What an open bracket holds.
enum class Holds : char {
  Rules,      ///< a conditional at-rule's block: rules, as the sheet's top level does
  Skipped,    ///< a declaration block, another at-rule's block, or anything inside one
  Selectors,  ///< parentheses in a rule's prelude (":not(#a)")
  Attribute,  ///< an attribute selector's brackets, or anything inside them
};
struct Open {
  char closer;
  Holds holds;
};

// What the prelude read so far, at the level of the rules, begins.
enum class Prelude : char { None, StyleRule, ConditionalRule, OtherAtRule };

bool IsConditionalRule(std::string_view name) {
  for (const std::string_view conditional : {"media", "supports", "layer", "container", "document", "-moz-document"})
    if (EqualsIgnoringAsciiCase(name, conditional)) return true;
  return false;
}

// Past the comment, string, escape or url() token at `at`, or `at` when none starts there.
std::size_t PastToken(std::string_view css, std::size_t at) {
  const char c = css[at];
  if (c == '/' && at + 1 < css.size() && css[at + 1] == '*') {
    const std::size_t end = css.find("*/", at + 2);
    return end == std::string_view::npos ? css.size() : end + 2;
  }
  if (c == '"' || c == '\'') return StringEnd(css, at);
  if (c == '\\') return std::min(at + 2, css.size());
  if ((c == 'u' || c == 'U') && (at == 0 || !IsName(css[at - 1])) && EqualsIgnoringAsciiCase(css.substr(at, 4), "url("))
    return UnquotedUrlEnd(css, at);
  return at;
}

// Calls `prelude` with where each style rule's prelude begins and ends (at its "{"), at the sheet's top level and
// inside conditional at-rules, in order.
void VisitStyleRulePreludes(std::string_view css, const std::function<void(std::size_t, std::size_t)>& prelude) {
  std::string value;
  std::vector<Open> open;
  Prelude reading = Prelude::None;
  std::size_t begin = 0;
  std::size_t at = 0;
  while (at < css.size()) {
    const char c = css[at];
    if (IsCssSpace(c)) {
      ++at;
      continue;
    }
    const bool atRules = open.empty() || open.back().holds == Holds::Rules;
    if (atRules && reading == Prelude::None) {
      if (c == '/' && at + 1 < css.size() && css[at + 1] == '*') {
        at = PastToken(css, at);
        continue;
      }
      if (css.substr(at, 4) == "<!--" || css.substr(at, 3) == "-->") {
        at += css[at] == '<' ? 4 : 3;
        continue;
      }
      if (c == '@' && StartsIdentifier(css, at + 1)) {
        bool sure = true;
        at = ReadIdentifier(css, at + 1, value, sure);
        reading = IsConditionalRule(value) ? Prelude::ConditionalRule : Prelude::OtherAtRule;
        continue;
      }
      if (c != '}' || open.empty()) {
        reading = Prelude::StyleRule;
        begin = at;
      }
    }
    if (const std::size_t past = PastToken(css, at); past != at) {
      at = past;
      continue;
    }
    const bool skipping = !open.empty() && open.back().holds == Holds::Skipped;
    if (c == '{' || c == '(' || c == '[') {
      Holds holds = Holds::Skipped;
      if (c == '{' && atRules)
        holds = reading == Prelude::ConditionalRule ? Holds::Rules : Holds::Skipped;
      else if (skipping || c == '{')
        holds = Holds::Skipped;
      else
        holds = Holds::Selectors;
      if (c == '{' && atRules) {
        if (reading == Prelude::StyleRule) prelude(begin, at);
        reading = Prelude::None;
      }
      open.push_back({c == '{' ? '}' : c == '(' ? ')' : ']', holds});
      ++at;
      continue;
    }
    if (c == ')' || c == ']' || c == '}') {
      if (!open.empty() && open.back().closer == c) {
        open.pop_back();
        if (c == '}' && (open.empty() || open.back().holds == Holds::Rules)) reading = Prelude::None;
      }
      ++at;
      continue;
    }
    if (c == ';' && atRules && (reading == Prelude::ConditionalRule || reading == Prelude::OtherAtRule))
      reading = Prelude::None;
    ++at;
  }
}

// Where the compound selector that starts at `at` ends: at white space, a combinator or a comma outside brackets.
std::size_t CompoundEnd(std::string_view selector, std::size_t at) {
  int depth = 0;
  while (at < selector.size()) {
    const char c = selector[at];
    if (const std::size_t past = PastToken(selector, at); past != at && c != '/') {
      at = past;
      continue;
    }
    if (c == '(' || c == '[') {
      ++depth;
    } else if ((c == ')' || c == ']') && depth > 0) {
      --depth;
    } else if (depth == 0 && (IsCssSpace(c) || c == '>' || c == '+' || c == '~' || c == ',' || c == '/')) {
      break;
    }
    ++at;
  }
  return at;
}

// Whether a compound names the root or the body: not at all, plainly, or with more (a class, an attribute, ...).
enum class Names : char { Other, Plainly, WithMore };

Names NamesRootOrBody(std::string_view compound) {
  for (const std::string_view name : {"html", "body", ":root"}) {
    if (compound.size() < name.size() || !EqualsIgnoringAsciiCase(compound.substr(0, name.size()), name)) continue;
    if (compound.size() == name.size()) return Names::Plainly;
    const char next = compound[name.size()];
    if (next == '.' || next == '#' || next == '[' || next == ':') return Names::WithMore;
  }
  return Names::Other;
}

// One complex selector, white space around it kept, held to `where` (":where(SCOPE)").
void AppendScopedSelector(std::string_view selector, std::string_view where, std::string& out) {
  std::size_t lead = 0;
  while (lead < selector.size() && IsCssSpace(selector[lead])) ++lead;
  std::size_t tail = selector.size();
  while (tail > lead && IsCssSpace(selector[tail - 1])) --tail;
  const std::string_view complex = selector.substr(lead, tail - lead);
  out.append(selector.substr(0, lead));
  if (complex.empty() || complex.front() == '>' || complex.front() == '+' || complex.front() == '~') {
    out.append(complex);
  } else {
    // The leading compounds that name the root or the body give way to the scope; those with more stay before it.
    std::string kept;
    std::string_view combinator = " ";
    std::size_t at = 0;
    bool took = false;
    while (at < complex.size()) {
      const std::size_t end = CompoundEnd(complex, at);
      const Names names = NamesRootOrBody(complex.substr(at, end - at));
      if (names == Names::Other || end == at) break;
      std::size_t next = end;
      while (next < complex.size() && IsCssSpace(complex[next])) ++next;
      std::string_view joins = " ";
      if (next < complex.size() && (complex[next] == '+' || complex[next] == '~')) break;  // a sibling of the body
      if (next < complex.size() && complex[next] == '>') {
        joins = " > ";
        for (++next; next < complex.size() && IsCssSpace(complex[next]);) ++next;
      }
      if (names == Names::WithMore) {
        kept.append(complex.substr(at, end - at));
        kept += ' ';
      }
      combinator = joins;
      took = true;
      at = next;
    }
    if (took) {
      out += kept;
      out.append(where);
      if (at < complex.size()) {
        out.append(combinator);
        out.append(complex.substr(at));
      }
    } else {
      out.append(where);
      out += ' ';
      out.append(complex);
    }
  }
  out.append(selector.substr(tail));
}

// One pass over a sheet at the level of its rules and brackets, writing the prefixed ids' selectors anew.
class IdSelectorScan {
 public:
  IdSelectorScan(std::string_view css, const std::function<bool(std::string_view)>& isPrefixed)
      : css_(css), isPrefixed_(isPrefixed) {}

  std::string Rewrite() {
    std::size_t at = 0;
    while (at < css_.size()) at = Step(at);
    if (copied_ == 0) return std::string(css_);
    out_.append(css_.substr(copied_));
    return out_;
  }

 private:
  // Reads the token at `at`; returns where the next one starts.
  std::size_t Step(std::size_t at) {
    const char c = css_[at];
    if (c == '/' && at + 1 < css_.size() && css_[at + 1] == '*') {
      const std::size_t end = css_.find("*/", at + 2);
      return end == std::string_view::npos ? css_.size() : end + 2;
    }
    if (IsCssSpace(c)) return at + 1;
    const bool atRules = open_.empty() || open_.back().holds == Holds::Rules;
    if (atRules && prelude_ == Prelude::None)
      if (const std::optional<std::size_t> next = StartRule(at)) return *next;
    if (const std::optional<std::size_t> next = SkipQuoted(at)) return *next;
    if (c == '{' || c == '(' || c == '[') {
      OpenBracket(c, atRules);
      return at + 1;
    }
    if (c == ')' || c == ']' || c == '}') {
      // A closer that closes nothing open is a token like any other.
      if (!open_.empty() && open_.back().closer == c) {
        open_.pop_back();
        if (c == '}' && (open_.empty() || open_.back().holds == Holds::Rules)) prelude_ = Prelude::None;
      }
      return at + 1;
    }
    if (c == ';' && atRules && (prelude_ == Prelude::ConditionalRule || prelude_ == Prelude::OtherAtRule)) {
      prelude_ = Prelude::None;
      return at + 1;
    }
    if (c == '#' && prelude_ == Prelude::StyleRule && (atRules || open_.back().holds == Holds::Selectors) &&
        StartsIdentifier(css_, at + 1))
      return IdSelector(at);
    return at + 1;
  }

  // At the start of a rule: HTML comment marks at the top level are passed over, as browsers do, and an at-rule's
  // name tells which prelude begins. Where the next token starts, when it read one.
  std::optional<std::size_t> StartRule(std::size_t at) {
    const char c = css_[at];
    if (css_.substr(at, 4) == "<!--" || css_.substr(at, 3) == "-->") return at + (c == '<' ? 4 : 3);
    if (c == '@' && StartsIdentifier(css_, at + 1)) {
      bool sure = true;
      at = ReadIdentifier(css_, at + 1, value_, sure);
      prelude_ = IsConditionalRule(value_) ? Prelude::ConditionalRule : Prelude::OtherAtRule;
      return at;
    }
    if (c != '}' || open_.empty()) prelude_ = Prelude::StyleRule;
    return std::nullopt;
  }

  // Past a string, an escape or an unquoted url(), which hold no selector, when one starts at `at`.
  std::optional<std::size_t> SkipQuoted(std::size_t at) const {
    const char c = css_[at];
    if (c == '"' || c == '\'') return StringEnd(css_, at);
    if (c == '\\') return at + 2;
    if ((c == 'u' || c == 'U') && (at == 0 || !IsName(css_[at - 1])) &&
        EqualsIgnoringAsciiCase(css_.substr(at, 4), "url(")) {
      const std::size_t end = UnquotedUrlEnd(css_, at);
      if (end != at) return end;
    }
    return std::nullopt;
  }

  void OpenBracket(char c, bool atRules) {
    const bool skipping = !open_.empty() && open_.back().holds == Holds::Skipped;
    Holds holds = Holds::Skipped;
    if (c == '{' && atRules)
      holds = prelude_ == Prelude::ConditionalRule ? Holds::Rules : Holds::Skipped;
    else if (skipping || c == '{')
      holds = Holds::Skipped;
    else if (c == '(' && (atRules || open_.back().holds == Holds::Selectors))
      holds = Holds::Selectors;
    else
      holds = Holds::Attribute;
    open_.push_back({c == '{' ? '}' : c == '(' ? ')' : ']', holds});
    if (c == '{' && atRules) prelude_ = Prelude::None;
  }

  // The id selector whose "#" stands at `at`, written anew when its id is prefixed; returns where it ends.
  std::size_t IdSelector(std::size_t at) {
    bool sure = true;
    const std::size_t end = ReadIdentifier(css_, at + 1, value_, sure);
    if (sure && isPrefixed_(value_)) {
      // The identifier as written holds in a quoted string too: CSS escapes mean the same in both, and it holds
      // no quote or newline unescaped.
      const std::string_view written = css_.substr(at + 1, end - at - 1);
      if (out_.empty()) out_.reserve(css_.size() + css_.size() / 8);
      out_.append(css_.substr(copied_, at - copied_));
      out_ += ":is(#";
      out_ += written;
      out_ += ",[id$=\"--";
      out_ += written;
      out_ += "\"])";
      copied_ = end;
    }
    return end;
  }

  std::string_view css_;
  const std::function<bool(std::string_view)>& isPrefixed_;
  std::string out_;
  std::size_t copied_ = 0;  // the text before this is in `out_`
  std::string value_;
  std::vector<Open> open_;  // one per bracket open around the text read
  Prelude prelude_ = Prelude::None;
};

}  // namespace

std::string RewriteIdSelectors(std::string_view css, const std::function<bool(std::string_view)>& isPrefixed) {
  return IdSelectorScan(css, isPrefixed).Rewrite();
}

std::string ScopeStyleRules(std::string_view css, std::string_view scope) {
  const std::string where = ":where(" + std::string(scope) + ")";
  std::string out;
  out.reserve(css.size() + css.size() / 4);
  std::size_t copied = 0;
  VisitStyleRulePreludes(css, [&](std::size_t begin, std::size_t end) {
    out.append(css.substr(copied, begin - copied));
    // The list's selectors, split at its commas outside brackets.
    const std::string_view list = css.substr(begin, end - begin);
    std::size_t from = 0;
    int depth = 0;
    for (std::size_t at = 0; at <= list.size();) {
      if (at == list.size() || (depth == 0 && list[at] == ',')) {
        AppendScopedSelector(list.substr(from, at - from), where, out);
        if (at < list.size()) out += ',';
        from = ++at;
        continue;
      }
      if (const std::size_t past = PastToken(list, at); past != at) {
        at = past;
        continue;
      }
      if (list[at] == '(' || list[at] == '[') ++depth;
      if ((list[at] == ')' || list[at] == ']') && depth > 0) --depth;
      ++at;
    }
    copied = end;
  });
  out.append(css.substr(copied));
  return out;
}

}  // namespace kestrane
