// The part of a page layout that every layout does alike: the document and
// its events, the page nodes and drawing, focus, zoom, the mappings between
// viewport pixels and page space, scrolling, drag panning and the visibility
// pass over a layout's candidate pages.
//
// A layout derives from LayoutBase<itself> and supplies, in its own class:
//   void UpdateLayout();                 // page infos and its extent
//   void Refresh();                      // what follows a layout pass
//   SLSizeI Extent() const;              // the scrollable extent
//   PageSpan Candidates() const;         // pages that can be on screen
//   VisibilityPolicy Visibility() const; // how its visibility pass goes
//   FitRule Fit() const;                 // how its fit zooms measure
//   bool TurnPage(bool forward);         // at the end of a scroll (may do nothing)
//   int32_t GoToPrevPage(), GoToNextPage();
// and the constants kVisibleRangeNavigation, kKeepOnlyOnSamePage,
// kScrollNeedsRange, kQuietWithoutViewport, kWheelTurnsPages,
// kZoomAnchorsOnPage, kKeepAreaOnRotation, kFocusFollowsView.
// The class has no virtual functions: the service-object record must begin
// the object.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <vector>

#include "ZUVI/Page.h"
#include "bl/BLDocumentView.h"
#include "logger/Logger.h"
#include "pdview/LayoutPages.h"
#include "service-common/so_declare.h"
#include "support-proxy/typed-settings/Options.h"

namespace pdview {

namespace layout {
constexpr int kMargin = 6;
constexpr float kMinZoom = 0.01f;
constexpr float kMaxZoom = 64.0f;
constexpr float kScreenDpi = 96.0f;
constexpr int kLineDivisor = 10;
constexpr unsigned kNoPage = 0xFFFFFFFFu;
constexpr unsigned char kAlignBottom = 1;
constexpr unsigned char kAlignRight = 2;
constexpr unsigned char kKeepIfVisible = 4;
constexpr int kPriorityPrefetch = 0;
constexpr int kPriorityPartly = 1;
constexpr int kPriorityWhole = 2;
constexpr double kMaxWheelSteps = 1e9;
// The logger's level from which the bytes the page views hold are written
// after each visibility pass (the window checks read them).
constexpr LogSeverity kHeldLogLevel = 4;
}  // namespace layout

// The pages [first, last] a pass looks at; empty when first > last.
struct PageSpan {
  size_t first = 1, last = 0;
  bool Empty() const { return first > last; }
};

struct VisibilityPolicy {
  bool prefetch = true;      // half a viewport around the view gets nodes too
  bool priorities = true;    // page views get rendition priorities
  bool keepUnseen = false;   // the candidate keeps its node even out of view
  bool alwaysFireRange = false;
};

struct FitRule {
  PageSpan pages;
  float widthFactor = 1.0f;  // pages measured side by side
  int insetWidth = 14, insetHeight = 14;
  bool skipInEmptyView = false;
};

template <class Impl>
class LayoutBase : public SOImpl::CppBLLayoutBase<Impl> {
 public:
  LayoutBase()
      : counter_(std::make_shared<RenderCounter>([this](bool started) {
          if (started)
            SO_FIRE_EVENT(BLLayout, OnAnimationStarted);
          else
            SO_FIRE_EVENT(BLLayout, OnAnimationCompleted);
        })) {}
  ~LayoutBase() {
    documentSubscriptions_.Cleanup();
    ClearPageNodes();
    counter_->Detach();
  }

  int32_t Initialize(BLDocument* document, BLPageViewService* service) {
    if (!document || !service) return SOResult::kInvalidArgument;
    document_ = LPtr<BLDocument>(document);
    pageViews_ = LPtr<BLPageViewService>(service);
    Self().ReadArrangement();
    documentSubscriptions_ += document_->SubscribeEvent_OnPageContentChanged(
        [this](unsigned page, const SLRectF* rects, unsigned long count) {
          std::lock_guard lock(nodesMutex_);
          if (!rects) return;
          // A kept page's bitmap is stale too: it draws again when it comes near.
          for (PageNodeMap* map : {&nodes_, &kept_}) {
            const auto it = map->find(page);
            if (it != map->end()) it->second->View()->InvalidatePageSpaceRects(rects, count);
          }
        });
    documentSubscriptions_ += document_->SubscribeEvent_OnOCConfigChanged([this] {
      ClearPageNodes();
      OnChanged();
    });
    OnChanged();
    return SOResult::kOk;
  }

