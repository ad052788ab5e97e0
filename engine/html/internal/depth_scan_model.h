#pragma once

/// The model of gumbo's tree builder that the depth scan runs: the stack, the list of active formatting elements
/// and the insertion modes. Shared by the scan's tokenizer and its tree rules; nothing outside the scan uses it.

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/html/internal/depth_scan.h"
#include "engine/html/internal/depth_scan_elements.h"

// The scan runs a small model of the HTML tree builder over a light tokenizer. Its stack holds the elements it is
// sure the real parser has open. Where the model cannot tell what the parser did (misnested formatting, an
// implicit close it may or may not make), it pops at least as much as the parser would and leaves a "phantom"
// entry: zero or more unknown elements that add no depth. Decisions that might depend on what a phantom holds take
// the branch that pops more; so the model never keeps an element the parser has closed.
//
// The parser can also make an element shallower after the fact: the adoption agency moves a special element (and
// its subtree) out from under a formatting element and the plain elements between them, and leaves a copy of the
// formatting element at the foot of the special element's children, where it can start the same move one level
// up. So the depth counted for an element is a lower bound on its final depth: special elements always count, and
// a plain element counts below a special one only when no formatting element sits under it in their run of plain
// elements, nor in any run further down (which could send such a copy up).
//
// Small pages also build deep trees through the list of active formatting elements: the parser reopens the closed
// elements at its end before text and most start tags, and the adoption agency leaves a copy of a formatting
// element inside the block it moves. So the model follows the last entries of that list exactly (markers, and
// elements with a key for their name and attributes, for the clause that keeps no more than three identical ones,
// each open on its stack, closed or maybe open) and knows nothing of the entries before them; what it cannot
// follow joins those. When the list and the stack above the formatting element are known, the adoption agency is
// made on the model's stack as on the parser's; otherwise the model pops to a phantom as before.
//
// Each stack entry carries the index of the nearest entry of each kind that matters (special element, scope
// boundary, table context, phantom, ...), and each tag name the index of its nearest entry, so that every
// decision is O(1); pops are paid for by pushes, and the whole scan is linear in the text, but for the elements it
// reopens, which it stops doing one by one past a few per byte of text.
//
// The code follows the parser's own parts: depth_scan_tokenizer.cpp reads the text (with
// depth_scan_references.cpp for the character references gumbo misreads) and hands each token to
// depth_scan_dispatch.cpp, which picks the rules that take it. The parser's structures are in depth_scan_stack.cpp,
// depth_scan_formatting_list.cpp and depth_scan_adoption.cpp; the insertion modes in depth_scan_in_head.cpp (all
// those before the body), depth_scan_in_body.cpp, depth_scan_tables.cpp (table, table body, row, cell, caption and
// column group), depth_scan_select.cpp, depth_scan_template.cpp and depth_scan_frameset.cpp (with the modes after
// it), and the rules for SVG and MathML in depth_scan_foreign.cpp. The elements and their traits are in
// depth_scan_elements.h; a SCRIPT element's text ends where ScriptDataEnd (script_text.h) says.

