/*
 * Implements the view tree: geometry, cursors, hit testing, invalidation and painting.
 * LocalToSuper gives the mapping of one view into its parent, and point conversion, hit testing
 * and painting are all built on it, so they agree on scaling and flipping. Setters mark a view
 * dirty and ask the window's host for an update; DisplayIn later paints a view and then its
 * subviews, back to front. A parent holds references to its subviews, while the links to superview
 * and window are plain pointers that adding, removing and destruction must keep in step. Cursor
 * state is shared by the whole process.
 */
#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

#include "KitInternal.h"
#include "MenuInternal.h"
#include "pk/NotificationCenter.h"
#include "pk/View.h"
#include "pk/ScrollViews.h"
#include "pk/Window.h"

namespace pk {

namespace {

// NaN and infinities become 0 before the clamp, since std::clamp would hand a NaN straight back.
double SaneCoordinate(double v) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, -View::kMaxViewExtent, View::kMaxViewExtent);
}
// A negative extent collapses to 0 and the origin stays put; the rectangle isn't mirrored.
double SaneExtent(double v) {
  if (!std::isfinite(v) || v < 0) return 0;
  return std::min(v, View::kMaxViewExtent);
}
Rect SaneRect(Rect r) {
  return {{SaneCoordinate(r.origin.x), SaneCoordinate(r.origin.y)},
          {SaneExtent(r.size.width), SaneExtent(r.size.height)}};
}

// x' = sx*x + tx, y' = sy*y + ty.
struct Axes {
  // The defaults are the identity. A scale and a shift per axis are enough, because views have no
  // rotation.
  double sx = 1, sy = 1, tx = 0, ty = 0;
  Point Apply(Point p) const { return {sx * p.x + tx, sy * p.y + ty}; }
  // A view with a zero-sized frame can have scale 0; its inverse gives 0 for that axis instead of
  // dividing by it.
  Point Invert(Point p) const { return {sx ? (p.x - tx) / sx : 0, sy ? (p.y - ty) / sy : 0}; }
  // this after inner.
  Axes After(const Axes& inner) const { return {sx * inner.sx, sy * inner.sy, sx * inner.tx + tx, sy * inner.ty + ty}; }
};

}  // namespace

// The mapping of a view's bounds to its superview's bounds (or the window's
// base coordinates, which are not flipped).
static Axes LocalToSuper(const View* v) {
  const Rect f = v->Frame();
  const Rect b = v->Bounds();
  Axes a;
  // The scale is frame size over bounds size: bounds 50 wide in a frame 100 wide show at double
  // size. Empty bounds count as scale 1.
  a.sx = b.size.width > 0 ? f.size.width / b.size.width : 1;
  a.sy = b.size.height > 0 ? f.size.height / b.size.height : 1;
  a.tx = f.origin.x - b.origin.x * a.sx;
  const bool superFlipped = v->Superview() ? v->Superview()->IsFlipped() : false;
  // When the two y axes run in opposite directions, the bounds' low edge goes to the far edge of
  // the frame. With a frame at y 10, 100 high, and bounds from 0, sy is -1 and ty is 110, so local
  // 0 maps to 110 and local 100 to 10.
  if (v->IsFlipped() != superFlipped) {
    a.sy = -a.sy;
    a.ty = f.origin.y + f.size.height - b.origin.y * a.sy;
  } else {
    a.ty = f.origin.y - b.origin.y * a.sy;
  }
  return a;
}

static Axes LocalToBase(const View* v) {
  Axes a;
  // Goes outward from the view, and each parent's mapping is applied after what has been gathered
  // so far. The order matters: shifts of inner views must be scaled by the outer ones.
  for (const View* p = v; p; p = p->Superview()) a = LocalToSuper(p).After(a);
  return a;
}

// ---- Cursor ----

