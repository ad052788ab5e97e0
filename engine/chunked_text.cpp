#include "engine/chunked_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "engine/text_pass.h"

namespace kestrane {

namespace {

constexpr std::size_t kGram = 4;
constexpr std::size_t kMaxProbes = 32;

std::uint64_t HashGram(const char* bytes) {
  std::uint32_t gram;
  std::memcpy(&gram, bytes, kGram);
  return (static_cast<std::uint64_t>(gram) + 1) * 0x9E3779B97F4A7C15ull;
}

const char* Find(std::string_view haystack, std::string_view needle) {
  const std::size_t at = FindText(haystack, needle, 0);
  return at == std::string_view::npos ? nullptr : haystack.data() + at;
}

unsigned Log2AtLeast(std::size_t value, unsigned minimum) {
  unsigned log2 = minimum;
  while ((std::size_t{1} << log2) < value) ++log2;
  return log2;
}

// Text holds far fewer different sequences than bytes: a chunk's sequences fill about a quarter of twice as many
// chunk slots as it has bytes, and a group's a small part of a quarter as many slots as it has bytes.
unsigned ChunkFilterLog2(std::size_t chunkBytes) { return Log2AtLeast(2 * chunkBytes, 9); }
unsigned GroupFilterLog2(std::size_t chunkBytes, std::size_t groupChunks) {
  return Log2AtLeast(chunkBytes * groupChunks / 4, 8);
}

}  // namespace

struct ChunkedText::Probe {
  std::size_t length = 0;
  bool usable = false;  ///< long enough to have a sequence to look up
  std::uint64_t first = 0;
  std::vector<std::uint64_t> hashes;
};

ChunkedText::ChunkedText(std::size_t chunkBytes)
    : chunkBytes_(std::max<std::size_t>(chunkBytes, 1)),
      chunkFilterLog2_(ChunkFilterLog2(chunkBytes_)),
      groupFilterLog2_(GroupFilterLog2(chunkBytes_, kGroupChunks)) {}

void ChunkedText::AddChunk() {
  if (chunks_.size() % kGroupChunks == 0) {
    if (!groups_.empty()) CloseLastGroup();
    Group& group = groups_.emplace_back();
    group.counts = Zeroed<std::uint8_t>(std::size_t{1} << groupFilterLog2_);
    group.chunkMasks = Zeroed<std::uint64_t>(2 * (std::size_t{1} << chunkFilterLog2_));
    if (groups_.size() > slotGroups_.size() * 64) slotGroups_.emplace_back(std::size_t{1} << groupFilterLog2_);
  }
  chunks_.emplace_back();
  NoteSize(chunks_.size() - 1);
}

void ChunkedText::NoteSize(std::size_t chunk) {
  if (chunk % kGroupChunks == 0) return;  // the chunk before it is the last of its group, and always looked at
  const std::size_t before = chunk % kGroupChunks - 1;
  std::uint64_t& word = groups_[chunk / kGroupChunks].shortNext[before / 64];
  const std::uint64_t bit = std::uint64_t{1} << (before % 64);
  word = chunks_[chunk].text.size() < kShortChunk ? word | bit : word & ~bit;
}

template <typename Visit>
void ChunkedText::ForEachSequenceAround(Position at, long first, long last, Visit&& visit) const {
  if (last < first) return;
  // Step back to the first position, stopping at the start of the text.
  std::size_t chunk = at.chunk;
  std::size_t offset = at.offset;
  long back = -first;
  while (back > 0) {
    if (static_cast<long>(offset) >= back) {
      offset -= static_cast<std::size_t>(back);
      back = 0;
    } else if (chunk == 0) {
      first += back - static_cast<long>(offset);
      offset = 0;
      back = 0;
    } else {
      back -= static_cast<long>(offset);
      offset = chunks_[--chunk].text.size();
    }
  }
  for (long step = first; step <= last; ++step) {
    while (offset >= chunks_[chunk].text.size()) {
      if (++chunk == chunks_.size()) return;
      offset = 0;
    }
    const std::string& text = chunks_[chunk].text;
    if (offset + kGram <= text.size()) {
      visit(chunk, HashGram(text.data() + offset));
    } else {
      char gram[kGram];
      std::size_t have = 0;
      for (std::size_t q = offset; q < text.size(); ++q) gram[have++] = text[q];
      for (std::size_t next = chunk + 1; next < chunks_.size() && have < kGram; ++next)
        for (std::size_t q = 0; q < chunks_[next].text.size() && have < kGram; ++q)
          gram[have++] = chunks_[next].text[q];
      if (have < kGram) return;  // the text ends first
      visit(chunk, HashGram(gram));
    }
    ++offset;
  }
}

void ChunkedText::CloseLastGroup() {
  const std::size_t groupIndex = groups_.size() - 1;
  const Group& group = groups_[groupIndex];
  Zeroed<std::uint64_t>& band = slotGroups_[groupIndex / 64];
  const std::uint64_t groupBit = std::uint64_t{1} << (groupIndex % 64);
  // Its bits are all clear while it is open; slots with no sequence, eight at a time, stay so.
  for (std::size_t slot = 0; slot < (std::size_t{1} << groupFilterLog2_); slot += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, &group.counts[slot], sizeof eight);
    if (eight == 0) continue;
    for (std::size_t k = slot; k < slot + 8; ++k) band[k] |= group.counts[k] != 0 ? groupBit : 0;
  }
}

