#pragma once

/// kestrane-cli as a library: one call takes the arguments and the streams and returns the exit code.

#include <iosfwd>
#include <string>
#include <vector>

#include "engine/job/merge_request.h"

namespace kestrane::cli {

/// Exit codes.
inline constexpr int kExitWritten = 0;
inline constexpr int kExitNotWritten = 1;
inline constexpr int kExitUsage = 2;

struct Terminal {
  bool errIsTerminal = false;  ///< draw the progress bar on `err`
  int width = 80;
};

/// Runs kestrane-cli with `args` (without the program name); `tuning` is the engine's, which tests make small.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal,
           const MergeTuning& tuning = {});

}  // namespace kestrane::cli
