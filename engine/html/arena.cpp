#include "engine/html/internal/arena.h"

#include "engine/html/internal/guarded_parse.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <pthread.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kestrane::html {
namespace {

// Each block is preceded by one word holding its size class. Eight-byte alignment is all the parser's structures
// need (pointers, size_t and int fields), and it keeps the header to a single word.
using Header = std::uint64_t;
constexpr std::size_t kHeaderBytes = sizeof(Header);
constexpr std::size_t kMinClassShift = 3;
constexpr Header kLargeClass = ~Header{0};
// A chunk starts with a pointer to the previous chunk and its own size.
constexpr std::size_t kChunkLinkBytes = sizeof(char*) + sizeof(std::size_t);
constexpr std::size_t kMaxChunkBytes = 4 * 1024 * 1024;

// Chunks a thread's arenas gave back, for its next arenas: a page parsed after another takes its memory again
// instead of mapping and faulting in fresh pages every time. Bounded, and freed when the thread ends. A fixed table
// without a destructor, emptied through a pthread key: glibc ends the process when it has no memory to register a
// thread_local's destructor, and a thread's first keys need none.
class ChunkCache {
 public:
  char* Take(std::size_t bytes) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (entries_[i].bytes != bytes) continue;
      char* chunk = entries_[i].chunk;
      held_ -= bytes;
      entries_[i] = entries_[--count_];
      return chunk;
    }
    return nullptr;
  }
  void Give(char* chunk, std::size_t bytes) {
    if (held_ + bytes > kHeldBytes || count_ == kMaxEntries || !Registered()) {
      std::free(chunk);
      return;
    }
    entries_[count_++] = {chunk, bytes};
    held_ += bytes;
  }
  static void Release(void* cache) {
    auto* self = static_cast<ChunkCache*>(cache);
    while (self->count_ > 0) std::free(self->entries_[--self->count_].chunk);
    self->held_ = 0;
    self->registered_ = false;
  }

 private:
  static constexpr std::size_t kHeldBytes = 16 * 1024 * 1024;
  static constexpr std::size_t kMaxEntries = 64;
  struct Entry {
    char* chunk;
    std::size_t bytes;
  };

  // Whether the thread's end will release the cache.
  bool Registered() {
#ifndef _WIN32
    static pthread_key_t key;
    static const bool created = pthread_key_create(&key, &ChunkCache::Release) == 0;
    if (!registered_ && created) registered_ = pthread_setspecific(key, this) == 0;
#else
    registered_ = true;           // the owner's destructor releases it
#endif
    return registered_;
  }

  Entry entries_[kMaxEntries];
  std::size_t count_;
  std::size_t held_;
  bool registered_;
};

ChunkCache& ThreadChunkCache() {
#ifdef _WIN32
  struct Owned {
    ChunkCache cache{};
    ~Owned() { ChunkCache::Release(&cache); }
  };
  thread_local Owned owned{};
  return owned.cache;
#else
  thread_local ChunkCache cache;  // zeroed, like all static storage
  return cache;
#endif
}

std::size_t ClassBytes(std::size_t sizeClass) { return std::size_t{1} << (sizeClass + kMinClassShift); }

/// Makes a fresh chunk's pages resident in one call, where the system can: the parser fills a chunk from its start,
/// and taking a fault for each page costs more than the call (a fresh process parsing a large contents page took
/// thousands of them). Nothing changes where it cannot.
void MakeResident(char* chunk, std::size_t bytes) {
#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it, which changes nothing
#endif
  constexpr std::uintptr_t kPage = 4096;
  const auto begin = (reinterpret_cast<std::uintptr_t>(chunk) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(chunk) + bytes) & ~(kPage - 1);
  if (end > begin + 16 * kPage) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)chunk;
  (void)bytes;
#endif
}

}  // namespace

struct Arena::LargeBlock {
  LargeBlock* previous;
  LargeBlock* next;
  std::size_t bytes;
  Header header;  // directly before the caller's bytes, like every other block
};

