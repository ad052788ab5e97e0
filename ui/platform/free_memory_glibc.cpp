#include "ui/platform/free_memory.h"

#include <malloc.h>

namespace kestrane::ui {

// glibc keeps freed memory in its arenas for the next allocation; a run of hundreds of megabytes would stay with the
// idle window until it ends.
void ReturnFreeMemory() { malloc_trim(0); }

}  // namespace kestrane::ui
