// Views: a rectangle of a window that draws itself and takes events, in a
// tree of subviews. Frames are in the superview's coordinates, bounds in the
// view's own; a view that is not flipped has its origin at the bottom left.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/internal/PlatformView.h"
#include "pk/Api.h"
#include "pk/Responder.h"

namespace pk {

class Window;
class View;
class GraphicsContext;
class Menu;

// Autoresizing mask bits.
inline constexpr unsigned kViewNotSizable = 0;
inline constexpr unsigned kViewMinXMargin = 1;
inline constexpr unsigned kViewWidthSizable = 2;
inline constexpr unsigned kViewMaxXMargin = 4;
inline constexpr unsigned kViewMinYMargin = 8;
inline constexpr unsigned kViewHeightSizable = 16;
inline constexpr unsigned kViewMaxYMargin = 32;

// Tracking-area option bits.
inline constexpr unsigned kTrackingMouseEnteredAndExited = 0x01;
inline constexpr unsigned kTrackingMouseMoved = 0x02;
inline constexpr unsigned kTrackingCursorUpdate = 0x04;
inline constexpr unsigned kTrackingActiveWhenFirstResponder = 0x10;
inline constexpr unsigned kTrackingActiveInKeyWindow = 0x20;
inline constexpr unsigned kTrackingActiveInActiveApp = 0x40;
inline constexpr unsigned kTrackingActiveAlways = 0x80;
inline constexpr unsigned kTrackingAssumeInside = 0x100;
inline constexpr unsigned kTrackingInVisibleRect = 0x200;
inline constexpr unsigned kTrackingEnabledDuringMouseDrag = 0x400;

inline constexpr const char* kViewFrameDidChangeNotification = "NSViewFrameDidChangeNotification";
inline constexpr const char* kViewBoundsDidChangeNotification = "NSViewBoundsDidChangeNotification";

class PK_API TrackingArea : public ui::Object {
 public:
  // rect in the owner's bounds coordinates (ignored with InVisibleRect).
  TrackingArea(Rect rect, unsigned options, Responder* owner, void* userData = nullptr);
  Rect GetRect() const { return rect_; }
  unsigned Options() const { return options_; }
  Responder* Owner() const { return owner_; }
  void* UserData() const { return userData_; }

 private:
  friend class Window;
  friend class View;
  Rect rect_;
  unsigned options_;
  Responder* owner_;
  void* userData_;
  bool inside_ = false;
  View* view_ = nullptr;
};

// Cursors: the shapes the kit shows, a stack, and hiding that nests.
enum class CursorKind { Arrow, PointingHand, OpenHand, ClosedHand, IBeam, Crosshair };
class PK_API Cursor {
 public:
  static CursorKind Current();
  static void Set(CursorKind kind);
  // Push makes the kind current and keeps the one before; Pop goes back to
  // it (an empty stack leaves the arrow).
  static void Push(CursorKind kind);
  static void Pop();
  static size_t StackDepth();
  static void Hide();
  static void Unhide();
  static bool IsHidden();
};

struct Color;

class PK_API View : public Responder, public GPlatformView {
 public:
  explicit View(Rect frame = {});

  Rect Frame() const { return frame_; }
  Rect Bounds() const { return bounds_; }
  // A frame that is not finite, negative or larger than kMaxViewExtent is
  // kept within sane limits; the surface stays bounded.
  void SetFrame(Rect frame);
  void SetFrameOrigin(Point origin);
  void SetFrameSize(Size size);
  void SetBounds(Rect bounds);
  void SetBoundsOrigin(Point origin);
  virtual bool IsFlipped() const { return flipped_; }
  void SetFlipped(bool flipped) { flipped_ = flipped; }
  bool IsHidden() const { return hidden_; }
  bool IsHiddenOrHasHiddenAncestor() const;
  void SetHidden(bool hidden);
  unsigned AutoresizingMask() const { return mask_; }
  void SetAutoresizingMask(unsigned mask) { mask_ = mask; }
  bool AutoresizesSubviews() const { return autoresizesSubviews_; }
  void SetAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
  // Applies the subviews' masks after this view's size went from oldSize.
  void ResizeSubviewsWithOldSize(Size oldSize);
  void ResizeWithOldSuperviewSize(Size oldSize);
  bool PostsFrameChangedNotifications() const { return postsFrame_; }
  void SetPostsFrameChangedNotifications(bool on) { postsFrame_ = on; }
  void SetPostsBoundsChangedNotifications(bool on) { postsBounds_ = on; }

  // The tree.
  void AddSubview(View* view);
  void RemoveFromSuperview();
  View* Superview() const { return superview_; }
  const std::vector<ui::Ref<View>>& Subviews() const { return subviews_; }
  Window* GetWindow() const { return window_; }
  bool IsDescendantOf(const View* other) const;
  // The deepest visible view under a point in the superview's coordinates.
  virtual View* HitTest(Point pointInSuperview);
  View* ViewWithIdentifier(const std::string& identifier);

  // Drawing.
  bool NeedsDisplay() const { return needsDisplay_; }
  void SetNeedsDisplay(bool needs);
  void SetNeedsDisplayInRect(Rect dirty);
  Rect DirtyRect() const { return dirty_; }
  // Draws in bounds coordinates into the current context.
  virtual void DrawRect(const Rect& dirty);
  // Draws into the window's surface at once: the context is current until
  // UnlockFocus, which shows the pixels.
  bool LockFocus();
  void UnlockFocus();
  // Device pixels per point of the window's screen (1 without a window).
  double BackingScaleFactor() const;