void ChunkedText::Count(std::size_t chunk, std::uint64_t hash, int delta) {
  const std::size_t groupIndex = chunk / kGroupChunks;
  Group& group = groups_[groupIndex];
  const std::size_t slot = hash >> (64 - groupFilterLog2_);
  std::uint8_t& count = group.counts[slot];
  const bool open = groupIndex + 1 == groups_.size();  // its group bits are set when it is closed
  const std::uint64_t groupBit = std::uint64_t{1} << (groupIndex % 64);
  if (delta > 0) {
    const std::size_t inGroup = chunk % kGroupChunks;
    group.chunkMasks[2 * (hash >> (64 - chunkFilterLog2_)) + inGroup / 64] |= std::uint64_t{1} << (inGroup % 64);
    if (count == 0 && !open) slotGroups_[groupIndex / 64][slot] |= groupBit;
    if (count < 255) ++count;
  } else if (count != 255 && count != 0) {
    if (--count == 0 && !open) slotGroups_[groupIndex / 64][slot] &= ~groupBit;
  }
}

void ChunkedText::Append(std::string_view text) {
  ForgetGoneSequences();
  if (chunks_.empty()) AddChunk();
  while (!text.empty()) {
    if (chunks_.back().text.size() >= chunkBytes_) AddChunk();
    const std::size_t index = chunks_.size() - 1;
    Chunk& chunk = chunks_.back();
    const std::size_t from = chunk.text.size();
    const std::size_t take = std::min(chunkBytes_ - from, text.size());
    if (chunk.text.capacity() < chunkBytes_) chunk.text.reserve(chunkBytes_ + kChunkRoom);
    chunk.text.append(text.substr(0, take));
    NoteSize(index);
    size_ += take;
    groups_[index / kGroupChunks].bytes += take;
    text.remove_prefix(take);
    // The sequences that start in the new bytes, and those just before them that the new bytes complete.
    ForEachSequenceAround({index, from}, -static_cast<long>(kGram - 1), static_cast<long>(take) - 1,
                          [&](std::size_t c, std::uint64_t hash) { Count(c, hash, +1); });
  }
}

