#include "ui/merge_options.h"

#include <QStringList>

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

}  // namespace kestrane::ui
