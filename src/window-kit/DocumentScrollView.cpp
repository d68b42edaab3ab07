/*
 * Shows a document's pixels beside its scroll bars and turns mouse, wheel and key events into
 * input events for the logic layer. SetRenderWindow must come before initialize, which subscribes
 * to the window's creation and loss of a document view; AttachScrollEvents then follows that
 * view's scroll and menu events. Reported scroll values go to bars_ and the scrollers, or wait in
 * cache_ while a cached scope is open. Mouse and key events pass through _CheckActivation before
 * _Dispatch, so the window hears of a focus change first. Paints and size changes are posted to
 * the main loop.
 */
#include "ui/DocumentScrollView.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>

#include "graphics/internal/PlatformView.h"
#include "pk/Event.h"
#include "pk/Menu.h"
#include "pk/NotificationCenter.h"
#include "pk/Responder.h"
#include "pk/RunLoop.h"
#include "pk/Window.h"
#include "bl/BLService.h"
#include "bl/Cursor.h"
#include "support-proxy/atoms.h"
#include "ui/ContextMenus.h"
#include "ui/ModuleKeepers.h"
#include "service-common/ServiceProviderClient.h"

namespace UI {

namespace {

constexpr uint32_t kButtonLeft = 0, kButtonRight = 1, kButtonMiddle = 2;
constexpr uint32_t kFlagNone = 0;
constexpr int kNotInitializedCode = 2;
// Has the same value as kNotInitializedCode, so the message and the function name tell the two
// errors apart.
constexpr int kBadBarType = 2;
constexpr const char* kSourceFile = __FILE__;
// The platform's own number for the button, compared with the event's buttonNumber; kButtonMiddle
// is what the logic layer receives. The values are equal but belong to separate numberings.
constexpr int kPlatformMiddleButton = 2;
// Tells _MouseEvent to choose between a single and a double click itself. The parameter is signed,
// which leaves room for this value beside the real event types.
constexpr int kTypeFromClicks = -1;
constexpr uint16_t kNoKey = 0;
// Bits of pressed_, so that several buttons can be down together: left and right held give 3, and
// releasing the left leaves 2.
constexpr unsigned kPressedLeft = 1, kPressedRight = 2, kPressedOther = 4;
// Activation events: the view became active or stopped being active.
constexpr uint32_t kActivate = 9;
constexpr uint32_t kDeactivate = 10;
// Entered and exited, moved, active when first responder and in the active
// application, over the visible rectangle.
constexpr unsigned kTrackingOptions = pk::kTrackingMouseEnteredAndExited | pk::kTrackingMouseMoved |
                                      pk::kTrackingActiveWhenFirstResponder | pk::kTrackingActiveInActiveApp |
                                      pk::kTrackingInVisibleRect;

// The logic layer's pointer kind; 0 (the arrow) without its service.
int CurrentCursorKind() {
  try {
    auto hub = SP::GetServiceAs<BLService>("BLService");
    if (!hub) return kBLCursorArrow;
    BLCursor* raw = nullptr;
    hub->GetBLCursor(&raw);
    auto cursor = SODetails::BasicServiceObjectPtr<BLCursor>::Attach(raw);
    BLCursorType kind = kBLCursorArrow;
    // A missing cursor object and a failed query both fall back to the arrow, so callers get a
    // kind to work with rather than an error.
    if (!cursor || cursor->GetCursor(&kind) != 0) return kBLCursorArrow;
    return kind;
  } catch (const ServiceObjectException&) {
    return kBLCursorArrow;
  }
}

pk::CursorKind PlatformCursor(int kind) {
  switch (kind) {
    case kBLCursorArrow: return pk::CursorKind::Arrow;
    case kBLCursorPointingHand: return pk::CursorKind::PointingHand;
    case kBLCursorClosedHand: return pk::CursorKind::ClosedHand;
    case kBLCursorIBeam: return pk::CursorKind::IBeam;
    // The hidden kind has no case and would come out as the open hand, so _UpdateCursor and
    // ResetCursorRects deal with it before they call this.
    default: return pk::CursorKind::OpenHand;
  }
}

// The horizontal bar sits this far above the view's bottom edge.
constexpr double kHorizontalBarLift = 9;

uint32_t ModifierBits(pk::ModifierFlags flags) {
  uint32_t out = 0;
  if (flags & pk::kShiftKeyMask) out |= kBLInputFlagShift;
  if (flags & pk::kCommandKeyMask) out |= kBLInputFlagCommand;
  return out;
}

// Casting a double outside the int32_t range is undefined, so NaN and infinities become 0 and
// other values are held within 2^30 either way. Fractions are cut toward zero: 19.5 gives 19 and
// -3.7 gives -3.
int32_t Truncated(double v) {
  constexpr double kLargest = 1 << 30;
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::trunc(std::fmax(-kLargest, std::fmin(kLargest, v))));
}

// The draw view: the render target shows its pixels on it.
class DrawSurface : public pk::View {
 public:
  explicit DrawSurface(pk::Rect frame) : View(frame) {}
  // Claims no point for itself, so mouse events over the pixels go to the scroll view that
  // contains it.
  pk::View* HitTest(pk::Point) override { return nullptr; }
};

}  // namespace

