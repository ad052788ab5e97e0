#pragma once

/// Table-of-contents mode: a contents page and the pages its links name become one document.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/job/merge_job.h"
#include "engine/plan/merge_plan.h"

namespace kestrane {

/// Merges the contents page job.request.contentsPath and the pages it links into job.request.outputPath.
MergeReport MergeFromToc(const MergeJob& job);

/// Plans the pages of the plain contents merge from the contents page at `tocPath`, read once: one step a link,
/// a page for each link that names one first.
void PlanContentsPages(const std::string& tocPath, const PlanHooks& hooks, MergePlan& plan);

class BodyPassRunner;
class MergedDocument;

/// The plain contents merge's passes over the indexed text, one step a contents link.
std::unique_ptr<BodyPassRunner> MakeContentsLinkPasses(const MergeTuning& tuning, MergePlan& plan,
                                                       MergedDocument& document);

/// The merged text may grow to this much, from `bytesRead` read, before a contents run stops.
std::uint64_t MergedTextLimit(const MergeTuning& tuning, std::uint64_t bytesRead);

/// What the passes over the merged text may read and write, from `bytesRead` read, before a contents run stops.
std::uint64_t MergedWorkLimit(const MergeTuning& tuning, std::uint64_t bytesRead);

inline constexpr std::string_view kWorkRefusal =
    "the passes over the merged text read more than sixty-four times what was read: the contents page names pages "
    "inside one another";

inline constexpr std::string_view kGrowthRefusal =
    "the merged text grew past eight times what was read: the contents page names pages inside one another";

}  // namespace kestrane
