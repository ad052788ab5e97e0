#pragma once

/// The resolving merge, in both modes: pages are files, and every link between them becomes a jump inside the
/// merged file.

#include "engine/merge_job.h"

namespace kestrane {

/// Merges the contents page and the distinct HTML files it links (in order of first mention; when following, the
/// pages found first, in the order found, then the linked ones not among them), or the listed files, each once, into
/// job.request.outputPath, resolving links, ids and resource addresses.
MergeReport MergeResolving(const MergeJob& job);

}  // namespace kestrane
