// The list of active formatting elements: the last entries of the parser's list that the model follows, and the
// elements the parser reopens from it.

#include "engine/html/internal/depth_scan_model.h"

namespace kestrane::html::scan {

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

}  // namespace kestrane::html::scan