  int32_t ResizeView(const SLSizeI* size) {
    if (!size) return SOResult::kInvalidArgument;
    if (size->width == viewport_.width && size->height == viewport_.height) return SOResult::kOk;
    viewport_ = *size;
    SLPointI anchor{0, 0};
    if (const PageInfo* info = Info(focus_))
      anchor = SLPointI{ClampToInt32(int64_t(info->x) - scroll_.x), ClampToInt32(int64_t(info->y) - scroll_.y)};
    UpdateZoom(anchor);
    OnChanged();
    return SOResult::kOk;
  }

  int32_t ProcessScrollEvent(BLScrollBarType bar, BLScrollEvent action, int position) {
    ScrollStep(bar, action, position);
    return SOResult::kOk;
  }

  int32_t GetFocusPage(unsigned* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = focus_;
    return SOResult::kOk;
  }
  int32_t SetFocusPage(unsigned page) {
    if (page >= infos_.size()) return SOResult::kInvalidArgument;
    focus_ = page;
    SO_FIRE_EVENT(BLLayout, OnFocusPageChanged, page);
    return SOResult::kOk;
  }

  int32_t GoToPageRect(unsigned page, const SLRectF* rect, unsigned char flags) {
    if (page >= infos_.size()) return SOResult::kInvalidArgument;
    const unsigned old = focus_;
    focus_ = page;
    Self().EnterPage(page);
    SO_FIRE_EVENT(BLLayout, OnFocusPageChanged, page);
    const PageInfo& info = infos_[page];
    int64_t left, top, right, bottom;
    if (!rect) {
      left = int64_t(info.x) - layout::kMargin;
      top = int64_t(info.y) - layout::kMargin;
      right = int64_t(info.x) + info.width + layout::kMargin;
      bottom = int64_t(info.y) + info.height + layout::kMargin;
    } else {
      SLRectI r{0, 0, 0, 0};
      MapToView(info, rect, &r);
      left = int64_t(r.left) + scroll_.x;
      top = int64_t(r.top) + scroll_.y;
      right = int64_t(r.right) + scroll_.x;
      bottom = int64_t(r.bottom) + scroll_.y;
    }
    if ((flags & layout::kKeepIfVisible) && (!Impl::kKeepOnlyOnSamePage || old == page)) {
      const int64_t vl = scroll_.x, vt = scroll_.y, vr = vl + viewport_.width, vb = vt + viewport_.height;
      if (vl <= std::min(left, right) && std::max(left, right) <= vr && vt <= std::min(top, bottom) &&
          std::max(top, bottom) <= vb)
        return SOResult::kOk;
    }
    scroll_.x = ClampToInt32(AlignAxis(left, right, viewport_.width, flags & layout::kAlignRight));
    scroll_.y = ClampToInt32(AlignAxis(top, bottom, viewport_.height, flags & layout::kAlignBottom));
    UpdatePagesVisibility();
    UpdateScrolls();
    return SOResult::kOk;
  }

  int32_t GetVisibleRange(_BLPageRange* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = visible_;
    return SOResult::kOk;
  }
  int32_t IsUsingVisibleRangeNavigation(bool* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = Impl::kVisibleRangeNavigation;
    return SOResult::kOk;
  }

  int32_t GetPageAtPoint(const SLPointI* point, unsigned* out) {
    if (!point || !out) return SOResult::kInvalidArgument;
    *out = layout::kNoPage;
    const int64_t px = int64_t(scroll_.x) + point->x, py = int64_t(scroll_.y) + point->y;
    const PageSpan span = Self().Candidates();
    for (size_t i = span.first; !span.Empty() && i <= span.last && i < infos_.size(); ++i) {
      const PageInfo& p = infos_[i];
      const int64_t x0 = p.x, x1 = int64_t(p.x) + p.width, y0 = p.y, y1 = int64_t(p.y) + p.height;
      if (std::min(x0, x1) <= px && px < std::max(x0, x1) && std::min(y0, y1) <= py && py < std::max(y0, y1)) {
        *out = static_cast<unsigned>(i);
        break;
      }
    }
    return SOResult::kOk;
  }

