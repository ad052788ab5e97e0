#pragma once

/// Reads what following next takes of a page (its Next link and its blocks of links), on the calling thread or
/// ahead of it on worker threads, which walk the chain by the Next links the heads name.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/html/document.h"
#include "engine/load/page_loader.h"

namespace kestrane {

namespace html {
struct ParseResult;
}

/// The page's text parsed, its strings in UTF-8 (paths are, whatever the page's encoding); nullopt when it gives no
/// document.
std::optional<html::HtmlDocument> ParsePageInUtf8(std::string_view text);

/// The Next link of a page's text, as NextHref tells; `parsed`, when given, is the text parsed already.
std::string NextHrefOfText(std::string_view text, const html::ParseResult* parsed = nullptr);

/// What following next takes of a page.
struct ChainPage {
  bool read = false;     ///< the file could be read; nothing else is set otherwise
  std::string nextHref;  ///< its Next link, "" when it has none
  /// Its body's blocks of links (HtmlDocument::LinkBlocks); unset when its text gives no document.
  std::optional<std::vector<html::LinkBlock>> blocks;
};

/// Hears a page the chain reads, on the thread that read it: its file, read, and parsed in UTF-8.
using PageRead = std::function<void(const std::string& path, const std::shared_ptr<const PageFile>& file)>;

/// One page, read and parsed on the calling thread. `nextKnown`, when set, hears its Next link as soon as that is
/// found, before the body is parsed; `pageRead`, when set, hears the page once it is parsed, if it could be read.
ChainPage ReadChainPage(const std::string& path, const std::function<void(const std::string&)>& nextKnown = {},
                        const PageRead& pageRead = {});

/// The page a page's Next link leads to, when the chain may be read on to it; "" when not. Called on any thread.
using NextPageOf = std::function<std::string(const std::string& page, const std::string& href)>;

/// Reads the pages it is asked for ahead of the caller on worker threads, and on along the chain from each, as
/// `nextPageOf` names it: at most `ahead` pages read (or being read) and not yet taken. A caller that must wait for
/// a page reads the next one asked for meanwhile. What a page gives does not depend on when or where it was read:
/// the caller decides everything from the ChainPages, in its own order, and gets what ReadChainPage gives. Only the
/// caller's thread calls it.
class ChainReader final {
 public:
  /// `threads` counts the caller's: one worker fewer is started. With fewer than two, or no worker that can be
  /// started, every page is read when taken. `pageRead` hears each page read, whether taken or not, on the thread
  /// that read it.
  ChainReader(unsigned threads, std::size_t ahead, NextPageOf nextPageOf, PageRead pageRead = {});
  ~ChainReader();
  ChainReader(const ChainReader&) = delete;
  ChainReader& operator=(const ChainReader&) = delete;

  /// Reads `page` ahead, unless it was asked for or taken before: after the pages asked for before it, or, `first`,
  /// before them.
  void Ask(const std::string& page, bool first = false);

  /// What `page` gives, waiting for the worker that reads it; read here when none has started on it. A failure a
  /// worker met (std::bad_alloc) is thrown here.
  ChainPage Take(const std::string& page);

 private:
  struct Slot {
    bool done = false;
    ChainPage page;
    std::exception_ptr failure;
  };
  void Work();
  /// Reads `page`, asking for the page its Next leads to as soon as that is known.
  ChainPage Read(const std::string& page);
  /// Reads the page of a slot just made, into it, without the lock, which `lock` holds before and after.
  void ReadInto(const std::string& path, std::unique_lock<std::mutex>& lock);

  std::size_t ahead_;
  NextPageOf nextPageOf_;
  PageRead pageRead_;
  std::mutex mutex_;
  std::condition_variable asked_;                ///< workers wait here for a page to read, and room to read it
  std::condition_variable ready_;                ///< the caller waits here for a page
  std::deque<std::string> queue_;                ///< the pages asked for and not started yet
  std::unordered_map<std::string, Slot> slots_;  ///< the pages started and not taken yet
  std::unordered_set<std::string> askedBefore_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace kestrane
