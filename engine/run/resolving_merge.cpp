#include "engine/run/resolving_merge.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "engine/document/merged_document.h"
#include "engine/document/page_breaks.h"
#include "engine/html/attribute_markup.h"
#include "engine/html/document.h"
#include "engine/job/provisional_pages.h"
#include "engine/job/resolve_plan.h"
#include "engine/load/chrome_blocks.h"
#include "engine/load/link_rewriter.h"
#include "engine/load/page_cleanup.h"
#include "engine/load/page_loader.h"
#include "engine/load/resource_embedding.h"
#include "engine/load/text_file.h"
#include "engine/markup/css_selectors.h"
#include "engine/plan/page_discovery.h"
#include "engine/platform/paths.h"
#include "engine/platform/threads.h"
#include "engine/run/merge_run.h"
#include "engine/run/toc_merge.h"

namespace kestrane {

namespace {

// The pages a contents page takes: the distinct HTML files its links lead to, in order of first mention, after
// the contents page itself, those `filter` refuses left out. A link to a file that is not there takes none; it is
// reported with the page's links.
void AddContentsPages(const std::string& tocPath, const std::vector<html::LinkElement>& contentsLinks, MergePlan& plan,
                      const std::function<bool(const std::string&)>& filter, bool throughChrome) {
  ResolvePlan& resolve = *plan.resolve;
  resolve.AddPage(AbsoluteNormal(tocPath));
  const std::string tocFolder = FolderOf(resolve.pages().front());
  std::vector<html::LinkElement> links;
  for (const html::LinkElement& link : contentsLinks)
    if (!IsTextOrImageNavigationLink(link.outerHtml, ResolvingTocNavigationMarkers)) links.push_back(link);
  // How many of the links lead to pages, taken now or before.
  auto take = [&](const std::vector<std::string>& hrefs) {
    std::size_t pages = 0;
    for (const std::string& href : hrefs) {
      std::string file = LinkedPageFile(tocFolder, href, resolve.files());
      if (file.empty()) continue;
      ++pages;
      // A page outside the manual is not read: its links stay links, rebased.
      if (resolve.PageAt(file) != ResolvePlan::kNoPage) continue;
      if (filter && !filter(file)) continue;
      if (plan.scope->MayRead(file, ManualScope::Use::Page))
        resolve.AddPage(file);
      else
        plan.outsideManual.push_back(std::move(file));
    }
    return pages;
  };
  // Links in the contents page's chrome take no pages, unless the links outside it take none: then its table of
  // contents is what it declares navigation.
  if (take(DecidingLinks(links, throughChrome)) == 0 && !throughChrome) take(DecidingLinks(std::move(links), true));
}

void AppendAttributeMarkup(const html::ElementAttribute& attribute, std::string& markup) {
  markup += ' ';
  markup += attribute.name;
  markup += '=';
  html::AppendAttributeValue(attribute.value, markup);
}

// About how tall a page's text stands in a browser window, per byte of its markup (pages of five manuals measured
// 0.07 to 0.19 at 1200 pixels wide).
constexpr double kPixelsPerByte = 0.15;
constexpr std::size_t kLeastPageHeight = 100;

/// The attribute that names, on the block round a page's content, the sheets only some pages bring (see
/// ScopeSheetsToTheirPages).
constexpr std::string_view kSheetsAttribute = "data-kestrane-sheets";

/// The block round a page's content: its BODY attributes that not every page shares, the sheets of its own that
/// hold to it (`sheets`, as kSheetsAttribute's value) and, in a large merge
/// (`offScreen`), a style that lets the browser leave the page's layout out while it is off screen (a merged manual
/// of a thousand pages then opens about as fast per byte as one of them), standing at about the page's height until
/// it is laid out once. Empty where the page needs no block.
std::string PageBlockStart(const std::vector<html::ElementAttribute>& own, const std::string& sheets, std::size_t bytes,
                           bool offScreen) {
  if (own.empty() && sheets.empty() && !offScreen) return {};
  std::string style;
  std::string markup = "<DIV";
  for (const html::ElementAttribute& attribute : own) {
    if (attribute.name == "style")
      style = attribute.value;
    else
      AppendAttributeMarkup(attribute, markup);
  }
  if (!sheets.empty()) AppendAttributeMarkup({std::string(kSheetsAttribute), sheets}, markup);
  if (offScreen) {
    if (!style.empty() && style.back() != ';') style += ';';
    const auto height =
        std::max(kLeastPageHeight, static_cast<std::size_t>(static_cast<double>(bytes) * kPixelsPerByte));
    style += "content-visibility:auto;contain-intrinsic-size:auto " + std::to_string(height) + "px";
  }
  if (!style.empty()) AppendAttributeMarkup({"style", style}, markup);
  return markup + '>';
}

/// The resolving merge's passes: each page starts with an anchor of its own (a block, when print is to start the
/// page on a new sheet), which links to the page, and to ids it lacks, lead to. Once every page is in, the ids take
/// their names in the merged file, and the pages' BODY attributes go on the merged BODY where all pages share them,
/// otherwise on a block around each page's content.
class PageAnchorPasses final : public BodyPassRunner {
 public:
  PageAnchorPasses(const MergePlan& plan, MergedDocument& document, unsigned threads)
      : plan_(plan),
        threads_(threads == 0 ? UsableCores() : threads),
        resolve_(*plan.resolve),
        document_(document),
        report_(document.report()),
        anchors_(plan.pages.size()),
        anchorPieces_(plan.pages.size()),
        pages_(plan.pages.size()),
        blocks_(plan.findBlocks ? plan.pages.size() : 0),
        places_(blocks_.size()) {}