namespace {
// The hidden count is separate from the kind, so the cursor can change while hidden and show its
// latest kind afterwards.
struct CursorState {
  CursorKind current = CursorKind::Arrow;
  std::vector<CursorKind> stack;
  int hidden = 0;
};
CursorState& Cursors() {
  static CursorState s;
  return s;
}
Qt::CursorShape ShapeOf(CursorKind k) {
  switch (k) {
    case CursorKind::PointingHand: return Qt::PointingHandCursor;
    case CursorKind::OpenHand: return Qt::OpenHandCursor;
    case CursorKind::ClosedHand: return Qt::ClosedHandCursor;
    case CursorKind::IBeam: return Qt::IBeamCursor;
    case CursorKind::Crosshair: return Qt::CrossCursor;
    case CursorKind::Arrow: break;
  }
  return Qt::ArrowCursor;
}
}  // namespace

void ApplyCursorToWidgets() {
  // Hiding outranks the current kind.
  const Qt::CursorShape shape = Cursors().hidden > 0 ? Qt::BlankCursor : ShapeOf(Cursors().current);
  // Without a Qt application there are no widgets to update, but the state has still been recorded
  // by the caller.
  if (!QCoreApplication::instance()) return;
  for (const auto& w : Application::Shared()->Windows())
    if (w->Host()) w->Host()->setCursor(QCursor(shape));
}

CursorKind Cursor::Current() { return Cursors().current; }
void Cursor::Set(CursorKind kind) {
  Cursors().current = kind;
  ApplyCursorToWidgets();
}
// The stack holds the cursors to go back to, not the one in use: with Arrow current, Push(IBeam)
// stores Arrow and the next Pop brings it back.
void Cursor::Push(CursorKind kind) {
  Cursors().stack.push_back(Cursors().current);
  Set(kind);
}
void Cursor::Pop() {
  auto& s = Cursors();
  // A Pop without a matching Push resets to the arrow.
  if (s.stack.empty()) {
    Set(CursorKind::Arrow);
    return;
  }
  const CursorKind k = s.stack.back();
  s.stack.pop_back();
  Set(k);
}
size_t Cursor::StackDepth() { return Cursors().stack.size(); }
void Cursor::Hide() {
  ++Cursors().hidden;
  ApplyCursorToWidgets();
}
// Hides nest, so two calls to Hide take two to Unhide. Surplus calls are ignored, or they would
// cancel a later Hide.
void Cursor::Unhide() {
  if (Cursors().hidden > 0) --Cursors().hidden;
  ApplyCursorToWidgets();
}
bool Cursor::IsHidden() { return Cursors().hidden > 0; }

// ---- TrackingArea ----

TrackingArea::TrackingArea(Rect rect, unsigned options, Responder* owner, void* userData)
    : rect_(SaneRect(rect)), options_(options), owner_(owner), userData_(userData), inside_(options & kTrackingAssumeInside) {}

// ---- View ----

void View::SetMenu(Menu* menu) { menu_ = ui::Ref<Menu>(menu); }

void View::RightMouseDown(const Event& e) {
  // Choosing a menu item may remove this view or replace its menu; both are held until the call is
  // over. If no menu is shown, the event goes on to the responder's default handling.
  ui::Ref<View> hold(this);
  if (Menu* m = MenuForEvent(e)) {
    ui::Ref<Menu> keep(m);
    if (ShowMenu(m, this, e.locationInWindow, nullptr)) return;
  }
  Responder::RightMouseDown(e);
}

// Bounds start at zero with the frame's size, so a new view is drawn unscaled.
View::View(Rect frame) : frame_(SaneRect(frame)), bounds_({{0, 0}, frame_.size}) {}

// Subviews can outlive this view if others hold them, so their plain pointers back to it and to
// its window are cleared.
View::~View() {
  for (auto& s : subviews_) {
    s->superview_ = nullptr;
    s->SetNextResponder(nullptr);
    s->SetWindowRecursive(nullptr);
  }
}