PDFDocumentViewProtocol::~PDFDocumentViewProtocol() = default;

PDFDocumentScrollView::PDFDocumentScrollView(pk::Rect frame) : View(frame) {
  SetAutoresizesSubviews(true);
  const double g = PDFScroller::scrollerWidth();
  vertical_ = PDFScroller::initWithFrame({{frame.size.width - g, 0}, {g, frame.size.height}}, kBLScrollBarVertical);
  vertical_->SetAutoresizingMask(pk::kViewMinXMargin | pk::kViewHeightSizable);
  AddSubview(vertical_.get());
  horizontal_ = PDFScroller::initWithFrame({{0, 0}, {frame.size.width - g, g}}, kBLScrollBarHorizontal);
  horizontal_->SetAutoresizingMask(pk::kViewWidthSizable);
  AddSubview(horizontal_.get());
  drawView_ = ui::Ref<pk::View>::Adopt(new DrawSurface({{0, 0}, frame.size}));
  drawView_->SetAutoresizingMask(pk::kViewWidthSizable | pk::kViewHeightSizable);
  AddSubview(drawView_.get());
  // The area lies on the draw view but names this view as its owner, which brings the entered,
  // exited and moved events to the handlers below.
  tracking_ = ui::Ref<pk::TrackingArea>::Adopt(new pk::TrackingArea({}, kTrackingOptions, this));
  drawView_->AddTrackingArea(tracking_.get());
  // The frames given above are starting values; this places the children according to which bars
  // are hidden.
  _LayoutSubViews();
  SetAutoresizingMask(pk::kViewWidthSizable | pk::kViewHeightSizable);
  // The observer below depends on these notifications: they are what brings a resize to
  // _LayoutSubViews.
  SetPostsFrameChangedNotifications(true);
  frameObserver_ = pk::NotificationCenter::Default().AddObserver(
      pk::kViewFrameDidChangeNotification, this, [this](const pk::Notification&) { _LayoutSubViews(); });
}

PDFDocumentScrollView::~PDFDocumentScrollView() {
  *alive_ = false;
  drawView_->RemoveTrackingArea(tracking_.get());
  // Hiding the pointer affects more than this view, so it must be shown again before the view that
  // hid it goes away.
  if (cursorHidden_) pk::Cursor::Unhide();
  // The observer's callback holds a bare this, so it must not outlive the view.
  pk::NotificationCenter::Default().RemoveObserver(frameObserver_);
}

// Throws for a value that is neither bar. AttachScrollEvents uses this as its check before it
// picks an array index.
PDFScroller* PDFDocumentScrollView::_Scroller(BLScrollBarType bar) const {
  if (bar == kBLScrollBarVertical) return vertical_.get();
  if (bar == kBLScrollBarHorizontal) return horizontal_.get();
  throw ServiceObjectException(kBadBarType, L"Bad value of BLScrollBarType.", "_Scroller", kSourceFile, __LINE__);
}

