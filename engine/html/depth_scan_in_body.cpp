// The "in body" insertion mode: the rules for most of a page's tags, which the table, cell, caption, select and
// template modes hand on to.

#include "engine/html/internal/depth_scan_model.h"

namespace kestrane::html::scan {

// ---- start tags

void DepthScan::BodyStart(const Tag& tag) {
  const std::uint32_t name = tag.name;
  const std::uint32_t traits = name < kKnownNameCount ? kNames[name].traits : 0;
  if ((traits & kClosesP) != 0) {
    ClosePInButtonScope();
    PushHtml(name);
    return;
  }
  // Each family takes the names of its own and no others.
  if (BodyStartHeadElement(tag) || BodyStartRawText(tag) || BodyStartBlock(tag) || BodyStartFormatting(tag)) return;
  BodyStartOther(tag);
}

/// Tags that the parser ignores in the body, or handles there by the rules for the head.
bool DepthScan::BodyStartHeadElement(const Tag& tag) {
  switch (tag.name) {
    case kHtml:
    case kCaption:
    case kCol:
    case kColgroup:
    case kFrame:
    case kHead:
    case kTbody:
    case kTd:
    case kTfoot:
    case kTh:
    case kThead:
    case kTr:
      return true;
    case kBase:
    case kBasefont:
    case kBgsound:
    case kLink:
    case kMeta:
    case kMenuitem:
    case kParam:
    case kSource:
    case kTrack:
      CountLeaf();
      return true;
    case kTemplate:
      PushHtml(kTemplate, Mode::Template);
      FramesetOkNo();
      return true;
    case kBody:
      if (LastHtml(kTemplate) < 0) FramesetOkNo();
      return true;
    case kFrameset:
      BodyStartFrameset();
      return true;
    default:
      return false;
  }
}

/// Elements whose content the tokenizer reads as text.
bool DepthScan::BodyStartRawText(const Tag& tag) {
  const std::uint32_t name = tag.name;
  switch (name) {
    case kNoframes:
    case kStyle:
    case kNoembed:
    case kTitle:
      CountLeaf();
      StartRawText(TextKind::RawText, name);
      return true;
    case kScript:
      CountLeaf();
      StartRawText(TextKind::ScriptData, name);
      return true;
    case kIframe:
    case kTextarea:
      CountLeaf();
      StartRawText(TextKind::RawText, name);
      FramesetOkNo();
      return true;
    case kXmp:
      ClosePInButtonScope();
      Reconstruct();
      CountLeaf();
      StartRawText(TextKind::RawText, name);
      FramesetOkNo();
      return true;
    case kPlaintext:
      ClosePInButtonScope();
      CountLeaf();
      phase_ = Phase::Done;  // the rest of the page is its text
      return true;
    default:
      return false;
  }
}

/// Block elements that close what they cannot sit in: headings, lists, forms, buttons, tables and rules.
bool DepthScan::BodyStartBlock(const Tag& tag) {
  const std::uint32_t name = tag.name;
  switch (name) {
    case kH1:
    case kH2:
    case kH3:
    case kH4:
    case kH5:
    case kH6:
      ClosePInButtonScope();
      PopCurrentIf(&DepthScan::IsHeading);
      PushHtml(name);
      return true;
    case kPre:
    case kListing:
      ClosePInButtonScope();
      PushHtml(name);
      FramesetOkNo();
      return true;
    case kForm:
      BodyStartForm();
      return true;
    case kLi:
      FramesetOkNo();
      CloseInScope(LastHtml(kLi), Nearest(&Entry::specialNotAdp), &Entry::lostPhantom);
      ClosePInButtonScope();
      PushHtml(kLi);
      return true;
    case kDd:
    case kDt:
      FramesetOkNo();
      CloseInScope(std::max(LastHtml(kDd), LastHtml(kDt)), Nearest(&Entry::specialNotAdp), &Entry::lostPhantom);
      ClosePInButtonScope();
      PushHtml(name);
      return true;
    case kButton:
      CloseInScope(LastHtml(kButton), Nearest(&Entry::scope), &Entry::lostPhantom);
      Reconstruct();
      PushHtml(kButton);
      FramesetOkNo();
      return true;
    case kTable:
      BodyStartTable();
      return true;
    case kHr:
      ClosePInButtonScope();
      CountLeaf();
      FramesetOkNo();
      return true;
    case kIsindex:
      if (LastHtml(kTemplate) < 0 && formPointer_ != Tristate::No) return true;
      ClosePInButtonScope();
      Count(InsertionPlace().pinned + 2);  // FORM, then LABEL, then INPUT
      FramesetOkNo();
      return true;
    default:
      return false;
  }
}

/// Formatting elements that a start tag of their own name closes first, and the elements that put a marker in the
/// list of active formatting elements.
bool DepthScan::BodyStartFormatting(const Tag& tag) {
  const std::uint32_t name = tag.name;
  switch (name) {
    case kA:
      BodyStartA(tag);
      return true;
    case kNobr:
      Reconstruct();
      if (!StartNobrExactly()) {
        ForgetList();
        Adoption(kNobr);
        Reconstruct();
      }
      PushHtml(kNobr, Mode::Body, tag.key);
      return true;
    case kApplet:
    case kMarquee:
    case kObject:
      Reconstruct();
      PushHtml(name);
      FramesetOkNo();
      return true;
    default:
      return false;
  }
}

/// Void elements, form controls, ruby, SVG and MathML, and every other element, which just opens.
void DepthScan::BodyStartOther(const Tag& tag) {
  const std::uint32_t name = tag.name;
  switch (name) {
    case kArea:
    case kBr:
    case kEmbed:
    case kImg:
    case kImage:
    case kKeygen:
    case kWbr:
      Reconstruct();
      CountLeaf();
      FramesetOkNo();
      return;
    case kInput:
      Reconstruct();
      CountLeaf();
      if (!tag.hiddenInput) FramesetOkNo();
      return;
    case kSelect:
      Reconstruct();
      PushHtml(kSelect);
      FramesetOkNo();
      return;
    case kOptgroup:
    case kOption:
      PopCurrentIf(&DepthScan::IsOption);
      Reconstruct();
      PushHtml(name);
      return;
    case kRb:
    case kRtc:
    case kRp:
    case kRt:
      BodyStartRuby(name);
      return;
    case kMath:
    case kSvg:
      Reconstruct();
      if (tag.selfClosing) {
        CountLeaf();
      } else if (phantomPushes_) {
        PushPhantom(kMayHoldForeign);
      } else {
        Push(name, name == kSvg ? kSvgNs : kMathNs, InsertionPlace(), nameLost_ ? kLostName : 0, Mode::Body);
      }
      return;
    default:
      Reconstruct();
      PushHtml(name, Mode::Body, tag.key);
      return;
  }
}

void DepthScan::BodyStartFrameset() {
  if (framesetOk_ == Tristate::No || LastHtml(kTemplate) >= 0) return;
  if (framesetOk_ == Tristate::Yes && !uncertainPops_ && !phantomPushes_) {
    // The body and all it held leave the document.
    ForgetList();
    PopFrom(0);
    phase_ = Phase::Frameset;
    baseDepth_ = 1;
    maxDepth_ = 2;
    Push(kFrameset, kHtmlNs, BasePlace(), 0, Mode::Body);
  } else {
    GiveUp();  // the body may go, and all counted in it, or stay
  }
}

void DepthScan::BodyStartForm() {
  const bool inTemplate = LastHtml(kTemplate) >= 0;
  if (!inTemplate && formPointer_ == Tristate::Yes) return;
  const bool maybeIgnored = !inTemplate && formPointer_ == Tristate::Maybe;
  ClosePInButtonScope();
  if (maybeIgnored) phantomPushes_ = true;
  PushHtml(kForm);
  if (!inTemplate && !phantomPushes_) {
    formPointer_ = Tristate::Yes;
    formSerial_ = stack_.back().serial;
  } else if (!inTemplate) {
    formPointer_ = Tristate::Maybe;
  }
}

void DepthScan::BodyStartTable() {
  if (noQuirks_) {
    ClosePInButtonScope();
  } else {
    const bool saved = uncertainPops_;
    uncertainPops_ = true;  // quirks mode keeps the P open
    ClosePInButtonScope();
    uncertainPops_ = saved;
  }
  PushHtml(kTable);
  FramesetOkNo();
}

void DepthScan::BodyStartA(const Tag& tag) {
  if (!StartAExactly()) {
    ForgetList();
    const int open = LastHtml(kA);
    const int marker = Nearest(&Entry::marker);
    if (open >= 0 && open > marker) {
      const bool certain = !mayReconstruct_ && Nearest(&Entry::phantom) < open && open > Nearest(&Entry::scope) &&
                           Nearest(&Entry::special) < open;
      certain ? PopFrom(open) : PopFromUncertain(open);
    } else {
      PopAboveLowestPhantom(marker, &Entry::phantom);
    }
  }
  Reconstruct();
  PushHtml(kA, Mode::Body, tag.key);
}

void DepthScan::BodyStartRuby(std::uint32_t name) {
  const int ruby = LastHtml(kRuby);
  const int boundary = Nearest(&Entry::scope);
  if ((ruby >= 0 && ruby > boundary) || Nearest(&Entry::lostPhantom) > boundary) {
    const bool saved = uncertainPops_;
    uncertainPops_ = true;  // the lists of implied end tags differ between versions of the parser
    PopImpliedEndTags(name == kRp || name == kRt);
    uncertainPops_ = saved;
  }
  PushHtml(name);
}

// ---- end tags

void DepthScan::BodyEnd(const Tag& tag) {
  const std::uint32_t name = tag.name;
  const std::uint32_t traits = name < kKnownNameCount ? kNames[name].traits : 0;
  if ((traits & kScopedEnd) != 0) {
    CloseInScope(LastHtml(name), Nearest(&Entry::scope), &Entry::lostPhantom);
    return;
  }
  if ((traits & kFormatting) != 0) {
    if (!AdoptExactly(name)) {
      ForgetList();
      Adoption(name);
    }
    return;
  }
  switch (name) {
    case kTemplate:
      TemplateEnd();
      return;
    case kBody:
    case kHtml:
      return;
    case kForm:
      BodyEndForm();
      return;
    case kP:
      ClosePInButtonScope();
      return;
    case kLi:
      CloseInScope(LastHtml(kLi), Nearest(&Entry::listScope), &Entry::lostPhantom);
      return;
    case kDd:
    case kDt:
      CloseInScope(LastHtml(name), Nearest(&Entry::scope), &Entry::lostPhantom);
      return;
    case kH1:
    case kH2:
    case kH3:
    case kH4:
    case kH5:
    case kH6:
      CloseInScope(Nearest(&Entry::heading), Nearest(&Entry::scope), &Entry::lostPhantom);
      return;
    case kApplet:
    case kMarquee:
    case kObject:
      BodyEndMarkerElement(name);
      return;
    case kBr:
      // Read as <br>, except that gumbo leaves the frameset-ok flag alone.
      Reconstruct();
      CountLeaf();
      if (framesetOk_ == Tristate::Yes) framesetOk_ = Tristate::Maybe;
      return;
    default: {
      const int target = gumboKnows_[name] ? LastHtml(name) : Nearest(&Entry::unknownHtml);
      CloseInScope(target, Nearest(&Entry::special), &Entry::lostPhantom);
      return;
    }
  }
}

void DepthScan::BodyEndForm() {
  const int open = LastHtml(kForm);
  if (LastHtml(kTemplate) >= 0) {
    // In a template the parser closes the FORM only if it is the current node once implied end tags are made.
    const int boundary = Nearest(&Entry::scope);
    if (open < 0 || open < boundary) {
      PopAboveLowestPhantom(boundary, &Entry::lostPhantom);
      return;
    }
    PopImpliedEndTags(false);
    if (TopElement() == open) IsPhantom(Top()) ? PopFromUncertain(open) : PopFrom(open);
    return;
  }
  // The parser removes the form its form pointer names, and only that element.
  const bool known = formPointer_ == Tristate::Yes && open >= 0 && At(open).serial == formSerial_;
  formPointer_ = Tristate::No;
  if (open >= 0 && open >= Nearest(&Entry::scope)) {
    (known && open == Top() && !uncertainPops_) ? PopFrom(open) : PopFromUncertain(open);
  } else {
    PopAboveLowestPhantom(Nearest(&Entry::scope), &Entry::lostPhantom);
  }
}

/// An APPLET, MARQUEE or OBJECT end tag.
void DepthScan::BodyEndMarkerElement(std::uint32_t name) {
  // Gumbo looks for these in table scope, past other applets, marquees and objects.
  const int open = LastHtml(name);
  const int boundary = Nearest(&Entry::tableScope);
  if (open >= 0 && open >= boundary) {
    CloseMarkerElement(open, &Entry::lostPhantom);
  } else {
    if (Nearest(&Entry::lostPhantom) > boundary) ForgetList();  // a phantom may hold one
    PopAboveLowestPhantom(boundary, &Entry::lostPhantom);
  }
}

}  // namespace kestrane::html::scan
