/*
 * Presents a FlipperView, a book with turning pages, through the layout interface. Calls are
 * checked for null arguments and for an existing view and then passed on to the view. What the
 * view reports comes back through the EventForwarder, which fires it as events of the layout.
 * Initialize has to succeed first, since it makes the forwarder and the view; until then most
 * calls return kFailed. The two objects are replaced and dropped together, with the view going
 * first.
 */
#include "BL3DViewLayout.h"

#include "bl/AutoReg.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

// Told to listeners for both bars on each Initialize, since the book turns pages and has nothing
// to scroll.
constexpr bool kShowsScrollBars = false;

}  // namespace

// The owner is the layout that made the forwarder, and its destructor drops the forwarder, so the
// plain pointer stays valid for these calls.
void BL3DViewLayout::EventForwarder::OnDrawPageView(unsigned page, GRenderTarget* target) {
  m_Owner->FireEvent<BLLayout::_SOMeta_OnDrawPageView>(page, target);
}
void BL3DViewLayout::EventForwarder::OnFocusPageChanged(unsigned page) {
  m_Owner->FireEvent<BLLayout::_SOMeta_OnFocusPageChanged>(page);
}
void BL3DViewLayout::EventForwarder::OnVisibleRangeChanged(const _BLPageRange* range) {
  m_Owner->FireEvent<BLLayout::_SOMeta_OnVisibleRangeChanged>(range);
}
void BL3DViewLayout::EventForwarder::OnZoomChanged(BLZoomType type, float zoom) {
  m_Owner->FireEvent<BLLayout::_SOMeta_OnZoomChanged>(type, zoom);
}
// Only the crossings of zero are told: overlapping activities (a turn while
// pages render) keep the window animating once.
void BL3DViewLayout::EventForwarder::OnPageRenderStarted() {
  // fetch_add returns the count before the addition, so 0 marks the first activity. With two
  // overlapping ones the count runs 0, 1, 2, 1, 0, and only the first and the last step fire. Each
  // start needs its completion, or the count never returns to zero.
  if (m_Owner->m_Activity.fetch_add(1) == 0) m_Owner->FireEvent<BLLayout::_SOMeta_OnAnimationStarted>();
}
void BL3DViewLayout::EventForwarder::OnPageRenderCompleted() {
  // fetch_sub also returns the old count, so 1 means that the last activity has just ended.
  if (m_Owner->m_Activity.fetch_sub(1) == 1) m_Owner->FireEvent<BLLayout::_SOMeta_OnAnimationCompleted>();
}

BL3DViewLayout::~BL3DViewLayout() { Teardown(); }

void BL3DViewLayout::Teardown() {
  // The order matters, because the view was given the forwarder as a bare pointer. Resetting empty
  // pointers does nothing, so this also works before the first Initialize.
  m_View.reset();
  m_Forwarder.reset();
}

int32_t BL3DViewLayout::Initialize(BLDocument* document, BLPageViewService* pageViews) {
  // Checked before the teardown, so a call with a bad argument leaves the present view working.
  if (!document || !pageViews) return SOResult::kInvalidArgument;
  // A second call starts over; the old view must not outlive the forwarder
  // it reports to.
  Teardown();
  m_Forwarder = std::make_shared<EventForwarder>(this);
  m_View = std::make_shared<FlipperView>(flip::Ptr<BLDocument>(document), flip::Ptr<BLPageViewService>(pageViews),
                                         m_Forwarder.get());
  // Takes the setting's value as it is now; nothing here follows a later change.
  m_View->SetAutoCornerAnimationEnabled(__TypeSettingOptions::Instance()->Graphics.ViewCornerAnimation.Value());
  SO_FIRE_EVENT(BLLayout, OnScrollVisibilityChanged, kBLScrollBarHorizontal, kShowsScrollBars);
  SO_FIRE_EVENT(BLLayout, OnScrollVisibilityChanged, kBLScrollBarVertical, kShowsScrollBars);
  return SOResult::kOk;
}

