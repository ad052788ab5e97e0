#include "engine/html/arena.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrane::html {
namespace {

// Each block is preceded by one word holding its size class. Eight-byte alignment is all the parser's structures
// need (pointers, size_t and int fields), and it keeps the header to a single word.
using Header = std::uint64_t;
constexpr std::size_t kHeaderBytes = sizeof(Header);
constexpr std::size_t kMinClassShift = 3;
constexpr Header kLargeClass = ~Header{0};
constexpr std::size_t kChunkLinkBytes = sizeof(char*);
constexpr std::size_t kMaxChunkBytes = 4 * 1024 * 1024;

[[noreturn]] void OutOfMemory() {
  std::fputs("kestrane: out of memory while parsing a page\n", stderr);
  std::abort();
}

std::size_t ClassBytes(std::size_t sizeClass) { return std::size_t{1} << (sizeClass + kMinClassShift); }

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
    std::memcpy(&previous, chunks_, sizeof previous);
    std::free(chunks_);
    chunks_ = previous;
  }
}

std::size_t Arena::reservedBytes() const { return reservedBytes_; }

void* Arena::Allocate(std::size_t size) noexcept {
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
    auto* chunk = static_cast<char*>(std::malloc(chunkBytes));
    if (chunk == nullptr) OutOfMemory();
    std::memcpy(chunk, &chunks_, sizeof chunks_);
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
  if (size > SIZE_MAX - sizeof(LargeBlock)) OutOfMemory();
  auto* block = static_cast<LargeBlock*>(std::malloc(sizeof(LargeBlock) + size));
  if (block == nullptr) OutOfMemory();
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
