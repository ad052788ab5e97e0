// The "in template" insertion mode, which picks the mode for a template's contents from their first tag.

#include "engine/html/internal/depth_scan_model.h"

namespace kestrane::html::scan {

bool DepthScan::TemplateStart(const Tag& tag) {
  Mode mode = Mode::Body;
  switch (tag.name) {
    case kBase:
    case kBasefont:
    case kBgsound:
    case kLink:
    case kMeta:
    case kNoframes:
    case kScript:
    case kStyle:
    case kTemplate:
    case kTitle:
      BodyStart(tag);
      return false;
    case kCaption:
    case kColgroup:
    case kTbody:
    case kTfoot:
    case kThead:
      mode = Mode::Table;
      break;
    case kCol:
      mode = Mode::ColumnGroup;
      break;
    case kTr:
      mode = Mode::TableBody;
      break;
    case kTd:
    case kTh:
      mode = Mode::Row;
      break;
    default:
      break;
  }
  const int setter = Nearest(&Entry::modeSetter);
  if (setter < 0 || phantomPushes_) return false;
  At(setter).mode = mode;
  return true;
}

}  // namespace kestrane::html::scan
