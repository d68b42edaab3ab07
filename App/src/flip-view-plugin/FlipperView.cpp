/*
 * Runs the flip view as a state machine that moves when a frame is drawn. Pointer and navigation
 * calls go through BeginPull, which picks a point of the leaf and sets m_Target and the state;
 * every Draw then steps the model's pull point towards m_Target before painting. EndPull aims the
 * leaf at a resting place, and ReleasePageAndStopAnimation lets it go and returns to idle. Turns,
 * jumps and rotations release a running pull first, so one leaf at most is held. View points
 * become book or page points by way of m_Offset and the zoom, both set in FitFlipperInView.
 */
#include "FlipperView.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "bl/BLService.h"
#include "service-common/ServiceProviderClient.h"

namespace {

// Speeds are in book units per second. At 60 frames a second this one allows about 1667 units a
// frame, so a dragged leaf practically sticks to the pointer, while the hint creeps by 1.7.
constexpr float kFollowSpeed = 100000.0f;
constexpr float kHintSpeed = 100.0f;
constexpr float kFlipSpeed = 5000.0f;
constexpr float kReleaseSpeed = 2000.0f;
constexpr double kHintPause = 1.0;
constexpr float kViewMargin = 2.0f;
constexpr float kFlipLift = 100.0f;
constexpr float kHintFraction = 0.5f;
constexpr BLZoomType kZoomWholePage = static_cast<BLZoomType>(1);
constexpr float kStepEpsilon = 0.0001f;

}  // namespace