// Coordinates start at the bottom left. With bars 15 wide, both shown, in an 800 by 600 frame, the
// horizontal bar is 785 wide at y 9, the vertical bar starts at y 24 and is 576 high, and the draw
// view is 785 by 576 at y 24. If just the horizontal bar shows, it and the draw view take the full
// 800.
void PDFDocumentScrollView::_LayoutSubViews() {
  const pk::Rect f = Frame();
  const double s = PDFScroller::scrollerWidth();
  const double g = PDFScroller::scrollerWidth();
  const bool v = !vertical_->IsHidden();
  const bool h = !horizontal_->IsHidden();
  const double right = v ? s : 0;
  const double bottom = h ? s + kHorizontalBarLift : 0;
  if (v && h)
    vertical_->SetFrame({{f.size.width - g, s + kHorizontalBarLift}, {g, f.size.height - s - kHorizontalBarLift}});
  else
    vertical_->SetFrame({{f.size.width - g, 0}, {g, f.size.height}});
  horizontal_->SetFrame({{0, kHorizontalBarLift}, {f.size.width - g + (!v && h ? s : 0), g}});
  drawView_->SetFrame({{0, bottom}, {f.size.width - right, f.size.height - bottom}});
  SetNeedsDisplay(true);
  if (auto w = window_.lock()) w->UpdateBackground();
}

void PDFDocumentScrollView::_ApplyVisibility(BLScrollBarType bar, bool visible) {
  PDFScroller* scroller = _Scroller(bar);
  // Nothing to do when the bar already has this state, which spares a layout and a background
  // update for repeated reports.
  if (scroller->IsHidden() == !visible) return;
  scroller->setState(visible);
  _LayoutSubViews();
}

// Menus are built on first request and kept by atom, so the later calls for an atom reuse the same
// object and must refresh its texts and its allowed operations each time. An atom without a menu
// or a factory shows nothing.
void PDFDocumentScrollView::_ShowContextMenuByName(uint32_t atom, const SLPointI& point, unsigned operations) {
  ui::Ref<pk::Menu> menu;
  if (auto it = contextMenus_.find(atom); it != contextMenus_.end()) {
    menu = it->second;
  } else if (auto factory = GetCtxtMenuFactory(atom)) {
    // A factory that builds nothing is asked again next time.
    pk::Menu* made = nullptr;
    ContextMenuInstanceWrapper wrapper;
    wrapper.menu = &made;
    try {
      factory->CreateCtxMenu(static_cast<pk::View*>(this), &wrapper);
    } catch (const ServiceObjectException&) {
    }
    // Looks at the result and not at the exception: a menu handed over before a throw is still
    // taken into ownership here.
    if (made) {
      menu = ui::Ref<pk::Menu>::Adopt(made);
      contextMenus_[atom] = menu;
    }
  }
  if (!menu) return;
  // The logic layer counts y down from the top while the view counts up from the bottom: in a view
  // 600 high, y 50 becomes 550. A point outside the view opens no menu.
  const pk::Point at{static_cast<double>(point.x), Frame().size.height - static_cast<double>(point.y)};
  if (!pk::PointInRect(at, Bounds())) return;
  lastMenuPoint_ = at;
  // A kept menu shows the texts of the language now in use.
  if (auto* localized = dynamic_cast<LocalizeDelegate*>(menu.get())) localized->localize();
  if (auto* kitMenu = dynamic_cast<_CtxMenuImpl*>(menu.get())) kitMenu->allowOperations(operations);
  menu->PopUpMenuPositioningItem(nullptr, at, this);
}

// In bars_ and cache_, index 0 is the horizontal bar and index 1 the vertical one.
void PDFDocumentScrollView::ShowReportedScrollers() {
  vertical_->setState(bars_[1].visible);
  horizontal_->setState(bars_[0].visible);
  _LayoutSubViews();
}

// bars_ is left as it was, so the reported visibility is not lost by hiding the scrollers.
void PDFDocumentScrollView::HideScrollers() {
  vertical_->setState(false);
  horizontal_->setState(false);
  _LayoutSubViews();
}

