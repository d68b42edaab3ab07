// Windows: a content view in a desktop window (a Qt widget behind the
// seam), the first responder, the key window, event dispatch, tracking and
// cursor rectangles, and the window's pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pk/Api.h"
#include "pk/Graphics.h"
#include "pk/Responder.h"
#include "pk/RunLoop.h"
#include "pk/View.h"

namespace pk {

struct WindowHost;
class Window;
class TextView;
class Toolbar;

// Style bits, as AppKit's.
inline constexpr unsigned kBorderlessWindowMask = 0;
inline constexpr unsigned kTitledWindowMask = 1u << 0;
inline constexpr unsigned kClosableWindowMask = 1u << 1;
inline constexpr unsigned kMiniaturizableWindowMask = 1u << 2;
inline constexpr unsigned kResizableWindowMask = 1u << 3;
inline constexpr unsigned kUtilityWindowMask = 1u << 4;
inline constexpr unsigned kNonactivatingPanelMask = 1u << 7;
inline constexpr unsigned kFullScreenWindowMask = 1u << 14;
inline constexpr unsigned kStandardWindowMask =
    kTitledWindowMask | kClosableWindowMask | kMiniaturizableWindowMask | kResizableWindowMask;

// Window levels, as AppKit's.
inline constexpr int kNormalWindowLevel = 0;
inline constexpr int kFloatingWindowLevel = 3;
inline constexpr int kPopUpMenuWindowLevel = 101;

// What a window tells and asks its delegate (not held). Every call has
// AppKit's default answer.
class PK_API WindowDelegate {
 public:
  virtual ~WindowDelegate();
  virtual bool WindowShouldClose(Window*) { return true; }
  virtual void WindowWillClose(Window*) {}
  virtual void WindowDidBecomeKey(Window*) {}
  virtual void WindowDidResignKey(Window*) {}
  virtual void WindowDidBecomeMain(Window*) {}
  virtual void WindowDidResignMain(Window*) {}
  virtual void WindowDidResize(Window*) {}
  virtual void WindowDidMove(Window*) {}
  virtual void WindowDidMiniaturize(Window*) {}
  virtual void WindowDidDeminiaturize(Window*) {}
  // Asked on entering full screen with the options proposed.
  virtual unsigned WindowWillUseFullScreenPresentationOptions(Window*, unsigned proposed) { return proposed; }
  virtual void WindowWillEnterFullScreen(Window*) {}
  virtual void WindowDidEnterFullScreen(Window*) {}
  virtual void WindowWillExitFullScreen(Window*) {}
  virtual void WindowDidExitFullScreen(Window*) {}
  // Asked before a sheet shows, with the rectangle (window points, zero
  // height) whose top the sheet hangs from; the answer's top is used.
  virtual Rect WindowWillPositionSheet(Window*, Window* /*sheet*/, Rect rect) { return rect; }
};

class PK_API Window : public Responder {
 public:
  // A window whose content area is contentRect in screen points (origin at
  // the bottom left of the main screen). Kept open by the application until
  // Close.
  static ui::Ref<Window> Create(Rect contentRect, unsigned styleMask = kStandardWindowMask);

  unsigned StyleMask() const { return style_; }
  WindowDelegate* Delegate() const { return delegate_; }
  void SetDelegate(WindowDelegate* delegate) { delegate_ = delegate; }
  virtual bool IsPanel() const { return false; }
  // Titled or resizable windows, and overlays, can be key; panels and
  // overlays never become main.
  virtual bool CanBecomeKeyWindow() const;
  virtual bool CanBecomeMainWindow() const;

  // The frame takes in the desktop's decorations (screen points).
  Rect Frame() const;
  void SetFrame(Rect frame, bool display);
  // The main screen's area that windows may take (screen points).
  Rect VisibleFrame() const;
  Size MinSize() const { return minSize_; }
  void SetMinSize(Size size);
  // The largest content a desktop window takes (points): the desktop's
  // extent on each axis, and at least kLeastLargestExtent device pixels.
  // Its surface, the desktop's backing store and its views' render
  // targets follow its size, so a larger one is cut to this.
  Size LargestContentSize() const;
  static constexpr double kLeastLargestExtent = 4096;
  // Centred across and a little above the middle, as AppKit places it.
  void Center();
  // The frame moved, and made smaller where it must be, so that it lies
  // wholly in the visible area of the screen it is mostly on (the primary
  // screen when it is on none), title bar included. Before the desktop has
  // framed the window its decorations are not known: room for a title bar
  // of kAssumedTitleBar points and edges of kAssumedEdge is kept then.
  Rect ConstrainFrameRect(Rect frame) const;
  static constexpr double kAssumedTitleBar = 32;
  static constexpr double kAssumedEdge = 4;

