#include "engine/store/chunked_text.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstring>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "engine/markup/text_pass.h"
#include "engine/platform/threads.h"

namespace kestrane {

namespace {

constexpr std::size_t kKeyBytes = 8;       ///< a name of this length or more is looked up by as many of its bytes
constexpr std::size_t kLinkKeyBytes = 64;  ///< a link is looked up by its markup, or as much of it

std::uint64_t Load(const char* bytes, std::size_t count) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, count);
  return value;
}

std::uint64_t Load8(const char* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

std::uint64_t Mix(std::uint64_t value) { return (value + 1) * 0x9E3779B97F4A7C15ull; }

std::uint64_t HashBytes(const char* bytes, std::size_t count) {
  std::uint64_t hash = Mix(count);
  for (std::size_t at = 0; at < count; at += 8) {
    hash = Mix(hash ^ Load(bytes + at, std::min<std::size_t>(8, count - at)));
    hash ^= hash >> 31;
  }
  return hash;
}

bool IsLinkEnd(const char* bytes) {  // "</a>", in either case
  return bytes[0] == '<' && bytes[1] == '/' && (bytes[2] | 0x20) == 'a' && bytes[3] == '>';
}

/// The key of a link that starts at `bytes`, with `available` bytes of text from there: its markup through the
/// first "</a>" (in either case, as "<a") when that ends within kLinkKeyBytes, else its first kLinkKeyBytes. An
/// occurrence of a link's markup has the markup's key. False when the bytes do not start a link, or end before the
/// key does.
bool LinkKey(const char* bytes, std::size_t available, std::uint64_t& key) {
  if (available < 2 || bytes[0] != '<' || (bytes[1] | 0x20) != 'a') return false;
  const std::size_t window = std::min(available, kLinkKeyBytes);
  std::size_t length = 0;
  for (std::size_t at = 2; at + 4 <= window; ++at) {
    const void* found = std::memchr(bytes + at, '<', window - 3 - at);
    if (found == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
    if (IsLinkEnd(bytes + at)) {
      length = at + 4;
      break;
    }
  }
  if (length == 0) {
    if (available < kLinkKeyBytes) return false;
    length = kLinkKeyBytes;
  }
  key = HashBytes(bytes, length);
  return true;
}

/// The first place in [from, to) where `text` holds "<a" in either case, the start of every link's markup; `to`
/// when there is none. The 'a' may lie at `to`.
std::size_t FindLinkOpen(std::string_view text, std::size_t from, std::size_t to) {
  const char* const bytes = text.data();
#if defined(__SSE2__) || defined(_M_X64)
  // Sixteen places at a time, while the byte after the last of them lies in the text; a page's tags are too many
  // for a memchr call each.
  const __m128i open = _mm_set1_epi8('<'), letter = _mm_set1_epi8('a'), lower = _mm_set1_epi8(0x20);
  for (; from < to && from + 16 < text.size(); from += 16) {
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
    const __m128i nexts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from + 1));
    const auto both = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(starts, open), _mm_cmpeq_epi8(_mm_or_si128(nexts, lower), letter))));
    if (both != 0) return std::min(to, from + static_cast<std::size_t>(std::countr_zero(both)));
  }
#endif
  for (; from < to && from + 1 < text.size(); ++from)
    if (bytes[from] == '<' && (bytes[from + 1] | 0x20) == 'a') return from;
  return to;
}

/// Calls visit(start, key) for the links that start in [from, to) of `text`.
template <typename Visit>
void ForEachLinkStart(std::string_view text, std::size_t from, std::size_t to, Visit&& visit) {
  to = std::min(to, text.size());
  while ((from = FindLinkOpen(text, from, to)) < to) {
    std::uint64_t key;
    if (LinkKey(text.data() + from, text.size() - from, key)) visit(from, key);
    ++from;
  }
}

/// About how many of 10,000 bytes of a manual's pages (markup and English text) are `byte`.
std::uint32_t TextFrequency(unsigned char byte) {
  static constexpr std::pair<char, std::uint16_t> kCommon[] = {
      {' ', 1100}, {'e', 850}, {'a', 600}, {'s', 580}, {'t', 560}, {'r', 520}, {'l', 450}, {'n', 440},
      {'o', 380},  {'i', 350}, {'<', 330}, {'>', 330}, {'c', 300}, {'d', 290}, {'p', 290}, {'"', 290},
      {'h', 230},  {'/', 180}, {'m', 180}, {'g', 170}, {'=', 150}, {'.', 130}, {'f', 130}, {'u', 110},
      {'\n', 90},  {'v', 90},  {'b', 90},  {'y', 85},  {'w', 80},  {'-', 50},  {'k', 30},  {'0', 30},
      {'1', 25},   {'_', 25},  {'x', 25},  {'S', 25},  {'T', 25},  {',', 25},  {'2', 20},  {'3', 20},
      {'E', 20},   {'#', 20},  {'C', 20},  {'P', 20},  {';', 15},  {'&', 15}};
  if (byte >= 0x80) return 500;  // the text of most languages but English
  for (const auto& [common, frequency] : kCommon)
    if (static_cast<unsigned char>(common) == byte) return frequency;
  return byte < 0x20 && byte != '\t' && byte != '\r' ? 1 : 10;
}

}  // namespace

class NameFinder {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  explicit NameFinder(std::vector<std::string> names) {
    const std::vector<std::uint32_t> starts = KeepNames(std::move(names));
    std::vector<std::pair<std::uint64_t, Entry>> keyed;
    auto add = [&](std::size_t id, std::uint64_t key, std::size_t offset) {
      keyed.emplace_back(key, Entry{static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(offset), starts[id],
                                    static_cast<std::uint32_t>(names_[id].size())});
    };
    KeyUnanchoredNames(ChooseAnchors(add), add);
    DropCrowdedNames(keyed);
    FillFilter(keyed);
    FillTable(keyed);
  }

  const std::vector<std::string>& names() const { return names_; }
  /// Whether a byte of `text` is in any of the names.
  bool HoldAnyOf(std::string_view text) const {
    for (const char byte : text)
      if (bytes_.test(static_cast<unsigned char>(byte))) return true;
    return false;
  }
  std::size_t longest() const { return longest_; }