void View::PostFrameChanged() {
  if (postsFrame_) NotificationCenter::Default().Post(kViewFrameDidChangeNotification, this);
}

void View::SetFrame(Rect frame) {
  frame = SaneRect(frame);
  const Size old = frame_.size;
  // Compared after cleaning, so setting an equal frame causes no redraw and no notification.
  if (frame == frame_) return;
  frame_ = frame;
  if (!(old == frame_.size)) {
    // Bounds follow the frame if they had the same size before. Otherwise they keep their size and
    // the scale changes: bounds of 50 in a frame going from 100 to 200 go from scale 2 to 4. This
    // comes before the subviews' resize, which reads the new bounds.
    bounds_.size = bounds_.size == old ? frame_.size : bounds_.size;
    if (autoresizesSubviews_) ResizeSubviewsWithOldSize(old);
  }
  SetNeedsDisplay(true);
  if (window_) window_->InvalidateCursorRects();
  // Posted last, so observers see the final frame, bounds and subviews.
  PostFrameChanged();
}
void View::SetFrameOrigin(Point o) { SetFrame({o, frame_.size}); }
void View::SetFrameSize(Size s) { SetFrame({frame_.origin, s}); }

// Changes what part of its own space the view shows: moving the origin scrolls the content.
// Subviews keep their frames.
void View::SetBounds(Rect b) {
  b = SaneRect(b);
  if (b == bounds_) return;
  bounds_ = b;
  SetNeedsDisplay(true);
  if (postsBounds_) NotificationCenter::Default().Post(kViewBoundsDidChangeNotification, this);
}
void View::SetBoundsOrigin(Point o) { SetBounds({o, bounds_.size}); }

bool View::IsHiddenOrHasHiddenAncestor() const {
  for (const View* v = this; v; v = v->superview_)
    if (v->hidden_) return true;
  return false;
}

void View::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  if (hidden && window_) window_->ViewLeaving(this);
  // The superview is marked, since it has to repaint the area that the view covers or uncovers.
  if (superview_) superview_->SetNeedsDisplay(true);
}

namespace {
// One axis: the flexible parts among (low margin, size, high margin) share
// the change evenly.
void ResizeAxis(double delta, bool lowFlex, bool sizeFlex, bool highFlex, double* origin, double* size) {
  // For a change of 30 with the size and the high margin flexible, there are two parts and the
  // size grows by 15. The other 15 falls to the high margin, which is not stored but follows from
  // origin and size.
  const int parts = int(lowFlex) + int(sizeFlex) + int(highFlex);
  if (parts == 0) return;
  const double share = delta / parts;
  if (lowFlex) *origin += share;
  if (sizeFlex) *size = std::max(0.0, *size + share);
}
}  // namespace

void View::ResizeWithOldSuperviewSize(Size oldSize) {
  // The superview's bounds must already have their new size here; oldSize is the size before the
  // change.
  if (!superview_ || mask_ == kViewNotSizable) return;
  const Size now = superview_->bounds_.size;
  Rect f = frame_;
  ResizeAxis(now.width - oldSize.width, mask_ & kViewMinXMargin, mask_ & kViewWidthSizable, mask_ & kViewMaxXMargin,
             &f.origin.x, &f.size.width);
  // In a flipped superview the low y margin is the top one.
  const bool flipped = superview_->IsFlipped();
  const bool low = flipped ? (mask_ & kViewMaxYMargin) : (mask_ & kViewMinYMargin);
  const bool high = flipped ? (mask_ & kViewMinYMargin) : (mask_ & kViewMaxYMargin);
  ResizeAxis(now.height - oldSize.height, low, mask_ & kViewHeightSizable, high, &f.origin.y, &f.size.height);
  // Going through SetFrame carries the resize on to this view's own subviews.
  SetFrame(f);
}

