#pragma once

/// Tells the site's chrome among the blocks of the merged pages (the bars, sidebars, search boxes and footers that
/// repeat on most pages, or that a page declares navigation) and takes it out of their bodies.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/html/document.h"

namespace kestrane {

/// The blocks to remove: per page, one flag a block (its descendants are flagged with it).
struct ChromeChoice {
  std::vector<std::vector<char>> remove;
};

/// A block is chrome when its print recurs on most pages (on three or more, and on more than half of them), or
/// the page declares it a landmark, unless it holds content: a heading or paragraph whose print recurs on no more
/// than that, or a heading with a paragraph and no form control. On the contents page (`contentsPage`, or npos
/// for none) a block holding half of the page's links or more is its table of contents, and stays. With
/// `keepChrome` only the selected blocks go; selected blocks always go. Decided from the pages in order, it is the
/// same however many threads loaded them. A block `pinned` flags (per page, per block; none when null or short)
/// is no chrome, nor is any block it stands in: an element that the content links to stays with its blocks.
ChromeChoice ChooseChrome(const std::vector<html::BodyBlocks>& pages, std::size_t contentsPage, bool keepChrome,
                          const std::vector<std::vector<char>>* pinned = nullptr);

/// Removes from a body written with block marks the blocks `remove` flags, and every mark; returns how many blocks
/// went, each counted once with what it held. A block the clean-up took already (an emptied navigation bar) took
/// its marks with it, and counts for nothing here.
std::size_t CutBlocks(std::string& body, const std::vector<char>& remove);

}  // namespace kestrane
