/*
 * Builds the merged document's head and writes head, body and closing to the output file.
 * AssembleHead makes the text up to the opening BODY tag; FinishDocument or FinishCleanedDocument
 * then cleans that head and supplies the callback that writes the document. The first cleans the
 * body piece by piece as it goes out, the second takes page bodies without cleaning them and can
 * carry on a file begun earlier. Both go through WriteFiles, which refuses an output that is also
 * an input and writes an external style sheet only after the merged file is committed.
 */
#include "engine/document_assembly.h"

#include <functional>

#include "engine/output_encoding.h"
#include "engine/page_breaks.h"
#include "engine/page_cleanup.h"
#include "engine/same_file.h"
#include "engine/text_file.h"
#include "engine/text_pass.h"

namespace kestrane {

std::string AssembleHead(const MergeJob& job, const DocumentInfo& info, StyleHarvest& styles,
                         const ScriptHarvest& scripts, const std::vector<std::string>& filesRead,
                         std::string_view headEnd) {
  std::string title(info.title);
  ReplaceAll(title, "<", "&lt;");  // a title can never close its element early
  std::string head;
  if (!info.doctype.empty()) {
    head += info.doctype;
    head += '\n';
  }
  head += "<HTML>\n<HEAD>\n";
  // Comes ahead of the title so that a browser knows the encoding before it decodes the text
  // there.
  head += CharsetDeclaration(info.encoding);
  head += "<TITLE>";
  head += title;
  head += "</TITLE>\n";
  if (job.request.cssMode == CssMode::Internal) {
    head += StylePart(styles);
  } else {
    ChooseExternalStyleSheet(styles, filesRead);
    head += "\n<link type=\"text/css\" rel=\"stylesheet\" href=\"";
    head += EscapeDoubleQuotes(styles.cssFileName);
    head += "\">\n";
  }
  if (job.request.pageBreaks) head += kPageBreakStyle;
  head += ScriptPart(scripts);
  head += headEnd;
  head += "\n</HEAD>\n<BODY>";
  return head;
}

// A later pattern sees what the earlier ones left. A SMALL holding two spaces, a bar and two
// spaces loses the middle three characters, and the two spaces that remain are what the second
// pattern expects.
std::string FinalCleanup(std::string text) {
  for (std::string_view pattern : kFinalCleanupPatterns) RemoveAll(text, pattern);
  return text;
}

namespace {

// Writes the merged file through `write`, which feeds its text to the file (to `opened`, when the file was begun
// already), then the CSS file.
template <typename Write>
bool WriteFiles(const MergeJob& job, const std::string& outputPath, const std::vector<std::string>& inputs,
                const std::vector<std::optional<FileIdentity>>& identities, const StyleHarvest& styles,
                MergeReport& report, Write write, ReplacingFile* opened = nullptr) {
  report.written = false;
  report.bytesWritten = 0;
  if (FindSameFile(outputPath, inputs, identities) != nullptr) {
    if (opened != nullptr) opened->Abandon();
    report.outputIsInput = true;
    report.writeError = "it is one of the files the merge reads";
    return false;
  }
  ReplacingFile fresh;
  ReplacingFile& file = opened != nullptr ? *opened : fresh;
  // Stops at the first failure, so Commit is not reached after a failed write; a file begun
  // earlier is not opened a second time.
  bool ok = (opened != nullptr || file.Open(outputPath)) && write(file) && file.Commit();
  if (!ok) {
    // The callback may have left a more exact reason, which the file's own error must not
    // overwrite.
    if (report.writeError.empty()) report.writeError = file.error();
    return false;
  }
  report.written = true;
  // The merged file is committed by now, so a style sheet that fails is listed as a problem and
  // the result stays true.
  if (job.request.cssMode == CssMode::External) {
    std::string error;
    if (!WriteExternalStyleSheet(styles, &error))
      report.problems.push_back({styles.cssFilePath, FileProblem::Kind::CannotWrite, error});
  }
  return true;
}

}  // namespace

bool FinishDocument(const MergeJob& job, const std::string& outputPath, const std::vector<std::string>& inputs,
                    std::string head, const ChunkedText& mergedBody, const StyleHarvest& styles, MergeReport& report,
                    const std::vector<std::optional<FileIdentity>>& identities) {
  head = FinalCleanup(std::move(head));
  return WriteFiles(job, outputPath, inputs, identities, styles, report, [&](ReplacingFile& file) {
    std::uint64_t bytes = 0;
    bool ok = file.Write(head);
    bytes += head.size();
    SeparatorCleaner separators;
    std::array<StreamingRemoval, kFinalCleanupPatterns.size()> removals = {StreamingRemoval(kFinalCleanupPatterns[0]),
                                                                           StreamingRemoval(kFinalCleanupPatterns[1])};
    std::string cleaned, stage;
    constexpr std::size_t kWriteBytes = 256 * 1024;
    // Each removal reads what the one before it produced. On the last call a removal is finished
    // before the next is fed, so text it still held back passes through the rest too.
    auto flush = [&](bool last) {
      for (StreamingRemoval& removal : removals) {
        stage.clear();
        removal.Feed(cleaned, stage);
        if (last) removal.Finish(stage);
        cleaned.swap(stage);
      }
      bytes += cleaned.size();
      ok = ok && file.Write(cleaned);
      cleaned.clear();
    };
    mergedBody.ForEachPiece([&](std::string_view piece) {
      separators.Feed(piece, cleaned);
      if (cleaned.size() >= kWriteBytes) flush(false);
    });
    separators.Finish(cleaned);
    flush(true);
    ok = ok && file.Write(kDocumentClosing);
    bytes += kDocumentClosing.size();
    if (ok) report.bytesWritten = bytes;
    return ok;
  });
}

// An early output holds a head and the text written after it; pageBodies is what still has to
// follow. If its head, once cleaned, equals the final one, that file is continued; otherwise a new
// file takes the new head, then the early text.
bool FinishCleanedDocument(const MergeJob& job, const std::string& outputPath, const std::vector<std::string>& inputs,
                           std::string head, const std::vector<std::string>& pageBodies, const StyleHarvest& styles,
                           MergeReport& report, EmbeddedResources* embedded, EarlyOutput* early,
                           const std::vector<std::optional<FileIdentity>>& identities) {
  head = FinalCleanup(std::move(head));
  // Embedding never writes early, so `put` only ever fills in placeholders of text not yet written.
  const bool sameHead = early != nullptr && early->error.empty() && FinalCleanup(early->head) == head;
  const bool ok = WriteFiles(
      job, outputPath, inputs, identities, styles, report,
      [&](ReplacingFile& file) {
        // A continued file already holds the early bytes; text copied back into a new file is
        // counted by write instead.
        std::uint64_t bytes = sameHead ? early->bytes : 0;
        const std::function<bool(std::string_view)> write = [&](std::string_view text) {
          bytes += text.size();
          return file.Write(text);
        };
        auto put = [&](std::string_view text) {
          return embedded != nullptr ? embedded->Write(text, write) : write(text);
        };
        bool ok = true;
        if (early != nullptr && !early->error.empty()) {
          report.writeError = early->error;
          ok = false;
        } else if (!sameHead) {
          ok = put(head) && (early == nullptr || early->file.ReadBack(early->headBytes, write));
          if (!ok && early != nullptr && report.writeError.empty()) report.writeError = early->file.error();
        }
        for (const std::string& body : pageBodies) ok = ok && put(body);
        ok = ok && write(kDocumentClosing);
        if (!ok && embedded != nullptr && embedded->MetOutput()) {
          report.outputIsInput = true;
          report.writeError = "it is one of the files the merge reads";
        }
        if (ok) report.bytesWritten = bytes;
        return ok;
      },
      sameHead ? &early->file : nullptr);
  // Reached whatever the outcome: the early file is given up here when a new one replaced it or
  // when continuing it failed before Commit.
  if (early != nullptr) early->file.Abandon();
  return ok;
}

}  // namespace kestrane
