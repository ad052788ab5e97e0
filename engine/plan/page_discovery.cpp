#include "engine/plan/page_discovery.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "engine/html/document.h"
#include "engine/job/manual_scope.h"
#include "engine/job/resolve_plan.h"
#include "engine/load/page_cleanup.h"
#include "engine/load/text_file.h"
#include "engine/markup/ascii_case.h"
#include "engine/markup/link_target.h"
#include "engine/plan/chain_pages.h"
#include "engine/platform/paths.h"
#include "engine/platform/threads.h"

namespace kestrane {

namespace {

class Discovery final {
 public:
  Discovery(const std::function<void(std::size_t)>& found, std::size_t maxPages, std::stop_token stop,
            const ManualScope& scope, const std::function<bool(const std::string&)>& filter)
      : found_(found), maxPages_(maxPages), stop_(std::move(stop)), scope_(scope), filter_(filter) {}

  // Whether the page may be read; one outside the manual is noted, once.
  bool Inside(const std::string& path) {
    if (filter_ && !filter_(path)) return false;
    if (scope_.MayRead(path, ManualScope::Use::Page)) return true;
    if (std::find(result_.outside.begin(), result_.outside.end(), path) == result_.outside.end())
      result_.outside.push_back(path);
    return false;
  }

  // The page's index among those taken, taking it unless it is taken already under any spelling; kNoPage once the
  // bound is reached or a stop is requested.
  std::size_t Take(const std::string& path) {
    const std::size_t before = plan_.pages().size();
    if (before > 0 && stop_.stop_requested()) {
      result_.stopped = true;
      return ResolvePlan::kNoPage;
    }
    if (before >= maxPages_) {
      result_.truncated = true;
      return ResolvePlan::kNoPage;
    }
    const std::size_t index = plan_.AddPage(path);
    if (plan_.pages().size() != before && found_) found_(plan_.pages().size());
    return index;
  }
  // Whether the page may be taken, as Inside says, but noting nothing: a menu's link out of the manual is no step.
  bool MayTake(const std::string& path) const {
    return (!filter_ || filter_(path)) && scope_.MayRead(path, ManualScope::Use::Page);
  }
  bool Taken(const std::string& path) const {
    return plan_.PageOf({LinkTarget::Kind::File, path, false, "", false, ""}) != ResolvePlan::kNoPage;
  }
  std::size_t count() const { return plan_.pages().size(); }
  bool ended() const { return result_.truncated || result_.stopped; }
  FileKinds& files() { return plan_.files(); }
  const ManualScope& scope() const { return scope_; }
  DiscoveredPages Finish() {
    result_.pages = plan_.pages();
    return std::move(result_);
  }