  std::size_t IdOf(std::string_view text) const {
    const auto found = ids_.find(text);
    return found == ids_.end() ? kNone : found->second;
  }

  /// Calls visit(start, name) for the names that start in [from, to) of `text`, each at least once.
  template <typename Visit>
  void ForEachStart(std::string_view text, std::size_t from, std::size_t to, Visit&& visit) const {
    to = std::min(to, text.size());
    if (from >= to) return;
    const char* const bytes = text.data();
    const std::uint64_t* const filter = filter_.data();
    auto lookUp = [&](std::uint64_t key, std::size_t at) {
      std::uint64_t bits;
      const std::size_t word = FilterWord(key, bits);  // before `bits` is read
      if ((filter[word] & bits) != bits) return;
      const Slot* found = nullptr;
      for (std::size_t i = TableSlot(key); table_[i].count != 0; i = (i + 1) & (table_.size() - 1)) {
        if (table_[i].key == key) {
          found = &table_[i];
          break;
        }
      }
      if (found == nullptr) return;
      for (std::size_t k = 0; k < found->count; ++k) {
        const Entry& entry = k == 0 ? found->entry : entries_[found->first + k];
        if (at < entry.offset) continue;
        const std::size_t start = at - entry.offset;
        if (start < from || start >= to || entry.length > text.size() - start) continue;
        if (std::memcmp(bytes + start, nameBytes_.data() + entry.start, entry.length) == 0) visit(start, entry.name);
      }
    };
    auto shortKeyAt = [&](std::size_t at, std::size_t length) {
      return at + kKeyBytes > text.size() ? ShortKey(bytes + at, length) : ShortKeyOf(Load8(bytes + at), length);
    };
    for (const Anchor& anchor : anchors_) {
      // A name's anchor lies at most anchor.reach bytes after its start.
      const std::size_t end = std::min(text.size(), to + anchor.reach);
      for (std::size_t at = from; at < end; ++at) {
        const void* found = std::memchr(bytes + at, anchor.byte, end - at);
        if (found == nullptr) break;
        at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
        for (std::uint64_t shapes = anchor.shapes; shapes != 0; shapes &= shapes - 1) {
          const auto shape = static_cast<std::size_t>(std::countr_zero(shapes));
          const std::size_t before = shape / 8, length = shape % 8 + 1;
          if (at < before) break;  // and the shapes after it start further back still
          const std::size_t keyAt = at - before;
          if (length > text.size() - keyAt) continue;
          lookUp(length == kKeyBytes ? Load8(bytes + keyAt) : shortKeyAt(keyAt, length), keyAt);
        }
      }
    }
    if (anyLong_ && text.size() >= kKeyBytes) {
      // A long name's key lies at most longest_ - kKeyBytes bytes after its start.
      const std::size_t last = std::min(text.size() - kKeyBytes, to - 1 + (longest_ - kKeyBytes));
      for (std::size_t at = (from + stride_ - 1) / stride_ * stride_; at <= last; at += stride_)
        lookUp(Load8(bytes + at), at);
    }
    for (std::size_t length = 1; length < kKeyBytes; ++length) {
      if (!((shortLengths_ >> length) & 1) || text.size() < length) continue;
      const std::size_t last = std::min(to - 1, text.size() - length);
      for (std::size_t at = from; at <= last; ++at) lookUp(shortKeyAt(at, length), at);
    }
  }

 private:
  struct Entry {
    std::uint32_t name;
    std::uint32_t offset;  ///< where the key lies in the name
    std::uint32_t start;   ///< where the name lies in nameBytes_
    std::uint32_t length;
  };
  using KeyedEntries = std::vector<std::pair<std::uint64_t, Entry>>;

  // Keeps the names a pass can look for, sorted and each once, their bytes together; gives where each starts there.
  std::vector<std::uint32_t> KeepNames(std::vector<std::string> names) {
    // A name holding a removal's mark could appear where a removal was, unseen: such names are not kept.
    for (std::string& name : names)
      if (!name.empty() && name.find('\0') == std::string::npos) names_.push_back(std::move(name));
    std::sort(names_.begin(), names_.end());
    names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
    // The names' bytes lie together, where a hit compares them; names past four GB of them are not kept.
    std::size_t total = 0;
    for (std::size_t id = 0; id < names_.size(); ++id) {
      if (names_[id].size() > UINT32_MAX - total) {
        names_.resize(id);
        break;
      }
      total += names_[id].size();
    }
    nameBytes_.reserve(total);
    std::vector<std::uint32_t> starts;
    for (const std::string& name : names_) {
      starts.push_back(static_cast<std::uint32_t>(nameBytes_.size()));
      nameBytes_ += name;
      longest_ = std::max(longest_, name.size());
      for (const char byte : name) bytes_.set(static_cast<unsigned char>(byte));
    }
    for (std::size_t id = 0; id < names_.size(); ++id) ids_.emplace(names_[id], static_cast<std::uint32_t>(id));
    return starts;
  }

  // Gives the names `rest`, which no anchor holds, their keys through `add`.
  template <typename Add>
  void KeyUnanchoredNames(const std::vector<std::size_t>& rest, Add& add) {
    // The names no anchor holds: a long one is looked up by eight of its bytes, at every stride_-th place of the
    // text only; it gives as many keys, at stride_ places in a row, those that the fewest names share. Exactly one
    // of them lies at a place looked at, wherever the name starts. Counted by a hash of the bytes: a count a little
    // high now and then only makes a key a little worse. A short one is looked up at every place.
    constexpr unsigned kCountLog2 = 16;
    std::vector<std::uint16_t> counts(std::size_t{1} << kCountLog2, 0);
    auto countSlot = [](std::uint64_t window) { return Mix(window) >> (64 - kCountLog2); };
    std::size_t shortestLong = 0;
    for (const std::size_t id : rest) {
      const std::string& name = names_[id];
      for (std::size_t at = 0; at + kKeyBytes <= name.size(); ++at) {
        std::uint16_t& count = counts[countSlot(Load8(name.data() + at))];
        count = static_cast<std::uint16_t>(count + (count < 0xFFFF));
      }
      if (name.size() >= kKeyBytes && (shortestLong == 0 || name.size() < shortestLong)) shortestLong = name.size();
    }
    auto shared = [&](std::uint64_t window) { return counts[countSlot(window)]; };
    if (shortestLong != 0) stride_ = std::min(kMaxStride, shortestLong - kKeyBytes + 1);
    for (const std::size_t id : rest) {
      const std::string& name = names_[id];
      if (name.size() >= kKeyBytes) {
        anyLong_ = true;
        auto sharing = [&](std::size_t from) {
          std::size_t sum = 0;
          for (std::size_t at = from; at < from + stride_; ++at) sum += shared(Load8(name.data() + at));
          return sum;
        };
        std::size_t first = 0, fewest = sharing(0);
        for (std::size_t from = 1; from + stride_ - 1 + kKeyBytes <= name.size(); ++from) {
          if (const std::size_t count = sharing(from); count < fewest) {
            first = from;
            fewest = count;
          }
        }
        for (std::size_t at = first; at < first + stride_; ++at) add(id, Load8(name.data() + at), at);
      } else {
        shortLengths_ |= 1u << name.size();
        add(id, ShortKey(name.data(), name.size()), 0);
      }
    }
  }

