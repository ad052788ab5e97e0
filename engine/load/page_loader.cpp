#include "engine/load/page_loader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <unordered_set>

#include "engine/load/navigation_bars.h"
#include "engine/load/page_cleanup.h"
#include "engine/load/text_file.h"
#include "engine/platform/file_access.h"
#include "engine/platform/paths.h"
#include "engine/platform/threads.h"

namespace kestrane {

namespace {

bool IsAscii(std::string_view text) {
  // Eight bytes at a time: their high bits together.
  std::uint64_t high = 0;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    high |= word;
  }
  for (; at < text.size(); ++at) high |= static_cast<unsigned char>(text[at]);
  return (high & 0x8080808080808080ull) == 0;
}

}  // namespace

namespace {

std::span<const std::string_view> MarkersOf(NavigationKind kind) {
  switch (kind) {
    case NavigationKind::ResolvingPage:
      return ResolvingNavigationMarkers;
    case NavigationKind::ResolvingContents:
      return ResolvingTocNavigationMarkers;
    case NavigationKind::Plain:
      break;
  }
  return NavigationMarkers;
}

// Reads the page's text into `buffer`, or takes what the plan read of it, and notes in `page` what became of it.
std::string_view ReadPageText(const PageTask& task, LoadedPage& page, std::string& buffer) {
  const PageRecipe& recipe = task.recipe;
  page.outsideManual = recipe.read && task.scope != nullptr && !task.scope->MayRead(task.path, ManualScope::Use::Page);
  page.skipped = !recipe.read || page.outsideManual;
  if (task.text != nullptr) {
    // Read before, by the plan: the page is what the plan saw.
    page.opened = !page.skipped && task.text->opened;
    if (!page.skipped) {
      page.readError = task.text->failure.reason;
      page.tooLarge = task.text->failure.tooLarge;
    }
    if (!page.opened) return {};
    page.identity = task.text->identity;
    return task.text->text;
  }
  FileIdentity identity;
  ReadFailure failure;
  page.opened = !page.skipped && ReadTextFileInto(task.path, buffer, &failure, &identity);
  page.readError = std::move(failure.reason);
  page.tooLarge = failure.tooLarge;
  if (page.opened && FileIdentitiesKnown()) page.identity = identity;
  if (!page.opened) buffer.clear();
  return buffer;
}

// The page's text parsed, in the recipe's encoding: as the plan parsed it, where it did, or parsed here into `own`.
const html::ParseResult& ParsePageText(const PageTask& task, const LoadedPage& page, std::string_view text,
                                       html::ParseResult& own) {
  if (page.opened && task.recipe.inUtf8 && task.text != nullptr && task.text->parsed != nullptr)
    return *task.text->parsed;
  own = html::ParseHtmlText(text);
  if (task.recipe.inUtf8 && own.document) own.document->AnswerInUtf8();
  return own;
}

// Reads the sheets the page links, off the merge's thread; the harvest still decides in page order what it takes.
void ReadLinkedSheets(const PageTask& task, LoadedPage& page) {
  for (const html::StyleSheetRef& sheet : page.styleSheets) {
    if (!sheet.linked) continue;
    const std::string path = SheetPathOfHref(task.sheetFolder, sheet.href);
    if (IsStyleSheetFile(path) &&
        (task.sheetScope == nullptr || task.sheetScope->MayRead(path, ManualScope::Use::StyleSheet)))
      page.sheetFiles.push_back(task.sheets->Read(path));
  }
}

// Runs the recipe's clean-up steps over the page's body, in order. Nothing the clean-up removes can reach across
// the separator between two pages, so a page cleaned on its own is what the whole document cleaned at once would
// hold.
void CleanUp(const PageRecipe& recipe, std::span<const std::string_view> markers, std::vector<html::LinkElement>& links,
             LoadedPage& page) {
  for (const CleanupStep step : recipe.cleanup) {
    switch (step) {
      case CleanupStep::HandOverNavigationLinks: {
        // Each markup once: a second pass for the same markup finds nothing the first left.
        std::unordered_set<std::string> seen;
        for (html::LinkElement& link : links)
          if (IsNavigationLink(link.outerHtml, markers) && seen.insert(link.outerHtml).second)
            page.navigationLinks.push_back(std::move(link.outerHtml));
        break;
      }
      case CleanupStep::RemoveNavigationLinks:
        RemoveNavigationLinks(links, page.body, markers);
        break;
      case CleanupStep::RemoveResolvingNavigationLinks:
        RemoveResolvingNavigationLinks(links, page.body, markers);
        break;
      case CleanupStep::RemoveRules:
        RemoveRules(page.body);
        break;
      case CleanupStep::RemoveBracketsAroundRemovedLinks:
        RemoveBracketsAroundRemovedLinks(page.body);
        break;
      case CleanupStep::RemoveEmptiedNavigationBars:
        RemoveEmptiedNavigationBars(page.body);
        break;
      case CleanupStep::RemoveEmptySeparators:
        RemoveEmptySeparators(page.body);
        break;
      case CleanupStep::FinalCleanup:
        page.body = FinalCleanup(std::move(page.body));
        break;
    }
  }
}

// The head's parts the recipe keeps, in one walk of the tree, and the links the body's markup cuts (in
// `parts.links`, for the body to fill in); the sheets the page links are read here too.
html::PageParts TakeHeadParts(const PageTask& task, const html::HtmlDocument& document, LoadedPage& page) {
  const PageRecipe& recipe = task.recipe;
  html::PageParts parts;
  if (recipe.keepTitle || recipe.keepHeadParts) {
    html::PartsWanted wanted;
    wanted.title = recipe.keepTitle;
    wanted.headParts = recipe.keepHeadParts;
    parts = document.Parts(wanted);
  }
  if (recipe.keepTitle) {
    page.title = std::move(parts.title);
    page.doctype = document.Doctype();
  }
  page.styleSheets = std::move(parts.styleSheets);
  page.scripts = std::move(parts.scripts);
  if (recipe.keepHeadParts && task.sheets != nullptr) ReadLinkedSheets(task, page);
  return parts;
}

// The body's markup, its links rewritten where the recipe says, and the links it cuts in `links`; what the
// rewriting found goes into the page.
void WriteBody(const PageTask& task, const html::HtmlDocument& document, std::span<const std::string_view> markers,
               std::vector<html::LinkElement>& links, LoadedPage& page) {
  const PageRecipe& recipe = task.recipe;
  std::optional<PageLinkRewriter> rewriter;
  if (recipe.rewriteLinks) rewriter.emplace(*task.resolve, task.resolvePage, task.path, task.embed, task.provisional);
  html::AttributeRewriter* rewrites = rewriter ? &*rewriter : nullptr;
  // Other pages follow this one in the merged file; its body must not change how they are read.
  html::BodyMarkupOptions written;
  written.closedRawText = true;
  if (recipe.findBlocks) {
    written.blocks = &page.blocks;
    written.remove = task.removeSelectors;
  }
  if (recipe.keepLinks || !recipe.cleanup.empty()) {
    // Only the navigation links are kept, unless every link is asked for.
    std::function<bool(std::string_view)> navigation;
    const bool imageLinks = recipe.navigation != NavigationKind::Plain;
    if (!recipe.keepLinks)
      navigation = [&](std::string_view markup) {
        return imageLinks ? IsTextOrImageNavigationLink(markup, markers) : IsNavigationLink(markup, markers);
      };
    page.body = document.BodyInnerHtml(navigation, links, rewrites, written);
  } else {
    page.body = document.BodyInnerHtml(rewrites, written);
  }
  if (rewriter) {
    // The body's attributes go on the merged BODY, or on a block around the page's content.
    std::vector<html::ElementAttribute> bodyAttributes = document.BodyAttributes(rewrites);
    page.resolved = rewriter->Take();
    page.resolved.bodyAttributes = std::move(bodyAttributes);
    for (std::string& id : document.AttributeValues("html", "id"))
      if (!id.empty()) page.resolved.startIds.push_back(std::move(id));
  }
}

}  // namespace

