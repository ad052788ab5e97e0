#include "engine/resolving_merge.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "engine/html/document.h"
#include "engine/link_rewriter.h"
#include "engine/merged_document.h"
#include "engine/page_breaks.h"
#include "engine/page_cleanup.h"
#include "engine/page_discovery.h"
#include "engine/page_loader.h"
#include "engine/paths.h"
#include "engine/resolve_plan.h"
#include "engine/resource_embedding.h"
#include "engine/text_file.h"
#include "engine/toc_merge.h"

namespace kestrane {

namespace {

std::string AbsoluteNormal(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

// The pages a contents page takes: the distinct HTML files its links lead to, in order of first mention, after
// the contents page itself, those `filter` refuses left out. A link to a file that is not there takes none; it is
// reported with the page's links.
void AddContentsPages(const std::string& tocPath, ResolvePlan& plan, MergedDocument& document,
                      const std::function<bool(const std::string&)>& filter) {
  plan.AddPage(AbsoluteNormal(tocPath));
  const std::optional<std::string> text = ReadTextFile(tocPath, nullptr);
  if (!text) return;
  html::ParseResult parsed = html::ParseHtmlText(*text);
  if (!parsed.document) return;
  const std::string tocFolder = FolderOf(plan.pages().front());
  for (const html::LinkElement& link : parsed.document->Links()) {
    if (IsNavigationLink(link.outerHtml, ResolvingTocNavigationMarkers) ||
        IsNavigationImageLink(link.outerHtml, ResolvingTocNavigationMarkers))
      continue;
    LinkTarget target = ResolveHref(tocFolder, link.href);
    if (target.kind != LinkTarget::Kind::File) continue;
    FileKinds::Kind kind = plan.files().Of(target.file);
    if (kind == FileKinds::Kind::Folder) {
      target.file = JoinPath(target.file, "index.html");
      kind = plan.files().Of(target.file);
    }
    if (kind != FileKinds::Kind::File || !IsHtmlPagePath(target.file)) continue;
    // A page outside the manual is not read: its links stay links, rebased.
    if (plan.PageOf(target) != ResolvePlan::kNoPage) continue;
    if (filter && !filter(target.file)) continue;
    if (document.scope().MayRead(target.file, ManualScope::Use::Page))
      plan.AddPage(target.file);
    else
      document.NoteOutsideManual(target.file);
  }
}

}  // namespace

MergeReport MergeResolving(const MergeJob& job) {
  const MergeRequest& request = job.request;
  const bool toc = request.mode == MergeMode::TableOfContents;
  MergedDocument document(job, false);
  ResolvePlan plan(FolderOf(AbsoluteNormal(request.outputPath)));

  // The files as the run reads and names them; a listed file is read under the name it was given.
  std::vector<std::string> readPaths;
  if (toc) {
    ReadFailure failure;
    if (!ReadTextFile(request.contentsPath, &failure)) {
      document.report().problems.push_back(
          {request.contentsPath, failure.tooLarge ? FileProblem::Kind::TooLarge : FileProblem::Kind::CannotOpen,
           failure.reason});
      return document.Abandon("the contents page cannot be read");
    }
    // Followed pages come in reading order, which a contents page listing only the top levels does not give; the
    // contents page's own pages that the following did not reach come after them.
    if (request.follow.mode != FollowMode::None) {
      const DiscoveredPages found = DiscoverPages(
          request.contentsPath, request.follow,
          [&job](std::size_t count) {
            if (job.observer != nullptr) job.observer->PagesFound(count);
          },
          job.tuning.maxFollowedPages, {}, &document.scope(), request.pageFilter);
      for (const std::string& page : found.pages) plan.AddPage(page);
      for (const std::string& page : found.outside) document.NoteOutsideManual(page);
      document.report().pagesFollowed = found.pages.size();
      if (found.truncated) document.report().followLimitReached = std::max<std::size_t>(job.tuning.maxFollowedPages, 1);
    }
    AddContentsPages(request.contentsPath, plan, document, request.pageFilter);
    readPaths = plan.pages();
    readPaths.front() = request.contentsPath;
  } else {
    for (const std::string& file : request.inputFiles)
      if (plan.AddPage(AbsoluteNormal(file)) == readPaths.size()) readPaths.push_back(file);
  }
  plan.AssignPrefixes();
  const std::size_t pageCount = plan.pages().size();
  // Made before the loader, whose threads fill it in.
  std::optional<EmbeddedResources> embedded;
  if (request.embedResources)
    embedded.emplace(plan.files(), AbsoluteNormal(request.outputPath), document.scope(),
                     job.tuning.maxEmbeddedDataBytes);
  EmbeddedResources* const embed = embedded ? &*embedded : nullptr;

  std::vector<PageTask> tasks;
  for (std::size_t i = 0; i < pageCount; ++i) {
    PageTask task{readPaths[i], PageTask::Cleanup::Whole, true, i == 0, !toc || i == 0, false};
    task.resolve = &plan;
    task.resolvePage = i;
    task.contentsPage = toc && i == 0;
    task.embed = embed;
    tasks.push_back(std::move(task));
  }
  PageLoader loader(std::move(tasks), job.tuning.loaderThreads);
  document.ResolveStyleSheets([&plan, embed](std::string_view css, const std::string& baseFolder) {
    return PageLinkRewriter::RewriteCssUrls(css, AbsoluteNormal(baseFolder), plan, embed);
  });
  document.EmbedResources(embed);

  std::vector<std::unordered_set<std::string>> anchors(pageCount);
  std::vector<std::size_t> anchorPieces(pageCount);
  std::vector<FragmentJump> jumps;
  MergeReport& report = document.report();
  for (std::size_t i = 0; i < pageCount; ++i) {
    ReportStep(job, i, pageCount, readPaths[i]);
    // Each page starts with an anchor of its own, which links to the page (and to its missing ids) lead to; a
    // block, when print is to start the page on a new sheet.
    anchorPieces[i] = document.pieceCount();
    document.Append((i == 0 ? "" : "\n") + PageStartMarkup(plan.prefix(i), request.pageBreaks && i > 0));
    LoadedPage page = loader.Take(i);
    ResolvedLinks resolved = std::move(page.resolved);
    document.AddPage(page, readPaths[i], {i == 0, !toc || i == 0, !(toc && i == 0)});
    for (const std::string& id : resolved.startIds)
      if (anchors[i].insert(id).second)
        document.AppendToPiece(anchorPieces[i], AnchorMarkup(MergedId(plan.prefix(i), id)));
    anchors[i].insert(std::make_move_iterator(resolved.anchors.begin()),
                      std::make_move_iterator(resolved.anchors.end()));
    for (FragmentJump& jump : resolved.jumps) {
      jump.href.insert(0, readPaths[i] + "\n");  // the page that holds it, for the report
      jumps.push_back(std::move(jump));
    }
    report.linksResolved += resolved.pageJumps;
    report.resourcesRewritten += resolved.resources;
    report.localLinksKept += resolved.keptAsWritten;
    report.unresolvedLinks.insert(report.unresolvedLinks.end(), std::make_move_iterator(resolved.unresolved.begin()),
                                  std::make_move_iterator(resolved.unresolved.end()));
  }

  // A jump to an id its page does not have lands at the start of that page, through an anchor of that name, and is
  // reported; "#top" means the start of the page anyway.
  std::vector<std::unordered_set<std::string>> stubs(pageCount);
  for (const FragmentJump& jump : jumps) {
    if (anchors[jump.page].contains(jump.id)) {
      ++report.linksResolved;
      continue;
    }
    if (stubs[jump.page].insert(jump.id).second)
      document.AppendToPiece(anchorPieces[jump.page], AnchorMarkup(MergedId(plan.prefix(jump.page), jump.id)));
    if (jump.id == "top") continue;
    const std::size_t split = jump.href.find('\n');
    report.unresolvedLinks.push_back(
        {jump.href.substr(0, split), jump.href.substr(split + 1), "names no element of " + readPaths[jump.page]});
  }
  report.steps = toc ? pageCount : request.inputFiles.size();
  report.pages = pageCount;
  return document.Finish();
}

}  // namespace kestrane
