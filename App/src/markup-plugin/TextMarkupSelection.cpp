// The text-markup selection and its service-object form.
#include "TextMarkup.h"
#include "TextMarkupInternal.h"
#include "bl/TextRunOutline.h"
#include "ZUVI/TableClient.h"
#include "graphics/internal/Geometry.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"

namespace markup {

namespace {

// The lookup runs only while the static passed in still holds kNoAtom, so one that yields no atom
// is tried again at the next call.
uint32_t CachedAtom(const char* name, uint32_t& atom) {
  if (atom == SL::kNoAtom) SLGetAtomFromString(name, &atom);
  return atom;
}

}  // namespace

void ThrowNotInitialized(const char* function) {
  throw ServiceObjectException(SOResult::kFailed, L"Not initialized", function, __FILE__, __LINE__);
}

uint32_t TextMarkupAtom() {
  static uint32_t atom = SL::kNoAtom;
  return CachedAtom("TextMarkup", atom);
}

uint32_t RenderServiceAtom() {
  static uint32_t atom = SL::kNoAtom;
  return CachedAtom("RenderService", atom);
}

}  // namespace markup

using markup::Ptr;

TextMarkupSelection::TextMarkupSelection(const Ptr<BLDocument>& document, uint32_t argb)
    : document_(document), color_(argb) {
  SP::ServiceObjectPtr object = SP::GetService(markup::RenderServiceAtom());
  render_ = Ptr<RenderService>(static_cast<RenderService*>(object.get()));
  if (!render_ || !document_) markup::ThrowNotInitialized("TextMarkupSelection");
  GBrush* brush = nullptr;
  render_->CreateSolidBrushARGB(argb, &brush);
  brush_ = Ptr<GBrush>::Attach(brush);
  if (!brush_) markup::ThrowNotInitialized("TextMarkupSelection");
}

void TextMarkupSelection::SetCharRange(const ZUVI::CharRange& range) {
  begin_ = range.Begin();
  end_ = range.End();
  // An empty range leaves kept_ alone: pages held for the range before it stay loaded.
  if (!range.empty()) PreventPagesUnload();
}

ZUVI::CharRange TextMarkupSelection::GetCharRange() const { return ZUVI::CharRange(begin_, end_); }

uint32_t TextMarkupSelection::PageIndexOf(const ZUVI::CharIterator& position) const {
  const uint32_t index = ZUVI::CharIteratorSupport::GetPageIndexByCharIterator(position.getHandle());
  // The position after the document's last character stands on its last page.
  unsigned count = 0;
  document_->GetNumPages(&count);
  // With 5 pages, an index of 5 becomes 4. A document of no pages gives the index back unchanged,
  // since count - 1 would wrap round.
  return count && index >= count ? count - 1 : index;
}

void TextMarkupSelection::PreventPagesUnload() {
  const uint32_t first = PageIndexOf(begin_), last = PageIndexOf(end_);
  // The new pages are gathered in a local list before kept_ is replaced, so a page in both the old
  // and the new range is held throughout, and an exception on the way leaves kept_ as it was.
  std::vector<ZUVI::Page> pages;
  // The kNoPage test ends the loop where ++p would wrap to 0 and still satisfy p <= last.
  for (uint32_t p = first; p <= last && p != markup::kNoPage; ++p) {
    _PDPageRec* raw = nullptr;
    document_->GetPage(p, &raw);
    pages.emplace_back(raw, true);
  }
  kept_ = std::move(pages);
}

bool TextMarkupSelection::RangePages(uint32_t* first, uint32_t* last) const {
  if (ZUVI::CharRange(begin_, end_).empty()) return false;
  *first = PageIndexOf(begin_);
  *last = PageIndexOf(end_);
  if (*first > *last) std::swap(*first, *last);
  return true;
}

// For a range from page 2 to page 4, page 2 gives begin_ to the page's end, page 3 the whole page,
// and page 4 the page's start to end_.
ZUVI::CharRange TextMarkupSelection::GetSelectionRangeOnPage(unsigned page) const {
  if (ZUVI::CharRange(begin_, end_).empty()) return {};
  const uint32_t pb = PageIndexOf(begin_), pe = PageIndexOf(end_);
  if (page < pb || page > pe) return {};
  ZUVI::Page handle;
  // The page is fetched only when an end of the range lies elsewhere. With both ends on this page
  // neither factory call below runs, and the null handle goes unused.
  if (pb != page || pe != page) {
    _PDPageRec* raw = nullptr;
    document_->GetPage(page, &raw);
    handle = ZUVI::Page(raw, true);
  }
  const ZUVI::CharIterator first = pb == page ? begin_ : ZUVI::CharIteratorFactory::CreateBeginPage(handle.get());
  const ZUVI::CharIterator after = pe == page ? end_ : ZUVI::CharIteratorFactory::CreateEndPage(handle.get());
  return ZUVI::CharRange(first, after);
}