LoadedPage LoadPage(const PageTask& task) {
  // Each task is loaded once: the page loaded before goes as it is.
  if (task.loaded != nullptr) return std::move(*task.loaded);
  // A failed allocation anywhere here, the parser's included, throws std::bad_alloc: the run ends as out of memory.
  const PageRecipe& recipe = task.recipe;
  LoadedPage page;
  // The file's text goes into the thread's buffer, which the next page read on this thread uses again; the parsed
  // document keeps a copy of its own.
  std::string& buffer = ThreadScratch<std::string, struct PageText>();
  constexpr std::size_t kBufferKept = 4 << 20;
  const std::string_view text = ReadPageText(task, page, buffer);
  page.bytesRead = text.size();
  html::ParseResult own;
  const html::ParseResult& parsed = ParsePageText(task, page, text, own);
  const bool ascii = IsAscii(text);
  if (buffer.capacity() > kBufferKept) std::string().swap(buffer);
  page.parseStatus = parsed.status;
  if (!parsed.document) return page;
  const html::HtmlDocument& document = *parsed.document;
  page.parsed = true;
  page.textEncoding = document.encoding();
  page.undecodedCharset = document.undecodedCharset();
  // Plain ASCII reads the same in either encoding, but for one that declares ISO-2022-JP, which has escapes.
  if (!ascii || page.textEncoding != html::PageEncoding::Utf8) page.encoding = document.encoding();
  page.hasBody = document.HasBody();
  // The head's parts take a walk of the tree; the links are cut from the body's markup as it is written.
  html::PageParts parts = TakeHeadParts(task, document, page);
  if (!page.hasBody) return page;
  const std::span<const std::string_view> markers = MarkersOf(recipe.navigation);
  WriteBody(task, document, markers, parts.links, page);
  CleanUp(recipe, markers, parts.links, page);
  if (recipe.keepLinks) page.links = std::move(parts.links);
  if (recipe.findBlocks && recipe.rewriteLinks && !page.blocks.blocks.empty())
    page.placeholderPlaces = PlaceholderPlaces(page.body);
  // Counted here, on the body as the merged file will hold it: an image of a navigation link that went is not shown.
  if (recipe.countImages && task.embed != nullptr) EmbeddedResources::CollectImageUses(page.body, page.imageUses);
  if (task.prepareChunkBytes != 0) {
    page.preparedBody = ChunkedText::Prepare(page.body, task.prepareChunkBytes, task.prepareNames, task.prepareStore);
    page.body = std::string();
  }
  return page;
}