void View::ResizeSubviewsWithOldSize(Size oldSize) {
  // Iterates over a copy, which also holds the subviews, because a frame notification may add or
  // remove some.
  const auto children = subviews_;
  for (const auto& s : children) s->ResizeWithOldSuperviewSize(oldSize);
}

void View::SetWindowRecursive(Window* window) {
  // The old window is told while window_ still points to it, before the link is replaced.
  if (window_ && window_ != window) window_->ViewLeaving(this);
  window_ = window;
  for (auto& s : subviews_) s->SetWindowRecursive(window);
}

void View::AddSubview(View* view) {
  // Refusing the view itself and its ancestors keeps the tree free of cycles, on which the walks
  // up and down would not end.
  if (!view || view == this || IsDescendantOf(view)) return;
  // Leaving the old parent may drop the last other reference, so one is held across the move.
  ui::Ref<View> hold(view);
  view->RemoveFromSuperview();
  // The end of the list is the front: painted last and hit first. Adding a view again to the same
  // parent therefore brings it to the front.
  subviews_.push_back(hold);
  view->superview_ = this;
  view->SetNextResponder(this);
  view->SetWindowRecursive(window_);
  view->SetNeedsDisplay(true);
  if (window_) window_->InvalidateCursorRects();
}

void View::RemoveFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  // The parent's list may hold the last reference; without this one the erase below could destroy
  // the view in the middle of the call.
  ui::Ref<View> hold(this);
  // Done while superview_ is still set, so the window hears of the leaving view with its place in
  // the tree intact.
  SetWindowRecursive(nullptr);
  superview_ = nullptr;
  SetNextResponder(nullptr);
  auto& list = parent->subviews_;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const ui::Ref<View>& r) { return r.get() == this; }),
             list.end());
  parent->SetNeedsDisplay(true);
}

// A view counts as its own descendant.
bool View::IsDescendantOf(const View* other) const {
  for (const View* v = this; v; v = v->superview_)
    if (v == other) return true;
  return false;
}

// The point is in the superview's coordinates, and is converted once per level. A subview's part
// outside its parent's bounds can't be hit, as the parent's test fails first.
View* View::HitTest(Point p) {
  if (hidden_) return nullptr;
  const Axes a = LocalToSuper(this);
  const Point local = a.Invert(p);
  if (!PointInRect(local, bounds_)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
    if (View* hit = (*it)->HitTest(local)) return hit;
  return this;
}

// Searches depth first, so among duplicates the first in subview order wins.
View* View::ViewWithIdentifier(const std::string& id) {
  if (identifier_ == id) return this;
  for (auto& s : subviews_)
    if (View* v = s->ViewWithIdentifier(id)) return v;
  return nullptr;
}

void View::SetNeedsDisplay(bool needs) {
  needsDisplay_ = needs;
  // The dirty rectangle is in the view's own coordinates. Clearing the mark does not take back an
  // update already requested from the host.
  dirty_ = needs ? bounds_ : Rect{};
  if (needs && window_ && window_->Host()) window_->Host()->update();
}

void View::SetNeedsDisplayInRect(Rect r) {
  r = SaneRect(r);
  if (!needsDisplay_) {
    dirty_ = r;
  } else {
    // The dirty area grows to the box around both rectangles: 0 to 10 joined with 20 to 30 gives 0
    // to 30, the gap included.
    const double x0 = std::min(dirty_.origin.x, r.origin.x), y0 = std::min(dirty_.origin.y, r.origin.y);
    const double x1 = std::max(dirty_.origin.x + dirty_.size.width, r.origin.x + r.size.width);
    const double y1 = std::max(dirty_.origin.y + dirty_.size.height, r.origin.y + r.size.height);
    dirty_ = {{x0, y0}, {x1 - x0, y1 - y0}};
  }
  needsDisplay_ = true;
  if (window_ && window_->Host()) window_->Host()->update();
}

void View::DrawRect(const Rect&) {}

double View::BackingScaleFactor() const { return window_ ? window_->BackingScaleFactor() : 1; }

// Window here means base coordinates, y-up from the bottom left. The superview chain alone decides
// the result, so it also works in a tree that has no window.
Point View::ToWindow(Point p) const { return LocalToBase(this).Apply(p); }
Point View::FromWindow(Point p) const { return LocalToBase(this).Invert(p); }

Point View::ConvertPointToView(Point p, const View* view) const {
  // Both directions go through base coordinates, which stand in for a null view.
  const Point base = ToWindow(p);
  return view ? view->FromWindow(base) : base;
}
Point View::ConvertPointFromView(Point p, const View* view) const {
  const Point base = view ? view->ToWindow(p) : p;
  return FromWindow(base);
}
namespace {
Rect FromCorners(Point a, Point b) {
  // A flip between the two views swaps low and high corners, so the origin is taken from the
  // minimum: (0, 110) and (50, 10) give origin (0, 10) and size 50 by 100.
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::fabs(a.x - b.x), std::fabs(a.y - b.y)}};
}
}  // namespace
Rect View::ConvertRectToView(Rect r, const View* view) const {
  return FromCorners(ConvertPointToView(r.origin, view),
                     ConvertPointToView({r.origin.x + r.size.width, r.origin.y + r.size.height}, view));
}
Rect View::ConvertRectFromView(Rect r, const View* view) const {
  return FromCorners(ConvertPointFromView(r.origin, view),
                     ConvertPointFromView({r.origin.x + r.size.width, r.origin.y + r.size.height}, view));
}
Point View::ConvertPointToScreen(Point p) const {
  const Point base = ToWindow(p);
  return window_ ? window_->ConvertPointToScreen(base) : base;
}
Point View::ConvertPointFromScreen(Point p) const {
  return FromWindow(window_ ? window_->ConvertPointFromScreen(p) : p);
}