  // A page that does not exist (no document, no pages, a stale index) maps
  // to empty results; a page that exists but is not laid out in this
  // layout's space maps to the layout's own answer for it.
  int32_t MapPointToPage(unsigned page, const SLPointI* point, SLPointF* out) {
    if (!point || !out) return SOResult::kInvalidArgument;
    *out = SLPointF{0, 0};
    const PageInfo* info = Self().Shown(page);
    SL::Matrix inverse;
    if (!info || !info->matrix.Invert(&inverse)) return SOResult::kOk;
    const SL::PointF local(float(int64_t(point->x) - info->x + scroll_.x), float(int64_t(point->y) - info->y + scroll_.y));
    *out = inverse.MapPoint(local);
    return SOResult::kOk;
  }
  int32_t MapPointToDevice(unsigned page, const SLPointF* point, SLPointI* out) {
    if (!point || !out) return SOResult::kInvalidArgument;
    *out = SLPointI{0, 0};
    if (Info(page) && !Self().Shown(page)) *out = SLPointI{-1, -1};
    const PageInfo* info = Self().Shown(page);
    if (!info) return SOResult::kOk;
    const SL::PointF p = info->matrix.MapPoint(SL::PointF(*point));
    *out = SLPointI{ClampToInt32(int64_t(SL::Math::Trunc(p.x)) + info->x - scroll_.x),
                    ClampToInt32(int64_t(SL::Math::Trunc(p.y)) + info->y - scroll_.y)};
    return SOResult::kOk;
  }
  int32_t MapRectToPage(unsigned page, const SLRectI* rect, SLRectF* out) {
    if (!rect || !out) return SOResult::kInvalidArgument;
    *out = SLRectF{0, 0, 0, 0};
    const PageInfo* info = Self().Shown(page);
    SL::Matrix inverse;
    if (!info || !info->matrix.Invert(&inverse)) return SOResult::kOk;
    const int64_t dx = int64_t(scroll_.x) - info->x, dy = int64_t(scroll_.y) - info->y;
    const SL::RectF local(float(rect->left + dx), float(rect->top + dy), float(rect->right + dx), float(rect->bottom + dy));
    *out = inverse.MapRect(local);
    return SOResult::kOk;
  }
  int32_t MapRectToDevice(unsigned page, const SLRectF* rect, SLRectI* out) {
    if (!rect || !out) return SOResult::kInvalidArgument;
    *out = SLRectI{0, 0, 0, 0};
    if (Info(page) && !Self().Shown(page)) *out = SLRectI{-1, -1, -1, -1};
    if (const PageInfo* info = Self().Shown(page)) MapToView(*info, rect, out);
    return SOResult::kOk;
  }

  int32_t ZoomTo(BLZoomType type, float factor, const SLPointI* anchorIn) {
    const SLPointI anchor = anchorIn ? *anchorIn
                                     : SLPointI{std::min(0, viewport_.width) + std::abs(viewport_.width / 2),
                                                std::min(0, viewport_.height) + std::abs(viewport_.height / 2)};
    if (type != zoomType_) {
      zoomType_ = type;
      UpdateZoom(anchor);
    }
    if (zoomType_ == kBLZoomCustom) {
      // NaN is not a factor: the zoom stays, and is announced as asked.
      const float clamped = std::isnan(factor) ? zoom_ : std::clamp(factor, layout::kMinZoom, layout::kMaxZoom);
      SetZoomValue(clamped, anchor);
    }
    return SOResult::kOk;
  }

  int32_t SetPagesRotation(PDRotate rotation) {
    if (rotation == rotation_) return SOResult::kOk;
    if constexpr (Impl::kKeepAreaOnRotation) {
      const SLRectI view{0, 0, viewport_.width, viewport_.height};
      SLRectF area{0, 0, 0, 0};
      MapRectToPage(focus_, &view, &area);
      const unsigned page = focus_;
      rotation_ = rotation;
      OnChanged();
      if (page < infos_.size()) GoToPageRect(page, &area, layout::kKeepIfVisible);
    } else {
      rotation_ = rotation;
      OnChanged();
    }
    return SOResult::kOk;
  }

  int32_t UpdatePages() {
    ClearPageNodes();
    Self().UpdateLayout();
    return SOResult::kOk;
  }

  int32_t Draw(GRenderTarget* target, unsigned char flags) {
    if (!target) return SOResult::kInvalidArgument;
    PageNodeMap snapshot;
    {
      std::lock_guard lock(nodesMutex_);
      snapshot = Self().DrawnNodes();
    }
    DrawNodes(snapshot, target, flags, scroll_,
              [this](unsigned page, GRenderTarget* t) { SO_FIRE_EVENT(BLLayout, OnDrawPageView, page, t); });
    return SOResult::kOk;
  }

