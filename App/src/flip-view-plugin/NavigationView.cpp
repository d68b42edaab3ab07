/*
 * Fits one page into a rectangle, converts between page and view coordinates, and lets the pointer
 * drag a frame marking the visible part. SetPosition must run first, since it computes the scale
 * on which the mappings, hit tests and drawing rest. The frame is stored in page space, so pointer
 * handlers map it to view pixels and back. The matrix getters and Draw centre the page with the
 * same sums; if these differ, the frame no longer lies over the page it marks.
 */
#include "NavigationView.h"

#include <algorithm>
#include <cmath>

#include "ZUVI/Page.h"
#include "graphics/internal/RenderService.h"
#include "service-common/ServiceProviderClient.h"

namespace {

constexpr float kUnitZoom = 1.0f;
constexpr float kShadowShift = 5.0f;
constexpr uint32_t kShadowColour = 0x66333333u;
constexpr uint32_t kBorderColour = 0xFF333333u;
constexpr uint32_t kFrameColour = 0xFFFF3333u;
constexpr uint32_t kFrameInnerColour = 0x99FF3333u;
constexpr uint32_t kFrameInmostColour = 0x33FF3333u;
constexpr float kHairline = 0.0f;
constexpr float kHalf = 0.5f;

// Gives an empty page when the document is null, the lookup returns non-zero or no record comes
// back; callers test for that before use.
ZUVI::Page PageOf(BLDocument* document, uint32_t index) {
  _PDPageRec* raw = nullptr;
  if (!document || document->GetPage(index, &raw) != 0 || !raw) return {};
  return ZUVI::Page(raw, true);
}

// Rounds away from the centre so that no partly covered pixel is lost. The y values are ordered
// first because a mapped rectangle may have them swapped: (1.2, 5.7, 3.1, 2.3) becomes (1, 2, 4,
// 6).
SL::RectI Outward(const SL::RectF& r) {
  return SL::RectI(SL::Math::Floor(r.Left()), SL::Math::Floor(std::min(r.y1, r.y2)), SL::Math::Ceil(r.Right()),
                   SL::Math::Ceil(std::max(r.y1, r.y2)));
}

// Edges may come in either order. The right and bottom edges are excluded, so a span from 0 to 10
// takes 0 to 9 and an empty rectangle contains no point.
bool Inside(const SL::RectI& r, SL::PointI p) {
  const int32_t left = std::min(r.left, r.right), right = std::max(r.left, r.right);
  const int32_t top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
  return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
}

// The returned pointer adopts the new brush; without a service it is null.
flip::Ptr<GBrush> Solid(const flip::Ptr<RenderService>& service, uint32_t argb) {
  GBrush* raw = nullptr;
  if (service) service->CreateSolidBrushARGB(argb, &raw);
  return flip::Ptr<GBrush>::Attach(raw);
}

}  // namespace

// If the page or its view can't be obtained, m_PageView stays null: SetPosition then leaves the
// scale alone and Draw paints nothing.
NavigationView::NavigationView(flip::Ptr<BLDocument> document, flip::Ptr<BLPageViewService> pageViews, uint32_t page)
    : m_Document(std::move(document)), m_PageViewService(std::move(pageViews)), m_PageIndex(page) {
  const ZUVI::Page handle = PageOf(m_Document.get(), m_PageIndex);
  BLPageView* raw = nullptr;
  if (handle && m_PageViewService && m_PageViewService->CreatePageView(handle.get(), &raw) == 0)
    m_PageView = flip::Ptr<BLPageView>::Attach(raw);
}

SL::RectI NavigationView::PageDeviceBox() const {
  const ZUVI::Page page = PageOf(m_Document.get(), m_PageIndex);
  if (!page) return {};
  return Outward(page.GetPageToDevSpaceMatrix(kUnitZoom, m_Rotation, flip::kScreenDpi).MapRect(page.GetCropBox()));
}

void NavigationView::SetPosition(SL::RectI r) {
  if (r.left == m_Position.left && r.top == m_Position.top && r.right == m_Position.right &&
      r.bottom == m_Position.bottom)
    return;
  const SL::RectI box = PageDeviceBox();
  // Widened before subtracting, as edges of -2000000000 and 2000000000 lie further apart than 32
  // bits can hold.
  const int64_t w0 = int64_t(box.right) - box.left, h0 = int64_t(box.bottom) - box.top;
  if (w0 > 0 && h0 > 0 && m_PageView) {
    // The smaller ratio makes both sides fit. An 800 x 1000 box in a 200 x 500 rectangle gives
    // min(0.25, 0.5) = 0.25 and a 200 x 250 viewport.
    const float s = std::min(float(int64_t(r.right) - r.left) / float(w0), float(int64_t(r.bottom) - r.top) / float(h0));
    const SLRectI viewport{0, 0, SL::Math::Trunc(float(w0) * s), SL::Math::Trunc(float(h0) * s)};
    m_PageView->SetViewParams(&viewport, s, m_Rotation);
    m_Scale = s;
  }
  // Stored even when no fit was possible; the earlier scale then remains.
  m_Position = r;
}

SLSizeI NavigationView::ViewSize() const {
  SLSizeI size{0, 0};
  if (m_PageView) m_PageView->GetViewSize(&size);
  return size;
}

