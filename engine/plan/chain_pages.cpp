#include "engine/plan/chain_pages.h"

#include <array>
#include <new>
#include <system_error>

#include "engine/load/page_cleanup.h"
#include "engine/markup/head_scan.h"
#include "engine/plan/merge_plan.h"
#include "engine/platform/threads.h"

namespace kestrane {

namespace {

constexpr std::array<std::string_view, 1> kNextMarker = {">next<"};

std::string NextHrefOf(const html::HtmlDocument& page) {
  for (const html::RelLink& link : page.RelLinks())
    if (RelHoldsNext(link.rel)) return link.href;
  // Only links that may say "next" are written out: a page's other links cost nothing here.
  const html::PageParts parts = page.Parts({false, false, true, {"next"}});
  for (const html::LinkElement& link : parts.links)
    if (IsTextOrImageNavigationLink(link.outerHtml, kNextMarker)) return link.href;
  return "";
}

// Where the body starts, "<body" in any letter case; npos when the text has no such tag.
std::size_t BodyStart(std::string_view text) {
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
    if (text.size() - at >= 5 && (text[at + 1] | 0x20) == 'b' && (text[at + 2] | 0x20) == 'o' &&
        (text[at + 3] | 0x20) == 'd' && (text[at + 4] | 0x20) == 'y')
      return at;
  return std::string_view::npos;
}

}  // namespace

std::optional<html::HtmlDocument> ParsePageInUtf8(std::string_view text) {
  html::ParseResult parsed = html::ParseHtmlText(text);
  if (!parsed.document) return std::nullopt;
  parsed.document->AnswerInUtf8();
  return std::move(parsed.document);
}

// Most manuals name the next page in the head, which a scan reads in a fraction of a parse's time; that matters
// on a chain that can only be walked one page after another. Without it the whole page is parsed, unless `parsed`
// gives it parsed already: that document has the head's links first.
std::string NextHrefOfText(std::string_view text, const html::ParseResult* parsed) {
  if (const std::size_t body = BodyStart(text); body != std::string_view::npos) {
    // A plain head is read without the parser; the parser has the last word on any other.
    const HeadNextLink scanned = ScanHeadForNextLink(text.substr(0, body));
    if (scanned.status == HeadNextLink::Status::Found) return scanned.href;
    if (scanned.status == HeadNextLink::Status::Unsure && parsed == nullptr) {
      if (const std::optional<html::HtmlDocument> head = ParsePageInUtf8(text.substr(0, body)))
        for (const html::RelLink& link : head->RelLinks())
          if (RelHoldsNext(link.rel)) return link.href;
    }
  }
  if (parsed != nullptr) return parsed->document ? NextHrefOf(*parsed->document) : "";
  const std::optional<html::HtmlDocument> page = ParsePageInUtf8(text);
  return page ? NextHrefOf(*page) : "";
}

ChainPage ReadChainPage(const std::string& path, const std::function<void(const std::string&)>& nextKnown,
                        const PageRead& pageRead) {
  ChainPage page;
  // Read as a page is loaded, and parsed as a page is loaded in UTF-8, for the one who hears it to load it.
  const std::shared_ptr<PageFile> file = ReadPageFile(path);
  if (!file->opened) return page;
  page.read = true;
  page.nextHref = NextHrefOfText(file->text);
  if (nextKnown) nextKnown(page.nextHref);
  auto parsed = std::make_shared<html::ParseResult>(html::ParseHtmlText(file->text));
  if (parsed->document) {
    parsed->document->AnswerInUtf8();
    page.blocks = parsed->document->LinkBlocks();
  }
  file->parsed = std::move(parsed);
  if (pageRead) pageRead(path, file);
  return page;
}

ChainReader::ChainReader(unsigned threads, std::size_t ahead, NextPageOf nextPageOf, PageRead pageRead)
    : ahead_(ahead), nextPageOf_(std::move(nextPageOf)), pageRead_(std::move(pageRead)) {
  if (threads < 2 || ahead == 0) return;
  // The caller reads too, while it waits: one thread fewer keeps every core busy with fewer hand-overs.
  for (unsigned i = 0; i + 1 < threads; ++i) {
    try {
      workers_.push_back(StartThread([this] { Work(); }));
    } catch (const std::system_error&) {
      // The workers started do the reading; with none, the caller does.
      break;
    }
  }
}

ChainReader::~ChainReader() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  asked_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ChainReader::Ask(const std::string& page, bool first) {
  if (workers_.empty()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!askedBefore_.insert(page).second) return;
    if (first)
      queue_.push_front(page);
    else
      queue_.push_back(page);
  }
  asked_.notify_one();
  ready_.notify_one();
}

ChainPage ChainReader::Read(const std::string& page) {
  if (workers_.empty()) return ReadChainPage(page, {}, pageRead_);
  return ReadChainPage(
      page,
      [this, &page](const std::string& href) {
        // The chain is walked on as fast as the heads are read, the bodies parsed behind.
        std::string next = nextPageOf_(page, href);
        if (!next.empty()) Ask(next);
      },
      pageRead_);
}

ChainPage ChainReader::Take(const std::string& page) {
  std::unique_lock<std::mutex> lock(mutex_);
  askedBefore_.insert(page);
  for (;;) {
    const auto slot = slots_.find(page);
    if (slot == slots_.end()) {
      // No worker has come to it yet: reading it here is sooner than waiting for one.
      std::erase(queue_, page);
      break;
    }
    if (slot->second.done) {
      Slot taken = std::move(slot->second);
      slots_.erase(slot);
      lock.unlock();
      asked_.notify_one();
      if (taken.failure) std::rethrow_exception(taken.failure);
      return std::move(taken.page);
    }
    // While a worker reads it, the caller reads the next page asked for.
    if (!queue_.empty() && slots_.size() < ahead_) {
      std::string other = std::move(queue_.front());
      queue_.pop_front();
      if (slots_.try_emplace(other).second) ReadInto(other, lock);
      continue;
    }
    ready_.wait(lock, [this, &page] { return slots_.at(page).done || (!queue_.empty() && slots_.size() < ahead_); });
  }
  lock.unlock();
  return Read(page);
}

void ChainReader::ReadInto(const std::string& path, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  ChainPage page;
  std::exception_ptr failure;
  try {
    page = Read(path);
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  Slot& slot = slots_.at(path);
  slot.done = true;
  slot.page = std::move(page);
  slot.failure = failure;
}

void ChainReader::Work() {
  NameThisThread("kestrane-chain");
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    asked_.wait(lock, [this] { return stopping_ || (!queue_.empty() && slots_.size() < ahead_); });
    if (stopping_) return;
    const std::string path = std::move(queue_.front());
    queue_.pop_front();
    try {
      slots_.emplace(path, Slot{});
    } catch (const std::bad_alloc&) {
      // Out of memory: the caller reads the page when it comes to it, and meets the failure there.
      continue;
    }
    ReadInto(path, lock);
    ready_.notify_one();
  }
}

}  // namespace kestrane