  int32_t PointerPressed(const SLPointI* point) {
    if (!point) return SOResult::kInvalidArgument;
    if (!dragging_) {
      dragAnchor_ = SLPointI{ClampToInt32(int64_t(scroll_.x) + point->x), ClampToInt32(int64_t(scroll_.y) + point->y)};
      dragging_ = true;
    }
    return SOResult::kOk;
  }
  int32_t PointerMoved(const SLPointI* point) {
    if (!point) return SOResult::kInvalidArgument;
    if (dragging_) {
      SetScrollPos(kBLScrollBarHorizontal, int64_t(dragAnchor_.x) - point->x);
      SetScrollPos(kBLScrollBarVertical, int64_t(dragAnchor_.y) - point->y);
      dragAnchor_ = SLPointI{ClampToInt32(int64_t(scroll_.x) + point->x), ClampToInt32(int64_t(scroll_.y) + point->y)};
    }
    return SOResult::kOk;
  }
  int32_t PointerReleased(const SLPointI*) {
    dragging_ = false;
    return SOResult::kOk;
  }
  // Each step moves a tenth of the viewport (or turns the page, in the
  // layouts that turn); the loop stops at the first step that changes
  // nothing, so a huge delta never spins.
  int32_t PointerWheel(const SLPointI*, float delta) {
    if (!std::isfinite(delta)) return SOResult::kOk;
    const double steps = std::trunc(double(delta));
    const int64_t n = int64_t(std::min(std::abs(steps), layout::kMaxWheelSteps));
    for (int64_t i = 0; i < n; ++i) {
      bool changed;
      if constexpr (Impl::kWheelTurnsPages) {
        changed = ScrollStep(kBLScrollBarVertical, steps > 0 ? kBLScrollLineBack : kBLScrollLineForward, 0);
      } else {
        const int64_t step = viewport_.height / layout::kLineDivisor;
        changed = SetScrollPos(kBLScrollBarVertical, steps > 0 ? int64_t(scroll_.y) - step : int64_t(scroll_.y) + step);
      }
      if (!changed) break;
    }
    return SOResult::kOk;
  }

 protected:
  // Hooks with a default; a layout that does otherwise declares its own.
  void ReadArrangement() {}
  void EnterPage(unsigned) {}
  PageNodeMap DrawnNodes() const { return nodes_; }
  const PageInfo* Shown(unsigned page) const { return Info(page); }

  Impl& Self() { return static_cast<Impl&>(*this); }
  const Impl& Self() const { return static_cast<const Impl&>(*this); }
  const PageInfo* Info(unsigned page) const { return page < infos_.size() ? &infos_[page] : nullptr; }
  unsigned PageCount() const { return static_cast<unsigned>(infos_.size()); }
  PageSpan AllPages() const { return infos_.empty() ? PageSpan{} : PageSpan{0, infos_.size() - 1}; }

  void OnChanged() {
    Self().UpdateLayout();
    Self().Refresh();
  }

  // One page info per page of the document, at (0, 0).
  void BuildPageInfos() {
    infos_.clear();
    if (!document_) return;
    unsigned count = 0;
    document_->GetNumPages(&count);
    infos_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      _PDPageRec* raw = nullptr;
      PageInfo info;
      if (document_->GetPage(i, &raw) == 0 && raw) {
        const ZUVI::Page page(raw, true);
        info.matrix = page.GetPageToDevSpaceMatrix(zoom_, rotation_, layout::kScreenDpi);
        const SLSizeI s = PixelSizeOf(info.matrix.MapRect(page.GetPageBox()));
        info.width = s.width;
        info.height = s.height;
      }
      infos_.push_back(info);
    }
  }

  // Moves the scroll position into the extent, or centres a smaller
  // extent in the viewport; fires nothing.
  void NormaliseScroll() {
    const SLSizeI extent = Self().Extent();
    scroll_.x = NormaliseAxis(scroll_.x, extent.width, viewport_.width);
    scroll_.y = NormaliseAxis(scroll_.y, extent.height, viewport_.height);
  }

  SLRectI ViewRect() const {
    return SLRectI{scroll_.x, scroll_.y, ClampToInt32(int64_t(scroll_.x) + viewport_.width),
                   ClampToInt32(int64_t(scroll_.y) + viewport_.height)};
  }

