#include "engine/multi_file_merge.h"

#include "engine/chunked_text.h"
#include "engine/document_assembly.h"
#include "engine/page_cleanup.h"
#include "engine/page_loader.h"
#include "engine/paths.h"
#include "engine/script_harvest.h"
#include "engine/style_harvest.h"

namespace kestrane {

MergeReport MergeFileList(const MergeJob& job, const std::string& outputPath) {
  MergeReport report;
  report.outputPath = outputPath;

  StyleHarvest styles;
  styles.mode = MergeMode::MultiFile;
  DeriveCssFileName(styles, outputPath);
  ScriptHarvest scripts;
  scripts.mode = MergeMode::MultiFile;

  const std::size_t total = job.inputFiles.size();
  std::vector<PageTask> tasks;
  for (std::size_t i = 0; i < total; ++i)
    tasks.push_back({job.inputFiles[i], PageTask::Cleanup::LinksAndRules, i == 0, true});
  PageLoader loader(std::move(tasks), job.loaderThreads);

  ChunkedText mergedBody(job.chunkBytes);
  std::string documentTitle;
  std::string pageFolder;
  for (std::size_t i = 0; i < total; ++i) {
    PostProgress(job, total, i);
    const std::string& path = job.inputFiles[i];
    LoadedPage page = loader.Take(i);
    if (!page.opened) report.problems.push_back({path, FileProblem::Kind::CannotOpen});
    if (path.find(kPathSeparator) != std::string::npos) pageFolder = FolderOf(path);
    if (!page.parsed) {
      report.problems.push_back({path, FileProblem::Kind::CannotParse});
      continue;
    }
    if (i == 0) documentTitle = page.title;
    HarvestStyleSheets(page.styleSheets, pageFolder, job, styles);
    HarvestScripts(page.scripts, scripts);
    if (page.hasBody) {
      mergedBody.Append(page.body);
      mergedBody.Append(PageSeparator);
    }
  }
  report.steps = total;
  report.pages = total;
  RemoveEmptySeparators(mergedBody);

  std::vector<std::string> filesRead = job.inputFiles;
  filesRead.push_back(outputPath);
  FinishDocument(outputPath, AssembleHead(job, documentTitle, styles, scripts, filesRead), mergedBody, report);
  return report;
}

}  // namespace kestrane
