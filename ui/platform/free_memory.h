#pragma once

/// Hands the heap's free memory back to the system, where the C library keeps it after a large run.

namespace kestrane::ui {

/// Returns the free pages the allocator holds to the system; does nothing where the allocator offers no way.
void ReturnFreeMemory();

}  // namespace kestrane::ui
