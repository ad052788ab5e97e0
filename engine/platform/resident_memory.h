#pragma once

/// Large blocks of memory made resident at once where the system can: one call instead of a fault for each page
/// the memory's users reach. One file a system (resident_memory_posix.cpp, resident_memory_win32.cpp).

#include <cstddef>

namespace kestrane {

/// A block of `size` bytes; throws std::bad_alloc when there is no room.
char* NewResidentBlock(std::size_t size);

/// Gives back a block NewResidentBlock made, with the size it was made with.
void FreeResidentBlock(char* bytes, std::size_t size);

}  // namespace kestrane