ChunkedText::Prepared ChunkedText::Prepare(std::string_view text, std::size_t chunkBytes) {
  Prepared prepared;
  prepared.chunkBytes_ = std::max<std::size_t>(chunkBytes, 1);
  prepared.bytes_ = text.size();
  const std::size_t size = prepared.chunkBytes_;
  const unsigned chunkLog2 = ChunkFilterLog2(size);
  const unsigned groupLog2 = GroupFilterLog2(size, kGroupChunks);
  // Counts by group slot (255 stands for more, as in a group), and a bit per slot counted, kept between calls on
  // this thread and left zero after each block.
  const std::size_t slots = std::size_t{1} << groupLog2;
  thread_local std::vector<std::uint8_t> counts;
  thread_local std::vector<std::uint64_t> counted;
  thread_local bool clean = true;
  if (!clean || counts.size() < slots) {
    counts.assign(std::max(counts.size(), slots), 0);
    counted.assign(counts.size() / 64 + 1, 0);
  }
  clean = false;
  const std::size_t grams = text.size() >= kGram ? text.size() - kGram + 1 : 0;
  const std::size_t blockBytes = size * kBlockChunks;
  for (std::size_t start = 0; start < text.size(); start += blockBytes) {
    Prepared::Block& block = prepared.blocks_.emplace_back();
    const std::string_view part = text.substr(start, blockBytes);
    for (std::size_t at = 0; at < part.size(); at += size) {
      std::string& chunk = block.chunks.emplace_back();
      chunk.reserve(size + kChunkRoom);
      chunk.append(part.substr(at, size));
    }
    // The sequences that start in the block, those that read on into the next one included.
    const std::size_t chunks = block.chunks.size();
    if (chunks <= 8)
      block.chunkBits.emplace<std::vector<std::uint8_t>>();
    else if (chunks <= 16)
      block.chunkBits.emplace<std::vector<std::uint16_t>>();
    else if (chunks <= 32)
      block.chunkBits.emplace<std::vector<std::uint32_t>>();
    else
      block.chunkBits.emplace<std::vector<std::uint64_t>>();
    const std::size_t end = grams > start ? std::min(part.size(), grams - start) : 0;
    std::size_t distinct = 0;
    std::visit(
        [&](auto& bitsOfSlots) {
          using Bits = typename std::decay_t<decltype(bitsOfSlots)>::value_type;
          bitsOfSlots.assign(std::size_t{1} << chunkLog2, 0);
          Bits* const chunkBits = bitsOfSlots.data();
          std::uint8_t* const slotCounts = counts.data();
          std::uint64_t* const slotsCounted = counted.data();
          const char* const bytes = text.data() + start;
          // Chunk by chunk, so that no byte needs a division to tell its chunk.
          for (std::size_t at = 0, chunk = 0; at < end; ++chunk) {
            const Bits chunkBit = static_cast<Bits>(Bits{1} << chunk);
            for (const std::size_t stop = std::min(end, at + size); at < stop; ++at) {
              // Without branches: whether a slot is new cannot be foretold.
              const std::uint64_t hash = HashGram(bytes + at);
              chunkBits[hash >> (64 - chunkLog2)] |= chunkBit;
              const std::size_t slot = hash >> (64 - groupLog2);
              const std::uint8_t count = slotCounts[slot];
              const std::uint64_t fresh = count == 0;
              slotsCounted[slot / 64] |= fresh << (slot % 64);
              distinct += fresh;
              slotCounts[slot] = static_cast<std::uint8_t>(count + (count < 255));
            }
          }
        },
        block.chunkBits);
    // In slot order, the order the group's counts lie in.
    block.groupSlots.reserve(distinct);
    block.groupCounts.reserve(distinct);
    for (std::size_t word = 0; word < counted.size() && block.groupSlots.size() < distinct; ++word) {
      for (std::uint64_t bits = counted[word]; bits != 0; bits &= bits - 1) {
        const std::size_t slot = 64 * word + static_cast<std::size_t>(std::countr_zero(bits));
        block.groupSlots.push_back(static_cast<std::uint32_t>(slot));
        block.groupCounts.push_back(counts[slot]);
        counts[slot] = 0;
      }
      counted[word] = 0;
    }
  }
  clean = true;
  return prepared;
}

std::string ChunkedText::Prepared::str() const {
  std::string text;
  text.reserve(bytes_);
  for (const Block& block : blocks_)
    for (const std::string& chunk : block.chunks) text += chunk;
  return text;
}

