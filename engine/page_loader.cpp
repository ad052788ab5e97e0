/*
 * Loads and cleans pages, ahead of need when there are threads for it. Workers claim the next
 * index under the mutex, run LoadPage outside it and park the result in that index's slot; the
 * caller collects it, which lets the workers move on. One condition variable serves both sides.
 */
#include "engine/page_loader.h"

#include <algorithm>
#include <exception>

#include "engine/page_cleanup.h"
#include "engine/text_file.h"

namespace kestrane {

namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

LoadedPage LoadPage(const PageTask& task) {
  LoadedPage page;
  try {
    std::optional<std::string> text;
    if (task.read) {
      text = ReadTextFile(task.path, &page.readError);
      page.opened = text.has_value();
      if (text) page.bytesRead = text->size();
    }
    // A task without a read, or one whose read failed, goes on with empty text.
    html::ParseResult parsed = html::ParseHtmlText(text ? *text : std::string());
    const bool ascii = !text || IsAscii(*text);
    // Freed before the body is copied out, to hold peak memory down; the ASCII test needs the
    // text, so it comes first.
    text.reset();
    if (!parsed.document) return page;
    const html::HtmlDocument& document = *parsed.document;
    page.parsed = true;
    if (!ascii) page.encoding = document.encoding();
    if (task.wantTitle) {
      page.title = document.Title();
      page.doctype = document.Doctype();
    }
    if (task.wantHeadParts) {
      page.styleSheets = document.StyleSheets();
      page.scripts = document.Scripts();
    }
    page.hasBody = document.HasBody();
    if (!page.hasBody) return page;
    page.body = document.BodyInnerHtml();
    if (task.cleanup == PageTask::Cleanup::LinksAndRules) {
      RemoveNavigationLinks(document.Links(), page.body, NavigationMarkers);
    } else {
      // Here the links stay in the body; their markup is only listed for the caller.
      for (html::LinkElement& link : document.Links())
        if (IsNavigationLink(link.outerHtml, NavigationMarkers)) page.navigationLinks.push_back(std::move(link.outerHtml));
    }
    RemoveRules(page.body);
  } catch (const std::exception&) {
    // A page too large for memory counts as one that cannot be parsed; the run goes on.
    LoadedPage unparsed;
    unparsed.opened = page.opened;
    unparsed.bytesRead = page.bytesRead;
    page = std::move(unparsed);
  }
  return page;
}

PageLoader::PageLoader(std::vector<PageTask> tasks, unsigned threads)
    : tasks_(std::move(tasks)), loaded_(tasks_.size()) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // Without workers, Take loads each page itself on the calling thread.
  if (threads == 1 || tasks_.size() <= 1) return;
  // A few pages ahead is enough to keep every core busy, and keeps the loaded pages that wait few.
  window_ = 2 * std::size_t{threads};
  // The window is set before this, as workers read it at once: 4 threads give 8, so pages 0 to 7
  // load and page 8 waits until Take(0) raises taken_ to 1.
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

PageLoader::~PageLoader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void PageLoader::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || next_ >= tasks_.size() || next_ < taken_ + window_; });
    if (stopping_ || next_ >= tasks_.size()) return;
    const std::size_t index = next_++;
    lock.unlock();
    LoadedPage page = LoadPage(tasks_[index]);
    lock.lock();
    loaded_[index] = std::move(page);
    // Wakes everyone: a single wake-up could go to a worker waiting for the window and leave Take
    // asleep.
    changed_.notify_all();
  }
}

// With workers, take each index once and in ascending order: the slot is emptied here, and an
// index beyond the window is not loaded until earlier ones are taken.
LoadedPage PageLoader::Take(std::size_t index) {
  if (workers_.empty()) return LoadPage(tasks_[index]);
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return loaded_[index].has_value(); });
  LoadedPage page = std::move(*loaded_[index]);
  loaded_[index].reset();
  taken_ = index + 1;
  changed_.notify_all();
  return page;
}

}  // namespace kestrane
