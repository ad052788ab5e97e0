#include "ui/merge_options.h"

#include <QDir>

#include <optional>
#include <utility>

#include "engine/run/path_checks.h"

namespace kestrane::ui {

void FillRequestOptions(const MergeOptions& options, MergeRequest& request) {
  request.cssMode = options.cssMode;
  request.resolveLinks = options.resolveLinks;
  if (request.mode == MergeMode::TableOfContents) request.follow = options.follow;
  request.pageBreaks = options.pageBreaks;
  request.embedResources = options.embedResources;
  request.rootFolder = options.rootFolder.toStdString();
  request.keepChrome = options.keepChrome;
  request.removeSelectors.clear();
  for (const QString& selector : options.removeSelectors.split(QLatin1Char(',')))
    if (!selector.trimmed().isEmpty()) request.removeSelectors.push_back(selector.trimmed().toStdString());
}

std::variant<MergeRequest, std::string> RequestFor(MergeMode mode, const QString& contentsPath,
                                                   const QString& outputPath, const QStringList& files,
                                                   const MergeOptions& options, const QString& folder) {
  const auto absolute = [&folder](const QString& path) {
    return (path.isEmpty() ? path : QDir(folder).absoluteFilePath(path)).toStdString();
  };
  MergeRequest request;
  request.mode = mode;
  request.contentsPath = absolute(contentsPath);
  request.outputPath = absolute(outputPath);
  for (const QString& file : files) request.inputFiles.push_back(absolute(file));
  std::optional<std::string> refusal = mode == MergeMode::TableOfContents
                                           ? CheckTocPaths(request.contentsPath, request.outputPath)
                                           : CheckListPaths(request.inputFiles, request.outputPath);
  if (!refusal) refusal = CheckRootFolder(options.rootFolder.toStdString());
  if (refusal) return std::move(*refusal);
  FillRequestOptions(options, request);
  return request;
}

}  // namespace kestrane::ui