  void DropCrowdedNames(KeyedEntries& keyed) {
    // A long name may take keys that many names share (names that differ only in how long a run
    // of one byte is, say): each place that holds such a key would be compared with all of them. Such names are
    // not kept: a pass for one reads every chunk, at the cost of a plain pass, which passing names in bulk costs
    // no more than.
    std::unordered_map<std::uint64_t, std::uint32_t> sharingKey;
    for (const auto& [key, entry] : keyed) ++sharingKey[key];
    std::vector<bool> dropped(names_.size(), false);
    for (const auto& [key, entry] : keyed)
      if (entry.length >= kKeyBytes && sharingKey[key] > 2 * kMostSharing) dropped[entry.name] = true;
    std::erase_if(keyed, [&](const auto& keyedEntry) { return dropped[keyedEntry.second.name]; });
    for (std::size_t id = 0; id < names_.size(); ++id)
      if (dropped[id]) ids_.erase(names_[id]);
  }

  void FillFilter(const KeyedEntries& keyed) {
    // About twelve bits of filter a key, so that few places of the text that hold no key get past it.
    while ((std::size_t{64} << filterLog2_) < 12 * keyed.size()) ++filterLog2_;
    filter_.assign(std::size_t{1} << filterLog2_, 0);
    for (const auto& [key, entry] : keyed) {
      std::uint64_t bits;
      const std::size_t word = FilterWord(key, bits);  // before `bits` is read
      filter_[word] |= bits;
    }
  }

  void FillTable(KeyedEntries& keyed) {
    // The entries of a key lie together; an open table gives where.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    while ((std::size_t{1} << tableLog2_) < 2 * keyed.size()) ++tableLog2_;
    table_.assign(std::size_t{1} << tableLog2_, Slot{});
    for (std::size_t k = 0; k < keyed.size(); ++k) {
      entries_.push_back(keyed[k].second);
      if (k > 0 && keyed[k].first == keyed[k - 1].first) continue;
      std::size_t at = TableSlot(keyed[k].first);
      while (table_[at].count != 0) at = (at + 1) & (table_.size() - 1);
      std::size_t count = 1;
      while (k + count < keyed.size() && keyed[k + count].first == keyed[k].first) ++count;
      table_[at] = {keyed[k].first, static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(count), keyed[k].second};
    }
  }

  /// A short name's bytes, with its length in the top byte, which no long key of text can have unless its
  /// eighth byte is that small; a long name found that way is still compared whole.
  static std::uint64_t ShortKey(const char* bytes, std::size_t length) {
    char padded[kKeyBytes] = {};
    std::memcpy(padded, bytes, length);
    return ShortKeyOf(Load8(padded), length);
  }
  /// The same, from eight bytes that begin with the name's.
  static std::uint64_t ShortKeyOf(std::uint64_t eight, std::size_t length) {
    return (eight & ((std::uint64_t{1} << (8 * length)) - 1)) | static_cast<std::uint64_t>(length) << 56;
  }

  /// A byte that all names of a group hold, rare in text, so that the text is looked at only where it lies. A
  /// name is looked up by kKeyBytes of its bytes (all of a short name) that hold one such byte.
  struct Anchor {
    char byte = 0;
    /// Bit 8 * b + (n - 1): a name's key is n bytes from b bytes before the anchor.
    std::uint64_t shapes = 0;
    std::size_t reach = 0;  ///< the most bytes before the anchor in a name
  };
  static constexpr std::size_t kMostAnchors = 8;
  /// How many bytes are weighed in full for each anchor.
  static constexpr std::size_t kWeighedBytes = 8;
  /// A name whose every key is shared by more names (by the count of a hash) is looked up otherwise: each place
  /// of the text that holds the key is compared with each of them.
  static constexpr std::size_t kMostSharing = 16;
  /// The most look-ups for 10,000 bytes of text an anchor may cost: one at every fourth place.
  static constexpr std::uint32_t kMostAnchorCost = 2500;