namespace kestrane::html::scan {

// Stack entries of formatting elements: the model knows the element is not in the list, or cannot tell.
constexpr std::int32_t kNotInList = -1;
constexpr std::int32_t kListUnknown = -2;
// List entries: the element is closed, or may be.
constexpr std::int32_t kClosed = -1;
constexpr std::int32_t kMaybeOpen = -2;

// What a phantom entry may stand for.
enum PhantomFlag : std::uint8_t {
  kMayHoldHtml = 1u << 0,
  kMayHoldForeign = 1u << 1,
  kMayHoldModeSetter = 1u << 2,
  kOnlyFormatting = 1u << 3,  // reopened formatting elements and nothing else
};

// Entry bits besides the traits of the name.
enum EntryBit : std::uint8_t {
  kPhantom = 1u << 0,
  kHtmlIntegrationPoint = 1u << 1,
  kMathTextIntegrationPoint = 1u << 2,
  kHeadNoscript = 1u << 3,
  kSavedReconstruct = 1u << 4,  // markers: whether formatting elements could be reopened before this one
  kLostName = 1u << 5,          // foreign elements whose start tag directly followed "</>": see ReadAfterEmptyEndTag
};

enum class Mode : std::uint8_t {
  Body,
  Table,
  TableBody,
  Row,
  Cell,
  Caption,
  ColumnGroup,
  Select,
  SelectInTable,
  Template,
};
enum class Phase : std::uint8_t { BeforeBody, Body, Frameset, Done };
enum class Tristate : std::uint8_t { No, Yes, Maybe };
enum class TextKind : std::uint8_t { None, RawText, ScriptData };

class DepthScan {
 public:
  DepthScan(std::string_view text, std::size_t stopAbove)
      : text_(text),
        stopAbove_(stopAbove),
        moveBudget_(4 * text.size() + 65536),
        reopenBudget_(4 * text.size() + 65536) {
    lastOfKey_.assign(kKnownNameCount * kNamespaceCount, -1);
    lastOfListName_.assign(kKnownNameCount, -1);
    lastOfListKey_.assign(kKnownNameCount, -1);
    gumboKnows_.assign(kKnownNameCount, true);
    for (std::uint32_t name = 1; name < kKnownNameCount; ++name) names_.emplace(std::string(kNames[name].text), name);
  }

  MarkupScan Run();

 private:
  struct Tag {
    std::uint32_t name = kNoName;
    bool selfClosing = false;
    bool fontBreaksOut = false;  // FONT with a color, face or size attribute leaves foreign content
    bool htmlEncoding = false;   // annotation-xml whose encoding makes it an HTML integration point
    bool hiddenInput = false;
    bool nameAlone = true;  // end tags: nothing between the name and '>'
    std::int32_t key = -1;  // formatting start tags: shared by identical ones (same name and attributes), -1 unknown
  };

  /// A place in the tree: the depth the parent surely keeps, and the run of plain elements above its nearest
  /// special ancestor (runCount of them surely stay in the ancestry of a special element added there).
  struct Place {
    std::int32_t pinned;
    std::int32_t runBase;
    std::int32_t runCount;
    bool runHasFormatting;
  };

  struct Entry {
    std::uint32_t name;
    Place inside;  // where its children go; inside.pinned is its own depth
    Place parent;  // where it went, for content fostered out of it
    std::int32_t prevSameKey;
    std::uint32_t serial;
    std::uint32_t traits;
    std::uint8_t ns;
    std::uint8_t bits;
    std::uint8_t phantomFlags;
    Mode mode;  // templates: their insertion mode; selects: Select or SelectInTable
    // Index of the nearest entry of each kind at or below this one, -1 for none (the html root ends every search).
    std::int32_t special;
    std::int32_t specialNotAdp;
    std::int32_t scope;
    std::int32_t buttonScope;
    std::int32_t listScope;
    std::int32_t tableScope;
    std::int32_t modeSetter;
    std::int32_t marker;
    std::int32_t html;
    std::int32_t heading;
    std::int32_t cell;
    std::int32_t section;
    std::int32_t phantom;            // any phantom
    std::int32_t lostPhantom;        // a phantom that may hold more than reopened formatting elements
    std::int32_t modeSetterPhantom;  // a phantom that may hold an element deciding the insertion mode
    // Phantoms only: the next phantom of each kind further down.
    std::int32_t previousPhantom;
    std::int32_t previousLostPhantom;
    std::int32_t previousModeSetterPhantom;
    std::int32_t unknownHtml;        // an HTML element whose name gumbo has no tag for
    std::int32_t foreignModeSetter;  // an SVG or MathML element named like an element deciding the mode
    // Formatting elements: their entry in the list (kNotInList, kListUnknown); marker elements: their marker.
    std::int32_t listEntry;
  };

  /// An entry of the list of active formatting elements: an element, or a marker.
  struct ListEntry {
    std::uint32_t name;    // kNoName for a marker
    std::int32_t key;      // identical elements share it
    std::int32_t element;  // the open element's stack index, or kClosed, or kMaybeOpen
    std::uint32_t order;   // grows along the list
    std::int32_t prev, next;
    std::int32_t prevSameName, nextSameName;
    std::int32_t prevSameKey, nextSameKey;
  };

