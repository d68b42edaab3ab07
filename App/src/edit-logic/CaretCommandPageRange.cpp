/*
 * Records which pages a text command touches and, for each, the rectangle to report as changed.
 * The constructor puts the two ends in text order and walks the range page by page, joining the
 * boxes of the text blocks it passes; Update does the same for a later range and widens what is
 * already recorded. When a Scope ends, it exchanges each recorded page's modified flag with the
 * stored one and reports the rectangle to the document.
 */
#include "CaretCommandPageRange.h"

#include <utility>

#include "ZUVI/Wrappers.h"
#include "service-common/so_result.h"

namespace edit_logic {

namespace {

using TextBlockW = ZUVI::_Detail::WrapperBase<_PDETextBlockRec*, ZUVI::_Detail::PDETextBlockTraits>;

ZUVI::Page PageOf(BLDocument* document, uint32_t index) {
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

}  // namespace

uint32_t PageIndexOf(_PDDocRec* document, const ZUVI::CharIterator& position) {
  if (!position) return kNoPage;
  int32_t index = -1;
  if (ZUVI_READ(PDECharIteratorGetPageIndex)(position.getHandle(), &index) != PDResultOK || index < 0)
    return kNoPage;
  int32_t count = 0;
  // The document's end may carry an index just past the last page: with 3 pages, index 3 at the
  // end becomes page 2. Other positions keep their index even when it is too large. The count
  // above 0 keeps count - 1 from turning negative.
  if (document && ZUVI_DOC(PDDocGetNumPages)(document, &count) == PDResultOK && count > 0 && index >= count &&
      AtEndOfDocument(document, position))
    return static_cast<uint32_t>(count - 1);
  return static_cast<uint32_t>(index);
}

bool AtEndOfDocument(_PDDocRec* document, const ZUVI::CharIterator& position) {
  return position == ZUVI::CharIteratorFactory::CreateEndDocument(document);
}

// The box is written only on success, so after false the caller's rectangle is unchanged.
bool BlockBoxAt(const ZUVI::CharIterator& position, SL::RectF* box) {
  if (!position) return false;
  _PDETextBlockRec* raw = nullptr;
  if (ZUVI_READ(PDECharIteratorGetTextBlock)(position.getHandle(), &raw) != PDResultOK) return false;
  const TextBlockW block(raw, true);
  SLRectF r{};
  if (!block || ZUVI_READ(PDETextBlockGetBBox)(block.get(), &r) != PDResultOK) return false;
  *box = r;
  return true;
}

_CaretCommandPageRange::_CaretCommandPageRange(SODetails::BasicServiceObjectPtr<BLDocument> document,
                                               const ZUVI::CharIterator& from, const ZUVI::CharIterator& to)
    : document_(std::move(document)) {
  // Must come before Order, which looks up pages through pdDoc_.
  document_->GetPDDoc(&pdDoc_);
  const Ends ends = Order(from, to);
  if (ends.firstPage == kNoPage) return;
  // The wider counter can step past the largest 32-bit index, so the loop ends for every value of
  // lastPage.
  for (uint64_t walk = ends.firstPage; walk <= ends.lastPage; ++walk) {
    const auto p = static_cast<uint32_t>(walk);
    ZUVI::Page page = PageOf(document_.get(), p);
    int32_t blocks = 0;
    // A page without text blocks, or whose count cannot be read, gets no entry, so a Scope leaves
    // its flag alone.
    if (ZUVI_READ(PDPageGetNumTextBlocks)(page.get(), &blocks) != PDResultOK || blocks <= 0) continue;
    SL::RectF rect;
    {
      // The read content is held just for the walk and let go before the page is moved into
      // pages_.
      const ZUVI::ContentWrapper reading = page.GetReadContent();
      rect = Walk(ends, p, page);
    }
    pages_.emplace(p, PageDesc{std::move(page), true, rect});
  }
}

_CaretCommandPageRange::Ends _CaretCommandPageRange::Order(const ZUVI::CharIterator& a,
                                                           const ZUVI::CharIterator& b) const {
  Ends ends{a, b, kNoPage, kNoPage};
  // The swap comes before the page lookup, so firstPage belongs to the earlier end. If that end
  // has no page, the callers return with nothing recorded.
  if (ends.first > ends.last) std::swap(ends.first, ends.last);
  ends.firstPage = PageIndexOf(pdDoc_, ends.first);
  ends.lastPage = PageIndexOf(pdDoc_, ends.last);
  // A later end of no page would walk every page index up to one the
  // document refuses: refuse it at once.
  if (ends.firstPage != kNoPage && ends.lastPage == kNoPage)
    throw ServiceObjectException(SOResult::kIndexOutOfRange, L"Page index is out of range", "_CaretCommandPageRange",
                                 __FILE__, __LINE__);
  return ends;
}

// Covers the part of the range on page p. For a range over pages 2 to 4, page 2 runs from the
// first end to its page end, page 3 is taken whole, and page 4 runs from its begin to the last
// end.
SL::RectF _CaretCommandPageRange::Walk(const Ends& ends, uint32_t p, const ZUVI::Page& page) const {
  ZUVI::CharIterator start, end;
  try {
    start = p == ends.firstPage ? ends.first : ZUVI::CharIteratorFactory::CreateBeginPage(page.get());
    end = p == ends.lastPage ? ends.last : ZUVI::CharIteratorFactory::CreateEndPage(page.get());
  } catch (const ServiceObjectException& e) {
    // A page without text has no positions: its part of the range is empty.
    if (e.GetCode() != SOResult::kNotFound) throw;
    return SL::RectF();
  }
  SL::RectF rect;
  bool first = true;
  for (ZUVI::CharIterator q = start; q < end; ++q) {
    // The box is read at the position after each character, so a range from 2 to 5 asks at 3, 4
    // and 5. An empty range asks nowhere and gives the default rectangle.
    ZUVI::CharIterator after = q;
    ++after;
    SL::RectF box;
    if (!BlockBoxAt(after, &box)) continue;
    // The first box is taken as it is, so the default rectangle never enters the union.
    rect = first ? box : SL::RectF::Union(rect, box);
    first = false;
  }
  return rect;
}

void _CaretCommandPageRange::Update(const ZUVI::CharIterator& a, const ZUVI::CharIterator& b) {
  const Ends ends = Order(a, b);
  if (ends.firstPage == kNoPage) return;
  for (uint64_t walk = ends.firstPage; walk <= ends.lastPage; ++walk) {
    const auto p = static_cast<uint32_t>(walk);
    ZUVI::Page page = PageOf(document_.get(), p);
    const SL::RectF rect = Walk(ends, p, page);
    // A page already recorded keeps its entry and its stored modified flag; only the rectangle
    // grows.
    auto found = pages_.find(p);
    if (found != pages_.end())
      found->second.damaged = SL::RectF::Union(found->second.damaged, rect);
    else
      pages_.emplace(p, PageDesc{std::move(page), true, rect});
  }
}

void _CaretCommandPageRange::UpdatePageDamagedRect(uint32_t page, const SL::RectF& rect) {
  auto found = pages_.find(page);
  // A page that is not recorded is ignored, not added.
  if (found != pages_.end()) found->second.damaged = SL::RectF::Union(found->second.damaged, rect);
}

_CaretCommandPageRange::Scope::~Scope() {
  if (refused_ || !range_) return;
  for (auto& [index, entry] : range_->pages_) {
    // A closing runs on every way out of a run and must not throw: a flag
    // or report the document refuses leaves the other pages' as they go.
    try {
      uint8_t was = 0;
      // A flag that cannot be read counts as not modified.
      if (ZUVI_DOC(PDPageIsModified)(entry.page.get(), &was) != PDResultOK) was = 0;
      ZUVI_DOC(PDPageSetModified)(entry.page.get(), entry.modified ? 1 : 0);
      // Storing the old flag makes the next closing undo this one: an unmodified page with a
      // stored true becomes modified and stores false, and the following closing sets it back to
      // unmodified.
      entry.modified = was != 0;
      range_->document_->NotifyPageContentChanged(index, &entry.damaged, 1);
    } catch (...) {
    }
  }
}

}  // namespace edit_logic
