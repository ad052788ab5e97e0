#pragma once

/// A long text kept as a run of chunks with filters, so that a replacement pass over the whole of it reads only the
/// chunks that can hold the pattern and still finds every occurrence, those across chunk joins included.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kestrane {

class ChunkedText {
 public:
  /// `chunkBytes` is how much text a chunk takes before the next one starts; tests make it small.
  explicit ChunkedText(std::size_t chunkBytes = 2048);

  void Append(std::string_view text);

  /// Text cut into chunks and indexed ahead, on any thread: the part of appending it that does not depend on the
  /// text before it. Appending it gives what appending its text would (it starts a chunk of its own).
  class Prepared {
   public:
    std::string str() const;

   private:
    friend class ChunkedText;
    struct Block {  ///< chunks that go into one group
      std::vector<std::string> chunks;
      std::vector<std::uint32_t> groupSlots;  ///< the group slots its sequences fall into, each once
      std::vector<std::uint8_t> groupCounts;  ///< how many fall into each of them (255: as many or more)
      /// Per chunk slot, a bit per chunk of the block, in the narrowest words that hold them: a page of a few
      /// chunks moves an eighth of the memory.
      std::variant<std::vector<std::uint8_t>, std::vector<std::uint16_t>, std::vector<std::uint32_t>,
                   std::vector<std::uint64_t>>
          chunkBits;
    };
    std::vector<Block> blocks_;
    std::size_t chunkBytes_ = 0;
    std::size_t bytes_ = 0;
  };
  /// Prepares `text` for a ChunkedText of `chunkBytes`.
  static Prepared Prepare(std::string_view text, std::size_t chunkBytes);
  void Append(Prepared prepared);

  /// Exactly ReplaceAll (text_pass.h) over the whole text: one left-to-right scan, occurrences never overlap, and
  /// neither the replacement nor text joined by it is searched again in the same pass.
  std::size_t ReplaceAll(std::string_view pattern, std::string_view replacement);
  std::size_t RemoveAll(std::string_view pattern) { return ReplaceAll(pattern, {}); }

  std::size_t size() const { return size_; }
  std::size_t chunkBytes() const { return chunkBytes_; }
  bool empty() const { return size_ == 0; }
  std::string str() const;

  /// Calls `sink(piece)` with the text in order, piece by piece.
  template <typename Sink>
  void ForEachPiece(Sink&& sink) const {
    for (const Chunk& chunk : chunks_)
      if (!chunk.text.empty()) sink(std::string_view(chunk.text));
  }

 private:
  // Every 4-byte sequence of the text is looked up at three levels: for each hash slot, which groups of chunks hold
  // a sequence of that slot; for each group, how many of its sequences fall into each slot; and, in a smaller slot
  // space, which of the group's chunks hold one. A sequence belongs to the chunk it starts in, also when it reads on
  // into the next. The first two levels are kept exact as the text changes, so a pass visits only the groups that
  // can hold its pattern; the chunk level only ever gains bits, which costs an extra look inside such a group, never
  // a miss.
  static constexpr std::size_t kGroupChunks = 128;
  struct Chunk {
    std::string text;
  };
  /// Zeroed memory from calloc, which takes fresh pages as they come instead of clearing them again.
  template <typename T>
  class Zeroed {
   public:
    Zeroed() = default;
    explicit Zeroed(std::size_t size) : data_(static_cast<T*>(std::calloc(size, sizeof(T)))) {
      if (data_ == nullptr) throw std::bad_alloc();
    }
    T& operator[](std::size_t index) { return data_.get()[index]; }
    const T& operator[](std::size_t index) const { return data_.get()[index]; }

   private:
    struct Free {
      void operator()(T* data) const { std::free(data); }
    };
    std::unique_ptr<T, Free> data_;
  };
  struct Group {
    Zeroed<std::uint8_t> counts;          ///< a count that reaches 255 stays
    Zeroed<std::uint64_t> chunkMasks;     ///< per chunk slot, two words with a bit per chunk of the group
    std::uint64_t shortNext[2] = {0, 0};  ///< chunks of the group whose next one is shorter than kShortChunk
    std::size_t bytes = 0;
  };
  struct Position {
    std::size_t chunk;
    std::size_t offset;
  };
  struct Probe;

  static constexpr std::size_t kBlockChunks = 64;
  static constexpr std::size_t kChunkRoom = 32;  ///< room a chunk is given to grow in by replacements
  static constexpr std::size_t kShortChunk = 128;

  void AddChunk();
  /// Notes in its group whether the chunk is short, after its text changed.
  void NoteSize(std::size_t chunk);
  /// Sets the group bits of the last group, which are left alone while text goes into it.
  void CloseLastGroup();
  /// Calls `visit(chunk, hash)` for the sequences that start from `offset` bytes before `at` (negative: before) to
  /// `last` bytes after it, that is at [at + first, at + last], each with the chunk it starts in.
  template <typename Visit>
  void ForEachSequenceAround(Position at, long first, long last, Visit&& visit) const;
  void Count(std::size_t chunk, std::uint64_t hash, int delta);
  bool GroupHolds(std::size_t group, std::uint64_t hash) const;
  bool ChunkHolds(std::size_t chunk, std::uint64_t hash) const;
  /// Clears the chunk bits of the (chunk, chunk slot) pairs waiting in forgetLater_ that no sequence starting in the
  /// chunk falls into any more. Each chunk is read once however many removals touched it.
  void ForgetGoneSequences();
  std::vector<std::uint64_t> CandidateGroups(const Probe& probe) const;
  /// Bits of the group's chunks an occurrence may start in, and of those it may lie wholly inside.
  void CandidateChunks(const Probe& probe, std::size_t group, std::uint64_t (&mask)[2],
                       std::uint64_t (&whole)[2]) const;
  /// The first occurrence starting at or after `from` in chunk `index` that runs on past the chunk's end.
  bool FindAcross(std::string_view pattern, std::size_t index, std::size_t from, Position& end, std::size_t& at) const;
  /// Bytes from `from` up to `to`, at most `limit` of them counted (to tell small gaps from large).
  std::size_t Distance(Position from, Position to, std::size_t limit) const;

  std::size_t chunkBytes_;
  unsigned chunkFilterLog2_;
  unsigned groupFilterLog2_;
  std::vector<Chunk> chunks_;
  std::vector<Group> groups_;
  std::vector<Zeroed<std::uint64_t>> slotGroups_;  ///< per 64 groups, per slot, a bit per group
  std::size_t size_ = 0;
  /// Chunk bits that removals may have left without a sequence: a bit kept too long only costs a look, never a miss.
  std::vector<std::pair<std::size_t, std::size_t>> forgetLater_;
  static constexpr std::size_t kForgetLaterPairs = 1 << 16;
};

}  // namespace kestrane