int32_t BL3DViewLayout::ResizeView(const SLSizeI* size) {
  if (!size) return SOResult::kInvalidArgument;
  // The size is not remembered without a view, so it has to be given again after Initialize.
  if (!m_View) return SOResult::kFailed;
  m_View->ResizeView(*size);
  return SOResult::kOk;
}

int32_t BL3DViewLayout::ProcessScrollEvent(BLScrollBarType, BLScrollEvent event, int) {
  // Scrolling before Initialize is ignored as a success, unlike most other calls, which report
  // kFailed.
  if (!m_View) return SOResult::kOk;
  switch (event) {
    case kBLScrollToStart:
      m_View->GoToPage(0);
      break;
    case kBLScrollToEnd:
      // In an empty document n - 1 would wrap round to the largest unsigned value.
      if (const unsigned n = m_View->GetNumPages(); n > 0) m_View->GoToPage(n - 1);
      break;
    // A line and a page are the same step here, as the book moves only by whole turns.
    case kBLScrollLineForward:
    case kBLScrollPageForward:
      m_View->GoToNextPage();
      break;
    case kBLScrollLineBack:
    case kBLScrollPageBack:
      m_View->GoToPrevPage();
      break;
    default:
      // A book has no thumb position to go to.
      break;
  }
  return SOResult::kOk;
}

// The book keeps a page index past the last page for the empty slot after
// it: any index outside the document is an empty side.
int32_t BL3DViewLayout::Side(int32_t index) const {
  // In a document of five pages, index 4 is kept while 5 and -1 become kNoPage. The view is used
  // unchecked, so callers must have tested it first.
  return index >= 0 && static_cast<unsigned>(index) < m_View->GetNumPages() ? index : flip::kNoPage;
}

int32_t BL3DViewLayout::GetFocusPage(unsigned* out) {
  if (!m_View) return SOResult::kFailed;
  if (!out) return SOResult::kInvalidArgument;
  // The left page wins and the right one stands in when the left side is empty. If both sides are
  // empty, the result is kNoPage cast to unsigned, still with kOk.
  const int32_t left = Side(m_View->GetLeftPageIndex());
  *out = static_cast<unsigned>(left != flip::kNoPage ? left : Side(m_View->GetRitePageIndex()));
  return SOResult::kOk;
}

// The book opens where its own turns take it.
int32_t BL3DViewLayout::SetFocusPage(unsigned) { return SOResult::kNotPresent; }

// The rectangle and the last argument are ignored: the book can only open at a whole page.
int32_t BL3DViewLayout::GoToPageRect(unsigned page, const SLRectF*, unsigned char) {
  if (!m_View) return SOResult::kFailed;
  m_View->GoToPage(page);
  return SOResult::kOk;
}

int32_t BL3DViewLayout::GoToPrevPage() {
  if (!m_View) return SOResult::kFailed;
  m_View->GoToPrevPage();
  return SOResult::kOk;
}

int32_t BL3DViewLayout::GoToNextPage() {
  if (!m_View) return SOResult::kFailed;
  m_View->GoToNextPage();
  return SOResult::kOk;
}

int32_t BL3DViewLayout::GetVisibleRange(_BLPageRange* out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!m_View) return SOResult::kFailed;
  const int32_t left = Side(m_View->GetLeftPageIndex()), right = Side(m_View->GetRitePageIndex());
  // An empty side takes the other side's page, so the range never runs into the empty slot. Sides
  // 2 and 3 give 2 to 3, an empty left with 0 gives 0 to 0, and 4 with an empty right gives 4 to
  // 4.
  const int32_t first = left != flip::kNoPage ? left : right;
  const int32_t last = right != flip::kNoPage ? right : first;
  *out = _BLPageRange{static_cast<uint32_t>(first), static_cast<uint32_t>(last)};
  return SOResult::kOk;
}

// The answer is fixed, so it is given even before Initialize.
int32_t BL3DViewLayout::IsUsingVisibleRangeNavigation(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = true;
  return SOResult::kOk;
}

// Success only means that the view was asked; a point beside the pages is not turned into an error
// here.
int32_t BL3DViewLayout::GetPageAtPoint(const SLPointI* point, unsigned* out) {
  if (!point || !out) return SOResult::kInvalidArgument;
  if (!m_View) return SOResult::kFailed;
  *out = static_cast<unsigned>(m_View->GetPageAtPoint(*point));
  return SOResult::kOk;
}

