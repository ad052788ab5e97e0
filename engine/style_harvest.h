#pragma once

/// Collects the style sheets of harvested pages for the merged head, or for one CSS file beside the merged file.

#include <string>
#include <string_view>
#include <vector>

#include "engine/html/document.h"
#include "engine/merge_job.h"
#include "engine/merge_mode.h"

namespace kestrane {

struct StyleHarvest {
  MergeMode mode = MergeMode::MultiFile;
  std::string outputFolder;
  std::string cssFileName;  ///< the external file's name relative to outputFolder, and the link's href
  std::string cssFilePath;  ///< where the external file is written; "" writes none
  std::string styleText;                  ///< table-of-contents mode
  std::vector<std::string> styleEntries;  ///< multi-file mode: one entry per contributing page
  std::vector<std::string> seenSheetPaths;  ///< multi-file mode: linked-sheet paths taken so far
  std::string derivedCssFileName;  ///< the name derived from the output path
  std::vector<std::string> sheetFilesRead;  ///< linked-sheet files that were opened, never to be replaced
};

/// Sets outputFolder and cssFileName from the output path, and in multi-file mode cssFilePath.
void DeriveCssFileName(StyleHarvest& harvest, std::string_view outputPath);

/// Walks one page's sheets in order and contributes their text by the job's CSS mode.
void HarvestStyleSheets(const std::vector<html::StyleSheetRef>& sheets, const std::string& pageFolder,
                        const MergeJob& job, StyleHarvest& harvest);

/// The collected text as the head holds it in Internal mode and the external file holds it in External mode.
std::string StylePart(const StyleHarvest& harvest);

/// Writes the external CSS file. A target that is one of `filesRead` (or a sheet the run read) falls back to the
/// derived name, and cssFileName follows; when that is such a file too, nothing is written. False when no file was
/// written.
bool WriteExternalStyleSheet(StyleHarvest& harvest, const std::vector<std::string>& filesRead);

}  // namespace kestrane
