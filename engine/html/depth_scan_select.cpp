// The "in select" and "in select in table" insertion modes.

#include "engine/html/internal/depth_scan_model.h"

namespace kestrane::html::scan {

// True means the select was closed for the tag, which must still be handled in the mode that
// leaves; false means the tag is done with or ignored. A negative index stands for no open SELECT.
bool DepthScan::SelectStart(const Tag& tag, bool inTable) {
  const int select = LastHtml(kSelect);
  switch (tag.name) {
    case kOption:
      PopCurrentIf(&DepthScan::IsOption);
      PushHtml(kOption);
      return false;
    case kOptgroup:
      // The OPTION goes first because it may hide the OPTGROUP: from select, optgroup, option the
      // two pops leave only the select. In the other order the OPTGROUP would not be on top and
      // would stay.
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
      // With uncertainPops_ set, Close leaves a phantom where the select was, so the tag is not
      // handed on.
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
      // The OPTION is popped only directly inside an OPTGROUP: both go from select, optgroup,
      // option, but nothing goes from select, option.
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
      TemplateEnd();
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
      // The tag counts only if its own element is open in table scope. In a select fostered from a
      // row, </tr> closes the select and goes on to close the row, while </td> with no cell open
      // leaves the select alone.
      if (!InTableScope(open)) return false;
      Close(select, &Entry::lostPhantom);
      return !uncertainPops_;
    }
    default:
      return false;
  }
}

}  // namespace kestrane::html::scan
