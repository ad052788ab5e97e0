// The adoption agency, which the end tag of a formatting element runs (and the A and NOBR start tags): made on the
// model's stack as on the parser's where the model knows both, else popped to a phantom.

#include "engine/html/internal/depth_scan_model.h"

namespace kestrane::html::scan {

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
    const AdoptionRound made = AdoptOneRound(name);
    if (made != AdoptionRound::Again) return made == AdoptionRound::Followed;
  }
  return true;
}

/// One round of the adoption agency's outer loop: whether the parser goes on to another round, or stops there and
/// the model followed it, or the model cannot follow it.
DepthScan::AdoptionRound DepthScan::AdoptOneRound(std::uint32_t name) {
  const auto followedIf = [](bool followed) { return followed ? AdoptionRound::Followed : AdoptionRound::Lost; };
  const std::int32_t entry = LastInList(name);
  if (entry < 0) return followedIf(ListHoldsAllSinceMarker());  // no formatting element: nothing to do
  const std::int32_t f = Listed(entry).element;
  if (f == kMaybeOpen) return AdoptionRound::Lost;
  if (f == kClosed) {
    RemoveFromList(entry);
    return AdoptionRound::Followed;
  }
  const int boundary = Nearest(&Entry::scope);
  if (Nearest(&Entry::phantom) > boundary) return AdoptionRound::Lost;
  // Not in scope: the end tag is ignored, unless another element of that name is in scope.
  if (f < boundary) return followedIf(LastHtml(name) <= boundary);
  // The furthest block is the lowest special element above.
  int block = -1;
  for (int j = f + 1; j <= Top(); ++j) {
    if ((At(j).traits & kSpecial) != 0) {
      block = j;
      break;
    }
    if (At(j).listEntry == kListUnknown || j - f > 64) return AdoptionRound::Lost;
  }
  if (block < 0) {
    RemoveFromList(entry);
    PopFrom(f);
    return AdoptionRound::Followed;
  }
  const int ancestor = f - 1;
  if (ancestor >= 0 && IsPhantom(ancestor)) return AdoptionRound::Lost;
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
  if (firstCopy >= 0 && Listed(firstCopy).order < Listed(entry).order) return AdoptionRound::Lost;
  MoveFurthestBlock(name, entry, f, block, firstCopy);
  return AdoptionRound::Again;
}

/// Rebuilds the stack from the formatting element f up as the parser leaves it once the furthest block has moved
/// under the common ancestor, in a chain of copies, with a copy of f (its list entry `entry`) at the foot of its
/// children.
void DepthScan::MoveFurthestBlock(std::uint32_t name, std::int32_t entry, int f, int block, std::int32_t firstCopy) {
  const int ancestor = f - 1;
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

}  // namespace kestrane::html::scan