  // Pages lie in order down the layout, a row holding at most two of them:
  // once two pages in a row start at or below the area, no later page can
  // reach into it.
  template <class F>
  void ForCandidatesNear(const SLRectI& area, F&& visit) const {
    const PageSpan span = Self().Candidates();
    if (span.Empty()) return;
    int below = 0;
    for (size_t i = span.first; i <= span.last && i < infos_.size(); ++i) {
      const SLRectI r = RectOf(infos_[i]);
      below = r.top >= area.bottom ? below + 1 : 0;
      if (below >= 2) break;
      visit(static_cast<unsigned>(i), r);
    }
  }

  // The area near the view: what is visible and, when the layout
  // prefetches, one viewport ahead in the direction of the last scroll
  // (down before any scroll). Pages there have nodes and are drawn; pages
  // that leave it stop drawing and keep their bitmaps within the budget.
  SLRectI NearArea(const SLRectI& visible, bool prefetch) {
    if (scroll_.y != lastScroll_.y || scroll_.x != lastScroll_.x) {
      const bool vertical = scroll_.y != lastScroll_.y;
      const int32_t delta = vertical ? scroll_.y - lastScroll_.y : scroll_.x - lastScroll_.x;
      ahead_ = vertical ? (delta > 0 ? Ahead::kDown : Ahead::kUp) : (delta > 0 ? Ahead::kRight : Ahead::kLeft);
      lastScroll_ = scroll_;
    }
    if (!prefetch) return visible;
    int64_t left = visible.left, top = visible.top, right = visible.right, bottom = visible.bottom;
    switch (ahead_) {
      case Ahead::kDown: bottom += viewport_.height; break;
      case Ahead::kUp: top -= viewport_.height; break;
      case Ahead::kRight: right += viewport_.width; break;
      case Ahead::kLeft: left -= viewport_.width; break;
    }
    return SLRectI{ClampToInt32(left), ClampToInt32(top), ClampToInt32(right), ClampToInt32(bottom)};
  }

  void UpdatePagesVisibility() {
    if (!document_) return;
    NormaliseScroll();
    const VisibilityPolicy policy = Self().Visibility();
    const SLRectI visible = ViewRect();
    const SLRectI near = NearArea(visible, policy.prefetch);
    PageNodeMap fresh;
    _BLPageRange range{layout::kNoPage, 0};
    ForCandidatesNear(near, [&](unsigned page, const SLRectI& r) {
      if (!policy.keepUnseen && !Overlaps(r, near)) return;
      auto node = FindOrCreatePageNode(page);
      if (!node) return;
      const bool seen = Overlaps(r, visible);
      if (seen || policy.keepUnseen) {
        range.first = std::min(range.first, page);
        range.last = std::max(range.last, page);
      }
      if (policy.priorities)
        node->View()->SetRenditionPriority(!seen                    ? layout::kPriorityPrefetch
                                           : Contains(visible, r) ? layout::kPriorityWhole
                                                                  : layout::kPriorityPartly);
      node->rect = r;
      SLRectI part = Intersection(near, r);
      part = SLRectI{part.left - r.left, part.top - r.top, part.right - r.left, part.bottom - r.top};
      node->View()->SetViewParams(&part, zoom_, rotation_);
      fresh.emplace(page, std::move(node));
    });
    {
      std::lock_guard lock(nodesMutex_);
      for (auto& [page, node] : nodes_) {
        if (fresh.count(page)) continue;
        node->View()->Suspend();
        kept_.emplace(page, std::move(node));
      }
      nodes_.swap(fresh);
      // Nodes that left the area and are not kept go while the lock is held.
      fresh.clear();
      TrimKept_NoLock(visible);
    }
    if (policy.alwaysFireRange || range.first != visible_.first || range.last != visible_.last) {
      visible_ = range;
      SO_FIRE_EVENT(BLLayout, OnVisibleRangeChanged, &visible_);
    }
    SO_FIRE_EVENT(BLLayout, OnDrawUpdated);
  }

  // The setting's budget for the bitmaps of every page view; a negative
  // value keeps nothing beyond the area near the view.
  static uint64_t BitmapBudget() {
    const int value = __TypeSettingOptions::Instance()->Graphics.PageBitmapBytes.Value();
    return value > 0 ? uint64_t(value) : 0;
  }

  static uint64_t BytesOf(const PageNode& node) {
    uint64_t bytes = 0;
    node.View()->GetBitmapBytes(&bytes);
    return bytes;
  }