Arena::~Arena() {
  while (largeBlocks_ != nullptr) {
    LargeBlock* next = largeBlocks_->next;
    std::free(largeBlocks_);
    largeBlocks_ = next;
  }
  while (chunks_ != nullptr) {
    char* previous = nullptr;
    std::size_t bytes = 0;
    std::memcpy(&previous, chunks_, sizeof previous);
    std::memcpy(&bytes, chunks_ + sizeof previous, sizeof bytes);
    ThreadChunkCache().Give(chunks_, bytes);
    chunks_ = previous;
  }
}

std::size_t Arena::reservedBytes() const { return reservedBytes_; }

bool Arena::failed() const { return failed_; }

void Arena::Fail() noexcept {
  failed_ = true;
  AbandonParse();
}

void* Arena::Allocate(std::size_t size) noexcept {
#ifdef KESTRANE_SANITIZE
  // Each block from malloc, so that AddressSanitizer sees every read and write the parser makes.
  return AllocateLarge(size);
#endif
  std::size_t sizeClass = 0;
  while (sizeClass < kClassCount && ClassBytes(sizeClass) < size) ++sizeClass;
  if (sizeClass == kClassCount) return AllocateLarge(size);

  if (void* block = freeLists_[sizeClass]) {
    std::memcpy(&freeLists_[sizeClass], block, sizeof(void*));
    return block;
  }
  char* start = Carve(kHeaderBytes + ClassBytes(sizeClass));
  const Header header = sizeClass;
  std::memcpy(start, &header, sizeof header);
  return start + kHeaderBytes;
}

void Arena::Free(void* block) noexcept {
  if (block == nullptr) return;
  Header header = 0;
  std::memcpy(&header, static_cast<char*>(block) - kHeaderBytes, sizeof header);
  if (header == kLargeClass) {
    FreeLarge(reinterpret_cast<LargeBlock*>(static_cast<char*>(block) - sizeof(LargeBlock)));
    return;
  }
  std::memcpy(block, &freeLists_[header], sizeof(void*));
  freeLists_[header] = block;
}

char* Arena::Carve(std::size_t bytes) noexcept {
  if (static_cast<std::size_t>(chunkEnd_ - chunkNext_) < bytes) {
    // The rest of the old chunk is given up; it is less than one block of the largest class.
    std::size_t chunkBytes = nextChunkBytes_;
    if (nextChunkBytes_ < kMaxChunkBytes) nextChunkBytes_ *= 2;
    if (chunkBytes < kChunkLinkBytes + bytes) chunkBytes = kChunkLinkBytes + bytes;
    char* chunk = ThreadChunkCache().Take(chunkBytes);
    if (chunk == nullptr) {
      chunk = static_cast<char*>(std::malloc(chunkBytes));
      if (chunk == nullptr) Fail();
      MakeResident(chunk, chunkBytes);
    }
    std::memcpy(chunk, &chunks_, sizeof chunks_);
    std::memcpy(chunk + sizeof chunks_, &chunkBytes, sizeof chunkBytes);
    chunks_ = chunk;
    chunkNext_ = chunk + kChunkLinkBytes;
    chunkEnd_ = chunk + chunkBytes;
    reservedBytes_ += chunkBytes;
  }
  char* start = chunkNext_;
  chunkNext_ += bytes;
  return start;
}

void* Arena::AllocateLarge(std::size_t size) noexcept {
  if (size > SIZE_MAX - sizeof(LargeBlock)) Fail();
  auto* block = static_cast<LargeBlock*>(std::malloc(sizeof(LargeBlock) + size));
  if (block == nullptr) Fail();
  block->previous = nullptr;
  block->next = largeBlocks_;
  block->bytes = sizeof(LargeBlock) + size;
  block->header = kLargeClass;
  if (largeBlocks_ != nullptr) largeBlocks_->previous = block;
  largeBlocks_ = block;
  reservedBytes_ += block->bytes;
  return block + 1;
}

void Arena::FreeLarge(LargeBlock* block) noexcept {
  if (block->previous != nullptr) {
    block->previous->next = block->next;
  } else {
    largeBlocks_ = block->next;
  }
  if (block->next != nullptr) block->next->previous = block->previous;
  reservedBytes_ -= block->bytes;
  std::free(block);
}

void* Arena::AllocateFor(void* arena, std::size_t size) { return static_cast<Arena*>(arena)->Allocate(size); }

void Arena::FreeFor(void* arena, void* block) { static_cast<Arena*>(arena)->Free(block); }

}  // namespace kestrane::html
