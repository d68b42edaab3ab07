/*
 * Turns mouse points into a rectangle in page space and paints it when the view draws that page.
 * The mouse handlers store the page and two end points, and moves and releases invalidate the
 * view; its drawing event then reaches Draw, which has GetRect work out the frame afresh. GetRect
 * also leaves the snapping result in snapInfo_ for Draw to show as guides. Snap data is collected
 * on hover moves, not during a drag.
 */
#include "FrameTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "ZUVI/Page.h"
#include "bl/BLDocument.h"
#include "bl/BaseAnnotEditSelection.h"
#include "bl/TransformerPainter.h"
#include "bl/detail/EditCoreService.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"

namespace BL {

namespace {

constexpr float kDegreesToRadians = std::numbers::pi_v<float> / 180.0f;
constexpr float kUnsetZoom = 1.0f;
constexpr int32_t kDefaultCorners = 4;
// Turned corners are kept to a ten-thousandth of a page unit.
constexpr float kCornerSteps = 1e4f;

using SL::AtomOf;

// Both rectangles must be normalised, x1 <= x2 and y1 <= y2, or the result is not their bounding
// box.
SL::RectF Union(const SL::RectF& a, const SL::RectF& b) {
  return SL::RectF(std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2));
}

}  // namespace

FrameTracker::FrameTracker(BLDocumentView* view, uint32_t frameColor, uint32_t fillColor, FrameSize defaultSize,
                           uint32_t flags)
    : view_(view), defaultSize_(defaultSize), flags_(flags) {
  SP::ServiceObjectPtr render = SP::GetService(AtomOf("RenderService"));
  render_ = Ptr<RenderService>(static_cast<RenderService*>(render.get()));
  if (render_ && (flags_ & kOutline)) outline_ = SolidBrush(render_, frameColor);
  if (render_ && (flags_ & kFill)) fill_ = SolidBrush(render_, fillColor);
  // The handler captures this, so the tracker must stay at one address while subscribed.
  // Subscribing comes last, when the brushes that Draw uses are already set.
  if (view_)
    subscriptions_ +=
        view_->SubscribeEvent_OnDrawPageView([this](unsigned page, GRenderTarget* target) { Draw(page, target); });
}

FrameTracker::~FrameTracker() {
  // The subscription goes first: no draw may reach a tracker half gone.
  subscriptions_.Cleanup();
  snapInfo_.reset();
  snapData_.reset();
}

// Maps through page_, so callers set page_ before calling.
SL::PointF FrameTracker::ToPage(const SLPointI& point) const {
  SLPointF mapped{0.0f, 0.0f};
  view_->MapPointToPage(page_, &point, &mapped);
  return SL::PointF(mapped);
}

bool FrameTracker::MouseDown(const SLPointI& point) {
  if (!view_) return false;
  // Starting from kNoPage makes a lookup that writes nothing count as a miss. A miss leaves the
  // earlier state as it was.
  unsigned page = kNoPage;
  view_->GetPageAtPoint(&point, &page);
  if (page == kNoPage) return false;
  page_ = page;
  start_ = current_ = ToPage(point);
  tracking_ = true;
  return true;
}

bool FrameTracker::MouseMove(const SLPointI& point) {
  if (!view_) return false;
  // During a drag the page stays the one pressed on, even when the pointer leaves it; both end
  // points must lie in the same page space.
  if (tracking_) {
    current_ = ToPage(point);
    view_->Invalidate();
    return true;
  }
  unsigned page = kNoPage;
  view_->GetPageAtPoint(&point, &page);
  if (page == kNoPage) {
    // Forgetting the page makes a return to the same page count as a page change, which collects
    // the snap data again.
    page_ = kNoPage;
    view_->Invalidate();
    return false;
  }
  if (page != page_) {
    page_ = page;
    snapDataStale_ = true;
  }
  if (snapDataStale_) {
    RefreshSnapData();
    snapDataStale_ = false;
  }
  // Equal end points give an empty span, which GetRect turns into the default frame.
  start_ = current_ = ToPage(point);
  view_->Invalidate();
  return true;
}

bool FrameTracker::MouseUp(const SLPointI& point) {
  if (!view_ || !tracking_) return false;
  // page_ and both end points outlive the drag, so GetRect still gives the placed frame until the
  // next hover move overwrites them.
  current_ = ToPage(point);
  tracking_ = false;
  // The frame just placed becomes a target of the next one.
  snapDataStale_ = true;
  view_->Invalidate();
  return true;
}

void FrameTracker::Hide() {
  if (page_ == kNoPage && !tracking_) return;
  page_ = kNoPage;
  tracking_ = false;
  if (view_) view_->Invalidate();
}

void FrameTracker::RefreshSnapData() {
  // Dropped first, so that any early return leaves no data of another page; GetRect then skips
  // snapping.
  snapData_.reset();
  if (page_ == kNoPage) return;
  int result = 0;
  unsigned extra = 0;
  SP::ServiceObjectPtr object = SP::GetService_NoThrow(AtomOf("EditCoreService"), &result, &extra);
  if (!object) return;
  auto* service = static_cast<EditCoreService*>(object.get());
  BLSnapData* raw = nullptr;
  service->CollectSnapData(view_, page_, &raw);
  snapData_ = Ptr<BLSnapData>::Attach(raw);
}