// Page device space at zoom 1, scaled by the fit of the page into the
// position rectangle, centred there as Draw centres the page view.
SL::Matrix NavigationView::GetPageToViewMatrix() const {
  const SL::RectI box = PageDeviceBox();
  const SLSizeI size = ViewSize();
  const float s = m_Scale;
  const float dx = (float(int64_t(m_Position.right) - m_Position.left) - float(size.width)) * kHalf;
  const float dy = (float(int64_t(m_Position.bottom) - m_Position.top) - float(size.height)) * kHalf;
  // Subtracting the scaled box origin puts the box's corner at the centred position. With s 0.25,
  // box.left 40, position left 100 and dx 10, x = 40 maps to 10 + 110 - 10 = 110.
  return SL::Matrix(s, 0, 0, s, float(m_Position.left) + dx - float(box.left) * s,
                    float(m_Position.top) + dy - float(box.top) * s);
}

SL::Matrix NavigationView::GetViewToPageMatrix() const {
  SL::Matrix inverse;
  // A scale of 0, as before the first fit, can't be inverted; a default matrix is returned
  // instead.
  if (!GetPageToViewMatrix().Invert(&inverse)) return SL::Matrix();
  return inverse;
}

SL::RectI NavigationView::MapRectPageToView(SL::RectF rect) const { return Outward(GetPageToViewMatrix().MapRect(rect)); }
SL::RectF NavigationView::MapRectViewToPage(SL::RectI rect) const {
  return GetViewToPageMatrix().MapRect(SL::RectF(float(rect.left), float(rect.top), float(rect.right), float(rect.bottom)));
}
SL::PointI NavigationView::MapPointPageToView(SL::PointF point) const {
  const SL::PointF p = GetPageToViewMatrix().MapPoint(point);
  // Truncation goes toward zero, so -0.5 becomes 0, whereas the rectangle mapping rounds a left
  // edge of -0.5 to -1.
  return SL::PointI(SL::Math::Trunc(p.x), SL::Math::Trunc(p.y));
}
SL::PointF NavigationView::MapPointViewToPage(SL::PointI point) const {
  return GetViewToPageMatrix().MapPoint(SL::PointF(float(point.x), float(point.y)));
}

SL::RectI NavigationView::GetPageViewRect() const {
  const SL::RectI box = PageDeviceBox();
  return MapRectPageToView(SL::RectF(float(box.left), float(box.top), float(box.right), float(box.bottom)));
}

bool NavigationView::HitTest(SL::PointI point) const { return Inside(GetPageViewRect(), point); }
bool NavigationView::HitTestVisibleRect(SL::PointI point) const {
  return Inside(MapRectPageToView(m_VisibleRect), point);
}

// A press outside the frame starts no drag, so later moves just update the hover state.
void NavigationView::PointerPressed(SL::PointI point) {
  if (!HitTestVisibleRect(point)) return;
  m_Dragging = true;
  m_DragPoint = point;
}

void NavigationView::PointerMoved(SL::PointI point) {
  if (!m_Dragging) {
    m_HoverVisible = HitTestVisibleRect(point);
    return;
  }
  SL::RectI frame = MapRectPageToView(m_VisibleRect);
  // The shift is measured from the previous pointer position, which is why m_DragPoint must
  // advance with every move; otherwise earlier shifts would be added again.
  const int32_t dx = point.x - m_DragPoint.x, dy = point.y - m_DragPoint.y;
  frame = SL::RectI(frame.left + dx, frame.top + dy, frame.right + dx, frame.bottom + dy);
  m_VisibleRect = MapRectViewToPage(frame);
  m_DragPoint = point;
}

void NavigationView::PointerReleased(SL::PointI point) {
  if (!m_Dragging) return;
  m_Dragging = false;
  // Moves during a drag skip the hover test, so it is made up for here.
  m_HoverVisible = HitTestVisibleRect(point);
}

void NavigationView::Draw(flip::Ptr<GRenderTarget> target) const {
  if (!target || !m_PageView) return;
  const SLSizeI size = ViewSize();
  const float w = float(size.width), h = float(size.height);
  const float dx = (float(int64_t(m_Position.right) - m_Position.left) - w) * kHalf;
  const float dy = (float(int64_t(m_Position.bottom) - m_Position.top) - h) * kHalf;
  const auto service = SP::GetServiceAs<RenderService>("RenderService");
  target->PushState();
  target->TranslateCTM(float(m_Position.left) + dx, float(m_Position.top) + dy);
  const SLRectF shadow{kShadowShift, kShadowShift, w + kShadowShift, h + kShadowShift};
  // Painted before the page, which then covers all but a strip along the right and bottom.
  target->FillRect(&shadow, Solid(service, kShadowColour).get());
  m_PageView->Draw(target.get(), false);
  const SLRectF border{0, 0, w, h};
  target->StrokeRect(&border, Solid(service, kBorderColour).get(), kHairline, nullptr);
  // The frame in the translated space: the view's mapping less the centring.
  const SL::RectI f = MapRectPageToView(m_VisibleRect);
  const float ox = float(m_Position.left) + dx, oy = float(m_Position.top) + dy;
  // The target is already translated by (ox, oy), so that offset is taken out of the view
  // coordinates: a left edge of 130 with ox 110 is drawn at 20.
  SLRectF frame{float(f.left) - ox, float(f.top) - oy, float(f.right) - ox, float(f.bottom) - oy};
  target->StrokeRect(&frame, Solid(service, kFrameColour).get(), kHairline, nullptr);
  if (m_HoverVisible) {
    // Two more outlines, each a unit further in and more transparent, thicken the frame under the
    // pointer: edges 20 and 60 are followed by 21 and 59, then 22 and 58.
    for (const auto& [inset, colour] : {std::pair{1.0f, kFrameInnerColour}, std::pair{2.0f, kFrameInmostColour}}) {
      const SLRectF inner{frame.x1 + inset, frame.y1 + inset, frame.x2 - inset, frame.y2 - inset};
      target->StrokeRect(&inner, Solid(service, colour).get(), kHairline, nullptr);
    }
  }
  target->PopState();
}