void ChunkedText::Append(Prepared prepared) {
  ForgetGoneSequences();
  if (prepared.chunkBytes_ != chunkBytes_) {  // prepared for another text: append it the long way
    Append(prepared.str());
    return;
  }
  const std::size_t first = chunks_.size();
  for (Prepared::Block& block : prepared.blocks_) {
    // A block goes into one group: the rest of a group too small for it stays empty.
    if (chunks_.size() % kGroupChunks + block.chunks.size() > kGroupChunks)
      while (chunks_.size() % kGroupChunks != 0) AddChunk();
    const std::size_t start = chunks_.size();
    const std::size_t groupIndex = start / kGroupChunks;
    for (std::string& text : block.chunks) {
      AddChunk();
      size_ += text.size();
      groups_[groupIndex].bytes += text.size();
      chunks_.back().text = std::move(text);
      NoteSize(chunks_.size() - 1);
    }
    // The block's group is the last one, whose group bits wait until it is closed.
    Group& group = groups_[groupIndex];
    for (std::size_t k = 0; k < block.groupSlots.size(); ++k) {
      std::uint8_t& count = group.counts[block.groupSlots[k]];
      count = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, count + block.groupCounts[k]));
    }
    const std::size_t inGroup = start % kGroupChunks;
    const std::size_t word = inGroup / 64, shift = inGroup % 64;
    std::uint64_t* const masks = &group.chunkMasks[0];
    std::visit(
        [&](const auto& chunkBits) {
          const std::size_t slots = chunkBits.size();
          if (shift != 0 && word == 0) {  // the block's bits may fall into both words
            for (std::size_t slot = 0; slot < slots; ++slot) {
              const std::uint64_t bits = chunkBits[slot];
              masks[2 * slot] |= bits << shift;
              masks[2 * slot + 1] |= bits >> (64 - shift);
            }
          } else {
            for (std::size_t slot = 0; slot < slots; ++slot)
              masks[2 * slot + word] |= std::uint64_t{chunkBits[slot]} << shift;
          }
        },
        block.chunkBits);
  }
  // The sequences before the prepared text that its first bytes complete.
  if (first < chunks_.size())
    ForEachSequenceAround({first, 0}, -static_cast<long>(kGram - 1), -1,
                          [&](std::size_t c, std::uint64_t hash) { Count(c, hash, +1); });
}

std::string ChunkedText::str() const {
  std::string text;
  text.reserve(size_);
  ForEachPiece([&](std::string_view piece) { text.append(piece); });
  return text;
}

bool ChunkedText::GroupHolds(std::size_t group, std::uint64_t hash) const {
  return groups_[group].counts[hash >> (64 - groupFilterLog2_)] != 0;
}

bool ChunkedText::ChunkHolds(std::size_t chunk, std::uint64_t hash) const {
  const std::size_t inGroup = chunk % kGroupChunks;
  const Group& group = groups_[chunk / kGroupChunks];
  return (group.chunkMasks[2 * (hash >> (64 - chunkFilterLog2_)) + inGroup / 64] >> (inGroup % 64)) & 1;
}

// A unit (group or chunk) may hold the start of an occurrence when it holds the pattern's first sequence and each
// other sequence lies in it or in the units that the rest of the pattern reaches. The bit masks assume that is the
// next unit at most; where the next unit is shorter than the pattern, the units are looked at one by one.
template <typename Size, typename Holds>
static bool MayStartAt(std::size_t unit, std::size_t units, std::size_t length,
                       const std::vector<std::uint64_t>& hashes, Size&& size, Holds&& holds) {
  std::size_t last = unit;
  for (std::size_t covered = 0; covered + 1 < length && last + 1 < units;) covered += size(++last);
  for (std::uint64_t hash : hashes) {
    bool found = false;
    for (std::size_t u = unit; u <= last && !found; ++u) found = holds(u, hash);
    if (!found) return false;
  }
  return true;
}

std::vector<std::uint64_t> ChunkedText::CandidateGroups(const Probe& probe) const {
  const std::size_t words = slotGroups_.size();
  std::vector<std::uint64_t> candidates(words, 0);
  if (!probe.usable) {
    for (std::size_t group = 0; group < groups_.size(); ++group)
      candidates[group / 64] |= std::uint64_t{1} << (group % 64);
    return candidates;
  }
  // The last group's bits are set when it is closed: until then it may hold anything.
  const std::size_t open = groups_.size() - 1;
  auto row = [&](std::size_t w, std::uint64_t hash) {
    const std::uint64_t bits = slotGroups_[w][hash >> (64 - groupFilterLog2_)];
    return w == open / 64 ? bits | std::uint64_t{1} << (open % 64) : bits;
  };
  std::vector<std::uint64_t> first(words);
  for (std::size_t w = 0; w < words; ++w) candidates[w] = first[w] = row(w, probe.first);
  for (std::uint64_t hash : probe.hashes) {
    std::uint64_t left = 0;
    for (std::size_t w = 0; w < words; ++w) {
      const std::uint64_t bits = row(w, hash);
      const std::uint64_t next = w + 1 < words ? row(w + 1, hash) << 63 : 0;
      candidates[w] &= bits | (bits >> 1) | next;
      left |= candidates[w];
    }
    if (left == 0) break;
  }
  for (std::size_t group = 0; group + 1 < groups_.size(); ++group) {
    const std::uint64_t bit = std::uint64_t{1} << (group % 64);
    if (groups_[group + 1].bytes + 1 >= probe.length || (candidates[group / 64] & bit) || !(first[group / 64] & bit))
      continue;
    if (MayStartAt(
            group, groups_.size(), probe.length, probe.hashes, [&](std::size_t g) { return groups_[g].bytes; },
            [&](std::size_t g, std::uint64_t hash) { return GroupHolds(g, hash); }))
      candidates[group / 64] |= bit;
  }
  return candidates;
}

