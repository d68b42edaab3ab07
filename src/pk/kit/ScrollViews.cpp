/*
 * Lays out and drives two container views: a scroll view around one document, and a split view
 * with movable dividers. Wheel turns, scroller actions and page commands end in
 * ClipView::ScrollToPoint, which limits the origin to the document; the clip view's bounds
 * notification then brings the scrollers up to date. In the split view, changes compute a list of
 * pane lengths and hand it to Place, which alone sets the frames. Pane lengths are not stored
 * apart from those frames, so the order of reading them, changing the collapsed list and placing
 * matters.
 */
#include <algorithm>
#include <cmath>

#include "KitInternal.h"
#include "pk/NotificationCenter.h"
#include "pk/ScrollViews.h"
#include "pk/Window.h"

namespace pk {

// ---- ClipView ----

ClipView::ClipView(Rect frame) : View(frame) {}
ClipView::~ClipView() = default;

bool ClipView::IsFlipped() const { return document_ ? document_->IsFlipped() : false; }

// The old document leaves the view tree before its reference is replaced. Setting the same view
// again returns early and so keeps the scroll position.
void ClipView::SetDocumentView(View* view) {
  if (document_.get() == view) return;
  if (document_) document_->RemoveFromSuperview();
  document_ = ui::Ref<View>(view);
  if (view) {
    view->SetFrameOrigin({0, 0});
    AddSubview(view);
  }
  SetBoundsOrigin({0, 0});
}

Rect ClipView::DocumentRect() const { return document_ ? document_->Frame() : Rect{}; }

// With a document 1000 high at origin 0 and 400 visible, y may run from 0 to 600. With a document
// only 300 high the upper limit would be -100; it is raised to the lower one, so a small document
// stays at its origin and std::clamp gets a valid range. A value that is not finite goes to the
// lower limit.
Point ClipView::ConstrainScrollPoint(Point p) const {
  const Rect d = DocumentRect();
  const Size s = Bounds().size;
  auto clamp = [](double v, double lo, double hi) {
    if (!std::isfinite(v)) return lo;
    return std::clamp(v, lo, std::max(lo, hi));
  };
  return {clamp(p.x, d.origin.x, d.origin.x + d.size.width - s.width),
          clamp(p.y, d.origin.y, d.origin.y + d.size.height - s.height)};
}

void ClipView::ScrollToPoint(Point origin) { SetBoundsOrigin(ConstrainScrollPoint(origin)); }

// ---- ScrollView ----

ScrollView::ScrollView(Rect frame) : View(frame) {
  // The clip view has to exist before Observe, which registers on its address.
  clip_ = ui::Ref<ClipView>::Adopt(new ClipView({{0, 0}, frame.size}));
  AddSubview(clip_.get());
  Observe();
}

// Both callbacks capture this, so they must be gone before the scroll view is.
ScrollView::~ScrollView() {
  NotificationCenter::Default().RemoveObserver(boundsToken_);
  NotificationCenter::Default().RemoveObserver(frameToken_);
}

void ScrollView::Observe() {
  // Dropping the earlier registration first keeps a repeated call from leaving two observers.
  NotificationCenter::Default().RemoveObserver(boundsToken_);
  // The scrollers follow the clip view however it moves.
  boundsToken_ = NotificationCenter::Default().AddObserver(kViewBoundsDidChangeNotification, clip_.get(),
                                                           [this](const Notification&) { ReflectScrolledClipView(); });
}

void ScrollView::SetDocumentView(View* view) {
  // The observer on the old document goes before the document is swapped. The token is cleared as
  // well, because with a null view no new one replaces it.
  NotificationCenter::Default().RemoveObserver(frameToken_);
  frameToken_ = 0;
  clip_->SetDocumentView(view);
  if (view) {
    frameToken_ = NotificationCenter::Default().AddObserver(kViewFrameDidChangeNotification, view,
                                                            [this](const Notification&) { ReflectScrolledClipView(); });
  }
  Tile();
  // Flipped documents start at their top; unflipped ones at their bottom,
  // which is their origin.
  ScrollToBeginningOfDocument();
  if (view && !view->IsFlipped()) clip_->ScrollToPoint(view->Frame().origin);
}

namespace {
ui::Ref<Scroller> MakeScroller(ScrollView* owner) {
  auto s = ui::Ref<Scroller>::Adopt(new Scroller({{0, 0}, {Scroller::kWidth, Scroller::kWidth * 2}}));
  s->SetTarget(owner);
  // The scroller reaches this view by the action's name alone, so the same text has to stand in
  // both scroller setters, RespondsToAction and TryToPerform.
  s->SetAction(ui::Selector("_scrollerMoved:"));
  return s;
}
}  // namespace

// Turning the scroller off keeps the object: Tile only takes it out of the view tree, and turning
// it on again reuses it with its settings.
void ScrollView::SetHasVerticalScroller(bool on) {
  hasVertical_ = on;
  if (on && !vertical_) vertical_ = MakeScroller(this);
  Tile();
}
void ScrollView::SetHasHorizontalScroller(bool on) {
  hasHorizontal_ = on;
  if (on && !horizontal_) horizontal_ = MakeScroller(this);
  Tile();
}
// Only the object is replaced, not the on/off flag. A scroller handed over while the flag is off
// is kept, and Tile adds it once the flag is set.
void ScrollView::SetVerticalScroller(Scroller* s) {
  if (!s) return;
  if (vertical_) vertical_->RemoveFromSuperview();
  vertical_ = ui::Ref<Scroller>(s);
  s->SetTarget(this);
  s->SetAction(ui::Selector("_scrollerMoved:"));
  Tile();
}
void ScrollView::SetHorizontalScroller(Scroller* s) {
  if (!s) return;
  if (horizontal_) horizontal_->RemoveFromSuperview();
  horizontal_ = ui::Ref<Scroller>(s);
  s->SetTarget(this);
  s->SetAction(ui::Selector("_scrollerMoved:"));
  Tile();
}

// The flags decide, not whether a scroller object exists. The floor of 0 covers a view narrower or
// lower than a scroller.
Size ScrollView::ContentSize() const {
  const Size s = Bounds().size;
  return {std::max(0.0, s.width - (hasVertical_ ? Scroller::kWidth : 0)),
          std::max(0.0, s.height - (hasHorizontal_ ? Scroller::kWidth : 0))};
}

void ScrollView::Tile() {
  const Rect b = Bounds();
  const Size content = ContentSize();
  // The scroll view is not flipped: the horizontal scroller runs along the
  // bottom, the vertical one down the right.
  const double bottom = hasHorizontal_ ? Scroller::kWidth : 0;
  clip_->SetFrame({{b.origin.x, b.origin.y + bottom}, content});
  // A new clip size moves the scroll limits. If a document 1000 high is scrolled to 600 and the
  // visible height grows from 400 to 600, the limit drops to 400 and the origin must follow.
  clip_->SetBoundsOrigin(clip_->ConstrainScrollPoint(clip_->Bounds().origin));
  if (vertical_) {
    if (hasVertical_) {
      vertical_->SetFrame({{b.origin.x + content.width, b.origin.y + bottom}, {Scroller::kWidth, content.height}});
      if (vertical_->Superview() != this) AddSubview(vertical_.get());
    } else if (vertical_->Superview()) {
      vertical_->RemoveFromSuperview();
    }
  }
  if (horizontal_) {
    if (hasHorizontal_) {
      horizontal_->SetFrame({b.origin, {content.width, Scroller::kWidth}});
      if (horizontal_->Superview() != this) AddSubview(horizontal_.get());
    } else if (horizontal_->Superview()) {
      horizontal_->RemoveFromSuperview();
    }
  }
  // Called directly because the visible size may have changed while the bounds origin stayed put,
  // and a scroller just made has no values yet.
  ReflectScrolledClipView();
}

// Turns the visible part into knob size and position. With a document 1000 high, 400 visible and
// the origin at 150, the knob covers 0.4 and the value is 150 / 600 = 0.25; for an unflipped
// document the vertical value becomes 0.75.
void ScrollView::ReflectScrolledClipView() {
  const Rect d = clip_->DocumentRect();
  const Rect v = clip_->Bounds();
  // A document no larger than the view (or empty) gives a full knob.
  auto reflect = [](Scroller* s, double docStart, double docLength, double visStart, double visLength, bool fromEnd) {
    if (!s) return;
    const double spare = docLength - visLength;
    // Written as negated comparisons so that NaN lengths also end here and do not reach the
    // divisions.
    if (!(docLength > 0) || !(spare > 0) || !std::isfinite(spare)) {
      s->SetKnobProportion(1);
      s->SetScrollValue(0);
      s->SetEnabled(false);
      return;
    }
    s->SetEnabled(true);
    s->SetKnobProportion(visLength / docLength);
    double value = (visStart - docStart) / spare;
    if (fromEnd) value = 1 - value;
    s->SetScrollValue(value);
  };
  reflect(horizontal_.get(), d.origin.x, d.size.width, v.origin.x, v.size.width, false);
  // The vertical scroller's 0 is the top: for an unflipped document that
  // is its far end.
  reflect(vertical_.get(), d.origin.y, d.size.height, v.origin.y, v.size.height, !clip_->IsFlipped());
}

void ScrollView::ScrollPoint(Point documentPoint) { clip_->ScrollToPoint(documentPoint); }

void ScrollView::ScrollToBeginningOfDocument() {
  const Rect d = clip_->DocumentRect();
  // In an unflipped document the top is the largest y: 1000 high with 400 visible gives 600. For a
  // document shorter than the view this falls below the origin, and ScrollToPoint brings it back.
  const double top = clip_->IsFlipped() ? d.origin.y : d.origin.y + d.size.height - clip_->Bounds().size.height;
  clip_->ScrollToPoint({d.origin.x, top});
}
void ScrollView::ScrollToEndOfDocument() {
  const Rect d = clip_->DocumentRect();
  const double end = clip_->IsFlipped() ? d.origin.y + d.size.height - clip_->Bounds().size.height : d.origin.y;
  clip_->ScrollToPoint({d.origin.x, end});
}

void ScrollView::ScrollWheel(const Event& e) {
  if (!std::isfinite(e.deltaX) || !std::isfinite(e.deltaY) || !DocumentView()) return;
  Point o = clip_->Bounds().origin;
  // A turn away from the user (positive) shows what is above.
  o.x -= e.deltaX * lineScroll_;
  // With 10 per line and a delta of 1, an origin of 100 becomes 90 in a flipped document and 110
  // in an unflipped one; both move toward the top.
  o.y += (clip_->IsFlipped() ? -1 : 1) * e.deltaY * lineScroll_;
  clip_->ScrollToPoint(o);
}

// The names listed here must match the branches of TryToPerform.
bool ScrollView::RespondsToAction(const ui::Selector& a) const {
  return a.Name() == "_scrollerMoved:" || a.Name() == "scrollToBeginningOfDocument:" ||
         a.Name() == "scrollToEndOfDocument:" || a.Name() == "scrollPageUp:" || a.Name() == "scrollPageDown:" ||
         View::RespondsToAction(a);
}

bool ScrollView::TryToPerform(const ui::Selector& a, ui::Object* sender) {
  const std::string& n = a.Name();
  // A page is one line step short of the visible height, so some of the old content stays in
  // sight: 400 visible with a step of 10 moves 390.
  const double page = std::max(0.0, clip_->Bounds().size.height - lineScroll_);
  const double towardTop = clip_->IsFlipped() ? -1 : 1;
  if (n == "_scrollerMoved:") {
    if (auto* s = dynamic_cast<Scroller*>(sender)) ScrollerMoved(s);
  } else if (n == "scrollToBeginningOfDocument:") {
    ScrollToBeginningOfDocument();
  } else if (n == "scrollToEndOfDocument:") {
    ScrollToEndOfDocument();
  } else if (n == "scrollPageUp:") {
    const Point o = clip_->Bounds().origin;
    clip_->ScrollToPoint({o.x, o.y + towardTop * page});
  } else if (n == "scrollPageDown:") {
    const Point o = clip_->Bounds().origin;
    clip_->ScrollToPoint({o.x, o.y - towardTop * page});
  } else {
    return View::TryToPerform(a, sender);
  }
  // A recognised action counts as handled even if nothing moved, for instance when the sender is
  // not a Scroller.
  return true;
}

// The reverse of ReflectScrolledClipView. A scroller other than the vertical one is taken as the
// horizontal one.
void ScrollView::ScrollerMoved(Scroller* s) {
  const Rect d = clip_->DocumentRect();
  const Rect v = clip_->Bounds();
  Point o = v.origin;
  const bool vertical = s == vertical_.get();
  const double pageStep = vertical ? std::max(0.0, v.size.height - lineScroll_) : std::max(0.0, v.size.width - lineScroll_);
  switch (s->HitPart()) {
    case ScrollerPart::Knob:
    case ScrollerPart::KnobSlot: {
      if (vertical) {
        const double spare = d.size.height - v.size.height;
        // With 600 to spare, a value of 0.25 gives an origin 150 past the document's start when
        // flipped and 450 when not.
        const double value = clip_->IsFlipped() ? s->ScrollValue() : 1 - s->ScrollValue();
        o.y = d.origin.y + value * std::max(0.0, spare);
      } else {
        o.x = d.origin.x + s->ScrollValue() * std::max(0.0, d.size.width - v.size.width);
      }
      break;
    }
    case ScrollerPart::DecrementPage:
    case ScrollerPart::IncrementPage: {
      // Decrement moves toward the start (the top, the left).
      const double sign = s->HitPart() == ScrollerPart::DecrementPage ? -1 : 1;
      if (vertical)
        o.y += (clip_->IsFlipped() ? sign : -sign) * pageStep;
      else
        o.x += sign * pageStep;
      break;
    }
    // Other parts leave the position alone.
    default: return;
  }
  clip_->ScrollToPoint(o);
}

// ---- SplitView ----

SplitViewDelegate::~SplitViewDelegate() = default;

SplitView::SplitView(Rect frame) : View(frame) {}
SplitView::~SplitView() = default;

void SplitView::SetVertical(bool on) {
  vertical_ = on;
  AdjustSubviews();
}
void SplitView::SetDividerStyle(SplitViewDividerStyle style) {
  style_ = style;
  AdjustSubviews();
}
double SplitView::DividerThickness() const {
  switch (style_) {
    case SplitViewDividerStyle::Thin: return 1;
    case SplitViewDividerStyle::PaneSplitter: return 10;
    case SplitViewDividerStyle::Thick: break;
  }
  return 9;
}

// The floor matters for a view with no panes, where the count would be -1.
int SplitView::NumberOfDividers() const { return std::max(0, int(Subviews().size()) - 1); }

bool SplitView::IsSubviewCollapsed(View* view) const {
  return std::find(collapsed_.begin(), collapsed_.end(), view) != collapsed_.end();
}

// The delegate is asked afresh each time. Its answer must hold through a layout pass, since
// AdjustSubviews subtracts the dividers' room and Place asks again when it lays them out.
bool SplitView::IsDividerHidden(int index) const {
  return delegate_ && delegate_->SplitViewShouldHideDividerAtIndex(const_cast<SplitView*>(this), index);
}

// Lengths run along the split direction. A collapsed pane counts as 0 whatever its frame says.
std::vector<double> SplitView::Sizes() const {
  std::vector<double> sizes;
  for (const auto& s : Subviews()) sizes.push_back(IsSubviewCollapsed(s.get()) ? 0 : Along(s->Frame()));
  return sizes;
}

// Needs one length per subview, in subview order. From 0, lengths 100 and 200 with a divider of 9
// put the panes at 0 and 109. A divider beside a collapsed pane still takes its room unless the
// delegate hides it.
void SplitView::Place(const std::vector<double>& sizes) {
  const auto& subs = Subviews();
  const Rect b = Bounds();
  double at = Start(b);
  for (size_t i = 0; i < subs.size(); ++i) {
    const bool collapsed = IsSubviewCollapsed(subs[i].get());
    const double len = collapsed ? 0 : std::max(0.0, sizes[i]);
    subs[i]->SetHidden(collapsed);
    if (vertical_)
      subs[i]->SetFrame({{at, b.origin.y}, {len, b.size.height}});
    else
      subs[i]->SetFrame({{b.origin.x, at}, {b.size.width, len}});
    at += len;
    if (i + 1 < subs.size()) at += IsDividerHidden(int(i)) ? 0 : DividerThickness();
  }
}

void SplitView::AdjustSubviews() {
  const auto& subs = Subviews();
  if (subs.empty()) return;
  if (delegate_) delegate_->SplitViewWillResizeSubviews(this);
  double dividers = 0;
  for (int i = 0; i < NumberOfDividers(); ++i) dividers += IsDividerHidden(i) ? 0 : DividerThickness();
  const double room = std::max(0.0, Length() - dividers);
  // Read after the delegate's call, so frames it changes there are taken into account.
  std::vector<double> sizes = Sizes();
  double total = 0;
  for (double s : sizes) total += s;
  // Panes the delegate keeps hold their size; the others share what is
  // left in proportion (evenly when they have no size yet).
  std::vector<bool> flexible(subs.size(), true);
  double fixed = 0, flexTotal = 0;
  int flexCount = 0;
  for (size_t i = 0; i < subs.size(); ++i) {
    // A collapsed pane is neither fixed nor flexible: it keeps length 0 and takes no share.
    if (IsSubviewCollapsed(subs[i].get())) {
      flexible[i] = false;
      continue;
    }
    if (delegate_ && !delegate_->SplitViewShouldAdjustSizeOfSubview(this, subs[i].get())) {
      flexible[i] = false;
      fixed += sizes[i];
    } else {
      flexTotal += sizes[i];
      ++flexCount;
    }
  }
  if (flexCount == 0) {
    // Nothing may give: every open pane scales.
    for (size_t i = 0; i < subs.size(); ++i)
      if (!IsSubviewCollapsed(subs[i].get())) flexible[i] = true, flexTotal += sizes[i], ++flexCount;
    // The panes counted as fixed are flexible now, so their room must go back into the spare. If
    // all panes are collapsed, flexCount stays 0, but then the loop below skips each one and does
    // not divide by it.
    fixed = 0;
  }
  const double spare = std::max(0.0, room - fixed);
  for (size_t i = 0; i < subs.size(); ++i) {
    if (!flexible[i]) continue;
    // With 300 to share, panes of 50 and 100 become 100 and 200. If the first were fixed at 50,
    // the second would get 250.
    sizes[i] = flexTotal > 0 ? sizes[i] * spare / flexTotal : spare / flexCount;
  }
  // Here the spare was 0, so flexible panes already have no length. Fixed panes totalling 400 in a
  // room of 300 are scaled by 0.75.
  if (fixed > room) {
    // Fixed panes larger than the view shrink too, never below 0.
    const double scale = fixed > 0 ? room / fixed : 0;
    for (size_t i = 0; i < subs.size(); ++i)
      if (!flexible[i]) sizes[i] *= scale;
  }
  (void)total;
  Place(sizes);
  if (delegate_) delegate_->SplitViewDidResizeSubviews(this);
  NotificationCenter::Default().Post(kSplitViewDidResizeSubviewsNotification, this);
  SetNeedsDisplay(true);
}

// Ignores views that are not direct subviews and calls that change nothing. Collapsing the first
// of 100 and 200 gives 0 and 300; opening it again gives 150 and 150, as the earlier length is not
// remembered.
void SplitView::SetSubviewCollapsed(View* view, bool collapsed) {
  if (!view || view->Superview() != this || collapsed == IsSubviewCollapsed(view)) return;
  const auto& subs = Subviews();
  // Must come before collapsed_ changes: once the pane is listed there its length reads as 0 and
  // the neighbour would gain nothing.
  std::vector<double> sizes = Sizes();
  const size_t i = size_t(std::find_if(subs.begin(), subs.end(), [&](const auto& r) { return r.get() == view; }) -
                          subs.begin());
  // The neighbour takes or gives the room.
  const size_t other = i + 1 < subs.size() ? i + 1 : (i > 0 ? i - 1 : i);
  if (collapsed) {
    collapsed_.push_back(view);
    if (other != i) sizes[other] += sizes[i];
    sizes[i] = 0;
  } else {
    collapsed_.erase(std::remove(collapsed_.begin(), collapsed_.end(), view), collapsed_.end());
    const double give = other != i ? sizes[other] / 2 : Length();
    sizes[i] = give;
    if (other != i) sizes[other] -= give;
  }
  Place(sizes);
  if (delegate_) delegate_->SplitViewDidResizeSubviews(this);
  NotificationCenter::Default().Post(kSplitViewDidResizeSubviewsNotification, this);
}

// A divider's position is the end of the pane before it, or that pane's start while it is
// collapsed. An index without a divider gives 0.
double SplitView::PositionOfDivider(int index) const {
  const auto& subs = Subviews();
  if (index < 0 || index + 1 >= int(subs.size())) return 0;
  const Rect f = subs[size_t(index)]->Frame();
  return Start(f) + (IsSubviewCollapsed(subs[size_t(index)].get()) ? 0 : Along(f));
}

Rect SplitView::DividerRect(int index) const {
  // The empty rectangle keeps a hidden divider from being drawn or hit, as DrawRect and MouseDown
  // skip it.
  if (index < 0 || index >= NumberOfDividers() || IsDividerHidden(index)) return {};
  const Rect b = Bounds();
  const double at = PositionOfDivider(index);
  return vertical_ ? Rect{{at, b.origin.y}, {DividerThickness(), b.size.height}}
                   : Rect{{b.origin.x, at}, {b.size.width, DividerThickness()}};
}

// The index must already be checked. For panes of 100 and 200 from 0 with a divider of 9, the
// range is 0 to 109 + 200 - 9 = 300.
double SplitView::ClampedPosition(double proposed, int index) {
  const auto& subs = Subviews();
  // Between the start of the pane before and the end of the pane after.
  const double lo = Start(subs[size_t(index)]->Frame());
  const Rect next = subs[size_t(index) + 1]->Frame();
  const double hi = std::max(lo, Start(next) + (IsSubviewCollapsed(subs[size_t(index) + 1].get()) ? 0 : Along(next)) -
                                     DividerThickness());
  double minimum = lo, maximum = hi;
  if (delegate_) {
    minimum = delegate_->SplitViewConstrainMinCoordinate(this, lo, index);
    maximum = delegate_->SplitViewConstrainMaxCoordinate(this, hi, index);
    proposed = delegate_->SplitViewConstrainSplitPosition(this, proposed, index);
  }
  // Delegate results that are not finite are dropped: the divider stays where it is, or the plain
  // limits apply.
  if (!std::isfinite(proposed)) proposed = PositionOfDivider(index);
  if (!std::isfinite(minimum)) minimum = lo;
  if (!std::isfinite(maximum)) maximum = hi;
  // Where the limits cross, the minimum wins.
  double p = std::min(proposed, maximum);
  // With a minimum of 200 and a maximum of 150, a proposal of 170 becomes 150 and then 200. The
  // last clamp holds even the delegate's limits inside the two panes.
  p = std::max(p, minimum);
  return std::clamp(p, lo, hi);
}

void SplitView::SetPositionOfDivider(double position, int index) {
  if (index < 0 || index >= NumberOfDividers()) return;
  const auto& subs = Subviews();
  const double p = ClampedPosition(position, index);
  std::vector<double> sizes = Sizes();
  View* before = subs[size_t(index)].get();
  View* after = subs[size_t(index) + 1].get();
  const double pairStart = Start(before->Frame());
  // Measured before the panes are taken off the collapsed list, since PositionOfDivider depends on
  // it. With panes of 100 and 200 and a divider of 9 the end is 309; moving to 150 gives 150 and
  // 150, so the sum is kept and other panes do not shift.
  const double pairEnd = PositionOfDivider(index) + DividerThickness() + sizes[size_t(index) + 1];
  // Moving a divider opens a collapsed pane beside it.
  collapsed_.erase(std::remove_if(collapsed_.begin(), collapsed_.end(), [&](View* v) { return v == before || v == after; }),
                   collapsed_.end());
  sizes[size_t(index)] = std::max(0.0, p - pairStart);
  sizes[size_t(index) + 1] = std::max(0.0, pairEnd - p - DividerThickness());
  Place(sizes);
  if (delegate_) delegate_->SplitViewDidResizeSubviews(this);
  NotificationCenter::Default().Post(kSplitViewDidResizeSubviewsNotification, this);
  SetNeedsDisplay(true);
}

// The pane before the divider is asked first, and the first one the delegate allows is toggled.
// The same two questions apply to opening a pane as to collapsing it.
void SplitView::DoubleClickOnDivider(int index) {
  if (index < 0 || index >= NumberOfDividers() || !delegate_) return;
  const auto& subs = Subviews();
  for (View* v : {subs[size_t(index)].get(), subs[size_t(index) + 1].get()}) {
    if (delegate_->SplitViewCanCollapseSubview(this, v) &&
        delegate_->SplitViewShouldCollapseSubviewForDoubleClickOnDivider(this, v, index)) {
      SetSubviewCollapsed(v, !IsSubviewCollapsed(v));
      return;
    }
  }
}

void SplitView::MouseDown(const Event& e) {
  // -1 means no drag. A double click leaves it so, and later drag events are ignored.
  dragging_ = -1;
  const Point p = ConvertPointFromView(e.locationInWindow, nullptr);
  for (int i = 0; i < NumberOfDividers(); ++i) {
    const Rect r = DividerRect(i);
    if (r.size.width <= 0 || r.size.height <= 0 || !PointInRect(p, r)) continue;
    if (e.clickCount >= 2) {
      DoubleClickOnDivider(i);
      return;
    }
    dragging_ = i;
    // Keeps the divider from jumping to the pointer: pressed at 104 on a divider at 100, the
    // offset is 4, and dragging to 154 proposes 150.
    dragOffset_ = (vertical_ ? p.x : p.y) - PositionOfDivider(i);
    return;
  }
}
void SplitView::MouseDragged(const Event& e) {
  // Checked against the count again because panes may have been removed since the press.
  if (dragging_ < 0 || dragging_ >= NumberOfDividers()) return;
  const Point p = ConvertPointFromView(e.locationInWindow, nullptr);
  SetPositionOfDivider((vertical_ ? p.x : p.y) - dragOffset_, dragging_);
}
void SplitView::MouseUp(const Event&) { dragging_ = -1; }

void SplitView::DrawDividerInRect(Rect rect) {
  GraphicsContext* c = GraphicsContext::Current();
  if (!c) return;
  c->SetFillColor({0.80, 0.80, 0.80, 1});
  c->FillRect(rect);
  if (style_ != SplitViewDividerStyle::Thin) {
    c->SetFillColor({0.5, 0.5, 0.5, 1});
    // The thicker styles get a square of 3 by 3 in the middle: across a divider 9 wide at 100, it
    // runs from 103 to 106.
    const double cx = rect.origin.x + rect.size.width / 2, cy = rect.origin.y + rect.size.height / 2;
    c->FillRect({{cx - 1.5, cy - 1.5}, {3, 3}});
  }
}
void SplitView::DrawRect(const Rect&) {
  for (int i = 0; i < NumberOfDividers(); ++i) {
    const Rect r = DividerRect(i);
    if (r.size.width > 0 && r.size.height > 0) DrawDividerInRect(r);
  }
}

}  // namespace pk