 private:
  const std::function<void(std::size_t)>& found_;
  std::size_t maxPages_;
  std::stop_token stop_;
  const ManualScope& scope_;
  const std::function<bool(const std::string&)>& filter_;
  ResolvePlan plan_{""};
  DiscoveredPages result_;
};

// How much of the body's text (outside links) may follow a block of links that nothing marks as a menu, for it to
// stand near the page's end, where menus of sub-pages stand: a navigation bar's words and a footer fit in it.
constexpr std::size_t kMenuNearEnd = 400;

// How much of a menu item's text may stand before its link: a bullet or a section number ("1.2.3"), not the words
// of a sentence or a table's cell of data in front of it.
constexpr std::size_t kMenuItemLead = 12;

// A page a menu lists, and how deep its item stands in the menu's tree.
struct MenuEntry {
  std::string page;
  std::size_t depth = 0;
};

// The pages a block of links lists, when it is a menu of the page's sub-pages; none when it is not. Each item of a
// menu starts with its link, after a bullet or a number at most, not in the middle of a sentence or beside a cell
// of data; the first link of each leads to a page of the manual that the reading order has not reached yet, or to
// the page itself (which lists nothing), or to a file that is no page. A block whose items lead to another site,
// out of the manual or back to a page already taken is no menu of sub-pages: it is a bar of links, the whole
// site's sidebar or a list of references. A table with a row of header cells is a table of data, a block with a
// navigation link (Next, Prev, Up, ...) a navigation bar. A block that nothing marks as a menu is one only as a
// plain list of links near the page's end: every item a link to a page of its own, more text in the links than
// beside them.
std::vector<MenuEntry> MenuOf(const html::LinkBlock& block, const std::string& page, Discovery& discovery) {
  if (block.headerRow || (!block.marked && block.textAfter > kMenuNearEnd)) return {};
  const std::string folder = FolderOf(page);
  std::vector<MenuEntry> listed;
  std::size_t linkText = 0, otherText = 0;
  for (const html::LinkItem& item : block.items) {
    linkText += item.linkText;
    otherText += item.otherText;
    if (item.links.empty()) {
      if (!block.marked) return {};
      continue;
    }
    for (const html::LinkElement& link : item.links)
      if (IsTextOrImageNavigationLink(link.outerHtml, ResolvingTocNavigationMarkers)) return {};
    if (item.textBefore > kMenuItemLead || item.cellBefore) return {};
    const std::string_view href = item.links.front().href;
    const LinkTarget::Kind kind = ResolveHref(folder, href).kind;
    if (kind == LinkTarget::Kind::External) return {};
    if (kind == LinkTarget::Kind::ThisPage) continue;
    std::string file = LinkedPageFile(folder, href, discovery.files());
    if (file.empty() || file == page) continue;
    if (!discovery.MayTake(file) || discovery.Taken(file)) return {};
    // A list of figures or tables names the pages that hold them, one page for many items.
    if (!block.marked && item.depth == 0 && std::any_of(listed.begin(), listed.end(), [&file](const MenuEntry& entry) {
          return entry.depth == 0 && entry.page == file;
        }))
      return {};
    listed.push_back({std::move(file), item.depth});
  }
  if (!block.marked && otherText > linkText) return {};
  return listed;
}

// The pages a page lists as its own sub-pages, in the order and tree of its menus.
std::vector<MenuEntry> MenusOf(const std::vector<html::LinkBlock>& blocks, const std::string& page,
                               Discovery& discovery) {
  std::vector<MenuEntry> entries;
  for (const html::LinkBlock& block : blocks) {
    std::vector<MenuEntry> listed = MenuOf(block, page, discovery);
    std::move(listed.begin(), listed.end(), std::back_inserter(entries));
  }
  return entries;
}

// How many pages per worker may be read ahead of the following: enough to keep each busy while the chain's heads
// are walked, few enough that a chain cut short by the page limit or a stop wastes little.
constexpr std::size_t kChainReadAhead = 8;

// Depth first, as the printed manual reads: a page, then the sub-pages its menus list (each with its own), then its
// Next. A page a menu met so far lists is left to that menu, so that where the contents page's tree and the Next
// chain disagree the tree wins; a Next to any other page goes on along the chain as before. The stack is explicit,
// so that a long chain or a deep tree cannot exhaust the thread's.
void FollowNext(const std::string& first, const StartPage* start, unsigned threads, const PageRead& pageRead,
                Discovery& discovery) {
  struct Frame {
    std::vector<MenuEntry> entries;  ///< the tree the page was listed with, then its own menus
    std::size_t next = 0;
    std::string nextPage;  ///< its Next, once the entries are done
  };
  std::vector<Frame> stack;
  std::unordered_set<std::string> listed;
  // Pages are read ahead on `threads` workers, along the chain their heads name and into the menus met; what each
  // page gives is still taken here, one page after another, so the order is the one a single thread finds.
  FileKinds& files = discovery.files();
  const ManualScope& scope = discovery.scope();
  ChainReader reader(
      threads, kChainReadAhead * threads,
      [&files, &scope, &first](const std::string& page, const std::string& href) {
        std::string next = LinkedPageFile(FolderOf(page), href, files);
        return !next.empty() && next != first && scope.MayRead(next, ManualScope::Use::Page) ? next : std::string();
      },
      pageRead);
  // The start page comes read and parsed already; every other page is read and parsed once, by the reader.
  auto open = [&](const std::string& page, std::vector<MenuEntry> tree, const StartPage* given) {
    std::optional<ChainPage> read;
    if (given == nullptr && !(read = reader.Take(page))->read) return;
    const html::ParseResult* parsedBefore = given != nullptr ? given->parsed : nullptr;
    const std::string nextHref = given != nullptr ? NextHrefOfText(given->text, parsedBefore) : read->nextHref;
    Frame frame{std::move(tree), 0, LinkedPageFile(FolderOf(page), nextHref, discovery.files())};
    if (given != nullptr) {
      std::optional<html::HtmlDocument> own;
      const html::HtmlDocument* parsed = nullptr;
      if (parsedBefore != nullptr) {
        if (parsedBefore->document) parsed = &*parsedBefore->document;
      } else if ((own = ParsePageInUtf8(given->text))) {
        parsed = &*own;
      }
      if (parsed != nullptr) read = ChainPage{true, nextHref, parsed->LinkBlocks()};
      if (!frame.nextPage.empty() && discovery.MayTake(frame.nextPage)) reader.Ask(frame.nextPage);
    }
    if (read && read->blocks) {
      std::vector<MenuEntry> menus = MenusOf(*read->blocks, page, discovery);
      std::move(menus.begin(), menus.end(), std::back_inserter(frame.entries));
    }
    for (const MenuEntry& entry : frame.entries) listed.insert(entry.page);
    // The page's first sub-page is taken next, before the pages further along the chains asked for already; its
    // Next comes after its sub-pages, which the chain of their heads usually names in order.
    if (!frame.entries.empty()) reader.Ask(frame.entries.front().page, true);
    stack.push_back(std::move(frame));
  };
  open(first, {}, start);
  while (!stack.empty() && !discovery.ended()) {
    Frame& frame = stack.back();
    if (frame.next < frame.entries.size()) {
      const std::size_t at = frame.next++;
      if (discovery.Taken(frame.entries[at].page)) continue;
      std::size_t end = at + 1;
      while (end < frame.entries.size() && frame.entries[end].depth > frame.entries[at].depth) ++end;
      std::vector<MenuEntry> tree(std::make_move_iterator(frame.entries.begin() + static_cast<std::ptrdiff_t>(at) + 1),
                                  std::make_move_iterator(frame.entries.begin() + static_cast<std::ptrdiff_t>(end)));
      frame.next = end;
      const std::string page = frame.entries[at].page;
      const std::size_t count = discovery.count();
      if (discovery.Take(page) != count) continue;
      open(page, std::move(tree), nullptr);
      continue;
    }
    const std::string next = std::move(frame.nextPage);
    stack.pop_back();
    if (next.empty() || listed.contains(next) || !discovery.Inside(next)) continue;
    const std::size_t count = discovery.count();
    if (discovery.Take(next) != count) continue;
    open(next, {}, nullptr);
  }
}

// Depth first in order of first mention, with an explicit stack so that a deep manual cannot exhaust the thread's.
void FollowDepth(const std::string& first, const StartPage* start, unsigned depth, bool throughChrome,
                 Discovery& discovery) {
  struct Level {
    std::string folder;
    std::vector<std::string> links;
    std::size_t next = 0;
  };
  std::vector<Level> stack;
  auto open = [&stack, throughChrome](const std::string& page, const StartPage* given = nullptr) {
    std::optional<html::HtmlDocument> own;
    const html::HtmlDocument* parsed = nullptr;
    if (given != nullptr && given->parsed != nullptr) {
      if (given->parsed->document) parsed = &*given->parsed->document;
    } else if (const std::optional<std::string> text =
                   given != nullptr ? std::string(given->text) : ReadTextFile(page, nullptr)) {
      own = ParsePageInUtf8(*text);
      if (own) parsed = &*own;
    }
    Level level{FolderOf(page), {}, 0};
    if (parsed != nullptr) {
      std::vector<html::LinkElement> links;
      for (html::LinkElement& link : parsed->Links())
        if (!IsTextOrImageNavigationLink(link.outerHtml, ResolvingTocNavigationMarkers))
          links.push_back(std::move(link));
      level.links = DecidingLinks(std::move(links), throughChrome);
    }
    stack.push_back(std::move(level));
  };
  if (depth == 0) return;
  // A page met first deep in the tree, and linked again from nearer the start, is opened again there: its own links
  // would otherwise be lost to the depth limit. Each page is opened at most once per level.
  std::vector<unsigned> openedAt(1, 0);
  open(first, start);
  while (!stack.empty() && !discovery.ended()) {
    Level& level = stack.back();
    if (level.next == level.links.size()) {
      stack.pop_back();
      continue;
    }
    const std::string file = LinkedPageFile(level.folder, level.links[level.next++], discovery.files());
    if (file.empty() || !discovery.Inside(file)) continue;
    const std::size_t page = discovery.Take(file);
    if (page == ResolvePlan::kNoPage) continue;
    if (page >= openedAt.size()) openedAt.resize(page + 1, depth);
    const auto at = static_cast<unsigned>(stack.size());
    if (at < depth && at < openedAt[page]) {
      openedAt[page] = at;
      open(file);
    }
  }
}

}  // namespace

std::string LinkedPageFile(const std::string& pageFolder, std::string_view href, FileKinds& files) {
  LinkTarget target = ResolveHref(pageFolder, href);
  if (target.kind != LinkTarget::Kind::File) return "";
  FileKinds::Kind kind = files.Of(target.file);
  if (kind == FileKinds::Kind::Folder) {
    target.file = FolderIndex(target.file);
    kind = files.Of(target.file);
  }
  if (kind != FileKinds::Kind::File || !IsHtmlPagePath(target.file)) return "";
  return target.file;
}

bool IsHtmlPagePath(std::string_view path) {
  const std::string name = FileNameOf(path);
  constexpr std::array<std::string_view, 4> kPageExtensions = {".htm", ".html", ".xhtml", ".shtml"};
  return std::any_of(kPageExtensions.begin(), kPageExtensions.end(),
                     [&](std::string_view extension) { return EndsWithIgnoringAsciiCase(name, extension); });
}

std::string NextHref(std::string_view pageText) { return NextHrefOfText(pageText); }

std::vector<std::string> DecidingLinks(std::vector<html::LinkElement> links, bool throughChrome) {
  const bool allInChrome =
      std::all_of(links.begin(), links.end(), [](const html::LinkElement& link) { return link.inLandmark; });
  std::vector<std::string> hrefs;
  for (html::LinkElement& link : links)
    if (throughChrome || allInChrome || !link.inLandmark) hrefs.push_back(std::move(link.href));
  return hrefs;
}

DiscoveredPages DiscoverPages(const std::string& startPage, const FollowOption& follow,
                              const std::function<void(std::size_t)>& found, std::size_t maxPages, std::stop_token stop,
                              const ManualScope* scope, const StartPage* start,
                              const std::function<bool(const std::string&)>& filter, unsigned threads,
                              const PageRead& pageRead) {
  if (threads == 0) threads = UsableCores();
  const std::string first = AbsoluteNormal(startPage);
  std::optional<ManualScope> ownScope;
  if (scope == nullptr) scope = &ownScope.emplace(std::vector<std::string>{FolderOf(first)});
  Discovery discovery(found, maxPages == 0 ? 1 : maxPages, std::move(stop), *scope, filter);
  discovery.Take(first);
  if (follow.mode == FollowMode::Next)
    FollowNext(first, start, threads, pageRead, discovery);
  else if (follow.mode == FollowMode::Depth)
    FollowDepth(first, start, follow.depth, follow.throughChrome, discovery);
  return discovery.Finish();
}

}  // namespace kestrane