// This and the three mappings below pass the page on as a signed index without comparing it with
// the page count.
int32_t BL3DViewLayout::MapPointToPage(unsigned page, const SLPointI* point, SLPointF* out) {
  if (!point || !out) return SOResult::kInvalidArgument;
  if (!m_View) return SOResult::kFailed;
  *out = m_View->MapPointToPage(static_cast<int32_t>(page), *point);
  return SOResult::kOk;
}

int32_t BL3DViewLayout::MapPointToDevice(unsigned page, const SLPointF* point, SLPointI* out) {
  if (!point || !out) return SOResult::kInvalidArgument;
  if (!m_View) return SOResult::kFailed;
  *out = m_View->MapPointToDevice(static_cast<int32_t>(page), *point);
  return SOResult::kOk;
}

int32_t BL3DViewLayout::MapRectToPage(unsigned page, const SLRectI* rect, SLRectF* out) {
  if (!rect || !out) return SOResult::kInvalidArgument;
  if (!m_View) return SOResult::kFailed;
  *out = m_View->MapRectToPage(static_cast<int32_t>(page), *rect);
  return SOResult::kOk;
}

int32_t BL3DViewLayout::MapRectToDevice(unsigned page, const SLRectF* rect, SLRectI* out) {
  if (!rect || !out) return SOResult::kInvalidArgument;
  if (!m_View) return SOResult::kFailed;
  *out = m_View->MapRectToDevice(static_cast<int32_t>(page), *rect);
  return SOResult::kOk;
}

// The book fits itself into the view whenever the view is sized.
int32_t BL3DViewLayout::ZoomTo(BLZoomType, float, const SLPointI*) {
  if (!m_View) return SOResult::kFailed;
  // Success without any change, so a request to zoom is not taken for an error.
  return SOResult::kOk;
}

int32_t BL3DViewLayout::SetPagesRotation(PDRotate rotation) {
  if (!m_View) return SOResult::kFailed;
  m_View->SetPagesRotation(rotation);
  return SOResult::kOk;
}

int32_t BL3DViewLayout::UpdatePages() {
  if (!m_View) return SOResult::kFailed;
  m_View->UpdatePages();
  return SOResult::kOk;
}

int32_t BL3DViewLayout::Draw(GRenderTarget* target, unsigned char flags) {
  if (!target) return SOResult::kInvalidArgument;
  if (!m_View) return SOResult::kFailed;
  m_View->Draw(flip::Ptr<GRenderTarget>(target), flags);
  return SOResult::kOk;
}

int32_t BL3DViewLayout::PointerPressed(const SLPointI* point) {
  if (!point) return SOResult::kInvalidArgument;
  if (!m_View) return SOResult::kFailed;
  m_View->PointerPressed(*point);
  return SOResult::kOk;
}

int32_t BL3DViewLayout::PointerReleased(const SLPointI* point) {
  if (!point) return SOResult::kInvalidArgument;
  if (!m_View) return SOResult::kFailed;
  m_View->PointerReleased(*point);
  return SOResult::kOk;
}

int32_t BL3DViewLayout::PointerMoved(const SLPointI* point) {
  if (!point) return SOResult::kInvalidArgument;
  if (!m_View) return SOResult::kFailed;
  m_View->PointerMoved(*point);
  return SOResult::kOk;
}

// One notch turns one page whatever its size.
int32_t BL3DViewLayout::PointerWheel(const SLPointI*, float delta) {
  if (!m_View) return SOResult::kFailed;
  // Only the sign counts: a positive delta turns forward, a negative one back, and zero does
  // nothing. The pointer's place is not used.
  if (delta > 0)
    m_View->GoToNextPage();
  else if (delta < 0)
    m_View->GoToPrevPage();
  return SOResult::kOk;
}

// Stands at namespace scope, so no function in the class has to ask for the registration under
// kLayoutName.
ORLO_AUTOREG_LAYOUT(BL3DViewLayout, BL3DViewLayout::kLayoutName)
