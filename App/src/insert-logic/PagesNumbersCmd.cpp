/*
 * Writes page numbers into page content and takes them out again, as two commands with Do and
 * Undo. Each constructor checks its parameters and reduces the page list to valid, distinct pages;
 * Do then works through that list and records what it changed per page, and Undo reads the record
 * back and clears it. For an insertion the record is an element index, for a removal the removed
 * elements themselves. Both store the page states before changing anything and restore them last
 * in Undo. The two classes agree on one set of marks, by which removal finds what insertion wrote.
 */
#include "PagesNumbersCmd.h"

#include <cmath>
#include <set>
#include <utility>

#include "service-common/so_result.h"
#include "support-proxy/locale/Translate.h"
#include "task/TaskController.h"

namespace insert {

namespace {

using PagesCmdCommon::PageStatesHolder;
using PagesCmdCommon::ProgressProxy;
using WeakDocument = SODetails::ServiceObjectWeakReference;

constexpr const char kSourceFile[] = __FILE__;
constexpr const wchar_t kBadParam[] = L"Bad param";
// Returned by Do and Undo when the weak document reference can no longer be locked; no page has
// been touched by then.
constexpr int32_t kDocumentGone = SOResult::kFailed;
constexpr float kMargin = 10.0f;
constexpr float kHalf = 0.5f;
// Eight positions of 45 degrees each make a full turn. This must equal the number of entries in
// GetTransform's table, and EffectivePosition wraps by it.
constexpr int32_t kRingSize = 8;
constexpr int32_t kStepDegrees = 45;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kRgbBits = 0x00FFFFFFu;
constexpr double kDegreesPerHalfTurn = 180.0;
constexpr double kPi = 3.14159265358979323846;

// Throws because its callers run inside constructors, which have no status to return.
[[noreturn]] void BadParam(const char* function, int line) {
  throw ServiceObjectException(SOResult::kInvalidArgument, kBadParam, function, kSourceFile, line);
}

_PDDocRec* PDDocOf(BLDocument* document) {
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  return doc;
}

unsigned PageCountOf(BLDocument* document) {
  unsigned n = 0;
  document->GetNumPages(&n);
  return n;
}

// The corners of a box may come in any order: (600, 800, 0, 0) becomes (0, 0, 600, 800).
// GetTransform relies on x1 and y1 being the lower edges.
SL::RectF Normalised(const SLRectF& r) {
  return SL::RectF(std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2), std::max(r.y1, r.y2));
}

SL::RectF BoxOfElement(_PDEElementRec* element) {
  // Zeroed first, so a failed read gives an empty box at the origin instead of stray values.
  SLRectF box{0, 0, 0, 0};
  ZUVI_READ(PDEElementGetBBox)(element, &box);
  return Normalised(box);
}

// The listed pages below the page count, each once, in the given order: a
// page listed twice gets one number, and its undo finds it.
std::vector<uint32_t> PagesOf(BLDocument* document, const uint32_t* pages, uint32_t count) {
  const unsigned n = PageCountOf(document);
  // The vector keeps the caller's order while the set only detects repeats. On a five-page
  // document the list 2, 9, 2, 0 becomes 2, 0.
  std::vector<uint32_t> kept;
  std::set<uint32_t> seen;
  for (uint32_t i = 0; i < count; ++i)
    if (pages[i] < n && seen.insert(pages[i]).second) kept.push_back(pages[i]);
  return kept;
}

Ptr<BLDocument> Lock(const WeakDocument& weak) {
  const auto held = weak.Lock();
  return Ptr<BLDocument>(static_cast<BLDocument*>(held.get()));
}

// Rejects a missing record, page list or document and a page count of zero. Page numbers that are
// out of range are not an error here: PagesOf drops them, and a command left with no pages runs
// and succeeds without changing the document.
template <class R>
const R& Checked(const CommandParams* params, const char* function) {
  if (!params || !params->params) BadParam(function, __LINE__);
  const R& record = *static_cast<const R*>(params->params);
  if (!record.Pages || !record.PageCount || !record.Document) BadParam(function, __LINE__);
  return record;
}

// With no rectangles nothing changed on the page, so no notification goes out.
void Report(BLDocument* document, uint32_t page, const std::vector<SLRectF>& rects) {
  if (rects.empty()) return;
  ZUVI_DOC(PDDocNotifyPageContentChanged)(PDDocOf(document), page, rects.data(), static_cast<uint32_t>(rects.size()));
}

using MarkedPropsRef = std::unique_ptr<_PDEMarkedPropsRec, void (*)(_PDEMarkedPropsRec*)>;
// Serves as the deleter of MarkedPropsRef, so the properties are destroyed on every way out of the
// functions that hold them.
void DestroyProps(_PDEMarkedPropsRec* props) {
  if (props) ZUVI_WRITE(PDEDestroyMarkedProps)(props);
}

}  // namespace