  /// The names of `rest` that an anchor at `byte` takes, with their keys; the others, and what the anchor costs: the
  /// look-ups for 10,000 bytes of text.
  struct Group {
    Anchor anchor;
    std::vector<std::tuple<std::size_t, std::uint64_t, std::size_t>> keys;  ///< name, key, where it starts in the name
    std::vector<std::size_t> others;
    std::uint64_t cost = 0;
  };
  Group Gather(char byte, const std::vector<std::size_t>& rest) const {
    Group group;
    group.anchor.byte = byte;
    // A name's key may be any of its windows of kKeyBytes (all of a short name) that hold the byte: the one the
    // fewest names share. Counted by a hash of the key, as for long names.
    struct Window {
      std::uint64_t key;
      std::size_t first;   ///< where it starts in the name
      std::size_t anchor;  ///< where the byte lies in the name
    };
    auto forEachWindow = [&](const std::string& name, auto&& use) {
      for (std::size_t at = name.find(byte); at != std::string::npos; at = name.find(byte, at + 1)) {
        if (name.size() < kKeyBytes) {
          use(Window{ShortKey(name.data(), name.size()), 0, at});
          return;  // one window, whichever byte
        }
        const std::size_t last = std::min(at, name.size() - kKeyBytes);
        for (std::size_t first = at >= kKeyBytes ? at + 1 - kKeyBytes : 0; first <= last; ++first)
          use(Window{Load8(name.data() + first), first, at});
      }
    };
    // Some thirty slots a name, four or more a window, so that few counts take in windows of other keys.
    unsigned countLog2 = 12;
    while (countLog2 < 22 && (std::size_t{1} << countLog2) < 32 * rest.size()) ++countLog2;
    std::vector<std::uint8_t>& counts = ThreadScratch<std::vector<std::uint8_t>, struct NameCounts>();
    counts.assign(std::size_t{1} << countLog2, 0);
    auto count = [&](std::uint64_t key) -> std::uint8_t& { return counts[Mix(key) >> (64 - countLog2)]; };
    for (const std::size_t id : rest)
      forEachWindow(names_[id], [&](const Window& window) {
        std::uint8_t& shared = count(window.key);
        shared = static_cast<std::uint8_t>(shared + (shared < 0xFF));
      });
    std::uint64_t sharing = 0;  // of the keys taken, by how many names each
    for (const std::size_t id : rest) {
      const std::string& name = names_[id];
      // Of the windows the fewest names share (one or two count as few, the counts being a little high now and
      // then), one of a shape already taken, else the one that starts furthest before the byte.
      const std::size_t length = std::min(kKeyBytes, name.size());
      auto shape = [&](const Window& window) {
        return std::uint64_t{1} << (8 * (window.anchor - window.first) + length - 1);
      };
      auto rank = [&](const Window& window) {
        const std::size_t shared = count(window.key);
        return std::tuple(shared <= 2 ? 0 : shared, (group.anchor.shapes & shape(window)) == 0,
                          kKeyBytes - (window.anchor - window.first));
      };
      std::optional<Window> chosen;
      decltype(rank(Window{})) chosenRank{};
      forEachWindow(name, [&](const Window& window) {
        const auto windowRank = rank(window);
        if (!chosen || windowRank < chosenRank) {
          chosen = window;
          chosenRank = windowRank;
        }
      });
      const std::size_t fewest = chosen ? count(chosen->key) : 0;
      if (!chosen || fewest > kMostSharing) {
        group.others.push_back(id);
        continue;
      }
      sharing += fewest;
      group.anchor.shapes |= shape(*chosen);
      group.anchor.reach = std::max(group.anchor.reach, chosen->anchor);
      group.keys.emplace_back(id, chosen->key, chosen->first);
    }
    // A look-up for each shape where the text holds the byte, and a comparison for each name sharing a key found.
    if (!group.keys.empty())
      group.cost = TextFrequency(static_cast<unsigned char>(byte)) *
                   static_cast<std::uint64_t>(std::popcount(group.anchor.shapes) + 2) * sharing / group.keys.size();
    return group;
  }

  /// Makes the anchors, the most names for the least text looked at first, and add(id, key, offset) the keys of
  /// the names they hold; gives the others.
  template <typename Add>
  std::vector<std::size_t> ChooseAnchors(Add&& add) {
    std::vector<std::size_t> rest(names_.size());
    for (std::size_t id = 0; id < rest.size(); ++id) rest[id] = id;
    while (!rest.empty() && anchors_.size() < kMostAnchors) {
      std::size_t holding[256] = {};
      for (const std::size_t id : rest) {
        std::bitset<256> seen;
        for (const char byte : names_[id]) {
          const auto value = static_cast<unsigned char>(byte);
          if (!seen.test(value)) ++holding[value];
          seen.set(value);
        }
      }
      // The bytes that most names hold, the rarer in text first, are weighed in full.
      std::vector<int> candidates;
      for (int value = 0; value < 256; ++value)
        if (holding[value] != 0 && TextFrequency(static_cast<unsigned char>(value)) * 3 <= kMostAnchorCost)
          candidates.push_back(value);
      auto before = [&](int a, int b) {
        if (holding[a] != holding[b]) return holding[a] > holding[b];
        return TextFrequency(static_cast<unsigned char>(a)) < TextFrequency(static_cast<unsigned char>(b));
      };
      const std::size_t weighed = std::min(candidates.size(), kWeighedBytes);
      std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(weighed), candidates.end(),
                        before);
      std::optional<Group> best;
      for (std::size_t k = 0; k < weighed; ++k) {
        Group group = Gather(static_cast<char>(candidates[k]), rest);
        if (group.keys.empty() || group.cost > kMostAnchorCost) continue;
        // The most names for each look-up.
        if (!best || group.keys.size() * best->cost > best->keys.size() * group.cost) best = std::move(group);
      }
      if (!best) break;
      for (auto& [id, key, offset] : best->keys) add(id, key, offset);
      rest.swap(best->others);
      anchors_.push_back(best->anchor);
    }
    return rest;
  }

  std::vector<std::string> names_;
  std::string nameBytes_;  ///< the names one after another
  std::unordered_map<std::string_view, std::uint32_t> ids_;
  /// A key with its first entry: most keys have one, which a hit then finds without another look-up.
  struct alignas(32) Slot {
    std::uint64_t key = 0;
    std::uint32_t first = 0;  ///< in entries_
    std::uint32_t count = 0;  ///< 0: empty
    Entry entry{};
  };
  std::size_t TableSlot(std::uint64_t key) const {
    return static_cast<std::size_t>((Mix(key) * 0xD6E8FEB86659FD93ull) >> (64 - tableLog2_));
  }
  std::vector<Entry> entries_;  ///< by key
  std::vector<Slot> table_;     ///< where each key's entries are
  unsigned tableLog2_ = 4;
  /// A key's word of filter_, and the three bits it sets there.
  std::size_t FilterWord(std::uint64_t key, std::uint64_t& bits) const {
    const std::uint64_t hash = Mix(key), more = hash * 0xD6E8FEB86659FD93ull;
    bits = std::uint64_t{1} << (more >> 58) | std::uint64_t{1} << ((more >> 52) & 63) |
           std::uint64_t{1} << ((more >> 46) & 63);
    return static_cast<std::size_t>(hash >> (64 - filterLog2_));
  }
  std::vector<std::uint64_t> filter_;  ///< a block filter of the keys in table_: three bits in one word a key
  unsigned filterLog2_ = 1;
  std::bitset<256> bytes_;  ///< the byte values found in the names
  std::vector<Anchor> anchors_;
  static constexpr std::size_t kMaxStride = 4;
  std::size_t stride_ = 1;     ///< the text is looked at every stride_ bytes for long names no anchor holds
  unsigned shortLengths_ = 0;  ///< bit n: there are such names of n bytes, n < kKeyBytes
  bool anyLong_ = false;
  std::size_t longest_ = 0;
};

