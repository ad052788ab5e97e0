#include "engine/toc_merge.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "engine/ascii_case.h"
#include "engine/chunked_text.h"
#include "engine/html/document.h"
#include "engine/merged_document.h"
#include "engine/output_encoding.h"
#include "engine/page_cleanup.h"
#include "engine/page_loader.h"
#include "engine/paths.h"
#include "engine/script_harvest.h"
#include "engine/style_harvest.h"
#include "engine/text_pass.h"

namespace kestrane {

namespace {

constexpr std::string_view kBlankPrefix = "about:blank";

/// A link's target with a leading "about:blank" taken off once.
std::string PageNameOf(const std::string& href) {
  if (href.starts_with(kBlankPrefix)) return href.substr(kBlankPrefix.size());
  return href;
}

/// One link of the contents page, decided before any page is read.
struct LinkStep {
  std::string markup;
  std::string pageName;
  bool navigation = false;
  bool firstMention = false;  ///< the link takes a page; its task is the next one
};

}  // namespace

bool IsHtmlPagePath(std::string_view path) {
  const std::string name = FileNameOf(path);
  constexpr std::array<std::string_view, 4> kPageExtensions = {".htm", ".html", ".xhtml", ".shtml"};
  return std::any_of(kPageExtensions.begin(), kPageExtensions.end(),
                     [&](std::string_view extension) { return EndsWithIgnoringAsciiCase(name, extension); });
}

std::uint64_t MergedTextLimit(const MergeTuning& tuning, std::uint64_t bytesRead) {
  return 8 * bytesRead + tuning.growthAllowanceBytes;
}

MergeReport MergeFromToc(const MergeJob& job) {
  const std::string& tocPath = job.request.contentsPath;
  MergedDocument document(job, true);

  LoadedPage toc = LoadPage({tocPath, PageTask::Cleanup::None, true, true, true, true});
  if (!toc.opened) {
    document.report().problems.push_back({tocPath, FileProblem::Kind::CannotOpen, toc.readError});
    return document.Abandon("the contents page cannot be read");
  }
  const std::string tocFolder = FolderOf(tocPath);
  std::vector<LinkStep> steps;
  for (html::LinkElement& link : toc.links) {
    LinkStep& step = steps.emplace_back();
    step.pageName = PageNameOf(link.href);
    step.navigation = IsNavigationLink(link.outerHtml, TocNavigationMarkers);
    step.markup = std::move(link.outerHtml);
  }
  toc.links.clear();

  // Which pages the links take, and in what order, follows from the contents page alone, so they can be read
  // and parsed ahead while the passes run, and the names the passes look for found in them there.
  std::unordered_set<std::string> pageNames;
  std::vector<std::string> names;
  for (LinkStep& step : steps) {
    if (step.navigation || !pageNames.insert(step.pageName).second) continue;
    step.firstMention = true;
    names.push_back(step.pageName);
  }
  ChunkedText& mergedBody = document.body();
  mergedBody.TrackNames(std::move(names));
  std::vector<PageTask> tasks;
  for (const LinkStep& step : steps) {
    if (!step.firstMention) continue;
    std::string path = JoinPath(tocFolder, step.pageName);
    const bool read = IsHtmlPagePath(path);
    PageTask& task =
        tasks.emplace_back(PageTask{std::move(path), PageTask::Cleanup::RulesOnly, read, false, false, false});
    task.prepareChunkBytes = job.tuning.chunkBytes;
    task.prepareNames = mergedBody.nameFinder();
    task.prepareStore = mergedBody.preparedStore();
  }

  std::vector<std::string> pagePaths;
  for (const PageTask& task : tasks) pagePaths.push_back(task.path);
  PageLoader loader(std::move(tasks), job.tuning.loaderThreads);

  // The pages load while the contents page goes in.
  document.AddPage(toc, tocPath, {true, true, false});
  // The links keep the contents page's encoding; they follow the body when it turns to UTF-8.
  document.OnTurnToUtf8([&steps] {
    for (LinkStep& step : steps) {
      ConvertToUtf8(step.markup);
      ConvertToUtf8(step.pageName);
    }
  });

  std::size_t taken = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const LinkStep& step = steps[i];
    ReportStep(job, i, steps.size(), step.firstMention ? std::string_view(pagePaths[taken]) : std::string_view());
    if (step.navigation) {
      mergedBody.ReplaceAll(step.markup, kRemovedLinkMark);
      // The link may already point at an anchor, when its page was taken by an earlier link.
      std::string rewritten = step.markup;
      ReplaceAll(rewritten, step.pageName, "#" + step.pageName);
      mergedBody.ReplaceAll(rewritten, kRemovedLinkMark);
      continue;
    }
    if (!step.firstMention) continue;

    mergedBody.ReplaceAll(step.pageName, "#" + step.pageName);
    if (mergedBody.size() > MergedTextLimit(job.tuning, document.bytesRead())) {
      document.report().steps = i + 1;
      document.report().pages = taken;
      return document.Abandon(std::string(kGrowthRefusal));
    }
    mergedBody.Append("\n<a name=\"" + EscapeDoubleQuotes(step.pageName) + "\"></a>");

    const std::string& pagePath = pagePaths[taken];
    LoadedPage page = loader.Take(taken++);
    if (!document.AddPage(page, pagePath, {false, false, true})) continue;
    for (const std::string& link : page.navigationLinks) mergedBody.ReplaceAll(link, kRemovedLinkMark);
  }
  document.report().steps = steps.size();
  document.report().pages = taken;
  return document.Finish();
}

}  // namespace kestrane
