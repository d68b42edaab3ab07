// The document area of a main window: a view that hands the render window
// its drawing callbacks and size, turns pointer, key and wheel events into
// the document view's input events and scroll requests, and keeps the
// integer scroll values the document view reports.
#pragma once

#include "ui/WindowKitApi.h"

#include <functional>
#include <map>
#include <memory>

#include "pk/Menu.h"
#include "pk/View.h"
#include "ui/PDFScroller.h"
#include "ui/PageRenderWindow.h"

namespace UI {

// The scroll view's controller: told of wheel motion.
class WINDOW_KIT_API PDFDocumentViewProtocol {
 public:
  virtual ~PDFDocumentViewProtocol();
  // Deltas already multiplied by the wheel step and truncated.
  virtual void OnWheelScrolled(int dx, int dy) = 0;
};

class WINDOW_KIT_API PDFDocumentScrollView : public pk::View {
 public:
  // The wheel is multiplied by this before truncation.
  static constexpr double kWheelStep = 20;

  explicit PDFDocumentScrollView(pk::Rect frame);
  // Not held: the view's controller owns the render window.
  void SetRenderWindow(std::weak_ptr<PageRenderWindow> window);
  // Not held; null leaves the wheel unheard.
  void setController(PDFDocumentViewProtocol* controller) { controller_ = controller; }
  pk::View* DrawView() const { return drawView_.get(); }
  PDFScroller* horizontalScroller() const { return horizontal_.get(); }
  PDFScroller* verticalScroller() const { return vertical_.get(); }
  // Follows the render window's document views: the scroll events are
  // subscribed for each new view and dropped with it.
  void initialize();
  void deinitialize();
  // Within the scope the document view's scroll events are kept and
  // applied once, with one layout, when it ends.
  void enterCachedScrollDataScope();
  void leavCachedScrollDataScope();
  // The scrollers as the document view last reported them, or both hidden.
  void ShowReportedScrollers();
  void HideScrollers();

  // The document view's scroll values of one bar (0 horizontal, 1 vertical).
  struct Bar {
    bool visible = false;
    int range = 0;
    int size = 0;
    int position = 0;
  };
  const Bar& GetBar(BLScrollBarType bar) const { return bars_[bar == kBLScrollBarVertical ? 1 : 0]; }
  // Subscribes to the document view's scroll events (after each open).
  void AttachScrollEvents();
  // Whether a paint is waiting (tests run the loop until none is).
  bool PaintPending() const { return paintPending_; }

  bool AcceptsFirstResponder() const override { return false; }
  void DrawRect(const pk::Rect& dirty) override;
  void MouseDown(const pk::Event& e) override;
  void MouseUp(const pk::Event& e) override;
  void MouseDragged(const pk::Event& e) override;
  void MouseMoved(const pk::Event& e) override;
  void RightMouseDown(const pk::Event& e) override;
  void RightMouseUp(const pk::Event& e) override;
  void OtherMouseDown(const pk::Event& e) override;
  void OtherMouseUp(const pk::Event& e) override;
  void ScrollWheel(const pk::Event& e) override;
  void MouseEntered(const pk::Event& e) override;
  void MouseExited(const pk::Event& e) override;
  void ResetCursorRects() override;
  // Pops up the menu of the atom at a point of the document view (origin
  // top left); menus are built once per atom by its registered factory.
  void _ShowContextMenuByName(uint32_t atom, const SLPointI& point, unsigned operation);
  // Where the last menu popped up, in the view's coordinates (tests).
  pk::Point LastContextMenuPoint() const { return lastMenuPoint_; }
  // The cursor kind this view put up last (-1: none of its own).
  int LastCursor() const { return lastCursor_; }
  bool PerformKeyEquivalent(const pk::Event& e) override;

 protected:
  ~PDFDocumentScrollView() override;

 private:
  void _Invalidate();
  void _UpdateCursor();
  void _LayoutSubViews();
  void _ApplyVisibility(BLScrollBarType bar, bool visible);
  PDFScroller* _Scroller(BLScrollBarType bar) const;
  DrawContext _GetDrawCtx() const;
  void _MouseEvent(const pk::Event& e, int type, uint32_t button, uint32_t flag);
  void _CheckActivation(const std::shared_ptr<PageRenderWindow>& w);
  bool _RouteKey(const pk::Event& e, bool command, bool function);
  void _Dispatch(const std::shared_ptr<PageRenderWindow>& w, uint32_t type, uint32_t button, int32_t x, int32_t y,
                 uint32_t flags);
  SLPointI _Position(const pk::Event& e) const;

  ui::Ref<pk::View> drawView_;
  ui::Ref<PDFScroller> vertical_;
  ui::Ref<PDFScroller> horizontal_;
  PDFDocumentViewProtocol* controller_ = nullptr;
  bool cached_ = false;
  std::shared_ptr<SOEvent::SubscriptionBase> contextMenuSubscription_;
  std::map<uint32_t, ui::Ref<pk::Menu>> contextMenus_;
  pk::Point lastMenuPoint_{-1, -1};
  ui::Ref<pk::TrackingArea> tracking_;
  bool mouseInside_ = false;
  int lastCursor_ = kNoCursor;
  bool cursorHidden_ = false;
  static constexpr int kNoCursor = -1;
  bool initialized_ = false;
  Bar cache_[2];
  uint64_t frameObserver_ = 0;
  std::weak_ptr<PageRenderWindow> window_;
  Bar bars_[2];
  SOEvent::Subscriptions scrollSubscriptions_;
  bool active_ = false;
  bool paintPending_ = false;
  // The buttons pressed on the view: a pointer move then is a drag's, or
  // the tracking's at a release, and no hover move.
  unsigned pressed_ = 0;
  pk::Size lastSize_{};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace UI
