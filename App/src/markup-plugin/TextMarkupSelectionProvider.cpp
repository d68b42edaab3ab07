// The provider: the characters at the two ends of a drag, found under the
// point, else nearest to it in the dragged area, else at the edge of a page
// between the two ends.
#include <algorithm>
#include <cmath>
#include <limits>

#include "TextMarkup.h"
#include "TextMarkupInternal.h"

using markup::kNoPage;
using markup::Ptr;

namespace {

// A drag area of no width or height is widened by this on each side.
constexpr float kDegenerateMargin = 0.005f;

}  // namespace

SelectPoint TextMarkupSelectionProvider::AtDevice(const SLPointI& point) const {
  SelectPoint at;
  unsigned page = kNoPage;
  view_->GetPageAtPoint(&point, &page);
  if (page == kNoPage) return at;
  SLPointF inPage{0, 0};
  view_->MapPointToPage(page, &point, &inPage);
  at.page = page;
  at.point = SL::PointF(inPage);
  return at;
}

Ptr<BLDocument> TextMarkupSelectionProvider::Document(const char* function) const {
  BLDocument* raw = nullptr;
  if (view_) view_->GetDocument(&raw);
  auto document = Ptr<BLDocument>::Attach(raw);
  if (!document) markup::ThrowNotInitialized(function);
  return document;
}

// Sets only the anchor: the former range stays until a move finds a new one, and locked_ stays
// until ResetPageIndex clears it.
bool TextMarkupSelectionProvider::OnLButtonDown(const SLPointI& point) {
  const SelectPoint at = AtDevice(point);
  if (!at.IsValid()) return false;
  anchor_ = at;
  return true;
}

// The result says only that the point lies on a page; SelectRect may still have found no range.
bool TextMarkupSelectionProvider::OnMouseMove(bool, const SLPointI& point) {
  const SelectPoint at = AtDevice(point);
  if (!at.IsValid()) return false;
  current_ = at;
  const bool changed = SelectRect();
  // The page under the pointer at the first move that yields a range is locked, which need not be
  // the anchor's page. With page 3 locked, a move to page 4 marks the range complete and one back
  // to page 3 opens it again.
  if (changed && locked_ == kNoPage) locked_ = current_.page;
  // Off the page the selection began on its quads stay as they are; back
  // on it they follow the outline again.
  selection_->TrueRangeComplete(locked_ != current_.page);
  return true;
}

void TextMarkupSelectionProvider::OnLButtonUp(const SLPointI&) {
  if (!selection_->IsTrueRangeComplete() && locked_ != kNoPage) selection_->TrueRangeComplete(true);
}

// Each end is looked for from its own point towards the other, hence the swapped arguments. A
// range stops before its end, so characters 3 and 7 become 3 to 8. If either end is missing, the
// former range stays.
bool TextMarkupSelectionProvider::SelectRect() {
  const ZUVI::CharIterator a = CalculateCaretPosition(anchor_, current_);
  ZUVI::CharIterator b = CalculateCaretPosition(current_, anchor_);
  if (!a || !b) return false;
  // Both end characters belong to a forward range.
  if (a < b) ++b;
  selection_->SetCharRange(ZUVI::CharRange(a, b));
  return true;
}