struct ChunkedText::Window {
  std::string bytes;
  std::size_t at = 0;                                       ///< where the place gathered around lies in bytes
  std::vector<std::pair<std::size_t, std::size_t>> pieces;  ///< where each chunk's bytes begin, and the chunk

  std::size_t ChunkAt(std::size_t index) const {
    const auto after = std::upper_bound(pieces.begin(), pieces.end(), index,
                                        [](std::size_t i, const auto& piece) { return i < piece.first; });
    return std::prev(after)->second;
  }
};

ChunkedText::ChunkedText(std::size_t chunkBytes) : chunkBytes_(std::max<std::size_t>(chunkBytes, 1)) {}

void ChunkedText::TrackNames(std::vector<std::string> names) {
  names_ = std::make_shared<const NameFinder>(std::move(names));
  nameChunks_ = ChunkLists();
  namesStale_ = false;
  if (size_ > 0) IndexAround({0, 0}, size_);
}

const std::vector<std::string>& ChunkedText::trackedNames() const {
  static const std::vector<std::string> kNoNames;
  return names_ ? names_->names() : kNoNames;
}

std::size_t ChunkedText::reach() const { return std::max(kLinkKeyBytes, names_ ? names_->longest() : std::size_t{0}); }

ChunkedText::Position ChunkedText::End() const {
  if (chunks_.empty()) return {0, 0};
  return {chunks_.size() - 1, chunks_.back().size()};
}

void ChunkedText::Gather(Position at, std::size_t before, std::size_t after, Window& window) const {
  window.bytes.clear();
  window.pieces.clear();
  window.at = 0;
  if (chunks_.empty()) return;
  std::size_t chunk = at.chunk;
  std::size_t offset = at.offset;
  while (before > offset && chunk > 0) {
    before -= offset;
    offset = chunks_[--chunk].size();
  }
  offset -= std::min(before, offset);
  std::size_t left = after;
  for (; chunk < chunks_.size(); ++chunk, offset = 0) {
    const std::string_view text = chunks_[chunk].text();
    std::size_t to = text.size();
    if (chunk == at.chunk) {
      window.at = window.bytes.size() + (at.offset - offset);
      to = std::min(to, at.offset + left);
      left -= to - at.offset;
    } else if (chunk > at.chunk) {
      to = std::min(to, offset + left);
      left -= to - offset;
    }
    if (to > offset) {
      window.pieces.emplace_back(window.bytes.size(), chunk);
      window.bytes.append(text.substr(offset, to - offset));
    }
    if (chunk >= at.chunk && left == 0) break;
  }
}

void ChunkedText::Index(const Window& window, std::size_t from, std::size_t to, bool names) {
  if (names_ && names)
    names_->ForEachStart(window.bytes, from, to, [&](std::size_t start, std::uint32_t name) {
      nameChunks_.Note(name, static_cast<std::uint32_t>(window.ChunkAt(start)));
    });
  ForEachLinkStart(window.bytes, from, to, [&](std::size_t start, std::uint64_t key) {
    linkChunks_.Note(key, static_cast<std::uint32_t>(window.ChunkAt(start)));
  });
}

void ChunkedText::IndexAround(Position at, std::size_t length, bool names) {
  Window& window = ThreadScratch<Window, struct AroundWindow>();
  const std::size_t before = reach() - 1;
  Gather(at, before, length + reach(), window);
  Index(window, 0, window.at + length, names);
}

void ChunkedText::Append(std::string_view text) {
  if (text.empty()) return;
  if (chunks_.empty()) chunks_.emplace_back();
  const Position join = End();
  const std::size_t length = text.size();
  while (!text.empty()) {
    if (chunks_.back().size() >= chunkBytes_) chunks_.emplace_back();
    Chunk& chunk = chunks_.back();
    const std::size_t take = std::min(chunkBytes_ - chunk.size(), text.size());
    chunk.Append(text.substr(0, take), chunkBytes_ + kChunkRoom, store_);
    size_ += take;
    text.remove_prefix(take);
  }
  // The starts in the new text, and those before it that read on into it.
  IndexAround(join, length);
}

char* ChunkedText::Chunk::Room(std::size_t bytes, std::size_t room, TextStore& store, bool keep) {
  if (capacity_ < bytes) {
    // Room taken before is left behind; growing by half at least keeps what is left behind a part of what is kept.
    const std::size_t capacity = std::max({room, bytes, capacity_ + capacity_ / 2});
    char* const own = store.Take(capacity);
    if (keep && size_ != 0) std::memcpy(own, bytes_, size_);
    bytes_ = own;
    capacity_ = capacity;
  }
  return const_cast<char*>(bytes_);
}

void ChunkedText::Chunk::Assign(std::string_view text, std::size_t room, TextStore& store) {
  if (!text.empty()) std::memcpy(Room(text.size(), room, store, false), text.data(), text.size());
  size_ = text.size();
}

void ChunkedText::Chunk::Append(std::string_view text, std::size_t room, TextStore& store) {
  if (text.empty()) return;
  std::memcpy(Room(size_ + text.size(), room, store, true) + size_, text.data(), text.size());
  size_ += text.size();
}

