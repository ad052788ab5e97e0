#include "tests/support/document_support.h"

#include <utility>

#include "engine/merge_plan.h"

namespace kestrane::testing {

std::string TextOf(const ChunkedText& text) {
  std::string joined;
  joined.reserve(text.size());
  text.ForEachPiece([&](std::string_view piece) { joined.append(piece); });
  return joined;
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
