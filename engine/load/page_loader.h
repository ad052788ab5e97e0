#pragma once

/// Reads, parses and cleans the pages of a merge ahead of it on every core, and hands them over in merge order.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/html/document.h"
#include "engine/job/manual_scope.h"
#include "engine/job/resolve_plan.h"
#include "engine/load/link_rewriter.h"
#include "engine/load/resource_embedding.h"
#include "engine/load/sheet_files.h"
#include "engine/load/text_file.h"
#include "engine/platform/same_file.h"
#include "engine/store/chunked_text.h"

namespace kestrane {

/// One step of a page's clean-up; a recipe lists the steps in the order they run.
enum class CleanupStep {
  HandOverNavigationLinks,         ///< the navigation links' markup goes with the page, each once, in document order
  RemoveNavigationLinks,           ///< the navigation links go from the body
  RemoveResolvingNavigationLinks,  ///< the navigation links (and image links) go, with what a resolved link leaves
  RemoveRules,
  RemoveBracketsAroundRemovedLinks,
  RemoveEmptiedNavigationBars,
  RemoveEmptySeparators,
  FinalCleanup,
};

/// Which markers make a link a navigation link.
enum class NavigationKind {
  Plain,              ///< NavigationMarkers
  ResolvingPage,      ///< ResolvingNavigationMarkers, text links and image links
  ResolvingContents,  ///< ResolvingTocNavigationMarkers, text links and image links
};

/// How one page is loaded: read or not, decoded how, its links rewritten or not, cleaned by which steps, and
/// what is kept of it besides its body.
struct PageRecipe {
  bool read = true;           ///< false: the page is not read and counts as an empty one
  bool inUtf8 = false;        ///< the page's strings come in UTF-8, whatever its encoding
  bool rewriteLinks = false;  ///< links, ids and addresses are rewritten by the task's ResolvePlan
  NavigationKind navigation = NavigationKind::Plain;
  std::vector<CleanupStep> cleanup;  ///< empty: the body as the page has it
  bool keepTitle = false;            ///< and the document type
  bool keepHeadParts = false;        ///< style sheets and scripts
  bool keepLinks = false;            ///< every link of the page, none cut from the body
  bool countImages = false;          ///< the resources the body shows as IMG sources, of the task's `embed`
  bool findBlocks = false;           ///< the body's blocks are found, and marked in it (html::BodyBlocks)
  bool operator==(const PageRecipe&) const = default;
};

/// A file read already, for a loader that must not read it again: its text, or why it could not be read.
struct PageFile {
  bool opened = false;
  std::string text;
  ReadFailure failure;
  std::optional<FileIdentity> identity;
  /// When set, the text as parsed already, its strings in UTF-8: a recipe that takes the page in UTF-8 takes this
  /// document rather than parsing the text again.
  std::shared_ptr<const html::ParseResult> parsed = nullptr;
};

struct LoadedPage;

/// What the merge needs of one page: its path, its recipe, and what the recipe works with.
struct PageTask {
  std::string path;
  PageRecipe recipe;
  /// When set, the page's text as it was read before, which is taken instead of reading `path` again.
  std::shared_ptr<const PageFile> text = nullptr;
  /// With recipe.rewriteLinks: the plan that rewrites the page's links, as its page `resolvePage`; or, with
  /// `provisional`, while the plan's pages are still being found, with those numbers (ResolvedLinks::provisional).
  const ResolvePlan* resolve = nullptr;
  std::size_t resolvePage = 0;
  ProvisionalPages* provisional = nullptr;
  /// Not 0: the body comes cut and indexed for a ChunkedText of these chunk bytes that tracks the names of
  /// `prepareNames`, in `preparedBody`, its text kept in `prepareStore`.
  std::size_t prepareChunkBytes = 0;
  std::shared_ptr<const NameFinder> prepareNames = nullptr;
  std::shared_ptr<SharedTextStore> prepareStore = nullptr;
  /// With recipe.rewriteLinks: the images and sheets the page shows become placeholders of these resources.
  EmbeddedResources* embed = nullptr;
  /// When set, the page is read only when it lies inside the manual; otherwise it counts as an empty page.
  const ManualScope* scope = nullptr;
  /// With recipe.keepHeadParts: when set, the style sheets the page links are read here, from `sheetFolder`, those
  /// that are CSS files `sheetScope` (when set) allows, for the harvest to take.
  std::shared_ptr<SheetFiles> sheets = nullptr;
  std::string sheetFolder = {};
  const ManualScope* sheetScope = nullptr;
  /// With recipe.findBlocks: the elements these name are blocks too, selected for removal.
  const std::vector<html::ElementSelector>* removeSelectors = nullptr;
  /// When set, the page as it was loaded already, while the plan was being made: it is handed over as it is.
  std::shared_ptr<LoadedPage> loaded = nullptr;
};

/// A page as the merge takes it; the parsed document is gone by then.
struct LoadedPage {
  bool skipped = false;                  ///< not read on purpose: it counts as an empty page
  bool outsideManual = false;            ///< skipped, since it lies outside the manual
  bool opened = false;                   ///< the file could be read (if not, its empty text was parsed)
  std::string readError;                 ///< why it could not be read
  bool tooLarge = false;                 ///< it was not read for its size (kMaxTextFileBytes)
  std::optional<FileIdentity> identity;  ///< of the file read, where the system tells it
  std::size_t bytesRead = 0;
  bool parsed = false;  ///< a document came of the text
  html::ParseStatus parseStatus = html::ParseStatus::Ok;
  /// The encoding the page's strings are in; unset when its text is plain ASCII, which reads the same in either.
  std::optional<html::PageEncoding> encoding;
  /// The encoding its bytes were decoded from, whatever its strings come in: linked style sheets that declare none
  /// are read in it.
  html::PageEncoding textEncoding = html::PageEncoding::Utf8;
  /// The charset it declares, when it could not be decoded in it (see html::DecodedPage).
  std::string undecodedCharset;
  bool hasBody = false;
  std::string title;
  std::string doctype;
  std::string body;                                   ///< the body's markup, cleaned as the task asked
  std::optional<ChunkedText::Prepared> preparedBody;  ///< instead of `body`, when the task asked for it
  std::vector<std::string> navigationLinks;           ///< HandOverNavigationLinks: their markup, each once
  std::vector<html::LinkElement> links;               ///< keepLinks: every link of the page
  std::vector<html::StyleSheetRef> styleSheets;
  std::vector<std::shared_ptr<const SheetFile>> sheetFiles;  ///< of the linked sheets, read with the page
  std::vector<html::ScriptElement> scripts;
  ResolvedLinks resolved;                ///< rewriteLinks: what the rewriting found
  std::vector<std::uint32_t> imageUses;  ///< countImages: the resources its body shows as IMG sources
  html::BodyBlocks blocks;               ///< findBlocks: the body's blocks, marked in `body`
  /// findBlocks with rewriteLinks: where the body's id placeholders stand among its blocks, found on the loader's
  /// thread so that the merge, which decides the chrome once every page is in, need not scan the bodies again.
  std::vector<PlaceholderPlace> placeholderPlaces;
};

/// One page, on the calling thread.
LoadedPage LoadPage(const PageTask& task);

/// Loads the tasks on worker threads, a few pages ahead of the one taken last; each worker holds one parsed
/// document at a time. A taker that must wait is woken once a few pages in a row are ready, not for each page.
/// Destroying the loader stops the workers.
class PageLoader final {
 public:
  /// `threads` 0 means one per core; with one thread, or one task, pages are loaded when taken. When the tasks are
  /// `guessed`, one core is left to the caller, which is still finding out the tasks, until Revise.
  explicit PageLoader(std::vector<PageTask> tasks, unsigned threads = 0, bool guessed = false);
  ~PageLoader();
  PageLoader(const PageLoader&) = delete;
  PageLoader& operator=(const PageLoader&) = delete;

