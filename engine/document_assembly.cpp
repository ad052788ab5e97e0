#include "engine/document_assembly.h"

#include "engine/text_file.h"
#include "engine/text_pass.h"

namespace kestrane {

std::string AssembleHead(const MergeJob& job, std::string_view documentTitle, StyleHarvest& styles,
                         const ScriptHarvest& scripts, const std::vector<std::string>& filesRead) {
  std::string title(documentTitle);
  ReplaceAll(title, "<", "&lt;");  // a title can never close its element early
  std::string head = "<HTML>\n<HEAD>\n<TITLE>";
  head += title;
  head += "</TITLE>\n";
  if (job.cssMode != 0) {
    head += StylePart(styles);
  } else {
    WriteExternalStyleSheet(styles, filesRead);
    head += "\n<link type=\"text/css\" rel=\"stylesheet\" href=\"";
    head += EscapeDoubleQuotes(styles.cssFileName);
    head += "\">\n";
  }
  head += ScriptPart(scripts);
  head += "\n</HEAD>\n<BODY>";
  return head;
}

std::string AssembleDocument(const MergeJob& job, std::string_view documentTitle, StyleHarvest& styles,
                             const ScriptHarvest& scripts, std::string_view mergedBody,
                             const std::vector<std::string>& filesRead) {
  std::string document = AssembleHead(job, documentTitle, styles, scripts, filesRead);
  document += mergedBody;
  document += kDocumentClosing;
  return document;
}

std::string FinalCleanup(std::string text) {
  for (std::string_view pattern : kFinalCleanupPatterns) RemoveAll(text, pattern);
  return text;
}

void FinalCleanup(ChunkedText& text) {
  for (std::string_view pattern : kFinalCleanupPatterns) text.RemoveAll(pattern);
}

bool WriteOutputFile(const std::string& outputPath, std::string_view text) {
  return WriteFileReplacing(outputPath, text);
}

bool WriteOutputFile(const std::string& outputPath, std::span<const std::string_view> pieces) {
  return WriteFileReplacing(outputPath, pieces);
}

void FinishDocument(const std::string& outputPath, std::string head, ChunkedText& mergedBody, MergeReport& report) {
  head = FinalCleanup(std::move(head));
  FinalCleanup(mergedBody);
  std::vector<std::string_view> pieces;
  pieces.push_back(head);
  mergedBody.ForEachPiece([&](std::string_view piece) { pieces.push_back(piece); });
  pieces.push_back(kDocumentClosing);
  report.written = WriteOutputFile(outputPath, pieces);
  if (report.written) report.bytesWritten = head.size() + mergedBody.size() + kDocumentClosing.size();
}

}  // namespace kestrane