  // Tokenizer (depth_scan_tokenizer.cpp): reads the text and hands each token to the tree rules.
  bool StopsAtTheLimit();
  bool ReadPastLostTrack();
  bool ReadToken();
  bool ReadEndTagOpen(std::size_t lt);
  bool ReadAfterEmptyEndTag();
  void ReadMarkupDeclaration(std::size_t lt);
  void ReadCdata(std::size_t lt);
  void ReadDoctype(std::size_t start);
  bool ReadTag(bool end);
  bool SkipToTagEnd(std::size_t& i, Tag* tag);
  bool ReadAttributes(std::size_t& i, Tag* tag, std::size_t& attributes);
  void CountAttributesFrom(std::size_t i);
  void SkipComment();
  void SkipUntil(std::string_view terminator);
  void SkipRawText(std::string_view name);
  void SkipScriptData();
  void SkipPendingText();
  bool SkipEndTagAt(std::size_t i, std::string_view name);
  std::size_t LastFramesetTag() const;
  std::uint32_t Intern(std::string_view name);
  std::int32_t FormattingKey(std::uint32_t name);

  // Character references (depth_scan_references.cpp).
  void FindSwallowingReferences();
  bool SwallowsIn(std::size_t begin, std::size_t end) const;
  std::size_t WhiteSpaceReferenceAt(std::size_t at, std::size_t end) const;

  // Dispatch (depth_scan_dispatch.cpp): which rules take a token, and text.
  void StartTag(const Tag& tag);
  void EndTag(const Tag& tag);
  void Text(std::size_t begin, std::size_t end);
  void TextInMode(Mode mode, bool nonSpace, bool nul);
  bool ModeStart(Mode mode, const Tag& tag);
  bool ModeEnd(Mode mode, const Tag& tag);
  bool ModeIsCertain(Mode& mode) const;
  /// Whether the parser surely reads the token (a start tag when given) by the rules the model would pick.
  bool NamespaceIsCertain(const Tag* startTag = nullptr) const;
  const Entry* AdjustedCurrentNode() const;
  bool UsesHtmlRulesForStart(const Entry* current, const Tag& tag) const;
  void FramesetOkNo();
  void StartRawText(TextKind kind, std::uint32_t name);
  void Reset();
  void GiveUp();
  void Unsure();

  // The insertion modes. A Start or End function returns true when the parser handles the tag again, in the mode
  // it has switched to.
  bool HeadStart(const Tag& tag);  // depth_scan_in_head.cpp
  bool HeadEnd(const Tag& tag);
  void BodyStart(const Tag& tag);  // depth_scan_in_body.cpp
  bool BodyStartHeadElement(const Tag& tag);
  bool BodyStartRawText(const Tag& tag);
  bool BodyStartBlock(const Tag& tag);
  bool BodyStartFormatting(const Tag& tag);
  void BodyStartOther(const Tag& tag);
  void BodyStartFrameset();
  void BodyStartForm();
  void BodyStartTable();
  void BodyStartA(const Tag& tag);
  void BodyStartRuby(std::uint32_t name);
  void BodyEnd(const Tag& tag);
  void BodyEndForm();
  void BodyEndMarkerElement(std::uint32_t name);
  bool TableStart(const Tag& tag);  // depth_scan_tables.cpp
  bool TableEnd(const Tag& tag);
  bool TableBodyStart(const Tag& tag);
  bool TableBodyEnd(const Tag& tag);
  bool RowStart(const Tag& tag);
  bool RowEnd(const Tag& tag);
  bool CellStart(const Tag& tag);
  bool CellEnd(const Tag& tag);
  bool CaptionStart(const Tag& tag);
  bool CaptionEnd(const Tag& tag);
  bool ColumnGroupStart(const Tag& tag);
  bool ColumnGroupEnd(const Tag& tag);
  bool SelectStart(const Tag& tag, bool inTable);  // depth_scan_select.cpp
  bool SelectEnd(const Tag& tag, bool inTable);
  bool TemplateStart(const Tag& tag);  // depth_scan_template.cpp
  void TemplateEnd();
  void FramesetStart(const Tag& tag);  // depth_scan_frameset.cpp
  void FramesetEnd(const Tag& tag);
  bool ForeignStart(const Tag& tag);  // depth_scan_foreign.cpp
  bool ForeignEnd(const Tag& tag);
  void PushForeign(const Tag& tag, std::uint8_t ns);

