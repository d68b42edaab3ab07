// The small vertical scroll bar the form controls draw over a focused widget
// whose content does not fit. It lives in page space, turns with the
// widget, and knows nothing of what it scrolls: it keeps an integer range,
// page size and position, and reports every request to its owner, which
// writes the resulting position back.
#pragma once

#include <boost/signals2.hpp>
#include <memory>

#include "graphics/internal/RenderTarget.h"
#include "support-proxy/SL/Geometry.h"
#include "ui/WindowKitSupport.h"

namespace form_plugin {

// Requests to the bar's owner. Top, bottom and the position code are never
// produced by the bar itself; owners still accept them.
enum SBCode : int {
  SBTop = 0,
  SBBottom = 1,
  SBLineDown = 3,
  SBLineUp = 4,
  SBPageDown = 5,
  SBPageUp = 6,
  SBThumbTrack = 7,
  SBThumbPosition = 8,
};

// Fill and outline colours of the bar's parts.
inline constexpr uint32_t kScrollTrackColor = 0x7FE0E0E0u;
inline constexpr uint32_t kScrollPartColor = 0xFFFEFEFEu;
inline constexpr uint32_t kScrollOutlineColor = 0xFFAAAAAAu;
// A held arrow or track repeats this often, the first time this long after
// the press.
inline constexpr uint32_t kScrollRepeatMs = 150;

class ScrollBar {
 public:
  ScrollBar();
  ~ScrollBar();
  ScrollBar(const ScrollBar&) = delete;
  ScrollBar& operator=(const ScrollBar&) = delete;

  // Called synchronously from presses, moves and repeat ticks.
  boost::signals2::signal<void(SBCode, int)> Scrolled;

  void SetScrollRange(int a, int b);
  void SetPageSize(int size);
  void SetScrollPos(int position);
  int GetScrollPos() const { return position_; }
  int GetMin() const { return min_; }
  int GetMax() const { return max_; }
  int GetPageSize() const { return pageSize_; }
  // The bar's own rectangle in page space before the turn, and the widget's
  // rotation in degrees.
  void SetPlacement(const SL::RectF& rect, float rotationDegrees);
  const SL::RectF& GetPlacement() const { return placement_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool IsVisible() const { return visible_; }
  bool IsDragging() const { return dragging_; }
  bool IsRepeating() const { return static_cast<bool>(timer_); }

  void Draw(GRenderTarget* target);
  bool MouseDown(const SLPointF& pagePoint);
  bool MouseMove(const SLPointF& pagePoint, bool buttonDown);
  bool MouseUp(const SLPointF& pagePoint);

  // The placement an owner gives a new bar: a strip along the right side of
  // the widget's inner box in the widget's own turned frame.
  static SL::RectF PlaceInWidget(const SLRectF& widgetRect, float rotationDegrees, float borderWidth,
                                 int32_t borderStyle);

  // Repeats the held press while the button stays down; dropping the last
  // reference stops the timer.
  class _Timer {
   public:
    explicit _Timer(std::function<void()> tick) : timer_(std::move(tick), kScrollRepeatMs, true) { timer_.OnStart(); }
    bool IsRunning() const { return timer_.IsRunning(); }

   private:
    UI::AppleTimerCppController timer_;
  };

 private:
  struct Frame;
  Frame MakeFrame() const;
  void Clamp();
  // Classifies the press at the stored offset: reports, or starts a drag.
  void Classify(const Frame& frame);
  void OnTick();

  int min_ = 0;
  int max_ = 100;
  int pageSize_ = 1;
  int position_ = 0;
  SL::RectF placement_{0, 0, 0, 0};
  float rotation_ = 0;
  bool visible_ = false;
  bool dragging_ = false;
  float pressOffset_ = 0;
  float grabOffset_ = 0;
  std::shared_ptr<_Timer> timer_;
};

}  // namespace form_plugin