  std::optional<std::string> BeforeStep(std::size_t, std::size_t) override { return std::nullopt; }

  std::optional<std::string> BeforePage(std::size_t, std::size_t i) override {
    anchorPieces_[i] = document_.pieceCount();
    document_.Append((i == 0 ? "" : "\n") + PageStartMarkup(resolve_.prefix(i), plan_.pageBreaks && i > 0));
    return std::nullopt;
  }

  void PageTaken(std::size_t i, LoadedPage& page) override {
    if (plan_.findBlocks) {
      blocks_[i] = std::move(page.blocks);
      places_[i] = std::move(page.placeholderPlaces);
    }
    ResolvedLinks resolved = std::move(page.resolved);
    Page& held = pages_[i];
    for (const std::string& id : resolved.startIds)
      if (anchors_[i].insert(id).second) held.startIds.push_back(id);
    held.ids = resolved.anchors;
    held.ids.insert(held.ids.end(), resolved.mapNames.begin(), resolved.mapNames.end());
    held.ids.insert(held.ids.end(), resolved.startIds.begin(), resolved.startIds.end());
    anchors_[i].insert(std::make_move_iterator(resolved.anchors.begin()),
                       std::make_move_iterator(resolved.anchors.end()));
    held.deferred = std::move(resolved.deferred);
    held.bodyAttributes = std::move(resolved.bodyAttributes);
    for (FragmentJump& jump : resolved.jumps) {
      jump.href.insert(0, plan_.pages[i].path + "\n");  // the page that holds it, for the report
      jumps_.push_back(std::move(jump));
    }
    report_.linksResolved += resolved.pageJumps;
    report_.resourcesRewritten += resolved.resources;
    report_.localLinksKept += resolved.keptAsWritten;
    report_.unresolvedLinks.insert(report_.unresolvedLinks.end(), std::make_move_iterator(resolved.unresolved.begin()),
                                   std::make_move_iterator(resolved.unresolved.end()));
    taking_ = i;
    piecesBefore_ = document_.pieceCount();
  }

  void PageAdded(LoadedPage&, bool added) override {
    if (document_.pieceCount() > piecesBefore_) pages_[taking_].bodyPiece = piecesBefore_;
    if (added) added_.push_back(taking_);
  }

