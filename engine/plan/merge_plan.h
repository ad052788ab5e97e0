#pragma once

/// Decides once, from a request and the files it names, what a merge does: the pages it takes and how each is
/// loaded, the body it gathers, the head it writes, the passes it runs, and whether it may write as pages come.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/job/manual_scope.h"
#include "engine/job/merge_report.h"
#include "engine/job/merge_request.h"
#include "engine/job/resolve_plan.h"
#include "engine/load/page_loader.h"

namespace kestrane {

/// The three ways a merge goes: the plain contents merge (passes over the whole text), the plain list of files
/// (pages cleaned whole and joined), and the resolving merge (pages are files, links become jumps).
enum class MergeRoute { Contents, FileList, Resolving };

/// How the body is kept: one indexed text that passes run over, or the pages cleaned whole and joined.
enum class BodyKind { IndexedText, CleanedPages };

/// When the merged file is written: whole once the pages are in, or begun under the head as it stands after the
/// first page, with the bodies written as they come (kept when the finished head is the same).
enum class WritePolicy { AtEnd, AsPagesCome };

/// What runs over the body between the pages.
enum class PassKind {
  None,
  ContentsLinks,  ///< each contents link: its page's name becomes a jump, navigation links go, from the whole text
  PageAnchors,    ///< each page starts with an anchor; jumps to ids a page lacks land there
};

/// What the merge takes of a page besides its body.
struct PageUse {
  bool title = false;      ///< its title and document type give the merged head's
  bool headParts = false;  ///< its style sheets and scripts go into the merged head
  bool separator = true;   ///< PageSeparator follows its body
  bool operator==(const PageUse&) const = default;
};

/// How the merged head is gathered and written.
struct HeadRecipe {
  /// TableOfContents: the sheets and scripts go into one text, every linked sheet read each time, and the CSS file
  /// may take a linked sheet's name; MultiFile: one entry a page, each linked sheet once, the derived name.
  MergeMode harvest = MergeMode::MultiFile;
  CssMode cssMode = CssMode::Internal;
  bool pageBreakStyle = false;         ///< the print rules that break before each page's start
  bool sheetsInUtf8 = false;           ///< sheet files not in UTF-8 are taken as Windows-1252 and converted
  bool rewriteSheetAddresses = false;  ///< sheets' addresses are rewritten from the output folder, and the CSS
                                       ///< file keeps the derived name
  /// Every page's sheets and scripts, each sheet file, script file and text once, links keeping their state, and
  /// the head's external scripts rebased (or, when resources are embedded, put in).
  bool distinctParts = false;
  bool operator==(const HeadRecipe&) const = default;
};

/// One page the merge takes, in merge order.
struct PlannedPage {
  std::string path;  ///< as read and reported
  PageRecipe recipe;
  PageUse use;
  /// When set, the page's text as the plan read it (the contents page): the loader takes it instead of the file.
  std::shared_ptr<const PageFile> text = nullptr;
  /// When set, the page as the plan loaded it already (PageTask::loaded).
  std::shared_ptr<LoadedPage> loaded = nullptr;
};

/// One link of the contents page, in the plain contents merge: a step of its passes.
struct ContentsLink {
  std::string markup;
  std::string pageName;
  bool navigation = false;
  bool firstMention = false;  ///< the link takes a page, the next one
};

struct MergePlan {
  MergeRoute route = MergeRoute::FileList;
  BodyKind body = BodyKind::CleanedPages;
  PassKind passes = PassKind::None;
  HeadRecipe head;
  WritePolicy write = WritePolicy::AtEnd;
  bool resolveLinks = false;  ///< the report counts links resolved
  bool embedResources = false;
  bool pageBreaks = false;  ///< each page but the first starts with a block print breaks before
  /// Resolving: from this many bytes of pages on, each page stands in a block laid out only when it is on screen.
  std::size_t pageBlocksFromBytes = static_cast<std::size_t>(-1);
  /// The folders the run may read from.
  std::shared_ptr<const ManualScope> scope;
  /// The files of the sheets the pages link, read with the pages that keep their head's parts, each once a run.
  std::shared_ptr<SheetFiles> sheets = std::make_shared<SheetFiles>();

