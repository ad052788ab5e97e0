// The insertion modes before the body: initial, before html, before head, in head, in head noscript and after
// head. Tags there add no depth but for the leaves, a NOSCRIPT and a TEMPLATE; most other tags open the body.

#include "engine/html/internal/depth_scan_model.h"

namespace kestrane::html::scan {

bool DepthScan::HeadStart(const Tag& tag) {
  const bool inNoscript = !stack_.empty();
  if (inNoscript) {
    switch (tag.name) {
      case kHtml:
      case kHead:
      case kNoscript:
        return false;
      case kBasefont:
      case kBgsound:
      case kLink:
      case kMeta:
        CountLeaf();
        return false;
      case kNoframes:
      case kStyle:
        CountLeaf();
        StartRawText(TextKind::RawText, tag.name);
        return false;
      default:
        PopFrom(Top());  // back in the head, which handles the tag
        return true;
    }
  }
  switch (tag.name) {
    case kHtml:
    case kHead:
      return false;
    case kBase:
    case kBasefont:
    case kBgsound:
    case kLink:
    case kMeta:
    case kMenuitem:
      CountLeaf();
      return false;
    case kTitle:
    case kStyle:
    case kNoframes:
    case kScript:
      CountLeaf();
      StartRawText(tag.name == kScript ? TextKind::ScriptData : TextKind::RawText, tag.name);
      return false;
    case kNoscript:
      if (afterHead_) break;
      Push(kNoscript, kHtmlNs, BasePlace(), kHeadNoscript, Mode::Body);
      return false;
    case kTemplate:
      Push(kTemplate, kHtmlNs, BasePlace(), 0, Mode::Template);
      framesetOk_ = Tristate::No;
      return false;
    case kBody:
      phase_ = Phase::Body;
      framesetOk_ = Tristate::No;
      return false;
    case kFrameset:
      phase_ = Phase::Frameset;
      baseDepth_ = 1;
      Push(kFrameset, kHtmlNs, BasePlace(), 0, Mode::Body);
      return false;
    default:
      break;
  }
  phase_ = Phase::Body;
  return true;
}

bool DepthScan::HeadEnd(const Tag& tag) {
  if (!stack_.empty()) {  // a NOSCRIPT in the head
    if (tag.name == kNoscript) {
      PopFrom(Top());
    } else if (tag.name == kBr) {
      PopFrom(Top());
      phase_ = Phase::Body;
      return true;
    }
    return false;
  }
  switch (tag.name) {
    case kHead:
      afterHead_ = true;
      return false;
    case kBody:
    case kHtml:
    case kBr:
      phase_ = Phase::Body;
      return true;
    default:
      return false;
  }
}

}  // namespace kestrane::html::scan