void PDFDocumentScrollView::initialize() {
  auto w = window_.lock();
  if (!w) throw ServiceObjectException(kNotInitializedCode, L"Not initialized", "initialize", kSourceFile, __LINE__);
  std::weak_ptr<bool> alive = alive_;
  w->Subscribe2OnDocumentViewCreated([this, alive] {
    // initialized_ is read when the event comes. The window subscription stays after deinitialize,
    // and this test is what then keeps a new document view from being attached.
    if (alive.lock() && initialized_) AttachScrollEvents();
  });
  w->Subscribe2OnDocumentViewDestroyed([this, alive] {
    if (!alive.lock()) return;
    scrollSubscriptions_.Cleanup();
    contextMenuSubscription_.reset();
    // The next document view starts from default values, and a cached scope left open on the old
    // view can't hold back what the new one reports.
    bars_[0] = bars_[1] = Bar{};
    cached_ = false;
  });
  initialized_ = true;
}

void PDFDocumentScrollView::deinitialize() {
  initialized_ = false;
  scrollSubscriptions_.Cleanup();
  contextMenuSubscription_.reset();
}

// Scopes don't nest: a second enter does nothing and the first leave ends the scope. Without an
// attached document view there is nothing to cache, so the call is ignored.
void PDFDocumentScrollView::enterCachedScrollDataScope() {
  if (scrollSubscriptions_.empty() || cached_) return;
  cached_ = true;
  // The cache starts from defaults, not from bars_, so a value that isn't reported during the
  // scope is a default one when the scope is left.
  cache_[0] = cache_[1] = Bar{};
}

void PDFDocumentScrollView::leavCachedScrollDataScope() {
  if (scrollSubscriptions_.empty() || !cached_) return;
  // Cleared before the scrollers are touched, so reports that arrive from here on go to bars_
  // directly.
  cached_ = false;
  for (BLScrollBarType bar : {kBLScrollBarHorizontal, kBLScrollBarVertical}) {
    const Bar& c = cache_[bar == kBLScrollBarVertical ? 1 : 0];
    bars_[bar == kBLScrollBarVertical ? 1 : 0] = c;
    PDFScroller* scroller = _Scroller(bar);
    scroller->setRange(c.range);
    scroller->setKnobSize(c.size);
    scroller->setPosition(c.position);
    scroller->setState(c.visible);
  }
  // One layout serves both bars, where separate visibility reports could each cause their own.
  _LayoutSubViews();
}

void PDFDocumentScrollView::SetRenderWindow(std::weak_ptr<PageRenderWindow> window) {
  window_ = std::move(window);
  auto w = window_.lock();
  if (!w) return;
  auto params = std::make_unique<IViewDrawer::ViewDrawerInitializeParams>();
  // The callbacks can outlive this view, since the window keeps them. They hold alive_ weakly and
  // do nothing, or return an empty context, once it is gone.
  std::weak_ptr<bool> alive = alive_;
  params->invalidate = [this, alive] {
    if (alive.lock()) _Invalidate();
  };
  params->drawContext = [this, alive] { return alive.lock() ? _GetDrawCtx() : DrawContext{}; };
  w->InitializeViewDrawer(std::move(params));
}

// A paint draws into the window's surface at once, so it runs from the loop
// rather than inside the window's own drawing; requests coalesce.
void PDFDocumentScrollView::_Invalidate() {
  SetNeedsDisplay(true);
  if (paintPending_) return;
  // Stays set until the posted paint runs: three requests within one turn of the loop give a
  // single DrawView.
  paintPending_ = true;
  std::weak_ptr<bool> alive = alive_;
  ui::Ref<PDFDocumentScrollView> self(this);
  pk::PostToMainThread([self, alive] {
    if (!alive.lock()) return;
    // Cleared before drawing, so a request made during the paint posts another one instead of
    // being lost.
    self->paintPending_ = false;
    if (auto w = self->window_.lock()) w->DrawView(SLRectI{0, 0, 0, 0});
  });
}

DrawContext PDFDocumentScrollView::_GetDrawCtx() const {
  const pk::Rect f = drawView_->Frame();
  DrawContext c;
  c.view = drawView_.get();
  // The origin is 0,0 because the frame is relative to the draw view itself, whose offset above
  // the horizontal bar must not be counted.
  c.frame = SLRectI{0, 0, Truncated(f.size.width), Truncated(f.size.height)};
  return c;
}