// Degrees of the view and the page added together, not reduced to one turn: 270 + 180 gives 450,
// which sine and cosine treat as 90. Needs a view and a valid page_, which GetRect checks
// beforehand.
int32_t FrameTracker::Rotation() const {
  PDRotate rotation = 0;
  view_->GetPagesRotation(&rotation);
  BLDocument* rawDocument = nullptr;
  view_->GetDocument(&rawDocument);
  const auto document = Ptr<BLDocument>::Attach(rawDocument);
  if (!document) return rotation;
  _PDPageRec* rawPage = nullptr;
  document->GetPage(page_, &rawPage);
  const ZUVI::Page page(rawPage, true);
  return rotation + page.GetRotate();
}

SL::RectF FrameTracker::GetRect() {
  snapInfo_.reset();
  const SL::RectF spanned(std::min(start_.x, current_.x), std::min(start_.y, current_.y),
                          std::max(start_.x, current_.x), std::max(start_.y, current_.y));
  if (!view_ || page_ == kNoPage) return spanned;
  SLRectI device{0, 0, 0, 0};
  view_->MapRectToDevice(page_, &spanned, &device);
  // Both sides must reach the limit: a drag 50 pixels wide and 3 high still takes the default
  // frame. A real drag returns here unsnapped, with snapInfo_ empty, so no guides are drawn for
  // it.
  if (std::abs(device.right - device.left) >= kMinDragPixels && std::abs(device.bottom - device.top) >= kMinDragPixels)
    return spanned;

  const float angle = float(Rotation()) * kDegreesToRadians;
  const float c = std::cos(angle), s = std::sin(angle);
  // Relative to the pointer, the unturned frame runs from -width to 0 in x and from 0 to height in
  // y. Turned by 90 degrees, a 100 x 20 frame covers x -20 to 0 and y -100 to 0.
  const SLPointF corners[kDefaultCorners] = {
      {-defaultSize_.width, 0.0f}, {0.0f, 0.0f}, {-defaultSize_.width, defaultSize_.height}, {0.0f, defaultSize_.height}};
  SLPointF turned[kDefaultCorners];
  for (int i = 0; i < kDefaultCorners; ++i)
    turned[i] = SLPointF{c * corners[i].x - s * corners[i].y, s * corners[i].x + c * corners[i].y};
  const SL::RectF size(0.0f, 0.0f, spanned.x2 - spanned.x1, spanned.y2 - spanned.y1);
  // The union keeps the small drag inside the frame: a span of 2 x 1 with an unturned 100 x 20
  // default gives x -100 to 2 and y 0 to 20.
  SL::RectF frame = Union(size, SL::RectF(turned, kDefaultCorners));
  // Exact right angles give exact corners: a turned corner of -0.0000001
  // would move a field off the point the user clicked.
  for (float* v : {&frame.x1, &frame.y1, &frame.x2, &frame.y2}) *v = std::round(*v * kCornerSteps) / kCornerSteps;
  frame = SL::RectF(frame.x1 + spanned.x1, frame.y1 + spanned.y1, frame.x2 + spanned.x1, frame.y2 + spanned.y1);

  if (snapData_) {
    float zoom = kUnsetZoom;
    view_->GetZoom(&zoom);
    // Written as a negation so that NaN falls back too, along with zero and negative values.
    if (!(zoom > 0.0f)) zoom = kUnsetZoom;
    bool grid = false;
    view_->IsGridEnabled(&grid);
    const BLSnapParams params{zoom, grid};
    const SLPointF none{0.0f, 0.0f};
    SLPointF offset = none;
    BLSnapInfo* rawInfo = nullptr;
    snapData_->SnapMove(&frame, &none, &params, &offset, &rawInfo);
    snapInfo_ = Ptr<BLSnapInfo>::Attach(rawInfo);
    frame = SL::RectF(frame.x1 + offset.x, frame.y1 + offset.y, frame.x2 + offset.x, frame.y2 + offset.y);
  }
  return frame;
}

void FrameTracker::Draw(unsigned page, GRenderTarget* rawTarget) {
  if (!rawTarget || !render_ || page != page_ || page_ == kNoPage) return;
  if (!tracking_ && !(flags_ & kShowHoverFrame)) return;
  const Ptr<GRenderTarget> target(rawTarget);
  // Must run before snapInfo_ is read below, since it clears and refills it.
  const SL::RectF frame = GetRect();
  TransformerPainter::DrawFrame(render_, target, QuadOfRect(frame), fill_, outline_, nullptr);
  if ((flags_ & kShowSnapGuides) && snapInfo_) {
    const auto guides = SolidBrush(render_, __TypeSettingOptions::Instance()->LookAndFeel.SnapLinesColor.Value());
    TransformerPainter::DrawSnapInfo(render_, target, snapInfo_, guides);
  }
}

}  // namespace BL
