/*
 * Turns what the user chose in the window into a request for the engine. RequestFor makes the
 * paths absolute, runs the path checks for the mode, and only then lets FillRequestOptions copy
 * the options in; a failed check yields its message in place of the request. The typed selector
 * text is split into a list on the way.
 */
#include "ui/merge_options.h"

#include <QDir>

#include <optional>
#include <utility>
#include <vector>

#include "engine/run/path_checks.h"

namespace kestrane::ui {

namespace {

// The selectors of the Options page's field, split at the commas between them: not at one inside brackets or
// quotes (`[title="a, b"]`).
std::vector<std::string> SplitSelectors(const QString& text) {
  std::vector<std::string> selectors;
  QString current;
  int depth = 0;
  // A null quote means outside quotes; otherwise it holds the character that must close them.
  QChar quote;
  const auto take = [&] {
    if (!current.trimmed().isEmpty()) selectors.push_back(current.trimmed().toStdString());
    current.clear();
  };
  // With p[title="a, b"], #x the first comma falls inside quotes and stays; the second comes at
  // depth 0, so the result is p[title="a, b"] and #x.
  for (const QChar c : text) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      quote = c;
    } else if (c == QLatin1Char('[') || c == QLatin1Char('(')) {
      ++depth;
    } else if ((c == QLatin1Char(']') || c == QLatin1Char(')')) && depth > 0) {
      // A stray closing bracket at depth 0 is kept as text and cannot push the depth below zero.
      --depth;
    } else if (c == QLatin1Char(',') && depth == 0) {
      take();
      continue;
    }
    current += c;
  }
  // The last selector has no comma after it.
  take();
  return selectors;
}

}  // namespace

void FillRequestOptions(const MergeOptions& options, MergeRequest& request) {
  request.cssMode = options.cssMode;
  request.resolveLinks = options.resolveLinks;
  if (request.mode == MergeMode::TableOfContents) request.follow = options.follow;
  request.pageBreaks = options.pageBreaks;
  request.embedResources = options.embedResources;
  request.rootFolder = options.rootFolder.toStdString();
  request.keepChrome = options.keepChrome;
  request.removeSelectors = SplitSelectors(options.removeSelectors);
}

std::variant<MergeRequest, std::string> RequestFor(MergeMode mode, const QString& contentsPath,
                                                   const QString& outputPath, const QStringList& files,
                                                   const MergeOptions& options, const QString& folder) {
  const auto absolute = [&folder](const QString& path) {
    // An empty path stays empty for the checks; resolving it would yield the folder itself.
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
  // The first refusal wins, so a root folder problem shows only once the paths pass.
  if (!refusal) refusal = CheckRootFolder(options.rootFolder.toStdString());
  if (refusal) return std::move(*refusal);
  FillRequestOptions(options, request);
  return request;
}

}  // namespace kestrane::ui
