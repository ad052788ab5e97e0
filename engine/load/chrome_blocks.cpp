/*
 * Picks the blocks that repeat across pages or are marked for removal, then cuts them out of the
 * page bodies. ChooseChrome goes over all pages twice, because a print's count is complete only
 * after the last page. Its flags are indexed by block, and CutBlocks matches them to the numbers
 * written in the body's marks.
 */
#include "engine/load/chrome_blocks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace kestrane {

namespace {

/// On how many pages each print stands, each page counted once.
class PrintCounts final {
 public:
  // Only the last page is remembered, so all of a page's prints must be added before the next
  // page's. The test for zero pages is needed because lastPage starts as 0, which is also a real
  // page.
  void Add(std::uint64_t print, std::size_t page) {
    Count& count = counts_[print];
    if (count.pages != 0 && count.lastPage == page) return;
    ++count.pages;
    count.lastPage = page;
  }
  std::size_t Of(std::uint64_t print) const {
    const auto found = counts_.find(print);
    return found == counts_.end() ? 0 : found->second.pages;
  }

 private:
  struct Count {
    std::size_t pages = 0;
    std::size_t lastPage = 0;
  };
  std::unordered_map<std::uint64_t, Count> counts_;
};

}  // namespace

ChromeChoice ChooseChrome(const std::vector<html::BodyBlocks>& pages, std::size_t contentsPage, bool keepChrome,
                          const std::vector<std::vector<char>>* pinned) {
  PrintCounts blockPrints, itemPrints;
  for (std::size_t page = 0; page < pages.size(); ++page) {
    for (const html::BodyBlock& block : pages[page].blocks)
      if (block.print != 0) blockPrints.Add(block.print, page);
    for (const std::uint64_t item : pages[page].items) itemPrints.Add(item, page);
  }
  // Of 5 pages 3 are enough (6 > 5), of 6 it takes 4 (8 > 6), and with fewer than 3 pages nothing
  // recurs.
  const auto recurs = [&](std::size_t count) { return count >= 3 && 2 * count > pages.size(); };
  ChromeChoice choice;
  choice.remove.resize(pages.size());
  for (std::size_t page = 0; page < pages.size(); ++page) {
    const html::BodyBlocks& blocks = pages[page];
    std::vector<char>& remove = choice.remove[page];
    remove.assign(blocks.blocks.size(), 0);
    // A pinned block's ancestors stay with it; blocks start after the block they stand in.
    std::vector<char> stays(blocks.blocks.size(), 0);
    if (pinned != nullptr && page < pinned->size())
      for (std::size_t i = std::min(stays.size(), (*pinned)[page].size()); i-- > 0;) stays[i] = (*pinned)[page][i];
    // Going backwards, a block hands its flag to its parent before the parent's turn comes, so one
    // pass reaches every ancestor.
    for (std::size_t i = stays.size(); i-- > 0;)
      if (stays[i] && blocks.blocks[i].parent != html::BodyBlock::kNone) stays[blocks.blocks[i].parent] = 1;
    for (std::size_t i = 0; i < blocks.blocks.size(); ++i) {
      const html::BodyBlock& block = blocks.blocks[i];
      // What stands in a block that goes goes with it, uncounted.
      if (block.parent != html::BodyBlock::kNone && remove[block.parent]) {
        remove[i] = 1;
        continue;
      }
      // A selected block goes even when pinned or with keepChrome, and takes pinned blocks inside
      // it along.
      bool chrome = block.selected;
      if (!chrome && !keepChrome && !stays[i] && block.print != 0 &&
          (block.landmark || recurs(blockPrints.Of(block.print)))) {
        // One item that does not recur is enough to keep the block: on 10 pages, a heading found
        // on 5 is content (10 > 10 fails).
        bool content = block.article;
        for (std::uint32_t item = block.itemsBegin; !content && item < block.itemsEnd; ++item)
          content = !recurs(itemPrints.Of(blocks.items[item]));
        if (page == contentsPage && blocks.links > 0 && 2 * std::size_t{block.links} >= blocks.links) content = true;
        chrome = !content;
      }
      if (chrome) remove[i] = 1;
    }
  }
  return choice;
}

std::size_t CutBlocks(std::string& body, const std::vector<char>& remove) {
  std::size_t mark = body.find('\xFD');
  if (mark == std::string::npos) return 0;
  std::size_t cut = 0;
  std::string out;
  out.reserve(body.size());
  std::size_t from = 0;
  // The block being cut, and where it started.
  std::size_t cutting = static_cast<std::size_t>(-1);
  std::size_t cutFrom = 0;
  const std::size_t prefix = html::kBlockMarkStart.find('\xFD');  // "<!--" before it
  while (mark != std::string::npos) {
    const std::size_t start = mark - prefix;
    const char kind = body[mark + 1];
    std::size_t at = mark + 2;
    std::size_t block = 0;
    while (at < body.size() && body[at] >= '0' && body[at] <= '9')
      block = block * 10 + static_cast<std::size_t>(body[at++] - '0');
    const std::size_t end = at + html::kBlockMarkClose.size();
    if (cutting == static_cast<std::size_t>(-1)) {
      out.append(body, from, start - from);
      // A number past the end of the flags counts as not flagged, so an empty list strips the
      // marks and keeps every block.
      if (kind == 'b' && block < remove.size() && remove[block]) {
        cutting = block;
        cutFrom = start;
      }
    } else if (kind == 'e' && block == cutting) {
      cutting = static_cast<std::size_t>(-1);
      ++cut;
    }
    // This moves on during a cut too, which is what drops the text; marks of inner blocks are
    // passed over until the end mark with the cut block's own number.
    from = end;
    mark = body.find('\xFD', end);
  }
  // A block whose end went with a navigation bar around it stays: its start mark alone goes.
  if (cutting != static_cast<std::size_t>(-1)) {
    // Everything from that start mark on is put back, and the second call, having no flags, takes
    // out only marks. Flagged blocks further on therefore stay too, and the count covers just
    // those cut before.
    out.append(body, cutFrom, std::string::npos);
    CutBlocks(out, {});
  } else {
    out.append(body, from, std::string::npos);
  }
  body = std::move(out);
  return cut;
}

}  // namespace kestrane
