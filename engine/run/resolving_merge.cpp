#include "engine/run/resolving_merge.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "engine/document/merged_document.h"
#include "engine/document/page_breaks.h"
#include "engine/html/document.h"
#include "engine/job/resolve_plan.h"
#include "engine/load/link_rewriter.h"
#include "engine/load/page_cleanup.h"
#include "engine/load/page_loader.h"
#include "engine/load/resource_embedding.h"
#include "engine/load/text_file.h"
#include "engine/plan/page_discovery.h"
#include "engine/platform/paths.h"
#include "engine/run/merge_run.h"
#include "engine/run/toc_merge.h"

namespace kestrane {

namespace {

// The pages a contents page takes: the distinct HTML files its links lead to, in order of first mention, after
// the contents page itself, those `filter` refuses left out. A link to a file that is not there takes none; it is
// reported with the page's links.
void AddContentsPages(const std::string& tocPath, const std::string& text, MergePlan& plan,
                      const std::function<bool(const std::string&)>& filter) {
  ResolvePlan& resolve = *plan.resolve;
  resolve.AddPage(AbsoluteNormal(tocPath));
  html::ParseResult parsed = html::ParseHtmlText(text);
  if (!parsed.document) return;
  const std::string tocFolder = FolderOf(resolve.pages().front());
  for (const html::LinkElement& link : parsed.document->Links()) {
    if (IsNavigationLink(link.outerHtml, ResolvingTocNavigationMarkers) ||
        IsNavigationImageLink(link.outerHtml, ResolvingTocNavigationMarkers))
      continue;
    LinkTarget target = ResolveHref(tocFolder, link.href);
    if (target.kind != LinkTarget::Kind::File) continue;
    FileKinds::Kind kind = resolve.files().Of(target.file);
    if (kind == FileKinds::Kind::Folder) {
      target.file = JoinPath(target.file, "index.html");
      kind = resolve.files().Of(target.file);
    }
    if (kind != FileKinds::Kind::File || !IsHtmlPagePath(target.file)) continue;
    // A page outside the manual is not read: its links stay links, rebased.
    if (resolve.PageOf(target) != ResolvePlan::kNoPage) continue;
    if (filter && !filter(target.file)) continue;
    if (plan.scope->MayRead(target.file, ManualScope::Use::Page))
      resolve.AddPage(target.file);
    else
      plan.outsideManual.push_back(target.file);
  }
}

/// The resolving merge's passes: each page starts with an anchor of its own (a block, when print is to start the
/// page on a new sheet), which links to the page, and to ids it lacks, lead to.
class PageAnchorPasses final : public BodyPassRunner {
 public:
  PageAnchorPasses(const MergePlan& plan, MergedDocument& document)
      : plan_(plan),
        resolve_(*plan.resolve),
        document_(document),
        report_(document.report()),
        anchors_(plan.pages.size()),
        anchorPieces_(plan.pages.size()) {}

  std::optional<std::string> BeforeStep(std::size_t, std::size_t) override { return std::nullopt; }

  std::optional<std::string> BeforePage(std::size_t, std::size_t i) override {
    anchorPieces_[i] = document_.pieceCount();
    document_.Append((i == 0 ? "" : "\n") + PageStartMarkup(resolve_.prefix(i), plan_.pageBreaks && i > 0));
    return std::nullopt;
  }

  void PageTaken(std::size_t i, LoadedPage& page) override {
    ResolvedLinks resolved = std::move(page.resolved);
    for (const std::string& id : resolved.startIds)
      if (anchors_[i].insert(id).second)
        document_.AppendToPiece(anchorPieces_[i], AnchorMarkup(MergedId(resolve_.prefix(i), id)));
    anchors_[i].insert(std::make_move_iterator(resolved.anchors.begin()),
                       std::make_move_iterator(resolved.anchors.end()));
    for (FragmentJump& jump : resolved.jumps) {
      jump.href.insert(0, plan_.pages[i].path + "\n");  // the page that holds it, for the report
      jumps_.push_back(std::move(jump));
    }
    report_.linksResolved += resolved.pageJumps;
    report_.resourcesRewritten += resolved.resources;
    report_.localLinksKept += resolved.keptAsWritten;
    report_.unresolvedLinks.insert(report_.unresolvedLinks.end(), std::make_move_iterator(resolved.unresolved.begin()),
                                   std::make_move_iterator(resolved.unresolved.end()));
  }