void ChunkedText::CandidateChunks(const Probe& probe, std::size_t groupIndex, std::uint64_t (&mask)[2],
                                  std::uint64_t (&whole)[2]) const {
  mask[0] = mask[1] = whole[0] = whole[1] = ~std::uint64_t{0};
  if (!probe.usable) return;
  const Group& group = groups_[groupIndex];
  auto row = [&](std::uint64_t hash) { return &group.chunkMasks[2 * (hash >> (64 - chunkFilterLog2_))]; };
  const std::uint64_t* first = row(probe.first);
  mask[0] = whole[0] = first[0];
  mask[1] = whole[1] = first[1];
  // Past the group's last chunk the masks cannot tell; that chunk is looked at one by one below.
  for (std::uint64_t hash : probe.hashes) {
    const std::uint64_t* bits = row(hash);
    mask[0] &= bits[0] | (bits[0] >> 1) | (bits[1] << 63);
    mask[1] &= bits[1] | (bits[1] >> 1);
    whole[0] &= bits[0];
    whole[1] &= bits[1];
    if ((mask[0] | mask[1]) == 0) break;
  }
  // Only where the next chunk is shorter than the pattern can an occurrence reach beyond it.
  const std::size_t base = groupIndex * kGroupChunks;
  const bool shortPattern = probe.length <= kShortChunk + 1;
  for (int half = 0; half < 2; ++half) {
    std::uint64_t reaching = shortPattern ? group.shortNext[half] : ~std::uint64_t{0};
    if (half == 1) reaching |= std::uint64_t{1} << 63;  // the group's last chunk: its next is in another group
    for (std::uint64_t rest = first[half] & ~mask[half] & reaching; rest != 0; rest &= rest - 1) {
      const std::size_t index = base + 64 * half + static_cast<std::size_t>(std::countr_zero(rest));
      if (index + 1 >= chunks_.size()) break;
      if ((index + 1) % kGroupChunks != 0 && chunks_[index + 1].text.size() + 1 >= probe.length) continue;
      if (MayStartAt(
              index, chunks_.size(), probe.length, probe.hashes, [&](std::size_t c) { return chunks_[c].text.size(); },
              [&](std::size_t c, std::uint64_t hash) { return ChunkHolds(c, hash); }))
        mask[half] |= std::uint64_t{1} << (index % 64);
    }
  }
}

bool ChunkedText::FindAcross(std::string_view pattern, std::size_t index, std::size_t from, Position& end,
                             std::size_t& at) const {
  const std::string& text = chunks_[index].text;
  const std::size_t m = pattern.size();
  const std::size_t base = std::max(from, text.size() >= m - 1 ? text.size() - (m - 1) : std::size_t{0});
  // The first start in the chunk's last m - 1 bytes whose pattern goes on to the end of the chunk and on through
  // the chunks after it.
  for (std::size_t start = base; start < text.size(); ++start) {
    const void* found = std::memchr(text.data() + start, pattern.front(), text.size() - start);
    if (found == nullptr) return false;
    start = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    const std::size_t head = text.size() - start;
    if (std::memcmp(text.data() + start, pattern.data(), head) != 0) continue;
    std::size_t matched = head;
    std::size_t chunk = index + 1;
    for (; chunk < chunks_.size() && matched < m; ++chunk) {
      const std::string& next = chunks_[chunk].text;
      const std::size_t take = std::min(next.size(), m - matched);
      if (std::memcmp(next.data(), pattern.data() + matched, take) != 0) break;
      matched += take;
      if (matched == m) {
        at = start;
        end = {chunk, take};
        return true;
      }
    }
  }
  return false;
}

