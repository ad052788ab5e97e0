/*
 * Turns the engine's report and the run's own facts into one line of JSON, built by appending text
 * in output order. ReportJson nests JsonObject and Array results inside each other as finished
 * JSON, so only the text passed through JsonString is escaped. JsonString relies on Utf8Length to
 * tell which bytes it may copy and which it must replace.
 */
#include "cli/json_report.h"

#include <cstdint>
#include <cstdio>

namespace kestrane::cli {

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  // Plain char may be signed, in which case 0xC3 would be negative and fail the range checks
  // below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 80 80 would be an overlong form of U+0000, and ED A0 80 would be the surrogate U+D800;
    // narrowing the second byte's range rules out both.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // Below F0 90 the value would fit in three bytes, and F4 90 80 80 would be U+110000, past the
    // last code point.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // This must come before the reads below, since a sequence cut off at the end of the text would
  // be read past its end.
  if (text.size() - at < length) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

// Builds an object's text as its fields are written. Each Field must be followed by exactly one
// value call, because nothing here checks the order, and the fields come out in the order of the
// calls.
class JsonObject {
 public:
  JsonObject& Field(std::string_view name) {
    if (!first_) text_ += ',';
    first_ = false;
    text_ += JsonString(name);
    text_ += ':';
    return *this;
  }
  JsonObject& String(std::string_view value) { return Raw(JsonString(value)); }
  JsonObject& Number(std::uint64_t value) { return Raw(std::to_string(value)); }
  JsonObject& Bool(bool value) { return Raw(value ? "true" : "false"); }
  // The text goes in unescaped, so it must already be valid JSON, such as another object's Close()
  // or an Array.
  JsonObject& Raw(std::string_view json) {
    text_ += json;
    return *this;
  }
  // Returns a copy with the brace added and leaves text_ open.
  std::string Close() { return text_ + '}'; }

 private:
  std::string text_ = "{";
  bool first_ = true;
};

// `write` must return one complete JSON value for each item; no items give "[]".
template <typename Item, typename Write>
std::string Array(const std::vector<Item>& items, Write write) {
  std::string text = "[";
  for (const Item& item : items) {
    // Text longer than the opening bracket means that an item has been written, so a comma is due.
    if (text.size() > 1) text += ',';
    text += write(item);
  }
  return text + ']';
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = Utf8Length(text, i);
      if (length == 0) {
        // Only one byte is skipped, so a valid character right after a bad byte is kept. The
        // cut-off sequence E2 82 gives two replacements.
        json += "\\ufffd";
        ++i;
      } else {
        json.append(text, i, length);
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\b':
        json += "\\b";
        break;
      case '\f':
        json += "\\f";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\r':
        json += "\\r";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          json += escaped;
        } else {
          json += static_cast<char>(c);
        }
    }
    ++i;
  }
  return json + '"';
}

const char* JsonProblemKind(FileProblem::Kind kind) {
  // There is no default case, so compilers that check switches over enums can point out a kind
  // added without a name.
  switch (kind) {
    case FileProblem::Kind::CannotOpen: return "cannot-open";
    case FileProblem::Kind::CannotParse: return "cannot-parse";
    case FileProblem::Kind::NotHtmlPage: return "not-html-page";
    case FileProblem::Kind::NotStyleSheet: return "not-style-sheet";
    case FileProblem::Kind::CannotWrite: return "cannot-write";
    case FileProblem::Kind::NotEmbedded: return "not-embedded";
    case FileProblem::Kind::OutsideManual: return "outside-manual";
    case FileProblem::Kind::TooLarge: return "too-large";
    case FileProblem::Kind::UndecodableCharset: return "undecodable-charset";
  }
  return "unknown";
}

std::string ReportJson(const MergeReport& report, const JsonRun& run) {
  const auto problem = [](const FileProblem& file) {
    return JsonObject()
        .Field("path")
        .String(file.path)
        .Field("kind")
        .String(JsonProblemKind(file.kind))
        .Field("reason")
        .String(file.reason)
        .Close();
  };
  // Built ahead of the main chain because the list of unresolved links is added only when verbose
  // is set; their count is there either way.
  JsonObject links;
  links.Field("jumped").Number(report.linksResolved);
  links.Field("rebased").Number(report.resourcesRewritten);
  links.Field("unresolved").Number(report.unresolvedLinks.size());
  links.Field("localKept").Number(report.localLinksKept);
  links.Field("onlyResolvingLands").Number(report.linksOnlyResolvingLands);
  if (run.verbose)
    links.Field("unresolvedLinks").Raw(Array(report.unresolvedLinks, [](const UnresolvedLink& link) {
      return JsonObject()
          .Field("page")
          .String(link.page)
          .Field("href")
          .String(link.href)
          .Field("reason")
          .String(link.reason)
          .Close();
    }));
  // Three decimals, as in 1.500 for 1.5, added through Raw so that the value is a JSON number and
  // not a string.
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", run.seconds);

  // The string views passed along this chain point into temporaries, which live until the whole
  // expression ends; Raw and String have copied their text by then.
  return JsonObject()
             .Field("output").String(run.output)
             .Field("written").Bool(report.written)
             .Field("bytes").Number(report.bytesWritten)
             .Field("pages").Raw(Array(report.mergedPages, [](const MergedPage& page) {
               return JsonObject().Field("path").String(page.path).Field("bytes").Number(page.bytes).Close();
             }))
             .Field("problems").Raw(Array(report.problems, problem))
             .Field("links").Raw(links.Close())
             .Field("embedded").Raw(JsonObject()
                                        .Field("files").Number(report.resourcesEmbedded)
                                        .Field("bytes").Number(report.resourceBytesEmbedded)
                                        .Field("leftAsLinks").Raw(Array(report.resourcesNotEmbedded, problem))
                                        .Close())
             .Field("following").Raw(JsonObject()
                                         .Field("pagesFound").Number(report.pagesFollowed)
                                         .Field("limitReached").Bool(report.followLimitReached != 0)
                                         .Close())
             .Field("chrome").Raw(JsonObject()
                                      .Field("kept").Bool(run.keepChrome)
                                      .Field("remove").Raw(Array(run.removeSelectors, [](const std::string& selector) {
                                        return JsonString(selector);
                                      }))
                                      .Field("blocksRemoved").Number(report.chromeBlocksRemoved)
                                      .Close())
             .Field("seconds").Raw(seconds)
             .Field("exitStatus").Number(static_cast<std::uint64_t>(run.exitStatus))
             .Close() +
         '\n';
}

}  // namespace kestrane::cli