  void AfterPages() override {
    if (plan_.findBlocks) RemoveChrome();
    ScopeSheetsToTheirPages();
    std::vector<std::vector<std::string>> pageIds(pages_.size());
    for (std::size_t i = 0; i < pages_.size(); ++i) pageIds[i] = std::move(pages_[i].ids);
    const MergedIds ids(resolve_, pageIds);
    RewriteIdSelectorsOfSheets(ids, pageIds);
    pageIds.clear();
    for (std::size_t i = 0; i < pages_.size(); ++i)
      for (const std::string& id : pages_[i].startIds)
        document_.AppendToPiece(anchorPieces_[i], AnchorMarkup(ids.Name(i, id)));
    // A jump to an id its page does not have lands at the start of that page, through an anchor of that name, and
    // is reported; "#top" means the start of the page anyway.
    std::vector<std::unordered_set<std::string>> stubs(plan_.pages.size());
    for (const FragmentJump& jump : jumps_) {
      const std::string id = NamedId({jump.page, jump.id, jump.decoded}, HasId(jump.page));
      if (anchors_[jump.page].contains(id)) {
        ++report_.linksResolved;
        continue;
      }
      if (stubs[jump.page].insert(id).second)
        document_.AppendToPiece(anchorPieces_[jump.page], AnchorMarkup(ids.Name(jump.page, id)));
      if (id == "top") continue;
      const std::size_t split = jump.href.find('\n');
      report_.unresolvedLinks.push_back({jump.href.substr(0, split), jump.href.substr(split + 1),
                                         "names no element of " + plan_.pages[jump.page].path});
    }
    WriteIdsAndBodies(ids);
  }

 private:
  /// What the passes keep of a page until every page is in.
  struct Page {
    std::vector<std::string> ids;       ///< every name it gives an element, as written
    std::vector<std::string> startIds;  ///< those that land on its anchor, each once
    std::vector<DeferredValue> deferred;
    std::vector<html::ElementAttribute> bodyAttributes;
    std::size_t bodyPiece = kNoPiece;  ///< the piece its body went into, if it did
    std::string sheets;                ///< the sheets held to it, as kSheetsAttribute's value
  };
  static constexpr std::size_t kNoPiece = static_cast<std::size_t>(-1);

  /// Whether page `page` gives an element the id (or anchor name).
  std::function<bool(const std::string&)> HasId(std::size_t page) const {
    return [this, page](const std::string& id) { return anchors_[page].contains(id); };
  }

  /// The pages' own rules for an id that took its page's prefix somewhere still match it there, and wherever it
  /// kept its text: the sheets' selectors of those ids are rewritten, exactly as they are written.
  void RewriteIdSelectorsOfSheets(const MergedIds& ids, const std::vector<std::vector<std::string>>& pageIds) {
    struct Hash {
      using is_transparent = void;
      std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    auto prefixed = std::make_shared<std::unordered_set<std::string, Hash, std::equal_to<>>>();
    for (std::size_t i = 0; i < pageIds.size(); ++i)
      for (const std::string& id : pageIds[i])
        if (!ids.KeepsText(i, id)) prefixed->insert(id);
    if (prefixed->empty()) return;
    document_.RewriteStyleSheets([prefixed](std::string_view css) {
      return RewriteIdSelectors(css, [&prefixed](std::string_view id) { return prefixed->contains(id); });
    });
  }

  /// A sheet that some merged pages bring and others do not is held to the blocks round its pages' content, as each
  /// page's browser applied it: one page's rules for BODY, or for its classes, reach no other page. The sheets that
  /// every page brings stay as they are, on the whole file.
  void ScopeSheetsToTheirPages() {
    std::vector<bool> owns(pages_.size());
    std::size_t scoped = 0;
    document_.RewritePageSheets([&](const std::vector<std::size_t>& added, std::string_view css) {
      std::fill(owns.begin(), owns.end(), false);
      for (const std::size_t ordinal : added)
        if (ordinal < added_.size()) owns[added_[ordinal]] = true;
      bool everyPage = true;
      for (std::size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].bodyPiece != kNoPiece && !owns[i]) everyPage = false;
      if (everyPage) return std::string(css);
      const std::string name = std::to_string(++scoped);
      for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (!owns[i] || pages_[i].bodyPiece == kNoPiece) continue;
        if (!pages_[i].sheets.empty()) pages_[i].sheets += ' ';
        pages_[i].sheets += name;
      }
      return ScopeStyleRules(css, "[" + std::string(kSheetsAttribute) + "~=\"" + name + "\"]");
    });
  }

