/*
 * Lets tests run the document assembly steps with the settings a merge job would give them. The
 * harvesting, head and writing helpers derive those settings from the job's request through
 * HeadRecipeOf, so a test cannot pass a CSS mode that disagrees with its job. TextOf stands apart
 * and flattens a chunked text for comparison.
 */
#include "tests/support/document_support.h"

#include <utility>

#include "engine/plan/merge_plan.h"

namespace kestrane::testing {

std::string TextOf(const ChunkedText& text) {
  std::string joined;
  // Reserved before the pieces arrive, so that the appends need not keep regrowing the string.
  joined.reserve(text.size());
  text.ForEachPiece([&](std::string_view piece) { joined.append(piece); });
  return joined;
}

void HarvestSheetsFor(const std::vector<html::StyleSheetRef>& sheets, const std::string& pageFolder,
                      const MergeJob& job, StyleHarvest& harvest, bool runInUtf8) {
  HarvestStyleSheets(sheets, pageFolder, HeadRecipeOf(job.request).cssMode, harvest, runInUtf8);
}

std::string AssembleHeadFor(const MergeJob& job, const DocumentInfo& info, StyleHarvest& styles,
                            const ScriptHarvest& scripts, const std::vector<std::string>& filesRead) {
  return AssembleHead(HeadRecipeOf(job.request), info, styles, scripts, filesRead);
}

bool WriteCleanedDocument(const MergeJob& job, const std::string& outputPath, const std::vector<std::string>& inputs,
                          std::string head, const std::vector<std::string>& pageBodies, const StyleHarvest& styles,
                          MergeReport& report) {
  return WriteMergedDocument(HeadRecipeOf(job.request).cssMode, outputPath, inputs, std::move(head),
                             CleanedBodies(pageBodies), styles, report);
}

}  // namespace kestrane::testing