  void OrderFront();
  void OrderFrontRegardless() { OrderFront(); }
  void MakeKeyWindow();
  void MakeMainWindow();
  bool IsMainWindow() const;
  // Asks the delegate; a window whose delegate says no stays open.
  void PerformClose();

  // Maximised, iconified and full screen are the desktop's window states.
  void Zoom();
  bool IsZoomed() const;
  void Miniaturize();
  void Deminiaturize();
  bool IsMiniaturized() const;
  void ToggleFullScreen();
  bool IsFullScreen() const { return (style_ & kFullScreenWindowMask) != 0; }

  bool AcceptsMouseMovedEvents() const { return acceptsMouseMoved_; }
  void SetAcceptsMouseMovedEvents(bool accepts) { acceptsMouseMoved_ = accepts; }
  int Level() const { return level_; }
  void SetLevel(int level);
  bool IsOpaque() const { return opaque_; }
  void SetOpaque(bool opaque);
  Color BackgroundColor() const { return background_; }
  void SetBackgroundColor(Color color);
  bool HasShadow() const { return shadow_; }
  void SetHasShadow(bool shadow);
  double AlphaValue() const { return alpha_; }
  void SetAlphaValue(double alpha);
  // Moves the alpha to target over seconds on the run loop's clock (in
  // every mode), then calls done. A new fade or closing ends the old one
  // (its done is not called).
  void AnimateAlphaValue(double target, double seconds, std::function<void()> done = {});

  // A borderless child is an overlay inside this window's content area:
  // it moves with it and stays inside it; where a non-opaque overlay draws
  // nothing, the pointer reaches this window below it. Other children stay
  // separate windows above this one.
  void AddChildWindow(Window* child);
  void RemoveChildWindow(Window* child);
  Window* ParentWindow() const { return parent_; }
  const std::vector<ui::Ref<Window>>& ChildWindows() const { return children_; }
  bool IsOverlay() const { return overlay_; }

  int WindowNumber() const { return number_; }
  View* ContentView() const { return content_.get(); }
  void SetContentView(View* view);
  Rect ContentRect() const;
  void SetContentSize(Size size);
  void SetFrameOrigin(Point screenOrigin);
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title);

  void MakeKeyAndOrderFront();
  void OrderOut();
  bool IsVisible() const;
  bool IsKeyWindow() const;
  // Closes the window; its views are taken out, and events still on their
  // way to it are dropped.
  void Close();
  bool IsClosed() const { return host_ == nullptr; }

  Responder* FirstResponder() const { return firstResponder_; }
  // False when the responder refuses, or the current one will not resign.
  bool MakeFirstResponder(Responder* responder);
  // Not held; the chain continues from the window to the controller.
  void SetWindowController(Responder* controller) { SetNextResponder(controller); }

  // Dispatch: key events go through PerformKeyEquivalent over the view tree,
  // front to back, then to the first responder; mouse events to the view
  // under the pointer (drags and ups to the view that took the down).
  void SendEvent(const Event& e);
  // The pointer in window points.
  Point MouseLocationOutsideOfEventStream() const;

  double BackingScaleFactor() const;
  // The tip shown for a pointer resting at a point of the window's base
  // coordinates: that of the view under it or of its nearest superview that
  // has one; empty where none has.
  std::string ToolTipAt(Point pointInWindow) const;
  Point ConvertPointToScreen(Point p) const;
  Point ConvertPointFromScreen(Point p) const;

  // Draws views that need it now (otherwise at the next pass of the loop).
  void DisplayIfNeeded();
  void Display();
  // The window's content pixels as last drawn, premultiplied 0xAARRGGBB,
  // device pixels, rows from the top.
  std::vector<uint32_t> GrabPixels(int* width, int* height) const;
  bool GrabToPNG(const std::string& path) const;

  // Recomputes which tracking areas hold the pointer, and the cursor.
  void UpdateTracking(Point locationInWindow, double timestamp, bool dragging);
  void InvalidateCursorRects();

  // A sheet: a window-modal window attached to this one (held while it is
  // attached), made key; this window takes no input until EndSheet, which
  // orders the sheet out and calls completion once with the code. A
  // second sheet while one is attached is refused (completion gets
  // kModalResponseAbort). Main thread only.
  void BeginSheet(Window* sheet, std::function<void(int)> completion);
  void EndSheet(Window* sheet, int code = kModalResponseStop);
  Window* AttachedSheet() const { return sheet_.get(); }
  Window* SheetParent() const { return sheetParent_; }
  bool IsSheet() const { return sheetParent_ != nullptr; }

