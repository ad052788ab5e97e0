// The "in template" insertion mode, which picks the mode for a template's contents from their first tag, and the
// TEMPLATE end tag, which every mode hands to the rules for the head.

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

void DepthScan::TemplateEnd() {
  const int open = LastHtml(kTemplate);
  if (open >= 0) {
    CloseMarkerElement(open, &Entry::modeSetterPhantom);
  } else {
    if (Nearest(&Entry::modeSetterPhantom) >= 0) ForgetList();
    PopAboveLowestPhantom(-1, &Entry::modeSetterPhantom);
  }
  // The parser resets its insertion mode: a SELECT left deciding it is in a table only when its nearest ancestor
  // that is a table or a template is a table, whatever the mode it was opened in.
  const int setter = Nearest(&Entry::modeSetter);
  if (setter >= 0 && IsHtml(setter, kSelect)) {
    const int context = At(setter).tableScope;
    At(setter).mode = context >= 0 && IsHtml(context, kTable) ? Mode::SelectInTable : Mode::Select;
    if (setter > 0 && At(setter - 1).modeSetterPhantom > context) Unsure();  // a phantom may hold the nearer one
  }
}

}  // namespace kestrane::html::scan
