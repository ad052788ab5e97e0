/*
 * Reports a run's progress and outcome. ReportStep forwards a step to the observer when there is
 * one, DescribeProblem puts a problem's kind into words, and Result derives the exit value from
 * the written flag and the search in CssFileNotWritten.
 */
#include "engine/job/merge_job.h"

#include <algorithm>

namespace kestrane {

void ReportStep(const MergeJob& job, std::size_t index, std::size_t total, std::string_view page) {
  if (job.observer != nullptr) job.observer->StepStarted(index, total, page);
}

const char* DescribeProblem(FileProblem::Kind kind) {
  // Without a default label, a compiler that warns about unhandled enumerators can point out a
  // kind added without its text.
  switch (kind) {
    case FileProblem::Kind::CannotOpen:
      return "cannot be read";
    case FileProblem::Kind::CannotParse:
      return "cannot be parsed";
    case FileProblem::Kind::NotHtmlPage:
      return "not an HTML page, not read";
    case FileProblem::Kind::NotStyleSheet:
      return "not a style sheet, not read";
    case FileProblem::Kind::CannotWrite:
      return "cannot be written";
    case FileProblem::Kind::NotEmbedded:
      return "not put into the merged file, left as a link";
    case FileProblem::Kind::OutsideManual:
      return "outside the manual, not read";
    case FileProblem::Kind::TooLarge:
      return "too large, not read";
    case FileProblem::Kind::UndecodableCharset:
      return "its declared charset cannot be decoded, read as UTF-8 or else Windows-1252";
  }
  return "";
}

const FileProblem* MergeReport::CssFileNotWritten() const {
  const auto found = std::find_if(problems.begin(), problems.end(), [](const FileProblem& problem) {
    return problem.kind == FileProblem::Kind::CannotWrite;
  });
  // The pointer refers into problems, so it is valid only until that vector changes.
  return found != problems.end() ? &*found : nullptr;
}

// A written merged file with a CannotWrite problem still gives 1.
int MergeReport::Result() const { return written && CssFileNotWritten() == nullptr ? 0 : 1; }

}  // namespace kestrane