std::size_t ChunkedText::Distance(Position from, Position to, std::size_t limit) const {
  if (from.chunk == to.chunk) return std::min(limit, to.offset - from.offset);
  std::size_t distance = chunks_[from.chunk].text.size() - from.offset;
  for (std::size_t c = from.chunk + 1; c < to.chunk && distance < limit; ++c) distance += chunks_[c].text.size();
  return std::min(limit, distance + to.offset);
}

std::size_t ChunkedText::ReplaceAll(std::string_view pattern, std::string_view replacement) {
  const std::size_t m = pattern.size();
  if (m == 0 || m > size_) return 0;

  Probe probe;
  probe.length = m;
  probe.usable = m >= kGram;
  if (probe.usable) {
    probe.first = HashGram(pattern.data());
    const std::size_t grams = m - kGram + 1;
    const std::size_t count = std::min(grams, kMaxProbes);
    for (std::size_t k = 0; k < count; ++k)
      probe.hashes.push_back(HashGram(pattern.data() + (count == 1 ? 0 : k * (grams - 1) / (count - 1))));
    // The sequences that the fewest groups hold first, so that the look-ups end early where the pattern is not.
    std::vector<std::pair<int, std::uint64_t>> byGroups;
    for (const std::uint64_t hash : probe.hashes) {
      int groups = 0;
      for (const Zeroed<std::uint64_t>& band : slotGroups_)
        groups += std::popcount(band[hash >> (64 - groupFilterLog2_)]);
      byGroups.emplace_back(groups, hash);
    }
    std::sort(byGroups.begin(), byGroups.end());
    for (std::size_t k = 0; k < byGroups.size(); ++k) probe.hashes[k] = byGroups[k].second;
  }

  struct Match {
    Position start, end;
  };
  std::vector<Match> matches;
  Position resume{0, 0};
  const std::vector<std::uint64_t> candidates = CandidateGroups(probe);
  for (std::size_t word = 0; word < candidates.size(); ++word) {
    for (std::uint64_t groups = candidates[word]; groups != 0; groups &= groups - 1) {
      const std::size_t group = word * 64 + static_cast<std::size_t>(std::countr_zero(groups));
      std::uint64_t mask[2], whole[2];
      CandidateChunks(probe, group, mask, whole);
      for (int half = 0; half < 2; ++half) {
        for (std::uint64_t chunks = mask[half]; chunks != 0; chunks &= chunks - 1) {
          const std::size_t index =
              group * kGroupChunks + 64 * half + static_cast<std::size_t>(std::countr_zero(chunks));
          if (index >= chunks_.size()) break;
          const std::string& text = chunks_[index].text;
          if (text.empty() || resume.chunk > index) continue;
          std::size_t from = resume.chunk == index ? resume.offset : 0;
          // A chunk that cannot hold the whole pattern may still hold its start, before the join.
          const bool inside = (whole[half] >> (index % 64)) & 1;
          while (inside && from + m <= text.size()) {
            const char* hit = Find(std::string_view(text).substr(from), pattern);
            if (hit == nullptr) break;
            const std::size_t at = static_cast<std::size_t>(hit - text.data());
            matches.push_back({{index, at}, {index, at + m}});
            from = at + m;
          }
          Position end;
          std::size_t at;
          if (m > 1 && index + 1 < chunks_.size() && FindAcross(pattern, index, from, end, at)) {
            matches.push_back({{index, at}, end});
            resume = end;
          }
        }
      }
    }
  }
  if (matches.empty()) return 0;

  // Sequences that overlap an occurrence go; a sequence already counted for the occurrence before is not again.
  // When the replacement does not bring the pattern back, the chunk bits of what went are looked at again below.
  const bool removes = replacement.find(pattern) == std::string_view::npos;
  if (!removes) ForgetGoneSequences();
  std::vector<std::pair<std::size_t, std::size_t>> gone;  // chunk, chunk slot
  std::vector<long> reach(matches.size());
  for (std::size_t k = 0; k < matches.size(); ++k) {
    const std::size_t gap = k == 0 ? kGram - 1 : Distance(matches[k - 1].end, matches[k].start, kGram - 1);
    reach[k] = -static_cast<long>(std::min(gap, kGram - 1));
    ForEachSequenceAround(matches[k].start, reach[k], static_cast<long>(m) - 1, [&](std::size_t c, std::uint64_t hash) {
      Count(c, hash, -1);
      if (removes) gone.emplace_back(c, hash >> (64 - chunkFilterLog2_));
    });
  }

  // Cut every occurrence out, chunk by chunk, and put the replacement where it started.
  struct Edit {
    std::size_t offset, erase, match;
    bool insert;
  };
  std::vector<std::size_t> touched;
  std::vector<std::vector<Edit>> edits;  // parallel to touched
  for (std::size_t k = 0; k < matches.size(); ++k) {
    std::size_t remaining = m;
    std::size_t offset = matches[k].start.offset;
    bool first = true;
    for (std::size_t chunk = matches[k].start.chunk; remaining > 0; ++chunk, offset = 0) {
      if (touched.empty() || touched.back() != chunk) {
        touched.push_back(chunk);
        edits.emplace_back();
      }
      const std::size_t erase = std::min(remaining, chunks_[chunk].text.size() - offset);
      edits.back().push_back({offset, erase, k, first});
      remaining -= erase;
      first = false;
    }
  }
  std::vector<Position> placed(matches.size());
  thread_local std::string rebuilt;  // the chunk's new text, copied back where it fits
  for (std::size_t t = 0; t < touched.size(); ++t) {
    std::string& text = chunks_[touched[t]].text;
    rebuilt.clear();
    std::size_t from = 0;
    for (const Edit& edit : edits[t]) {
      rebuilt.append(text, from, edit.offset - from);
      if (edit.insert) {
        placed[edit.match] = {touched[t], rebuilt.size()};
        rebuilt.append(replacement);
      }
      from = edit.offset + edit.erase;
    }
    rebuilt.append(text, from, std::string::npos);
    groups_[touched[t] / kGroupChunks].bytes += rebuilt.size();
    groups_[touched[t] / kGroupChunks].bytes -= text.size();
    if (rebuilt.size() > text.capacity()) {
      std::string grown;  // a little room, so that the next replacement that grows it fits
      grown.reserve(std::max(chunkBytes_, rebuilt.size()) + kChunkRoom);
      text.swap(grown);
    }
    text.assign(rebuilt);
    NoteSize(touched[t]);
  }
  size_ = size_ - matches.size() * m + matches.size() * replacement.size();

  // Sequences that overlap a replacement, or reach across where an occurrence was, are new.
  for (std::size_t k = 0; k < matches.size(); ++k)
    ForEachSequenceAround(placed[k], reach[k], static_cast<long>(replacement.size()) - 1,
                          [&](std::size_t c, std::uint64_t hash) { Count(c, hash, +1); });
  // Forgetting waits for the passes that follow: removals in a row often touch the same chunks.
  forgetLater_.insert(forgetLater_.end(), gone.begin(), gone.end());
  if (forgetLater_.size() > kForgetLaterPairs) ForgetGoneSequences();
  return matches.size();
}

