// The controller of the page-flip layout: fits the book into the view, turns
// pointer events into picks, drags, hovers and releases of page corners,
// animates turns, returns and the cover's hint, maps between view and pages
// and reports focus, visible range, zoom and activity to its listener.
//
// It has no thread and no timer: each Draw advances the animation by the
// time since the previous frame on a monotonic clock.
#pragma once

#include <functional>
#include <memory>

#include "Flipper.h"
#include "bl/Cursor.h"

// Seconds on a monotonic clock; tests give a clock of their own.
using FlipClock = std::function<double()>;
FlipClock FlipSteadyClock();

// Sets the pointer's shape through the logic layer's cursor service; nothing
// happens without the hub or its cursor service.
void _GlobalSetCursor(BLCursorType kind);

class FlipperView {
 public:
  enum AnimState : int32_t {
    AnimIdle = 0,
    AnimDrag = 1,
    AnimHover = 2,
    AnimAutoCorner = 3,
    AnimFlip = 4,
    AnimRelease = 5,
  };

  FlipperView(flip::Ptr<BLDocument> document, flip::Ptr<BLPageViewService> pageViews, IEventListener* listener,
              FlipClock clock = FlipSteadyClock());
  ~FlipperView();
  FlipperView(const FlipperView&) = delete;
  FlipperView& operator=(const FlipperView&) = delete;

  void ResizeView(SLSizeI size);
  void FitFlipperInView();
  SL::RectI GetViewport() const;
  SLSizeI GetContentSize() const;
  unsigned GetNumPages() const;
  bool GoToPage(unsigned page);
  bool GoToPrevPage();
  bool GoToNextPage();
  bool JumpToPage(unsigned page);
  int32_t GetLeftPageIndex() const;
  int32_t GetRitePageIndex() const;
  SL::RectI GetLeftPageViewRect() const;
  SL::RectI GetRitePageViewRect() const;
  int32_t GetPageAtPoint(SL::PointI point);
  SL::PointF MapPointToPage(int32_t page, SL::PointI point) const;
  SL::PointI MapPointToDevice(int32_t page, SL::PointF point) const;
  SL::RectF MapRectToPage(int32_t page, SL::RectI rect) const;
  SL::RectI MapRectToDevice(int32_t page, SL::RectF rect) const;
  void SetPagesRotation(PDRotate rotation);
  void UpdatePages();
  void SetAutoCornerAnimationEnabled(bool on);
  bool IsAutoCornerAnimationEnabled() const { return m_AutoCornerEnabled; }
  void Draw(flip::Ptr<GRenderTarget> target, unsigned char flags);
  void PointerPressed(SL::PointI point);
  void PointerMoved(SL::PointI point);
  void PointerReleased(SL::PointI point);
  void UpdateFocusPage();

  void BeginPull(SL::PointF pick, SL::PointF target, AnimState state, unsigned long count);
  void EndPull();
  void ReleasePageAndStopAnimation();
  void BeginAutoCornerAnimation();
  void OnAnimate(double seconds);
  // True when the picked point has arrived at the target.
  bool AnimatePullToTarget(float speed, double seconds);
  void StartAnimationThread();
  void StopAnimationThread();

  // For the layout and tests.
  AnimState State() const { return m_AnimState; }
  Flipper& Book() { return *m_Flipper; }
  SL::PointF Offset() const { return m_Offset; }
  SL::PointF Target() const { return m_Target; }

 private:
  SL::PointF BookPoint(SL::PointI point) const;
  bool PageMatrix(int32_t page, SL::Matrix* out) const;
  SL::RectI ViewRect(const SL::RectF& virtualRect) const;
  bool CoverOpen() const { return m_Flipper->m_LeftPage == flip::kNoPage; }
  bool Reached() const;

  flip::Ptr<BLDocument> m_Document;
  flip::Ptr<BLPageViewService> m_PageViewService;
  AnimState m_AnimState = AnimIdle;
  std::shared_ptr<Flipper> m_Flipper;
  SL::PointF m_Target;
  SL::PointF m_Offset;
  SLSizeI m_ViewSize{0, 0};
  unsigned m_FocusPage = 0;
  IEventListener* m_Listener;
  bool m_AutoCornerEnabled = false;
  bool m_AutoCornerRunning = false;
  FlipClock m_Clock;
  double m_LastClock = 0;
  double m_AutoCornerTime = 0;
  // The last step landed on the target (a renormalised target may differ
  // from it in the last bit), or the model has no leaf to move.
  bool m_Arrived = false;
};
