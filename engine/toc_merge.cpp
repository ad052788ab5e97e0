#include "engine/toc_merge.h"

#include <unordered_set>

#include "engine/chunked_text.h"
#include "engine/document_assembly.h"
#include "engine/html/document.h"
#include "engine/page_cleanup.h"
#include "engine/page_loader.h"
#include "engine/paths.h"
#include "engine/script_harvest.h"
#include "engine/style_harvest.h"
#include "engine/text_file.h"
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

MergeReport MergeFromToc(const MergeJob& job, const std::string& tocPath, const std::string& outputPath) {
  MergeReport report;
  report.outputPath = outputPath;

  StyleHarvest styles;
  styles.mode = MergeMode::TableOfContents;
  DeriveCssFileName(styles, outputPath);
  ScriptHarvest scripts;
  scripts.mode = MergeMode::TableOfContents;

  std::optional<std::string> tocText = ReadTextFile(tocPath);
  if (!tocText) {
    report.problems.push_back({tocPath, FileProblem::Kind::CannotOpen});
    return report;
  }
  const std::string tocFolder = FolderOf(tocPath);
  std::vector<std::string> filesRead = {tocPath, outputPath};

  std::string documentTitle;
  ChunkedText mergedBody(job.chunkBytes);
  std::vector<LinkStep> steps;
  {
    html::ParseResult toc = html::ParseHtmlText(*tocText);
    tocText.reset();
    if (!toc.document) {
      report.problems.push_back({tocPath, FileProblem::Kind::CannotParse});
    } else {
      const html::HtmlDocument& tocPage = *toc.document;
      documentTitle = tocPage.Title();
      HarvestStyleSheets(tocPage.StyleSheets(), tocFolder, job, styles);
      HarvestScripts(tocPage.Scripts(), scripts);
      if (tocPage.HasBody()) {
        mergedBody.Append(tocPage.BodyInnerHtml());
        for (html::LinkElement& link : tocPage.Links()) {
          LinkStep& step = steps.emplace_back();
          step.pageName = PageNameOf(link.href);
          step.navigation = IsNavigationLink(link.outerHtml, TocNavigationMarkers);
          step.markup = std::move(link.outerHtml);
        }
      }
    }
  }

  // Which pages the links take, and in what order, follows from the contents page alone, so they can be read
  // and parsed ahead while the passes run.
  std::unordered_set<std::string> pageNames;
  std::vector<PageTask> tasks;
  for (LinkStep& step : steps) {
    if (step.navigation || !pageNames.insert(step.pageName).second) continue;
    step.firstMention = true;
    tasks.push_back({JoinPath(tocFolder, step.pageName), PageTask::Cleanup::RulesOnly, false, false});
  }
  std::vector<std::string> pagePaths;
  for (const PageTask& task : tasks) pagePaths.push_back(task.path);
  PageLoader loader(std::move(tasks), job.loaderThreads);

  std::size_t taken = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    PostProgress(job, steps.size(), i);
    const LinkStep& step = steps[i];
    if (step.navigation) {
      mergedBody.RemoveAll(step.markup);
      // The link may already point at an anchor, when its page was taken by an earlier link.
      std::string rewritten = step.markup;
      ReplaceAll(rewritten, step.pageName, "#" + step.pageName);
      mergedBody.RemoveAll(rewritten);
      continue;
    }
    if (!step.firstMention) continue;

    mergedBody.ReplaceAll(step.pageName, "#" + step.pageName);
    mergedBody.Append("\n<a name=\"" + EscapeDoubleQuotes(step.pageName) + "\"></a>");

    const std::string& pagePath = pagePaths[taken];
    LoadedPage page = loader.Take(taken++);
    if (page.opened)
      filesRead.push_back(pagePath);
    else
      report.problems.push_back({pagePath, FileProblem::Kind::CannotOpen});
    if (!page.parsed) {
      report.problems.push_back({pagePath, FileProblem::Kind::CannotParse});
      continue;
    }
    if (!page.hasBody) continue;
    mergedBody.Append(page.body);
    mergedBody.Append(PageSeparator);
    for (const std::string& link : page.navigationLinks) mergedBody.RemoveAll(link);
  }
  report.steps = steps.size();
  report.pages = taken;
  RemoveEmptySeparators(mergedBody);

  FinishDocument(outputPath, AssembleHead(job, documentTitle, styles, scripts, filesRead), mergedBody, report);
  return report;
}

}  // namespace kestrane
