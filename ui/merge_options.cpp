#include "ui/merge_options.h"

namespace kestrane::ui {

void FillRequestOptions(const MergeOptions& options, MergeRequest& request) {
  request.cssMode = options.cssMode;
  request.resolveLinks = options.resolveLinks;
  if (request.mode == MergeMode::TableOfContents) request.follow = options.follow;
  request.pageBreaks = options.pageBreaks;
  request.embedResources = options.embedResources;
  request.rootFolder = options.rootFolder.toStdString();
}

}  // namespace kestrane::ui