ZUVI::CharIterator TextMarkupSelectionProvider::CalculateCaretPosition(const SelectPoint& p, const SelectPoint& q) {
  if (!p.IsValid() || !q.IsValid()) return {};
  const auto document = Document("CalculateCaretPosition");
  if (ZUVI::CharIterator under = GetCharAtSelectPoint(document.get(), p)) return under;

  SL::RectF area = GetSelectionRect(p, q);
  // A level drag from (10, 50) to (60, 50) has no height; it becomes 49.995 to 50.005, so that the
  // intersection test has an area to work on.
  if (area.x2 - area.x1 == 0) {
    area.x1 -= kDegenerateMargin;
    area.x2 += kDegenerateMargin;
  }
  if (area.y2 - area.y1 == 0) {
    area.y1 -= kDegenerateMargin;
    area.y2 += kDegenerateMargin;
  }
  std::vector<CharQuad> found;
  GetCharsInPageRect(p.page, area, found);
  if (ZUVI::CharIterator nearest = GetNearestChar(p.point, found)) return nearest;
  // The walk below relies on this return: with both points on one page it would start past q.page
  // and not meet it.
  if (p.page == q.page) return {};

  // The edge of the first page with text between the two ends, seen from p.
  const bool backwards = p.page > q.page;
  // Goes from p's neighbour up to, but not including, q's page: from 2 to 5 it tries 3 and 4, from
  // 5 to 2 it tries 4 and 3, and between adjacent pages it does not run.
  for (uint32_t page = backwards ? p.page - 1 : p.page + 1; page != q.page; page = backwards ? page - 1 : page + 1) {
    _PDPageRec* raw = nullptr;
    document->GetPage(page, &raw);
    const ZUVI::Page handle(raw, true);
    _PDECharIteratorRec* first = nullptr;
    _PDECharIteratorRec* after = nullptr;
    ZUVI_TRY_READ(PDECharIteratorAtBeginPage, handle.get(), &first);
    ZUVI_TRY_READ(PDECharIteratorAtEndPage, handle.get(), &after);
    ZUVI::CharIterator begin(first, true), end(after, true);
    // A page without text answers a begin that is its end: no character
    // to stand at, so the walk goes on to the next page.
    if (begin && end && begin < end) return backwards ? end : begin;
  }
  return {};
}

SL::RectF TextMarkupSelectionProvider::GetSelectionRect(const SelectPoint& p, const SelectPoint& q) {
  if (p.page == q.page) {
    SL::RectF r(p.point.x, p.point.y, p.point.x, p.point.y);
    r.Extend(q.point);
    return r;
  }
  // From p to the edge of its page that faces q's page, over the page's
  // whole width, in device space (y grows downward there).
  const auto document = Document("GetSelectionRect");
  _PDPageRec* raw = nullptr;
  document->GetPage(p.page, &raw);
  const ZUVI::Page page(raw, true);
  const SL::RectF crop = page.GetCropBox();
  const SLRectF cropRect{crop.x1, crop.y1, crop.x2, crop.y2};
  SLRectI box{0, 0, 0, 0};
  view_->MapRectToDevice(p.page, &cropRect, &box);
  const SLPointF pagePoint{p.point.x, p.point.y};
  SLPointI start{0, 0};
  view_->MapPointToDevice(p.page, &pagePoint, &start);
  SL::RectI device(start.x, start.y, start.x, start.y);
  // Take a page mapped to 50..450 across and 100..700 down, with p at (200, 300). When q is on a
  // later page the area is 50..450 by 300..700, when on an earlier one 50..450 by 100..300.
  const int32_t edge = p.page > q.page ? std::min(box.top, box.bottom) : std::max(box.top, box.bottom);
  device.Extend(SLPointI{std::min(box.left, box.right), edge});
  device.Extend(SLPointI{std::max(box.left, box.right), edge});
  SLRectF back{0, 0, 0, 0};
  view_->MapRectToPage(p.page, &device, &back);
  // The mapped corners may come back swapped, as page and device space can run opposite ways
  // vertically. Growing from one corner to the other restores x1 <= x2 and y1 <= y2, which the
  // widening in CalculateCaretPosition counts on.
  SL::RectF ordered(back.x1, back.y1, back.x1, back.y1);
  ordered.Extend(SL::PointF(back.x2, back.y2));
  return ordered;
}

void TextMarkupSelectionProvider::GetCharsInPageRect(uint32_t pageIndex, const SL::RectF& area,
                                                     std::vector<CharQuad>& out) {
  const auto document = Document("GetCharsInPageRect");
  _PDPageRec* raw = nullptr;
  document->GetPage(pageIndex, &raw);
  const ZUVI::Page page(raw, true);
  if (!page) return;
  const ZUVI::CharIterator end = ZUVI::CharIteratorFactory::CreateEndPage(page.get());
  for (ZUVI::CharIterator it = ZUVI::CharIteratorFactory::CreateBeginPage(page.get()); it < end; ++it) {
    SLQuad q{};
    ZUVI_TRY_READ(PDECharIteratorGetQuad, it.getHandle(), &q);
    const SL::Quad quad(q);
    const SLPointF corners[] = {quad.p1, quad.p2, quad.p3, quad.p4};
    // The test uses the upright box around the quad, so a slanted character can count although its
    // own outline misses the area. Matches are appended; out is not cleared first.
    if (SL::RectF(corners, 4).HasIntersection(area)) out.push_back(CharQuad{it, quad});
  }
}