Rect View::VisibleRect() const {
  Rect r = bounds_;
  for (const View* v = this; v->superview_; v = v->superview_) {
    // At each ancestor the rectangle is converted up, cut to that ancestor's bounds and converted
    // back, so r stays in this view's coordinates throughout. Nothing left, or a mere shared edge,
    // gives an empty rectangle. Hidden flags play no part.
    const Rect inSuper = v->superview_->ConvertRectFromView(r, this);
    const Rect sb = v->superview_->bounds_;
    const double x0 = std::max(inSuper.origin.x, sb.origin.x), y0 = std::max(inSuper.origin.y, sb.origin.y);
    const double x1 = std::min(inSuper.origin.x + inSuper.size.width, sb.origin.x + sb.size.width);
    const double y1 = std::min(inSuper.origin.y + inSuper.size.height, sb.origin.y + sb.size.height);
    if (x1 <= x0 || y1 <= y0) return {};
    r = ConvertRectFromView({{x0, y0}, {x1 - x0, y1 - y0}}, v->superview_);
  }
  return r;
}

void View::AddTrackingArea(TrackingArea* area) {
  // An area belongs to one view at a time; adding it elsewhere does nothing until it has been
  // removed.
  if (!area || area->view_) return;
  area->view_ = this;
  tracking_.emplace_back(area);
}
void View::RemoveTrackingArea(TrackingArea* area) {
  auto it = std::find_if(tracking_.begin(), tracking_.end(), [&](const auto& r) { return r.get() == area; });
  if (it == tracking_.end()) return;
  // Cleared before the erase, which may drop the last reference to the area. An area not found on
  // this view is left alone.
  area->view_ = nullptr;
  tracking_.erase(it);
}

void View::AddCursorRect(Rect rect, CursorKind kind) { cursorRects_.push_back({SaneRect(rect), kind}); }

