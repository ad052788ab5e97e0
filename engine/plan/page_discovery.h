#pragma once

/// Finds the pages of a manual from a start page, in reading order: along its Next chain, or down its links.

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/html/document.h"
#include "engine/job/merge_request.h"
#include "engine/plan/chain_pages.h"

namespace kestrane {

class FileKinds;
class ManualScope;
namespace html {
struct ParseResult;
}

/// The links of a page that decide pages: those outside its navigation landmarks, or all of them when
/// `throughChrome` is set or every link stands in one.
std::vector<std::string> DecidingLinks(std::vector<html::LinkElement> links, bool throughChrome);

/// The start page as the caller has it already, read and parsed (its strings in UTF-8): neither is done again.
struct StartPage {
  std::string_view text;
  const html::ParseResult* parsed = nullptr;
};

struct DiscoveredPages {
  std::vector<std::string> pages;    ///< absolute paths, dot segments removed; the start page first
  bool truncated = false;            ///< stopped at the page limit
  bool stopped = false;              ///< stopped on request: the pages found until then
  std::vector<std::string> outside;  ///< pages the links led to that lie outside the manual, not read, each once
};

/// The start page, then the pages `follow` finds, each file once (under any spelling), HTML files only. A page that
/// cannot be read or parsed ends its branch (Next: the chain). `found`, if set, hears the count after each page.
/// A stop requested through `stop` ends the search before the next page is taken. Only pages inside the manual
/// are taken: those `scope` allows, or without one, those in the start page's folder; a link out of it ends its
/// branch, and its page is noted. `start`, when given, is the start page as read and parsed already. A page `filter`
/// refuses (asked with its absolute path; the start page is never asked) is not taken and ends its branch, unnoted.
/// Following next reads pages ahead on `threads` threads (0: one per core), with the same result as on one;
/// `pageRead`, when set, hears each page it reads but the start page, on the thread that read it, taken or not.
DiscoveredPages DiscoverPages(const std::string& startPage, const FollowOption& follow,
                              const std::function<void(std::size_t)>& found = {},
                              std::size_t maxPages = kMaxDiscoveredPages, std::stop_token stop = {},
                              const ManualScope* scope = nullptr, const StartPage* start = nullptr,
                              const std::function<bool(const std::string&)>& filter = {}, unsigned threads = 1,
                              const PageRead& pageRead = {});

/// The HTML file a link from a page in `pageFolder` leads to, a folder standing for its index.html; "" when it
/// leads to none.
std::string LinkedPageFile(const std::string& pageFolder, std::string_view href, FileKinds& files);

/// True when the file a contents link leads to may be read as a page: its name ends in ".htm", ".html", ".xhtml"
/// or ".shtml", in any case. A link can name any file; only pages may go into the merged document.
bool IsHtmlPagePath(std::string_view path);

/// The Next link of a page's text as the Next chain follows it: the href of its first <link rel="next">, else of
/// its first Next navigation link (text or image alt "Next"); "" when it has none.
std::string NextHref(std::string_view pageText);

}  // namespace kestrane
