// "Continuous": every page in one vertical column, each centred, 6 pixels
// apart and 6 pixels from the edges, scrolled continuously.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <vector>

#include "ZUVI/Page.h"
#include "bl/AutoReg.h"
#include "bl/BLDocumentView.h"
#include "pdview/LayoutPages.h"
#include "service-common/so_declare.h"

namespace {

using pdview::ClampToInt32;
using pdview::LPtr;
using pdview::PageNode;
using pdview::PageNodeMap;

constexpr int kSpacing = 6;
constexpr int kMargin = 6;
constexpr float kFitInset = 14.0f;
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

class BLContinuousLayout : public SOImpl::CppBLLayoutBase<BLContinuousLayout> {
 public:
  struct PageInfo {
    int32_t x = 0, y = 0, width = 0, height = 0;
    SL::Matrix matrix;
  };

  BLContinuousLayout()
      : counter_(std::make_shared<pdview::RenderCounter>([this](bool started) {
          if (started)
            SO_FIRE_EVENT(BLLayout, OnAnimationStarted);
          else
            SO_FIRE_EVENT(BLLayout, OnAnimationCompleted);
        })) {}
  ~BLContinuousLayout() {
    documentSubscriptions_.Cleanup();
    ClearPageNodes();
    counter_->Detach();
  }