// These marks must match those of RemovePageNumbersImpl below. If one differs, numbers inserted
// here are no longer found for removal.
const uint32_t InsertPageNumberImpl::TagAtom = AtomOf("Artifact");
const uint32_t InsertPageNumberImpl::TypeAtom = AtomOf("Type");
const uint32_t InsertPageNumberImpl::TypeNameAtom = AtomOf("Pagination");
const uint32_t InsertPageNumberImpl::SubtypeAtom = AtomOf("Subtype");
const uint32_t InsertPageNumberImpl::SubtypeNameAtom = AtomOf("PageNumber");
const uint32_t RemovePageNumbersImpl::TagAtom = AtomOf("Artifact");
const uint32_t RemovePageNumbersImpl::TypeAtom = AtomOf("Type");
const uint32_t RemovePageNumbersImpl::TypeNameAtom = AtomOf("Pagination");
const uint32_t RemovePageNumbersImpl::SubtypeAtom = AtomOf("Subtype");
const uint32_t RemovePageNumbersImpl::SubtypeNameAtom = AtomOf("PageNumber");
// A second subtype that removal accepts; InsertPageNumberImpl does not write it.
const uint32_t RemovePageNumbersImpl::SubtypeOldNameAtom = AtomOf("Page numbering");

// Page index 2 with start 5 in a ten-page document has number 7 and total 14, so
// kNumberPageOfTotal gives "Page 7 of 14". An unknown format gives an empty string.
std::wstring MakeNumString(int32_t format, uint32_t page, uint32_t start, uint32_t pageCount) {
  const uint64_t n = uint64_t(page) + start;
  // One is taken off only if there are pages; with start 0 and no pages the unsigned sum would
  // otherwise wrap to a huge total.
  const uint64_t t = uint64_t(start) + pageCount - (pageCount ? 1 : 0);
  const std::wstring number = std::to_wstring(n);
  const std::wstring total = std::to_wstring(t);
  switch (format) {
    case kNumberPlain:
      return number;
    case kNumberDashed:
      return L"-" + number + L"-";
    case kNumberOfTotal:
      return number + L" of " + total;
    case kNumberSlashTotal:
      return number + L"/" + total;
    case kNumberPage:
      return L"Page " + number;
    case kNumberPageOfTotal:
      return L"Page " + number + L" of " + total;
    default:
      return L"";
  }
}

// Each offset is the wanted edge minus the box's own edge, so a text box that does not start at
// the origin still lands correctly. For a page of 600 by 800 and a box from (0, 0) to (40, 12),
// position 1 gives x = 600 - 40 - 10 = 550 and y = 800 - 12 - 10 = 778.
SL::Matrix GetTransform(int32_t position, const SL::RectF& p, const SL::RectF& q) {
  const float width = std::fabs(p.x2 - p.x1), height = std::fabs(p.y2 - p.y1);
  const float w = std::fabs(q.x2 - q.x1), h = std::fabs(q.y2 - q.y1);
  const float centre = p.x1 + (width - w) * kHalf - q.x1;
  const float right = p.x2 - w - q.x1 - kMargin;
  const float left = p.x1 + kMargin - q.x1;
  const float top = p.y2 - h - q.y1 - kMargin;
  const float middle = p.y1 + (height - h) * kHalf - q.y1;
  const float bottom = p.y1 - q.y1 + kMargin;
  // Runs clockwise from top centre. EffectivePosition counts on this order, because it treats a
  // turn of the page as a step along the ring.
  const std::pair<float, float> placements[kRingSize] = {{centre, top},   {right, top},   {right, middle},
                                                         {right, bottom}, {centre, bottom}, {left, bottom},
                                                         {left, middle},  {left, top}};
  if (position < 0 || position >= kRingSize) return SL::Matrix();
  const auto [tx, ty] = placements[position];
  return SL::Matrix(SLMatrix{1, 0, 0, 1, tx, ty});
}

