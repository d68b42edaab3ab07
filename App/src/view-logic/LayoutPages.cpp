/*
 * Geometry, render counting and page drawing shared by the layouts. Sums and differences of
 * coordinates are taken in 64 bits and clamped where they become int32 again. Each PageNode joins
 * one page view to a layout: its render events pass through a shared flag into a RenderCounter,
 * which reports only the change between no render running and some. DrawNodes shifts the target by
 * the scroll position once, so the nodes' rectangles stay in layout coordinates.
 */
#include "pdview/LayoutPages.h"

#include <algorithm>
#include <limits>

#include "ZUVI/TryCall.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "graphics/internal/RenderService.h"
#include "service-common/ServiceProviderClient.h"

namespace pdview {

namespace {
constexpr unsigned int kPaperColor = 0xFFFFFFFFu;
constexpr unsigned int kFrameColor = 0xFFABABABu;
constexpr float kFrameOffset = 0.5f;
constexpr float kHairline = 0.0f;
constexpr int32_t kTwoColumnRight = 4;
constexpr int32_t kTwoPageRight = 6;
constexpr int32_t kRightToLeft = 1;
}  // namespace

FacingArrangement ReadFacingArrangement(BLDocument* document) {
  FacingArrangement out;
  _PDDocRec* doc = nullptr;
  if (!document || document->GetPDDoc(&doc) != 0 || !doc) return out;
  int32_t pageLayout = 0, direction = 0;
  ZUVI_TRY_DOC(PDDocGetPageLayout, doc, &pageLayout);
  ZUVI_TRY_DOC(PDDocGetPageDirection, doc, &direction);
  out.firstPageAlone = pageLayout == kTwoColumnRight || pageLayout == kTwoPageRight;
  out.rightToLeft = direction == kRightToLeft;
  return out;
}

int32_t ClampToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Each edge is truncated before subtracting, so the size depends on where the box lies: 0.9 to
// 10.1 gives 10 - 0 = 10 pixels, though the box is 9.2 wide. Reversed edges give the same size.
SLSizeI PixelSizeOf(const SL::RectF& box) {
  const int64_t x0 = SL::Math::Trunc(box.x1), x1 = SL::Math::Trunc(box.x2);
  const int64_t y0 = SL::Math::Trunc(box.y1), y1 = SL::Math::Trunc(box.y2);
  return SLSizeI{ClampToInt32(std::max(x0, x1) - std::min(x0, x1)), ClampToInt32(std::max(y0, y1) - std::min(y0, y1))};
}

bool Overlaps(const SLRectI& a, const SLRectI& b) {
  return std::max<int64_t>(a.left, b.left) < std::min<int64_t>(a.right, b.right) &&
         std::max<int64_t>(a.top, b.top) < std::min<int64_t>(a.bottom, b.bottom);
}

bool Contains(const SLRectI& o, const SLRectI& i) {
  return o.left <= i.left && i.right <= o.right && o.top <= i.top && i.bottom <= o.bottom;
}

SLRectI Intersection(const SLRectI& a, const SLRectI& b) {
  SLRectI r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

int64_t Area(const SLRectI& r) {
  const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
  // Both sides are tested, since two negative ones would multiply to a positive area; an empty or
  // reversed rectangle counts as 0.
  return w > 0 && h > 0 ? w * h : 0;
}

SLRectI RectOf(const PageInfo& p) {
  return SLRectI{p.x, p.y, ClampToInt32(int64_t(p.x) + p.width), ClampToInt32(int64_t(p.y) + p.height)};
}

// Returns the scroll position that shows the range a to b. For 100 to 500 in a view of 300 it is
// 100, or 200 with alignEnd. In a view of 600 the range fits and is centred at 100 + (400 - 600) /
// 2 = 0, whatever alignEnd says.
int64_t AlignAxis(int64_t a, int64_t b, int64_t view, bool alignEnd) {
  const int64_t lo = std::min(a, b), hi = std::max(a, b);
  const int64_t extent = hi - lo;
  if (extent > view) return alignEnd ? hi - view : lo;
  return lo + (extent - view) / 2;
}

int32_t NormaliseAxis(int64_t position, int64_t extent, int64_t view) {
  // Content smaller than the view is centred by a negative position: 400 in 600 gives -100, and
  // the position asked for is ignored. Taking this case first also keeps the clamp's upper bound
  // from falling below 0, which std::clamp does not allow.
  if (extent < view) return ClampToInt32((extent - view) / 2);
  return ClampToInt32(std::clamp<int64_t>(position, 0, extent - view));
}

void RenderCounter::Up() {
  std::lock_guard lock(mutex_);
  // With two renders overlapping, the first Up reports true and the second Down reports false; the
  // calls between are silent. The notice runs under the mutex, so it must not call back into this
  // counter.
  if (count_++ == 0 && notice_) notice_(true);
}

void RenderCounter::Down() {
  std::lock_guard lock(mutex_);
  if (count_ <= 0) return;
  if (--count_ == 0 && notice_) notice_(false);
}

void RenderCounter::Detach() {
  std::lock_guard lock(mutex_);
  notice_ = nullptr;
}

PageNode::PageNode(LPtr<BLPageView> view, unsigned page, std::shared_ptr<RenderCounter> counter)
    : view_(std::move(view)), page_(page), counter_(std::move(counter)), flag_(std::make_shared<Flag>()) {
  auto flag = flag_;
  auto counter_copy = counter_;
  // The handlers capture the flag and the counter, not the node, so one still running while the
  // node is destroyed touches only shared state. The rendering flag lets a repeated start count
  // once and ignores a completion without a start.
  subscriptions_ += view_->SubscribeEvent_OnRenderStarted([flag, counter_copy] {
    std::lock_guard lock(flag->mutex);
    if (flag->gone || flag->rendering) return;
    flag->rendering = true;
    counter_copy->Up();
  });
  subscriptions_ += view_->SubscribeEvent_OnRenderCompleted([flag, counter_copy] {
    std::lock_guard lock(flag->mutex);
    if (flag->gone || !flag->rendering) return;
    flag->rendering = false;
    counter_copy->Down();
  });
  subscriptions_ += view_->SubscribeEvent_OnRenderUpdated([] {});
  const auto service = SP::GetServiceAs<RenderService>("RenderService");
  if (!service) return;
  GBrush* raw = nullptr;
  service->CreateSolidBrushARGB(kPaperColor, &raw);
  background_ = LPtr<GBrush>::Attach(raw);
  raw = nullptr;
  service->CreateSolidBrushARGB(kFrameColor, &raw);
  frame_ = LPtr<GBrush>::Attach(raw);
}

PageNode::~PageNode() {
  subscriptions_.Cleanup();
  // A render still running when the node goes counts as completed, once.
  std::lock_guard lock(flag_->mutex);
  flag_->gone = true;
  if (flag_->rendering) {
    flag_->rendering = false;
    counter_->Down();
  }
}

void PageNode::DrawPageFrame(GRenderTarget* target) {
  SLRectF paper{float(rect.left), float(rect.top), float(rect.right), float(rect.bottom)};
  if (background_) target->FillRect(&paper, background_.get());
  // Half a pixel outwards puts the line through the middle of the pixels just outside the paper: a
  // left edge at 6 gives 5.5, the centre of pixel 5.
  SLRectF frame{paper.x1 - kFrameOffset, paper.y1 - kFrameOffset, paper.x2 + kFrameOffset, paper.y2 + kFrameOffset};
  if (frame_) target->StrokeRect(&frame, frame_.get(), kHairline, nullptr);
}

void PageNode::DrawPage(GRenderTarget* target) {
  DrawPageFrame(target);
  SLMatrix saved{};
  target->GetCTM(&saved);
  target->TranslateCTM(float(std::min(rect.left, rect.right)), float(std::min(rect.top, rect.bottom)));
  view_->Draw(target, false);
  target->SetCTM(&saved);
}

void PageNode::DrawAnnots(GRenderTarget* target, unsigned char flags) {
  SLMatrix saved{};
  target->GetCTM(&saved);
  target->TranslateCTM(float(std::min(rect.left, rect.right)), float(std::min(rect.top, rect.bottom)));
  view_->DrawAnnots(target, flags);
  target->SetCTM(&saved);
}

void PageNode::DrawSelection(GRenderTarget* target, const std::function<void(unsigned, GRenderTarget*)>& fire) {
  target->PushState();
  target->TranslateCTM(float(std::min(rect.left, rect.right)), float(std::min(rect.top, rect.bottom)));
  SLMatrix m{1, 0, 0, 1, 0, 0};
  view_->GetPageToViewMatrix(&m);
  target->ConcatCTM(&m);
  fire(page_, target);
  target->PopState();
}

void DrawNodes(const PageNodeMap& nodes, GRenderTarget* target, unsigned char flags, SLPointI scroll,
               const std::function<void(unsigned, GRenderTarget*)>& fireDrawPageView) {
  if (nodes.empty()) return;
  target->TranslateCTM(-float(scroll.x), -float(scroll.y));
  // One pass over all pages for each kind of content, so no page's paper can cover the annotations
  // or selection of a neighbour drawn before it.
  for (const auto& [page, node] : nodes) node->DrawPage(target);
  for (const auto& [page, node] : nodes) node->DrawAnnots(target, flags);
  for (const auto& [page, node] : nodes) node->DrawSelection(target, fireDrawPageView);
  target->TranslateCTM(float(scroll.x), float(scroll.y));
}

}  // namespace pdview
