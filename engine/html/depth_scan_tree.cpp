// The scan's tree rules: the stack, the list of active formatting elements, and what each insertion mode does with
// a tag, as gumbo 0.10.1 does it.

#include "engine/html/internal/depth_scan_model.h"

namespace kestrane::html::scan {

// ---- stack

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

void DepthScan::Push(std::uint32_t name, std::uint8_t ns, const Place& parent, std::uint8_t bits, Mode mode,
                     std::uint8_t phantomFlags) {
  const auto index = static_cast<std::int32_t>(stack_.size());
  const Entry* below = stack_.empty() ? nullptr : &stack_.back();
  Entry e{};
  e.name = name;
  e.parent = parent;
  e.serial = nextSerial_++;
  e.ns = ns;
  e.bits = bits;
  e.mode = mode;
  e.phantomFlags = phantomFlags;
  const bool phantom = (bits & kPhantom) != 0;
  e.traits = !phantom && ns == kHtmlNs && name < kKnownNameCount ? kNames[name].traits : 0;
  if (!phantom && ns != kHtmlNs) {
    const bool mathText = ns == kMathNs && IsMathTextName(name);
    if (mathText || (ns == kMathNs && name == kAnnotationXml) ||
        (ns == kSvgNs && (name == kForeignObject || name == kDesc))) {
      e.traits = kSpecial | kScope | kButtonScope | kListScope;
    } else if (ns == kSvgNs && name == kTitle) {
      e.traits = kScope | kButtonScope | kListScope;  // a scope boundary that gumbo does not count as special
    }
  }
  const auto inherit = [&](std::int32_t Entry::*field, bool self) {
    e.*field = self ? index : (below != nullptr ? below->*field : -1);
  };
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
  inherit(&Entry::lostPhantom, phantom && (phantomFlags & kOnlyFormatting) == 0);
  inherit(&Entry::modeSetterPhantom, phantom && (phantomFlags & kMayHoldModeSetter) != 0);
  inherit(&Entry::unknownHtml, !phantom && ns == kHtmlNs && !gumboKnows_[name]);
  inherit(&Entry::foreignModeSetter, !phantom && ns != kHtmlNs &&
                                         (name == kHtml || name == kFrameset ||
                                          (name < kKnownNameCount && (kNames[name].traits & kModeSetter) != 0)));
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

// ---- the list of active formatting elements

std::int32_t DepthScan::AppendToList(std::uint32_t name, std::int32_t key, std::int32_t element) {
  std::int32_t index = static_cast<std::int32_t>(list_.size());
  if (!freeEntries_.empty()) {
    index = freeEntries_.back();
    freeEntries_.pop_back();
  }
  ListEntry entry{};
  entry.name = name;
  entry.key = key;
  entry.element = element;
  entry.order = ++listOrder_;
  entry.prev = listLast_;
  entry.next = -1;
  entry.prevSameName = entry.nextSameName = entry.prevSameKey = entry.nextSameKey = -1;
  if (name == kNoName) {
    markers_.push_back(index);
    lastMarker_ = index;
  } else {
    entry.prevSameName = lastOfListName_[name];
    if (entry.prevSameName >= 0) Listed(entry.prevSameName).nextSameName = index;
    lastOfListName_[name] = index;
    if (key >= 0) {
      entry.prevSameKey = lastOfListKey_[static_cast<std::size_t>(key)];
      if (entry.prevSameKey >= 0) Listed(entry.prevSameKey).nextSameKey = index;
      lastOfListKey_[static_cast<std::size_t>(key)] = index;
    }
  }
  if (listLast_ >= 0) {
    Listed(listLast_).next = index;
  } else {
    listFirst_ = index;
  }
  listLast_ = index;
  if (index == static_cast<std::int32_t>(list_.size())) {
    list_.push_back(entry);
  } else {
    Listed(index) = entry;
  }
  return index;
}

/// Adds a formatting element just pushed to the list; with three identical ones after the last marker already the
/// parser drops the earliest of them.
void DepthScan::AddToList(int element, std::int32_t key) {
  if (key < 0) {
    // Its attributes cannot be compared with the others': which one the parser drops is unknown.
    ForgetList();
    At(element).listEntry = kListUnknown;
    return;
  }
  int identical = 0;
  std::int32_t earliest = -1;
  for (std::int32_t e = lastOfListKey_[static_cast<std::size_t>(key)]; e >= 0; e = Listed(e).prevSameKey) {
    if (BeforeLastMarker(e)) break;
    ++identical;
    earliest = e;
  }
  if (identical >= 3) {
    // Unless the model knows all the entries since the last marker, the earliest may be one it does not know.
    ListHoldsAllSinceMarker() ? RemoveFromList(earliest) : ForgetListThrough(earliest);
  }
  At(element).listEntry = AppendToList(At(element).name, key, element);
}

/// Takes an entry out of the entries the model follows.
void DepthScan::Unlink(std::int32_t index) {
  ListEntry& e = Listed(index);
  (e.prev >= 0 ? Listed(e.prev).next : listFirst_) = e.next;
  (e.next >= 0 ? Listed(e.next).prev : listLast_) = e.prev;
  if (e.name == kNoName) {
    // Markers leave from either end: the last ones cleared, the first ones forgotten.
    markers_.back() == index ? markers_.pop_back() : markers_.pop_front();
    lastMarker_ = markers_.empty() ? -1 : markers_.back();
  } else {
    if (e.prevSameName >= 0) Listed(e.prevSameName).nextSameName = e.nextSameName;
    if (e.nextSameName >= 0) {
      Listed(e.nextSameName).prevSameName = e.prevSameName;
    } else {
      lastOfListName_[e.name] = e.prevSameName;
    }
    if (e.key >= 0) {
      if (e.prevSameKey >= 0) Listed(e.prevSameKey).nextSameKey = e.nextSameKey;
      if (e.nextSameKey >= 0) {
        Listed(e.nextSameKey).prevSameKey = e.prevSameKey;
      } else {
        lastOfListKey_[static_cast<std::size_t>(e.key)] = e.prevSameKey;
      }
    }
  }
  freeEntries_.push_back(index);
}

/// Moves an entry, the last of its name, to just after a later one.
void DepthScan::MoveInListAfter(std::int32_t index, std::int32_t after) {
  ListEntry& e = Listed(index);
  (e.prev >= 0 ? Listed(e.prev).next : listFirst_) = e.next;
  (e.next >= 0 ? Listed(e.next).prev : listLast_) = e.prev;
  ListEntry& a = Listed(after);
  e.prev = after;
  e.next = a.next;
  (a.next >= 0 ? Listed(a.next).prev : listLast_) = index;
  a.next = index;
  e.order = a.order;
}

/// The parser takes the entry out of its list.
void DepthScan::RemoveFromList(std::int32_t index) {
  const ListEntry& e = Listed(index);
  if (e.element >= 0) At(e.element).listEntry = kNotInList;
  Unlink(index);
}

/// Stops following the entries up to the given one: they join the entries the model does not know.
void DepthScan::ForgetListThrough(std::int32_t index) {
  while (listFirst_ >= 0) {
    const std::int32_t first = listFirst_;
    const ListEntry& e = Listed(first);
    if (e.element >= 0) {
      At(e.element).listEntry = e.name == kNoName ? kNotInList : kListUnknown;
    } else if (e.name != kNoName) {
      mayReconstruct_ = true;  // closed, or maybe so
    }
    Unlink(first);
    if (first == index) break;
  }
  listWhole_ = false;
}

void DepthScan::ForgetList() {
  if (listLast_ >= 0) ForgetListThrough(listLast_);
  listWhole_ = false;
}

/// The parser drops its entries back to the last marker, that one included.
void DepthScan::ClearListToMarker() {
  while (listLast_ >= 0) {
    const std::int32_t last = listLast_;
    const bool marker = Listed(last).name == kNoName;
    RemoveFromList(last);
    if (marker) return;
  }
  if (!listWhole_) mayReconstruct_ = true;  // it goes on among entries the model does not know
}

/// The last entry named so after the last marker, -1 for none among the entries the model follows.
std::int32_t DepthScan::LastInList(std::uint32_t name) const {
  const std::int32_t e = lastOfListName_[name];
  if (e < 0) return -1;
  return BeforeLastMarker(e) ? -1 : e;
}

/// The parser reopens the closed elements at the end of its list, back to an open one or a marker.
void DepthScan::Reconstruct() {
  if (phantomPushes_) {
    // The parser may not reconstruct here at all.
    ForgetList();
    if (mayReconstruct_) PushPhantom(kMayHoldHtml | kOnlyFormatting);
    return;
  }
  std::int32_t stop = listLast_;
  std::size_t closed = 0;
  while (stop >= 0 && Listed(stop).name != kNoName && Listed(stop).element == kClosed) {
    stop = Listed(stop).prev;
    ++closed;
  }
  if (closed > reopenBudget_) {
    // Past this many the model stops reopening elements one by one, which could cost it more than linear time;
    // the parser, which reopens at least these, would spend far more.
    result_.reopensPastBudget = true;
    reopenBudget_ = 0;
    ForgetList();
    stop = -1;
    closed = 0;
  }
  reopenBudget_ -= closed;
  const bool beforeKnown = stop < 0 && !listWhole_;
  const bool maybeOpen = stop >= 0 && Listed(stop).name != kNoName && Listed(stop).element == kMaybeOpen;
  // Where the walk back may go on, the parser may reopen more elements, under the ones the model knows.
  if ((beforeKnown && mayReconstruct_) || maybeOpen) PushPhantom(kMayHoldHtml | kOnlyFormatting);
  if (beforeKnown) mayReconstruct_ = false;
  for (std::int32_t e = stop < 0 ? listFirst_ : Listed(stop).next; e >= 0; e = Listed(e).next) {
    Push(Listed(e).name, kHtmlNs, InsertionPlace(), 0, Mode::Body);
    Listed(e).element = Top();
    At(Top()).listEntry = e;
  }
}

/// Closes a cell, caption, applet, marquee, object or template: the parser then clears its list of active
/// formatting elements back to the last marker.
void DepthScan::CloseMarkerElement(int target, std::int32_t Entry::*phantomField) {
  const bool exact = !uncertainPops_ && Nearest(phantomField) <= target;
  Close(target, phantomField);
  exact ? ClearListToMarker() : ForgetList();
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

// ---- dispatch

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

bool IsRawTextName(std::uint32_t name) { return name < kKnownNameCount && (kNames[name].traits & kRawText) != 0; }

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

// ---- head and frameset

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

// ---- foreign content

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

// ---- insertion modes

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
      if (tag.name == kTemplate) BodyEnd(tag);
      return false;
  }
  return false;
}

void DepthScan::Adoption(std::uint32_t name) {
  const int target = LastHtml(name);
  const int boundary = Nearest(&Entry::scope);
  if (target >= 0 && target > boundary) {
    // With a special element above it the parser keeps that element open (and moves it); with reopened formatting
    // elements in play its target may be another one.
    const bool certain = !mayReconstruct_ && Nearest(&Entry::phantom) < target && Nearest(&Entry::special) < target;
    certain ? PopFrom(target) : PopFromUncertain(target);
  } else {
    PopAboveLowestPhantom(boundary, &Entry::phantom);
  }
}

/// Follows the adoption agency for a formatting tag where the model knows what the parser has open, and does in
/// one step what it does to the stack; false when it cannot (the rounds already made stand).
bool DepthScan::AdoptExactly(std::uint32_t name) {
  if (uncertainPops_ || phantomPushes_) return false;
  if (Top() >= 0) {
    if (IsPhantom(Top())) return false;
    const Entry& current = At(Top());
    if (current.ns == kHtmlNs && current.name == name && current.listEntry < 0) {
      // The current node is such an element, out of the list: the parser just pops it.
      if (current.listEntry == kListUnknown) return false;
      PopFrom(Top());
      return true;
    }
  }
  for (int round = 0; round < 8; ++round) {
    const std::int32_t entry = LastInList(name);
    if (entry < 0) return ListHoldsAllSinceMarker();  // no formatting element: nothing to do
    const std::int32_t f = Listed(entry).element;
    if (f == kMaybeOpen) return false;
    if (f == kClosed) {
      RemoveFromList(entry);
      return true;
    }
    const int boundary = Nearest(&Entry::scope);
    if (Nearest(&Entry::phantom) > boundary) return false;
    // Not in scope: the end tag is ignored, unless another element of that name is in scope.
    if (f < boundary) return LastHtml(name) <= boundary;
    // The furthest block is the lowest special element above.
    int block = -1;
    for (int j = f + 1; j <= Top(); ++j) {
      if ((At(j).traits & kSpecial) != 0) {
        block = j;
        break;
      }
      if (At(j).listEntry == kListUnknown || j - f > 64) return false;
    }
    if (block < 0) {
      RemoveFromList(entry);
      PopFrom(f);
      return true;
    }
    const int ancestor = f - 1;
    if (ancestor >= 0 && IsPhantom(ancestor)) return false;
    // Of the elements between, those in the list among the three nearest the block are copied, and the copies
    // linked into a chain under the common ancestor; the others in the list leave it but stay open; the rest leave
    // the stack. The copy of the formatting element follows the copy nearest the block in the list.
    std::int32_t firstCopy = -1;
    for (int k = block - 1; k > f && k >= block - 3; --k) {
      if (At(k).listEntry >= 0) {
        firstCopy = At(k).listEntry;
        break;
      }
    }
    if (firstCopy >= 0 && Listed(firstCopy).order < Listed(entry).order) return false;
    // The top of the chain goes into the common ancestor, before its table when that is a table part.
    Place place = ancestor >= 0 ? At(ancestor).inside : BasePlace();
    if (ancestor >= 0 && At(ancestor).ns == kHtmlNs && (At(ancestor).traits & kTableish) != 0) {
      const int context = At(ancestor).tableScope;
      if (context >= 0) place = Lower(place, At(context).name == kTemplate ? At(context).inside : At(context).parent);
    }
    // What is open above the furthest block stays so in the parser, above the copy of the formatting element; the
    // model moves it there too while it can afford to, or else keeps it as a phantom.
    const auto aboveCount = static_cast<std::size_t>(Top() - block);
    const bool moveAbove = aboveCount <= moveBudget_;
    moveBudget_ -= moveAbove ? aboveCount : 0;
    const std::uint8_t flags = aboveCount > 0 && !moveAbove ? PhantomFlagsFrom(block + 1) : 0;
    if (aboveCount > 0 && !moveAbove) PopUncertainly(block + 1);
    between_.assign(stack_.begin() + f + 1, stack_.begin() + block + 1);  // the block last
    above_.assign(stack_.begin() + block + 1, stack_.end());
    for (int k = f; k <= Top(); ++k) At(k).listEntry = kNotInList;  // popped without closing entries
    PopFrom(f);
    const auto count = static_cast<int>(between_.size()) - 1;
    for (int k = 0; k < count; ++k) {
      const Entry& e = between_[static_cast<std::size_t>(k)];
      if (e.listEntry < 0 || count - k <= 3) continue;
      Listed(e.listEntry).element = kClosed;
      RemoveFromList(e.listEntry);
      Push(e.name, e.ns, e.parent, e.bits, e.mode);
      At(Top()).serial = e.serial;
    }
    for (int k = 0; k < count; ++k) {
      const Entry& e = between_[static_cast<std::size_t>(k)];
      if (e.listEntry < 0 || count - k > 3) continue;
      Push(e.name, kHtmlNs, place, 0, Mode::Body);
      Listed(e.listEntry).element = Top();
      At(Top()).listEntry = e.listEntry;
      place = At(Top()).inside;
    }
    const Entry& furthest = between_.back();
    Push(furthest.name, furthest.ns, place, furthest.bits, furthest.mode);
    At(Top()).serial = furthest.serial;
    Push(name, kHtmlNs, At(Top()).inside, 0, Mode::Body);
    Listed(entry).element = Top();
    At(Top()).listEntry = entry;
    if (firstCopy >= 0) MoveInListAfter(entry, firstCopy);
    // The copy sits now in the runs of plain elements of all that was above the block.
    for (const Entry& e : above_) {
      Push(e.name, e.ns, Lower(e.parent, At(Top()).inside), e.bits, e.mode);
      At(Top()).serial = e.serial;
      At(Top()).listEntry = e.listEntry;
      if (e.listEntry >= 0) Listed(e.listEntry).element = Top();
    }
    if (aboveCount > 0 && !moveAbove) {
      PushPhantom(flags);
      mayReconstruct_ = true;
    }
  }
  return true;
}

/// An A start tag with an A in the list since the last marker runs the adoption agency; any A left is dropped
/// from the list and the stack. False when the model cannot follow.
bool DepthScan::StartAExactly() {
  if (uncertainPops_ || phantomPushes_) return false;
  if (LastInList(kA) < 0) return ListHoldsAllSinceMarker();
  if (!AdoptExactly(kA)) return false;
  const std::int32_t left = LastInList(kA);
  if (left < 0) return ListHoldsAllSinceMarker();
  const std::int32_t element = Listed(left).element;
  RemoveFromList(left);
  if (element == Top()) {
    PopFrom(element);
  } else if (element >= 0) {
    PopFromUncertain(element);  // the parser takes it from the middle of the stack: the model pops more
  }
  return true;
}

/// A NOBR start tag with a NOBR in scope runs the adoption agency, then reopens formatting elements.
bool DepthScan::StartNobrExactly() {
  if (uncertainPops_ || phantomPushes_) return false;
  const int boundary = Nearest(&Entry::scope);
  if (Nearest(&Entry::phantom) > boundary) return false;
  if (LastHtml(kNobr) <= boundary) return true;
  if (!AdoptExactly(kNobr)) return false;
  Reconstruct();
  return true;
}

void DepthScan::BodyStart(const Tag& tag) {
  const std::uint32_t name = tag.name;
  const std::uint32_t traits = name < kKnownNameCount ? kNames[name].traits : 0;
  if ((traits & kClosesP) != 0) {
    ClosePInButtonScope();
    PushHtml(name);
    return;
  }
  switch (name) {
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
      return;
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
      return;
    case kNoframes:
    case kStyle:
    case kNoembed:
    case kTitle:
      CountLeaf();
      StartRawText(TextKind::RawText, name);
      return;
    case kScript:
      CountLeaf();
      StartRawText(TextKind::ScriptData, name);
      return;
    case kIframe:
    case kTextarea:
      CountLeaf();
      StartRawText(TextKind::RawText, name);
      FramesetOkNo();
      return;
    case kXmp:
      ClosePInButtonScope();
      Reconstruct();
      CountLeaf();
      StartRawText(TextKind::RawText, name);
      FramesetOkNo();
      return;
    case kPlaintext:
      ClosePInButtonScope();
      CountLeaf();
      phase_ = Phase::Done;  // the rest of the page is its text
      return;
    case kTemplate:
      PushHtml(kTemplate, Mode::Template);
      FramesetOkNo();
      return;
    case kBody:
      if (LastHtml(kTemplate) < 0) FramesetOkNo();
      return;
    case kFrameset:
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
      return;
    case kH1:
    case kH2:
    case kH3:
    case kH4:
    case kH5:
    case kH6:
      ClosePInButtonScope();
      PopCurrentIf(&DepthScan::IsHeading);
      PushHtml(name);
      return;
    case kPre:
    case kListing:
      ClosePInButtonScope();
      PushHtml(name);
      FramesetOkNo();
      return;
    case kForm: {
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
      return;
    }
    case kLi:
      FramesetOkNo();
      CloseInScope(LastHtml(kLi), Nearest(&Entry::specialNotAdp), &Entry::lostPhantom);
      ClosePInButtonScope();
      PushHtml(kLi);
      return;
    case kDd:
    case kDt:
      FramesetOkNo();
      CloseInScope(std::max(LastHtml(kDd), LastHtml(kDt)), Nearest(&Entry::specialNotAdp), &Entry::lostPhantom);
      ClosePInButtonScope();
      PushHtml(name);
      return;
    case kButton:
      CloseInScope(LastHtml(kButton), Nearest(&Entry::scope), &Entry::lostPhantom);
      Reconstruct();
      PushHtml(kButton);
      FramesetOkNo();
      return;
    case kA: {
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
      return;
    }
    case kNobr:
      Reconstruct();
      if (!StartNobrExactly()) {
        ForgetList();
        Adoption(kNobr);
        Reconstruct();
      }
      PushHtml(kNobr, Mode::Body, tag.key);
      return;
    case kApplet:
    case kMarquee:
    case kObject:
      Reconstruct();
      PushHtml(name);
      FramesetOkNo();
      return;
    case kTable:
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
      return;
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
    case kHr:
      ClosePInButtonScope();
      CountLeaf();
      FramesetOkNo();
      return;
    case kIsindex:
      if (LastHtml(kTemplate) < 0 && formPointer_ != Tristate::No) return;
      ClosePInButtonScope();
      Count(InsertionPlace().pinned + 2);  // FORM, then LABEL, then INPUT
      FramesetOkNo();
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
    case kRt: {
      const int ruby = LastHtml(kRuby);
      const int boundary = Nearest(&Entry::scope);
      if ((ruby >= 0 && ruby > boundary) || Nearest(&Entry::lostPhantom) > boundary) {
        const bool saved = uncertainPops_;
        uncertainPops_ = true;  // the lists of implied end tags differ between versions of the parser
        PopImpliedEndTags(name == kRp || name == kRt);
        uncertainPops_ = saved;
      }
      PushHtml(name);
      return;
    }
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
    case kTemplate: {
      const int open = LastHtml(kTemplate);
      if (open >= 0) {
        CloseMarkerElement(open, &Entry::modeSetterPhantom);
      } else {
        if (Nearest(&Entry::modeSetterPhantom) >= 0) ForgetList();
        PopAboveLowestPhantom(-1, &Entry::modeSetterPhantom);
      }
      // The parser resets its insertion mode: a SELECT left deciding it is in a table only when its nearest
      // ancestor that is a table or a template is a table, whatever the mode it was opened in.
      const int setter = Nearest(&Entry::modeSetter);
      if (setter >= 0 && IsHtml(setter, kSelect)) {
        const int context = At(setter).tableScope;
        At(setter).mode = context >= 0 && IsHtml(context, kTable) ? Mode::SelectInTable : Mode::Select;
        if (setter > 0 && At(setter - 1).modeSetterPhantom > context) Unsure();  // a phantom may hold the nearer one
      }
      return;
    }
    case kBody:
    case kHtml:
      return;
    case kForm: {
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
      return;
    }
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
    case kObject: {
      // Gumbo looks for these in table scope, past other applets, marquees and objects.
      const int open = LastHtml(name);
      const int boundary = Nearest(&Entry::tableScope);
      if (open >= 0 && open >= boundary) {
        CloseMarkerElement(open, &Entry::lostPhantom);
      } else {
        if (Nearest(&Entry::lostPhantom) > boundary) ForgetList();  // a phantom may hold one
        PopAboveLowestPhantom(boundary, &Entry::lostPhantom);
      }
      return;
    }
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

bool DepthScan::TableStart(const Tag& tag) {
  switch (tag.name) {
    case kCaption:
    case kColgroup:
    case kTbody:
    case kTfoot:
    case kThead:
      ClearAbove(Nearest(&Entry::tableScope));
      PushHtml(tag.name);
      return false;
    case kCol:
      ClearAbove(Nearest(&Entry::tableScope));
      PushHtml(kColgroup);
      return !phantomPushes_;
    case kTd:
    case kTh:
    case kTr:
      ClearAbove(Nearest(&Entry::tableScope));
      PushHtml(kTbody);
      return !phantomPushes_;
    case kTable: {
      const int open = LastHtml(kTable);
      const int boundary = Nearest(&Entry::tableScope);
      if (open >= 0 && open >= boundary) {
        Close(open, &Entry::modeSetterPhantom);
        return !uncertainPops_;
      }
      PopAboveLowestPhantom(boundary, &Entry::modeSetterPhantom);
      Unsure();
      return false;
    }
    case kStyle:
    case kScript:
    case kTemplate:
      // These go into the table, but gumbo sometimes fosters them; the fostered place is the shallower one.
      fostering_ = true;
      BodyStart(tag);
      fostering_ = false;
      return false;
    case kInput:
      if (tag.hiddenInput) {
        fostering_ = true;
        CountLeaf();
        fostering_ = false;
        return false;
      }
      break;
    case kForm:
      if (LastHtml(kTemplate) < 0 && formPointer_ == Tristate::No) {
        fostering_ = true;
        CountLeaf();
        fostering_ = false;
        formPointer_ = phantomPushes_ ? Tristate::Maybe : Tristate::Yes;
        formSerial_ = 0;
      }
      return false;
    default:
      break;
  }
  fostering_ = true;
  BodyStart(tag);
  fostering_ = false;
  return false;
}

bool DepthScan::TableEnd(const Tag& tag) {
  switch (tag.name) {
    case kTable: {
      const int open = LastHtml(kTable);
      const int boundary = Nearest(&Entry::tableScope);
      if (open >= 0 && open >= boundary) {
        Close(open, &Entry::modeSetterPhantom);
      } else {
        PopAboveLowestPhantom(boundary, &Entry::modeSetterPhantom);
        Unsure();
      }
      return false;
    }
    case kBody:
    case kCaption:
    case kCol:
    case kColgroup:
    case kHtml:
    case kTbody:
    case kTd:
    case kTfoot:
    case kTh:
    case kThead:
    case kTr:
      return false;
    case kTemplate:
      BodyEnd(tag);
      return false;
    default:
      fostering_ = true;
      BodyEnd(tag);
      fostering_ = false;
      return false;
  }
}

bool DepthScan::TableBodyStart(const Tag& tag) {
  const int sectionContext = std::max(Nearest(&Entry::section), LastHtml(kTemplate));
  switch (tag.name) {
    case kTr:
      ClearAbove(sectionContext);
      PushHtml(kTr);
      return false;
    case kTd:
    case kTh:
      ClearAbove(sectionContext);
      PushHtml(kTr);
      return !phantomPushes_;
    case kCaption:
    case kCol:
    case kColgroup:
    case kTbody:
    case kTfoot:
    case kThead:
    case kTable: {
      const int section = Nearest(&Entry::section);
      if (section < 0 || section < Nearest(&Entry::tableScope)) {
        Unsure();
        return false;
      }
      Close(section, &Entry::modeSetterPhantom);
      return !uncertainPops_;
    }
    default:
      return TableStart(tag);
  }
}

bool DepthScan::TableBodyEnd(const Tag& tag) {
  switch (tag.name) {
    case kTbody:
    case kTfoot:
    case kThead: {
      const int open = LastHtml(tag.name);
      if (open < 0 || open < Nearest(&Entry::tableScope)) {
        Unsure();
        return false;
      }
      Close(Nearest(&Entry::section), &Entry::modeSetterPhantom);
      return false;
    }
    case kTable: {
      const int section = Nearest(&Entry::section);
      if (section < 0 || section < Nearest(&Entry::tableScope)) {
        Unsure();
        return false;
      }
      Close(section, &Entry::modeSetterPhantom);
      return !uncertainPops_;
    }
    case kBody:
    case kCaption:
    case kCol:
    case kColgroup:
    case kHtml:
    case kTd:
    case kTh:
    case kTr:
      Unsure();
      return false;
    default:
      return TableEnd(tag);
  }
}

bool DepthScan::RowStart(const Tag& tag) {
  switch (tag.name) {
    case kTd:
    case kTh:
      ClearAbove(std::max(LastHtml(kTr), LastHtml(kTemplate)));
      PushHtml(tag.name);
      return false;
    case kCaption:
    case kCol:
    case kColgroup:
    case kTbody:
    case kTfoot:
    case kThead:
    case kTr:
    case kTable: {
      const int row = LastHtml(kTr);
      if (row < 0 || row < Nearest(&Entry::tableScope)) {
        Unsure();
        return false;
      }
      Close(row, &Entry::modeSetterPhantom);
      return !uncertainPops_;
    }
    default:
      return TableStart(tag);
  }
}

bool DepthScan::RowEnd(const Tag& tag) {
  const int row = LastHtml(kTr);
  const bool rowInScope = row >= 0 && row >= Nearest(&Entry::tableScope);
  switch (tag.name) {
    case kTr:
      rowInScope ? Close(row, &Entry::modeSetterPhantom) : Unsure();
      return false;
    case kTable:
      if (!rowInScope) {
        Unsure();
        return false;
      }
      Close(row, &Entry::modeSetterPhantom);
      return !uncertainPops_;
    case kTbody:
    case kTfoot:
    case kThead: {
      const int open = LastHtml(tag.name);
      if (open < 0 || open < Nearest(&Entry::tableScope) || !rowInScope) {
        Unsure();
        return false;
      }
      Close(row, &Entry::modeSetterPhantom);
      return !uncertainPops_;
    }
    case kBody:
    case kCaption:
    case kCol:
    case kColgroup:
    case kHtml:
    case kTd:
    case kTh:
      return false;
    default:
      return TableEnd(tag);
  }
}

bool DepthScan::CellStart(const Tag& tag) {
  switch (tag.name) {
    case kCaption:
    case kCol:
    case kColgroup:
    case kTbody:
    case kTd:
    case kTfoot:
    case kTh:
    case kThead:
    case kTr: {
      const int cell = Nearest(&Entry::cell);
      if (cell < 0 || cell < Nearest(&Entry::tableScope)) return false;
      CloseMarkerElement(cell, &Entry::modeSetterPhantom);
      return !uncertainPops_;
    }
    default:
      BodyStart(tag);
      return false;
  }
}

bool DepthScan::CellEnd(const Tag& tag) {
  switch (tag.name) {
    case kTd:
    case kTh: {
      const int open = LastHtml(tag.name);
      if (open >= 0 && open >= Nearest(&Entry::tableScope)) CloseMarkerElement(open, &Entry::modeSetterPhantom);
      return false;
    }
    case kBody:
    case kCaption:
    case kCol:
    case kColgroup:
    case kHtml:
      return false;
    case kTable:
    case kTbody:
    case kTfoot:
    case kThead:
    case kTr: {
      const int open = LastHtml(tag.name);
      if (open < 0 || open < Nearest(&Entry::tableScope)) return false;
      CloseMarkerElement(Nearest(&Entry::cell), &Entry::modeSetterPhantom);
      return !uncertainPops_;
    }
    default:
      BodyEnd(tag);
      return false;
  }
}

bool DepthScan::CaptionStart(const Tag& tag) {
  switch (tag.name) {
    case kCaption:
    case kCol:
    case kColgroup:
    case kTbody:
    case kTd:
    case kTfoot:
    case kTh:
    case kThead:
    case kTr: {
      const int caption = LastHtml(kCaption);
      if (caption < 0 || caption < Nearest(&Entry::tableScope)) return false;
      CloseMarkerElement(caption, &Entry::modeSetterPhantom);
      return !uncertainPops_;
    }
    default:
      BodyStart(tag);
      return false;
  }
}

bool DepthScan::CaptionEnd(const Tag& tag) {
  const int caption = LastHtml(kCaption);
  const bool inScope = caption >= 0 && caption >= Nearest(&Entry::tableScope);
  switch (tag.name) {
    case kCaption:
      if (inScope) CloseMarkerElement(caption, &Entry::modeSetterPhantom);
      return false;
    case kTable:
      if (!inScope) return false;
      CloseMarkerElement(caption, &Entry::modeSetterPhantom);
      return !uncertainPops_;
    case kBody:
    case kCol:
    case kColgroup:
    case kHtml:
    case kTbody:
    case kTd:
    case kTfoot:
    case kTh:
    case kThead:
    case kTr:
      return false;
    default:
      BodyEnd(tag);
      return false;
  }
}

bool DepthScan::ColumnGroupStart(const Tag& tag) {
  switch (tag.name) {
    case kHtml:
      return false;
    case kCol:
      CountLeaf();
      return false;
    case kTemplate:
      BodyStart(tag);
      return false;
    default: {
      const int before = Top();
      PopCurrentIf(&DepthScan::IsColgroup);
      return Top() < before && !uncertainPops_ && !IsPhantom(Top());
    }
  }
}

bool DepthScan::ColumnGroupEnd(const Tag& tag) {
  switch (tag.name) {
    case kColgroup:
      PopCurrentIf(&DepthScan::IsColgroup);
      return false;
    case kCol:
      return false;
    case kTemplate:
      BodyEnd(tag);
      return false;
    default: {
      const int before = Top();
      PopCurrentIf(&DepthScan::IsColgroup);
      return Top() < before && !uncertainPops_ && !IsPhantom(Top());
    }
  }
}

bool DepthScan::SelectStart(const Tag& tag, bool inTable) {
  const int select = LastHtml(kSelect);
  switch (tag.name) {
    case kOption:
      PopCurrentIf(&DepthScan::IsOption);
      PushHtml(kOption);
      return false;
    case kOptgroup:
      PopCurrentIf(&DepthScan::IsOption);
      PopCurrentIf(&DepthScan::IsOptgroup);
      PushHtml(kOptgroup);
      return false;
    case kSelect:
      if (select >= 0) Close(select, &Entry::lostPhantom);
      return false;
    case kInput:
    case kKeygen:
    case kTextarea:
      if (select < 0) return false;
      Close(select, &Entry::lostPhantom);
      return !uncertainPops_;
    case kScript:
    case kTemplate:
      BodyStart(tag);
      return false;
    case kCaption:
    case kTable:
    case kTbody:
    case kTfoot:
    case kThead:
    case kTr:
    case kTd:
    case kTh:
      if (!inTable || select < 0) return false;
      Close(select, &Entry::lostPhantom);
      return !uncertainPops_;
    default:
      return false;
  }
}

bool DepthScan::SelectEnd(const Tag& tag, bool inTable) {
  const int select = LastHtml(kSelect);
  switch (tag.name) {
    case kOptgroup:
      if (IsOption(TopElement()) && IsOptgroup(TopElement() - 1)) PopCurrentIf(&DepthScan::IsOption);
      PopCurrentIf(&DepthScan::IsOptgroup);
      return false;
    case kOption:
      PopCurrentIf(&DepthScan::IsOption);
      return false;
    case kSelect:
      if (select >= 0) Close(select, &Entry::lostPhantom);
      return false;
    case kTemplate:
      BodyEnd(tag);
      return false;
    case kCaption:
    case kTable:
    case kTbody:
    case kTfoot:
    case kThead:
    case kTr:
    case kTd:
    case kTh: {
      if (!inTable || select < 0) return false;
      const int open = LastHtml(tag.name);
      if (open < 0 || open < Nearest(&Entry::tableScope)) return false;
      Close(select, &Entry::lostPhantom);
      return !uncertainPops_;
    }
    default:
      return false;
  }
}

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
