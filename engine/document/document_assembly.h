#pragma once

/// Builds the merged document around the merged body, cleans it once more, and writes it.

#include <array>
#include <functional>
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

/// Style sheets harvested in the CSS mode the head recipe of the job's request gives (HarvestStyleSheets), for the
/// parts of a merge used on their own.
void HarvestStyleSheets(const std::vector<html::StyleSheetRef>& sheets, const std::string& pageFolder,
                        const MergeJob& job, StyleHarvest& harvest, bool runInUtf8 = false);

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
/// The same, by the head recipe the job's request gives.
std::string AssembleHead(const MergeJob& job, const DocumentInfo& info, StyleHarvest& styles,
                         const ScriptHarvest& scripts, const std::vector<std::string>& filesRead,
                         std::string_view headEnd = {});

/// A merged file begun while its pages still come: under the head as it stood then, the page bodies so far, which
/// are no longer held anywhere else.
struct EarlyOutput {
  ReplacingFile file;
  std::string head;             ///< as assembled, before the final clean-up
  std::uint64_t headBytes = 0;  ///< the head as written
  std::size_t bodies = 0;       ///< how many page bodies follow it
  std::uint64_t bytes = 0;      ///< written so far
  std::string error;            ///< why writing it failed, after some bodies had gone into it
};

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
/// written. The head and the body go out with `embedded`'s placeholders filled in, when set. With `early`, the
/// body begins with the bodies in that file: when the head is still the same, the rest goes into it; otherwise a
/// new file takes the new head and the bodies read back. `identities`, where set, are those of the first `inputs`
/// as they were read (FindSameFile).
bool WriteMergedDocument(CssMode cssMode, const std::string& outputPath, const std::vector<std::string>& inputs,
                         std::string head, const MergedBody& body, const StyleHarvest& styles, MergeReport& report,
                         EmbeddedResources* embedded = nullptr, EarlyOutput* early = nullptr,
                         const std::vector<std::optional<FileIdentity>>& identities = {});

/// WriteMergedDocument for page bodies that came fully cleaned, in the CSS mode the head recipe of the job's
/// request gives.
bool FinishCleanedDocument(const MergeJob& job, const std::string& outputPath, const std::vector<std::string>& inputs,
                           std::string head, const std::vector<std::string>& pageBodies, const StyleHarvest& styles,
                           MergeReport& report);

}  // namespace kestrane