  // The stack (depth_scan_stack.cpp).
  int Top() const { return static_cast<int>(stack_.size()) - 1; }
  const Entry& At(int i) const { return stack_[static_cast<std::size_t>(i)]; }
  Entry& At(int i) { return stack_[static_cast<std::size_t>(i)]; }
  std::int32_t Nearest(std::int32_t Entry::*field) const { return stack_.empty() ? -1 : stack_.back().*field; }
  int LastHtml(std::uint32_t name) const { return lastOfKey_[name * kNamespaceCount + kHtmlNs]; }
  /// Whether entry `i` is open in table scope: above the nearest element that bounds it.
  bool InTableScope(int i) const { return i >= 0 && i >= Nearest(&Entry::tableScope); }
  int TopElement() const;
  bool IsPhantom(int i) const { return i >= 0 && (At(i).bits & kPhantom) != 0; }
  bool IsHtml(int i, std::uint32_t name) const;
  void Push(std::uint32_t name, std::uint8_t ns, const Place& parent, std::uint8_t bits, Mode mode,
            std::uint8_t phantomFlags = 0);
  static std::uint32_t EntryTraits(std::uint32_t name, std::uint8_t ns, bool phantom);
  void LinkNearest(Entry& e, std::int32_t index) const;
  void PushHtml(std::uint32_t name, Mode mode = Mode::Body, std::int32_t key = -1);
  void PushPhantom(std::uint8_t flags);
  void Count(std::int32_t depth);
  void CountLeaf();
  Place BasePlace() const { return {baseDepth_, baseDepth_, 0, false}; }
  static Place Lower(const Place& a, const Place& b);
  static Place PhantomInside(const Place& parent, std::uint8_t flags);
  Place InsertionPlace() const;
  void PopOne();
  void PopFrom(int i);
  void PopFromUncertain(int i);
  void PopUncertainly(int i);
  std::uint8_t PhantomFlagsFrom(int i) const;
  void Close(int target, std::int32_t Entry::*phantomField);
  /// Closes the table section or row at `i` and has the token taken again, when it is open in table scope; the
  /// scan is unsure otherwise.
  bool CloseTablePart(int i);
  void PopAboveLowestPhantom(int boundary, std::int32_t Entry::*phantomField);
  void CloseInScope(int target, int boundary, std::int32_t Entry::*phantomField);
  void ClearAbove(int context);
  void PopCurrentIf(bool (DepthScan::*matches)(int) const);
  bool IsOption(int i) const { return IsHtml(i, kOption); }
  bool IsOptgroup(int i) const { return IsHtml(i, kOptgroup); }
  bool IsColgroup(int i) const { return IsHtml(i, kColgroup); }
  bool IsHeading(int i) const { return i >= 0 && At(i).heading == i; }
  bool IsImpliedEnd(int i) const;
  bool IsImpliedEndButRtc(int i) const { return IsImpliedEnd(i) && !IsHtml(i, kRtc); }
  void PopImpliedEndTags(bool exceptRtc);
  void ClosePInButtonScope();

  // The list of active formatting elements (depth_scan_formatting_list.cpp).
  std::int32_t AppendToList(std::uint32_t name, std::int32_t key, std::int32_t element);
  void AddToList(int element, std::int32_t key);
  void Unlink(std::int32_t entry);
  void MoveInListAfter(std::int32_t entry, std::int32_t after);
  void RemoveFromList(std::int32_t entry);
  void ForgetListThrough(std::int32_t entry);
  void ForgetList();
  void ClearListToMarker();
  std::int32_t LastInList(std::uint32_t name) const;
  bool ListHoldsAllSinceMarker() const { return lastMarker_ >= 0 || listWhole_; }
  ListEntry& Listed(std::int32_t i) { return list_[static_cast<std::size_t>(i)]; }
  const ListEntry& Listed(std::int32_t i) const { return list_[static_cast<std::size_t>(i)]; }
  bool BeforeLastMarker(std::int32_t i) const {
    return lastMarker_ >= 0 && Listed(i).order < Listed(lastMarker_).order;
  }
  void Reconstruct();
  void CloseMarkerElement(int target, std::int32_t Entry::*phantomField);