void View::GetFrame(float* x, float* y, float* width, float* height) const {
  // frame_ is in the superview's coordinates, so the superview does the conversion. A root's frame
  // is in base coordinates already.
  const Rect inWindow = superview_ ? superview_->ConvertRectToView(frame_, nullptr) : frame_;
  *x = float(inWindow.origin.x);
  *y = float(inWindow.origin.y);
  *width = float(inWindow.size.width);
  *height = float(inWindow.size.height);
}

namespace {
constexpr int32_t kPresentedBytesPerPixel = 4;
bool PresentableImage(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height) {
  // The stride may exceed the row for padding but not fall short: 100 pixels need at least 400
  // bytes.
  return pixels && width > 0 && height > 0 && stride >= width * kPresentedBytesPerPixel &&
         width <= View::kMaxViewExtent && height <= View::kMaxViewExtent;
}
}  // namespace

// Copies the pixels, so the caller's buffer is free after the call. Any buffer kept earlier is
// released first, so the pixels must not depend on it alone. An unusable image clears what was
// shown.
void View::PresentImage(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height) {
  presentedKeeper_.reset();
  if (!PresentableImage(pixels, stride, width, height)) {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<uint32_t>().swap(presented_);
    presentedPixels_ = nullptr;
    presentedStride_ = presentedWidth_ = presentedHeight_ = 0;
    return;
  }
  presented_.resize(size_t(width) * size_t(height));
  // Copied row by row to drop the source's padding: 3 pixels with a stride of 16 copy 12 bytes per
  // row, and the stored stride becomes 12.
  for (int32_t row = 0; row < height; ++row)
    std::memcpy(&presented_[size_t(row) * size_t(width)], pixels + size_t(row) * size_t(stride),
                size_t(width) * kPresentedBytesPerPixel);
  presentedPixels_ = reinterpret_cast<const uint8_t*>(presented_.data());
  presentedStride_ = width * kPresentedBytesPerPixel;
  presentedWidth_ = width;
  presentedHeight_ = height;
  if (window_) window_->PresentedPixelsChanged();
}

// Shows the caller's pixels without copying; the keeper holds them alive until the next
// presentation or the view's end. With no keeper nothing guarantees their lifetime, so they are
// copied instead.
void View::PresentKept(std::shared_ptr<const void> keeper, const uint8_t* pixels, int32_t stride, int32_t width,
                       int32_t height) {
  if (!keeper || !PresentableImage(pixels, stride, width, height)) {
    PresentImage(pixels, stride, width, height);
    return;
  }
  std::vector<uint32_t>().swap(presented_);
  presentedKeeper_ = std::move(keeper);
  presentedPixels_ = pixels;
  presentedStride_ = stride;
  presentedWidth_ = width;
  presentedHeight_ = height;
  if (window_) window_->PresentedPixelsChanged();
}

// The painter's transformation for a view: base coordinates to Qt's
// (top-left, y down) window coordinates, then the device scale.
static QTransform PainterTransform(const View* v, double windowHeight, double ratio) {
  // Base y runs up and Qt's runs down, so y is taken from the window's height. With height 400,
  // ratio 2 and a plain view, y = 100 goes to 2 × (400 - 100) = 600.
  const Axes a = LocalToBase(v);
  return QTransform(ratio * a.sx, 0, 0, -ratio * a.sy, ratio * a.tx, ratio * (windowHeight - a.ty));
}