// The window draws its views when a paint presents its pixels too: a new
// size is handed over from the loop, never inside a paint.
void PDFDocumentScrollView::DrawRect(const pk::Rect&) {
  const pk::Size now = drawView_->Frame().size;
  if (now.width == lastSize_.width && now.height == lastSize_.height) return;
  // Remembered before the post, so further draws at the same size don't post the change again.
  lastSize_ = now;
  std::weak_ptr<bool> alive = alive_;
  ui::Ref<PDFDocumentScrollView> self(this);
  pk::PostToMainThread([self, alive] {
    if (!alive.lock()) return;
    // Read afresh, because the view may have been resized again between the draw and this call.
    const pk::Size size = self->drawView_->Frame().size;
    if (auto w = self->window_.lock()) {
      w->OnViewSizeChanged(SLSizeI{Truncated(size.width), Truncated(size.height)});
      self->_Invalidate();
    }
  });
}

void PDFDocumentScrollView::AttachScrollEvents() {
  // Old subscriptions go first, even if no view is found below, so a repeated call doesn't deliver
  // each event twice.
  scrollSubscriptions_.Cleanup();
  contextMenuSubscription_.reset();
  auto w = window_.lock();
  if (!w) return;
  auto view = w->GetDocumentViewWeak();
  if (!view) return;
  std::weak_ptr<bool> alive = alive_;
  contextMenuSubscription_ =
      view->SubscribeEvent_OnShowContextMenu([this, alive](unsigned int atom, const SLPointI* at, unsigned int op) {
        if (alive.lock() && at) _ShowContextMenuByName(atom, *at, op);
      });
  // Inside a cached scope the values wait in the cache; otherwise they
  // reach the scroller at once.
  auto at = [this](BLScrollBarType bar) -> Bar& {
    // Called for its check alone: a bad bar type throws here, before a value is stored under the
    // wrong bar.
    _Scroller(bar);
    const int i = bar == kBLScrollBarVertical ? 1 : 0;
    return cached_ ? cache_[i] : bars_[i];
  };
  scrollSubscriptions_ += view->SubscribeEvent_OnScrollVisibilityChanged([this, alive, at](BLScrollBarType b, bool v) {
    if (!alive.lock()) return;
    // The value is stored before the scroller changes, so bars_ is already current while the
    // layout runs.
    at(b).visible = v;
    if (!cached_) _ApplyVisibility(b, v);
  });
  scrollSubscriptions_ += view->SubscribeEvent_OnScrollRangeChanged([this, alive, at](BLScrollBarType b, int v) {
    if (!alive.lock()) return;
    at(b).range = v;
    if (!cached_) _Scroller(b)->setRange(v);
  });
  scrollSubscriptions_ += view->SubscribeEvent_OnScrollSizeChanged([this, alive, at](BLScrollBarType b, int v) {
    if (!alive.lock()) return;
    at(b).size = v;
    if (!cached_) _Scroller(b)->setKnobSize(v);
  });
  scrollSubscriptions_ += view->SubscribeEvent_OnScrollPositionChanged([this, alive, at](BLScrollBarType b, int v) {
    if (!alive.lock()) return;
    at(b).position = v;
    if (!cached_) _Scroller(b)->setPosition(v);
  });
}

// Converts from window to view coordinates and turns y around: in a view 600 high, 580.5 from the
// bottom becomes 19. The draw view shares this view's top left corner whichever bars show, so the
// result fits the page pixels too.
SLPointI PDFDocumentScrollView::_Position(const pk::Event& e) const {
  const pk::Point p = ConvertPointFromView(e.locationInWindow, nullptr);
  return SLPointI{Truncated(p.x), Truncated(Frame().size.height - p.y)};
}

// The event's fields depend on its type. Key events carry the key code or character in button and
// the modifier bits in x, and wheel events carry the bits of a float in button.
void PDFDocumentScrollView::_Dispatch(const std::shared_ptr<PageRenderWindow>& w, uint32_t type, uint32_t button,
                                      int32_t x, int32_t y, uint32_t flags) {
  BLInputEvent event{type, button, x, y, flags};
  w->DispatchEvent(event);
}

