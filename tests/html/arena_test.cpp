#include "engine/html/internal/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kestrane::html {
namespace {

TEST(ArenaTest, BlocksAreAlignedAndDoNotOverlap) {
  Arena arena;
  struct Block {
    char* start;
    std::size_t size;
  };
  std::vector<Block> blocks;
  for (std::size_t size : {0u, 1u, 7u, 8u, 9u, 24u, 100u, 128u, 129u, 4000u, 65536u, 65537u, 300000u}) {
    auto* start = static_cast<char*>(arena.Allocate(size));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start) % alignof(void*), 0u) << size;
    std::memset(start, 0xAB, size);  // the sanitizer build checks that the block is really this large
    blocks.push_back({start, size});
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    for (std::size_t j = i + 1; j < blocks.size(); ++j) {
      const bool apart =
          blocks[i].start + blocks[i].size <= blocks[j].start || blocks[j].start + blocks[j].size <= blocks[i].start;
      EXPECT_TRUE(apart) << blocks[i].size << " and " << blocks[j].size;
    }
  }
}

TEST(ArenaTest, FreedBlocksAreReused) {
#ifdef KESTRANE_SANITIZE
  GTEST_SKIP() << "built for the sanitizers, every block comes from malloc";
#endif
  Arena arena;
  void* first = arena.Allocate(100);
  arena.Free(first);
  EXPECT_EQ(arena.Allocate(120), first);  // same size class
  const std::size_t reserved = arena.reservedBytes();
  for (int i = 0; i < 100000; ++i) arena.Free(arena.Allocate(48));
  EXPECT_EQ(arena.reservedBytes(), reserved);
  arena.Free(nullptr);
}

// A page parsed after another on the same thread takes the memory of the one before.
TEST(ArenaTest, ALaterArenaOnTheThreadTakesTheChunksOfAnEarlierOne) {
#ifdef KESTRANE_SANITIZE
  GTEST_SKIP() << "built for the sanitizers, every block comes from malloc";
#endif
  void* first = nullptr;
  {
    Arena earlier;
    first = earlier.Allocate(8);
  }
  Arena later;
  EXPECT_EQ(later.Allocate(8), first);
}

#ifdef KESTRANE_SANITIZE
// The parser allocates from the arena; built for the sanitizers, AddressSanitizer must see past a block's end.
TEST(ArenaDeathTest, TheSanitizerSeesWritesPastABlock) {
  EXPECT_DEATH(
      {
        Arena arena;
        auto* block = static_cast<volatile char*>(arena.Allocate(24));
        block[24] = 'x';
      },
      "heap-buffer-overflow");
}
#endif

TEST(ArenaTest, LargeBlocksGoBackToTheSystemWhenFreed) {
  Arena arena;
  const std::size_t before = arena.reservedBytes();
  void* large = arena.Allocate(1 << 20);
  void* other = arena.Allocate(1 << 21);
  EXPECT_GE(arena.reservedBytes(), before + (3u << 20));
  arena.Free(large);
  arena.Free(other);
  EXPECT_EQ(arena.reservedBytes(), before);
  arena.Allocate(1 << 22);  // left for the destructor
}

TEST(ArenaTest, AdaptersMatchGumbosAllocatorSignatures) {
  Arena arena;
  void* (*allocate)(void*, std::size_t) = &Arena::AllocateFor;
  void (*deallocate)(void*, void*) = &Arena::FreeFor;
  void* block = allocate(&arena, 64);
  ASSERT_NE(block, nullptr);
  deallocate(&arena, block);
#ifndef KESTRANE_SANITIZE  // there every block comes from malloc
  EXPECT_EQ(arena.Allocate(64), block);
#endif
}

}  // namespace
}  // namespace kestrane::html