  /// Fills in each body's ids, and puts the body attributes that every merged page shares on the merged BODY, the
  /// others on the block round their page's content (see PageBlockStart), which ends before the page's separator.
  void WriteIdsAndBodies(const MergedIds& ids) {
    std::vector<std::vector<html::ElementAttribute>> attributes(pages_.size());
    std::vector<html::ElementAttribute> shared;
    bool first = true;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      Page& page = pages_[i];
      if (page.bodyPiece == kNoPiece) continue;
      const auto name = [&](const PageId& id) { return ids.Name(id.page, NamedId(id, HasId(id.page))); };
      for (html::ElementAttribute& attribute : page.bodyAttributes)
        attribute.value = FillIdPlaceholders(attribute.value, page.deferred, name, false);
      attributes[i] = std::move(page.bodyAttributes);
      if (first) {
        shared = attributes[i];
        first = false;
      } else {
        std::erase_if(shared, [&](const html::ElementAttribute& attribute) {
          return std::find(attributes[i].begin(), attributes[i].end(), attribute) == attributes[i].end();
        });
      }
    }
    std::string bodyMarkup;
    for (const html::ElementAttribute& attribute : shared) AppendAttributeMarkup(attribute, bodyMarkup);
    document_.SetBodyAttributes(std::move(bodyMarkup));
    // Each body on its own, on every core: its chrome cut, then its ids filled in. Whether the pages take blocks
    // that the browser may leave out is decided on their bytes as they are then.
    std::vector<std::size_t> cut(pages_.size()), cutBytes(pages_.size());
    ForEachIndex(pages_.size(), threads_, [&](std::size_t i) {
      Page& page = pages_[i];
      if (page.bodyPiece == kNoPiece) return;
      std::string& text = document_.piece(page.bodyPiece);
      if (i < remove_.size()) cut[i] = CutBlocks(text, remove_[i]);
      if (!page.deferred.empty())
        text = FillIdPlaceholders(text, page.deferred,
                                  [&](const PageId& id) { return ids.Name(id.page, NamedId(id, HasId(id.page))); });
      // As written: a page loaded while following holds more placeholders than one loaded after the plan.
      cutBytes[i] = text.size();
      std::vector<DeferredValue>().swap(page.deferred);
    });
    std::vector<std::vector<char>>().swap(remove_);
    std::size_t pageBytes = 0;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      report_.chromeBlocksRemoved += cut[i];
      pageBytes += cutBytes[i];
    }
    const bool offScreen = pageBytes >= plan_.pageBlocksFromBytes;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      Page& page = pages_[i];
      if (page.bodyPiece == kNoPiece) continue;
      std::string& text = document_.piece(page.bodyPiece);
      std::vector<html::ElementAttribute> own;
      for (html::ElementAttribute& attribute : attributes[i])
        if (std::find(shared.begin(), shared.end(), attribute) == shared.end()) own.push_back(std::move(attribute));
      if (std::string start = PageBlockStart(own, page.sheets, text.size(), offScreen); !start.empty()) {
        const bool separated = plan_.pages[i].use.separator && std::string_view(text).ends_with(PageSeparator);
        const std::size_t end = text.size() - (separated ? PageSeparator.size() : 0);
        start.reserve(start.size() + text.size() + 6);
        start.append(text, 0, end);
        start += "</DIV>";
        start.append(text, end);
        text = std::move(start);
      }
    }
  }

  // Decided over all pages at once (into remove_), and cut from each page's body as the loader marked it, with the
  // body's other finishing (WriteIdsAndBodies). An element a link
  // outside the chrome jumps to is content, and so are the blocks it stands in: it is decided again with those
  // pinned, until no jump that stays names an element that goes.
  void RemoveChrome() {
    for (std::size_t i = 0; i < blocks_.size(); ++i)
      if (pages_[i].bodyPiece == kNoPiece) blocks_[i] = {};
    // Which block each page's ids stand in, and then each jump outside a page's blocks or in one, to the block its
    // element stands in: found once, the decision is taken again over block numbers alone.
    std::vector<std::unordered_map<std::string, std::uint32_t>> nameBlocks(pages_.size());
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      if (pages_[i].bodyPiece == kNoPiece || blocks_[i].blocks.empty()) continue;
      for (const PlaceholderPlace& place : places_[i])
        if (place.name && place.value < pages_[i].deferred.size())
          for (const PageId& id : pages_[i].deferred[place.value].ids) nameBlocks[i].try_emplace(id.id, place.block);
    }
    struct BlockJump {
      std::uint32_t from;  ///< the block the link stands in, or kNone
      std::uint32_t page;  ///< the page and block of the element it jumps to
      std::uint32_t block;
    };
    std::vector<std::vector<BlockJump>> blockJumps(pages_.size());
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      if (pages_[i].bodyPiece == kNoPiece || blocks_[i].blocks.empty()) continue;
      for (const PlaceholderPlace& place : places_[i]) {
        if (place.name || place.value >= pages_[i].deferred.size()) continue;
        const DeferredValue& value = pages_[i].deferred[place.value];
        if (value.text.empty() || value.text.front() != "#") continue;  // a jump: "#" and the id
        for (const PageId& id : value.ids) {
          if (id.page >= pages_.size()) continue;
          const auto at = nameBlocks[id.page].find(NamedId(id, HasId(id.page)));
          if (at == nameBlocks[id.page].end() || at->second == html::BodyBlock::kNone) continue;
          blockJumps[i].push_back({place.block, static_cast<std::uint32_t>(id.page), at->second});
        }
      }
    }
    nameBlocks.clear();
    std::vector<std::vector<char>> pinned(pages_.size());
    for (std::size_t i = 0; i < pages_.size(); ++i) pinned[i].assign(blocks_[i].blocks.size(), 0);
    ChromeChoice choice = ChooseChrome(blocks_, plan_.contentsPage, plan_.keepChrome, &pinned);
    for (bool changed = true; changed;) {
      changed = false;
      for (std::size_t i = 0; i < pages_.size(); ++i)
        for (const BlockJump& jump : blockJumps[i]) {
          if (jump.from != html::BodyBlock::kNone && choice.remove[i][jump.from]) continue;
          if (!choice.remove[jump.page][jump.block] || pinned[jump.page][jump.block]) continue;
          pinned[jump.page][jump.block] = 1;
          changed = true;
        }
      if (changed) choice = ChooseChrome(blocks_, plan_.contentsPage, plan_.keepChrome, &pinned);
    }
    remove_ = std::move(choice.remove);
    std::vector<std::vector<PlaceholderPlace>>().swap(places_);
  }

  const MergePlan& plan_;
  const unsigned threads_;  ///< that finish the bodies once every page is in
  const ResolvePlan& resolve_;
  MergedDocument& document_;
  MergeReport& report_;
  std::vector<std::unordered_set<std::string>> anchors_;
  std::vector<std::size_t> anchorPieces_;
  std::vector<FragmentJump> jumps_;
  std::vector<Page> pages_;
  std::vector<std::size_t> added_;  ///< the pages the document took, in order
  std::vector<html::BodyBlocks> blocks_;
  std::vector<std::vector<PlaceholderPlace>> places_;  ///< with blocks_: where each body's placeholders stand
  std::vector<std::vector<char>> remove_;              ///< with blocks_: the chrome blocks each body loses
  std::size_t taking_ = 0;
  std::size_t piecesBefore_ = 0;
};