  // The toolbar (held), shown above the content view while it is visible.
  Toolbar* GetToolbar() const;
  void SetToolbar(Toolbar* toolbar);
  // toggleToolbarShown: and runToolbarCustomizationPalette: (the responder
  // chain reaches the window with them).
  void ToggleToolbarShown(ui::Object* sender);
  void RunToolbarCustomizationPalette(ui::Object* sender);
  bool RespondsToAction(const ui::Selector& action) const override;
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;
  bool ValidateMenuItem(MenuItem* item) override;
  // The view that fills the window: the content view, or while a menu bar
  // or a toolbar is shown the frame holding them, top down, above the
  // content view.
  View* RootView() const { return frameView_ ? frameView_.get() : content_.get(); }
  // The bar showing the application's main menu: titled windows that can
  // be main (not panels, sheets or overlays) have one while a main menu is
  // set. Null otherwise.
  View* MenuBar() const { return menuBar_.get(); }

  WindowHost* Host() const { return host_; }
  // The one text view that edits this window's text fields (made when
  // create is set).
  TextView* FieldEditor(bool create);

 protected:
  Window();
  // A window whose objects answer to a class of their own (a named kind).
  explicit Window(const ui::Class* cls);
  ~Window() override;
  void Init(Rect contentRect, unsigned styleMask);

 private:
  friend struct WindowHost;
  friend class View;
  friend class Application;
  friend class Toolbar;
  void DeliverMouse(const Event& e);
  void DeliverKey(const Event& e);
  void ViewLeaving(View* view);
  void SetKey(bool key);
  void SetMain(bool main);
  void ClampOverlay();
  void ApplyAlpha();
  void PlaceOverlay(Point screenOrigin, Size size);
  void UpdateOverlayInputShape();
  // Whether the window's pixels live in a surface of its own rather than
  // only in the desktop's backing store.
  bool KeepsSurface() const;
  // Draws the view tree into the surface (when its size changed or a view
  // asks); says whether it drew.
  bool DrawSurfaceIfNeeded();
  bool DrawSurface();
  void DrawNow();
  // A view's presented pixels changed: they show with the next paint (at
  // once where the window draws through its surface).
  void PresentedPixelsChanged();
  void WindowStateChanged(bool wasMinimised);
  void LayOutFrame();
  void DetachToolbar();
  bool WantsMenuBar() const;
  void DropFrameView();

  WindowHost* host_ = nullptr;
  int number_ = 0;
  std::string title_;
  ui::Ref<View> content_;
  Responder* firstResponder_ = nullptr;
  ui::Ref<View> mouseDownView_;
  bool key_ = false;
  Point lastMouse_{-1e9, -1e9};
  bool cursorFromRect_ = false;
  unsigned style_ = kStandardWindowMask;
  WindowDelegate* delegate_ = nullptr;
  Size minSize_{1, 1};
  bool main_ = false;
  bool acceptsMouseMoved_ = false;
  int level_ = kNormalWindowLevel;
  bool opaque_ = true;
  Color background_ = Color::White();
  bool shadow_ = true;
  double alpha_ = 1;
  ui::Ref<Timer> fade_;
  Window* parent_ = nullptr;
  std::vector<ui::Ref<Window>> children_;
  bool overlay_ = false;
  // The size an overlay asked for; it is shrunk while its parent is smaller.
  Size overlayWanted_{};
  ui::Ref<View> fieldEditor_;
  ui::Ref<Window> sheet_;
  Window* sheetParent_ = nullptr;
  std::function<void(int)> sheetDone_;
  bool zoomedBeforeFullScreen_ = false;
  unsigned presentationBeforeFullScreen_ = 0;
  ui::Ref<Toolbar> toolbar_;
  ui::Ref<View> frameView_;
  ui::Ref<View> menuBar_;
  bool closing_ = false;

 protected:
  bool floating_ = false;
  bool becomesKeyOnlyIfNeeded_ = false;
  bool ShouldTakeKeyOnClick(View* hit) const;
  void ApplyFlags();
};

// A panel: a utility or floating window transient for the main window,
// never main; with becomesKeyOnlyIfNeeded a click makes it key only when
// the view under it needs that.
class PK_API Panel : public Window {
 public:
  static ui::Ref<Panel> Create(Rect contentRect, unsigned styleMask = kTitledWindowMask | kClosableWindowMask |
                                                                      kUtilityWindowMask);
  bool IsPanel() const override { return true; }
  bool CanBecomeMainWindow() const override { return false; }
  bool IsFloatingPanel() const { return floating_; }
  void SetFloatingPanel(bool floating);
  bool BecomesKeyOnlyIfNeeded() const { return becomesKeyOnlyIfNeeded_; }
  void SetBecomesKeyOnlyIfNeeded(bool onlyIfNeeded);

 protected:
  Panel() = default;
  ~Panel() override;
};

}  // namespace pk