  // The adoption agency (depth_scan_adoption.cpp).
  enum class AdoptionRound : std::uint8_t { Again, Followed, Lost };
  void Adoption(std::uint32_t name);
  bool AdoptExactly(std::uint32_t name);
  AdoptionRound AdoptOneRound(std::uint32_t name);
  void MoveFurthestBlock(std::uint32_t name, std::int32_t entry, int f, int block, std::int32_t firstCopy);
  bool StartAExactly();
  bool StartNobrExactly();

  std::string_view text_;
  std::size_t pos_ = 0;
  /// Where the numeric character references start that gumbo reads as no character at all: it then gives '&' and
  /// skips the character after the reference too, a '<' or a closing quote among them.
  std::vector<std::size_t> swallowing_;
  std::size_t stopAbove_;
  std::size_t lastFrameset_ = std::string_view::npos;  // where the last "<frameset" starts, once framesetFound_
  bool framesetFound_ = false;
  std::string nameBuffer_;
  std::vector<std::pair<std::string, std::string_view>> formattingAttributes_;  // of the formatting tag being read
  bool formattingAttributesPlain_ = true;
  std::string keyBuffer_;
  std::unordered_map<std::string, std::int32_t> keys_;
  std::unordered_map<std::string, std::uint32_t> names_;

  std::vector<Entry> stack_;
  std::vector<std::int32_t> lastOfKey_;  // per name and namespace: the nearest entry, -1 for none
  std::vector<bool> gumboKnows_;         // per name: whether gumbo has a tag for it
  std::uint32_t nextSerial_ = 1;
  std::int32_t baseDepth_ = 2;  // elements in the body or the head sit under two levels (html, then body or head)
  std::int32_t maxDepth_ = 2;
  Phase phase_ = Phase::BeforeBody;
  bool afterHead_ = false;
  bool sawContent_ = false;  // a token other than a comment or doctype has been seen
  bool noQuirks_ = false;    // the page starts with <!DOCTYPE html>
  // The list of active formatting elements: the entries from listFirst_ to listLast_ are the last ones of the
  // parser's list, with their state; listWhole_ when there are no others. mayReconstruct_ when those others may
  // hold closed elements that the parser reopens once it gets to them.
  std::vector<ListEntry> list_;
  std::int32_t listFirst_ = -1;
  std::int32_t listLast_ = -1;
  std::int32_t lastMarker_ = -1;
  std::deque<std::int32_t> markers_;       // the markers among the entries followed, in order
  std::vector<std::int32_t> freeEntries_;  // of list_, for reuse
  bool listWhole_ = true;
  std::uint32_t listOrder_ = 0;
  std::vector<std::int32_t> lastOfListName_;  // per name: the last entry
  std::vector<std::int32_t> lastOfListKey_;   // per key: the last entry
  bool popUncertain_ = false;                 // the pops under way may be more than the parser's
  std::vector<Entry> between_;                // scratch for the adoption agency
  std::vector<Entry> above_;
  std::size_t moveBudget_;    // elements the adoption agency may still move one by one
  std::size_t reopenBudget_;  // elements the model may still reopen one by one
  bool mayReconstruct_ = false;
  bool fostering_ = false;
  Mode mode_ = Mode::Body;       // the insertion mode the current token is handled in
  bool uncertainPops_ = false;   // the current token's pops may be more than the parser's
  bool phantomPushes_ = false;   // the parser may ignore the current token's elements
  bool phantomForeign_ = false;  // or make them foreign elements
  Tristate framesetOk_ = Tristate::Yes;
  Tristate formPointer_ = Tristate::No;
  std::uint32_t formSerial_ = 0;
  TextKind pendingText_ = TextKind::None;
  std::uint32_t pendingTextName_ = kNoName;
  bool resetAfterText_ = false;
  bool lostTrack_ = false;
  bool countedRest_ = false;      // the tags past the point the model lost track have been read for their attributes
  bool endTagMayBeLost_ = false;  // the scan stopped following the parser before the end of the text
  bool nameLost_ = false;         // the start tag read directly follows "</>"
  MarkupScan result_;
};

}  // namespace kestrane::html::scan
