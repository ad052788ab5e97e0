#pragma once

/// The merged document as a run gathers it: the body, the head's parts, the encoding its bytes are in, the files it
/// read and the report, as the plan says: which body it keeps, how it gathers the head, and when it writes.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/document/document_assembly.h"
#include "engine/document/output_encoding.h"
#include "engine/job/manual_scope.h"
#include "engine/job/merge_job.h"
#include "engine/load/page_loader.h"
#include "engine/load/resource_embedding.h"
#include "engine/load/script_harvest.h"
#include "engine/load/style_harvest.h"
#include "engine/plan/merge_plan.h"
#include "engine/store/chunked_text.h"

namespace kestrane {

class MergedDocument final {
 public:
  /// The plan's body kind: IndexedText keeps the body indexed for the passes over the whole of it (contents
  /// mode); otherwise each page comes fully cleaned and the body is only joined. The plan outlives the document.
  MergedDocument(const MergeJob& job, const MergePlan& plan);

  /// Takes a loaded page read from `path` (or skipped, as no HTML page): notes what went wrong with it, meets its
  /// encoding, takes what `use` asks and appends its body. False when the page could not be parsed.
  bool AddPage(LoadedPage& page, const std::string& path, const PageUse& use);

  /// The body, for the plan's passes (IndexedText only).
  ChunkedText& body() { return body_; }
  void Append(std::string text);
  /// Without passes: how many pieces the body holds, and more text at the end of one of them.
  std::size_t pieceCount() const { return pageBodies_.size(); }
  void AppendToPiece(std::size_t piece, std::string_view text) { pageBodies_[piece].append(text); }
  /// Without passes: the text of one piece, to be rewritten in place.
  std::string& piece(std::size_t index) { return pageBodies_[index]; }
  /// The attributes the merged BODY element is written with, as markup (" class=x"); none to start with.
  void SetBodyAttributes(std::string markup) { bodyAttributes_ = std::move(markup); }
  /// The resolving merge: sheet text goes through `rewriteCss`, sheet files are taken into UTF-8.
  void ResolveStyleSheets(std::function<std::string(std::string_view, const std::string&)> rewriteCss);
  /// The resolving merge: the head's links and external scripts name their files through `rebase`, given the
  /// folder they were written from; with `scriptText`, scripts go in as their files' text, where it can be had.
  void ResolveHeadAddresses(std::function<std::string(std::string_view, const std::string&)> rebase,
                            std::function<std::optional<std::string>(const std::string&)> scriptText);
  /// The resolving merge, once every page is in: the text of every sheet the merged file holds goes through
  /// `rewrite`, those taken so far and those embedding puts in as it writes.
  void RewriteStyleSheets(const std::function<std::string(std::string_view)>& rewrite);
  /// The resolving merge: the sheets taken from the pages so far (not those embedding imports), each with the
  /// pages that brought it (the pages added, counted from 0), its text through `rewrite`.
  void RewritePageSheets(
      const std::function<std::string(const std::vector<std::size_t>& pages, std::string_view)>& rewrite);
  /// The resolving merge with embedding: pages' bodies count their images, and the file is written with the
  /// resources' data.
  void EmbedResources(EmbeddedResources* resources);
  /// What the files read hold, each file counted once however many names lead to it.
  std::uint64_t bytesRead() const { return bytesRead_; }
  MergeReport& report() { return report_; }
  /// The folders the run may read from, which the style sheets the pages link are held to as well.
  const ManualScope& scope() const { return scope_; }
  /// Notes a file that was not read since it lies outside the manual.
  void NoteOutsideManual(const std::string& path);

  /// Called when the run turns to UTF-8 after Windows-1252 pages: the driver converts the texts it keeps.
  void OnTurnToUtf8(std::function<void(html::PageEncoding from)> convert) { onTurnToUtf8_ = std::move(convert); }

  /// Ends the run without writing anything, for the reason given.
  MergeReport Abandon(std::string reason);
  /// Builds the head, writes the merged file and then the CSS file, and returns the report.
  MergeReport Finish();

 private:
  const MergeJob& job_;
  const HeadRecipe& head_;
  bool passes_;
  const ManualScope& scope_;
  std::unordered_set<std::string> outsideNoted_;
  StyleHarvest styles_;
  ScriptHarvest scripts_;
  DocumentInfo info_;
  OutputEncoding encoding_;
  ChunkedText body_;                     ///< contents mode
  std::vector<std::string> pageBodies_;  ///< multi-file mode: each page's cleaned body and separator, unless written
  /// The plan's write policy; the file is written whole at the end once the bodies must change (the run turns to
  /// UTF-8) or the resources' data go in.
  MergedFileWriter writer_;
  std::vector<std::string> filesRead_;
  std::vector<std::optional<FileIdentity>> readIdentities_;  ///< of filesRead_, as they were read
  std::uint64_t bytesRead_ = 0;
  std::set<std::pair<std::uint64_t, std::uint64_t>> countedFiles_;  ///< device and inode of the files in bytesRead_
  std::string pageFolder_;
  std::string bodyAttributes_;
  MergeReport report_;
  std::function<void(html::PageEncoding)> onTurnToUtf8_;
  EmbeddedResources* embedded_ = nullptr;
};

}  // namespace kestrane