  int32_t Initialize(BLDocument* document, BLPageViewService* service) {
    if (!document || !service) return SOResult::kInvalidArgument;
    document_ = LPtr<BLDocument>(document);
    pageViews_ = LPtr<BLPageViewService>(service);
    documentSubscriptions_ += document_->SubscribeEvent_OnPageContentChanged(
        [this](unsigned page, const SLRectF* rects, unsigned long count) {
          std::lock_guard lock(nodesMutex_);
          const auto it = nodes_.find(page);
          if (it != nodes_.end() && rects) it->second->View()->InvalidatePageSpaceRects(rects, count);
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
    if (bar != kBLScrollBarHorizontal && bar != kBLScrollBarVertical) return SOResult::kOk;
    const bool vertical = bar == kBLScrollBarVertical;
    const int64_t current = vertical ? scroll_.y : scroll_.x;
    const int64_t view = vertical ? viewport_.height : viewport_.width;
    const int64_t extent = vertical ? size_.height : size_.width;
    int64_t target = current;
    switch (action) {
      case kBLScrollToStart: target = 0; break;
      case kBLScrollToEnd: target = extent - view; break;
      case kBLScrollLineForward: target = current + view / kLineDivisor; break;
      case kBLScrollLineBack: target = current - view / kLineDivisor; break;
      case kBLScrollPageForward: target = current + view; break;
      case kBLScrollPageBack: target = current - view; break;
      case kBLScrollThumbPosition:
      case kBLScrollThumbTrack: target = position; break;
      default: return SOResult::kOk;
    }
    SetScrollPos(bar, target);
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
    focus_ = page;
    SO_FIRE_EVENT(BLLayout, OnFocusPageChanged, page);
    const PageInfo& info = infos_[page];
    int64_t left, top, right, bottom;
    if (!rect) {
      left = int64_t(info.x) - kMargin;
      top = int64_t(info.y) - kMargin;
      right = int64_t(info.x) + info.width + kMargin;
      bottom = int64_t(info.y) + info.height + kMargin;
    } else {
      SLRectI r{};
      MapRectToDevice(page, rect, &r);
      left = int64_t(r.left) + scroll_.x;
      top = int64_t(r.top) + scroll_.y;
      right = int64_t(r.right) + scroll_.x;
      bottom = int64_t(r.bottom) + scroll_.y;
    }
    if (flags & kKeepIfVisible) {
      const int64_t vl = scroll_.x, vt = scroll_.y, vr = vl + viewport_.width, vb = vt + viewport_.height;
      if (vl <= std::min(left, right) && std::max(left, right) <= vr && vt <= std::min(top, bottom) &&
          std::max(top, bottom) <= vb)
        return SOResult::kOk;
    }
    scroll_.x = ClampToInt32(AlignAxis(left, right, viewport_.width, flags & kAlignRight));
    scroll_.y = ClampToInt32(AlignAxis(top, bottom, viewport_.height, flags & kAlignBottom));
    UpdatePagesVisibility();
    UpdateScrolls();
    return SOResult::kOk;
  }
  int32_t GoToPrevPage() {
    if (focus_ != 0 && focus_ - 1 < infos_.size()) GoToPageRect(focus_ - 1, nullptr, 0);
    return SOResult::kOk;
  }
  int32_t GoToNextPage() {
    if (!infos_.empty() && focus_ < infos_.size() - 1) GoToPageRect(focus_ + 1, nullptr, 0);
    return SOResult::kOk;
  }

  int32_t GetVisibleRange(_BLPageRange* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = visible_;
    return SOResult::kOk;
  }
  int32_t IsUsingVisibleRangeNavigation(bool* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = false;
    return SOResult::kOk;
  }

  int32_t GetPageAtPoint(const SLPointI* point, unsigned* out) {
    if (!point || !out) return SOResult::kInvalidArgument;
    *out = kNoPage;
    const int64_t px = int64_t(scroll_.x) + point->x, py = int64_t(scroll_.y) + point->y;
    for (size_t i = 0; i < infos_.size(); ++i) {
      const PageInfo& p = infos_[i];
      const int64_t x0 = p.x, x1 = int64_t(p.x) + p.width, y0 = p.y, y1 = int64_t(p.y) + p.height;
      if (std::min(x0, x1) <= px && px < std::max(x0, x1) && std::min(y0, y1) <= py && py < std::max(y0, y1)) {
        *out = static_cast<unsigned>(i);
        break;
      }
    }
    return SOResult::kOk;
  }

  // A page that does not exist (no document, no pages, a stale index)
  // maps to empty results.
  int32_t MapPointToPage(unsigned page, const SLPointI* point, SLPointF* out) {
    if (!point || !out) return SOResult::kInvalidArgument;
    *out = SLPointF{0, 0};
    const PageInfo* info = Info(page);
    SL::Matrix inverse;
    if (!info || !info->matrix.Invert(&inverse)) return SOResult::kOk;
    const SL::PointF local(float(int64_t(point->x) - info->x + scroll_.x), float(int64_t(point->y) - info->y + scroll_.y));
    *out = inverse.MapPoint(local);
    return SOResult::kOk;
  }
  int32_t MapPointToDevice(unsigned page, const SLPointF* point, SLPointI* out) {
    if (!point || !out) return SOResult::kInvalidArgument;
    *out = SLPointI{0, 0};
    const PageInfo* info = Info(page);
    if (!info) return SOResult::kOk;
    const SL::PointF p = info->matrix.MapPoint(SL::PointF(*point));
    *out = SLPointI{ClampToInt32(int64_t(SL::Math::Trunc(p.x)) + info->x - scroll_.x),
                    ClampToInt32(int64_t(SL::Math::Trunc(p.y)) + info->y - scroll_.y)};
    return SOResult::kOk;
  }
  int32_t MapRectToPage(unsigned page, const SLRectI* rect, SLRectF* out) {
    if (!rect || !out) return SOResult::kInvalidArgument;
    *out = SLRectF{0, 0, 0, 0};
    const PageInfo* info = Info(page);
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
    const PageInfo* info = Info(page);
    if (!info) return SOResult::kOk;
    const SL::RectF m = info->matrix.MapRect(SL::RectF(*rect));
    const int64_t dx = int64_t(info->x) - scroll_.x, dy = int64_t(info->y) - scroll_.y;
    *out = SLRectI{ClampToInt32(SL::Math::Trunc(m.x1) + dx), ClampToInt32(SL::Math::Trunc(m.y1) + dy),
                   ClampToInt32(SL::Math::Trunc(m.x2) + dx), ClampToInt32(SL::Math::Trunc(m.y2) + dy)};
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
      const float clamped = std::isnan(factor) ? zoom_ : std::clamp(factor, kMinZoom, kMaxZoom);
      SetZoomValue(clamped, anchor);
    }
    return SOResult::kOk;
  }

  int32_t SetPagesRotation(PDRotate rotation) {
    if (rotation == rotation_) return SOResult::kOk;
    const SLRectI view{0, 0, viewport_.width, viewport_.height};
    SLRectF area{0, 0, 0, 0};
    MapRectToPage(focus_, &view, &area);
    const unsigned page = focus_;
    rotation_ = rotation;
    OnChanged();
    if (page < infos_.size()) GoToPageRect(page, &area, kKeepIfVisible);
    return SOResult::kOk;
  }

  int32_t UpdatePages() {
    ClearPageNodes();
    UpdateLayout();
    return SOResult::kOk;
  }

  int32_t Draw(GRenderTarget* target, unsigned char flags) {
    if (!target) return SOResult::kInvalidArgument;
    PageNodeMap snapshot;
    {
      std::lock_guard lock(nodesMutex_);
      snapshot = nodes_;
    }
    pdview::DrawNodes(snapshot, target, flags, scroll_,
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
  // Each step moves a tenth of the viewport; the loop stops at the first
  // step that changes nothing, so a huge delta never spins.
  int32_t PointerWheel(const SLPointI*, float delta) {
    if (!std::isfinite(delta)) return SOResult::kOk;
    const double steps = std::trunc(double(delta));
    const int64_t step = viewport_.height / kLineDivisor;
    const int64_t n = steps > 0 ? int64_t(std::min(steps, 1e9)) : int64_t(std::min(-steps, 1e9));
    for (int64_t i = 0; i < n; ++i) {
      const int64_t target = steps > 0 ? int64_t(scroll_.y) - step : int64_t(scroll_.y) + step;
      if (!SetScrollPos(kBLScrollBarVertical, target)) break;
    }
    return SOResult::kOk;
  }

  // For tests.
  size_t NodeCountForTest() {
    std::lock_guard lock(nodesMutex_);
    return nodes_.size();
  }
  std::vector<std::pair<unsigned, SLRectI>> NodeRectsForTest() {
    std::lock_guard lock(nodesMutex_);
    std::vector<std::pair<unsigned, SLRectI>> out;
    for (const auto& [page, node] : nodes_) out.emplace_back(page, node->rect);
    return out;
  }
  std::vector<std::pair<unsigned, LPtr<BLPageView>>> NodeViewsForTest() {
    std::lock_guard lock(nodesMutex_);
    std::vector<std::pair<unsigned, LPtr<BLPageView>>> out;
    for (const auto& [page, node] : nodes_) out.emplace_back(page, LPtr<BLPageView>(node->View()));
    return out;
  }
  SLSizeI LayoutSizeForTest() const { return size_; }
  SLPointI ScrollForTest() const { return scroll_; }
  std::vector<SLRectI> PageRectsForTest() const {
    std::vector<SLRectI> out;
    for (const auto& p : infos_) out.push_back(RectOf(p));
    return out;
  }
  int RenderingCountForTest() const { return counter_->Count(); }

 private:
  const PageInfo* Info(unsigned page) const { return page < infos_.size() ? &infos_[page] : nullptr; }

  static SLRectI RectOf(const PageInfo& p) {
    return SLRectI{p.x, p.y, ClampToInt32(int64_t(p.x) + p.width), ClampToInt32(int64_t(p.y) + p.height)};
  }

  static int64_t AlignAxis(int64_t a, int64_t b, int64_t view, bool alignEnd) {
    const int64_t lo = std::min(a, b), hi = std::max(a, b);
    const int64_t extent = hi - lo;
    if (extent > view) return alignEnd ? hi - view : lo;
    return lo + (extent - view) / 2;
  }

  void OnChanged() {
    UpdateLayout();
    UpdatePagesVisibility();
    UpdateFocusPage();
    UpdateScrolls();
  }

  void UpdateLayout() {
    size_ = SLSizeI{0, 0};
    infos_.clear();
    if (!document_) return;
    unsigned count = 0;
    document_->GetNumPages(&count);
    infos_.reserve(count);
    int64_t widest = 0;
    for (unsigned i = 0; i < count; ++i) {
      _PDPageRec* raw = nullptr;
      PageInfo info;
      if (document_->GetPage(i, &raw) == 0 && raw) {
        const ZUVI::Page page(raw, true);
        info.matrix = page.GetPageToDevSpaceMatrix(zoom_, rotation_, kScreenDpi);
        const SLSizeI s = pdview::PixelSizeOf(info.matrix.MapRect(page.GetPageBox()));
        info.width = s.width;
        info.height = s.height;
      }
      widest = std::max<int64_t>(widest, info.width);
      infos_.push_back(info);
    }
    int64_t y = kMargin;
    for (size_t i = 0; i < infos_.size(); ++i) {
      PageInfo& info = infos_[i];
      info.x = ClampToInt32(kMargin + (widest - info.width) / 2);
      info.y = ClampToInt32(y);
      y += int64_t(info.height) + (i + 1 < infos_.size() ? kSpacing : 0);
    }
    if (!infos_.empty()) size_ = SLSizeI{ClampToInt32(widest + 2 * kMargin), ClampToInt32(y + kMargin)};
  }

  static int32_t NormaliseAxis(int64_t position, int64_t extent, int64_t view) {
    if (extent < view) return ClampToInt32((extent - view) / 2);
    return ClampToInt32(std::clamp<int64_t>(position, 0, extent - view));
  }

  std::shared_ptr<PageNode> FindOrCreatePageNode(unsigned page) {
    {
      std::lock_guard lock(nodesMutex_);
      const auto it = nodes_.find(page);
      if (it != nodes_.end()) return it->second;
    }
    _PDPageRec* raw = nullptr;
    if (document_->GetPage(page, &raw) != 0 || !raw) return nullptr;
    const ZUVI::Page handle(raw, true);
    BLPageView* view = nullptr;
    if (pageViews_->CreatePageView(raw, &view) != 0 || !view) return nullptr;
    return std::make_shared<PageNode>(LPtr<BLPageView>::Attach(view), page, counter_);
  }

  void UpdatePagesVisibility() {
    if (!document_) return;
    scroll_.x = NormaliseAxis(scroll_.x, size_.width, viewport_.width);
    scroll_.y = NormaliseAxis(scroll_.y, size_.height, viewport_.height);
    const SLRectI visible{scroll_.x, scroll_.y, ClampToInt32(int64_t(scroll_.x) + viewport_.width),
                          ClampToInt32(int64_t(scroll_.y) + viewport_.height)};
    const int32_t halfW = viewport_.width / 2, halfH = viewport_.height / 2;
    const SLRectI prefetch{ClampToInt32(int64_t(visible.left) - halfW), ClampToInt32(int64_t(visible.top) - halfH),
                           ClampToInt32(int64_t(visible.right) + halfW), ClampToInt32(int64_t(visible.bottom) + halfH)};
    PageNodeMap fresh;
    _BLPageRange range{kNoPage, 0};
    for (size_t i = 0; i < infos_.size(); ++i) {
      const SLRectI r = RectOf(infos_[i]);
      // Pages lie in order down the column: past the prefetch area no later
      // page can overlap it.
      if (r.top >= prefetch.bottom) break;
      if (!pdview::Overlaps(r, prefetch)) continue;
      const unsigned page = static_cast<unsigned>(i);
      auto node = FindOrCreatePageNode(page);
      if (!node) continue;
      if (!pdview::Overlaps(r, visible)) {
        node->View()->SetRenditionPriority(kPriorityPrefetch);
      } else {
        range.first = std::min(range.first, page);
        range.last = std::max(range.last, page);
        node->View()->SetRenditionPriority(pdview::Contains(visible, r) ? kPriorityWhole : kPriorityPartly);
      }
      node->rect = r;
      SLRectI part = pdview::Intersection(prefetch, r);
      part = SLRectI{part.left - r.left, part.top - r.top, part.right - r.left, part.bottom - r.top};
      node->View()->SetViewParams(&part, zoom_, rotation_);
      fresh.emplace(page, std::move(node));
    }
    {
      std::lock_guard lock(nodesMutex_);
      nodes_.swap(fresh);
      // Nodes that left the prefetch area go while the lock is held.
      fresh.clear();
    }
    if (range.first != visible_.first || range.last != visible_.last) {
      visible_ = range;
      SO_FIRE_EVENT(BLLayout, OnVisibleRangeChanged, &visible_);
    }
    SO_FIRE_EVENT(BLLayout, OnDrawUpdated);
  }

  void UpdateFocusPage() {
    const SLRectI visible{scroll_.x, scroll_.y, ClampToInt32(int64_t(scroll_.x) + viewport_.width),
                          ClampToInt32(int64_t(scroll_.y) + viewport_.height)};
    unsigned candidate = 0;
    int64_t best = 0;
    for (size_t i = 0; i < infos_.size(); ++i) {
      const SLRectI r = RectOf(infos_[i]);
      if (r.top >= visible.bottom) break;
      const int64_t area = pdview::Area(pdview::Intersection(visible, r));
      if (area > best) {
        best = area;
        candidate = static_cast<unsigned>(i);
      }
    }
    if (candidate != focus_) {
      focus_ = candidate;
      SO_FIRE_EVENT(BLLayout, OnFocusPageChanged, candidate);
    }
  }

  void UpdateScrolls() {
    for (BLScrollBarType bar : {kBLScrollBarHorizontal, kBLScrollBarVertical}) {
      const bool vertical = bar == kBLScrollBarVertical;
      const int32_t view = vertical ? viewport_.height : viewport_.width;
      const int32_t extent = vertical ? size_.height : size_.width;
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

  bool SetScrollPos(BLScrollBarType bar, int64_t position) {
    const bool vertical = bar == kBLScrollBarVertical;
    const int64_t largest = std::max<int64_t>(0, vertical ? int64_t(size_.height) - viewport_.height
                                                          : int64_t(size_.width) - viewport_.width);
    const int32_t clamped = ClampToInt32(std::clamp<int64_t>(position, 0, largest));
    int32_t& current = vertical ? scroll_.y : scroll_.x;
    if (clamped == current) return false;
    current = clamped;
    UpdatePagesVisibility();
    UpdateFocusPage();
    SO_FIRE_EVENT(BLLayout, OnScrollPositionChanged, bar, clamped);
    return true;
  }

  // A fit over no pages, or one that is not a finite factor above 0, is
  // not applied.
  void UpdateZoom(const SLPointI& anchor) {
    if (zoomType_ == kBLZoomCustom || viewport_.width == 0 || viewport_.height == 0 || !document_) return;
    float widest = 0, tallest = 0;
    unsigned count = 0;
    document_->GetNumPages(&count);
    for (unsigned i = 0; i < count; ++i) {
      _PDPageRec* raw = nullptr;
      if (document_->GetPage(i, &raw) != 0 || !raw) continue;
      const ZUVI::Page page(raw, true);
      const SL::RectF box = page.GetDevSpacePageBox(1.0f, rotation_, kScreenDpi);
      widest = std::max(widest, box.Right() - box.Left());
      tallest = std::max(tallest, box.Top() - box.Bottom());
    }
    const float fitHeight = (float(viewport_.height) - kFitInset) / tallest;
    const float fitWidth = (float(viewport_.width) - kFitInset) / widest;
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

  void SetZoomValue(float factor, const SLPointI& anchor) {
    if (factor != zoom_) {
      SLPointF pagePoint{0, 0};
      const bool anchored = focus_ < infos_.size();
      if (anchored) MapPointToPage(focus_, &anchor, &pagePoint);
      zoom_ = factor;
      UpdateLayout();
      if (anchored && focus_ < infos_.size()) {
        SLPointI moved{0, 0};
        MapPointToDevice(focus_, &pagePoint, &moved);
        scroll_.x = ClampToInt32(int64_t(scroll_.x) + moved.x - anchor.x);
        scroll_.y = ClampToInt32(int64_t(scroll_.y) + moved.y - anchor.y);
      }
      UpdatePagesVisibility();
      UpdateFocusPage();
      UpdateScrolls();
    }
    SO_FIRE_EVENT(BLLayout, OnZoomChanged, zoomType_, zoom_);
  }

  void ClearPageNodes() {
    std::lock_guard lock(nodesMutex_);
    nodes_.clear();
  }

  LPtr<BLDocument> document_;
  LPtr<BLPageViewService> pageViews_;
  SLSizeI size_{0, 0};
  std::vector<PageInfo> infos_;
  unsigned focus_ = 0;
  _BLPageRange visible_{kNoPage, kNoPage};
  SLPointI scroll_{0, 0};
  SLSizeI viewport_{0, 0};
  BLZoomType zoomType_ = kBLZoomCustom;
  float zoom_ = 1.0f;
  PDRotate rotation_ = 0;
  std::mutex nodesMutex_;
  PageNodeMap nodes_;
  bool dragging_ = false;
  SLPointI dragAnchor_{0, 0};
  SOEvent::Subscriptions documentSubscriptions_;
  std::shared_ptr<pdview::RenderCounter> counter_;
};

}  // namespace

ORLO_AUTOREG_LAYOUT(BLContinuousLayout, "Continuous")

namespace pdview {
// The continuous layout's geometry and nodes, for tests.
SLSizeI ContinuousLayoutSizeForTest(BLLayout* l) { return static_cast<BLContinuousLayout*>(l)->LayoutSizeForTest(); }
SLPointI ContinuousScrollForTest(BLLayout* l) { return static_cast<BLContinuousLayout*>(l)->ScrollForTest(); }
std::vector<SLRectI> ContinuousPageRectsForTest(BLLayout* l) {
  return static_cast<BLContinuousLayout*>(l)->PageRectsForTest();
}
std::vector<std::pair<unsigned, SLRectI>> ContinuousNodeRectsForTest(BLLayout* l) {
  return static_cast<BLContinuousLayout*>(l)->NodeRectsForTest();
}
std::vector<std::pair<unsigned, LPtr<BLPageView>>> ContinuousNodeViewsForTest(BLLayout* l) {
  return static_cast<BLContinuousLayout*>(l)->NodeViewsForTest();
}
int ContinuousRenderingCountForTest(BLLayout* l) { return static_cast<BLContinuousLayout*>(l)->RenderingCountForTest(); }
}  // namespace pdview
