#pragma once

/// Room for many small texts that live as long as the store, taken from a few large blocks. Blocks are made
/// resident when they are taken, where the system allows: touching fresh memory a page at a time costs a fault a
/// page, which on some machines is dearer than the work done on the text itself.

#include <cstddef>
#include <mutex>
#include <string_view>
#include <vector>

namespace kestrane {

class TextStore {
 public:
  TextStore() = default;
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;
  TextStore(TextStore&&) noexcept = default;
  TextStore& operator=(TextStore&& other) noexcept;
  ~TextStore();

  /// `bytes` of room, valid until the store goes; throws std::bad_alloc when there is none.
  char* Take(std::size_t bytes);

  /// Gives the system back the blocks that stores let go and that are kept for the next run's stores: a program
  /// that stays up between runs (the window) holds nothing of a run once it is over.
  static void ReleaseSpareBlocks();

 private:
  struct Block {
    char* bytes;
    std::size_t size;
  };
  static Block NewBlock(std::size_t size);
  static void FreeBlock(const Block& block);
  static void ReleaseBlock(const Block& block);

  std::vector<Block> blocks_;
  std::size_t used_ = 0;  ///< of the last block
  std::size_t nextBlockBytes_ = 64 * 1024;
};

/// A TextStore that threads share: each text is copied in whole.
class SharedTextStore {
 public:
  /// A copy of `text`, valid until the store goes.
  std::string_view Keep(std::string_view text);

 private:
  std::mutex mutex_;
  TextStore store_;
};

}  // namespace kestrane
