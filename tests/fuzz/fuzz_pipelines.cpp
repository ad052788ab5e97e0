#include "tests/fuzz/fuzz_pipelines.h"

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/document_assembly.h"
#include "engine/html/document.h"
#include "engine/html/encoding.h"
#include "engine/html/internal/depth_scan.h"
#include "engine/load/navigation_bars.h"
#include "engine/load/page_cleanup.h"
#include "engine/load/script_harvest.h"
#include "engine/markup/text_pass.h"
#include "engine/store/chunked_text.h"
#include "tests/support/document_support.h"

namespace kestrane::fuzz {

namespace {

// Says which promise broke before it traps: the compiler folds the traps into one place.
[[noreturn]] void BrokenAt(int line) {
  std::fprintf(stderr, "fuzz pipeline: the promise at %s:%d is broken\n", __FILE__, line);
  __builtin_trap();
}
#define Broken() BrokenAt(__LINE__)

/// Notes the ids a rewriter is handed while a body is written.
class IdRecorder final : public html::AttributeRewriter {
 public:
  bool Rewrite(std::string_view, std::string_view attribute, std::string_view value, std::string&) override {
    if (attribute == "id" && !value.empty()) ids.emplace_back(value);
    return false;
  }
  std::vector<std::string> ids;
};

}  // namespace

void RunPagePipeline(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  html::ParseResult parsed = html::ParseHtmlText(text);
  if (!parsed.document) return;
  html::HtmlDocument& document = *parsed.document;
  // The depth estimate that refuses pages before the parse must never exceed the real depth.
  if (html::EstimateTreeDepth(html::DecodePage(text).utf8) > document.TreeDepth()) Broken();

  html::PartsWanted wanted{true, true, true, {}};
  const html::PageParts parts = document.Parts(wanted);
  std::string body = document.BodyInnerHtml();
  (void)document.Doctype();

  // A loader cuts the links from the body's markup as it writes it: the same links, the same bytes.
  if (document.HasBody()) {
    std::vector<html::LinkElement> cut;
    if (document.BodyInnerHtml(nullptr, cut) != body || cut.size() != parts.links.size()) Broken();
    for (std::size_t i = 0; i < cut.size(); ++i)
      if (cut[i].outerHtml != parts.links[i].outerHtml || cut[i].href != parts.links[i].href) Broken();
  }

  // The resolving merge's clean-up: the emptied bars go, and every mark with them or after them.
  std::string resolving = body;
  RemoveResolvingNavigationLinks(parts.links, resolving, ResolvingNavigationMarkers);
  RemoveRules(resolving);
  RemoveBracketsAroundRemovedLinks(resolving);
  const std::size_t before = resolving.size();
  RemoveEmptiedNavigationBars(resolving);
  if (resolving.size() > before) Broken();
  RemoveEmptySeparators(resolving);
  if (resolving.find(kRemovedLinkMark) != std::string::npos) Broken();

  // The clean-up of a merged page, as a loader does it.
  RemoveNavigationLinks(parts.links, body, NavigationMarkers);
  RemoveRules(body);
  RemoveEmptySeparators(body);
  body = FinalCleanup(std::move(body));
  if (body.find(kRemovedLinkMark) != std::string::npos) Broken();

  // A rewriter is handed the ids the page has, as the document names them: the links the resolving merge writes
  // must name the ids it writes.
  if (document.HasBody()) {
    document.AnswerInUtf8();
    std::set<std::string> names;
    for (const html::NamedElement& element : document.NamedElements()) names.insert(element.name);
    IdRecorder recorder;
    (void)document.BodyInnerHtml(&recorder);
    for (const std::string& id : recorder.ids)
      if (!names.contains(id)) Broken();
  }

  // Every harvested script keeps its block: the head parsed back holds the same scripts.
  ScriptHarvest scripts;
  HarvestScripts(parts.scripts, scripts);
  const std::string head = "<HTML><HEAD>" + ScriptPart(scripts) + "</HEAD><BODY><P>end</P></BODY></HTML>";
  html::ParseResult back = html::ParseHtmlText(head);
  if (back.document) {
    std::size_t blocks = 0;
    for (const html::ScriptElement& script : parts.scripts) blocks += script.text.empty() ? 0 : 1;
    if (back.document->Scripts().size() != blocks) Broken();
    if (back.document->BodyInnerHtml() != "<P>end</P>") Broken();
  }
}

void RunContentsPasses(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  // First byte: chunk size; then "\x01"-separated fields: the text, then pattern and replacement pairs.
  const std::size_t chunkBytes = 1 + data[0] % 64;
  std::vector<std::string> fields(1);
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 1) {
      fields.emplace_back();
    } else {
      fields.back() += static_cast<char>(data[i]);
    }
  }
  ChunkedText chunked(chunkBytes);
  // Every other pattern is a tracked name, as the contents page's are; links' markup is tracked as it comes.
  std::vector<std::string> names;
  for (std::size_t i = 1; i < fields.size(); i += 4) names.push_back(fields[i]);
  chunked.TrackNames(std::move(names));
  std::string plain;
  // The text arrives in pieces, as pages do.
  const std::string& text = fields[0];
  for (std::size_t at = 0; at < text.size(); at += 1 + at % 7) {
    const std::string_view piece = std::string_view(text).substr(at, 1 + at % 7);
    chunked.Append(piece);
    plain += piece;
  }
  for (std::size_t i = 1; i + 1 < fields.size() && i < 64; i += 2) {
    if (chunked.ReplaceAll(fields[i], fields[i + 1]) != ReplaceAll(plain, fields[i], fields[i + 1])) Broken();
    // Past this the passes, and the clean-up fed in pieces of a chunk, only cost time: the contents target takes a
    // second as a finding.
    if (plain.size() > (1u << 14)) break;
  }
  if (testing::TextOf(chunked) != plain) Broken();

  // The streaming clean-up of the final write, against the same passes over the whole text.
  std::string whole = plain;
  RemoveEmptySeparators(whole);
  whole = FinalCleanup(std::move(whole));
  SeparatorCleaner separators;
  StreamingRemoval first(kFinalCleanupPatterns[0]), second(kFinalCleanupPatterns[1]);
  std::string cleaned, staged, streamed;
  chunked.ForEachPiece([&](std::string_view piece) { separators.Feed(piece, cleaned); });
  separators.Finish(cleaned);
  for (std::size_t at = 0; at < cleaned.size(); at += chunkBytes)
    first.Feed(std::string_view(cleaned).substr(at, chunkBytes), staged);
  first.Finish(staged);
  for (std::size_t at = 0; at < staged.size(); at += chunkBytes + 3)
    second.Feed(std::string_view(staged).substr(at, chunkBytes + 3), streamed);
  second.Finish(streamed);
  if (streamed != whole) Broken();

  // Cleaned in parts that end after a line break, as the merged body is written: the same again.
  std::string parts;
  for (std::size_t from = 0; from < plain.size();) {
    const std::size_t lineEnd = plain.find('\n', from);
    const std::size_t to = lineEnd == std::string::npos ? plain.size() : lineEnd + 1;
    SeparatorCleaner part;
    std::string out;
    part.Feed(std::string_view(plain).substr(from, to - from), out);
    part.Finish(out);
    parts += FinalCleanup(std::move(out));
    from = to;
  }
  if (parts != whole) Broken();
}

}  // namespace kestrane::fuzz
