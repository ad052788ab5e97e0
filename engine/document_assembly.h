#pragma once

/// Builds the merged document around the merged body, cleans it once more, and writes it.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/chunked_text.h"
#include "engine/merge_job.h"
#include "engine/script_harvest.h"
#include "engine/style_harvest.h"

namespace kestrane {

/// What the final clean-up removes from the whole document, in this order: the bars between removed links, then
/// the centred navigation bar once emptied.
inline constexpr std::array<std::string_view, 3> kFinalCleanupPatterns = {
    " | ", "<DIV class=center><SMALL>  </SMALL></DIV>", "<DIV class=center><SMALL></SMALL></DIV>"};

inline constexpr std::string_view kDocumentClosing = "</BODY>\n</HTML>";

/// The document up to and including "<BODY>". In External mode it writes the CSS file first (never over one of
/// `filesRead`) and links it.
std::string AssembleHead(const MergeJob& job, std::string_view documentTitle, StyleHarvest& styles,
                         const ScriptHarvest& scripts, const std::vector<std::string>& filesRead);

/// Head, body and closing in one text.
std::string AssembleDocument(const MergeJob& job, std::string_view documentTitle, StyleHarvest& styles,
                             const ScriptHarvest& scripts, std::string_view mergedBody,
                             const std::vector<std::string>& filesRead);

/// Removes the final clean-up patterns, each in one pass over the whole text.
std::string FinalCleanup(std::string text);
void FinalCleanup(ChunkedText& text);

/// Replaces the output file with the text, given whole or in pieces; false when it was not written.
bool WriteOutputFile(const std::string& outputPath, std::string_view text);
bool WriteOutputFile(const std::string& outputPath, std::span<const std::string_view> pieces);

/// Cleans and writes head + body + closing without joining them first, and fills in the report. None of the final
/// patterns can reach across the head's last "<BODY>" or the closing's first "</BODY>", so cleaning the three
/// apart gives what cleaning them joined would.
void FinishDocument(const std::string& outputPath, std::string head, ChunkedText& mergedBody, MergeReport& report);

}  // namespace kestrane
