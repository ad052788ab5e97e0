// The frameset insertion modes: in frameset, after frameset and after after frameset, once a FRAMESET has taken
// the body's place.

#include "engine/html/internal/depth_scan_model.h"

namespace kestrane::html::scan {

void DepthScan::FramesetStart(const Tag& tag) {
  if (tag.name == kFrameset && lastOfKey_[kFrameset * kNamespaceCount + kHtmlNs] >= 0) {
    Push(kFrameset, kHtmlNs, stack_.back().inside, 0, Mode::Body);
  } else if (tag.name == kFrame && !stack_.empty()) {
    Count(stack_.back().inside.pinned + 1);
  } else if (tag.name == kNoframes) {
    Count(stack_.empty() ? 2 : stack_.back().inside.pinned + 1);
    StartRawText(TextKind::RawText, kNoframes);
  }
}

void DepthScan::FramesetEnd(const Tag& tag) {
  if (tag.name == kFrameset && !stack_.empty()) PopFrom(Top());
}

}  // namespace kestrane::html::scan