FlipClock FlipSteadyClock() {
  return [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
}

void _GlobalSetCursor(BLCursorType kind) {
  const auto hub = SP::GetServiceAs<BLService>("BLService");
  if (!hub) return;
  BLCursor* raw = nullptr;
  hub->GetBLCursor(&raw);
  const auto cursor = flip::Ptr<BLCursor>::Attach(raw);
  if (cursor) cursor->SetCursor(kind);
}

// The listener must not be null and is called before the constructor returns, because
// UpdateFocusPage reports the first visible range. The first frame's time counts from here.
FlipperView::FlipperView(flip::Ptr<BLDocument> document, flip::Ptr<BLPageViewService> pageViews,
                         IEventListener* listener, FlipClock clock)
    : m_Document(document),
      m_PageViewService(pageViews),
      m_Flipper(std::make_shared<Flipper>(document, pageViews, listener)),
      m_Listener(listener),
      m_Clock(std::move(clock)) {
  m_LastClock = m_Clock();
  UpdateFocusPage();
}

// A pull still running is not released, but the listener gets its completion call, so it must
// outlive the view.
FlipperView::~FlipperView() {
  if (m_AnimState != AnimIdle) StopAnimationThread();
  m_Flipper.reset();
}

void FlipperView::ResizeView(SLSizeI size) {
  if (size.width == m_ViewSize.width && size.height == m_ViewSize.height) return;
  m_ViewSize = size;
  FitFlipperInView();
}

// Takes the smaller of the two scales and centres the book on the other axis. A view of 804 by 604
// leaves 800 by 600; a book of 1000 by 500 gives scales 0.8 and 1.2, so the zoom is 0.8 and the
// offset (2, 102).
void FlipperView::FitFlipperInView() {
  const FlipSize book = m_Flipper->GetBookSize();
  const float aw = float(m_ViewSize.width) - 2 * kViewMargin, ah = float(m_ViewSize.height) - 2 * kViewMargin;
  // An empty book or a view without room keeps the zoom it has: a zoom of
  // zero or below would make every mapping divide by zero.
  if (!(book.width > 0) || !(book.height > 0) || !(aw > 0) || !(ah > 0)) return;
  const float zx = aw / book.width, zy = ah / book.height;
  float zoom = 0;
  if (zy > zx) {
    zoom = zx;
    m_Offset = SL::PointF(kViewMargin, (ah - book.height * zx) * 0.5f + kViewMargin);
  } else {
    zoom = zy;
    m_Offset = SL::PointF((aw - book.width * zy) * 0.5f + kViewMargin, kViewMargin);
  }
  m_Flipper->SetZoom(zoom);
  m_Listener->OnZoomChanged(kZoomWholePage, zoom);
}

SL::RectI FlipperView::GetViewport() const {
  const SLSizeI s = m_Flipper->GetContentSize();
  return SL::RectI(0, 0, s.width, s.height);
}
SLSizeI FlipperView::GetContentSize() const { return m_Flipper->GetContentSize(); }

unsigned FlipperView::GetNumPages() const {
  if (!m_Document) return 0;
  unsigned n = 0;
  if (m_Document->GetNumPages(&n) != 0) return 0;
  return n;
}

// Drops the fraction after taking off the offset, since the model maps whole view pixels. Hit
// tests and pull targets all use the book point this returns.
SL::PointF FlipperView::BookPoint(SL::PointI point) const {
  const SL::PointI p(SL::Math::Trunc(float(point.x) - m_Offset.x), SL::Math::Trunc(float(point.y) - m_Offset.y));
  return m_Flipper->MapPointFromView(p);
}

// Reports the range on every call but the focus only when it changes. An index outside the
// document is replaced by its neighbour: with 5 pages, left 4 and right 5 give the range 4 to 4.
// The 64-bit values let signed indices be compared with the unsigned count.
void FlipperView::UpdateFocusPage() {
  const int64_t n = GetNumPages();
  const int64_t l = m_Flipper->GetLeftPageIndex(), r = m_Flipper->GetRightPageIndex();
  const int64_t first = l >= 0 && l < n ? l : r;
  const int64_t last = r >= 0 && r < n ? r : first;
  const _BLPageRange range{static_cast<unsigned>(first), static_cast<unsigned>(last)};
  m_Listener->OnVisibleRangeChanged(&range);
  if (int64_t(m_FocusPage) != first) {
    m_FocusPage = static_cast<unsigned>(first < 0 ? last : first);
    m_Listener->OnFocusPageChanged(m_FocusPage);
  }
}

// Starts no thread; the pair only informs the listener. BeginPull sends the start, and the release
// or the destructor sends the completion, so the calls stay matched.
void FlipperView::StartAnimationThread() { m_Listener->OnPageRenderStarted(); }
void FlipperView::StopAnimationThread() { m_Listener->OnPageRenderCompleted(); }

// Releases the old leaf before picking, since the model holds one pick at a time. The state is set
// before the listener hears of the start.
void FlipperView::BeginPull(SL::PointF pick, SL::PointF target, AnimState state, unsigned long count) {
  ReleasePageAndStopAnimation();
  m_Flipper->PickPage(pick, count);
  m_Target = m_Flipper->NormalizeTarget(target);
  m_Arrived = false;
  m_AnimState = state;
  StartAnimationThread();
}

// Does nothing when idle. BeginAutoCornerAnimation relies on that: it sets m_AutoCornerRunning
// before BeginPull calls this, and the flag survives if no pull was active.
void FlipperView::ReleasePageAndStopAnimation() {
  if (m_AnimState == AnimIdle) return;
  // True only when a flip is cut short; one that has gone through EndPull is in AnimRelease by now
  // and passes false.
  m_Flipper->ReleasePage(m_AnimState == AnimFlip);
  m_AnimState = AnimIdle;
  // The hint brings the leaf back to where it was picked, so there is no new focus to report.
  if (!m_AutoCornerRunning) UpdateFocusPage();
  m_AutoCornerRunning = false;
  StopAnimationThread();
}

// The side of the last target decides, not how far the leaf has got. Picked at (600, 400), a
// target at x = -50 sends the leaf over to (-600, 400), while x = 50 or exactly 0 sends it back to
// (600, 400).
void FlipperView::EndPull() {
  if (m_AnimState == AnimIdle || m_AnimState == AnimRelease) return;
  const SL::PointF p = m_Flipper->m_PickPoint;
  if (p.x < 0)
    m_Target = m_Target.x > 0 ? SL::PointF(-p.x, p.y) : p;
  else if (p.x > 0)
    m_Target = m_Target.x < 0 ? SL::PointF(-p.x, p.y) : p;
  m_Arrived = false;
  m_AnimState = AnimRelease;
}

bool FlipperView::Reached() const { return m_Arrived || m_Flipper->m_PullTarget == m_Target; }

// Moves at most speed times seconds along the straight line. From (0, 0) to (300, 400) at 2000 for
// 0.1 s the step is 200 of 500, giving (120, 160). Once the rest is no longer than a step it lands
// exactly, so it cannot overshoot.
bool FlipperView::AnimatePullToTarget(float speed, double seconds) {
  const double step = double(speed) * seconds;
  const SL::PointF c = m_Flipper->m_PullTarget;
  SL::PointF d(m_Target.x - c.x, m_Target.y - c.y);
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  if (double(len) > step) {
    // A length this close to zero is not divided by; the short offset is used as it is.
    if (!(len >= -kStepEpsilon && len <= kStepEpsilon)) d = SL::PointF(d.x / len, d.y / len);
    m_Flipper->PullTo(SL::PointF(float(c.x + d.x * step), float(c.y + d.y * step)));
  } else {
    m_Flipper->PullTo(m_Target);
    m_Arrived = true;
  }
  // A pull the model refused (no leaf to turn) has nowhere to go.
  if (m_Flipper->m_TurnDirection == flip::kNoTurn) m_Arrived = true;
  return Reached();
}

// A state change made here takes effect in the next frame, so one call makes at most one step.
void FlipperView::OnAnimate(double seconds) {
  switch (m_AnimState) {
    case AnimDrag:
    case AnimHover:
      // Arrival is ignored: a drag or hover lasts until the pointer ends it.
      AnimatePullToTarget(kFollowSpeed, seconds);
      break;
    case AnimAutoCorner:
      m_AutoCornerTime += seconds;
      // Until the pause is over the test stops at its first half and the leaf does not move.
      // BeginAutoCornerAnimation sets the time back to 0.
      if (m_AutoCornerTime > kHintPause && AnimatePullToTarget(kHintSpeed, seconds)) EndPull();
      break;
    case AnimFlip:
      if (AnimatePullToTarget(kFlipSpeed, seconds)) EndPull();
      break;
    case AnimRelease:
      if (AnimatePullToTarget(kReleaseSpeed, seconds)) {
        ReleasePageAndStopAnimation();
        // While the cover stays open and the hint is enabled this makes it repeat: pause, lift,
        // return, and again.
        if (CoverOpen()) BeginAutoCornerAnimation();
      }
      break;
    case AnimIdle:
      break;
  }
}

void FlipperView::Draw(flip::Ptr<GRenderTarget> target, unsigned char flags) {
  const double now = m_Clock();
  double seconds = now - m_LastClock;
  // A clock that stood still or stepped back moves nothing.
  if (!(seconds > 0)) seconds = 0;
  m_LastClock = m_Clock();
  // Steps before painting, so the frame shows the leaf where it is now.
  OnAnimate(seconds);
  // The offset is in view pixels, so it goes on before the book applies its zoom. It is taken off
  // again by the opposite shift, also when drawing throws.
  target->TranslateCTM(m_Offset.x, m_Offset.y);
  try {
    m_Flipper->Draw(target, flags);
  } catch (...) {
    target->TranslateCTM(-m_Offset.x, -m_Offset.y);
    throw;
  }
  target->TranslateCTM(-m_Offset.x, -m_Offset.y);
}

// Does not look at the cover itself; the callers here ask CoverOpen first. With an extent of 600
// by 400 and a pull area 100 wide, the corner is drawn from (600, 400) to (550, 350), mirrored in
// x for right-to-left.
void FlipperView::BeginAutoCornerAnimation() {
  if (!m_AutoCornerEnabled) return;
  m_AutoCornerRunning = true;
  m_AutoCornerTime = 0;
  const FlipSize e = m_Flipper->GetExtent();
  const float b = m_Flipper->GetPullAreaWidth() * kHintFraction;
  SL::PointF pick, target;
  if (m_Flipper->m_RightToLeft) {
    pick = SL::PointF(-e.width, e.height);
    target = SL::PointF(b - e.width, e.height - b);
  } else {
    pick = SL::PointF(e.width, e.height);
    target = SL::PointF(e.width - b, e.height - b);
  }
  BeginPull(pick, target, AnimAutoCorner, 1);
}

// True means a turn has begun, not that it is finished. The right pull area is the one for going
// forward, even in a right-to-left book where it lies at negative x.
bool FlipperView::GoToNextPage() {
  ReleasePageAndStopAnimation();
  const FlipSize e = m_Flipper->GetExtent();
  const bool rtl = m_Flipper->m_RightToLeft;
  const SL::PointF pick(rtl ? -e.width : e.width, e.height);
  if (m_Flipper->HitTestRightPullArea(pick)) {
    // The target is just 1 unit past the spine, which is enough for EndPull to send the leaf all
    // the way over. Its height, 100 above the bottom edge, makes the corner rise on the way.
    BeginPull(pick, SL::PointF(rtl ? 1.0f : -1.0f, e.height - kFlipLift), AnimFlip, 1);
    return true;
  }
  // The release above also stopped a running hint, so it has to be started anew when no turn
  // follows.
  if (CoverOpen()) BeginAutoCornerAnimation();
  return false;
}

bool FlipperView::GoToPrevPage() {
  ReleasePageAndStopAnimation();
  const FlipSize e = m_Flipper->GetExtent();
  const bool rtl = m_Flipper->m_RightToLeft;
  const SL::PointF pick(rtl ? e.width : -e.width, e.height);
  if (m_Flipper->HitTestLeftPullArea(pick)) {
    BeginPull(pick, SL::PointF(rtl ? -1.0f : 1.0f, e.height - kFlipLift), AnimFlip, 1);
    return true;
  }
  if (CoverOpen()) BeginAutoCornerAnimation();
  return false;
}

// Reports the requested page as focus at once, even if no turn follows. A positive count turns
// forward, a negative one backward, and 0 begins no turn and returns false.
bool FlipperView::GoToPage(unsigned page) {
  ReleasePageAndStopAnimation();
  m_FocusPage = page;
  m_Listener->OnFocusPageChanged(page);
  const int32_t c = m_Flipper->GetCountToSeePage(page);
  const FlipSize e = m_Flipper->GetExtent();
  const bool rtl = m_Flipper->m_RightToLeft;
  if (c > 0) {
    const SL::PointF pick(rtl ? -e.width : e.width, e.height);
    if (m_Flipper->HitTestRightPullArea(pick)) {
      BeginPull(pick, SL::PointF(rtl ? 1.0f : -1.0f, e.height - kFlipLift), AnimFlip, static_cast<unsigned long>(c));
      return true;
    }
  } else if (c < 0) {
    const SL::PointF pick(rtl ? e.width : -e.width, e.height);
    if (m_Flipper->HitTestLeftPullArea(pick)) {
      BeginPull(pick, SL::PointF(rtl ? -1.0f : 1.0f, e.height - kFlipLift), AnimFlip,
                static_cast<unsigned long>(-int64_t(c)));
      return true;
    }
  }
  if (CoverOpen()) BeginAutoCornerAnimation();
  return false;
}

// Changes pages without animation. If the model refuses, the focus stays as it was. After a jump
// UpdateFocusPage has the last word, so the focus settles on the first visible page of the spread.
bool FlipperView::JumpToPage(unsigned page) {
  ReleasePageAndStopAnimation();
  const bool ok = m_Flipper->JumpToPage(page);
  if (ok) {
    m_FocusPage = page;
    m_Listener->OnFocusPageChanged(page);
    UpdateFocusPage();
  }
  if (CoverOpen()) BeginAutoCornerAnimation();
  return ok;
}

int32_t FlipperView::GetLeftPageIndex() const { return m_Flipper->GetLeftPageIndex(); }
int32_t FlipperView::GetRitePageIndex() const { return m_Flipper->GetRightPageIndex(); }

// Rounds outwards so that partly covered pixels are included: x from 10.2 to 20.3 with an offset
// of 2 becomes 12 to 23. Corners may come in either order.
SL::RectI FlipperView::ViewRect(const SL::RectF& r) const {
  return SL::RectI(SL::Math::Floor(std::min(r.x1, r.x2) + m_Offset.x), SL::Math::Floor(std::min(r.y1, r.y2) + m_Offset.y),
                   SL::Math::Ceil(std::max(r.x1, r.x2) + m_Offset.x), SL::Math::Ceil(std::max(r.y1, r.y2) + m_Offset.y));
}
SL::RectI FlipperView::GetLeftPageViewRect() const { return ViewRect(m_Flipper->GetLeftPageVirtualRect()); }
SL::RectI FlipperView::GetRitePageViewRect() const { return ViewRect(m_Flipper->GetRightPageVirtualRect()); }

// A point inside both bounds counts as left. The cast makes a negative index huge, so one
// comparison rejects both ends.
int32_t FlipperView::GetPageAtPoint(SL::PointI point) {
  const SL::PointF p = BookPoint(point);
  const unsigned n = GetNumPages();
  if (m_Flipper->GetLeftPageBounds().Contains(p)) {
    const int32_t i = m_Flipper->GetLeftPageIndex();
    return static_cast<uint32_t>(i) < n ? i : flip::kNoPage;
  }
  if (m_Flipper->GetRightPageBounds().Contains(p)) {
    const int32_t i = m_Flipper->GetRightPageIndex();
    return static_cast<uint32_t>(i) < n ? i : flip::kNoPage;
  }
  return flip::kNoPage;
}

// Only the two pages on show have a matrix. For others out is left alone, and the mapping methods
// return a zero point or an empty default rectangle.
bool FlipperView::PageMatrix(int32_t page, SL::Matrix* out) const {
  if (page == m_Flipper->GetLeftPageIndex())
    *out = m_Flipper->GetLeftPageMatrix();
  else if (page == m_Flipper->GetRightPageIndex())
    *out = m_Flipper->GetRightPageMatrix();
  else
    return false;
  return true;
}

// A matrix that nearly flattens the page is replaced by identity instead of dividing by almost
// zero: a uniform scale of 0.0003 has a determinant of 9e-8, below the float epsilon of about
// 1.2e-7.
static SL::Matrix InverseOrIdentity(const SL::Matrix& m) {
  const float det = m.a * m.d - m.b * m.c;
  SL::Matrix inverse;
  if (std::fabs(det) <= std::numeric_limits<float>::epsilon() || !m.Invert(&inverse)) return SL::Matrix();
  return inverse;
}

// Keeps the fraction of the offset, unlike BookPoint, so page positions are finer than a pixel.
SL::PointF FlipperView::MapPointToPage(int32_t page, SL::PointI point) const {
  SL::Matrix m;
  if (!PageMatrix(page, &m)) return SL::PointF(0, 0);
  return InverseOrIdentity(m).MapPoint(SL::PointF(float(point.x) - m_Offset.x, float(point.y) - m_Offset.y));
}

// Cuts off the fraction, so a point mapped to the page and back can move by a pixel. Rectangles
// are rounded outwards by ViewRect instead.
SL::PointI FlipperView::MapPointToDevice(int32_t page, SL::PointF point) const {
  SL::Matrix m;
  if (!PageMatrix(page, &m)) return SL::PointI(0, 0);
  const SL::PointF q = m.MapPoint(point);
  return SL::PointI(SL::Math::Trunc(q.x + m_Offset.x), SL::Math::Trunc(q.y + m_Offset.y));
}

SL::RectF FlipperView::MapRectToPage(int32_t page, SL::RectI rect) const {
  SL::Matrix m;
  if (!PageMatrix(page, &m)) return SL::RectF();
  const SL::RectF r(float(rect.left) - m_Offset.x, float(rect.top) - m_Offset.y, float(rect.right) - m_Offset.x,
                    float(rect.bottom) - m_Offset.y);
  return InverseOrIdentity(m).MapRect(r);
}

SL::RectI FlipperView::MapRectToDevice(int32_t page, SL::RectF rect) const {
  SL::Matrix m;
  if (!PageMatrix(page, &m)) return SL::RectI();
  return ViewRect(m.MapRect(rect));
}

// The fit follows the new rotation because the book's size may have changed; the hint comes last,
// as it reads the extent.
void FlipperView::SetPagesRotation(PDRotate rotation) {
  ReleasePageAndStopAnimation();
  m_Flipper->SetRotate(rotation);
  FitFlipperInView();
  if (CoverOpen()) BeginAutoCornerAnimation();
}

void FlipperView::UpdatePages() { m_Flipper->UpdateBook(); }

void FlipperView::SetAutoCornerAnimationEnabled(bool on) {
  if (on) {
    m_AutoCornerEnabled = true;
    if (CoverOpen()) BeginAutoCornerAnimation();
    return;
  }
  // A hint already on its way back is left to finish; with the flag off it is not started again.
  if (m_AnimState == AnimAutoCorner) ReleasePageAndStopAnimation();
  m_AutoCornerEnabled = false;
}

void FlipperView::PointerPressed(SL::PointI point) {
  // A leaf still settling is let go at once, so this press can pick a new one. A press during a
  // flip falls through to the default and is ignored.
  if (m_AnimState == AnimRelease) ReleasePageAndStopAnimation();
  const SL::PointF p = BookPoint(point);
  const FlipSize e = m_Flipper->GetExtent();
  const bool rtl = m_Flipper->m_RightToLeft;
  switch (m_AnimState) {
    case AnimIdle:
    case AnimAutoCorner: {
      if (!m_Flipper->HitTest(p)) return;
      SL::PointF pick;
      // In a pull area the pick is the outer edge at the pointer's height. Elsewhere it is the
      // corner of the pointer's quarter: with an extent of 600 by 400, (100, -50) picks (600,
      // -400).
      if (m_Flipper->HitTestLeftPullArea(p))
        pick = SL::PointF(rtl ? e.width : -e.width, p.y);
      else if (m_Flipper->HitTestRightPullArea(p))
        pick = SL::PointF(rtl ? -e.width : e.width, p.y);
      else
        pick = SL::PointF(p.x > 0 ? e.width : -e.width, p.y > 0 ? e.height : -e.height);
      BeginPull(pick, p, AnimDrag, 1);
      _GlobalSetCursor(kBLCursorClosedHand);
      break;
    }
    case AnimHover:
      // The leaf is already picked, so only the state changes and the pull goes on without a jump.
      m_AnimState = AnimDrag;
      _GlobalSetCursor(kBLCursorClosedHand);
      break;
    default:
      break;
  }
}

void FlipperView::PointerMoved(SL::PointI point) {
  const SL::PointF p = BookPoint(point);
  const bool inL = m_Flipper->HitTestLeftPullArea(p), inR = m_Flipper->HitTestRightPullArea(p);
  const FlipSize e = m_Flipper->GetExtent();
  const float W = e.width, h = e.height, a = m_Flipper->GetPullAreaWidth();
  const bool rtl = m_Flipper->m_RightToLeft;
  switch (m_AnimState) {
    case AnimIdle:
    case AnimAutoCorner: {
      const auto hotZones = [&](float cx) {
        // Hovering lifts a leaf only near a corner: with h 400 and a pull area of 100, y must be
        // above 300 or below -300. A running hint is replaced the same way.
        if (p.y > h - a) BeginPull(SL::PointF(cx, h), p, AnimHover, 1);
        if (p.y < a - h) BeginPull(SL::PointF(cx, -h), p, AnimHover, 1);
      };
      if (inR) hotZones(rtl ? -W : W);
      if (inL) hotZones(rtl ? W : -W);
      break;
    }
    case AnimDrag:
      m_Target = m_Flipper->NormalizeTarget(p);
      m_Arrived = false;
      _GlobalSetCursor(kBLCursorClosedHand);
      return;
    case AnimHover:
      // Ends the hover once the pointer leaves the book or comes further in than the corner areas.
      // With W 600, h 400 and a pull area of 100, (550, 350) keeps it and (450, 350) ends it.
      if (!m_Flipper->HitTest(p) || (a - W < p.x && p.x < W - a) || (a - h < p.y && p.y < h - a)) {
        EndPull();
        _GlobalSetCursor(kBLCursorOpenHand);
        return;
      }
      m_Target = m_Flipper->NormalizeTarget(p);
      m_Arrived = false;
      break;
    default:
      break;
  }
  _GlobalSetCursor(inL || inR ? kBLCursorPointingHand : kBLCursorOpenHand);
}

void FlipperView::PointerReleased(SL::PointI point) {
  const SL::PointF p = BookPoint(point);
  // Only a drag ends here; a flip or release in progress continues and just the cursor is updated.
  if (m_AnimState == AnimDrag) EndPull();
  const bool active = m_Flipper->HitTestLeftPullArea(p) || m_Flipper->HitTestRightPullArea(p);
  _GlobalSetCursor(active ? kBLCursorPointingHand : kBLCursorOpenHand);
}