  /// The tasks as they turn out, before any page is taken: what was loaded for the guessed tasks up to the first
  /// that is not one of these is kept (with those tasks' fields that decide what a page holds), the rest dropped.
  void Revise(std::vector<PageTask> tasks);

  /// The page of task `index`, waiting for it if need be. Pages are taken in order, each once.
  LoadedPage Take(std::size_t index);

 private:
  void StartWorkers(unsigned count);
  /// A worker thread: Load, and the taker told when it cannot go on.
  void Work();
  void Load();
  /// Whether the taker waiting for `waitingFor_` may go on: a batch of pages from it is loaded, or all that remain.
  bool BatchLoaded() const;
  /// Moves `next_` past the tasks whose page is loaded already (PageTask::loaded), which the taker hands over.
  void SkipLoaded();

  std::vector<PageTask> tasks_;  ///< a worker loads a copy of its task, which Revise may replace meanwhile
  unsigned threads_ = 1;
  std::size_t revision_ = 0;   ///< how often the tasks were revised
  std::size_t keptBelow_ = 0;  ///< with a revision, the tasks that stayed the same
  bool guessing_ = false;      ///< the tasks are guessed, and the workers wait for the revision once done with them
  /// By pointer, small while empty: a run may have thousands of pages.
  std::vector<std::unique_ptr<LoadedPage>> loaded_;
  std::size_t window_ = 1;       ///< how far ahead of the page taken last the workers may load
  std::size_t shortWindow_ = 1;  ///< how far they may always load; further only while heldBytes_ is small
  std::size_t heldBytes_ = 0;    ///< read by the pages loaded and not taken yet
  static constexpr std::size_t kHeldBytes = 32 << 20;
  std::size_t batch_ = 1;  ///< how many pages in a row wake a waiting taker, so that it wakes once for several
  std::size_t next_ = 0;   ///< the next task a worker starts
  std::size_t taken_ = 0;  ///< tasks handed over
  std::size_t waitingFor_ = 0;
  bool takerWaits_ = false;
  unsigned workersWaiting_ = 0;
  bool stopping_ = false;
  bool outOfMemory_ = false;  ///< a worker ran out of memory: a page it took will not come
  std::mutex mutex_;
  std::condition_variable batchLoaded_;  ///< the taker waits here
  std::condition_variable room_;         ///< workers wait here for room in the window
  std::vector<std::thread> workers_;
};

}  // namespace kestrane