// The view counts as active while no other responder in its window holds the focus. Just the
// changes are sent, and they are noticed at the next mouse or key event, not at the moment the
// focus moves.
void PDFDocumentScrollView::_CheckActivation(const std::shared_ptr<PageRenderWindow>& w) {
  pk::Window* window = GetWindow();
  const bool now = window && (window->FirstResponder() == nullptr || window->FirstResponder() == window);
  if (active_ && !now) {
    active_ = false;
    _Dispatch(w, kDeactivate, 0, 0, 0, 0);
  } else if (!active_ && now) {
    active_ = true;
    _Dispatch(w, kActivate, 0, 0, 0, 0);
  }
}

void PDFDocumentScrollView::_MouseEvent(const pk::Event& e, int type, uint32_t button, uint32_t flag) {
  auto w = window_.lock();
  if (!w || !w->IsDocumenOpen()) return;
  _CheckActivation(w);
  // Two clicks or more count as a double click, so the third press of a quick series is sent as a
  // double click again.
  const uint32_t t = type != kTypeFromClicks ? static_cast<uint32_t>(type)
                     : e.clickCount >= 2      ? kBLInputDoubleClick
                                              : kBLInputButtonDown;
  const SLPointI p = _Position(e);
  _Dispatch(w, t, button, p.x, p.y, flag | ModifierBits(e.modifierFlags));
}

namespace {
// Updates the cursor when the handler ends, also by an exception.
struct CursorUpdateAtEnd {
  std::function<void()> fn;
  ~CursorUpdateAtEnd() { fn(); }
};
}  // namespace

void PDFDocumentScrollView::MouseDown(const pk::Event& e) {
  pressed_ |= kPressedLeft;
  // Takes the focus from a text field or other control before the event is sent, so that
  // _CheckActivation finds this view active.
  if (GetWindow()) GetWindow()->MakeFirstResponder(nullptr);
  _MouseEvent(e, kTypeFromClicks, kButtonLeft, kBLInputFlagLeftButton);
  _UpdateCursor();
}
void PDFDocumentScrollView::MouseUp(const pk::Event& e) {
  pressed_ &= ~kPressedLeft;
  _MouseEvent(e, kBLInputButtonUp, kButtonLeft, kFlagNone);
  _UpdateCursor();
}
void PDFDocumentScrollView::MouseDragged(const pk::Event& e) {
  _MouseEvent(e, kBLInputPointerMove, kButtonLeft, kBLInputFlagLeftButton);
  _UpdateCursor();
}
void PDFDocumentScrollView::MouseMoved(const pk::Event& e) {
  CursorUpdateAtEnd update{[this] { _UpdateCursor(); }};
  // With a button down, a move is a drag's, or the tracking's at a release.
  if (pressed_ == 0) _MouseEvent(e, kBLInputPointerMove, kButtonLeft, kFlagNone);
}

void PDFDocumentScrollView::MouseEntered(const pk::Event& e) {
  mouseInside_ = true;
  View::MouseEntered(e);
  _UpdateCursor();
}
void PDFDocumentScrollView::MouseExited(const pk::Event& e) {
  mouseInside_ = false;
  View::MouseExited(e);
  _UpdateCursor();
}

// The cursor changes, and its rectangles are made again, only when the
// kind changed while the pointer stays inside.
void PDFDocumentScrollView::_UpdateCursor() {
  pk::Window* window = GetWindow();
  if (!mouseInside_) {
    // The arrow is restored once on leaving. Forgetting the last kind makes the next entry set the
    // cursor anew, even if the kind is the same as before.
    if (lastCursor_ != kNoCursor) {
      if (cursorHidden_) {
        pk::Cursor::Unhide();
        cursorHidden_ = false;
      }
      lastCursor_ = kNoCursor;
      pk::Cursor::Set(pk::CursorKind::Arrow);
    }
    if (window) window->InvalidateCursorRects();
    return;
  }
  const int kind = CurrentCursorKind();
  if (kind == lastCursor_) return;
  // Undoes the Hide made in ResetCursorRects before another kind is shown, or the new cursor would
  // stay invisible.
  if (cursorHidden_ && kind != kBLCursorHidden) {
    pk::Cursor::Unhide();
    cursorHidden_ = false;
  }
  // Must be set before the rectangles are invalidated, since ResetCursorRects reads it to choose
  // the cursor.
  lastCursor_ = kind;
  if (window) window->InvalidateCursorRects();
  // The rectangles take effect on the next move; the kind shows now.
  if (kind == kBLCursorHidden) return;
  pk::Cursor::Set(PlatformCursor(kind));
}

