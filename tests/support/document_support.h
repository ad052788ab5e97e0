#pragma once

/// What tests take of the merged document's parts, from their public interface: a chunked text's whole text, and a
/// head assembled and a document written as a job's request would have them.

#include <string>
#include <string_view>
#include <vector>

#include "engine/document/document_assembly.h"
#include "engine/job/merge_job.h"
#include "engine/store/chunked_text.h"

namespace kestrane::testing {

/// The text in order, joined.
std::string TextOf(const ChunkedText& text);

/// Style sheets harvested in the CSS mode the head recipe of the job's request gives.
void HarvestSheetsFor(const std::vector<html::StyleSheetRef>& sheets, const std::string& pageFolder,
                      const MergeJob& job, StyleHarvest& harvest, bool runInUtf8 = false);

/// AssembleHead by the head recipe the job's request gives.
std::string AssembleHeadFor(const MergeJob& job, const DocumentInfo& info, StyleHarvest& styles,
                            const ScriptHarvest& scripts, const std::vector<std::string>& filesRead);

/// WriteMergedDocument for page bodies that came fully cleaned, in the CSS mode the head recipe of the job's
/// request gives.
bool WriteCleanedDocument(const MergeJob& job, const std::string& outputPath, const std::vector<std::string>& inputs,
                          std::string head, const std::vector<std::string>& pageBodies, const StyleHarvest& styles,
                          MergeReport& report);

}  // namespace kestrane::testing
