// The page view's render core. A pass holds the state lock throughout except
// while the page is being drawn; painting takes it only to read what to
// paint, so the main thread never waits for a drawing.
#include "pdview/PageViewPrivate.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "ZUVI/TableClient.h"
#include "ZUVI/TryCall.h"
#include "graphics/internal/GlyphRun.h"
#include "graphics/internal/RenderTarget.h"
#include "logger/Logger.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"

namespace pdview {

namespace {

using SL::AtomOf;

const uint32_t kRenderServiceAtom = AtomOf("RenderService");
const uint32_t kDrawingServiceAtom = AtomOf("BLDrawingService");
const uint32_t kBitmapCacheAtom = AtomOf("BitmapCache");

constexpr float kScreenDpi = 96.0f;
// Pages up to this many device pixels a side are kept whole; larger ones
// only where the viewport shows them.
constexpr int kWholePageLimit = 2048;
// A render area of this many view pixels or fewer a side shows no ring.
constexpr int kRingMinimum = 80;
constexpr uint32_t kRingColour = 0xFF0072C6u;
constexpr float kRingRadius = 20.0f;
constexpr float kDotHalf = 2.0f;
constexpr double kRingCycle = 2.6;
constexpr int kDrawsBetweenRefresh = 10;
// A render area beyond this many pixels is not rendered (a viewport or zoom
// that no screen shows); the same bound the document model puts on images.
constexpr int64_t kMaxBitmapPixels = int64_t{1} << 26;
// Invalidations of more rectangles than this in one call mark their bound.
constexpr unsigned long kMaxRectsPerCall = 1024;
// A target that keeps losing its surface is given up after this many paints.
constexpr int kMaxPaintAttempts = 4;
constexpr float kMinDeviceScale = 0.125f;
constexpr float kMaxDeviceScale = 8.0f;
constexpr double kScaleTolerance = 1e-4;
constexpr int32_t kNotInitialized = 2;
constexpr int64_t kBytesPerPixel = 4;
// The logger's level from which each drawn rectangle is written (the
// window checks count drawings through it).
constexpr LogSeverity kDrawLogLevel = 4;

std::atomic<float> gLastDeviceScale{1.0f};

// A page view cannot draw without any of its three services: a lookup that
// fails, however it fails, is the page view's "Not initialized".
template <class I>
SOPtr<I> Find(uint32_t atom, const char* function) {
  int result = 0;
  unsigned extra = 0;
  SP::ServiceObjectPtr object = SP::GetService_NoThrow(atom, &result, &extra);
  if (!object) throw ServiceObjectException(kNotInitialized, L"Not initialized", function, __FILE__, __LINE__);
  return SOPtr<I>::Attach(static_cast<I*>(object.Detach()));
}

bool IsEmpty(const SLRectI& r) { return r.left == r.right || r.top == r.bottom; }

SLRectI Normalized(const SLRectI& r) {
  return SLRectI{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom)};
}

bool Overlaps(const SLRectI& a, const SLRectI& b) {
  const SLRectI x = Normalized(a), y = Normalized(b);
  return std::max(x.left, y.left) < std::min(x.right, y.right) && std::max(x.top, y.top) < std::min(x.bottom, y.bottom);
}

SLRectI Intersect(const SLRectI& a, const SLRectI& b) {
  if (!Overlaps(a, b)) return SLRectI{0, 0, 0, 0};
  const SLRectI x = Normalized(a), y = Normalized(b);
  return SLRectI{std::max(x.left, y.left), std::max(x.top, y.top), std::min(x.right, y.right),
                 std::min(x.bottom, y.bottom)};
}

bool Equal(const SLRectI& a, const SLRectI& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

int64_t Width(const SLRectI& r) { return std::llabs(int64_t{r.right} - r.left); }
int64_t Height(const SLRectI& r) { return std::llabs(int64_t{r.bottom} - r.top); }

int ClampInt(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

SLRectI Scaled(const SLRectI& r, double s) {
  const SLRectI n = Normalized(r);
  return SLRectI{SL::Math::Floor(float(n.left * s)), SL::Math::Floor(float(n.top * s)),
                 SL::Math::Ceil(float(n.right * s)), SL::Math::Ceil(float(n.bottom * s))};
}

bool UsableZoom(float zoom) { return std::isfinite(zoom) && zoom > 0.0f; }

bool Contains(const SLRectI& outer, const SLRectI& inner) {
  const SLRectI o = Normalized(outer), i = Normalized(inner);
  return o.left <= i.left && o.top <= i.top && i.right <= o.right && i.bottom <= o.bottom;
}

// The part of the view's pixels that a target of `size` pixels shows through
// `ctm` (view pixels to the target's): the target taken back through the
// inverse. Everything a page can have when the transformation has no
// inverse.
SLRectI ShownThrough(const SLMatrix& ctm, const SLSizeI& size) {
  // Beyond any page's pixels at any device scale, and still an int when
  // scaled by one.
  constexpr int kWhole = 1 << 24;
  const SLRectI whole{-kWhole, -kWhole, kWhole, kWhole};
  SL::Matrix back;
  if (size.width <= 0 || size.height <= 0 || !SL::Matrix(ctm).Invert(&back)) return whole;
  const SL::RectF r = back.MapRect(SL::RectF(0.0f, 0.0f, float(size.width), float(size.height)));
  if (!std::isfinite(r.Left()) || !std::isfinite(r.Bottom()) || !std::isfinite(r.Right()) || !std::isfinite(r.Top()))
    return whole;
  const auto clamp = [](double v) { return int(std::clamp(v, double(-kWhole), double(kWhole))); };
  // Bottom is the smaller y: the view's pixel rows grow downwards.
  return SLRectI{clamp(std::floor(r.Left())), clamp(std::floor(r.Bottom())), clamp(std::ceil(r.Right())),
                 clamp(std::ceil(r.Top()))};
}

// The uniform scale of a transformation; 0 when it has none.
float ScaleOf(const SLMatrix& m) {
  const double det = double(m.a) * m.d - double(m.b) * m.c;
  const double s = std::sqrt(std::fabs(det));
  return std::isfinite(s) ? float(s) : 0.0f;
}

template <class Proc>
Proc ReadFn(int slot) {
  return reinterpret_cast<Proc>(g_PDEReadHFT[slot]);
}

}  // namespace

// ------------------------------------------------------------------ Cache

Cache::Cache(SOPtr<GBitmapCache> cache, SOPtr<GBitmap> bitmap) : cache_(std::move(cache)), bitmap_(std::move(bitmap)) {
  cache_->Put_Lock(bitmap_.get(), &id_);
  stored_ = true;
}

Cache::~Cache() {
  if (!stored_) return;
  try {
    cache_->Remove(id_);
  } catch (const ServiceObjectException&) {
  }
}

void Cache::Lock() {
  if (lockCount_++ != 0) return;
  bitmap_.reset();
  GBitmap* fetched = nullptr;
  try {
    cache_->Fetch_Lock(id_, &fetched);
  } catch (const ServiceObjectException&) {
    fetched = nullptr;
  }
  bitmap_ = SOPtr<GBitmap>::Attach(fetched);
}

void Cache::Unlock() {
  if (lockCount_ <= 0) return;
  if (--lockCount_ != 0) return;
  try {
    cache_->Unlock(id_);
  } catch (const ServiceObjectException&) {
    // Evicted meanwhile: there is no lock to give back.
  }
  bitmap_.reset();
}

CacheLock::CacheLock(std::shared_ptr<Cache> entry, bool adopt) : entry_(std::move(entry)) {
  if (entry_ && !adopt) entry_->Lock();
}

CacheLock::~CacheLock() {
  if (entry_) entry_->Unlock();
}

// ------------------------------------------------------------ ProgressRing

ProgressRing::ProgressRing(SOPtr<RenderService> service, uint32_t argb) : service_(std::move(service)) {
  GBrush* brush = nullptr;
  service_->CreateSolidBrushARGB(argb, &brush);
  brush_ = SOPtr<GBrush>::Attach(brush);
}

std::vector<SLRectF> ProgressRing::Dots(const SLPointF& centre, float radius, double t) {
  static constexpr double kOffsets[] = {-0.8, -0.4, 0.0, 0.4, 0.8};
  static constexpr double kShifts[] = {-0.4, -0.2, 0.0, 0.2, 0.4};
  // The double just below 0.8.
  static const double kSpeed = std::nextafter(0.8, 0.0);
  if (!std::isfinite(t) || t < 0) t = 0;
  // Whole cycles beyond a few thousand are taken at once.
  if (t >= kRingCycle * 4096) t = std::fmod(t, kRingCycle);
  while (t >= kRingCycle) t -= kRingCycle;
  const double base = 2 * t - 1.3;
  std::vector<SLRectF> dots;
  for (int i = 0; i < 5; ++i) {
    const double p = kOffsets[i] + base;
    const float angle = float((1.5 * p + std::cos(1.2 * p)) * kSpeed + kShifts[i]);
    const float x = centre.x - std::cos(angle) * radius;
    const float y = centre.y - std::sin(angle) * radius;
    dots.push_back(SLRectF{x - kDotHalf, y - kDotHalf, x + kDotHalf, y + kDotHalf});
  }
  return dots;
}

void ProgressRing::_DrawProgressRing(GRenderTarget* target, const SLPointF& centre, float radius, double t) const {
  if (!brush_) return;
  for (const SLRectF& dot : Dots(centre, radius, t)) target->FillEllipse(&dot, brush_.get());
}

double ProgressRing::Now() {
  if (auto clock = clock_.load()) return clock();
  timespec used{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) return 0;
  const int64_t micros = int64_t{used.tv_sec} * 1000000 + used.tv_nsec / 1000;
  return double(micros) / 1000000.0;
}

std::atomic<double (*)()> ProgressRing::clock_{nullptr};

// --------------------------------------------------------- PageViewPrivate

PageViewPrivate::PageViewPrivate(const ZUVI::Page& page, _PDOCConfigRec* ocConfig, PageRenderContext* context)
    : renderService_(Find<RenderService>(kRenderServiceAtom, "PageViewPrivate")),
      drawingService_(Find<BLDrawingService>(kDrawingServiceAtom, "PageViewPrivate")),
      bitmapCache_(Find<GBitmapCache>(kBitmapCacheAtom, "PageViewPrivate")),
      renderContext_(context),
      page_(page),
      ocConfig_(ocConfig, false),
      deviceScale_(gLastDeviceScale.load()) {
  GRegion* region = nullptr;
  renderService_->CreateRegion(&region);
  dirtyRegion_ = SOPtr<GRegion>::Attach(region);
  if (!dirtyRegion_) throw ServiceObjectException(kNotInitialized, L"Not initialized", "PageViewPrivate");
}

PageViewPrivate::~PageViewPrivate() { CancelAndWaitForCurrentRendering(); }

float PageViewPrivate::LastDeviceScale() { return gLastDeviceScale.load(); }

SLSizeI PageViewPrivate::SizeAt(float zoom, PDRotate rotation) const {
  if (!UsableZoom(zoom)) return SLSizeI{0, 0};
  SL::RectF box;
  try {
    box = Page_NoLock().GetDevSpacePageBox(zoom, rotation, kScreenDpi);
  } catch (const ServiceObjectException&) {
    return SLSizeI{0, 0};
  }
  const int64_t left = SL::Math::Trunc(box.x1), right = SL::Math::Trunc(box.x2);
  const int64_t top = SL::Math::Trunc(box.y1), bottom = SL::Math::Trunc(box.y2);
  return SLSizeI{ClampInt(std::llabs(right - left)), ClampInt(std::llabs(bottom - top))};
}

SLSizeI PageViewPrivate::GetViewSize() const {
  std::lock_guard lock(stateMutex_);
  return SizeAt(zoom_, rotation_);
}

ZUVI::Page PageViewPrivate::Page_NoLock() const {
  if (page_ || !pageSource_) return page_;
  ZUVI::Page page = pageSource_(pageIndex_);
  // A kept view asked meanwhile (an invalidation, its size) lets the page go
  // again at once; one back in use keeps it for its drawing.
  if (!suspended_) page_ = page;
  return page;
}

void PageViewPrivate::SetPageSource(std::function<ZUVI::Page(int32_t)> source) {
  std::lock_guard lock(stateMutex_);
  pageSource_ = std::move(source);
}

bool PageViewPrivate::HoldsPage() const {
  std::lock_guard lock(stateMutex_);
  return bool(page_);
}

// A pass holds its own copy of the page while it draws, and one to come
// takes it again, so the page goes only while nothing is to be drawn.
void PageViewPrivate::LetGoOfPageIfIdle_NoLock() {
  if (!pageSource_ || !page_ || !suspended_ || state_ == Queued || state_ == Rendering) return;
  int32_t index = -1;
  // A page no longer in the document is kept: its index would find another.
  if (ZUVI_TRY_DOC(PDPageGetIndex, page_.get(), &index) != PDResultOK || index < 0) return;
  pageIndex_ = index;
  page_.reset();
}

SL::Matrix PageViewPrivate::GetPageToViewMatrix() const {
  float zoom;
  PDRotate rotation;
  ZUVI::Page page;
  {
    std::lock_guard lock(stateMutex_);
    zoom = zoom_;
    rotation = rotation_;
    page = Page_NoLock();
  }
  try {
    return page.GetPageToDevSpaceMatrix(zoom, rotation, kScreenDpi);
  } catch (const ServiceObjectException&) {
    return SL::Matrix();
  }
}

SLPointI PageViewPrivate::MapPointToView(const SL::PointF& p) const {
  const SL::Matrix m = GetPageToViewMatrix();
  const double x = double(m.a) * p.x + double(m.c) * p.y + m.h;
  const double y = double(m.b) * p.x + double(m.d) * p.y + m.v;
  return SLPointI{SL::Math::Trunc(float(x)), SL::Math::Trunc(float(y))};
}

SL::PointF PageViewPrivate::MapPointToPage(const SLPointI& p) const {
  SL::Matrix inverse;
  if (!GetPageToViewMatrix().Invert(&inverse)) inverse = SL::Matrix();
  return inverse.MapPoint(SL::PointF(float(p.x), float(p.y)));
}

SLRectI PageViewPrivate::MapRectToView(const SL::RectF& r) const {
  const SL::RectF mapped = GetPageToViewMatrix().MapRect(r);
  return SLRectI{SL::Math::Floor(mapped.Left()), SL::Math::Floor(mapped.Bottom()), SL::Math::Ceil(mapped.Right()),
                 SL::Math::Ceil(mapped.Top())};
}

SL::RectF PageViewPrivate::MapRectToPage(const SLRectI& r) const {
  SL::Matrix inverse;
  if (!GetPageToViewMatrix().Invert(&inverse)) inverse = SL::Matrix();
  return inverse.MapRect(SL::RectF(float(r.left), float(r.top), float(r.right), float(r.bottom)));
}

float PageViewPrivate::GetZoom() const {
  std::lock_guard lock(stateMutex_);
  return zoom_;
}

PDRotate PageViewPrivate::GetRotate() const {
  std::lock_guard lock(stateMutex_);
  return rotation_;
}

SLRectI PageViewPrivate::GetRenderArea() const {
  std::lock_guard lock(stateMutex_);
  return ToView_NoLock(renderArea_);
}

void PageViewPrivate::SetPriority(int priority) {
  std::lock_guard lock(stateMutex_);
  priority_ = priority;
}

SLRectI PageViewPrivate::ToView_NoLock(const SLRectI& device) const {
  if (IsEmpty(device)) return SLRectI{0, 0, 0, 0};
  return Scaled(device, 1.0 / deviceScale_);
}

SLRectI PageViewPrivate::ToDevice_NoLock(const SLRectI& view) const { return Scaled(view, deviceScale_); }

// ------------------------------------------------------- view parameters

void PageViewPrivate::SetViewParams(const SLRectI& viewport, float zoom, PDRotate rotate) {
  std::lock_guard lock(stateMutex_);
  viewport_ = viewport;
  ApplyViewParams_NoLock(viewport, zoom, rotate, false);
  Resume_NoLock();
}

// A page away from the view is not painted: the copies a painting target
// made of its bitmaps (a hardware target's textures, as large again as the
// bitmap) go now, the bitmaps stay for its return.
void PageViewPrivate::Suspend() {
  std::lock_guard lock(stateMutex_);
  suspended_ = true;
  if (state_ == Queued || state_ == Rendering) cancelRequested_ = true;
  for (const CacheSlot* slot : {&currentSlot_, &previousSlot_}) {
    const CacheLock held(slot->cache, false);
    if (const SOPtr<GBitmap> bitmap = held.Bitmap()) bitmap->NotifyChanged();
  }
  LetGoOfPageIfIdle_NoLock();
}

bool PageViewPrivate::Suspended() const {
  std::lock_guard lock(stateMutex_);
  return suspended_;
}

// A pass cancelled by the suspension and not yet ended goes on instead (a
// drawing that already stopped short leaves its rectangle dirty, and the
// pass draws it again). An idle view draws what is still dirty.
void PageViewPrivate::Resume_NoLock() {
  if (!suspended_) return;
  suspended_ = false;
  if (state_ == Queued || state_ == Rendering) {
    cancelRequested_ = false;
    return;
  }
  bool empty = true;
  if (dirtyRegion_) dirtyRegion_->IsAreaEmpty(&empty);
  if (!empty && !IsEmpty(renderArea_)) Queue_NoLock();
}

void PageViewPrivate::Queue_NoLock() {
  auto self = weak_from_this().lock();
  state_ = self && PostRenderTask(self, priority_) ? Queued : Idle;
}

uint64_t PageViewPrivate::BitmapBytes() const {
  uint64_t bytes = 0;
  {
    std::lock_guard lock(stateMutex_);
    const auto add = [&bytes](const CacheSlot& slot) {
      if (slot.cache) bytes += uint64_t(Width(slot.rect) * Height(slot.rect) * kBytesPerPixel);
    };
    add(currentSlot_);
    if (previousSlot_.cache != currentSlot_.cache) add(previousSlot_);
    // A pass to come or under way will hold its area's bitmap: counted
    // now, a budget is kept before the drawing rather than after it.
    if (!suspended_ && (state_ == Queued || state_ == Rendering))
      bytes = std::max(bytes, uint64_t(Width(renderArea_) * Height(renderArea_) * kBytesPerPixel));
  }
  std::lock_guard held(snapshotMutex_);
  if (snapshot_) bytes += uint64_t(Width(snapshotRect_) * Height(snapshotRect_) * kBytesPerPixel);
  return bytes;
}

void PageViewPrivate::ApplyViewParams_NoLock(const SLRectI& viewport, float zoom, PDRotate rotate, bool force) {
  const SLSizeI size = SizeAt(zoom * deviceScale_, rotate);
  SLRectI area{0, 0, size.width, size.height};
  if (size.width > kWholePageLimit || size.height > kWholePageLimit) area = Intersect(ToDevice_NoLock(viewport), area);
  if (Width(area) * Height(area) > kMaxBitmapPixels) area = SLRectI{0, 0, 0, 0};

  if (!force && zoom == zoom_ && rotate == rotation_) {
    if (Equal(area, renderArea_)) return;
    if (Overlaps(area, renderArea_)) {
      const SLRectI in = Intersect(area, renderArea_);
      const SLRectI strips[] = {
          {area.left, area.top, area.right, in.top},
          {area.left, in.top, in.left, in.bottom},
          {in.right, in.top, area.right, in.bottom},
          {area.left, in.bottom, area.right, area.bottom},
      };
      InvalidateDevice_NoLock(strips, 4);
    } else {
      InvalidateOne_NoLock(area);
    }
    renderArea_ = area;
    return;
  }
  zoom_ = zoom;
  rotation_ = rotate;
  GRegion* region = nullptr;
  renderService_->CreateRegion(&region);
  if (region) dirtyRegion_ = SOPtr<GRegion>::Attach(region);
  renderArea_ = area;
  InvalidateOne_NoLock(area);
}

// ---------------------------------------------------------- invalidation

void PageViewPrivate::InvalidateRects(const SLRectI* rects, unsigned long count) {
  if (!rects || count == 0) return;
  std::lock_guard lock(stateMutex_);
  if (count > kMaxRectsPerCall) {
    // So many rectangles are one area to draw again.
    bool any = false;
    SLRectI bound{0, 0, 0, 0};
    for (unsigned long i = 0; i < count; ++i) {
      const SLRectI r = Normalized(rects[i]);
      if (IsEmpty(r)) continue;
      bound = any ? SLRectI{std::min(bound.left, r.left), std::min(bound.top, r.top), std::max(bound.right, r.right),
                            std::max(bound.bottom, r.bottom)}
                  : r;
      any = true;
    }
    if (!any) return;
    const SLRectI device = ToDevice_NoLock(bound);
    InvalidateOne_NoLock(device);
    return;
  }
  std::vector<SLRectI> device;
  device.reserve(count);
  for (unsigned long i = 0; i < count; ++i) {
    if (IsEmpty(rects[i])) continue;
    device.push_back(ToDevice_NoLock(rects[i]));
  }
  InvalidateDevice_NoLock(device.data(), device.size());
}

void PageViewPrivate::Invalidate() {
  std::lock_guard lock(stateMutex_);
  const SLSizeI size = SizeAt(zoom_ * deviceScale_, rotation_);
  InvalidateOne_NoLock(SLRectI{0, 0, size.width, size.height});
}

void PageViewPrivate::InvalidateDevice_NoLock(const SLRectI* rects, size_t count) {
  // Pixels off the page are never drawn; keeping them out bounds the region.
  const SLSizeI size = SizeAt(zoom_ * deviceScale_, rotation_);
  const SLRectI page{0, 0, size.width, size.height};
  bool united = false;
  std::vector<SLRectI> added;
  for (size_t i = 0; i < count; ++i) {
    if (IsEmpty(rects[i])) continue;
    const SLRectI r = Intersect(rects[i], page);
    if (IsEmpty(r)) continue;
    dirtyRegion_->CombineRect(&r, GCombineMode_Union);
    added.push_back(r);
    united = true;
  }
  if (!united || suspended_) return;
  switch (state_) {
    case Idle:
    case Rendered:
      Queue_NoLock();
      break;
    case Rendering:
      for (const SLRectI& r : added) {
        if (Overlaps(r, renderingRect_)) {
          restartRequested_ = true;
          break;
        }
      }
      break;
    case Queued:
      break;
  }
}

// -------------------------------------------------------------- monitors

void PageViewPrivate::AttachRenderMonitor(const std::shared_ptr<IRenderMonitor>& monitor) {
  if (!monitor) return;
  std::lock_guard lock(monitorsMutex_);
  monitors_.push_back(monitor);
}

void PageViewPrivate::DetachRenderMonitor(const std::shared_ptr<IRenderMonitor>& monitor) {
  std::lock_guard lock(monitorsMutex_);
  const auto it = std::find(monitors_.begin(), monitors_.end(), monitor);
  if (it != monitors_.end()) monitors_.erase(it);
}

void PageViewPrivate::AnnounceStarted_NoLock() {
  std::lock_guard lock(monitorsMutex_);
  for (const auto& m : monitors_) m->OnRenderStarted();
}

void PageViewPrivate::AnnounceCompleted_NoLock() {
  std::lock_guard lock(monitorsMutex_);
  for (const auto& m : monitors_) m->OnRenderCompleted();
}

void PageViewPrivate::NotifyParentDestroyed() {
  std::lock_guard lock(stateMutex_);
  cancelRequested_ = true;
}

void PageViewPrivate::CancelAndWaitForCurrentRendering() {
  std::unique_lock lock(stateMutex_);
  cancelRequested_ = true;
  passFinished_.wait(lock, [this] { return state_ != Queued && state_ != Rendering; });
}

// ------------------------------------------------------------ the pass

void PageViewPrivate::EndCancelled_NoLock() {
  state_ = Idle;
  AnnounceCompleted_NoLock();
  cancelRequested_ = false;
  passFinished_.notify_all();
}

void PageViewPrivate::CancelAndWaitForDrawing() {
  std::unique_lock lock(stateMutex_);
  if (state_ != Queued && state_ != Rendering) return;
  cancelRequested_ = true;
  if (passThread_ == std::this_thread::get_id()) return;
  passFinished_.wait(lock, [this] { return state_ != Rendering; });
}

void PageViewPrivate::OnRender() {
  std::unique_lock lock(stateMutex_);
  passThread_ = std::this_thread::get_id();
  try {
    RunPass(lock);
  } catch (const ServiceObjectException& e) {
    EndFailed(lock, L"code: " + std::to_wstring(e.GetCode()) + L", " + e.GetMessage());
  } catch (const std::exception&) {
    EndFailed(lock, L"out of memory or a library failure");
  } catch (...) {
    EndFailed(lock, L"unknown failure");
  }
  if (!lock.owns_lock()) lock.lock();
  passThread_ = std::thread::id();
  LetGoOfPageIfIdle_NoLock();
  // Whoever waits for the drawing to end hears of every ending, not only
  // of cancelled and failed ones.
  passFinished_.notify_all();
}

// A render-service failure ends the pass as a cancel does, without taking
// the cancel request; what is still dirty is drawn by the next pass.
void PageViewPrivate::EndFailed(std::unique_lock<std::mutex>& lock, const std::wstring& why) {
  if (!lock.owns_lock()) lock.lock();
  if (!failureLogged_) {
    failureLogged_ = true;
    ORLO_LOG(1) << L"Page rendering failed, " << why;
  }
  restartRequested_ = false;
  state_ = Idle;
  AnnounceCompleted_NoLock();
  passFinished_.notify_all();
}

void PageViewPrivate::RunPass(std::unique_lock<std::mutex>& lock) {
  AnnounceStarted_NoLock();
  hasPartialContent_ = false;
  drawsUntilRefresh_ = kDrawsBetweenRefresh;
  snapshotWanted_ = false;
  {
    std::lock_guard held(snapshotMutex_);
    snapshot_.reset();
  }
  // An invalidated part or a scrolled viewport of a page drawn before is no
  // new page for the caches: it would age the images and glyphs the page
  // itself keeps using.
  bool beginsPage = !previousSlot_.cache || previousSlot_.zoom != RenderZoom_NoLock() ||
                    previousSlot_.rotation != rotation_;
  for (;;) {
    if (cancelRequested_) {
      EndCancelled_NoLock();
      return;
    }
    if (IsEmpty(renderArea_)) {
      state_ = Rendered;
      AnnounceCompleted_NoLock();
      return;
    }
    state_ = Rendering;
    restartRequested_ = false;
    currentSlot_.zoom = RenderZoom_NoLock();
    currentSlot_.rotation = rotation_;
    currentSlot_.rect = Normalized(renderArea_);

    const GBitmapAttrs attrs{ClampInt(Width(currentSlot_.rect)), ClampInt(Height(currentSlot_.rect)),
                             GPixelFormat_ARGB8p, kScreenDpi, kScreenDpi};
    GBitmap* made = nullptr;
    renderService_->CreateBitmap(&attrs, &made);
    const SOPtr<GBitmap> bitmap = SOPtr<GBitmap>::Attach(made);
    if (!bitmap) throw ServiceObjectException(kNotInitialized, L"No bitmap", "OnRender");
    bitmap->SetOffscreenPainting(true);
    auto entry = std::make_shared<Cache>(bitmapCache_, bitmap);
    currentSlot_.cache = entry;
    const CacheLock held(entry, true);
    CopyFromPrevCache_NoLock(bitmap.get());

    dirtyRegion_->CombineRect(&currentSlot_.rect, GCombineMode_Intersect);
    SLRectI bound{0, 0, 0, 0};
    dirtyRegion_->GetBound(&bound);
    if (!IsEmpty(bound)) {
      renderingRect_ = Intersect(bound, currentSlot_.rect);
      const SLPointI origin{currentSlot_.rect.left, currentSlot_.rect.top};
      RenderRect(lock, bitmap.get(), renderingRect_, origin, currentSlot_.zoom, currentSlot_.rotation,
                 std::exchange(beginsPage, false));
      // The rectangle is done when its drawing never looked at a stop and
      // nothing drew over it meanwhile; a cancel that came after the
      // drawing's last look leaves it done, kept rather than drawn again.
      if (!stopSeen_ && !restartRequested_) {
        dirtyRegion_->CombineRect(&renderingRect_, GCombineMode_Exclude);
        previousSlot_ = currentSlot_;
        LogDrawn_NoLock(renderingRect_);
      }
      restartRequested_ = false;
      if (cancelRequested_) {
        EndCancelled_NoLock();
        return;
      }
    }
    bool empty = true;
    dirtyRegion_->IsAreaEmpty(&empty);
    if (empty) break;
  }
  state_ = Rendered;
  {
    // The finished bitmap is painted from now on: a copy kept for the
    // paints in between would double the page's memory.
    std::lock_guard held(snapshotMutex_);
    snapshot_.reset();
  }
  AnnounceCompleted_NoLock();
}

void PageViewPrivate::LogDrawn_NoLock(const SLRectI& rect) const {
  if (Log::LoggerHolder<Log::ServiceProviderGetServiceStrategy>::Instance().Severity() < kDrawLogLevel) return;
  int32_t index = -1;
  ZUVI_TRY_DOC(PDPageGetIndex, Page_NoLock().get(), &index);
  ORLO_LOG(kDrawLogLevel) << L"Page view drew page " << index << L" at zoom " << currentSlot_.zoom << L": "
                          << rect.left << L" " << rect.top << L" " << rect.right << L" " << rect.bottom << L" of "
                          << Width(currentSlot_.rect) << L"x" << Height(currentSlot_.rect);
}

void PageViewPrivate::CopyFromPrevCache_NoLock(GBitmap* bitmap) {
  const SLRectI p = previousSlot_.rect, c = currentSlot_.rect;
  if (!Overlaps(p, c)) return;
  const SLRectI in = Intersect(p, c);
  const SLRectI source{in.left - p.left, in.top - p.top, in.right - p.left, in.bottom - p.top};
  const SLPointI at{in.left - c.left, in.top - c.top};
  SOPtr<GBitmap> previous;
  {
    const CacheLock held(previousSlot_.cache, false);
    previous = held.Bitmap();
  }
  if (!previous)
    dirtyRegion_->CombineRect(&p, GCombineMode_Union);
  else
    bitmap->CopyFromBitmap(&at, previous.get(), &source);
}

void PageViewPrivate::TellCachesAPageBegins() const {
  // The decoded images of the document's render context and the render
  // service's glyph masks keep what the last few pages begun drew; a window
  // that never says a page begins keeps every picture and letter it ever
  // drew, up to quotas far above what the pages near the view use. Both
  // calls are bound by name: a service without them answers not found.
  renderService_->so_Invoke(renderService_.get(), kGGlyphCachePageBegun);
  if (renderContext_) renderContext_->so_Invoke(renderContext_.get(), kPageRenderContextPageBegun);
}

void PageViewPrivate::RenderRect(std::unique_lock<std::mutex>& lock, GBitmap* bitmap, const SLRectI& rect,
                                 const SLPointI& origin, float zoom, PDRotate rotation, bool beginsPage) {
  if (IsEmpty(rect)) return;
  if (hooks_.renderRect) hooks_.renderRect(rect);
  const SLMatrix toBitmap{1, 0, 0, 1, -float(origin.x), -float(origin.y)};
  const SLRectI local{rect.left - origin.x, rect.top - origin.y, rect.right - origin.x, rect.bottom - origin.y};
  const auto oc = ocConfig_;
  const auto whileDrawing = hooks_.whileDrawing;
  const auto afterDrawing = hooks_.afterDrawing;
  drawingUpdateHook_ = hooks_.afterUpdate;
  drawingRect_ = currentSlot_.rect;
  drawingZoom_ = currentSlot_.zoom;
  const ZUVI::Page page = Page_NoLock();
  const scoped_unlock unlocked(lock);
  struct Drawing {
    GBitmap*& at;
    ~Drawing() { at = nullptr; }
  } drawing{drawing_ = bitmap};
  if (whileDrawing) whileDrawing();
  if (beginsPage) TellCachesAPageBegins();
  stopSeen_ = false;
  bitmap->ColorFill(&local, 0x00000000u);
  GRenderTarget* made = nullptr;
  renderService_->CreateBitmapRenderTarget(bitmap, GRuntimeMode_Software, &made);
  const SOPtr<GRenderTarget> target = SOPtr<GRenderTarget>::Attach(made);
  if (!target) throw ServiceObjectException(kNotInitialized, L"No render target", "RenderRect");
  // The bitmap stands for the page's pixels from its corner on: drawn in the
  // page's own device space, a tile gets the very pixels of the whole page
  // there. A target that cannot takes the corner into its transform.
  const bool onPageGrid = target->so_Invoke(target.get(), kGRenderTargetSetDeviceOrigin, &origin) == SOResult::kOk;
  const SLRectI drawn = onPageGrid ? rect : local;
  const SLRectF clip{float(drawn.left), float(drawn.top), float(drawn.right), float(drawn.bottom)};
  for (int attempt = 0; attempt < kMaxPaintAttempts; ++attempt) {
    target->BeginPaint();
    target->PushState();
    target->ClipRect(&clip);
    if (!onPageGrid) target->ConcatCTM(&toBitmap);
    const PageRenderParams params{target.get(), drawn, oc.get(), renderContext_.get(),
                                  PageRenderMonitor{&_RenderCancelled, &_RenderUpdated, this}};
    try {
      drawingService_->DrawPage(page.get(), &params, zoom, rotation, kBLDrawNoAnnots);
    } catch (const ServiceObjectException&) {
      // A cancelled or failed drawing: what was drawn stays.
    }
    target->PopState();
    if (target->EndPaint() == SOResult::kOk) break;
  }
  if (afterDrawing) afterDrawing();
}

bool PageViewPrivate::_RenderCancelled(void* core) {
  auto* self = static_cast<PageViewPrivate*>(core);
  const bool stop = self->cancelRequested_ || self->restartRequested_;
  if (stop) self->stopSeen_ = true;
  return stop;
}

void PageViewPrivate::_RenderUpdated(void* core) {
  auto* self = static_cast<PageViewPrivate*>(core);
  {
    std::lock_guard lock(self->monitorsMutex_);
    for (const auto& m : self->monitors_) m->OnRenderUpdated();
  }
  self->hasPartialContent_ = true;
  const bool copied = self->drawing_ && self->snapshotWanted_.exchange(false) && self->TakeSnapshot();
  if (self->drawingUpdateHook_) self->drawingUpdateHook_(copied);
}

bool PageViewPrivate::TakeSnapshot() {
  try {
    SLRectI wanted{0, 0, 0, 0};
    {
      std::lock_guard held(snapshotMutex_);
      wanted = snapshotWantedRect_;
    }
    // Only the part the paint that asked could show: the rest of the page
    // is not on screen, and a whole copy beside the bitmap in progress
    // nearly doubled the page's memory while it was drawn.
    const SLRectI part = Intersect(wanted, drawingRect_);
    if (IsEmpty(part)) return false;
    const GBitmapAttrs attrs{ClampInt(Width(part)), ClampInt(Height(part)), GPixelFormat_ARGB8p, kScreenDpi,
                             kScreenDpi};
    GBitmap* made = nullptr;
    renderService_->CreateBitmap(&attrs, &made);
    const auto copy = SOPtr<GBitmap>::Attach(made);
    if (!copy) return false;
    const SLPointI at{0, 0};
    const SLRectI source{part.left - drawingRect_.left, part.top - drawingRect_.top, part.right - drawingRect_.left,
                         part.bottom - drawingRect_.top};
    copy->CopyFromBitmap(&at, drawing_, &source);
    std::lock_guard held(snapshotMutex_);
    snapshot_ = copy;
    snapshotRect_ = part;
    snapshotZoom_ = drawingZoom_;
    return true;
  } catch (const ServiceObjectException&) {
    // No copy this time: the paint keeps the one it has, or the ring.
  }
  return false;
}

// -------------------------------------------------------------- painting

void PageViewPrivate::Draw(GRenderTarget* target, bool snapToPixels) {
  if (!target) return;
  SLMatrix ctm{1, 0, 0, 1, 0, 0};
  target->GetCTM(&ctm);
  const float seen = ScaleOf(ctm);
  SLSizeI targetSize{0, 0};
  target->GetSize(&targetSize);
  const SLRectI shown = ShownThrough(ctm, targetSize);

  enum class Paint { kNothing, kBitmap, kRing, kInvalidateAndRing };
  Paint paint = Paint::kNothing;
  SOPtr<GBitmap> bitmap;
  SLPointI corner{0, 0};
  double scale = 1.0, deviceScale = 1.0;
  SLRectI viewArea{0, 0, 0, 0};
  {
    std::lock_guard lock(stateMutex_);
    if (seen > 0.0f) {
      const float s = std::clamp(seen, kMinDeviceScale, kMaxDeviceScale);
      if (std::fabs(double(s) - deviceScale_) > kScaleTolerance * deviceScale_) {
        deviceScale_ = s;
        gLastDeviceScale.store(s);
        ApplyViewParams_NoLock(viewport_, zoom_, rotation_, true);
      }
    }
    deviceScale = deviceScale_;
    viewArea = ToView_NoLock(renderArea_);
    const float renderZoom = RenderZoom_NoLock();
    SOPtr<GBitmap> current;
    {
      const CacheLock held(currentSlot_.cache, false);
      current = held.Bitmap();
    }
    if (state_ == Rendered) {
      if (current) {
        paint = Paint::kBitmap;
        bitmap = current;
        corner = SLPointI{currentSlot_.rect.left, currentSlot_.rect.top};
      } else {
        paint = Paint::kInvalidateAndRing;
      }
    } else {
      SOPtr<GBitmap> previous;
      {
        const CacheLock held(previousSlot_.cache, false);
        previous = held.Bitmap();
      }
      if (previous) {
        if (rotation_ != previousSlot_.rotation) {
          paint = Paint::kRing;
        } else {
          paint = Paint::kBitmap;
          bitmap = previous;
          scale = double(renderZoom) / previousSlot_.zoom;
          corner = SLPointI{previousSlot_.rect.left, previousSlot_.rect.top};
        }
      } else {
        // Every tenth paint asks for the newest pixels, the first at once,
        // and so does one that shows more of the page than the copy holds.
        SOPtr<GBitmap> partial;
        SLRectI partialRect{0, 0, 0, 0};
        float partialZoom = 1.0f;
        const SLRectI wanted = Intersect(Scaled(shown, deviceScale_), Normalized(renderArea_));
        {
          std::lock_guard held(snapshotMutex_);
          partial = snapshot_;
          partialRect = snapshotRect_;
          partialZoom = snapshotZoom_;
          const int before = drawsUntilRefresh_--;
          const bool covered = partial && partialZoom == renderZoom && Contains(partialRect, wanted);
          if (!IsEmpty(wanted) && (!covered || before < 2)) {
            snapshotWantedRect_ = wanted;
            snapshotWanted_ = true;
            drawsUntilRefresh_ = kDrawsBetweenRefresh;
          }
        }
        if (partial && hasPartialContent_) {
          paint = Paint::kBitmap;
          bitmap = partial;
          scale = double(renderZoom) / partialZoom;
          corner = SLPointI{partialRect.left, partialRect.top};
        } else {
          paint = Paint::kRing;
        }
      }
    }
  }
  if (paint == Paint::kBitmap && !(std::isfinite(scale) && scale > 0)) paint = Paint::kRing;
  switch (paint) {
    case Paint::kNothing:
      return;
    case Paint::kInvalidateAndRing:
      Invalidate();
      _DrawProgressRing(target, viewArea);
      return;
    case Paint::kRing:
      _DrawProgressRing(target, viewArea);
      return;
    case Paint::kBitmap:
      break;
  }
  // The bitmap's pixels are device pixels: painted through 1 / s they land
  // one to one on the target's.
  target->PushState();
  const auto s = float(scale / deviceScale);
  const SLMatrix toView{s, 0, 0, s, 0, 0};
  target->ConcatCTM(&toView);
  _DrawCachedBitmap(target, bitmap.get(), corner, snapToPixels);
  target->PopState();
}

void PageViewPrivate::_DrawCachedBitmap(GRenderTarget* target, GBitmap* bitmap, const SLPointI& point,
                                        bool snapToPixels) const {
  SLMatrix saved{1, 0, 0, 1, 0, 0};
  target->GetCTM(&saved);
  if (!snapToPixels) {
    target->TranslateCTM(float(point.x), float(point.y));
    target->DrawBitmap(bitmap, 1.0f);
  } else {
    const SLMatrix identity{1, 0, 0, 1, 0, 0};
    target->SetCTM(&identity);
    SL::Matrix r = SL::Matrix(1, 0, 0, 1, float(point.x), float(point.y)) * SL::Matrix(saved);
    if (std::isfinite(r.h) && std::isfinite(r.v)) {
      r.h = std::floor(r.h);
      r.v = std::floor(r.v);
      const GBitmapBrushAttrs attrs{GInterpolationMode_Linear, GExtendMode_Clamp, GExtendMode_Clamp};
      GBrush* made = nullptr;
      renderService_->CreateBitmapBrush(bitmap, 1.0f, &attrs, &r, &made);
      const SOPtr<GBrush> brush = SOPtr<GBrush>::Attach(made);
      SLSizeI size{0, 0};
      target->GetSize(&size);
      const SLRectF all{0, 0, float(size.width), float(size.height)};
      if (brush) target->FillRect(&all, brush.get());
    }
  }
  target->SetCTM(&saved);
}

void PageViewPrivate::_DrawProgressRing(GRenderTarget* target, const SLRectI& viewArea) const {
  if (Width(viewArea) <= kRingMinimum || Height(viewArea) <= kRingMinimum) return;
  const ProgressRing ring(renderService_, kRingColour);
  const SLRectI a = Normalized(viewArea);
  const SLPointF centre{float(a.left + (int64_t{a.right} - a.left) / 2), float(a.top + (int64_t{a.bottom} - a.top) / 2)};
  ring._DrawProgressRing(target, centre, kRingRadius, ProgressRing::Now());
}

void PageViewPrivate::DrawAnnots(GRenderTarget* target, unsigned char flags) {
  if (!target || (flags & kBLDrawNoAnnots) || !g_PDEReadHFT) return;
  float zoom;
  PDRotate rotation;
  ZUVI::Page page;
  {
    std::lock_guard lock(stateMutex_);
    zoom = zoom_;
    rotation = rotation_;
    page = Page_NoLock();
  }
  uint8_t loaded = 0;
  if (ReadFn<PDPageIsContentLoaded_Proc>(PDPageIsContentLoaded_Slot)(page.get(), &loaded) != SOResult::kOk) return;
  if (!loaded) {
    ReadFn<PDPageLoadContentAsync_Proc>(PDPageLoadContentAsync_Slot)(page.get());
    return;
  }
  SLSizeI size{0, 0};
  target->GetSize(&size);
  const PageRenderParams params{target, SLRectI{0, 0, size.width, size.height}, ocConfig_.get(), renderContext_.get(),
                                PageRenderMonitor{nullptr, nullptr, nullptr}};
  try {
    drawingService_->DrawPage(page.get(), &params, zoom, rotation, static_cast<unsigned char>(flags | kBLDrawNoContent));
  } catch (const ServiceObjectException&) {
  }
}

RenderState PageViewPrivate::State() const {
  std::lock_guard lock(stateMutex_);
  return state_;
}

}  // namespace pdview
