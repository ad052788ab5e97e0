#pragma once

/// A long text kept as a run of chunks, with the chunks where page names and links start, so that a replacement
/// pass over the whole of it reads only the chunks that can hold the pattern and still finds every occurrence,
/// those across chunk joins included.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/store/text_store.h"

namespace kestrane {

/// Finds where the names of a set start in a text; shared, read-only, by the threads that prepare text.
class NameFinder;

class ChunkedText {
 public:
  /// `chunkBytes` is how much text a chunk takes before the next one starts; tests make it small.
  explicit ChunkedText(std::size_t chunkBytes = 512);

  /// The names whose starts are kept, given before any text: a pass for one of them reads only the chunks it
  /// starts in. The markup of a link (`<a` or `<A` on) is kept track of the same way; a pass for any other pattern
  /// reads every chunk.
  void TrackNames(std::vector<std::string> names);
  const std::vector<std::string>& trackedNames() const;
  /// What Prepare takes to find the names ahead.
  std::shared_ptr<const NameFinder> nameFinder() const { return names_; }
  /// Where Prepare may keep the texts it prepares for this text, which then reads them there.
  std::shared_ptr<SharedTextStore> preparedStore() const { return preparedStore_; }

  void Append(std::string_view text);

  /// Text with the starts of the names and links in it found, on any thread: the part of appending it that does
  /// not depend on the text before it. Appending it gives what appending its text would (it starts a chunk of its
  /// own); its chunks are read where the text lies until a pass changes them.
  class Prepared {
   public:
    std::string_view text() const { return text_; }

   private:
    friend class ChunkedText;
    std::string_view text_;  ///< in store_
    std::shared_ptr<SharedTextStore> store_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> nameStarts_;  ///< chunk, name
    std::vector<std::pair<std::uint32_t, std::uint64_t>> linkStarts_;  ///< chunk, key of the link's start
    std::shared_ptr<const NameFinder> names_;
    std::size_t chunkBytes_ = 0;
  };
  /// Prepares a copy of `text`, kept in `store`, for a ChunkedText of `chunkBytes` that tracks the names of `names`
  /// (may be null). The text reads it where it lies when `store` is its preparedStore().
  static Prepared Prepare(std::string_view text, std::size_t chunkBytes, std::shared_ptr<const NameFinder> names,
                          std::shared_ptr<SharedTextStore> store);
  void Append(Prepared prepared);

  /// Exactly ReplaceAll (text_pass.h) over the whole text: one left-to-right scan, occurrences never overlap, and
  /// neither the replacement nor text joined by it is searched again in the same pass.
  std::size_t ReplaceAll(std::string_view pattern, std::string_view replacement);
  /// What ReplaceAll gives when the pass would take the text past its limit.
  static constexpr std::size_t kPastLimit = static_cast<std::size_t>(-1);
  /// ReplaceAll, unless the text would be longer than `sizeLimit` after it: then the pass stops as soon as the
  /// occurrences found take it past, nothing is replaced, and it gives kPastLimit.
  std::size_t ReplaceAll(std::string_view pattern, std::string_view replacement, std::uint64_t sizeLimit);

  std::size_t size() const { return size_; }
  /// The bytes the passes have read and written so far: what they cost, which a hostile text can make grow with the
  /// square of its size.
  std::uint64_t workBytes() const { return workBytes_; }
  std::size_t chunkBytes() const { return chunkBytes_; }

  /// The text in order, piece by piece: piece(0) to piece(pieces() - 1), some of them empty.
  std::size_t pieces() const { return chunks_.size(); }
  std::string_view piece(std::size_t index) const { return chunks_[index].text(); }

  /// Calls `sink(piece)` with the text in order, piece by piece.
  template <typename Sink>
  void ForEachPiece(Sink&& sink) const {
    for (const Chunk& chunk : chunks_)
      if (chunk.size() != 0) sink(chunk.text());
  }

 private:
  // A start belongs to the chunk it lies in, also when the name or link reads on into the next chunks. The lists
  // of chunks only ever grow: a chunk an occurrence left costs a look, never a miss. After every change the starts
  // that may be new, those near it, are looked for again.
  static constexpr std::size_t kChunkRoom = 32;  ///< room a chunk is given to grow in by replacements
  /// A chunk's text: part of a prepared text until it changes, then its own, in room from the text's store.
  class Chunk {
   public:
    Chunk() = default;
    explicit Chunk(std::string_view shared) : bytes_(shared.data()), size_(shared.size()) {}
    std::string_view text() const { return {bytes_, size_}; }
    std::size_t size() const { return size_; }
    /// Makes `text` the chunk's own text: in its room when it fits, else in new room of at least `room` bytes.
    void Assign(std::string_view text, std::size_t room, TextStore& store);
    /// Appends `text`, the chunk's own text from then on, with at least `room` bytes when it needs new room.
    void Append(std::string_view text, std::size_t room, TextStore& store);

