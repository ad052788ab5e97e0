#pragma once

/// The engine's threads: how many cores a merge may use, and the names that top, gdb and perf show for them.

namespace kestrane {

/// The cores this process may run on: those its CPU affinity allows (`taskset`, a container's cpuset), at least one.
unsigned UsableCores();

/// Names the calling thread where the system keeps thread names (at most 15 characters are kept).
void NameThisThread(const char* name) noexcept;

}  // namespace kestrane
