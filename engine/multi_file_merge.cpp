#include "engine/multi_file_merge.h"

#include "engine/merged_document.h"
#include "engine/page_loader.h"

namespace kestrane {

MergeReport MergeFileList(const MergeJob& job) {
  const std::vector<std::string>& files = job.request.inputFiles;
  std::vector<PageTask> tasks;
  for (std::size_t i = 0; i < files.size(); ++i)
    tasks.push_back({files[i], PageTask::Cleanup::Whole, true, i == 0, true, false});
  PageLoader loader(std::move(tasks), job.tuning.loaderThreads);

  // Each page comes cleaned as a whole; the merge only joins them and gathers their heads.
  MergedDocument document(job, false);
  document.WriteAsPagesCome();
  for (std::size_t i = 0; i < files.size(); ++i) {
    ReportStep(job, i, files.size(), files[i]);
    LoadedPage page = loader.Take(i);
    document.AddPage(page, files[i], {i == 0, true, true});
  }
  document.report().steps = files.size();
  document.report().pages = files.size();
  return document.Finish();
}

}  // namespace kestrane