PageLoader::PageLoader(std::vector<PageTask> tasks, unsigned threads, bool guessed)
    : tasks_(std::move(tasks)), guessing_(guessed), loaded_(tasks_.size()) {
  threads_ = threads == 0 ? UsableCores() : threads;
  // Far enough ahead that a long page does not keep the other workers waiting for the taker, which wakes for a few
  // pages at a time; past a few pages, only while the pages waiting hold little.
  window_ = 64 * std::size_t{threads_};
  shortWindow_ = 4 * std::size_t{threads_};
  batch_ = 2 * std::size_t{threads_};
  StartWorkers(guessed ? threads_ - 1 : threads_);
}

void PageLoader::StartWorkers(unsigned count) {
  if (threads_ == 1 || tasks_.size() <= 1) return;
  workers_.reserve(count);  // before any thread starts: a thread once started must be joined
  while (workers_.size() < count) {
    try {
      workers_.push_back(StartThread([this] {
        NameThisThread("kestrane-load");
        Work();
      }));
    } catch (...) {
      // No thread to be had: the workers started so far load every page, or, with none, the taker does.
      return;
    }
  }
}

namespace {

/// Whether the two tasks load the same page, but for what prepares its body.
bool LoadTheSame(const PageTask& a, const PageTask& b) {
  return a.path == b.path && a.recipe == b.recipe && a.text == b.text && a.resolve == b.resolve &&
         a.resolvePage == b.resolvePage && a.embed == b.embed && a.scope == b.scope &&
         a.removeSelectors == b.removeSelectors && a.provisional == b.provisional && a.loaded == b.loaded;
}

}  // namespace