   private:
    /// The chunk's own room for `bytes`, at least `room` when it must be taken anew; what it holds moves along
    /// when `keep`.
    char* Room(std::size_t bytes, std::size_t room, TextStore& store, bool keep);

    const char* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  ///< 0: the text is part of a prepared text, and not the chunk's to change
  };
  struct Position {
    std::size_t chunk;
    std::size_t offset;
  };
  struct Match {
    Position start, end;
  };
  struct Window;
  class PatternSearch;
  /// Per key, a list of chunks, in one open table over one pool of cells: a run notes hundreds of thousands of
  /// names and links, which would each be a separate allocation otherwise.
  class ChunkLists {
   public:
    /// Adds `chunk` to the key's list, unless it is the one added last.
    void Note(std::uint64_t key, std::uint32_t chunk);
    /// The key's chunks, in order, each once.
    std::vector<std::uint32_t> Sorted(std::uint64_t key) const;
    void Replace(std::uint64_t key, const std::vector<std::uint32_t>& chunks);

   private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    struct Slot {
      std::uint64_t key = 0;
      std::uint32_t head = kNone;  ///< the cell added last; kNone: the list is empty
      std::uint32_t last = 0;      ///< its chunk
      bool used = false;
    };
    struct Cell {
      std::uint32_t chunk;
      std::uint32_t next;
    };
    Slot* Find(std::uint64_t key, bool add);
    const Slot* Find(std::uint64_t key) const;
    std::vector<Slot> slots_;
    std::vector<Cell> cells_;
    std::size_t used_ = 0;
  };

  Position End() const;
  /// The text from up to `before` bytes before `at` to up to `after` bytes after it.
  void Gather(Position at, std::size_t before, std::size_t after, Window& window) const;
  /// Notes the names (unless `names` is false) and the links that start in [from, to) of the window.
  void Index(const Window& window, std::size_t from, std::size_t to, bool names = true);
  /// Looks for starts again from `reach()` bytes before `at` to `length` bytes after it.
  void IndexAround(Position at, std::size_t length, bool names = true);
  /// How far before a change a start may lie whose name or link key the change touches.
  std::size_t reach() const;
  /// The last of the chunks from `first` on whose texts lie one after another in memory.
  std::size_t RunEnd(std::size_t first) const;
  /// Calls found(start, end) for the occurrences, in order, that start in chunks [first, last] (their texts one
  /// after another in memory) at or after `resume`; one that reads on past them moves `resume` to its end. Stops,
  /// false, when `found` gives false.
  template <typename Found>
  bool FindInRun(const PatternSearch& search, std::size_t first, std::size_t last, Position& resume,
                 Found&& found) const;
  /// ReplaceAll's steps. The occurrences of `pattern`, in order, in the chunks `name` or `*linkKey` starts in (into
  /// `candidates`), or in every chunk: false when there are more than `most`.
  bool FindOccurrences(std::string_view pattern, std::size_t name, const std::uint64_t* linkKey, std::uint64_t most,
                       std::vector<Match>& matches, std::vector<std::uint32_t>& candidates);
  /// Cuts the occurrences, `m` bytes each, out and puts `replacement` where each started; gives where it went.
  const std::vector<Position>& ReplaceOccurrences(const std::vector<Match>& matches, std::size_t m,
                                                  std::string_view replacement);
  /// Looks for the starts the replacements placed may have made.
  void IndexReplacements(const std::vector<Match>& matches, const std::vector<Position>& placed,
                         std::string_view pattern, std::string_view replacement);
  /// Keeps the link's key only in the chunks where a link with that key still starts, of those in `candidates`.
  void KeepLinkChunks(std::uint64_t linkKey, const std::vector<std::uint32_t>& candidates);
  /// Looks for the names' starts again over the whole text, after passes that changed too much of it to look
  /// near each change.
  void ReindexNames();

  std::size_t chunkBytes_;
  std::vector<Chunk> chunks_;
  TextStore store_;  ///< the text of the chunks a change made their own
  /// The prepared texts chunks read from.
  std::shared_ptr<SharedTextStore> preparedStore_ = std::make_shared<SharedTextStore>();
  std::size_t size_ = 0;
  std::shared_ptr<const NameFinder> names_;
  ChunkLists nameChunks_;  ///< per name, the chunks it starts in
  ChunkLists linkChunks_;  ///< per link key, the same
  /// A pass that changed text all over is not followed by a look for the names near each change, which would cost
  /// more than reading the whole text: until the names are looked for again everywhere, a pass for one reads
  /// every chunk, as for a name not kept.
  bool namesStale_ = false;
  std::size_t staleReadBytes_ = 0;  ///< read by such passes since
  std::uint64_t workBytes_ = 0;
  /// The names are looked for again when such passes have read this many times the text.
  static constexpr std::size_t kStaleReadsBeforeReindex = 16;
  /// A pass whose changes, and the text around them, make more than this share of the text leaves them stale.
  static constexpr std::size_t kStaleShare = 8;
  static constexpr std::size_t kStaleLeastBytes = 64 << 10;  ///< and more than this
};

}  // namespace kestrane