void View::DisplayIn(GraphicsContext& context) {
  if (hidden_) return;
  QPainter* p = context.Host()->painter;
  const double ratio = context.BackingScale();
  const double h = window_ ? window_->ContentRect().size.height : frame_.size.height;
  p->save();
  // Set outright, not combined, as the mapping already includes all ancestors.
  p->setTransform(PainterTransform(this, h, ratio));
  if (masksToBounds_ || superview_) {
    // Views draw inside their bounds.
    p->setClipRect(QRectF(bounds_.origin.x, bounds_.origin.y, bounds_.size.width, bounds_.size.height),
                   Qt::IntersectClip);
  }
  if (layerBackground_) {
    const Color c = Color::FromARGB(layerBackground_);
    p->fillRect(QRectF(bounds_.origin.x, bounds_.origin.y, bounds_.size.width, bounds_.size.height),
                QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)));
  }
  // The window repaints its whole surface from a cleared one: a view that
  // asked for a part only still draws all of itself, or the rest is lost.
  DrawRect(bounds_);
  if (presentedPixels_) {
    // Device pixels, shown 1:1 from the view's top left.
    const QImage img(presentedPixels_, presentedWidth_, presentedHeight_, presentedStride_,
                     QImage::Format_ARGB32_Premultiplied);
    // The visual top is the low y edge in a flipped view and the high one otherwise.
    const QPointF topLeft = p->transform().map(QPointF(bounds_.origin.x, IsFlipped() ? bounds_.origin.y
                                                                                     : bounds_.origin.y + bounds_.size.height));
    p->save();
    // Without the reset the view's scale and flip would apply to the image; rounding keeps its
    // pixels on whole device pixels. The clip stays in force.
    p->resetTransform();
    p->drawImage(QPointF(std::round(topLeft.x()), std::round(topLeft.y())), img);
    p->restore();
  }
  if (borderWidth_ > 0 && borderColor_) {
    const Color c = Color::FromARGB(borderColor_);
    QPen pen(QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)));
    pen.setWidthF(borderWidth_);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // A pen covers half its width on either side of its line, so the line is inset by half: width
    // 2 on a side of 100 gives a line from 1 to 99, and the border fills 0 to 100, inside the
    // clip.
    const double half = borderWidth_ / 2;
    p->drawRect(QRectF(bounds_.origin.x + half, bounds_.origin.y + half, bounds_.size.width - borderWidth_,
                       bounds_.size.height - borderWidth_));
  }
  needsDisplay_ = false;
  dirty_ = {};
  const auto children = subviews_;
  // A clip view shows its document only through its bounds: the subtree
  // draws inside its clip, pixels presented by views in it included.
  if (dynamic_cast<const ClipView*>(this)) {
    // Drawn before the restore, so this clip still holds and the subviews' own clips intersect
    // with it.
    for (const auto& s : children) s->DisplayIn(context);
    p->restore();
    return;
  }
  // Other views drop their clip first, so a subview may draw past its parent's bounds, though not
  // past its own.
  p->restore();
  for (const auto& s : children) s->DisplayIn(context);
}

bool View::LockFocus() {
  // Focus doesn't nest: a second call fails until UnlockFocus. A view without a window host has no
  // surface to draw on.
  if (focus_ || !window_ || !window_->Host()) return false;
  auto* host = new PainterHost;
  QImage& surface = window_->Host()->surface;
  // The surface may not have been painted yet, so the window draws it first and the new drawing
  // lands on top of the full contents.
  if (surface.isNull()) window_->DrawSurface();
  if (surface.isNull()) {
    delete host;
    return false;
  }
  // What it draws shows from the surface until the window displays again.
  window_->Host()->keepSurface = true;
  // The painter and its host are owned by this view and live until UnlockFocus, so each successful
  // lock needs its unlock.
  host->painter = new QPainter(&surface);
  host->painter->setTransform(PainterTransform(this, window_->ContentRect().size.height, BackingScaleFactor()));
  focus_ = new GraphicsContext(host, true, BackingScaleFactor());
  return true;
}

void View::UnlockFocus() {
  if (!focus_) return;
  // The host is fetched before the context that leads to it is deleted. The painter must end
  // before the repaint below, which needs the surface free of an active painter.
  PainterHost* host = focus_->Host();
  delete focus_;
  focus_ = nullptr;
  host->painter->end();
  delete host->painter;
  delete host;
  // Presented at once.
  if (window_ && window_->Host()) window_->Host()->repaint();
}

}  // namespace pk