// A quarter turn is two steps back: position 0 on a page turned by 90 degrees gives -2, which
// wraps to 6, the left middle, and that edge is seen at the top. The result lies in 0 to 7 for any
// input, so GetTransform gets no position outside its table from CreateText.
int32_t EffectivePosition(int32_t position, int32_t rotation) {
  // The remainder of a negative number is negative in C++, hence the added ring size below. The
  // 64-bit step keeps an extreme position from overflowing.
  const int64_t shifted = (int64_t(position) - rotation / kStepDegrees) % kRingSize;
  return static_cast<int32_t>(shifted < 0 ? shifted + kRingSize : shifted);
}

// ---- Inserting ----

InsertPageNumberImpl::InsertPageNumberImpl(const CommandParams* params) : BLBasicCommandImpl(params) {
  record_ = Checked<InsertPageNumberParams>(params, "InsertPageNumberImpl");
  // Built from the caller's own list, before record_.Pages is pointed at the reduced one.
  states_ = std::make_shared<PageStatesHolder>(Ptr<BLDocument>(record_.Document), record_.Pages, record_.PageCount);
  pages_ = PagesOf(record_.Document, record_.Pages, record_.PageCount);
  // The record is kept until Undo, so it must not go on pointing into the caller's array. From
  // here on pages_ must not grow or shrink, or this pointer and the count go stale.
  record_.Pages = pages_.data();
  record_.PageCount = static_cast<uint32_t>(pages_.size());
  document_ = SODetails::ServiceObjectWeakReference(static_cast<ServiceObject*>(record_.Document));
}

// The top byte of the colour is masked off, and fill and stroke get the same colour. The result
// may be null, which CreateText allows for.
GStateRef InsertPageNumberImpl::CreateGState(uint32_t color) const {
  _PDEColorRec* rawColor = nullptr;
  ZUVI_WRITE(PDECreateColorFromValue)(color & kRgbBits, &rawColor);
  const ColorRef fill(rawColor, true);
  GStateRef gstate(ZUVI_WRITE(PDECreateGState)(), true);
  if (gstate && fill) {
    ZUVI_WRITE(PDEGStateSetFillColor)(gstate.get(), fill.get());
    ZUVI_WRITE(PDEGStateSetStrokeColor)(gstate.get(), fill.get());
  }
  return gstate;
}

// Lays out the number, colours it, turns it with the page and moves it into place. An empty result
// means the layout failed, and the page is then left alone.
ElementRef InsertPageNumberImpl::CreateText(BLDocument* document, uint32_t page, const GStateRef& gstate) {
  const std::wstring text = MakeNumString(record_.Format, page, record_.StartNumber, PageCountOf(document));
  const ZUVI::Page pageRef = PageOf(Ptr<BLDocument>(document), page);
  const int32_t rotation = pageRef.GetRotate();
  const PDFontInfo font{record_.Font.familyAtom, static_cast<uint32_t>(record_.Font.style),
                        static_cast<uint32_t>(record_.Font.format)};
  _PDEElementRec* raw = nullptr;
  if (ZUVI_WRITE(PDETextLayout)(PDDocOf(document), &font, record_.Font.size, kOpaqueBlack, nullptr, text.c_str(),
                               &raw) != 0 ||
      !raw)
    return {};
  ElementRef element(raw, true);
  int32_t items = 0;
  ZUVI_READ(PDETextGetNumItems)(element.get(), &items);
  // The text is laid out in black and recoloured item by item. Without a graphics state the loop
  // is skipped and the number stays black; an item that cannot be read is passed over.
  for (int32_t i = 0; i < items && gstate; ++i) {
    _PDETextItemRec* rawItem = nullptr;
    if (ZUVI_READ(PDETextGetItem)(element.get(), i, &rawItem) != 0 || !rawItem) continue;
    const TextItemRef item(rawItem, true);
    ZUVI_WRITE(PDETextItemSetGState)(item.get(), gstate.get());
  }
  const float angle = static_cast<float>(rotation * kPi / kDegreesPerHalfTurn);
  const float c = std::cos(angle), s = std::sin(angle);
  const SLMatrix turn{c, s, -s, c, 0, 0};
  // Only the turn is applied at first, so that the box measured next has the size and origin of
  // the turned text. At 90 degrees a box of 40 by 12 measures 12 by 40, and the margins have to be
  // worked out from that.
  ZUVI_WRITE(PDEElementSetMatrix)(element.get(), &turn);
  const SL::RectF textBox = BoxOfElement(element.get());
  SLRectF crop{0, 0, 0, 0};
  ZUVI_DOC(PDPageGetCropBox)(pageRef.get(), &crop);
  const SL::Matrix shift =
      GetTransform(EffectivePosition(record_.Position, rotation), Normalised(crop), textBox);
  // The same turn plus the measured shift. The matrix is set as a whole, so the turn has to be
  // repeated here.
  const SLMatrix placed{c, s, -s, c, shift.h, shift.v};
  ZUVI_WRITE(PDEElementSetMatrix)(element.get(), &placed);
  return element;
}

