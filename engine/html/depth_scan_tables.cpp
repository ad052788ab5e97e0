// The table insertion modes: in table, in table body, in row, in cell, in caption and in column group. Content
// they do not take is fostered out of the table by the in body rules.

#include "engine/html/internal/depth_scan_model.h"

namespace kestrane::html::scan {

// Closes the row or section that must go before the tag can be handled further out, and returns
// true to have it handled again there. The part can be out of scope in a template: a TD as first
// tag gives its contents the row mode with no TR open.
bool DepthScan::CloseTablePart(int i) {
  if (!InTableScope(i)) {
    Unsure();
    return false;
  }
  Close(i, &Entry::modeSetterPhantom);
  return !uncertainPops_;
}

bool DepthScan::TableStart(const Tag& tag) {
  switch (tag.name) {
    case kCaption:
    case kColgroup:
    case kTbody:
    case kTfoot:
    case kThead:
      // Everything above the nearest table scope entry goes first, so the new part becomes its
      // child: with the table at 3, entries from 4 up are popped.
      ClearAbove(Nearest(&Entry::tableScope));
      PushHtml(tag.name);
      return false;
    case kCol:
      ClearAbove(Nearest(&Entry::tableScope));
      PushHtml(kColgroup);
      // Only the implied COLGROUP was opened, so the COL itself still has to be handled. Under
      // phantomPushes_ the push left just a phantom, and the tag is not repeated.
      return !phantomPushes_;
    case kTd:
    case kTh:
    case kTr:
      ClearAbove(Nearest(&Entry::tableScope));
      // A TD straight in a table takes three passes: TBODY is opened here, TR by TableBodyStart,
      // and the TD itself by RowStart. A TR takes two.
      PushHtml(kTbody);
      return !phantomPushes_;
    case kTable: {
      const int open = LastHtml(kTable);
      const int boundary = Nearest(&Entry::tableScope);
      // A table inside a table closes the open one and is then handled again. A table at 2 below a
      // template at 5 is out of reach, since 2 is less than the boundary.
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
        // A hidden input never stays open, so its depth is counted without a push. Other inputs
        // leave the switch and are fostered.
        CountLeaf();
        fostering_ = false;
        return false;
      }
      break;
    case kForm:
      // The form is counted but not pushed, so no entry exists for formSerial_ to name. Once
      // formPointer_ is Yes or Maybe, later forms here are ignored.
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
  // The flag moves content only while the current element is an HTML table part; inside an already
  // fostered DIV, content goes into the DIV. It must be cleared again, as InsertionPlace reads it
  // for every later push.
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
      TemplateEnd();
      return false;
    default:
      // An end tag can insert too, as </p> does with no P open, so fostering is on here as well.
      fostering_ = true;
      BodyEnd(tag);
      fostering_ = false;
      return false;
  }
}

bool DepthScan::TableBodyStart(const Tag& tag) {
  // The nearer of the two wins: a section at 4 and a template at 7 give 7, so rows in a template
  // do not pop it to reach a section outside.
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
    case kTable:
      return CloseTablePart(Nearest(&Entry::section));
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
      if (!InTableScope(open)) {
        Unsure();
        return false;
      }
      // The tag's name only decides whether it counts; what closes is the nearest section, as the
      // parser clears back to that one and pops it.
      Close(Nearest(&Entry::section), &Entry::modeSetterPhantom);
      return false;
    }
    case kTable:
      return CloseTablePart(Nearest(&Entry::section));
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
      // As for sections, a template nearer than the row is the context, which lets cells stand
      // directly in a template.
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
    case kTable:
      return CloseTablePart(LastHtml(kTr));
    default:
      return TableStart(tag);
  }
}

bool DepthScan::RowEnd(const Tag& tag) {
  const int row = LastHtml(kTr);
  const bool rowInScope = InTableScope(row);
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
      // </table> peels off one level a pass: with table, tbody and tr at 2, 3 and 4, the row goes
      // here, the section in TableBodyEnd and the table in TableEnd.
      return !uncertainPops_;
    case kTbody:
    case kTfoot:
    case kThead: {
      const int open = LastHtml(tag.name);
      // Both are needed: the named section makes the tag count, and the row is what this pass
      // closes.
      if (!InTableScope(open) || !rowInScope) {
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
      if (!InTableScope(cell)) return false;
      // A cell put a marker in the list of active formatting elements, so it is closed by
      // CloseMarkerElement, not by a plain Close. TABLE is not among these tags: it goes to the
      // body rules and nests inside the cell.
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
      if (InTableScope(open)) CloseMarkerElement(open, &Entry::modeSetterPhantom);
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
      if (!InTableScope(open)) return false;
      // The tag names an ancestor, but the cell is what closes: </tr> with the row at 4 and the
      // cell at 5 pops from 5, then goes to RowEnd for the row.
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
      // With no caption in table scope the tag is dropped; returning true without a pop would
      // bring it back to this same mode.
      if (!InTableScope(caption)) return false;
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
  const bool inScope = InTableScope(caption);
  switch (tag.name) {
    case kCaption:
      if (inScope) CloseMarkerElement(caption, &Entry::modeSetterPhantom);
      return false;
    case kTable:
      if (!inScope) return false;
      // Only the caption closes here; </table> is handed on to close the table itself.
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
      // COL never stays open, so it adds depth but no entry.
      CountLeaf();
      return false;
    case kTemplate:
      BodyStart(tag);
      return false;
    default: {
      const int before = Top();
      PopCurrentIf(&DepthScan::IsColgroup);
      // The tag is repeated only after a certain pop. A COLGROUP at 3 on top leaves 2, giving
      // true. With a phantom at 4 above it, both are replaced by a phantom at 3: the top fell, but
      // the last test gives false.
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
      TemplateEnd();
      return false;
    default: {
      const int before = Top();
      PopCurrentIf(&DepthScan::IsColgroup);
      // Same test as for start tags: if no COLGROUP was on top, nothing was popped and the end tag
      // is ignored.
      return Top() < before && !uncertainPops_ && !IsPhantom(Top());
    }
  }
}

}  // namespace kestrane::html::scan