void PageLoader::Revise(std::vector<PageTask> tasks) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t same = 0;
    while (same < tasks.size() && same < tasks_.size() && LoadTheSame(tasks[same], tasks_[same])) ++same;
    for (std::size_t i = same; i < loaded_.size(); ++i) {
      if (loaded_[i]) heldBytes_ -= loaded_[i]->bytesRead;
      loaded_[i].reset();
    }
    loaded_.resize(tasks.size());
    tasks_ = std::move(tasks);
    next_ = std::min(next_, same);
    keptBelow_ = same;
    ++revision_;
    guessing_ = false;
  }
  room_.notify_all();
  StartWorkers(threads_);
}

PageLoader::~PageLoader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool PageLoader::BatchLoaded() const {
  const std::size_t end = std::min(waitingFor_ + batch_, tasks_.size());
  for (std::size_t i = waitingFor_; i < end; ++i)
    if (!loaded_[i] && tasks_[i].loaded == nullptr) return false;
  return true;
}

void PageLoader::Work() {
  try {
    Load();
  } catch (...) {
    // Only allocating can fail here: the taker ends the run as out of memory, as any other failed allocation. An
    // exception must not leave a loader thread.
    std::lock_guard<std::mutex> lock(mutex_);
    outOfMemory_ = true;
    batchLoaded_.notify_one();
  }
}

void PageLoader::Load() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    auto mayGo = [&] {
      if (stopping_) return true;
      SkipLoaded();
      if (next_ >= tasks_.size()) return !guessing_;  // done, unless the tasks are still to be revised
      return next_ < taken_ + shortWindow_ || (next_ < taken_ + window_ && heldBytes_ < kHeldBytes);
    };
    if (!mayGo()) {
      ++workersWaiting_;
      room_.wait(lock, mayGo);
      --workersWaiting_;
    }
    if (stopping_ || next_ >= tasks_.size()) return;
    const std::size_t index = next_++;
    const PageTask task = tasks_[index];
    const std::size_t revision = revision_;
    lock.unlock();
    std::unique_ptr<LoadedPage> page = std::make_unique<LoadedPage>(LoadPage(task));
    lock.lock();
    if (revision != revision_ && index >= keptBelow_) continue;  // a guess that did not hold
    heldBytes_ += page->bytesRead;
    loaded_[index] = std::move(page);
    if (takerWaits_ && BatchLoaded()) batchLoaded_.notify_one();
  }
}

void PageLoader::SkipLoaded() {
  while (next_ < tasks_.size() && tasks_[next_].loaded != nullptr) ++next_;
}

LoadedPage PageLoader::Take(std::size_t index) {
  if (workers_.empty()) return LoadPage(tasks_[index]);
  std::unique_lock<std::mutex> lock(mutex_);
  if (tasks_[index].loaded != nullptr) {
    // No worker takes it up: the taker hands it over, and wakes the workers only once there is room for one.
    taken_ = index + 1;
    SkipLoaded();
    if (workersWaiting_ > 0 && (next_ >= tasks_.size() || next_ < taken_ + window_)) room_.notify_all();
    return LoadPage(tasks_[index]);
  }
  if (!loaded_[index]) {
    waitingFor_ = index;
    takerWaits_ = true;
    batchLoaded_.wait(lock, [&] { return BatchLoaded() || outOfMemory_; });
    takerWaits_ = false;
    if (!loaded_[index]) throw std::bad_alloc();
  }
  LoadedPage page = std::move(*loaded_[index]);
  loaded_[index].reset();
  heldBytes_ -= page.bytesRead;
  taken_ = index + 1;
  if (workersWaiting_ > 0) room_.notify_all();
  return page;
}

}  // namespace kestrane
