#include "engine/run/merge_run.h"

#include "engine/platform/paths.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "engine/document/merged_document.h"
#include "engine/load/link_rewriter.h"
#include "engine/load/page_loader.h"
#include "engine/load/resource_embedding.h"
#include "engine/run/multi_file_merge.h"
#include "engine/run/resolving_merge.h"
#include "engine/run/toc_merge.h"

namespace kestrane {

namespace {

/// No passes: the pages are only joined.
class NoPasses final : public BodyPassRunner {
 public:
  std::optional<std::string> BeforeStep(std::size_t, std::size_t) override { return std::nullopt; }
  std::optional<std::string> BeforePage(std::size_t, std::size_t) override { return std::nullopt; }
  void PageTaken(std::size_t, LoadedPage&) override {}
  void PageAdded(LoadedPage&, bool) override {}
  void AfterPages() override {}
};

std::unique_ptr<BodyPassRunner> MakePasses(const MergeJob& job, MergePlan& plan, MergedDocument& document) {
  switch (plan.passes) {
    case PassKind::ContentsLinks:
      return MakeContentsLinkPasses(job.tuning, plan, document);
    case PassKind::PageAnchors:
      return MakePageAnchorPasses(plan, document, job.tuning.loaderThreads);
    case PassKind::None:
      break;
  }
  return std::make_unique<NoPasses>();
}

// The plan's tasks with what the run gives them: the indexed body's chunks and names, and the resources to embed.
std::vector<PageTask> LoaderTasks(const MergeJob& job, MergePlan& plan, MergedDocument& document,
                                  EmbeddedResources* embed) {
  std::vector<PageTask> tasks = PlannedTasks(plan);
  if (plan.body == BodyKind::IndexedText) {
    // The pages come cut and indexed for the body, with the names its passes look for found in them.
    ChunkedText& body = document.body();
    body.TrackNames(std::move(plan.trackedNames));
    for (PageTask& task : tasks) {
      task.prepareChunkBytes = job.tuning.chunkBytes;
      task.prepareNames = body.nameFinder();
      task.prepareStore = body.preparedStore();
    }
  }
  for (PageTask& task : tasks) task.embed = embed;
  return tasks;
}

// The resolving merge's head: the sheets' addresses rewritten from the output folder, the head's links and
// scripts rebased (or put in, when embedding), and the resources to embed.
void ResolveHeadParts(const MergePlan& plan, MergedDocument& document, EmbeddedResources* embed) {
  if (plan.head.rewriteSheetAddresses) {
    const ResolvePlan& resolve = *plan.resolve;
    document.ResolveStyleSheets([&resolve, embed](std::string_view css, const std::string& baseFolder) {
      return PageLinkRewriter::RewriteCssUrls(css, AbsoluteNormal(baseFolder), resolve, embed);
    });
  }
  if (plan.head.distinctParts) {
    const ResolvePlan& resolve = *plan.resolve;
    std::function<std::optional<std::string>(const std::string&)> scriptText;
    if (embed != nullptr) scriptText = [embed](const std::string& path) { return embed->ScriptText(path); };
    document.ResolveHeadAddresses(
        [&resolve, embed](std::string_view href, const std::string& baseFolder) {
          return PageLinkRewriter::RewriteHeadAddress(href, AbsoluteNormal(baseFolder), resolve, embed);
        },
        std::move(scriptText));
  }
  document.EmbedResources(embed);
}

// The plan's steps in order, each page taken from the loader as its step comes; the report of a run the passes
// stopped, or nothing once every step is done.
std::optional<MergeReport> RunSteps(const MergeJob& job, const MergePlan& plan, PageLoader& loader,
                                    BodyPassRunner& passes, MergedDocument& document) {
  MergeReport& report = document.report();
  std::size_t taken = 0;
  for (std::size_t i = 0; i < plan.steps.size(); ++i) {
    const std::size_t index = plan.steps[i];
    const bool takesPage = index != MergePlan::kNoPage;
    ReportStep(job, i, plan.steps.size(), takesPage ? std::string_view(plan.pages[index].path) : std::string_view());
    std::optional<std::string> refusal = passes.BeforeStep(i, taken);
    if (!refusal && takesPage) refusal = passes.BeforePage(i, index);
    if (refusal) {
      report.steps = i + 1;
      report.pages = taken;
      return document.Abandon(std::move(*refusal));
    }
    if (!takesPage) continue;
    LoadedPage page = loader.Take(taken++);
    passes.PageTaken(index, page);
    const bool added = document.AddPage(page, plan.pages[index].path, plan.pages[index].use);
    passes.PageAdded(page, added);
  }
  passes.AfterPages();
  report.steps = plan.reportedSteps;
  report.pages = taken;
  return std::nullopt;
}

}  // namespace

MergePlan PlanMerge(const MergeRequest& request, const MergeTuning& tuning, const PlanHooks& hooks) {
  return PlanMerge(request, tuning, RouteOf(request), hooks);
}

MergePlan PlanMerge(const MergeRequest& request, const MergeTuning& tuning, MergeRoute route, const PlanHooks& hooks) {
  MergePlan plan;
  plan.route = route;
  plan.scope = std::make_shared<ManualScope>(ManualFolders(request));
  plan.head.harvest = request.mode;
  plan.head.cssMode = request.cssMode;
  plan.head.pageBreakStyle = request.pageBreaks;
  switch (route) {
    case MergeRoute::Contents:
      plan.body = BodyKind::IndexedText;
      plan.passes = PassKind::ContentsLinks;
      PlanContentsPages(request.contentsPath, hooks, plan);
      break;
    case MergeRoute::FileList:
      // Each page comes cleaned whole: the merge only joins them and gathers their heads, and can write them to
      // the file as they come, under the head as it stood after the first page, when the sheets go into the head.
      if (request.cssMode == CssMode::Internal) plan.write = WritePolicy::AsPagesCome;
      PlanListedPages(request.inputFiles, plan);
      break;
    case MergeRoute::Resolving: {
      plan.resolveLinks = true;
      plan.embedResources = request.embedResources;
      plan.pageBreaks = request.pageBreaks;
      plan.passes = PassKind::PageAnchors;
      plan.keepChrome = request.keepChrome;
      if (!request.removeSelectors.empty()) {
        auto selectors = std::make_shared<std::vector<html::ElementSelector>>();
        for (const std::string& text : request.removeSelectors) {
          std::string error;
          std::optional<html::ElementSelector> selector = html::ParseElementSelector(text, &error);
          if (!selector) {
            plan.refusal = "the selector \"" + text + "\" cannot be read: " + error;
            return plan;
          }
          selectors->push_back(std::move(*selector));
        }
        plan.removeSelectors = std::move(selectors);
      }
      plan.findBlocks = !plan.keepChrome || plan.removeSelectors != nullptr;
      // The sheets go inline when embedding: no CSS file is written.
      if (request.embedResources) plan.head.cssMode = CssMode::Internal;
      plan.head.sheetsInUtf8 = plan.head.rewriteSheetAddresses = plan.head.distinctParts = true;
      const FollowOption follow =
          request.mode == MergeMode::TableOfContents ? request.follow : FollowOption{FollowMode::None, 1};
      PlanResolvingPages(request, follow, tuning, hooks, plan);
      break;
    }
  }
  return plan;
}

MergeReport RunMergeRoute(const MergeJob& job, MergeRoute route) {
  // What the loader's threads work with outlives them: the loader goes first.
  MergePlan plan;
  std::unique_ptr<EmbeddedResources> embedded;
  // The plain contents merge parses its contents page while the other cores load the pages a quick read of it finds.
  std::unique_ptr<PageLoader> loader;
  PlanHooks hooks;
  hooks.pagesFound = [&job](std::size_t count) {
    if (job.observer != nullptr) job.observer->PagesFound(count);
  };
  hooks.guessedPages = [&](std::vector<PageTask> guessed) {
    loader = std::make_unique<PageLoader>(std::move(guessed), job.tuning.loaderThreads, true);
  };
  plan = PlanMerge(job.request, job.tuning, route, hooks);

  MergedDocument document(job, plan);
  MergeReport& report = document.report();
  if (!plan.refusal.empty()) {
    report.problems.insert(report.problems.end(), plan.problems.begin(), plan.problems.end());
    return document.Abandon(std::move(plan.refusal));
  }
  for (const std::string& page : plan.outsideManual) document.NoteOutsideManual(page);
  report.followLimitReached = plan.followLimitReached;
  report.linksOnlyResolvingLands = plan.linksOnlyResolvingLands;
  report.pagesFollowed = plan.pagesFollowed;

  // Made before the loader, whose threads fill it in.
  if (plan.embedResources)
    embedded = std::make_unique<EmbeddedResources>(plan.resolve->files(), AbsoluteNormal(job.request.outputPath),
                                                   document.scope(), job.tuning.maxEmbeddedDataBytes);
  EmbeddedResources* const embed = embedded.get();
  std::vector<PageTask> tasks = LoaderTasks(job, plan, document, embed);
  if (loader)
    loader->Revise(std::move(tasks));
  else
    loader = std::make_unique<PageLoader>(std::move(tasks), job.tuning.loaderThreads);
  ResolveHeadParts(plan, document, embed);
  // The lead page goes in while the pages load.
  if (plan.leadPage) document.AddPage(*plan.leadPage, plan.leadPath, plan.leadUse);
  const std::unique_ptr<BodyPassRunner> passes = MakePasses(job, plan, document);

  if (std::optional<MergeReport> abandoned = RunSteps(job, plan, *loader, *passes, document))
    return std::move(*abandoned);
  return document.Finish();
}

}  // namespace kestrane
