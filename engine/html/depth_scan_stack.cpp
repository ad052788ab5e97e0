// The scan's stack of open elements: what a push adds and where, and the pops and closes, which pop at least what
// the parser pops and leave a phantom where they may pop more.

#include "engine/html/internal/depth_scan_model.h"

namespace kestrane::html::scan {

bool DepthScan::IsHtml(int i, std::uint32_t name) const {
  return i >= 0 && At(i).name == name && At(i).ns == kHtmlNs && (At(i).bits & kPhantom) == 0;
}

bool DepthScan::IsImpliedEnd(int i) const {
  return i >= 0 && At(i).ns == kHtmlNs && (At(i).traits & kImpliedEnd) != 0 && !IsPhantom(i);
}

int DepthScan::TopElement() const {
  const int top = Top();
  return IsPhantom(top) ? top - 1 : top;  // phantoms never sit on phantoms
}

void DepthScan::Count(std::int32_t depth) {
  if (phantomPushes_) return;
  maxDepth_ = std::max(maxDepth_, depth);
}

// Elements that never stay open cannot be moved by the adoption agency, so plain ancestors below their nearest
// special one stay theirs.
void DepthScan::CountLeaf() { Count(InsertionPlace().pinned + 1); }

/// Unknown elements add nothing for sure, and any of them may be a formatting element. Reopened formatting
/// elements are plain; other unknown elements may be special ones, which keep only the sure part of the run.
DepthScan::Place DepthScan::PhantomInside(const Place& parent, std::uint8_t flags) {
  if ((flags & kOnlyFormatting) != 0) return {parent.pinned, parent.runBase, parent.runCount, true};
  const std::int32_t sure = parent.runBase + parent.runCount;
  return {sure, sure, 0, true};
}

/// A place whose descendants get no more depth than they would at either a or b.
DepthScan::Place DepthScan::Lower(const Place& a, const Place& b) {
  const std::int32_t run = std::min(a.runBase + a.runCount, b.runBase + b.runCount);
  return {std::min(a.pinned, b.pinned), run, 0, a.runHasFormatting || b.runHasFormatting};
}

DepthScan::Place DepthScan::InsertionPlace() const {
  if (IsPhantom(Top())) return stack_.back().inside;  // already the shallower of the places its content may take
  const int current = TopElement();
  if (fostering_ && current >= 0 && At(current).ns == kHtmlNs && (At(current).traits & kTableish) != 0) {
    // Fostered content goes before the table (beside it), or into the contents of a template opened after it.
    const int context = At(current).tableScope;
    if (context >= 0) return At(context).name == kTemplate ? At(context).inside : At(context).parent;
  }
  return stack_.empty() ? BasePlace() : stack_.back().inside;
}

/// The traits an entry takes from its name: an HTML element's, or those of the SVG and MathML elements that gumbo
/// counts as special or as scope boundaries.
std::uint32_t DepthScan::EntryTraits(std::uint32_t name, std::uint8_t ns, bool phantom) {
  if (phantom) return 0;
  if (ns == kHtmlNs) return name < kKnownNameCount ? kNames[name].traits : 0;
  const bool mathText = ns == kMathNs && IsMathTextName(name);
  if (mathText || (ns == kMathNs && name == kAnnotationXml) ||
      (ns == kSvgNs && (name == kForeignObject || name == kDesc))) {
    return kSpecial | kScope | kButtonScope | kListScope;
  }
  if (ns == kSvgNs && name == kTitle) return kScope | kButtonScope | kListScope;  // a boundary gumbo finds not special
  return 0;
}

/// Sets the entry's indexes of the nearest entry of each kind, itself included, as it goes on top of the stack at
/// `index`.
void DepthScan::LinkNearest(Entry& e, std::int32_t index) const {
  const Entry* below = stack_.empty() ? nullptr : &stack_.back();
  const auto inherit = [&](std::int32_t Entry::*field, bool self) {
    e.*field = self ? index : (below != nullptr ? below->*field : -1);
  };
  const bool phantom = (e.bits & kPhantom) != 0;
  const std::uint32_t name = e.name;
  const std::uint8_t ns = e.ns;
  const std::uint32_t t = e.traits;
  inherit(&Entry::special, (t & kSpecial) != 0);
  inherit(&Entry::specialNotAdp, (t & kSpecial) != 0 && (t & kAddressDivP) == 0);
  inherit(&Entry::scope, (t & kScope) != 0);
  inherit(&Entry::buttonScope, (t & (kScope | kButtonScope)) != 0);
  inherit(&Entry::listScope, (t & (kScope | kListScope)) != 0);
  inherit(&Entry::tableScope, (t & kTableScope) != 0);
  inherit(&Entry::modeSetter, (t & kModeSetter) != 0);
  inherit(&Entry::marker, (t & kMarker) != 0);
  inherit(&Entry::html, !phantom && ns == kHtmlNs);
  inherit(&Entry::heading, !phantom && ns == kHtmlNs && name >= kH1 && name <= kH6);
  inherit(&Entry::cell, !phantom && ns == kHtmlNs && (name == kTd || name == kTh));
  inherit(&Entry::section, !phantom && ns == kHtmlNs && (name == kTbody || name == kThead || name == kTfoot));
  if (phantom) {
    e.previousPhantom = below != nullptr ? below->phantom : -1;
    e.previousLostPhantom = below != nullptr ? below->lostPhantom : -1;
    e.previousModeSetterPhantom = below != nullptr ? below->modeSetterPhantom : -1;
  }
  inherit(&Entry::phantom, phantom);
  inherit(&Entry::lostPhantom, phantom && (e.phantomFlags & kOnlyFormatting) == 0);
  inherit(&Entry::modeSetterPhantom, phantom && (e.phantomFlags & kMayHoldModeSetter) != 0);
  inherit(&Entry::unknownHtml, !phantom && ns == kHtmlNs && !gumboKnows_[name]);
  inherit(&Entry::foreignModeSetter, !phantom && ns != kHtmlNs &&
                                         (name == kHtml || name == kFrameset ||
                                          (name < kKnownNameCount && (kNames[name].traits & kModeSetter) != 0)));
}

void DepthScan::Push(std::uint32_t name, std::uint8_t ns, const Place& parent, std::uint8_t bits, Mode mode,
                     std::uint8_t phantomFlags) {
  const auto index = static_cast<std::int32_t>(stack_.size());
  Entry e{};
  e.name = name;
  e.parent = parent;
  e.serial = nextSerial_++;
  e.ns = ns;
  e.bits = bits;
  e.mode = mode;
  e.phantomFlags = phantomFlags;
  const bool phantom = (bits & kPhantom) != 0;
  e.traits = EntryTraits(name, ns, phantom);
  LinkNearest(e, index);
  const std::uint32_t t = e.traits;
  const bool special = (t & kSpecial) != 0;
  const bool formatting = (t & kFormatting) != 0;
  if (phantom) {
    e.inside = PhantomInside(parent, phantomFlags);
  } else if (special) {
    const std::int32_t pinned = parent.runBase + parent.runCount + 1;
    e.inside = {pinned, pinned, 0, parent.runHasFormatting};
  } else {
    const bool hasFormatting = parent.runHasFormatting || formatting;
    e.inside = {parent.pinned + 1, parent.runBase, parent.runCount + (hasFormatting ? 0 : 1), hasFormatting};
  }
  if (phantom) {
    e.prevSameKey = -1;
  } else {
    std::int32_t& last = lastOfKey_[name * kNamespaceCount + ns];
    e.prevSameKey = last;
    last = index;
  }
  e.listEntry = kNotInList;
  if ((t & kMarker) != 0) {
    // A marker starts a new stretch of the list of active formatting elements; closing it restores the old one.
    if (mayReconstruct_) e.bits |= kSavedReconstruct;
    mayReconstruct_ = false;
    e.listEntry = AppendToList(kNoName, -1, index);
  }
  stack_.push_back(e);
  if (!phantom) maxDepth_ = std::max(maxDepth_, e.inside.pinned);
}

void DepthScan::PushHtml(std::uint32_t name, Mode mode, std::int32_t key) {
  const std::uint32_t traits = name < kKnownNameCount ? kNames[name].traits : 0;
  if (phantomPushes_) {
    // The parser may or may not have added the element, or a marker, to the list of active formatting elements.
    if ((traits & (kFormatting | kMarker)) != 0) ForgetList();
    std::uint8_t flags = phantomForeign_ ? kMayHoldHtml | kMayHoldForeign : kMayHoldHtml;
    if (name < kKnownNameCount && (kNames[name].traits & kModeSetter) != 0) flags |= kMayHoldModeSetter;
    PushPhantom(flags);
    return;
  }
  if (name == kSelect) {
    const bool inTable = mode_ == Mode::Table || mode_ == Mode::TableBody || mode_ == Mode::Row ||
                         mode_ == Mode::Cell || mode_ == Mode::Caption;
    mode = inTable ? Mode::SelectInTable : Mode::Select;
  }
  Push(name, kHtmlNs, InsertionPlace(), 0, mode);
  if ((traits & kFormatting) != 0) AddToList(Top(), key);
}

void DepthScan::PushPhantom(std::uint8_t flags) {
  if (IsPhantom(Top())) {
    Entry& top = stack_.back();
    const int index = Top();
    top.phantomFlags = static_cast<std::uint8_t>(((top.phantomFlags | flags) & ~kOnlyFormatting) |
                                                 (top.phantomFlags & flags & kOnlyFormatting));
    top.inside = PhantomInside(top.parent, top.phantomFlags);
    if ((top.phantomFlags & kOnlyFormatting) == 0) top.lostPhantom = index;
    if ((top.phantomFlags & kMayHoldModeSetter) != 0) top.modeSetterPhantom = index;
    return;
  }
  // In a table the unknown elements may have been fostered out of it, so they sit at the shallower of the two places.
  Place place = stack_.empty() ? BasePlace() : stack_.back().inside;
  const bool saved = fostering_;
  fostering_ = true;
  place = Lower(place, InsertionPlace());
  fostering_ = saved;
  Push(kNoName, kHtmlNs, place, kPhantom, Mode::Body, flags);
}

void DepthScan::PopOne() {
  const Entry e = stack_.back();
  stack_.pop_back();
  if ((e.bits & kPhantom) != 0) {
    mayReconstruct_ = true;
    return;
  }
  lastOfKey_[e.name * kNamespaceCount + e.ns] = e.prevSameKey;
  if (e.listEntry >= 0) {
    ListEntry& entry = Listed(e.listEntry);
    entry.element = popUncertain_ ? kMaybeOpen : kClosed;
  } else if (e.listEntry == kListUnknown) {
    mayReconstruct_ = true;
  }
  // Closing a marker element properly clears the formatting elements after its marker, but popping it otherwise
  // (a table end tag popping a fostered MARQUEE) leaves them to be reopened.
  if ((e.traits & kMarker) != 0 && (e.bits & kSavedReconstruct) != 0) mayReconstruct_ = true;
}

void DepthScan::PopFrom(int i) {
  if (i < 0) i = 0;
  if (uncertainPops_) {
    PopFromUncertain(i);
    return;
  }
  while (Top() >= i) PopOne();
}

void DepthScan::PopFromUncertain(int i) {
  if (i < 0) i = 0;
  if (i > Top()) return;
  const std::uint8_t flags = PhantomFlagsFrom(i);
  PopUncertainly(i);
  PushPhantom(flags);
  mayReconstruct_ = true;
}

/// Pops from i as the parser may not: the formatting elements popped may be open still.
void DepthScan::PopUncertainly(int i) {
  popUncertain_ = true;
  while (Top() >= i) PopOne();
  popUncertain_ = false;
}

/// What a phantom standing for the entries from i up may hold.
std::uint8_t DepthScan::PhantomFlagsFrom(int i) const {
  std::uint8_t flags = kOnlyFormatting;
  for (int j = Top(); j >= i; --j) {
    const Entry& e = At(j);
    if ((e.bits & kPhantom) != 0) {
      flags = static_cast<std::uint8_t>(((flags | e.phantomFlags) & ~kOnlyFormatting) |
                                        (flags & e.phantomFlags & kOnlyFormatting));
      continue;
    }
    flags |= e.ns == kHtmlNs ? kMayHoldHtml : kMayHoldForeign;
    if ((e.traits & kModeSetter) != 0) flags |= kMayHoldModeSetter;
    if (e.ns != kHtmlNs || (e.traits & kFormatting) == 0) flags &= static_cast<std::uint8_t>(~kOnlyFormatting);
  }
  return flags;
}

/// Pops the target and everything above it; when a phantom above it might hold a nearer target, the parser may have
/// popped less.
void DepthScan::Close(int target, std::int32_t Entry::*phantomField) {
  if (Nearest(phantomField) > target) {
    PopFromUncertain(target);
  } else {
    PopFrom(target);
  }
}

/// The parser pops to its nearest target if no boundary comes first; a phantom above the boundary may hold one.
void DepthScan::CloseInScope(int target, int boundary, std::int32_t Entry::*phantomField) {
  if (target >= 0 && target >= boundary) {
    Close(target, phantomField);
  } else {
    PopAboveLowestPhantom(boundary, phantomField);
  }
}

/// Any phantom above the boundary may hold the parser's target, the lowest one included; everything above that
/// one goes. The phantoms walked past are popped too, so the walk costs nothing over the scan.
void DepthScan::PopAboveLowestPhantom(int boundary, std::int32_t Entry::*phantomField) {
  std::int32_t Entry::*previous = &Entry::previousPhantom;
  if (phantomField == &Entry::lostPhantom) previous = &Entry::previousLostPhantom;
  if (phantomField == &Entry::modeSetterPhantom) previous = &Entry::previousModeSetterPhantom;
  int lowest = Nearest(phantomField);
  if (lowest <= boundary) return;
  while (At(lowest).*previous > boundary) lowest = At(lowest).*previous;
  PopFromUncertain(lowest + 1);
}

/// Pops down to the context element; a phantom above it might hold a nearer context.
void DepthScan::ClearAbove(int context) {
  if (Nearest(&Entry::modeSetterPhantom) > context) {
    PopFromUncertain(context + 1);
  } else {
    PopFrom(context + 1);
  }
}

void DepthScan::PopCurrentIf(bool (DepthScan::*matches)(int) const) {
  const int top = Top();
  if (top < 0) return;
  if (!IsPhantom(top)) {
    if ((this->*matches)(top)) PopFrom(top);
    return;
  }
  // The current node is in the phantom, or it is the entry below when the phantom holds nothing.
  if ((this->*matches)(top - 1)) PopFromUncertain(top - 1);
}

void DepthScan::PopImpliedEndTags(bool exceptRtc) {
  const auto matches = exceptRtc ? &DepthScan::IsImpliedEndButRtc : &DepthScan::IsImpliedEnd;
  for (int current = TopElement(); (this->*matches)(current); current = TopElement()) {
    IsPhantom(Top()) ? PopFromUncertain(current) : PopFrom(current);
  }
}

void DepthScan::ClosePInButtonScope() { CloseInScope(LastHtml(kP), Nearest(&Entry::buttonScope), &Entry::lostPhantom); }

}  // namespace kestrane::html::scan
