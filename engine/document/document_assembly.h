#pragma once

/// Builds the merged document around the merged body, cleans it once more, and writes it.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/html/encoding.h"
#include "engine/job/merge_job.h"
#include "engine/load/page_cleanup.h"
#include "engine/load/resource_embedding.h"
#include "engine/load/script_harvest.h"
#include "engine/load/style_harvest.h"
#include "engine/load/text_file.h"
#include "engine/plan/merge_plan.h"
#include "engine/store/chunked_text.h"

namespace kestrane {

inline constexpr std::string_view kDocumentClosing = "</BODY>\n</HTML>";

/// What the head takes from the page that gives the title (the first page, or the contents page).
struct DocumentInfo {
  std::string doctype;  ///< "" when that page had none
  std::string title;
  html::PageEncoding encoding = html::PageEncoding::Utf8;  ///< of the merged file's bytes, declared first in the head
};

/// The document up to and including "<BODY>". In External mode it settles where the CSS file goes (never over one
/// of `filesRead`, nor over a file no merge wrote) and links it, or takes the sheets inline when no place is left;
/// the file itself is written only after the merged file (WriteExternalStyleSheet). `headEnd` goes last in the
/// head.
std::string AssembleHead(const HeadRecipe& recipe, const DocumentInfo& info, StyleHarvest& styles,
                         const ScriptHarvest& scripts, const std::vector<std::string>& filesRead,
                         std::string_view headEnd = {});

/// The merged body as the writer takes it: its text in order, as the merged file holds it.
class MergedBody {
 public:
  virtual ~MergedBody() = default;
  /// Hands the text to `put` in order, stopping at the first piece `put` refuses: false then.
  virtual bool WriteTo(const std::function<bool(std::string_view)>& put) const = 0;
};

/// An indexed body, cleaned as it streams to the file, without being joined first: the separators around removed
/// links (RemoveEmptySeparators), then the final patterns, a part at a time, on two threads when there are. None of
/// them can reach across the head's last "<BODY>" or the closing's first "</BODY>", so cleaning the three apart
/// gives what cleaning them joined would.
class IndexedBody final : public MergedBody {
 public:
  IndexedBody(const ChunkedText& body, const MergeTuning& tuning) : body_(body), tuning_(tuning) {}
  bool WriteTo(const std::function<bool(std::string_view)>& put) const override;

 private:
  const ChunkedText& body_;
  const MergeTuning& tuning_;
};

/// The bodies of pages that came fully cleaned, written as they are.
class CleanedBodies final : public MergedBody {
 public:
  explicit CleanedBodies(const std::vector<std::string>& bodies) : bodies_(bodies) {}
  bool WriteTo(const std::function<bool(std::string_view)>& put) const override;

 private:
  const std::vector<std::string>& bodies_;
};

/// Writes head + body + closing as the merged file and then, in External `cssMode`, the CSS file, and fills in the
/// report; a merged file that would replace one of `inputs` (any spelling) is not written. Returns whether it was
/// written. The head and the body go out with `embedded`'s placeholders filled in, when set. `identities`, where
/// set, are those of the first `inputs` as they were read (FindSameFile).
bool WriteMergedDocument(CssMode cssMode, const std::string& outputPath, const std::vector<std::string>& inputs,
                         std::string head, const MergedBody& body, const StyleHarvest& styles, MergeReport& report,
                         EmbeddedResources* embedded = nullptr,
                         const std::vector<std::optional<FileIdentity>>& identities = {});

/// The one writer of a run's merged file, by the plan's WritePolicy. AsPagesCome: the file is begun under the head
/// as it stands after the first page, and the page bodies go into it as they come, no longer held; at the end the
/// rest follows when the head is still the same, or else a new file takes the new head and the bodies read back.
/// The policy turns to AtEnd when the bodies must change (the run turns to UTF-8) or be written otherwise.
class MergedFileWriter final {
 public:
  MergedFileWriter(WritePolicy policy, std::string outputPath);
  ~MergedFileWriter();
  MergedFileWriter(const MergedFileWriter&) = delete;
  MergedFileWriter& operator=(const MergedFileWriter&) = delete;

  /// AsPagesCome: `bodies` go to the file, which is begun first under the head `head` gives; they are cleared.
  void PagesCame(const std::function<std::string()>& head, std::vector<std::string>& bodies);
  /// From now on the file is written whole at the end: the bodies written so far come back, first in `bodies`.
  void WriteAtEnd(std::vector<std::string>& bodies);
  /// Drops what was begun; the target stays as it was.
  void Abandon();
  /// WriteMergedDocument, the bodies written so far first.
  bool Finish(CssMode cssMode, const std::vector<std::string>& inputs, std::string head, const MergedBody& body,
              const StyleHarvest& styles, MergeReport& report, EmbeddedResources* embedded,
              const std::vector<std::optional<FileIdentity>>& identities);

 private:
  struct Begun;
  WritePolicy policy_;
  std::string outputPath_;
  std::unique_ptr<Begun> begun_;
};

}  // namespace kestrane
