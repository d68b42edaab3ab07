// Scroll views (a clip view showing part of a document view, with
// scrollers) and split views (panes side by side or stacked, dividers
// dragged within the delegate's limits).
#pragma once

#include <string>
#include <vector>

#include "pk/Api.h"
#include "pk/Controls.h"
#include "pk/View.h"

namespace pk {

// Shows its document view through its bounds; flipped when the document
// view is. Its bounds origin is the document point at its origin.
class PK_API ClipView : public View {
 public:
  explicit ClipView(Rect frame = {});
  View* DocumentView() const { return document_.get(); }
  void SetDocumentView(View* view);
  bool IsFlipped() const override;
  // Keeps the origin inside the document (none beyond its far edges).
  Point ConstrainScrollPoint(Point proposed) const;
  void ScrollToPoint(Point origin);
  Rect DocumentRect() const;
  Rect DocumentVisibleRect() const { return Bounds(); }

 protected:
  ~ClipView() override;

 private:
  ui::Ref<View> document_;
};

class PK_API ScrollView : public View {
 public:
  explicit ScrollView(Rect frame = {});
  ClipView* ContentView() const { return clip_.get(); }
  View* DocumentView() const { return clip_->DocumentView(); }
  // A flipped document starts at its top; an unflipped one at its bottom.
  void SetDocumentView(View* view);
  bool HasVerticalScroller() const { return hasVertical_; }
  void SetHasVerticalScroller(bool on);
  bool HasHorizontalScroller() const { return hasHorizontal_; }
  void SetHasHorizontalScroller(bool on);
  Scroller* VerticalScroller() const { return vertical_.get(); }
  Scroller* HorizontalScroller() const { return horizontal_.get(); }
  // Replaces a scroller (a subclass's); null keeps the current one.
  void SetVerticalScroller(Scroller* scroller);
  void SetHorizontalScroller(Scroller* scroller);
  Size ContentSize() const;
  double LineScroll() const { return lineScroll_; }
  void SetLineScroll(double points) { lineScroll_ = points; }
  // Moves the clip view to show the document point at its origin.
  void ScrollPoint(Point documentPoint);
  void ScrollToBeginningOfDocument();
  void ScrollToEndOfDocument();
  // The scrollers follow the clip view's bounds and the document's size.
  void ReflectScrolledClipView();
  void Tile();

  void ScrollWheel(const Event& e) override;
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;
  bool RespondsToAction(const ui::Selector& action) const override;
  // A scroller's action.
  void ScrollerMoved(Scroller* scroller);

 protected:
  ~ScrollView() override;

 private:
  void Observe();
  ui::Ref<ClipView> clip_;
  ui::Ref<Scroller> vertical_;
  ui::Ref<Scroller> horizontal_;
  bool hasVertical_ = false;
  bool hasHorizontal_ = false;
  double lineScroll_ = 10;
  uint64_t boundsToken_ = 0;
  uint64_t frameToken_ = 0;
};

class SplitView;
// What a split view asks its delegate (not held). Every call has AppKit's
// default answer.
class PK_API SplitViewDelegate {
 public:
  virtual ~SplitViewDelegate();
  virtual bool SplitViewCanCollapseSubview(SplitView*, View*) { return false; }
  // Asked on a double click on a divider, for a subview that may collapse.
  virtual bool SplitViewShouldCollapseSubviewForDoubleClickOnDivider(SplitView*, View*, int) { return false; }
  virtual double SplitViewConstrainMinCoordinate(SplitView*, double proposed, int) { return proposed; }
  virtual double SplitViewConstrainMaxCoordinate(SplitView*, double proposed, int) { return proposed; }
  virtual double SplitViewConstrainSplitPosition(SplitView*, double proposed, int) { return proposed; }
  virtual bool SplitViewShouldAdjustSizeOfSubview(SplitView*, View*) { return true; }
  virtual bool SplitViewShouldHideDividerAtIndex(SplitView*, int) { return false; }
  virtual void SplitViewWillResizeSubviews(SplitView*) {}
  virtual void SplitViewDidResizeSubviews(SplitView*) {}
};

enum class SplitViewDividerStyle { Thick = 1, Thin = 2, PaneSplitter = 3 };
inline constexpr const char* kSplitViewDidResizeSubviewsNotification = "NSSplitViewDidResizeSubviewsNotification";

class PK_API SplitView : public View {
 public:
  explicit SplitView(Rect frame = {});
  // Vertical: dividers are vertical, panes side by side.
  bool IsVertical() const { return vertical_; }
  void SetVertical(bool on);
  SplitViewDividerStyle DividerStyle() const { return style_; }
  void SetDividerStyle(SplitViewDividerStyle style);
  double DividerThickness() const;
  SplitViewDelegate* Delegate() const { return delegate_; }
  void SetDelegate(SplitViewDelegate* delegate) { delegate_ = delegate; }
  bool IsFlipped() const override { return true; }

  // Lays the panes out along the split view, keeping their proportions
  // (panes the delegate wants kept keep their size while others take room).
  void AdjustSubviews();
  bool IsSubviewCollapsed(View* view) const;
  void SetSubviewCollapsed(View* view, bool collapsed);
  // A divider's position: the coordinate of its leading edge.
  double PositionOfDivider(int index) const;
  // Moves a divider within the delegate's minimum and maximum (the minimum
  // wins when they cross).
  void SetPositionOfDivider(double position, int index);
  int NumberOfDividers() const;
  Rect DividerRect(int index) const;
  bool IsDividerHidden(int index) const;
  // What a double click on the divider does: collapses the pane the
  // delegate allows, before else after it.
  void DoubleClickOnDivider(int index);

  void MouseDown(const Event& e) override;
  void MouseDragged(const Event& e) override;
  void MouseUp(const Event& e) override;
  void DrawRect(const Rect& dirty) override;
  // The divider's look (a subclass's hook).
  virtual void DrawDividerInRect(Rect rect);

 protected:
  ~SplitView() override;

 private:
  double Along(const Rect& r) const { return vertical_ ? r.size.width : r.size.height; }
  double Start(const Rect& r) const { return vertical_ ? r.origin.x : r.origin.y; }
  double Length() const { return Along(Bounds()); }
  double ClampedPosition(double proposed, int index);
  void Place(const std::vector<double>& sizes);
  std::vector<double> Sizes() const;
  bool vertical_ = false;
  SplitViewDividerStyle style_ = SplitViewDividerStyle::Thick;
  SplitViewDelegate* delegate_ = nullptr;
  std::vector<View*> collapsed_;
  int dragging_ = -1;
  double dragOffset_ = 0;
};

}  // namespace pk