void ChunkedText::ForgetGoneSequences() {
  std::vector<std::pair<std::size_t, std::size_t>>& gone = forgetLater_;
  if (gone.empty()) return;
  std::sort(gone.begin(), gone.end());
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  std::vector<std::uint64_t> present((std::size_t{1} << chunkFilterLog2_) / 64);
  for (std::size_t k = 0; k < gone.size();) {
    const std::size_t chunk = gone[k].first;
    std::fill(present.begin(), present.end(), 0);
    ForEachSequenceAround({chunk, 0}, 0, static_cast<long>(chunks_[chunk].text.size()) - 1,
                          [&](std::size_t, std::uint64_t hash) {
                            const std::size_t slot = hash >> (64 - chunkFilterLog2_);
                            present[slot / 64] |= std::uint64_t{1} << (slot % 64);
                          });
    const std::size_t inGroup = chunk % kGroupChunks;
    Group& group = groups_[chunk / kGroupChunks];
    for (; k < gone.size() && gone[k].first == chunk; ++k) {
      const std::size_t slot = gone[k].second;
      if (!((present[slot / 64] >> (slot % 64)) & 1))
        group.chunkMasks[2 * slot + inGroup / 64] &= ~(std::uint64_t{1} << (inGroup % 64));
    }
  }
  gone.clear();
}

}  // namespace kestrane
