// The rules for tokens in foreign content: SVG and MathML elements, and the tags that leave them.

#include "engine/html/internal/depth_scan_model.h"

namespace kestrane::html::scan {

void DepthScan::PushForeign(const Tag& tag, std::uint8_t ns) {
  if (tag.selfClosing) {
    CountLeaf();
    return;
  }
  std::uint8_t bits = 0;
  if (ns == kSvgNs && (tag.name == kForeignObject || tag.name == kDesc || tag.name == kTitle)) {
    bits |= kHtmlIntegrationPoint;
  }
  if (ns == kMathNs && IsMathTextName(tag.name)) bits |= kMathTextIntegrationPoint;
  if (ns == kMathNs && tag.name == kAnnotationXml && tag.htmlEncoding) bits |= kHtmlIntegrationPoint;
  if (nameLost_) bits |= kLostName;
  if (phantomPushes_) {
    PushPhantom(kMayHoldForeign);
    return;
  }
  Push(tag.name, ns, InsertionPlace(), bits, Mode::Body);
}

bool DepthScan::ForeignStart(const Tag& tag) {
  const Entry* current = AdjustedCurrentNode();
  const bool breaksOut = tag.name < kKnownNameCount &&
                         ((kNames[tag.name].traits & kBreakout) != 0 || (tag.name == kFont && tag.fontBreaksOut));
  if (!breaksOut) {
    PushForeign(tag, current->ns);
    return false;
  }
  // Pop until an HTML element or an integration point is current, then treat the tag as HTML.
  int i = Top();
  while (i >= 0 && (IsPhantom(i) ||
                    (At(i).ns != kHtmlNs && (At(i).bits & (kHtmlIntegrationPoint | kMathTextIntegrationPoint)) == 0))) {
    --i;
  }
  if (Nearest(&Entry::phantom) > i) {
    PopFromUncertain(i + 1);
  } else {
    PopFrom(i + 1);
  }
  return true;
}

bool DepthScan::ForeignEnd(const Tag& tag) {
  // Gumbo compares the whole text between "</" and ">" with the foreign elements' names: an end tag with anything
  // after its name ("</svg >", "</svg/>") closes none of them.
  int svg = tag.nameAlone ? lastOfKey_[tag.name * kNamespaceCount + kSvgNs] : -1;
  int math = tag.nameAlone ? lastOfKey_[tag.name * kNamespaceCount + kMathNs] : -1;
  int target = std::max(svg, math);
  const int html = Nearest(&Entry::html);
  // The end tag passes by the elements whose names gumbo lost; past a few of them the model stops looking.
  for (int passed = 0; target > html && (At(target).bits & kLostName) != 0; ++passed) {
    if (passed == 8) {
      PopFromUncertain(html + 1);
      uncertainPops_ = true;
      target = -1;
      break;
    }
    (target == svg ? svg : math) = At(target).prevSameKey;
    target = std::max(svg, math);
  }
  if (target > html) {
    Close(target, &Entry::lostPhantom);
    return false;
  }
  if (Nearest(&Entry::lostPhantom) > html) {
    // A phantom may hold the match; then the parser pops everything above it.
    PopAboveLowestPhantom(html, &Entry::lostPhantom);
    uncertainPops_ = true;
  }
  Mode mode;
  if (!ModeIsCertain(mode)) {
    PopAboveLowestPhantom(Nearest(&Entry::modeSetter), &Entry::modeSetterPhantom);
    uncertainPops_ = true;
    phantomPushes_ = true;
  }
  return ModeEnd(mode, tag);
}

}  // namespace kestrane::html::scan