  /// Not empty: the run stops before any page, for this reason, with `problems`.
  std::string refusal;
  std::vector<FileProblem> problems;
  /// Pages not taken since they lie outside the manual, noted before any page is.
  std::vector<std::string> outsideManual;
  std::size_t followLimitReached = 0;
  std::size_t pagesFollowed = 0;  ///< the pages following found, the contents page among them

  /// The contents page as it was read, once: every later stage takes this text.
  std::shared_ptr<const PageFile> contentsText;
  /// The plain contents merge: the contents page, loaded already, which goes in before the steps.
  std::optional<LoadedPage> leadPage;
  std::string leadPath;
  PageUse leadUse;

  std::vector<PlannedPage> pages;
  /// The steps the merge goes through, each with the page it takes (kNoPage: none), in order.
  static constexpr std::size_t kNoPage = static_cast<std::size_t>(-1);
  std::vector<std::size_t> steps;
  std::size_t reportedSteps = 0;  ///< what the report counts as steps
  /// ContentsLinks: one a step, and the names the indexed text tracks.
  std::vector<ContentsLink> links;
  std::vector<std::string> trackedNames;
  /// ContentsLinks: how many the plain merge cannot make land (MergeReport::linksOnlyResolvingLands).
  std::size_t linksOnlyResolvingLands = 0;
  /// Resolving: the pages as files, their prefixes, and the kinds of the files they link.
  std::shared_ptr<ResolvePlan> resolve;
  /// Resolving: the pages' blocks are found, and the chrome among them taken out (all but the selected ones, when
  /// it is kept); the selectors; and the contents page's index among the pages, kNoPage for none.
  bool findBlocks = false;
  bool keepChrome = false;
  std::shared_ptr<const std::vector<html::ElementSelector>> removeSelectors;
  std::size_t contentsPage = kNoPage;
};

/// What a plan tells while it is made.
struct PlanHooks {
  /// Following: how many pages were found so far.
  std::function<void(std::size_t)> pagesFound;
  /// The plain contents merge: the pages a quick read of the contents page finds, to load while it is parsed.
  std::function<void(std::vector<PageTask>)> guessedPages;
};

/// Which way the request goes: resolving links, following, page breaks and embedding all need pages as files.
MergeRoute RouteOf(const MergeRequest& request);

/// The head recipe a request's route gives, for the parts of a merge used on their own.
HeadRecipe HeadRecipeOf(const MergeRequest& request);

/// The recipes the routes give their pages: the plain contents merge's contents page, a page its links take, a
/// page of the plain list, and a page of the resolving merge.
PageRecipe ContentsPageRecipe();
PageRecipe LinkedPageRecipe(bool read);
PageRecipe ListedPageRecipe(bool first);
/// What tells one page of the resolving merge from another: every one brings its sheets and scripts.
struct ResolvingPage {
  bool first = false;         ///< its title and document type give the merged head's
  bool contentsPage = false;  ///< the contents page, whose own navigation links differ
  bool countImages = false;   ///< the IMG sources its body shows are counted, for embedding
};
PageRecipe ResolvingPageRecipe(const ResolvingPage& page);

/// A page read once, for every stage after (the contents page, a page the following reads): its text, or why it
/// could not be read.
std::shared_ptr<PageFile> ReadPageFile(const std::string& path);

/// The loader's tasks for the plan's pages.
std::vector<PageTask> PlannedTasks(const MergePlan& plan);

/// The loader's task for `page`, the plan's page `index`, its linked sheets found from `sheetFolder`.
PageTask PlannedTask(const MergePlan& plan, const PlannedPage& page, std::size_t index, const std::string& sheetFolder);

/// The folder a page's linked sheets are found from, where the merged document takes them from: the page's own,
/// or for a path without one, `before`, that of the last page before it whose path has one.
std::string SheetFolderOf(const std::string& path, const std::string& before);

}  // namespace kestrane
