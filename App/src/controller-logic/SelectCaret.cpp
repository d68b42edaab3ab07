#include "SelectCaret.h"

#include <algorithm>
#include <utility>

namespace controller_logic {

namespace {

// The page of a position; the end of the document counts as its last page.
uint32_t PageOf(const ZUVI::CharIterator& position, uint32_t pageCount) {
  const uint32_t index = ZUVI::CharIteratorSupport::GetPageIndexByCharIterator(position.getHandle());
  return pageCount && index >= pageCount ? pageCount - 1 : index;
}

}  // namespace

SelectCaret::SelectCaret(Ptr<BLDocument> document) : document_(std::move(document)) {
  if (!document_) ThrowNotInitialized("SelectCaret");
}

void SelectCaret::MoveTo(const ZUVI::CharIterator& position) {
  range_.End() = position;
  if (!selecting_) range_.Begin() = position;
  caretMoved(range_.End());
  PreventPagesUnload();
  _UpdateAvailableOperations();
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

}  // namespace controller_logic
