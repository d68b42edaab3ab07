/*
 * Keeps the pan offset, zoom and page index of one page and derives the page's rectangle in the
 * view from them. Drags, page changes, zooming and resizing each alter one value and then call
 * Update, which corrects the offset against the view's edges. A new operation that changes any of
 * these values must do the same.
 */
#include "Zoomer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ZUVI/Page.h"

namespace {

constexpr float kUnitZoom = 1.0f;

}  // namespace

Zoomer::Zoomer(flip::Ptr<BLDocument> document, flip::Ptr<BLPageViewService> pageViews)
    : m_Document(std::move(document)), m_PageViewService(std::move(pageViews)) {}

void Zoomer::MouseDown(SL::PointF point) {
  // A second press during a drag is ignored, so the reference point doesn't jump.
  if (m_Dragging) return;
  m_LastPoint = point;
  m_Dragging = true;
}

void Zoomer::MouseMove(SL::PointF point) {
  if (!m_Dragging) return;
  m_Position = SL::PointF(m_Position.x + point.x - m_LastPoint.x, m_Position.y + point.y - m_LastPoint.y);
  // Advances even when Update held the page at an edge, so reversing the pointer moves the page
  // back at once.
  m_LastPoint = point;
  Update();
}

void Zoomer::MouseUp(SL::PointF) { m_Dragging = false; }

SL::RectF Zoomer::PageBox(float zoom) const {
  if (!m_Document) return {};
  _PDPageRec* raw = nullptr;
  if (m_Document->GetPage(static_cast<unsigned>(m_PageIndex), &raw) != 0 || !raw) return {};
  const ZUVI::Page page(raw, true);
  return page.GetPageToDevSpaceMatrix(zoom, m_Rotation, flip::kScreenDpi).MapRect(page.GetCropBox());
}

SL::RectF Zoomer::GetVirtualRect() const {
  const SL::RectF box = PageBox(m_Zoom);
  return SL::RectF(box.x1 + m_Position.x, box.y1 + m_Position.y, box.x2 + m_Position.x, box.y2 + m_Position.y);
}

// A page narrower or lower than the view sits at the view's left or top.
void Zoomer::Update() {
  const SL::RectF vr = GetVirtualRect();
  const float left = std::min(vr.x1, vr.x2), right = std::max(vr.x1, vr.x2);
  const float top = std::min(vr.y1, vr.y2), bottom = std::max(vr.y1, vr.y2);
  if (left > 0)
    m_Position.x = 0;
  else if (m_ViewSize.width > right)
    m_Position.x = m_ViewSize.width - (right - left);
  if (top > 0)
    m_Position.y = 0;
  else if (m_ViewSize.height > bottom)
    m_Position.y = m_ViewSize.height - (bottom - top);
}

bool Zoomer::IsPageExist(int32_t page) const {
  // Stepping back from page 0 arrives here as -1.
  if (page < 0 || !m_Document) return false;
  unsigned n = 0;
  if (m_Document->GetNumPages(&n) != 0) return false;
  return static_cast<unsigned>(page) < n;
}

bool Zoomer::GoToPage(int32_t page) {
  if (!IsPageExist(page)) return false;
  m_PageIndex = page;
  Update();
  return true;
}

float Zoomer::GetMinZoom() const {
  const SL::RectF box = PageBox(kUnitZoom);
  const float bw = std::fabs(box.x2 - box.x1), bh = std::fabs(box.y2 - box.y1);
  // Without a page there is nothing to cover the view with.
  if (!(bw > 0) || !(bh > 0)) return 0.0f;
  // The larger ratio covers both sides: an 800 x 600 view over a 400 x 200 box gives max(2, 3) =
  // 3, a page of 1200 x 600.
  return std::max(m_ViewSize.width / bw, m_ViewSize.height / bh);
}

float Zoomer::GetMaxZoom() const { return std::numeric_limits<float>::max(); }

void Zoomer::SetZoom(float zoom) {
  // Not a number would stick to every mapping: it counts as the smallest.
  if (std::isnan(zoom)) zoom = GetMinZoom();
  // The upper bound turns an infinite zoom into the largest finite float. The offset isn't
  // rescaled with the zoom.
  m_Zoom = std::clamp(zoom, GetMinZoom(), GetMaxZoom());
  Update();
}

void Zoomer::SetPosition(SL::PointF position) {
  m_Position = position;
  Update();
}

void Zoomer::Resize(FlipSize size) {
  m_ViewSize = size;
  Update();
}

void Zoomer::Draw(flip::Ptr<GRenderTarget>) const {}
