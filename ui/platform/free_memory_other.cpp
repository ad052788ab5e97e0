/*
 * Does nothing, for platforms whose allocator offers no such call.
 */
#include "ui/platform/free_memory.h"

namespace kestrane::ui {

void ReturnFreeMemory() {}

}  // namespace kestrane::ui
