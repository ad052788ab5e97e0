#include "tests/engine/reference_merge.h"

#include <unordered_set>

#include "engine/document_assembly.h"
#include "engine/html/document.h"
#include "engine/page_cleanup.h"
#include "engine/paths.h"
#include "engine/script_harvest.h"
#include "engine/style_harvest.h"
#include "engine/text_file.h"
#include "engine/text_pass.h"

// The merges done the plain way: one document at a time, every pass over one string. Slow on large manuals, and
// easy to check against the rules; the engine's drivers must write the very same bytes.

namespace kestrane::testing {

namespace {

constexpr std::string_view kBlankPrefix = "about:blank";

std::string PageNameOf(const std::string& href) {
  if (href.starts_with(kBlankPrefix)) return href.substr(kBlankPrefix.size());
  return href;
}

}  // namespace

MergeReport ReferenceMergeFileList(const MergeJob& job, const std::string& outputPath) {
  MergeReport report;
  report.outputPath = outputPath;

  StyleHarvest styles;
  styles.mode = MergeMode::MultiFile;
  DeriveCssFileName(styles, outputPath);
  ScriptHarvest scripts;
  scripts.mode = MergeMode::MultiFile;

  std::string mergedBody;
  std::string documentTitle;
  std::string pageFolder;
  const std::size_t total = job.inputFiles.size();
  for (std::size_t i = 0; i < total; ++i) {
    PostProgress(job, total, i);
    const std::string& path = job.inputFiles[i];
    std::optional<std::string> pageText = ReadTextFile(path);
    if (!pageText) {
      report.problems.push_back({path, FileProblem::Kind::CannotOpen});
      pageText.emplace();
    }
    if (path.find(kPathSeparator) != std::string::npos) pageFolder = FolderOf(path);

    html::ParseResult parsed = html::ParseHtmlText(*pageText);
    if (!parsed.document) {
      report.problems.push_back({path, FileProblem::Kind::CannotParse});
      continue;
    }
    const html::HtmlDocument& page = *parsed.document;
    if (i == 0) documentTitle = page.Title();
    HarvestStyleSheets(page.StyleSheets(), pageFolder, job, styles);
    HarvestScripts(page.Scripts(), scripts);
    if (page.HasBody()) {
      std::string pageBody = page.BodyInnerHtml();
      RemoveNavigationLinks(page.Links(), pageBody, NavigationMarkers);
      RemoveRules(pageBody);
      pageBody += PageSeparator;
      mergedBody += pageBody;
    }
  }
  report.steps = total;
  report.pages = total;
  RemoveEmptySeparators(mergedBody);

  std::vector<std::string> filesRead = job.inputFiles;
  filesRead.push_back(outputPath);
  std::string mergedDocument =
      FinalCleanup(AssembleDocument(job, documentTitle, styles, scripts, mergedBody, filesRead));
  report.written = WriteOutputFile(outputPath, mergedDocument);
  if (report.written) report.bytesWritten = mergedDocument.size();
  return report;
}


MergeReport ReferenceMergeFromToc(const MergeJob& job, const std::string& tocPath, const std::string& outputPath) {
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
  std::string mergedBody;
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
      mergedBody = tocPage.BodyInnerHtml();
      const std::vector<html::LinkElement> links = tocPage.Links();
      std::unordered_set<std::string> pageNames;
      for (std::size_t i = 0; i < links.size(); ++i) {
        PostProgress(job, links.size(), i);
        const std::string& linkMarkup = links[i].outerHtml;
        std::string pageName = PageNameOf(links[i].href);
        if (IsNavigationLink(linkMarkup, TocNavigationMarkers)) {
          RemoveAll(mergedBody, linkMarkup);
          // The link may already point at an anchor, when its page was taken by an earlier link.
          std::string rewritten = linkMarkup;
          ReplaceAll(rewritten, pageName, "#" + pageName);
          RemoveAll(mergedBody, rewritten);
          continue;
        }
        if (!pageNames.insert(pageName).second) continue;

        ReplaceAll(mergedBody, pageName, "#" + pageName);
        mergedBody += "\n<a name=\"";
        mergedBody += EscapeDoubleQuotes(pageName);
        mergedBody += "\"></a>";

        const std::string pagePath = JoinPath(tocFolder, pageName);
        std::optional<std::string> pageText = ReadTextFile(pagePath);
        if (pageText) {
          filesRead.push_back(pagePath);
        } else {
          report.problems.push_back({pagePath, FileProblem::Kind::CannotOpen});
          pageText.emplace();
        }
        html::ParseResult parsed = html::ParseHtmlText(*pageText);
        if (!parsed.document) {
          report.problems.push_back({pagePath, FileProblem::Kind::CannotParse});
          continue;
        }
        const html::HtmlDocument& page = *parsed.document;
        if (!page.HasBody()) continue;
        std::string pageBody = page.BodyInnerHtml();
        RemoveRules(pageBody);
        mergedBody += pageBody;
        mergedBody += PageSeparator;
        RemoveNavigationLinks(page.Links(), mergedBody, NavigationMarkers);
      }
      report.steps = links.size();
      report.pages = pageNames.size();
    }
  }
  RemoveEmptySeparators(mergedBody);

  std::string mergedDocument =
      FinalCleanup(AssembleDocument(job, documentTitle, styles, scripts, mergedBody, filesRead));
  report.written = WriteOutputFile(outputPath, mergedDocument);
  if (report.written) report.bytesWritten = mergedDocument.size();
  return report;
}

}  // namespace kestrane::testing