void PDFDocumentScrollView::ResetCursorRects() {
  if (!mouseInside_ || lastCursor_ == kNoCursor) return;
  if (lastCursor_ == kBLCursorHidden) {
    // The platform may ask for the rectangles many times while the kind stays hidden. Hiding once
    // keeps the calls paired, so that one Unhide brings the pointer back.
    if (!cursorHidden_) {
      pk::Cursor::Hide();
      cursorHidden_ = true;
    }
    return;
  }
  AddCursorRect(drawView_->Frame(), PlatformCursor(lastCursor_));
}
void PDFDocumentScrollView::RightMouseDown(const pk::Event& e) {
  pressed_ |= kPressedRight;
  if (GetWindow()) GetWindow()->MakeFirstResponder(nullptr);
  // Sent as a plain press whatever the click count, so the right button gives no double clicks.
  _MouseEvent(e, kBLInputButtonDown, kButtonRight, kBLInputFlagRightButton);
}
void PDFDocumentScrollView::RightMouseUp(const pk::Event& e) {
  pressed_ &= ~kPressedRight;
  _MouseEvent(e, kBLInputButtonUp, kButtonRight, kFlagNone);
}
void PDFDocumentScrollView::OtherMouseDown(const pk::Event& e) {
  pressed_ |= kPressedOther;
  if (GetWindow()) GetWindow()->MakeFirstResponder(nullptr);
  // Other extra buttons still take the focus and count as pressed, but send no event.
  if (e.buttonNumber == kPlatformMiddleButton)
    _MouseEvent(e, kBLInputButtonDown, kButtonMiddle, kBLInputFlagOtherButton);
}
void PDFDocumentScrollView::OtherMouseUp(const pk::Event& e) {
  pressed_ &= ~kPressedOther;
  if (e.buttonNumber == kPlatformMiddleButton) _MouseEvent(e, kBLInputButtonUp, kButtonMiddle, kFlagNone);
}

void PDFDocumentScrollView::ScrollWheel(const pk::Event& e) {
  auto w = window_.lock();
  // With a document open, Command keeps the wheel from scrolling at all, even when the vertical
  // delta is 0.
  if (w && (e.modifierFlags & pk::kCommandKeyMask) && w->IsDocumenOpen()) {
    // Ctrl with the wheel zooms about the pointer.
    const SLPointI p = _Position(e);
    const float delta = std::isfinite(e.deltaY) ? static_cast<float>(e.deltaY) : 0.0f;
    if (delta == 0.0f) return;
    uint32_t word = 0;
    static_assert(sizeof word == sizeof delta, "the delta travels in word 1");
    // Copies the float's bits rather than its value, so fractions and sign survive in an unsigned
    // field: 1.0 travels as 0x3F800000.
    std::memcpy(&word, &delta, sizeof word);
    _Dispatch(w, kBLInputWheel, word, p.x, p.y, kBLInputFlagCommand);
    return;
  }
  // A control under the pointer that still has lines to show that way (a
  // list box, a text field of many lines) scrolls before the page does.
  if (w && w->IsDocumenOpen() && std::isfinite(e.deltaY) && e.deltaY != 0) {
    const SLPointI p = _Position(e);
    const float delta = static_cast<float>(e.deltaY);
    uint32_t word = 0;
    std::memcpy(&word, &delta, sizeof word);
    if (w->OfferToTools(BLInputEvent{kBLInputWheel, word, p.x, p.y, ModifierBits(e.modifierFlags)})) return;
  }
  // Reached by horizontal movement as well, which isn't offered to the tools. Truncated turns a
  // delta that isn't finite into 0, so it scrolls nothing.
  if (controller_) controller_->OnWheelScrolled(Truncated(e.deltaX * kWheelStep), Truncated(e.deltaY * kWheelStep));
}

