#pragma once

/// The temporary files a run has open, so that a program ended by a signal can remove them on its way out.

#include <string>

namespace kestrane {

/// Remembers a temporary file until it is renamed into place or removed. At most 64 are tracked at once; more
/// are written as usual and only miss the clean-up.
void TrackTemporaryFile(const std::string& path);
void ForgetTemporaryFile(const std::string& path);

/// Removes every tracked temporary file. Safe to call from a signal handler: it only reads fixed buffers and calls
/// unlink.
void RemoveTemporaryFiles() noexcept;

/// Makes SIGINT, SIGTERM and SIGHUP (Ctrl+C, kill, a closed terminal or session) remove the tracked temporary
/// files and end the program with 128 + the signal's number, as a shell reports a program a signal ended. SIGKILL
/// cannot be caught: its temporary file stays, hidden beside the output.
void RemoveTemporaryFilesOnSignals();

}  // namespace kestrane
