#pragma once

/// The merges done the plain way, pass by pass over one string, to compare the engine's drivers against.

#include <string>

#include "engine/job/merge_job.h"

namespace kestrane::testing {

/// The rules of a page body removed the plain way, byte by byte through the serializer's markup.
void RemoveRulesPlainly(std::string& body);

MergeReport ReferenceMergeFileList(const MergeJob& job);
MergeReport ReferenceMergeFromToc(const MergeJob& job);

}  // namespace kestrane::testing