// Marks the container with the tag, type and subtype that IsPageNumber tests, and puts the text in
// as its first element.
ElementRef InsertPageNumberImpl::CreateContainer(const ElementRef& text) const {
  _PDEMarkedPropsRec* rawProps = nullptr;
  ZUVI_WRITE(PDECreateMarkedProps)(&rawProps);
  const MarkedPropsRef props(rawProps, &DestroyProps);
  if (props) {
    ZUVI_WRITE(PDEMarkedPropsPutValue)(props.get(), TypeAtom, TypeNameAtom);
    ZUVI_WRITE(PDEMarkedPropsPutValue)(props.get(), SubtypeAtom, SubtypeNameAtom);
  }
  ElementRef container(ZUVI_WRITE(PDECreateContainer)(TagAtom, props.get()), true);
  if (!container) return {};
  _PDEContentRec* rawContent = nullptr;
  ZUVI_READ(PDEContainerGetContent)(container.get(), &rawContent);
  const ContentRef content(rawContent, true);
  if (content) ZUVI_WRITE(PDEContentInsertElement)(content.get(), 0, text.get());
  return container;
}

// Fetches the element count first and inserts at that index, which appends: on a page with 12
// elements the container gets index 12. No existing index shifts, and the number is placed last in
// the content. The index is written only on success.
bool InsertPageNumberImpl::InsertPageNumber(BLDocument* document, uint32_t page, const GStateRef& gstate,
                                            int32_t* index) {
  const ElementRef text = CreateText(document, page, gstate);
  if (!text) return false;
  const ElementRef container = CreateContainer(text);
  if (!container) return false;
  int32_t count = 0;
  {
    // The block limits the content reference, which is released before Report announces the
    // change.
    const ContentRef content = PageOf(Ptr<BLDocument>(document), page).GetContent();
    ZUVI_READ(PDEContentGetNumElements)(content.get(), &count);
    if (ZUVI_WRITE(PDEContentInsertElement)(content.get(), count, container.get()) != 0) return false;
  }
  Report(document, page, {BoxOfElement(container.get())});
  *index = count;
  return true;
}

// Pages that fail are skipped without failing the command, so the result is kOk even if no number
// was written.
int InsertPageNumberImpl::Do(TaskController* controller) {
  ProgressProxy progress{Ptr<TaskController>(controller)};
  progress.Begin(static_cast<uint32_t>(pages_.size()), localization::Translate(L"Inserting pages numbers..."));
  const auto document = Lock(document_);
  if (!document) return kDocumentGone;
  // The states must be stored before SetStates changes them, since Undo restores what was stored
  // here.
  states_->StoreStates();
  states_->SetStates(true);
  const GStateRef gstate = CreateGState(record_.Font.color);
  for (uint32_t i = 0; i < pages_.size(); ++i) {
    int32_t index = 0;
    // Only successful pages get an entry; Undo leaves the others alone.
    if (InsertPageNumber(document.get(), pages_[i], gstate, &index)) inserted_[pages_[i]] = index;
    progress.SetIndex(i);
  }
  if (!inserted_.empty()) document->SetModified(true);
  progress.SetText(localization::Translate(L"Pages numbers have been changed."));
  return SOResult::kOk;
}

