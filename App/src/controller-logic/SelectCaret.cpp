#include "SelectCaret.h"

#include <algorithm>
#include <utility>

namespace controller_logic {

namespace {

constexpr const char* kSourceFile = "App/src/controller-logic/SelectCaret.cpp";

// The page of a position; the end of the document counts as its last page.
uint32_t PageOf(const ZUVI::CharIterator& position, uint32_t pageCount) {
  const uint32_t index = ZUVI::CharIteratorSupport::GetPageIndexByCharIterator(position.getHandle());
  return pageCount && index >= pageCount ? pageCount - 1 : index;
}

}  // namespace

ZUVI::CharIterator DerivePosition(const ZUVI::CharIterator& from, int slot, const char* function) {
  _PDECharIteratorRec* out = nullptr;
  const int32_t code = ZUVI::TableCallOrMissing<DerivePositionProc>(g_PDEReadHFT, slot, from.getHandle(), &out);
  ZUVI::CharIterator derived(out, true);
  if (code != 0) throw ServiceObjectException(code, L"", function, kSourceFile, __LINE__);
  if (!derived) throw ServiceObjectException(SOResult::kFailed, L"", function, kSourceFile, __LINE__);
  return derived;
}

SelectCaret::SelectCaret(Ptr<BLDocument> document) : document_(std::move(document)) {
  if (!document_) ThrowNotInitialized("SelectCaret");
}

void SelectCaret::MoveTo(const ZUVI::CharIterator& position) {
  range_.End() = position;
  if (!autoSelect_) range_.Begin() = position;
  caretMoved(range_.End());
  PreventPagesUnload();
  _UpdateAvailableOperations();
}

ZUVI::CharIterator SelectCaret::DocBegin() const { return ZUVI::CharIteratorFactory::CreateBeginDocument(_GetPDDoc()); }
ZUVI::CharIterator SelectCaret::DocEnd() const { return ZUVI::CharIteratorFactory::CreateEndDocument(_GetPDDoc()); }

void SelectCaret::MoveLeft() {
  if (!Caret() || Caret() == DocBegin()) return;
  ZUVI::CharIterator target(Caret());
  --target;
  MoveTo(target);
}

void SelectCaret::MoveRight() {
  const ZUVI::CharIterator end = DocEnd();
  if (!Caret() || Caret() == end) return;
  ZUVI::CharIterator target(Caret());
  ++target;
  if (target == end) return;
  MoveTo(target);
}

void SelectCaret::MoveToPrevWord() {
  if (!Caret()) return;
  ZUVI::CharIterator begin = DerivePosition(Caret(), PDECharIteratorGetWordBegin_Slot, "MoveToPrevWord");
  if (begin == DocBegin()) {
    MoveTo(begin);
    return;
  }
  --begin;
  MoveTo(begin);
  MoveToWordBegin();
}

void SelectCaret::MoveToNextWord() {
  if (!Caret()) return;
  const ZUVI::CharIterator target = DerivePosition(Caret(), PDECharIteratorGetWordEnd_Slot, "MoveToNextWord");
  if (target == DocEnd()) return;
  MoveTo(target);
}

void SelectCaret::MoveToWordBegin() {
  if (!Caret()) return;
  MoveTo(DerivePosition(Caret(), PDECharIteratorGetWordBegin_Slot, "MoveToWordBegin"));
}

void SelectCaret::MoveUp() {
  if (!Caret()) return;
  const ZUVI::CharIterator target = DerivePosition(Caret(), PDECharIteratorGetAbove_Slot, "MoveUp");
  if (target == DocEnd()) return;
  MoveTo(target);
}

void SelectCaret::MoveDown() {
  if (!Caret()) return;
  const ZUVI::CharIterator target = DerivePosition(Caret(), PDECharIteratorGetBelow_Slot, "MoveDown");
  if (target == DocEnd()) return;
  MoveTo(target);
}

void SelectCaret::MoveToLineBegin() {
  if (!Caret()) return;
  MoveTo(DerivePosition(Caret(), PDECharIteratorGetLineBegin_Slot, "MoveToLineBegin"));
}

void SelectCaret::MoveToLineEnd() {
  if (!Caret()) return;
  MoveTo(DerivePosition(Caret(), PDECharIteratorGetLineEnd_Slot, "MoveToLineEnd"));
}

void SelectCaret::MoveToBlockBegin() {
  if (!Caret()) return;
  MoveTo(DerivePosition(Caret(), PDECharIteratorGetBlockBegin_Slot, "MoveToBlockBegin"));
}

void SelectCaret::MoveToBlockEnd() {
  if (!Caret()) return;
  MoveTo(DerivePosition(Caret(), PDECharIteratorGetBlockEnd_Slot, "MoveToBlockEnd"));
}

void SelectCaret::MoveToPageBegin() {
  if (!Caret()) return;
  const ZUVI::Page page = _GetPage(ZUVI::CharIteratorSupport::GetPageIndexByCharIterator(Caret().getHandle()));
  MoveTo(ZUVI::CharIteratorFactory::CreateBeginPage(page.get()));
}

void SelectCaret::MoveToPageEnd() {
  if (!Caret()) return;
  const ZUVI::Page page = _GetPage(ZUVI::CharIteratorSupport::GetPageIndexByCharIterator(Caret().getHandle()));
  MoveTo(ZUVI::CharIteratorFactory::CreateEndPage(page.get()));
}

void SelectCaret::MoveToDocBegin() { MoveTo(DocBegin()); }

void SelectCaret::MoveToDocEnd() {
  ZUVI::CharIterator end = DocEnd();
  // A document without text has no last character.
  if (end == DocBegin()) return;
  --end;
  MoveTo(end);
}

void SelectCaret::SelectRange(const ZUVI::CharIterator& anchor, const ZUVI::CharIterator& caret) {
  range_.Begin() = anchor;
  range_.End() = caret;
  caretMoved(range_.End());
  PreventPagesUnload();
  _UpdateAvailableOperations();
}

void SelectCaret::SelectWholeWordAt(const ZUVI::CharIterator& position) {
  if (!position) return;
  const ZUVI::CharIterator begin = DerivePosition(position, PDECharIteratorGetWordBegin_Slot, "SelectWholeWordAt");
  ZUVI::CharIterator end = DerivePosition(position, PDECharIteratorGetWordEnd_Slot, "SelectWholeWordAt");
  if (end != DocBegin()) --end;
  SelectRange(begin, end);
}

void SelectCaret::PreventPagesUnload() {
  std::vector<ZUVI::Page> held;
  if (range_.Begin() && range_.End()) {
    unsigned count = 0;
    document_->GetNumPages(&count);
    uint32_t first = PageOf(range_.Begin(), count);
    uint32_t last = PageOf(range_.End(), count);
    if (first > last) std::swap(first, last);
    for (uint32_t index = first; index <= last && index < count; ++index) held.push_back(_GetPage(index));
  }
  // The old references go after the new ones are taken: a page held by both
  // stays loaded.
  heldPages_.swap(held);
}

_PDDocRec* SelectCaret::_GetPDDoc() const {
  if (!document_) ThrowNotInitialized("_GetPDDoc");
  _PDDocRec* doc = nullptr;
  document_->GetPDDoc(&doc);
  if (!doc) ThrowNotInitialized("_GetPDDoc");
  return doc;
}

ZUVI::Page SelectCaret::_GetPage(unsigned index) const {
  if (!document_) ThrowNotInitialized("_GetPage");
  _PDPageRec* raw = nullptr;
  document_->GetPage(index, &raw);
  ZUVI::Page page(raw, true);
  if (!page) ThrowNotInitialized("_GetPage");
  return page;
}

void SelectCaret::_UpdateAvailableOperations() {
  const bool differ = range_.Begin() && range_.End() && range_.Begin() != range_.End();
  const uint32_t value = differ ? kSelectionOpCopy : kSelectionOpNone;
  if (value == availableOperations_) return;
  availableOperations_ = value;
  operationsChanged(value);
}

SelectCaret::AutoSelect::AutoSelect(const std::shared_ptr<SelectCaret>& caret, int enable) {
  if (!enable) return;
  if (!caret) ThrowNotInitialized("AutoSelect");
  caret_ = caret.get();
  caret_->SetAutoSelect(true);
}

SelectCaret::AutoSelect::~AutoSelect() {
  if (caret_) caret_->SetAutoSelect(false);
}

}  // namespace controller_logic