ChunkedText::Prepared ChunkedText::Prepare(std::string_view text, std::size_t chunkBytes,
                                           std::shared_ptr<const NameFinder> names,
                                           std::shared_ptr<SharedTextStore> store) {
  Prepared prepared;
  prepared.chunkBytes_ = std::max<std::size_t>(chunkBytes, 1);
  prepared.names_ = std::move(names);
  prepared.text_ = store->Keep(text);
  prepared.store_ = std::move(store);
  const std::string_view view = prepared.text_;
  const std::size_t size = prepared.chunkBytes_;
  auto chunkOf = [size](std::size_t at) { return static_cast<std::uint32_t>(at / size); };
  if (prepared.names_)
    prepared.names_->ForEachStart(view, 0, view.size(), [&](std::size_t start, std::uint32_t name) {
      prepared.nameStarts_.emplace_back(chunkOf(start), name);
    });
  ForEachLinkStart(view, 0, view.size(), [&](std::size_t start, std::uint64_t key) {
    if (prepared.linkStarts_.empty() || prepared.linkStarts_.back() != std::pair{chunkOf(start), key})
      prepared.linkStarts_.emplace_back(chunkOf(start), key);
  });
  return prepared;
}

void ChunkedText::Append(Prepared prepared) {
  if (prepared.chunkBytes_ != chunkBytes_ || prepared.names_ != names_ ||
      prepared.store_ != preparedStore_) {  // prepared for another text
    Append(prepared.text());
    return;
  }
  if (prepared.text().empty()) return;
  const bool joined = size_ > 0;
  const Position join = End();
  const std::size_t first = chunks_.size();
  const std::string_view text = prepared.text_;
  for (std::size_t at = 0; at < text.size(); at += chunkBytes_) chunks_.emplace_back(text.substr(at, chunkBytes_));
  size_ += text.size();
  for (const auto& [chunk, name] : prepared.nameStarts_)
    nameChunks_.Note(name, static_cast<std::uint32_t>(first + chunk));
  for (const auto& [chunk, key] : prepared.linkStarts_)
    linkChunks_.Note(key, static_cast<std::uint32_t>(first + chunk));
  if (joined) IndexAround(join, 0);  // the starts before the join that read on into the new text
}

ChunkedText::ChunkLists::Slot* ChunkedText::ChunkLists::Find(std::uint64_t key, bool add) {
  if (add && 2 * (used_ + 1) > slots_.size()) {
    std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
    old.swap(slots_);
    used_ = 0;
    for (const Slot& slot : old)
      if (slot.used) *Find(slot.key, true) = slot;
  }
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = (Mix(key) >> 32) & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.used && slot.key == key) return &slot;
    if (!slot.used) {
      if (!add) return nullptr;
      slot.key = key;
      slot.used = true;
      ++used_;
      return &slot;
    }
  }
}

const ChunkedText::ChunkLists::Slot* ChunkedText::ChunkLists::Find(std::uint64_t key) const {
  return const_cast<ChunkLists*>(this)->Find(key, false);
}

void ChunkedText::ChunkLists::Note(std::uint64_t key, std::uint32_t chunk) {
  // A new cell goes in front: the list's other cells, far apart in the pool, are not read.
  Slot& slot = *Find(key, true);
  if (slot.head != kNone && slot.last == chunk) return;
  const auto cell = static_cast<std::uint32_t>(cells_.size());
  cells_.push_back({chunk, slot.head});
  slot.head = cell;
  slot.last = chunk;
}

std::vector<std::uint32_t> ChunkedText::ChunkLists::Sorted(std::uint64_t key) const {
  std::vector<std::uint32_t> chunks;
  if (const Slot* slot = Find(key))
    for (std::uint32_t cell = slot->head; cell != kNone; cell = cells_[cell].next) chunks.push_back(cells_[cell].chunk);
  std::sort(chunks.begin(), chunks.end());
  chunks.erase(std::unique(chunks.begin(), chunks.end()), chunks.end());
  return chunks;
}

void ChunkedText::ChunkLists::Replace(std::uint64_t key, const std::vector<std::uint32_t>& chunks) {
  Slot* slot = Find(key, false);
  if (slot == nullptr && chunks.empty()) return;
  if (slot != nullptr) slot->head = kNone;  // the old cells stay unused in the pool
  for (const std::uint32_t chunk : chunks) Note(key, chunk);
}

std::size_t ChunkedText::RunEnd(std::size_t first) const {
  const char* const begin = chunks_[first].text().data();
  std::size_t bytes = chunks_[first].size();
  std::size_t last = first;
  while (last + 1 < chunks_.size() && chunks_[last + 1].size() != 0 && chunks_[last + 1].text().data() == begin + bytes)
    bytes += chunks_[++last].size();
  return last;
}

/// Finds a pattern's occurrences one after another. After one, the next is looked for close by with a memchr for
/// the pattern's rarest byte and a compare, which cost nothing to set up, so that a pass whose occurrences lie
/// close together (a name all over the text) pays little for each; else, and past that, with FindText.
class ChunkedText::PatternSearch {
 public:
  explicit PatternSearch(std::string_view pattern) : pattern_(pattern) {
    std::uint64_t fewest = UINT64_MAX;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
      const auto byte = static_cast<unsigned char>(pattern[at]);
      const std::uint64_t weight =
          static_cast<std::uint64_t>(std::count(pattern.begin(), pattern.end(), pattern[at])) * TextFrequency(byte);
      if (weight < fewest) {
        fewest = weight;
        probe_ = at;
      }
    }
  }
  std::string_view pattern() const { return pattern_; }

  /// The first occurrence in `text` at or after `from`; `near`: one is likely close by.
  std::size_t Find(std::string_view text, std::size_t from, bool near) const {
    const std::size_t m = pattern_.size();
    if (from + m > text.size()) return std::string_view::npos;
    if (near) {
      // Every start up to `last` whose probe byte is the pattern's is compared.
      const std::size_t last = std::min(text.size() - m, from + kNearBytes);
      const char probe = pattern_[probe_];
      for (std::size_t start = from; start <= last; ++start) {
        const void* hit = std::memchr(text.data() + start + probe_, probe, last - start + 1);
        if (hit == nullptr) break;
        start = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) - probe_;
        if (std::memcmp(text.data() + start, pattern_.data(), m) == 0) return start;
      }
      from = last + 1;
      if (from + m > text.size()) return std::string_view::npos;
    }
    return FindText(text, pattern_, from);
  }

 private:
  static constexpr std::size_t kNearBytes = 256;
  std::string_view pattern_;
  std::size_t probe_ = 0;  ///< where the byte looked for lies in the pattern
};