// Takes each number out by its recorded index and does not look at the marks, so it depends on the
// page's top-level elements being as Do left them.
int InsertPageNumberImpl::Undo(TaskController* controller) {
  ProgressProxy progress{Ptr<TaskController>(controller)};
  progress.Begin(static_cast<uint32_t>(pages_.size()), localization::Translate(L"Canceling change pages numbers..."));
  const auto document = Lock(document_);
  if (!document) return kDocumentGone;
  for (uint32_t i = 0; i < pages_.size(); ++i) {
    const auto found = inserted_.find(pages_[i]);
    if (found == inserted_.end()) continue;
    SL::RectF box;
    {
      const ContentRef content = PageOf(document, pages_[i]).GetContent();
      int32_t count = 0;
      ZUVI_READ(PDEContentGetNumElements)(content.get(), &count);
      // Later commands are undone first, so the number is where Do put it.
      if (found->second >= count) continue;
      _PDEElementRec* raw = nullptr;
      ZUVI_READ(PDEContentGetElement)(content.get(), found->second, &raw);
      // Taken before the removal, so the element is still there to be measured afterwards; its box
      // tells the view what to redraw.
      const ElementRef element(raw, true);
      ZUVI_WRITE(PDEContentRemoveElement)(content.get(), found->second);
      if (element) box = BoxOfElement(element.get());
    }
    Report(document.get(), pages_[i], {box});
    progress.SetIndex(i);
  }
  if (!inserted_.empty()) document->SetModified(true);
  // Emptied after the test above has used it, so that another Do starts with a clean record.
  inserted_.clear();
  states_->RestoreStates();
  progress.SetText(localization::Translate(L"Change pages numbers has been canceled."));
  return SOResult::kOk;
}

// ---- Removing ----

RemovePageNumbersImpl::RemovePageNumbersImpl(const CommandParams* params) : BLBasicCommandImpl(params) {
  record_ = Checked<RemovePageNumbersParams>(params, "RemovePageNumbersImpl");
  states_ = std::make_shared<PageStatesHolder>(Ptr<BLDocument>(record_.Document), record_.Pages, record_.PageCount);
  pages_ = PagesOf(record_.Document, record_.Pages, record_.PageCount);
  record_.Pages = pages_.data();
  record_.PageCount = static_cast<uint32_t>(pages_.size());
  document_ = SODetails::ServiceObjectWeakReference(static_cast<ServiceObject*>(record_.Document));
}

// Do makes an entry for every page, even one without numbers, so testing removed_ itself for
// emptiness would not tell.
bool RemovePageNumbersImpl::AnyRemoved() const {
  for (const auto& [page, removed] : removed_)
    if (!removed.empty()) return true;
  return false;
}

// The tag and both properties must match, and any call that returns nonzero makes the answer
// false. Other artifacts, such as a pagination artifact with a different subtype, are thus left on
// the page.
bool RemovePageNumbersImpl::IsPageNumber(_PDEElementRec* element) {
  uint32_t tag = SL::kNoAtom;
  if (ZUVI_READ(PDEContainerGetTag)(element, &tag) != 0 || tag != TagAtom) return false;
  _PDEMarkedPropsRec* rawProps = nullptr;
  if (ZUVI_READ(PDEContainerGetDict)(element, &rawProps) != 0) return false;
  const MarkedPropsRef props(rawProps, &DestroyProps);
  if (!props) return false;
  uint32_t type = SL::kNoAtom, subtype = SL::kNoAtom;
  if (ZUVI_READ(PDEMarkedPropsGetValue)(props.get(), TypeAtom, &type) != 0) return false;
  if (ZUVI_READ(PDEMarkedPropsGetValue)(props.get(), SubtypeAtom, &subtype) != 0) return false;
  return type == TypeNameAtom && (subtype == SubtypeNameAtom || subtype == SubtypeOldNameAtom);
}

