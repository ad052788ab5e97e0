#pragma once

/// Memory for one parse tree: gumbo allocates from it, and the whole tree is released at once with the arena.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrane::html {

/// Hands out blocks in power-of-two size classes carved from large chunks, with a free list per class, because the
/// parser frees its temporary buffers constantly; blocks past the largest class come from malloc and are tracked so
/// that the destructor can release them. Chunks go back to a small cache of the thread's, for its next arena.
/// Built with KESTRANE_SANITIZE, every block comes from malloc. Not thread-safe: one parse uses one arena.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  /// A block of at least size bytes, aligned for any pointer or integer type. When there is no memory to give, the
  /// parse in progress is abandoned (see AbandonParse) and failed() says so.
  void* Allocate(std::size_t size) noexcept;
  /// Gives a block back; null is ignored.
  void Free(void* block) noexcept;

  /// Bytes currently taken from the system (chunks and large blocks).
  std::size_t reservedBytes() const;
  /// An allocation failed: the parse that used the arena was abandoned for want of memory.
  bool failed() const;

  /// Adapters with the signatures of gumbo's allocator and deallocator options; userdata is the arena.
  static void* AllocateFor(void* arena, std::size_t size);
  static void FreeFor(void* arena, void* block);

 private:
  struct LargeBlock;
  static constexpr std::size_t kClassCount = 14;  // 8 bytes .. 64 KiB

  void* AllocateLarge(std::size_t size) noexcept;
  void FreeLarge(LargeBlock* block) noexcept;
  char* Carve(std::size_t bytes) noexcept;
  [[noreturn]] void Fail() noexcept;

  std::array<void*, kClassCount> freeLists_{};
  char* chunks_ = nullptr;  // each chunk starts with a pointer to the previous one
  char* chunkNext_ = nullptr;
  char* chunkEnd_ = nullptr;
  std::size_t nextChunkBytes_ = 64 * 1024;
  LargeBlock* largeBlocks_ = nullptr;
  std::size_t reservedBytes_ = 0;
  bool failed_ = false;
};

}  // namespace kestrane::html