  // Kept pages go, farthest from the view first, until the bitmaps of all
  // page views fit the budget; the pages near the view always stay. A kept
  // page without a bitmap keeps nothing worth its node.
  void TrimKept_NoLock(const SLRectI& visible) {
    uint64_t total = 0;
    for (const auto& [page, node] : nodes_) total += BytesOf(*node);
    struct Held {
      int64_t distance;
      unsigned page;
      uint64_t bytes;
    };
    std::vector<Held> order;
    order.reserve(kept_.size());
    for (auto it = kept_.begin(); it != kept_.end();) {
      const uint64_t bytes = BytesOf(*it->second);
      if (bytes == 0) {
        it = kept_.erase(it);
        continue;
      }
      total += bytes;
      order.push_back({DistanceFrom(visible, it->first), it->first, bytes});
      ++it;
    }
    const uint64_t budget = BitmapBudget();
    if (total > budget) {
      std::sort(order.begin(), order.end(), [](const Held& a, const Held& b) {
        return a.distance != b.distance ? a.distance > b.distance : a.page > b.page;
      });
      for (const Held& held : order) {
        if (total <= budget) break;
        kept_.erase(held.page);
        total -= std::min(total, held.bytes);
      }
    }
    if (Log::LoggerHolder<Log::ServiceProviderGetServiceStrategy>::Instance().Severity() >= layout::kHeldLogLevel)
      ORLO_LOG(layout::kHeldLogLevel) << L"Page views hold " << total << L" bytes of bitmaps for " << nodes_.size()
                                      << L" pages near the view and " << kept_.size() << L" kept, budget " << budget;
  }

  // The gap between the page and the visible area in the layout's space,
  // the larger of the two axes'; a page the layout no longer has is the
  // farthest of all.
  int64_t DistanceFrom(const SLRectI& visible, unsigned page) const {
    const PageInfo* info = Info(page);
    if (!info) return std::numeric_limits<int64_t>::max();
    const SLRectI r = RectOf(*info);
    const int64_t dy = std::max<int64_t>({0, int64_t(r.top) - visible.bottom, int64_t(visible.top) - r.bottom});
    const int64_t dx = std::max<int64_t>({0, int64_t(r.left) - visible.right, int64_t(visible.left) - r.right});
    return std::max(dx, dy);
  }

  // The candidate page with the largest visible area; ties go to the
  // lower index, and page 0 when none is in view.
  void UpdateFocusPage() {
    const SLRectI visible = ViewRect();
    unsigned candidate = 0;
    int64_t best = 0;
    ForCandidatesNear(visible, [&](unsigned page, const SLRectI& r) {
      const int64_t area = Area(Intersection(visible, r));
      if (area > best) {
        best = area;
        candidate = page;
      }
    });
    if (candidate != focus_) {
      focus_ = candidate;
      SO_FIRE_EVENT(BLLayout, OnFocusPageChanged, candidate);
    }
  }

  void UpdateScrolls() {
    if (Impl::kQuietWithoutViewport && (viewport_.width == 0 || viewport_.height == 0)) return;
    const SLSizeI extents = Self().Extent();
    for (BLScrollBarType bar : {kBLScrollBarHorizontal, kBLScrollBarVertical}) {
      const bool vertical = bar == kBLScrollBarVertical;
      const int32_t view = vertical ? viewport_.height : viewport_.width;
      const int32_t extent = vertical ? extents.height : extents.width;
      if (view < extent) {
        SO_FIRE_EVENT(BLLayout, OnScrollVisibilityChanged, bar, true);
        SO_FIRE_EVENT(BLLayout, OnScrollRangeChanged, bar, extent);
        SO_FIRE_EVENT(BLLayout, OnScrollSizeChanged, bar, view);
        SO_FIRE_EVENT(BLLayout, OnScrollPositionChanged, bar, vertical ? scroll_.y : scroll_.x);
      } else {
        SO_FIRE_EVENT(BLLayout, OnScrollVisibilityChanged, bar, false);
      }
    }
  }

  int64_t MaxScrollPos(BLScrollBarType bar) const {
    const SLSizeI extent = Self().Extent();
    return bar == kBLScrollBarVertical ? std::max<int64_t>(0, int64_t(extent.height) - viewport_.height)
                                       : std::max<int64_t>(0, int64_t(extent.width) - viewport_.width);
  }