// Draw, HitTest and GetDestination come through here, so each of them can replace quads_ while the
// range is open: drawing page 2 and then page 3 of a range leaves page 3's quads.
Ptr<GGeometry> TextMarkupSelection::CreateSelectionGeometryForPage(unsigned page) {
  // A complete range keeps the quads of the page built last while it was open.
  const bool open = !complete_;
  return bl::OutlinePageText(
      *document_, *render_, page, [this](unsigned p) { return GetSelectionRangeOnPage(p); },
      [this, open] {
        if (open) quads_.clear();
      },
      [this, open](const SL::Quad& quad) {
        if (open) quads_.push_back(quad);
      });
}

void TextMarkupSelection::Draw(GRenderTarget* target, unsigned page) {
  uint32_t first = 0, last = 0;
  // Pages outside the range are turned away before an outline is built, which also keeps drawing
  // them from clearing quads_.
  if (!RangePages(&first, &last) || page < first || page > last) return;
  const auto geometry = CreateSelectionGeometryForPage(page);
  if (geometry) target->FillGeometry(geometry.get(), brush_.get());
}

void TextMarkupSelection::HitTest(unsigned page, const SLPointF& point, bool* hit) {
  const uint32_t pb = PageIndexOf(begin_), pe = PageIndexOf(end_);
  if (page < std::min(pb, pe) || page > std::max(pb, pe)) {
    *hit = false;
    return;
  }
  const auto geometry = CreateSelectionGeometryForPage(page);
  // A page inside the range but without an outline leaves the caller's hit value untouched, so it
  // must be set beforehand.
  if (geometry) geometry->HitTest(&point, hit);
}

void TextMarkupSelection::GetDestination(unsigned* page, SLRectF* rect) {
  const uint32_t pb = PageIndexOf(begin_);
  *page = pb;
  *rect = SLRectF{0, 0, 0, 0};
  const auto geometry = CreateSelectionGeometryForPage(pb);
  if (geometry) geometry->GetBound(nullptr, rect);
}

int32_t TextMarkupSelectionSO::GetType(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = markup::TextMarkupAtom();
  return SOResult::kOk;
}

int32_t TextMarkupSelectionSO::HitTest(unsigned page, const SLPointF* point, bool* hit) {
  if (!point || !hit) return SOResult::kInvalidArgument;
  // An object not yet given a selection through Set answers kFailed; null arguments are reported
  // first.
  if (!selection_) return SOResult::kFailed;
  selection_->HitTest(page, *point, hit);
  return SOResult::kOk;
}

int32_t TextMarkupSelectionSO::Draw(GRenderTarget* target, unsigned page) {
  if (!target) return SOResult::kInvalidArgument;
  if (!selection_) return SOResult::kFailed;
  selection_->Draw(target, page);
  return SOResult::kOk;
}

int32_t TextMarkupSelectionSO::GetDestination(unsigned* page, SLRectF* rect) {
  if (!page || !rect) return SOResult::kInvalidArgument;
  if (!selection_) return SOResult::kFailed;
  selection_->GetDestination(page, rect);
  return SOResult::kOk;
}

int32_t TextMarkupSelectionSO::GetNumQuads(unsigned long* count) {
  if (!count) return SOResult::kInvalidArgument;
  if (!selection_) return SOResult::kFailed;
  *count = selection_->GetQuads().size();
  return SOResult::kOk;
}

int32_t TextMarkupSelectionSO::GetQuadPoints(SLQuad* quads) {
  if (!quads) return SOResult::kInvalidArgument;
  if (!selection_) return SOResult::kFailed;
  const auto& list = selection_->GetQuads();
  // No length is passed: the caller sizes the buffer by GetNumQuads and must let no outline be
  // built between the two calls, as an open range may then gather a different number.
  for (std::size_t k = 0; k < list.size(); ++k) quads[k] = list[k];
  return SOResult::kOk;
}

Ptr<BLSelection> CreateTextMarkupSelection(std::shared_ptr<TextMarkupSelection> selection) {
  auto made = TextMarkupSelectionSO::CreateInstance();
  // Detach gives up the new object's reference and Attach below takes over the same one, so the
  // caller ends up owning it.
  auto* object = static_cast<BLSelection*>(made.Detach());
  static_cast<TextMarkupSelectionSO*>(object)->Set(std::move(selection));
  return Ptr<BLSelection>::Attach(object);
}
