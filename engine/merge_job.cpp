/*
 * Posts a run's progress to the job's notifier, if it has one, and puts a problem's kind into
 * words.
 */
#include "engine/merge_job.h"

namespace kestrane {

void PostProgress(const MergeJob& job, std::size_t total, std::size_t index) {
  if (job.notifyWindow != nullptr)
    job.notifyWindow->Post(job.progressMessage, total, static_cast<std::int64_t>(index));
}

}  // namespace kestrane

namespace kestrane {

const char* DescribeProblem(FileProblem::Kind kind) {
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
  }
  // Reached only by a value outside the enumeration; without a default case, a compiler can warn
  // about a new kind left out above.
  return "";
}

}  // namespace kestrane