// Returning true uses the key up; false lets the search for a taker go on. Keys without Command go
// to the tools, function keys after the menu has had its turn. Command chords go to the base
// class, except for those with a function key and the one with code 0.
bool PDFDocumentScrollView::PerformKeyEquivalent(const pk::Event& e) {
  if (e.type != pk::EventType::KeyDown && e.type != pk::EventType::KeyUp) return false;
  const bool command = (e.modifierFlags & pk::kCommandKeyMask) != 0;
  // The A key's code is 0, the code of events without a key: a chord that
  // holds Control besides Command is never a tool's, whatever its key.
  const bool menuChord = command && (e.modifierFlags & pk::kControlKeyMask) != 0;
  const bool function = (e.modifierFlags & pk::kFunctionKeyMask) != 0;
  // Ctrl with a key that types nothing (Home, End, the arrows) is the
  // tool's, to move through its text, unless a view or a menu item answers
  // to it: past them it would end at the window, which takes no key.
  if (command && function && !menuChord && e.keyCode != kNoKey) {
    if (View::PerformKeyEquivalent(e)) return true;
    pk::Menu* menu = pk::Application::Shared() ? pk::Application::Shared()->MainMenu() : nullptr;
    if (e.type == pk::EventType::KeyDown && menu && menu->PerformKeyEquivalent(e)) return true;
    return _RouteKey(e, command, function);
  }
  // Command with the A key passes this test, its code being 0, and reaches _RouteKey as a key
  // down. With Control held as well it stops here.
  if (command && (e.keyCode != kNoKey || menuChord)) return View::PerformKeyEquivalent(e);
  // The tools take every function key; one that a menu item answers to
  // (F11 for full screen) is the menu's.
  if (function && !command && e.type == pk::EventType::KeyDown) {
    pk::Menu* menu = pk::Application::Shared() ? pk::Application::Shared()->MainMenu() : nullptr;
    if (menu && menu->PerformKeyEquivalent(e)) return true;
  }
  return _RouteKey(e, command, function);
}

bool PDFDocumentScrollView::_RouteKey(const pk::Event& e, bool command, bool function) {
  auto w = window_.lock();
  if (!w || !w->IsDocumenOpen()) return false;
  _CheckActivation(w);
  // Another responder, such as a text field, has the focus, so the key is left to it.
  if (!active_) return false;
  const uint32_t flags = ModifierBits(e.modifierFlags);
  const uint32_t code = e.keyCode;
  if (e.type == pk::EventType::KeyUp) {
    _Dispatch(w, kBLInputKeyUp, code, static_cast<int32_t>(flags), 0, 0);
    return true;
  }
  // Chords and function keys type nothing, so they send a key down without a character event.
  if (command || function) {
    _Dispatch(w, kBLInputKeyDown, code, static_cast<int32_t>(flags), 0, 0);
    return true;
  }
  // These keys act as commands as well as text, so the tools get the key down first and then the
  // character. Other plain keys send a character alone.
  const bool keyDownToo = code == pk::keys::kReturn || code == pk::keys::kTab || code == pk::keys::kSpace ||
                          code == pk::keys::kEscape || code == pk::keys::kDelete;
  if (keyDownToo) _Dispatch(w, kBLInputKeyDown, code, static_cast<int32_t>(flags), 0, 0);
  // Delete is complete with its key down; its character must not follow as text.
  if (code == pk::keys::kDelete) return true;
  // A character outside the basic plane comes as a surrogate pair: the tools
  // take it as one code point.
  const std::u16string& c = e.characters;
  constexpr uint32_t kHighFirst = 0xD800, kLowFirst = 0xDC00, kLowLast = 0xDFFF, kPlaneBase = 0x10000, kBits = 10;
  // An empty string, a longer one or two units that aren't a valid pair send no character, yet the
  // key still counts as used.
  if (c.size() == 1) {
    _Dispatch(w, kBLInputCharacter, c[0], static_cast<int32_t>(flags), 0, 0);
  } else if (c.size() == 2 && c[0] >= kHighFirst && c[0] < kLowFirst && c[1] >= kLowFirst && c[1] <= kLowLast) {
    // For the pair D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const uint32_t point = kPlaneBase + ((uint32_t(c[0]) - kHighFirst) << kBits) + (uint32_t(c[1]) - kLowFirst);
    _Dispatch(w, kBLInputCharacter, point, static_cast<int32_t>(flags), 0, 0);
  }
  return true;
}

}  // namespace UI
