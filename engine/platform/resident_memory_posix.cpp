/*
 * Maps private anonymous pages directly, with MAP_POPULATE faulting them in during the call;
 * unmapping needs the same size again.
 */
#include "engine/platform/resident_memory.h"

#include <sys/mman.h>

#include <new>

namespace kestrane {

char* NewResidentBlock(std::size_t size) {
  void* bytes = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  // mmap signals failure with MAP_FAILED, not null; a size of 0 ends here too.
  if (bytes == MAP_FAILED) throw std::bad_alloc();
  return static_cast<char*>(bytes);
}

void FreeResidentBlock(char* bytes, std::size_t size) { ::munmap(bytes, size); }

}  // namespace kestrane