// With numbers at 3 and 7, index 7 is removed first and then 3, so the map holds both original
// indices. Going upwards, removing 3 would have moved the other to 6. Only the top level is
// searched, not the inside of other containers.
std::map<int32_t, ElementRef> RemovePageNumbersImpl::RemovePageNumbers(BLDocument* document, uint32_t page) {
  std::map<int32_t, ElementRef> removed;
  std::vector<SLRectF> rects;
  {
    const ContentRef content = PageOf(Ptr<BLDocument>(document), page).GetContent();
    int32_t count = 0;
    ZUVI_READ(PDEContentGetNumElements)(content.get(), &count);
    // From the end: every index found stays that of the sequence before.
    for (int32_t j = count - 1; j >= 0; --j) {
      _PDEElementRec* raw = nullptr;
      if (ZUVI_READ(PDEContentGetElement)(content.get(), j, &raw) != 0 || !raw) continue;
      ElementRef element(raw, true);
      if (!IsPageNumber(element.get())) continue;
      if (ZUVI_WRITE(PDEContentRemoveElement)(content.get(), j) != 0) continue;
      rects.push_back(BoxOfElement(element.get()));
      // The map takes over the reference, which keeps the removed element for Undo. An element
      // whose removal failed does not get this far, so Undo cannot insert it twice.
      removed[j] = std::move(element);
    }
  }
  Report(document, page, rects);
  return removed;
}

// The map iterates by ascending index whatever order it was filled in. For 3 and 7, putting back 3
// first restores the elements before 7, so 7 is a valid place again.
void RemovePageNumbersImpl::RestorePageNumbers(BLDocument* document, uint32_t page,
                                               const std::map<int32_t, ElementRef>& removed) {
  std::vector<SLRectF> rects;
  {
    const ContentRef content = PageOf(Ptr<BLDocument>(document), page).GetContent();
    // Lowest first: each lands at its old index again.
    for (const auto& [index, element] : removed) {
      ZUVI_WRITE(PDEContentInsertElement)(content.get(), index, element.get());
      rects.push_back(BoxOfElement(element.get()));
    }
  }
  Report(document, page, rects);
}

int RemovePageNumbersImpl::Do(TaskController* controller) {
  ProgressProxy progress{Ptr<TaskController>(controller)};
  progress.Begin(static_cast<uint32_t>(pages_.size()), localization::Translate(L"Removing pages numbers..."));
  const auto document = Lock(document_);
  if (!document) return kDocumentGone;
  // Stored before they are set, as in the insert command, so that Undo can bring the old states
  // back.
  states_->StoreStates();
  states_->SetStates(true);
  for (uint32_t i = 0; i < pages_.size(); ++i) {
    // Assigned, not merged, so each run replaces what an earlier one recorded for the page.
    removed_[pages_[i]] = RemovePageNumbers(document.get(), pages_[i]);
    progress.SetIndex(i);
  }
  if (AnyRemoved()) document->SetModified(true);
  progress.SetText(localization::Translate(L"Pages numbers have been removed."));
  return SOResult::kOk;
}

int RemovePageNumbersImpl::Undo(TaskController* controller) {
  ProgressProxy progress{Ptr<TaskController>(controller)};
  progress.Begin(static_cast<uint32_t>(pages_.size()), localization::Translate(L"Canceling remove pages numbers..."));
  const auto document = Lock(document_);
  if (!document) return kDocumentGone;
  for (uint32_t i = 0; i < pages_.size(); ++i) {
    const auto found = removed_.find(pages_[i]);
    if (found != removed_.end()) RestorePageNumbers(document.get(), pages_[i], found->second);
    progress.SetIndex(i);
  }
  // Must come before the clear, which would make AnyRemoved false. The clear also gives up the
  // command's references to the elements, now back in their pages.
  if (AnyRemoved()) document->SetModified(true);
  removed_.clear();
  states_->RestoreStates();
  progress.SetText(localization::Translate(L"Remove pages numbers has been canceled."));
  return SOResult::kOk;
}

// Callers ask for the commands by these strings, so a renamed class must keep them.
ORLO_AUTOREG_COMMAND(InsertPageNumberImpl, "InsertPageNumber");
ORLO_AUTOREG_COMMAND(RemovePageNumbersImpl, "RemovePageNumbers");

}  // namespace insert