  bool SetScrollPos(BLScrollBarType bar, int64_t position) {
    const int64_t largest = MaxScrollPos(bar);
    if (Impl::kScrollNeedsRange && largest == 0) return false;
    const int32_t clamped = ClampToInt32(std::clamp<int64_t>(position, 0, largest));
    int32_t& current = bar == kBLScrollBarVertical ? scroll_.y : scroll_.x;
    if (clamped == current) return false;
    current = clamped;
    UpdatePagesVisibility();
    if constexpr (Impl::kFocusFollowsView) UpdateFocusPage();
    SO_FIRE_EVENT(BLLayout, OnScrollPositionChanged, bar, clamped);
    return true;
  }

  // One scroll action; a forward or backward step that cannot move turns
  // the page in the layouts that turn. Whether anything changed.
  bool ScrollStep(BLScrollBarType bar, BLScrollEvent action, int position) {
    if (bar != kBLScrollBarHorizontal && bar != kBLScrollBarVertical) return false;
    const bool vertical = bar == kBLScrollBarVertical;
    const int64_t current = vertical ? scroll_.y : scroll_.x;
    const int64_t view = vertical ? viewport_.height : viewport_.width;
    int64_t target = current;
    int turn = 0;  // +1 forward, -1 back
    switch (action) {
      case kBLScrollToStart: target = 0; break;
      case kBLScrollToEnd: target = MaxScrollPos(bar); break;
      case kBLScrollLineForward: target = current + view / layout::kLineDivisor; turn = 1; break;
      case kBLScrollLineBack: target = current - view / layout::kLineDivisor; turn = -1; break;
      case kBLScrollPageForward: target = current + view; turn = 1; break;
      case kBLScrollPageBack: target = current - view; turn = -1; break;
      case kBLScrollThumbPosition:
      case kBLScrollThumbTrack: target = position; break;
      default: return false;
    }
    if (SetScrollPos(bar, target)) return true;
    return turn != 0 && Self().TurnPage(turn > 0);
  }

  bool TurnPage(bool) { return false; }

  // To the page after or before the focus page, when there is one.
  bool StepToPage(bool forward, unsigned char flags) {
    if (forward) {
      if (infos_.empty() || focus_ >= infos_.size() - 1) return false;
      GoToPageRect(focus_ + 1, nullptr, flags);
    } else {
      if (focus_ == 0 || focus_ - 1 >= infos_.size()) return false;
      GoToPageRect(focus_ - 1, nullptr, flags);
    }
    return true;
  }

  // The page before the focus page, or the one before that when the page
  // before is in view across (page 0 is never stepped over); no page at
  // page 0 or for a focus page that does not exist.
  unsigned PageBackOverPartner() const {
    if (focus_ == 0 || focus_ - 1 >= infos_.size()) return layout::kNoPage;
    const unsigned t = focus_ - 1;
    return t != 0 && HorizontallyInView(t) ? focus_ - 2 : t;
  }

  // A page t lies horizontally inside the viewport, its position taken in
  // its own space.
  bool HorizontallyInView(unsigned t) const {
    const PageInfo* p = Info(t);
    return p && int64_t(scroll_.x) <= p->x && int64_t(p->x) + p->width <= int64_t(scroll_.x) + viewport_.width;
  }

  // The fit factor of the layout's rule; a fit that is not a finite
  // factor above 0 (no pages, an empty box, a viewport within the
  // insets) is not applied.
  void UpdateZoom(const SLPointI& anchor) {
    if (zoomType_ == kBLZoomCustom || !document_) return;
    const FitRule rule = Self().Fit();
    if (rule.skipInEmptyView && (viewport_.width == 0 || viewport_.height == 0)) return;
    float widest = 0, tallest = 0;
    for (size_t i = rule.pages.first; !rule.pages.Empty() && i <= rule.pages.last && i < infos_.size(); ++i) {
      _PDPageRec* raw = nullptr;
      if (document_->GetPage(static_cast<unsigned>(i), &raw) != 0 || !raw) continue;
      const ZUVI::Page page(raw, true);
      const SL::RectF box = page.GetDevSpacePageBox(1.0f, rotation_, layout::kScreenDpi);
      widest = std::max(widest, rule.widthFactor * std::abs(box.x2 - box.x1));
      tallest = std::max(tallest, std::abs(box.y2 - box.y1));
    }
    const float fitHeight = float(int64_t(viewport_.height) - rule.insetHeight) / tallest;
    const float fitWidth = float(int64_t(viewport_.width) - rule.insetWidth) / widest;
    float factor;
    switch (zoomType_) {
      case kBLZoomFitHeight: factor = fitHeight; break;
      case kBLZoomFitWidth: factor = fitWidth; break;
      case kBLZoomFitPage: factor = std::min(fitWidth, fitHeight); break;
      default: return;
    }
    if (!std::isfinite(factor) || factor <= 0) return;
    SetZoomValue(factor, anchor);
  }

