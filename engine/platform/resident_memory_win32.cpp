/*
 * Uses the ordinary heap: bytes start uninitialized, and freeing ignores the size.
 */
#include "engine/platform/resident_memory.h"

namespace kestrane {

char* NewResidentBlock(std::size_t size) { return new char[size]; }

void FreeResidentBlock(char* bytes, std::size_t) { delete[] bytes; }

}  // namespace kestrane
