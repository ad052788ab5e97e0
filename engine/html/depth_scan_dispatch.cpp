// Which rules take a token, as gumbo's tree builder decides it: foreign content or HTML, before the body or in it,
// and then the insertion mode; text too. Where the model cannot tell, it gives up or trusts less of its stack.

#include "engine/html/internal/depth_scan_model.h"

namespace kestrane::html::scan {

namespace {

bool IsRawTextName(std::uint32_t name) { return name < kKnownNameCount && (kNames[name].traits & kRawText) != 0; }

}  // namespace

const DepthScan::Entry* DepthScan::AdjustedCurrentNode() const {
  const int current = TopElement();
  return current >= 0 ? &At(current) : nullptr;
}

bool DepthScan::NamespaceIsCertain(const Tag* startTag) const {
  const int top = Top();
  if (!IsPhantom(top)) return true;
  const std::uint8_t flags = At(top).phantomFlags;
  if ((flags & kMayHoldForeign) != 0) return false;
  const Entry* below = AdjustedCurrentNode();
  // An HTML element in the phantom would take the token by the HTML rules. So does an integration point below it,
  // but for the start tags it leaves to the foreign rules: MGLYPH and MALIGNMARK under a MathML text integration
  // point become MathML elements there, and HTML elements in an HTML element.
  const bool belowForeign =
      below != nullptr && below->ns != kHtmlNs &&
      (startTag != nullptr ? !UsesHtmlRulesForStart(below, *startTag)
                           : (below->bits & (kHtmlIntegrationPoint | kMathTextIntegrationPoint)) == 0);
  return !(belowForeign && (flags & kMayHoldHtml) != 0);
}

bool DepthScan::UsesHtmlRulesForStart(const Entry* current, const Tag& tag) const {
  if (current == nullptr || current->ns == kHtmlNs) return true;
  if ((current->bits & kMathTextIntegrationPoint) != 0 && tag.name != kMglyph && tag.name != kMalignmark) return true;
  if (current->ns == kMathNs && current->name == kAnnotationXml && tag.name == kSvg) return true;
  return (current->bits & kHtmlIntegrationPoint) != 0;
}

bool DepthScan::ModeIsCertain(Mode& mode) const {
  const int setter = Nearest(&Entry::modeSetter);
  mode = Mode::Body;
  if (setter >= 0) {
    const Entry& e = At(setter);
    switch (e.name) {
      case kSelect:
      case kTemplate:
        mode = e.mode;
        break;
      case kTd:
      case kTh:
        mode = Mode::Cell;
        break;
      case kTr:
        mode = Mode::Row;
        break;
      case kTbody:
      case kThead:
      case kTfoot:
        mode = Mode::TableBody;
        break;
      case kCaption:
        mode = Mode::Caption;
        break;
      case kColgroup:
        mode = Mode::ColumnGroup;
        break;
      case kTable:
        mode = Mode::Table;
        break;
      default:
        break;
    }
  }
  // Gumbo picks the mode after some pops without checking namespaces, so an SVG <tr> above the real setter can
  // decide it.
  return Nearest(&Entry::modeSetterPhantom) <= setter && Nearest(&Entry::foreignModeSetter) <= setter;
}

void DepthScan::StartTag(const Tag& tag) {
  sawContent_ = true;
  if (phase_ == Phase::Frameset) {
    FramesetStart(tag);
    return;
  }
  uncertainPops_ = false;
  phantomPushes_ = false;
  phantomForeign_ = false;
  for (int round = 0; round < 8; ++round) {
    const bool namespaceCertain = NamespaceIsCertain(&tag);
    const Entry* current = AdjustedCurrentNode();
    if (!namespaceCertain || (current != nullptr && !UsesHtmlRulesForStart(current, tag))) {
      if (!namespaceCertain) {
        if (IsRawTextName(tag.name)) {
          // Read as text by the HTML rules but as markup in foreign content: skip it, then trust nothing.
          if (tag.name == kPlaintext) {
            GiveUp();
            return;
          }
          StartRawText(tag.name == kScript ? TextKind::ScriptData : TextKind::RawText, tag.name);
          resetAfterText_ = true;
          return;
        }
        // The tag may become a foreign element that a later tag pops by leaving foreign content.
        uncertainPops_ = true;
        phantomPushes_ = true;
        phantomForeign_ = true;
      } else {
        if (ForeignStart(tag)) continue;
        return;
      }
    }
    if (phase_ == Phase::BeforeBody && (stack_.empty() || (stack_.back().bits & kHeadNoscript) != 0)) {
      if (HeadStart(tag)) continue;
      return;
    }
    Mode mode;
    if (!ModeIsCertain(mode)) {
      if (IsRawTextName(tag.name)) {
        if (tag.name == kPlaintext) {
          GiveUp();
          return;
        }
        StartRawText(tag.name == kScript ? TextKind::ScriptData : TextKind::RawText, tag.name);
        resetAfterText_ = true;
        return;
      }
      // The insertion mode may come from inside the phantom; there the parser pops only what lies above it.
      PopAboveLowestPhantom(Nearest(&Entry::modeSetter), &Entry::modeSetterPhantom);
      uncertainPops_ = true;
      phantomPushes_ = true;
    }
    if (!ModeStart(mode, tag)) return;
  }
}

void DepthScan::EndTag(const Tag& tag) {
  sawContent_ = true;
  if (phase_ == Phase::Frameset) {
    FramesetEnd(tag);
    return;
  }
  uncertainPops_ = endTagMayBeLost_;
  phantomPushes_ = false;
  for (int round = 0; round < 8; ++round) {
    if (!NamespaceIsCertain()) {
      uncertainPops_ = true;
    } else {
      const Entry* current = AdjustedCurrentNode();
      if (current != nullptr && current->ns != kHtmlNs) {
        if (ForeignEnd(tag)) continue;
        return;
      }
    }
    if (phase_ == Phase::BeforeBody && (stack_.empty() || (stack_.back().bits & kHeadNoscript) != 0)) {
      if (HeadEnd(tag)) continue;
      return;
    }
    Mode mode;
    if (!ModeIsCertain(mode)) {
      PopAboveLowestPhantom(Nearest(&Entry::modeSetter), &Entry::modeSetterPhantom);
      uncertainPops_ = true;
      phantomPushes_ = true;
    }
    if (!ModeEnd(mode, tag)) return;
  }
}

void DepthScan::Text(std::size_t begin, std::size_t end) {
  bool any = false;
  bool nonSpace = false;
  bool nul = false;
  for (std::size_t i = begin; i < end && !nonSpace; ++i) {
    const char c = text_[i];
    if (c == '\0') {
      nul = true;
      continue;
    }
    any = true;
    if (c == '&') {
      if (const std::size_t length = WhiteSpaceReferenceAt(i, end)) {
        i += length - 1;
        continue;
      }
    }
    nonSpace = !IsTagSpace(c);
  }
  if ((!any && !nul) || phase_ == Phase::Frameset || phase_ == Phase::Done) return;
  if (phase_ == Phase::BeforeBody && (stack_.empty() || (stack_.back().bits & kHeadNoscript) != 0)) {
    // Before the body a NUL is content like any other character: it ends a NOSCRIPT in the head, and the head,
    // and opens the body, where it is then dropped.
    if (!nonSpace && !nul) return;
    sawContent_ = true;
    if (!stack_.empty()) PopFrom(Top());
    phase_ = Phase::Body;
  }
  sawContent_ = sawContent_ || nonSpace;
  uncertainPops_ = false;
  phantomPushes_ = false;
  const Entry* current = AdjustedCurrentNode();
  Mode mode;
  if (!any) {
    // NULs alone are dropped wherever text goes; like any character but white space, they still end a column
    // group.
    if (NamespaceIsCertain() && ModeIsCertain(mode) && mode == Mode::ColumnGroup && IsColgroup(TopElement()) &&
        (current == nullptr || current->ns == kHtmlNs))
      PopCurrentIf(&DepthScan::IsColgroup);
    return;
  }
  if (!NamespaceIsCertain() || !ModeIsCertain(mode)) {
    if (nonSpace && framesetOk_ == Tristate::Yes) framesetOk_ = Tristate::Maybe;
    phantomPushes_ = true;  // the parser may not reopen anything here
    Reconstruct();
    phantomPushes_ = false;
    return;
  }
  if (current != nullptr && current->ns != kHtmlNs &&
      (current->bits & (kHtmlIntegrationPoint | kMathTextIntegrationPoint)) == 0) {
    if (nonSpace) FramesetOkNo();
    return;
  }
  TextInMode(mode, nonSpace, nul);
}

/// Text, not NULs alone, by the insertion mode's rules: nonSpace when it holds more than white space, nul when it
/// holds a NUL.
void DepthScan::TextInMode(Mode mode, bool nonSpace, bool nul) {
  switch (mode) {
    case Mode::Select:
    case Mode::SelectInTable:
      return;
    case Mode::ColumnGroup:
      // Text pops the column group and goes on as in a table; in a template's column group it is dropped.
      if ((!nonSpace && !nul) || !IsColgroup(TopElement())) return;
      PopCurrentIf(&DepthScan::IsColgroup);
      [[fallthrough]];
    case Mode::Table:
    case Mode::TableBody:
    case Mode::Row:
      if (!nonSpace) return;
      FramesetOkNo();
      fostering_ = true;  // the text and the elements reopened for it go before the table
      Reconstruct();
      fostering_ = false;
      return;
    default:
      if (nonSpace) FramesetOkNo();
      Reconstruct();
      return;
  }
}

bool DepthScan::ModeStart(Mode mode, const Tag& tag) {
  mode_ = mode;
  switch (mode) {
    case Mode::Body:
      BodyStart(tag);
      return false;
    case Mode::Table:
      return TableStart(tag);
    case Mode::TableBody:
      return TableBodyStart(tag);
    case Mode::Row:
      return RowStart(tag);
    case Mode::Cell:
      return CellStart(tag);
    case Mode::Caption:
      return CaptionStart(tag);
    case Mode::ColumnGroup:
      return ColumnGroupStart(tag);
    case Mode::Select:
    case Mode::SelectInTable:
      return SelectStart(tag, mode == Mode::SelectInTable);
    case Mode::Template:
      return TemplateStart(tag);
  }
  return false;
}

bool DepthScan::ModeEnd(Mode mode, const Tag& tag) {
  switch (mode) {
    case Mode::Body:
      BodyEnd(tag);
      return false;
    case Mode::Table:
      return TableEnd(tag);
    case Mode::TableBody:
      return TableBodyEnd(tag);
    case Mode::Row:
      return RowEnd(tag);
    case Mode::Cell:
      return CellEnd(tag);
    case Mode::Caption:
      return CaptionEnd(tag);
    case Mode::ColumnGroup:
      return ColumnGroupEnd(tag);
    case Mode::Select:
    case Mode::SelectInTable:
      return SelectEnd(tag, mode == Mode::SelectInTable);
    case Mode::Template:
      if (tag.name == kTemplate) TemplateEnd();
      return false;
  }
  return false;
}

void DepthScan::FramesetOkNo() {
  if (phantomPushes_ || uncertainPops_) {
    if (framesetOk_ == Tristate::Yes) framesetOk_ = Tristate::Maybe;
  } else {
    framesetOk_ = Tristate::No;
  }
}

void DepthScan::StartRawText(TextKind kind, std::uint32_t name) {
  pendingText_ = kind;
  pendingTextName_ = name;
}

/// For table tags the parser should ignore in template contents, where gumbo may leave an element open.
void DepthScan::Unsure() { PushPhantom(kMayHoldHtml | kMayHoldModeSetter); }

/// Stops the scan where the model cannot follow the parser any more. A frameset in what follows could still take
/// the place of the body and of all counted in it, unless the frameset-ok flag is surely off.
void DepthScan::GiveUp() {
  if (framesetOk_ != Tristate::No) maxDepth_ = 2;
  phase_ = Phase::Done;
  lostTrack_ = true;
}

/// Gives up on what the stack holds, for when the model cannot even tell how the parser read the text just skipped.
void DepthScan::Reset() {
  if (framesetOk_ != Tristate::No) {
    GiveUp();
    return;
  }
  uncertainPops_ = false;
  ForgetList();
  PopFromUncertain(0);
  Entry& top = stack_.back();
  top.phantomFlags = kMayHoldHtml | kMayHoldForeign | kMayHoldModeSetter;
  top.lostPhantom = Top();
  top.modeSetterPhantom = Top();
}

}  // namespace kestrane::html::scan
