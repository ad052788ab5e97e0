#include "engine/store/text_store.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "engine/platform/resident_memory.h"

namespace kestrane {

namespace {

constexpr std::size_t kLargestBlock = 4 << 20;

/// Blocks a store let go, kept for the next store up to a bound: memory still resident costs nothing to use
/// again, where fresh memory costs its faults or the making resident again.
class SpareBlocks {
 public:
  static constexpr std::size_t kKeptBytes = 128 << 20;

  bool Take(std::size_t size, char*& bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      if (blocks_[i].second != size) continue;
      bytes = blocks_[i].first;
      blocks_[i] = blocks_.back();
      blocks_.pop_back();
      kept_ -= size;
      return true;
    }
    return false;
  }
  std::vector<std::pair<char*, std::size_t>> TakeAll() {
    const std::lock_guard<std::mutex> lock(mutex_);
    kept_ = 0;
    return std::exchange(blocks_, {});
  }
  bool Keep(char* bytes, std::size_t size) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (kept_ + size > kKeptBytes) return false;
    blocks_.emplace_back(bytes, size);
    kept_ += size;
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<char*, std::size_t>> blocks_;
  std::size_t kept_ = 0;
};

SpareBlocks& Spares() {
  static SpareBlocks* spares = new SpareBlocks();  // never destroyed: stores may go after static destruction
  return *spares;
}

}  // namespace

TextStore::~TextStore() {
  for (const Block& block : blocks_) FreeBlock(block);
}

TextStore& TextStore::operator=(TextStore&& other) noexcept {
  std::swap(blocks_, other.blocks_);
  std::swap(used_, other.used_);
  std::swap(nextBlockBytes_, other.nextBlockBytes_);
  return *this;
}

TextStore::Block TextStore::NewBlock(std::size_t size) {
  char* spare = nullptr;
  if (Spares().Take(size, spare)) return {spare, size};
  // Made resident at once: one call instead of a fault for each page the texts reach.
  return {NewResidentBlock(size), size};
}

void TextStore::FreeBlock(const Block& block) {
  // Only blocks of the sizes stores take again are kept, not one made for a single large text.
  if (block.size <= kLargestBlock && Spares().Keep(block.bytes, block.size)) return;
  ReleaseBlock(block);
}

void TextStore::ReleaseBlock(const Block& block) { FreeResidentBlock(block.bytes, block.size); }

void TextStore::ReleaseSpareBlocks() {
  for (const auto& [bytes, size] : Spares().TakeAll()) ReleaseBlock({bytes, size});
}

char* TextStore::Take(std::size_t bytes) {
  if (blocks_.empty() || blocks_.back().size - used_ < bytes) {
    // Blocks grow to kLargestBlock, so that a small text does not make a large one resident.
    std::size_t size = nextBlockBytes_;
    while (size < bytes && size < kLargestBlock) size *= 2;
    size = std::max(size, bytes);
    nextBlockBytes_ = std::min(2 * nextBlockBytes_, kLargestBlock);
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back(NewBlock(size));
    used_ = 0;
  }
  char* room = blocks_.back().bytes + used_;
  used_ += bytes;
  return room;
}

std::string_view SharedTextStore::Keep(std::string_view text) {
  if (text.empty()) return {};
  char* room;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    room = store_.Take(text.size());
  }
  std::memcpy(room, text.data(), text.size());
  return {room, text.size()};
}

}  // namespace kestrane