template <typename Found>
bool ChunkedText::FindInRun(const PatternSearch& search, std::size_t first, std::size_t last, Position& resume,
                            Found&& found) const {
  if (resume.chunk > last) return true;  // an occurrence found before runs on past these chunks
  const std::string_view pattern = search.pattern();
  const std::size_t m = pattern.size();
  // Where each chunk starts in the run; a single chunk, as a pass for a name or link reads, needs none.
  std::vector<std::size_t>& starts = ThreadScratch<std::vector<std::size_t>, struct ChunkStarts>();
  starts.clear();
  std::size_t bytes = chunks_[first].size();
  for (std::size_t chunk = first + 1; chunk <= last; ++chunk) {
    if (starts.empty()) starts.push_back(0);
    starts.push_back(bytes);
    bytes += chunks_[chunk].size();
  }
  const std::string_view text(chunks_[first].text().data(), bytes);
  auto offsetOf = [&](Position at) { return (starts.empty() ? 0 : starts[at.chunk - first]) + at.offset; };
  // Occurrences come in order: the chunk of the last one is where the next one's search begins.
  std::size_t k = 0;
  auto position = [&](std::size_t at) -> Position {
    if (starts.empty()) return {first, at};
    while (k + 1 < starts.size() && starts[k + 1] <= at) ++k;
    return {first + k, at - starts[k]};
  };
  std::size_t from = resume.chunk >= first ? offsetOf(resume) : 0;
  bool near = false;
  while (from + m <= bytes) {
    const std::size_t at = search.Find(text, from, near);
    if (at == std::string_view::npos) break;
    const Position start = position(at);
    const Position end = at + m < bytes ? position(at + m) : Position{last, chunks_[last].size()};
    if (!found(start, end)) return false;
    from = at + m;
    near = true;
  }
  // The first occurrence that starts in the run's last m - 1 bytes and goes on through the chunks after it.
  for (std::size_t at = std::max(from, bytes >= m ? bytes - (m - 1) : std::size_t{0}); m > 1 && at < bytes; ++at) {
    const void* start = std::memchr(text.data() + at, pattern.front(), bytes - at);
    if (start == nullptr) return true;
    at = static_cast<std::size_t>(static_cast<const char*>(start) - text.data());
    if (std::memcmp(text.data() + at, pattern.data(), bytes - at) != 0) continue;
    std::size_t matched = bytes - at;
    for (std::size_t chunk = last + 1; chunk < chunks_.size() && matched < m; ++chunk) {
      const std::string_view next = chunks_[chunk].text();
      const std::size_t take = std::min(next.size(), m - matched);
      if (std::memcmp(next.data(), pattern.data() + matched, take) != 0) break;
      matched += take;
      if (matched == m) {
        resume = {chunk, take};
        return found(position(at), resume);
      }
    }
  }
  return true;
}

void ChunkedText::ReindexNames() {
  workBytes_ += size_;
  nameChunks_ = ChunkLists();
  namesStale_ = false;
  staleReadBytes_ = 0;
  // A stretch of chunks at a time, so that what is gathered stays small.
  constexpr std::size_t kStretchBytes = 1 << 20;
  for (std::size_t first = 0; first < chunks_.size();) {
    std::size_t bytes = 0, last = first;
    while (last < chunks_.size() && bytes < kStretchBytes) bytes += chunks_[last++].size();
    thread_local Window window;
    Gather({first, 0}, 0, bytes + reach(), window);
    names_->ForEachStart(window.bytes, 0, std::min(bytes, window.bytes.size()),
                         [&](std::size_t start, std::uint32_t name) {
                           nameChunks_.Note(name, static_cast<std::uint32_t>(window.ChunkAt(start)));
                         });
    first = last;
  }
}

std::size_t ChunkedText::ReplaceAll(std::string_view pattern, std::string_view replacement) {
  return ReplaceAll(pattern, replacement, UINT64_MAX);
}

std::size_t ChunkedText::ReplaceAll(std::string_view pattern, std::string_view replacement, std::uint64_t sizeLimit) {
  const std::size_t m = pattern.size();
  // Each occurrence grows the text by this much; past the limit the pass stops there.
  const std::uint64_t growth = replacement.size() > m ? replacement.size() - m : 0;
  if (growth > 0 && size_ > sizeLimit) return kPastLimit;
  if (m == 0 || m > size_) return 0;

  std::size_t name = names_ ? names_->IdOf(pattern) : NameFinder::kNone;
  std::uint64_t linkKey = 0;
  const bool link = name == NameFinder::kNone && LinkKey(pattern.data(), pattern.size(), linkKey);
  if (name != NameFinder::kNone && namesStale_) {
    // Looking for every name again costs some passes over the whole text: worth it once passes that read it all
    // have cost more.
    if (staleReadBytes_ > kStaleReadsBeforeReindex * size_) {
      ReindexNames();
    } else {
      staleReadBytes_ += size_;
      name = NameFinder::kNone;
    }
  }

  thread_local std::vector<Match> matches;
  matches.clear();
  const std::uint64_t most = growth > 0 ? (sizeLimit - size_) / growth : UINT64_MAX;
  std::vector<std::uint32_t> candidates;
  if (!FindOccurrences(pattern, name, link ? &linkKey : nullptr, most, matches, candidates)) return kPastLimit;
  if (!matches.empty()) {
    const std::vector<Position>& placed = ReplaceOccurrences(matches, m, replacement);
    IndexReplacements(matches, placed, pattern, replacement);
  }
  if (link) KeepLinkChunks(linkKey, candidates);
  return matches.size();
}

bool ChunkedText::FindOccurrences(std::string_view pattern, std::size_t name, const std::uint64_t* linkKey,
                                  std::uint64_t most, std::vector<Match>& matches,
                                  std::vector<std::uint32_t>& candidates) {
  Position resume{0, 0};
  auto found = [&](Position start, Position end) {
    matches.push_back({start, end});
    return matches.size() <= most;
  };
  const PatternSearch search(pattern);
  bool within = true;
  if (name != NameFinder::kNone || linkKey != nullptr) {
    candidates = linkKey != nullptr ? linkChunks_.Sorted(*linkKey) : nameChunks_.Sorted(name);
    for (const std::uint32_t index : candidates) {
      workBytes_ += chunks_[index].size();
      if (!(within = FindInRun(search, index, index, resume, found))) break;
    }
  } else {
    workBytes_ += size_;
    // Chunks whose texts lie one after another in memory (those of a page no pass changed) are read at once.
    for (std::size_t first = 0; first < chunks_.size() && within;) {
      const std::size_t last = RunEnd(first);
      within = FindInRun(search, first, last, resume, found);
      first = last + 1;
    }
  }
  return within;
}