ZUVI::CharIterator TextMarkupSelectionProvider::GetNearestChar(const SL::PointF& point,
                                                               const std::vector<CharQuad>& list) {
  ZUVI::CharIterator best;
  float bestDistance = std::numeric_limits<float>::max();
  for (const CharQuad& c : list) {
    const float d = DistanceToQuad(point, c.quad);
    // The strict comparison lets the earlier character win a tie. An empty list leaves best empty,
    // which CalculateCaretPosition takes as nothing found.
    if (d < bestDistance) {
      bestDistance = d;
      best = c.position;
    }
  }
  return best;
}

// Reports only a character directly under the point, without the search for the nearest one that a
// drag falls back on.
bool TextMarkupSelectionProvider::HitTest(BLDocumentView* view, const SLPointI& point) {
  if (!view) markup::ThrowNotInitialized("HitTest");
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  const auto document = Ptr<BLDocument>::Attach(raw);
  if (!document) markup::ThrowNotInitialized("HitTest");
  unsigned page = kNoPage;
  view->GetPageAtPoint(&point, &page);
  if (page == kNoPage) return false;
  SLPointF inPage{0, 0};
  view->MapPointToPage(page, &point, &inPage);
  return bool(GetCharAtSelectPoint(document.get(), SelectPoint{page, SL::PointF(inPage)}));
}

ZUVI::CharIterator TextMarkupSelectionProvider::GetCharAtSelectPoint(BLDocument* document, const SelectPoint& point) {
  if (!point.IsValid() || !document) return {};
  _PDPageRec* raw = nullptr;
  document->GetPage(point.page, &raw);
  const ZUVI::Page page(raw, true);
  if (!page) return {};
  uint8_t loaded = 0;
  ZUVI_TRY_READ(PDPageIsContentLoaded, page.get(), &loaded);
  // Unloaded content counts as no character under the point, and a drag then goes on to search the
  // area.
  if (!loaded) return {};
  SLPointF at{point.point.x, point.point.y};
  _PDECharIteratorRec* hit = nullptr;
  ZUVI_TRY_READ(PDECharIteratorAtPoint, page.get(), &at, &hit);
  return ZUVI::CharIterator(hit, true);
}

// The outline runs p1, p2, p4, p3; taking the corners in number order would measure along the
// diagonals. A point inside the quad gets its distance to the nearest edge, not 0.
float TextMarkupSelectionProvider::DistanceToQuad(const SL::PointF& point, const SL::Quad& quad) {
  return std::min({point.DistanceToEdge(quad.p1, quad.p2), point.DistanceToEdge(quad.p2, quad.p4),
                   point.DistanceToEdge(quad.p4, quad.p3), point.DistanceToEdge(quad.p3, quad.p1)});
}

float TextMarkupSelectionProvider::DistanceToSegment(const SL::PointF& point, const SL::PointF& a,
                                                     const SL::PointF& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float t = (point.x - a.x) * dx + (point.y - a.y) * dy;
  const float length2 = dx * dx + dy * dy;
  auto distance = [&](float x, float y) { return std::hypot(point.x - x, point.y - y); };
  // The projection t is not yet divided by the length, so it is compared with the squared length.
  // For a (0, 0), b (4, 0) and point (1, 3), t is 4 and length2 16, the foot is (1, 0) and the
  // distance 3. When a equals b, t is 0 and this return keeps the division by zero below from
  // being reached.
  if (t <= 0) return distance(a.x, a.y);
  if (t >= length2) return distance(b.x, b.y);
  return distance(a.x + dx * t / length2, a.y + dy * t / length2);
}