  // Conversions; a null view means the window's base coordinates.
  Point ConvertPointToView(Point p, const View* view) const;
  Point ConvertPointFromView(Point p, const View* view) const;
  Rect ConvertRectToView(Rect r, const View* view) const;
  Rect ConvertRectFromView(Rect r, const View* view) const;
  Point ConvertPointToScreen(Point p) const;
  Point ConvertPointFromScreen(Point p) const;
  Rect VisibleRect() const;

  // Tracking areas and cursor rectangles.
  void AddTrackingArea(TrackingArea* area);
  void RemoveTrackingArea(TrackingArea* area);
  const std::vector<ui::Ref<TrackingArea>>& TrackingAreas() const { return tracking_; }
  virtual void UpdateTrackingAreas() {}
  void AddCursorRect(Rect rect, CursorKind kind);
  void DiscardCursorRects() { cursorRects_.clear(); }
  virtual void ResetCursorRects() {}
  struct CursorRect {
    Rect rect;
    CursorKind kind;
  };
  const std::vector<CursorRect>& CursorRects() const { return cursorRects_; }

  // Identity, tip and layer look.
  const std::string& Identifier() const { return identifier_; }
  void SetIdentifier(std::string id) { identifier_ = std::move(id); }
  const std::string& ToolTip() const { return toolTip_; }
  void SetToolTip(std::string tip) { toolTip_ = std::move(tip); }
  void SetWantsLayer(bool on) { wantsLayer_ = on; }
  bool WantsLayer() const { return wantsLayer_; }
  // 0xAARRGGBB; 0 is none.
  void SetLayerBackgroundColor(uint32_t argb) { layerBackground_ = argb; SetNeedsDisplay(true); }
  void SetLayerBorder(double width, uint32_t argb) { borderWidth_ = width; borderColor_ = argb; SetNeedsDisplay(true); }
  void SetLayerMasksToBounds(bool on) { masksToBounds_ = on; }
  bool LayerMasksToBounds() const { return masksToBounds_; }
  uint32_t LayerBackgroundColor() const { return layerBackground_; }

  virtual bool AcceptsFirstMouse(const Event&) const { return false; }
  // The context menu (held): a right click shows MenuForEvent's menu at
  // the pointer, else passes the click on.
  Menu* GetMenu() const { return menu_.get(); }
  void SetMenu(Menu* menu);
  virtual Menu* MenuForEvent(const Event&) { return menu_.get(); }
  void RightMouseDown(const Event& e) override;
  // A click on this view makes a panel that becomes key only if needed key.
  virtual bool NeedsPanelToBecomeKey() const { return false; }

  // GPlatformView: the frame in the window's points; a render target's
  // pixels are kept (device pixels, shown 1:1) and drawn over the view.
  void GetFrame(float* x, float* y, float* width, float* height) const override;
  void PresentImage(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height) override;
  // Kept pixels are shown where they are, held by `keeper`, never copied.
  void PresentKept(std::shared_ptr<const void> keeper, const uint8_t* pixels, int32_t stride, int32_t width,
                   int32_t height) override;
  // The window's device pixel ratio (1 outside a window).
  float GetBackingScale() const override { return float(BackingScaleFactor()); }
  int PresentedWidth() const { return presentedWidth_; }
  int PresentedHeight() const { return presentedHeight_; }
  // The bytes of the view's own copy of what was presented (none for kept
  // pixels).
  size_t PresentedCopyBytes() const { return presented_.capacity() * sizeof(uint32_t); }

  // Drawing of the tree (the window calls it).
  void DisplayIn(GraphicsContext& context);

  // Views larger than this (in points) are cut back to it.
  static constexpr double kMaxViewExtent = 1 << 15;

 protected:
  ~View() override;

 private:
  friend class Window;
  void SetWindowRecursive(Window* window);
  void PostFrameChanged();
  // The transformation from this view's bounds to the window, as
  // (scale y, offset): x' = x - bounds.x + sum(frame.x); y likewise with flips.
  Point ToWindow(Point p) const;
  Point FromWindow(Point p) const;

  Rect frame_;
  Rect bounds_;
  bool flipped_ = false;
  bool hidden_ = false;
  unsigned mask_ = kViewNotSizable;
  bool autoresizesSubviews_ = true;
  bool postsFrame_ = true;
  bool postsBounds_ = true;
  bool needsDisplay_ = false;
  Rect dirty_;
  View* superview_ = nullptr;
  Window* window_ = nullptr;
  std::vector<ui::Ref<View>> subviews_;
  std::vector<ui::Ref<TrackingArea>> tracking_;
  std::vector<CursorRect> cursorRects_;
  std::string identifier_;
  std::string toolTip_;
  bool wantsLayer_ = false;
  uint32_t layerBackground_ = 0;
  double borderWidth_ = 0;
  uint32_t borderColor_ = 0;
  bool masksToBounds_ = false;
  // What is shown over the view: presented_ (a copy) or the presenter's
  // own pixels, alive while presentedKeeper_ holds them.
  std::vector<uint32_t> presented_;
  std::shared_ptr<const void> presentedKeeper_;
  const uint8_t* presentedPixels_ = nullptr;
  int32_t presentedStride_ = 0;
  int presentedWidth_ = 0;
  int presentedHeight_ = 0;
  GraphicsContext* focus_ = nullptr;
  ui::Ref<Menu> menu_;
};

}  // namespace pk