const std::vector<ChunkedText::Position>& ChunkedText::ReplaceOccurrences(const std::vector<Match>& matches,
                                                                          std::size_t m, std::string_view replacement) {
  // Cut every occurrence out, chunk by chunk, and put the replacement where it started.
  struct Edit {
    std::size_t chunk, offset, erase, match;
    bool insert;
  };
  std::vector<Edit>& edits = ThreadScratch<std::vector<Edit>>();
  edits.clear();
  for (std::size_t k = 0; k < matches.size(); ++k) {
    std::size_t remaining = m;
    std::size_t offset = matches[k].start.offset;
    bool first = true;
    for (std::size_t chunk = matches[k].start.chunk; remaining > 0; ++chunk, offset = 0) {
      const std::size_t erase = std::min(remaining, chunks_[chunk].size() - offset);
      edits.push_back({chunk, offset, erase, k, first});
      remaining -= erase;
      first = false;
    }
  }
  std::vector<Position>& placed = ThreadScratch<std::vector<Position>, struct PlacedEdits>();
  placed.resize(matches.size());
  std::string& rebuilt = ThreadScratch<std::string, struct RebuiltChunk>();  // the chunk's new text
  for (std::size_t e = 0; e < edits.size();) {
    Chunk& chunk = chunks_[edits[e].chunk];
    const std::string_view text = chunk.text();
    rebuilt.clear();
    std::size_t from = 0;
    const std::size_t index = edits[e].chunk;
    for (; e < edits.size() && edits[e].chunk == index; ++e) {
      const Edit& edit = edits[e];
      rebuilt.append(text, from, edit.offset - from);
      if (edit.insert) {
        placed[edit.match] = {index, rebuilt.size()};
        rebuilt.append(replacement);
      }
      from = edit.offset + edit.erase;
    }
    rebuilt.append(text.substr(from));
    workBytes_ += rebuilt.size();
    // With a little room, so that the next replacement that grows it fits.
    chunk.Assign(rebuilt, rebuilt.size() + kChunkRoom, store_);
  }
  size_ = size_ - matches.size() * m + matches.size() * replacement.size();
  return placed;
}

void ChunkedText::IndexReplacements(const std::vector<Match>& matches, const std::vector<Position>& placed,
                                    std::string_view pattern, std::string_view replacement) {
  const std::size_t m = pattern.size();
  // Starts in a replacement are new, and so are the keys of the links just before one. A name that starts there
  // holds a byte the replacement brings, or spans where an occurrence went without a trace, or is one that the
  // replacement keeps and that moved to the chunk the occurrence started in.
  bool newBytesInNames = replacement.empty();
  if (names_ && !newBytesInNames) {
    const std::size_t kept = replacement.find(pattern);
    newBytesInNames = kept == std::string_view::npos ? names_->HoldAnyOf(replacement)
                                                     : names_->HoldAnyOf(replacement.substr(0, kept)) ||
                                                           names_->HoldAnyOf(replacement.substr(kept + m));
  }
  // The replacements placed in one chunk are looked around one by one, or, when they are many, the chunk is
  // looked through whole once.
  const std::size_t around = 2 * reach() + replacement.size();
  struct Group {
    std::size_t chunk, first, count;
    bool names;
  };
  thread_local std::vector<Group> groups;
  groups.clear();
  for (std::size_t k = 0; k < matches.size(); ++k) {
    if (groups.empty() || groups.back().chunk != placed[k].chunk) groups.push_back({placed[k].chunk, k, 0, false});
    ++groups.back().count;
    groups.back().names = groups.back().names || newBytesInNames || matches[k].end.chunk != matches[k].start.chunk;
  }
  auto wholeChunk = [&](const Group& group) { return group.count * around > chunks_[group.chunk].size() + around; };
  std::size_t lookBytes = 0;
  bool namesNeeded = false;
  for (const Group& group : groups) {
    lookBytes += wholeChunk(group) ? chunks_[group.chunk].size() + around : group.count * around;
    namesNeeded = namesNeeded || group.names;
  }
  workBytes_ += lookBytes;
  // Looking for the names near changes all over the text would cost more than passes that read it whole.
  if (names_ && namesNeeded && !namesStale_ && lookBytes > std::max(size_ / kStaleShare, kStaleLeastBytes)) {
    namesStale_ = true;
    staleReadBytes_ = 0;
  }
  for (const Group& group : groups) {
    const bool names = group.names && !namesStale_;
    if (wholeChunk(group)) {
      IndexAround({group.chunk, 0}, chunks_[group.chunk].size(), names);
    } else {
      for (std::size_t k = group.first; k < group.first + group.count; ++k)
        IndexAround(placed[k], replacement.size(), names);
    }
  }
}

void ChunkedText::KeepLinkChunks(std::uint64_t linkKey, const std::vector<std::uint32_t>& candidates) {
  // The chunks looked at keep the link's key only where a link with that key still starts; those the pass
  // noted are new.
  std::vector<std::uint32_t> kept;
  Window& window = ThreadScratch<Window, struct LinkWindow>();
  for (const std::uint32_t index : linkChunks_.Sorted(linkKey)) {
    if (std::binary_search(candidates.begin(), candidates.end(), index)) {
      Gather({index, 0}, 0, chunks_[index].size() + kLinkKeyBytes, window);
      bool holds = false;
      ForEachLinkStart(window.bytes, 0, chunks_[index].size(),
                       [&](std::size_t, std::uint64_t key) { holds = holds || key == linkKey; });
      if (!holds) continue;
    }
    kept.push_back(index);
  }
  linkChunks_.Replace(linkKey, kept);
}

}  // namespace kestrane