  // Anchoring keeps the point under the anchor: through the focus page's
  // page space in the column layouts, by scaling the scroll position in
  // the layouts that show a page or spread at a time.
  void SetZoomValue(float factor, const SLPointI& anchor) {
    if constexpr (Impl::kZoomAnchorsOnPage) {
      if (factor != zoom_) {
        SLPointF pagePoint{0, 0};
        const bool anchored = focus_ < infos_.size();
        if (anchored) MapPointToPage(focus_, &anchor, &pagePoint);
        zoom_ = factor;
        Self().UpdateLayout();
        if (anchored && focus_ < infos_.size()) {
          SLPointI moved{0, 0};
          MapPointToDevice(focus_, &pagePoint, &moved);
          scroll_.x = ClampToInt32(int64_t(scroll_.x) + moved.x - anchor.x);
          scroll_.y = ClampToInt32(int64_t(scroll_.y) + moved.y - anchor.y);
        }
        Self().Refresh();
      }
    } else {
      if (factor != zoom_) {
        const double ratio = double(factor) / double(zoom_);
        scroll_.x = ClampToInt32(int64_t(SL::Math::Trunc(float((double(scroll_.x) + anchor.x) * ratio))) - anchor.x);
        scroll_.y = ClampToInt32(int64_t(SL::Math::Trunc(float((double(scroll_.y) + anchor.y) * ratio))) - anchor.y);
        zoom_ = factor;
      }
      OnChanged();
    }
    SO_FIRE_EVENT(BLLayout, OnZoomChanged, zoomType_, zoom_);
  }

  std::shared_ptr<PageNode> FindOrCreatePageNode(unsigned page) {
    {
      std::lock_guard lock(nodesMutex_);
      const auto it = nodes_.find(page);
      if (it != nodes_.end()) return it->second;
      const auto kept = kept_.find(page);
      if (kept != kept_.end()) {
        auto node = std::move(kept->second);
        kept_.erase(kept);
        return node;
      }
    }
    _PDPageRec* raw = nullptr;
    if (document_->GetPage(page, &raw) != 0 || !raw) return nullptr;
    const ZUVI::Page handle(raw, true);
    BLPageView* view = nullptr;
    if (pageViews_->CreatePageView(raw, &view) != 0 || !view) return nullptr;
    return std::make_shared<PageNode>(LPtr<BLPageView>::Attach(view), page, counter_);
  }

  void ClearPageNodes() {
    std::lock_guard lock(nodesMutex_);
    nodes_.clear();
    kept_.clear();
  }

  LPtr<BLDocument> document_;
  LPtr<BLPageViewService> pageViews_;
  std::vector<PageInfo> infos_;
  unsigned focus_ = 0;
  _BLPageRange visible_{layout::kNoPage, layout::kNoPage};
  SLPointI scroll_{0, 0};
  SLSizeI viewport_{0, 0};
  BLZoomType zoomType_ = kBLZoomCustom;
  float zoom_ = 1.0f;
  PDRotate rotation_ = 0;
  std::mutex nodesMutex_;
  PageNodeMap nodes_;
  // Pages that left the area near the view, their drawing suspended and
  // their bitmaps kept (under nodesMutex_).
  PageNodeMap kept_;
  enum class Ahead { kDown, kUp, kRight, kLeft };
  Ahead ahead_ = Ahead::kDown;
  SLPointI lastScroll_{0, 0};

 private:
  void MapToView(const PageInfo& info, const SLRectF* rect, SLRectI* out) const {
    const SL::RectF m = info.matrix.MapRect(SL::RectF(*rect));
    const int64_t dx = int64_t(info.x) - scroll_.x, dy = int64_t(info.y) - scroll_.y;
    *out = SLRectI{ClampToInt32(SL::Math::Trunc(m.x1) + dx), ClampToInt32(SL::Math::Trunc(m.y1) + dy),
                   ClampToInt32(SL::Math::Trunc(m.x2) + dx), ClampToInt32(SL::Math::Trunc(m.y2) + dy)};
  }

  bool dragging_ = false;
  SLPointI dragAnchor_{0, 0};
  SOEvent::Subscriptions documentSubscriptions_;
  std::shared_ptr<RenderCounter> counter_;
};

}  // namespace pdview
