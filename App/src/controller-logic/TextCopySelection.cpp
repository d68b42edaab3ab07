// The copied-text selection: the highlight of the selected characters of
// each page, its hit test, its quadrilaterals and the caret's place.
#include <cmath>

#include "TextCopy.h"
#include "bl/TextRunOutline.h"
#include "graphics/internal/Geometry.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/typed-settings/Options.h"

namespace controller_logic {

namespace {

// Page lookups start from this value, and _OnCaretPositionChanged drops a move while the index
// still equals it.
constexpr uint32_t kNoPage = 0xFFFFFFFFu;

// The shared caret pointer at the address a selection or tool is given.
std::shared_ptr<SelectCaret> CaretAt(void* data) { return *static_cast<std::shared_ptr<SelectCaret>*>(data); }

// Takes all four corners, since in a rotated or skewed character no two of them need give the
// extent in both directions.
SL::RectF Bounds(const SL::Quad& q) {
  const SLPointF corners[] = {q.p1, q.p2, q.p3, q.p4};
  return SL::RectF(corners, 4);
}

// The page of a position as the model answers it; the end of the document
// counts as the last page.
uint32_t PageIndexOf(const ZUVI::CharIterator& position, BLDocument* document) {
  const uint32_t index = ZUVI::CharIteratorSupport::GetPageIndexByCharIterator(position.getHandle());
  unsigned count = 0;
  document->GetNumPages(&count);
  // With 5 pages, index 5 or anything above becomes 4, while index 2 stays 2. A document that
  // reports no pages gets the model's index unchanged, which keeps count - 1 from wrapping round.
  return count && index >= count ? count - 1 : index;
}

}  // namespace

TextCopySelection::~TextCopySelection() {
  // The slots refer to this selection: gone before anything else.
  moved_.disconnect();
  operations_.disconnect();
}

int32_t TextCopySelection::GetType(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = TextCopyAtom();
  return SOResult::kOk;
}

// Both the document and the caret are held from here on: data is the address of a shared pointer,
// and the copy taken of it makes this selection one more owner of the caret.
int32_t TextCopySelection::Init(BLDocument* document, void* data) {
  if (!document || !data) return SOResult::kInvalidArgument;
  document_ = Ptr<BLDocument>(document);
  render_ = SP::GetServiceAs<RenderService>("RenderService");
  if (!render_) ThrowNotInitialized("Init");
  GBrush* rawBrush = nullptr;
  // The colour is read from the settings here only, so a later change of the setting does not
  // reach this brush until Init runs again.
  render_->CreateSolidBrushARGB(__TypeSettingOptions::Instance()->LookAndFeel.TextCopySelectionColor.Value(),
                                &rawBrush);
  brush_ = Ptr<GBrush>::Attach(rawBrush);
  auto caret = CaretAt(data);
  if (!caret) ThrowNotInitialized("Init");
  // A second Init follows the new caret only.
  moved_.disconnect();
  operations_.disconnect();
  caret_ = std::move(caret);
  moved_ = caret_->caretMoved.connect([this](const ZUVI::CharIterator& at) { _OnCaretPositionChanged(at); });
  // Caret signals are passed on as events of this selection, so its subscribers need not know the
  // caret.
  operations_ = caret_->operationsChanged.connect(
      [this](unsigned value) { SO_FIRE_EVENT(BLSelection, OnAvailableOperationsChanged, value); });
  return SOResult::kOk;
}

// Hands out the address of the range the shared caret returns, not a copy made here, so the caret
// must outlive its use. Before Init the answer is null, still with kOk.
int32_t TextCopySelection::GetSelectionData(void** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = caret_ ? &caret_->Range() : nullptr;
  return SOResult::kOk;
}

// Needs caret_ to be set, which Draw and HitTest check first. The outputs are written only when
// the result is true.
bool TextCopySelection::SelectedPages(uint32_t* first, uint32_t* last) const {
  const ZUVI::CharRange ordered(caret_->Range());
  if (ordered.empty()) return false;
  *first = PageIndexOf(ordered.Begin(), document_.get());
  *last = PageIndexOf(ordered.End(), document_.get());
  if (*first > *last) std::swap(*first, *last);
  return true;
}

// For a selection from page 2 to page 4, page 2 gives the start of the selection to the page's
// end, page 3 gives the whole page, and page 4 gives the page's begin to the selection's end.
ZUVI::CharRange TextCopySelection::GetSelectionRangeOnPage(unsigned page) const {
  if (!caret_) return {};
  const ZUVI::CharRange ordered(caret_->Range());
  if (ordered.empty()) return {};
  const uint32_t first = PageIndexOf(ordered.Begin(), document_.get());
  const uint32_t last = PageIndexOf(ordered.End(), document_.get());
  if (page < first || page > last) return {};
  ZUVI::Page handle;
  // The page handle is needed only when at least one end is a page boundary. A selection within a
  // single page uses its own two ends and leaves the handle empty.
  if (first != page || last != page) handle = caret_->_GetPage(page);
  const ZUVI::CharIterator begin =
      first == page ? ordered.Begin() : ZUVI::CharIteratorFactory::CreateBeginPage(handle.get());
  const ZUVI::CharIterator end = last == page ? ordered.End() : ZUVI::CharIteratorFactory::CreateEndPage(handle.get());
  return ZUVI::CharRange(begin, end);
}

Ptr<GGeometry> TextCopySelection::CreateSelectionGeometryForPage(unsigned page) {
  // The quads are always the last page's: a page without marked text has
  // none, never those of the page asked about before it.
  quads_.clear();
  if (!caret_ || !document_ || !render_) return {};
  // The outline helper works through three callbacks: one answers the selected range of a page,
  // one empties quads_, and one appends a quad. The quads are thus a by-product of building the
  // geometry.
  return bl::OutlinePageText(
      *document_, *render_, page, [this](unsigned p) { return GetSelectionRangeOnPage(p); },
      [this] { quads_.clear(); }, [this](const SL::Quad& quad) { quads_.push_back(quad); });
}

int32_t TextCopySelection::Draw(GRenderTarget* target, unsigned page) {
  if (!target) return SOResult::kInvalidArgument;
  if (!caret_) return SOResult::kFailed;
  // Anchor and caret at the same position mean nothing is selected, which is a success without
  // drawing.
  if (!(caret_->Anchor() != caret_->Caret())) return SOResult::kOk;
  uint32_t first = 0, last = 0;
  if (!SelectedPages(&first, &last) || page < first || page > last) return SOResult::kOk;
  const auto geometry = CreateSelectionGeometryForPage(page);
  if (geometry && brush_) target->FillGeometry(geometry.get(), brush_.get());
  return SOResult::kOk;
}

// The point is in page coordinates, as the tool's OnSelection maps it. The answer starts as a
// miss, so each early return after that reports one.
int32_t TextCopySelection::HitTest(unsigned page, const SLPointF* point, bool* hit) {
  if (!point || !hit) return SOResult::kInvalidArgument;
  *hit = false;
  if (!caret_) return SOResult::kFailed;
  if (!(caret_->Anchor() != caret_->Caret())) return SOResult::kOk;
  uint32_t first = 0, last = 0;
  if (!SelectedPages(&first, &last) || page < first || page > last) return SOResult::kOk;
  const auto geometry = CreateSelectionGeometryForPage(page);
  if (!geometry) return SOResult::kOk;
  return geometry->HitTest(point, hit);
}

// Answers for the caret's character alone, not for the whole selection: its page and the box round
// its outline.
int32_t TextCopySelection::GetDestination(unsigned* page, SLRectF* rect) {
  if (!page || !rect) return SOResult::kInvalidArgument;
  if (!caret_) return SOResult::kFailed;
  const ZUVI::CharIterator at(caret_->Caret());
  int32_t index = int32_t(kNoPage);
  SLQuad quad{};
  ZUVI_TRY_READ(PDECharIteratorGetPageIndex, at.getHandle(), &index);
  ZUVI_TRY_READ(PDECharIteratorGetQuad, at.getHandle(), &quad);
  *rect = Bounds(SL::Quad(quad));
  *page = uint32_t(index);
  return SOResult::kOk;
}

// Counts what the latest CreateSelectionGeometryForPage call gathered, so it is 0 until Draw or
// HitTest has built a page's geometry.
int32_t TextCopySelection::GetNumQuads(unsigned long* count) {
  if (!count) return SOResult::kInvalidArgument;
  *count = quads_.size();
  return SOResult::kOk;
}

// The array must have room for as many quads as GetNumQuads reported, with no geometry built
// between the two calls, since that changes the count.
int32_t TextCopySelection::GetQuadPoints(SLQuad* quads) {
  if (!quads) return SOResult::kInvalidArgument;
  for (std::size_t k = 0; k < quads_.size(); ++k) quads[k] = quads_[k];
  return SOResult::kOk;
}

// Raises the event only for a position that has both a page and an outline; an empty position or a
// failed outline read ends here silently.
void TextCopySelection::_OnCaretPositionChanged(const ZUVI::CharIterator& position) {
  if (!position) return;
  int32_t index = int32_t(kNoPage);
  ZUVI_TRY_READ(PDECharIteratorGetPageIndex, position.getHandle(), &index);
  if (uint32_t(index) == kNoPage) return;
  SLQuad quad{};
  if (ZUVI_TRY_READ(PDECharIteratorGetQuad, position.getHandle(), &quad) != 0) return;
  // p1 and p3 are neighbouring corners, not a diagonal, so the caret is reported as one side of
  // the character's outline.
  const BLTextCaretPosition caret{uint32_t(index), quad.p1, quad.p3};
  SO_FIRE_EVENT(BLSelection, OnCaretPositionChanged, &caret);
}

// Detach gives up the new object's reference and Attach takes it over, so the count stays
// balanced.
Ptr<BLSelection> CreateTextCopySelection() {
  auto made = TextCopySelection::CreateInstance();
  return Ptr<BLSelection>::Attach(static_cast<BLSelection*>(made.Detach()));
}

}  // namespace controller_logic
