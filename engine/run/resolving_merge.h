#pragma once

/// The resolving merge, in both modes: pages are files, and every link between them becomes a jump inside the
/// merged file.

#include <memory>

#include "engine/job/merge_job.h"
#include "engine/plan/merge_plan.h"

namespace kestrane {

/// Merges the contents page and the distinct HTML files it links (in order of first mention; when following, the
/// pages found first, in the order found, then the linked ones not among them), or the listed files, each once, into
/// job.request.outputPath, resolving links, ids and resource addresses.
MergeReport MergeResolving(const MergeJob& job);

/// Plans the resolving merge's pages: the contents page (read once) and, in order, the pages found by `follow` and
/// those its links take, or the distinct listed files; each a step, with its prefix.
void PlanResolvingPages(const MergeRequest& request, const FollowOption& follow, const MergeTuning& tuning,
                        const PlanHooks& hooks, MergePlan& plan);

class BodyPassRunner;
class MergedDocument;

/// The resolving merge's anchors at each page's start, and the jumps that land on them; the bodies are finished on
/// `threads` threads (0: one per core) once every page is in.
std::unique_ptr<BodyPassRunner> MakePageAnchorPasses(const MergePlan& plan, MergedDocument& document, unsigned threads);

}  // namespace kestrane