  void PageAdded(LoadedPage&, bool) override {}

  void AfterPages() override {
    // A jump to an id its page does not have lands at the start of that page, through an anchor of that name, and
    // is reported; "#top" means the start of the page anyway.
    std::vector<std::unordered_set<std::string>> stubs(plan_.pages.size());
    for (const FragmentJump& jump : jumps_) {
      if (anchors_[jump.page].contains(jump.id)) {
        ++report_.linksResolved;
        continue;
      }
      if (stubs[jump.page].insert(jump.id).second)
        document_.AppendToPiece(anchorPieces_[jump.page], AnchorMarkup(MergedId(resolve_.prefix(jump.page), jump.id)));
      if (jump.id == "top") continue;
      const std::size_t split = jump.href.find('\n');
      report_.unresolvedLinks.push_back({jump.href.substr(0, split), jump.href.substr(split + 1),
                                         "names no element of " + plan_.pages[jump.page].path});
    }
  }

 private:
  const MergePlan& plan_;
  const ResolvePlan& resolve_;
  MergedDocument& document_;
  MergeReport& report_;
  std::vector<std::unordered_set<std::string>> anchors_;
  std::vector<std::size_t> anchorPieces_;
  std::vector<FragmentJump> jumps_;
};

}  // namespace

void PlanResolvingPages(const MergeRequest& request, const FollowOption& follow, const MergeTuning& tuning,
                        const PlanHooks& hooks, MergePlan& plan) {
  const bool toc = request.mode == MergeMode::TableOfContents;
  plan.resolve = std::make_shared<ResolvePlan>(FolderOf(AbsoluteNormal(request.outputPath)));
  ResolvePlan& resolve = *plan.resolve;

  // The files as the run reads and names them; a listed file is read under the name it was given.
  std::vector<std::string> readPaths;
  if (toc) {
    // Read once: the following, the contents page's links and its page in the merged file all take this text.
    plan.contentsText = ReadContentsPage(request.contentsPath);
    if (!plan.contentsText->opened) {
      const ReadFailure& failure = plan.contentsText->failure;
      plan.problems.push_back({request.contentsPath,
                               failure.tooLarge ? FileProblem::Kind::TooLarge : FileProblem::Kind::CannotOpen,
                               failure.reason});
      plan.refusal = "the contents page cannot be read";
      return;
    }
    // Followed pages come in reading order, which a contents page listing only the top levels does not give; the
    // contents page's own pages that the following did not reach come after them.
    if (follow.mode != FollowMode::None) {
      const DiscoveredPages found =
          DiscoverPages(request.contentsPath, follow, hooks.pagesFound, tuning.maxFollowedPages, {}, plan.scope.get(),
                        &plan.contentsText->text, request.pageFilter);
      for (const std::string& page : found.pages) resolve.AddPage(page);
      plan.outsideManual = found.outside;
      plan.pagesFollowed = found.pages.size();
      if (found.truncated) plan.followLimitReached = std::max<std::size_t>(tuning.maxFollowedPages, 1);
    }
    AddContentsPages(request.contentsPath, plan.contentsText->text, plan, request.pageFilter);
    readPaths = resolve.pages();
    readPaths.front() = request.contentsPath;
  } else {
    for (const std::string& file : request.inputFiles)
      if (resolve.AddPage(AbsoluteNormal(file)) == readPaths.size()) readPaths.push_back(file);
  }
  resolve.AssignPrefixes();
  for (std::size_t i = 0; i < readPaths.size(); ++i) {
    const bool contentsPage = toc && i == 0;
    const bool headParts = !toc || i == 0;
    plan.steps.push_back(i);
    plan.pages.push_back({readPaths[i],
                          ResolvingPageRecipe(i == 0, headParts, contentsPage, plan.embedResources),
                          {i == 0, headParts, !contentsPage}});
  }
  plan.reportedSteps = toc ? readPaths.size() : request.inputFiles.size();
}

std::unique_ptr<BodyPassRunner> MakePageAnchorPasses(const MergePlan& plan, MergedDocument& document) {
  return std::make_unique<PageAnchorPasses>(plan, document);
}

MergeReport MergeResolving(const MergeJob& job) { return RunMergeRoute(job, MergeRoute::Resolving); }

}  // namespace kestrane
