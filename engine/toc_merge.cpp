#include "engine/toc_merge.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "engine/chunked_text.h"
#include "engine/document_assembly.h"
#include "engine/html/document.h"
#include "engine/output_encoding.h"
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

bool IsAsciiText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool IsHtmlPagePath(std::string_view path) {
  const std::string name = FileNameOf(path);
  std::string lower;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  for (char c : std::string_view(name).substr(dot)) lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  constexpr std::array<std::string_view, 4> kPageExtensions = {".htm", ".html", ".xhtml", ".shtml"};
  return std::find(kPageExtensions.begin(), kPageExtensions.end(), lower) != kPageExtensions.end();
}

std::uint64_t MergedTextLimit(const MergeJob& job, std::uint64_t bytesRead) {
  return 8 * bytesRead + job.growthAllowanceBytes;
}

MergeReport MergeFromToc(const MergeJob& job, const std::string& tocPath, const std::string& outputPath) {
  MergeReport report;
  report.outputPath = outputPath;

  StyleHarvest styles;
  styles.mode = MergeMode::TableOfContents;
  DeriveCssFileName(styles, outputPath);
  ScriptHarvest scripts;
  scripts.mode = MergeMode::TableOfContents;

  std::string readError;
  std::optional<std::string> tocText = ReadTextFile(tocPath, &readError);
  if (!tocText) {
    report.problems.push_back({tocPath, FileProblem::Kind::CannotOpen, readError});
    report.writeError = "the contents page cannot be read";
    return report;
  }
  std::uint64_t bytesRead = tocText->size();
  const std::string tocFolder = FolderOf(tocPath);
  std::vector<std::string> filesRead = {tocPath};

  DocumentInfo info;
  OutputEncoding encoding;
  ChunkedText mergedBody(job.chunkBytes);
  std::vector<LinkStep> steps;
  {
    const bool ascii = IsAsciiText(*tocText);
    html::ParseResult toc = html::ParseHtmlText(*tocText);
    tocText.reset();
    if (!toc.document) {
      report.problems.push_back({tocPath, FileProblem::Kind::CannotParse, "too deep to parse"});
    } else {
      const html::HtmlDocument& tocPage = *toc.document;
      if (!ascii) encoding.Meet(tocPage.encoding());
      info.title = tocPage.Title();
      info.doctype = tocPage.Doctype();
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
    std::string path = JoinPath(tocFolder, step.pageName);
    const bool read = IsHtmlPagePath(path);
    tasks.push_back({std::move(path), PageTask::Cleanup::RulesOnly, read, false, false});
  }
  std::vector<std::string> pagePaths;
  std::vector<bool> pageRead;
  for (const PageTask& task : tasks) {
    pagePaths.push_back(task.path);
    pageRead.push_back(task.read);
  }
  PageLoader loader(std::move(tasks), job.loaderThreads);

  std::size_t taken = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    PostProgress(job, steps.size(), i);
    const LinkStep& step = steps[i];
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
    if (mergedBody.size() > MergedTextLimit(job, bytesRead)) {
      report.steps = i + 1;
      report.pages = taken;
      report.writeError = kGrowthRefusal;
      return report;
    }
    mergedBody.Append("\n<a name=\"" + EscapeDoubleQuotes(step.pageName) + "\"></a>");

    const std::string& pagePath = pagePaths[taken];
    const bool read = pageRead[taken];
    LoadedPage page = loader.Take(taken++);
    bytesRead += page.bytesRead;
    if (!read)
      report.problems.push_back({pagePath, FileProblem::Kind::NotHtmlPage, ""});
    else if (page.opened)
      filesRead.push_back(pagePath);
    else
      report.problems.push_back({pagePath, FileProblem::Kind::CannotOpen, page.readError});
    if (!page.parsed) {
      report.problems.push_back({pagePath, FileProblem::Kind::CannotParse, "too deep to parse"});
      continue;
    }
    if (encoding.Meet(page.encoding)) {
      if (encoding.gatheredWindows1252()) {
        ConvertToUtf8(mergedBody);
        ConvertToUtf8(info.title);
        ConvertToUtf8(info.doctype);
        ConvertToUtf8(scripts);
        for (LinkStep& later : steps) {
          ConvertToUtf8(later.markup);
          ConvertToUtf8(later.pageName);
        }
      }
      ConvertToUtf8(styles, encoding.gatheredWindows1252());
    }
    if (encoding.MustConvert(page.encoding)) ConvertToUtf8(page);
    if (!page.hasBody) continue;
    mergedBody.Append(page.body);
    mergedBody.Append(PageSeparator);
    for (const std::string& link : page.navigationLinks) mergedBody.ReplaceAll(link, kRemovedLinkMark);
  }
  report.steps = steps.size();
  report.pages = taken;
  info.encoding = encoding.encoding();

  filesRead.insert(filesRead.end(), styles.sheetFilesRead.begin(), styles.sheetFilesRead.end());
  std::vector<std::string> notToReplace = filesRead;
  notToReplace.push_back(outputPath);
  std::string head = AssembleHead(job, info, styles, scripts, notToReplace);
  report.problems.insert(report.problems.end(), styles.problems.begin(), styles.problems.end());
  FinishDocument(job, outputPath, filesRead, std::move(head), mergedBody, styles, report);
  return report;
}

}  // namespace kestrane
