#include "engine/plan/page_discovery.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "engine/html/document.h"
#include "engine/job/manual_scope.h"
#include "engine/job/resolve_plan.h"
#include "engine/load/page_cleanup.h"
#include "engine/load/text_file.h"
#include "engine/markup/ascii_case.h"
#include "engine/markup/head_scan.h"
#include "engine/markup/link_target.h"
#include "engine/platform/paths.h"

namespace kestrane {

namespace {

constexpr std::array<std::string_view, 1> kNextMarker = {">next<"};

std::string NextHrefOf(const html::HtmlDocument& page) {
  for (const html::RelLink& link : page.RelLinks())
    if (RelHoldsNext(link.rel)) return link.href;
  // Only links that may say "next" are written out: a page's other links cost nothing here.
  const html::PageParts parts = page.Parts({false, false, true, {"next"}});
  for (const html::LinkElement& link : parts.links)
    if (IsNavigationLink(link.outerHtml, kNextMarker) || IsNavigationImageLink(link.outerHtml, kNextMarker))
      return link.href;
  return "";
}

// The HTML file a link leads to, or "" when it leads to none; a folder stands for its index.html.
std::string PageFileOf(const std::string& pageFolder, std::string_view href, FileKinds& files) {
  LinkTarget target = ResolveHref(pageFolder, href);
  if (target.kind != LinkTarget::Kind::File) return "";
  FileKinds::Kind kind = files.Of(target.file);
  if (kind == FileKinds::Kind::Folder) {
    target.file = JoinPath(target.file, "index.html");
    kind = files.Of(target.file);
  }
  if (kind != FileKinds::Kind::File || !IsHtmlPagePath(target.file)) return "";
  return target.file;
}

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
  std::size_t count() const { return plan_.pages().size(); }
  bool ended() const { return result_.truncated || result_.stopped; }
  FileKinds& files() { return plan_.files(); }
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

// Where the body starts, "<body" in any letter case; npos when the text has no such tag.
std::size_t BodyStart(std::string_view text) {
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
    if (text.size() - at >= 5 && (text[at + 1] | 0x20) == 'b' && (text[at + 2] | 0x20) == 'o' &&
        (text[at + 3] | 0x20) == 'd' && (text[at + 4] | 0x20) == 'y')
      return at;
  return std::string_view::npos;
}

std::optional<html::HtmlDocument> ParseText(std::string_view text) {
  html::ParseResult parsed = html::ParseHtmlText(text);
  if (!parsed.document) return std::nullopt;
  // Paths are UTF-8 here, whatever the page's own encoding.
  parsed.document->AnswerInUtf8();
  return std::move(parsed.document);
}

// Most manuals name the next page in the head, which a scan reads in a fraction of a parse's time; that matters
// on a chain that can only be walked one page after another. Without it the whole page is parsed.
std::string NextHrefOfText(std::string_view text) {
  if (const std::size_t body = BodyStart(text); body != std::string_view::npos) {
    // A plain head is read without the parser; the parser has the last word on any other.
    const HeadNextLink scanned = ScanHeadForNextLink(text.substr(0, body));
    if (scanned.status == HeadNextLink::Status::Found) return scanned.href;
    if (scanned.status == HeadNextLink::Status::Unsure) {
      if (const std::optional<html::HtmlDocument> head = ParseText(text.substr(0, body)))
        for (const html::RelLink& link : head->RelLinks())
          if (RelHoldsNext(link.rel)) return link.href;
    }
  }
  const std::optional<html::HtmlDocument> page = ParseText(text);
  return page ? NextHrefOf(*page) : "";
}

void FollowNext(const std::string& start, const std::string* startText, Discovery& discovery) {
  std::string page = start;
  while (true) {
    const std::optional<std::string> text =
        page == start && startText != nullptr ? std::optional<std::string>(*startText) : ReadTextFile(page, nullptr);
    if (!text) return;
    const std::string next = PageFileOf(FolderOf(page), NextHrefOfText(*text), discovery.files());
    if (next.empty() || !discovery.Inside(next)) return;
    const std::size_t count = discovery.count();
    if (discovery.Take(next) != count) return;
    page = next;
  }
}

// Depth first in order of first mention, with an explicit stack so that a deep manual cannot exhaust the thread's.
void FollowDepth(const std::string& start, const std::string* startText, unsigned depth, Discovery& discovery) {
  struct Level {
    std::string folder;
    std::vector<std::string> links;
    std::size_t next = 0;
  };
  std::vector<Level> stack;
  auto open = [&stack](const std::string& page, const std::string* given = nullptr) {
    const std::optional<std::string> text =
        given != nullptr ? std::optional<std::string>(*given) : ReadTextFile(page, nullptr);
    std::optional<html::HtmlDocument> parsed = text ? ParseText(*text) : std::nullopt;
    Level level{FolderOf(page), {}, 0};
    if (parsed)
      for (html::LinkElement& link : parsed->Links())
        if (!IsNavigationLink(link.outerHtml, ResolvingTocNavigationMarkers) &&
            !IsNavigationImageLink(link.outerHtml, ResolvingTocNavigationMarkers))
          level.links.push_back(std::move(link.href));
    stack.push_back(std::move(level));
  };
  if (depth == 0) return;
  // A page met first deep in the tree, and linked again from nearer the start, is opened again there: its own links
  // would otherwise be lost to the depth limit. Each page is opened at most once per level.
  std::vector<unsigned> openedAt(1, 0);
  open(start, startText);
  while (!stack.empty() && !discovery.ended()) {
    Level& level = stack.back();
    if (level.next == level.links.size()) {
      stack.pop_back();
      continue;
    }
    const std::string file = PageFileOf(level.folder, level.links[level.next++], discovery.files());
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

bool IsHtmlPagePath(std::string_view path) {
  const std::string name = FileNameOf(path);
  constexpr std::array<std::string_view, 4> kPageExtensions = {".htm", ".html", ".xhtml", ".shtml"};
  return std::any_of(kPageExtensions.begin(), kPageExtensions.end(),
                     [&](std::string_view extension) { return EndsWithIgnoringAsciiCase(name, extension); });
}

std::string NextHref(std::string_view pageText) { return NextHrefOfText(pageText); }

DiscoveredPages DiscoverPages(const std::string& startPage, const FollowOption& follow,
                              const std::function<void(std::size_t)>& found, std::size_t maxPages, std::stop_token stop,
                              const ManualScope* scope, const std::string* startText,
                              const std::function<bool(const std::string&)>& filter) {
  const std::string start = AbsoluteNormal(startPage);
  std::optional<ManualScope> ownScope;
  if (scope == nullptr) scope = &ownScope.emplace(std::vector<std::string>{FolderOf(start)});
  Discovery discovery(found, maxPages == 0 ? 1 : maxPages, std::move(stop), *scope, filter);
  discovery.Take(start);
  if (follow.mode == FollowMode::Next)
    FollowNext(start, startText, discovery);
  else if (follow.mode == FollowMode::Depth)
    FollowDepth(start, startText, follow.depth, discovery);
  return discovery.Finish();
}

}  // namespace kestrane