// A page's recipe in the resolving merge: the first keeps its title, the contents page its own navigation links.
PageRecipe PlannedRecipe(const MergePlan& plan, bool first, bool contentsPage) {
  PageRecipe recipe =
      ResolvingPageRecipe({.first = first, .contentsPage = contentsPage, .countImages = plan.embedResources});
  recipe.findBlocks = plan.findBlocks;
  return recipe;
}

// The pages the following reads, loaded on the thread that read them from the parse the following made, each
// link to a file that may become a page written for a provisional page; once the plan is fixed, each page it turned
// out as guessed goes to the plan as loaded, and the others are loaded again. So a followed page is parsed once.
// The contents page, parsed before, is loaded so too, beside the following.
class EarlyPages final {
 public:
  explicit EarlyPages(const MergePlan& plan)
      : plan_(plan), numbers_(*plan.resolve, [&plan](const std::string& path) {
          return IsHtmlPagePath(path) && plan.resolve->files().Of(path) == FileKinds::Kind::File &&
                 plan.scope->MayRead(path, ManualScope::Use::Page);
        }) {}

  ~EarlyPages() { JoinContents(); }
  EarlyPages(const EarlyPages&) = delete;
  EarlyPages& operator=(const EarlyPages&) = delete;

  PageRead Hook() {
    return [this](const std::string& path, const std::shared_ptr<const PageFile>& file) {
      LoadedPage page = LoadPage(Task(path, file, false));
      const std::lock_guard<std::mutex> lock(mutex_);
      loaded_.insert_or_assign(path, std::move(page));
    };
  }

