#include "engine/multi_file_merge.h"

#include "engine/chunked_text.h"
#include "engine/document_assembly.h"
#include "engine/output_encoding.h"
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
    tasks.push_back({job.inputFiles[i], PageTask::Cleanup::LinksAndRules, true, i == 0, true});
  PageLoader loader(std::move(tasks), job.loaderThreads);

  ChunkedText mergedBody(job.chunkBytes);
  DocumentInfo info;
  OutputEncoding encoding;
  std::string pageFolder;
  for (std::size_t i = 0; i < total; ++i) {
    PostProgress(job, total, i);
    const std::string& path = job.inputFiles[i];
    LoadedPage page = loader.Take(i);
    if (!page.opened) report.problems.push_back({path, FileProblem::Kind::CannotOpen, page.readError});
    if (path.find(kPathSeparator) != std::string::npos) pageFolder = FolderOf(path);
    if (!page.parsed) {
      report.problems.push_back({path, FileProblem::Kind::CannotParse, "too deep to parse"});
      continue;
    }
    if (encoding.Meet(page.encoding)) {
      if (encoding.gatheredWindows1252()) {
        ConvertToUtf8(mergedBody);
        ConvertToUtf8(info.title);
        ConvertToUtf8(info.doctype);
        ConvertToUtf8(scripts);
      }
      ConvertToUtf8(styles, encoding.gatheredWindows1252());
    }
    const bool convert = encoding.MustConvert(page.encoding);
    if (convert) ConvertToUtf8(page);
    if (i == 0) {
      info.title = std::move(page.title);
      info.doctype = std::move(page.doctype);
    }
    HarvestStyleSheets(page.styleSheets, pageFolder, job, styles, encoding.mixed());
    HarvestScripts(page.scripts, scripts);
    if (page.hasBody) {
      mergedBody.Append(page.body);
      mergedBody.Append(PageSeparator);
    }
  }
  report.steps = total;
  report.pages = total;
  info.encoding = encoding.encoding();

  std::vector<std::string> filesRead = job.inputFiles;
  filesRead.insert(filesRead.end(), styles.sheetFilesRead.begin(), styles.sheetFilesRead.end());
  std::vector<std::string> notToReplace = filesRead;
  notToReplace.push_back(outputPath);
  std::string head = AssembleHead(job, info, styles, scripts, notToReplace);
  report.problems.insert(report.problems.end(), styles.problems.begin(), styles.problems.end());
  FinishDocument(job, outputPath, filesRead, std::move(head), mergedBody, styles, report);
  return report;
}

}  // namespace kestrane
