#pragma once

/// The one JSON object `kestrane-cli --json` writes about a run, with its string escaping.

#include <string>
#include <string_view>

#include "engine/job/merge_report.h"

namespace kestrane::cli {

/// `text` as a JSON string, quotes included. Valid UTF-8 is kept as it is; quotes, backslashes and control
/// characters are escaped (\n, \t, ... or \u00XX); each byte that is not part of valid UTF-8 becomes \ufffd, so
/// that the object is always valid JSON (a path in another encoding loses those bytes, not its place).
std::string JsonString(std::string_view text);

/// What the object tells besides the engine's report.
struct JsonRun {
  std::string output;  ///< the merged file's path, or "-" for standard output
  bool verbose = false;  ///< list each unresolved link
  double seconds = 0;
  int exitStatus = 0;
  bool keepChrome = false;                   ///< --keep-chrome
  std::vector<std::string> removeSelectors;  ///< --remove, in order
};

/// The run as one JSON object on one line, ending in a line break; its fields are described in the README.
std::string ReportJson(const MergeReport& report, const JsonRun& run);

/// The stable name of a problem's kind in the JSON object: "cannot-open", "too-large", ...
const char* JsonProblemKind(FileProblem::Kind kind);

}  // namespace kestrane::cli