  // Loads the contents page (`path` as the run reads it) on a thread of its own while the following goes on: a
  // large one (Python's is 2.5 MB) would otherwise be loaded alone after it. Left to the plan when no thread starts.
  void LoadContents(const std::string& path, const std::shared_ptr<const PageFile>& file) {
    try {
      contentsThread_ = StartThread([this, task = Task(path, file, true)] {
        try {
          contents_ = LoadPage(task);
        } catch (...) {
          // Out of memory: the plan loads it, and meets the failure there.
        }
      });
    } catch (const std::system_error&) {
    }
  }

  // Gives each planned page loaded early, as the plan's tasks would have loaded it, to the plan.
  void HandOver(MergePlan& plan) {
    JoinContents();
    const ProvisionalPages::Settled settled = numbers_.Settle();
    for (std::size_t i = 0; i < plan.pages.size(); ++i) {
      LoadedPage* page = nullptr;
      if (i == 0) {
        if (contents_) page = &*contents_;
      } else if (const auto at = loaded_.find(plan.pages[i].path); at != loaded_.end()) {
        page = &at->second;
      }
      if (page == nullptr || !SettleLinks(page->resolved, settled, *plan.resolve, i)) continue;
      plan.pages[i].loaded = std::make_shared<LoadedPage>(std::move(*page));
    }
    loaded_.clear();
    contents_.reset();
  }

 private:
  // The task the plan gives the page, but for the provisional pages. The contents page is the plan's first, and a
  // followed page's path is absolute: it is its own sheets' folder.
  PageTask Task(const std::string& path, const std::shared_ptr<const PageFile>& file, bool contentsPage) {
    PlannedPage page;
    page.path = path;
    page.recipe = PlannedRecipe(plan_, contentsPage, contentsPage);
    page.text = file;
    PageTask task = PlannedTask(plan_, page, 0, SheetFolderOf(path, ""));
    task.provisional = &numbers_;
    return task;
  }

  void JoinContents() {
    if (contentsThread_.joinable()) contentsThread_.join();
  }

  const MergePlan& plan_;
  ProvisionalPages numbers_;
  std::mutex mutex_;
  std::unordered_map<std::string, LoadedPage> loaded_;  ///< by path as read
  std::optional<LoadedPage> contents_;
  std::thread contentsThread_;
};

}  // namespace

void PlanResolvingPages(const MergeRequest& request, const FollowOption& followAsked, const MergeTuning& tuning,
                        const PlanHooks& hooks, MergePlan& plan) {
  const bool toc = request.mode == MergeMode::TableOfContents;
  plan.pageBlocksFromBytes = tuning.pageBlocksFromBytes;
  FollowOption follow = followAsked;
  follow.throughChrome = follow.throughChrome || plan.keepChrome;
  plan.resolve = std::make_shared<ResolvePlan>(FolderOf(AbsoluteNormal(request.outputPath)));
  ResolvePlan& resolve = *plan.resolve;

  // The files as the run reads and names them; a listed file is read under the name it was given.
  std::vector<std::string> readPaths;
  std::optional<EarlyPages> early;
  if (toc) {
    // Read once and parsed once: the following, the contents page's links and its page in the merged file all
    // take this text and this document.
    const std::shared_ptr<PageFile> contents = ReadPageFile(request.contentsPath);
    plan.contentsText = contents;
    if (!contents->opened) {
      const ReadFailure& failure = contents->failure;
      plan.problems.push_back({request.contentsPath,
                               failure.tooLarge ? FileProblem::Kind::TooLarge : FileProblem::Kind::CannotOpen,
                               failure.reason});
      plan.refusal = "the contents page cannot be read";
      return;
    }
    auto parsed = std::make_shared<html::ParseResult>(html::ParseHtmlText(contents->text));
    // The contents page's own links are taken as its bytes spell them; the following and the page's load, like
    // every page's, read it in UTF-8.
    std::vector<html::LinkElement> links;
    if (parsed->document) {
      links = parsed->document->Links();
      parsed->document->AnswerInUtf8();
    }
    contents->parsed = parsed;
    // Followed pages come in reading order, which a contents page listing only the top levels does not give; the
    // contents page's own pages that the following did not reach come after them.
    if (follow.mode != FollowMode::None) {
      const StartPage start{contents->text, parsed.get()};
      // The Next chain's pages are loaded as they are read, and the contents page meanwhile; when embedding, after
      // the plan, which makes the store of the files they show.
      PageRead pageRead;
      if (follow.mode == FollowMode::Next && tuning.loadWhileFollowing && !plan.embedResources) {
        pageRead = early.emplace(plan).Hook();
        if (tuning.loaderThreads != 1 && UsableCores() > 1) early->LoadContents(request.contentsPath, contents);
      }
      const DiscoveredPages found =
          DiscoverPages(request.contentsPath, follow, hooks.pagesFound, tuning.maxFollowedPages, {}, plan.scope.get(),
                        &start, request.pageFilter, tuning.loaderThreads, pageRead);
      for (const std::string& page : found.pages) resolve.AddPage(page);
      plan.outsideManual = found.outside;
      plan.pagesFollowed = found.pages.size();
      if (found.truncated) plan.followLimitReached = std::max<std::size_t>(tuning.maxFollowedPages, 1);
    }
    AddContentsPages(request.contentsPath, links, plan, request.pageFilter, plan.keepChrome);
    readPaths = resolve.pages();
    readPaths.front() = request.contentsPath;
  } else {
    for (const std::string& file : request.inputFiles)
      if (resolve.AddPage(AbsoluteNormal(file)) == readPaths.size()) readPaths.push_back(file);
  }
  resolve.AssignPrefixes();
  for (std::size_t i = 0; i < readPaths.size(); ++i) {
    const bool contentsPage = toc && i == 0;
    // Every page brings its sheets and scripts: a page in a subfolder links its own, and a page's menu or formulas
    // need the scripts that build them.
    plan.steps.push_back(i);
    plan.pages.push_back({.path = readPaths[i],
                          .recipe = PlannedRecipe(plan, i == 0, contentsPage),
                          .use = {.title = i == 0, .headParts = true, .separator = !contentsPage},
                          .text = contentsPage ? plan.contentsText : nullptr});
  }
  if (early) early->HandOver(plan);
  plan.reportedSteps = toc ? readPaths.size() : request.inputFiles.size();
  if (toc) plan.contentsPage = 0;
}

std::unique_ptr<BodyPassRunner> MakePageAnchorPasses(const MergePlan& plan, MergedDocument& document,
                                                     unsigned threads) {
  return std::make_unique<PageAnchorPasses>(plan, document, threads);
}

MergeReport MergeResolving(const MergeJob& job) { return RunMergeRoute(job, MergeRoute::Resolving); }

}  // namespace kestrane
