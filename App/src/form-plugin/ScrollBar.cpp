#include "ScrollBar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ScriptSupport.h"
#include "bl/Cursor.h"
#include "graphics/internal/Geometry.h"
#include "graphics/internal/RenderService.h"
#include "service-common/ServiceProviderClient.h"

namespace form_plugin {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kQuarterTurn = 90.0;

// The arrow buttons take a quarter of the bar, up to this length.
constexpr float kButtonFraction = 0.25f;
constexpr float kMaxButton = 10.0f;
// The chevrons' half width: a quarter of the smaller of button length and
// bar width, up to this.
constexpr float kChevronDivisor = 4.0f;
constexpr float kMaxChevron = 3.0f;
// The track stands this far clear of the buttons.
constexpr float kTrackGap = 1.0f;
constexpr float kHairline = 0.0f;
constexpr float kChevronWidth = 1.0f;
constexpr int32_t kMiterJoin = 0;
constexpr int32_t kRoundCap = 1;
constexpr float kMiterLimit = 10.0f;

// Placement of an owner's bar: at most this wide, and at most the inner
// width over this divisor; the strip stands this far inside the widget.
constexpr float kMaxBarWidth = 12.0f;
constexpr float kBarWidthDivisor = 1.5f;
constexpr float kBarInset = 1.0f;
constexpr int32_t kBorderBeveled = 2;
constexpr int32_t kBorderInset = 3;

// A turn about a centre, exact at the multiples of 90° that widgets use.
struct Turn {
  Turn(double degrees, SL::PointF centre) : cx(centre.x), cy(centre.y) {
    const double quarters = degrees / kQuarterTurn;
    if (std::isfinite(quarters) && quarters == std::trunc(quarters)) {
      static constexpr int kCos[] = {1, 0, -1, 0};
      static constexpr int kSin[] = {0, 1, 0, -1};
      const int q = static_cast<int>(((static_cast<long long>(quarters) % 4) + 4) % 4);
      c = kCos[q];
      s = kSin[q];
    } else if (std::isfinite(degrees)) {
      c = std::cos(degrees * kPi / 180.0);
      s = std::sin(degrees * kPi / 180.0);
    }
  }
  SL::PointF Map(const SL::PointF& p) const {
    const double dx = double(p.x) - cx, dy = double(p.y) - cy;
    return SL::PointF(float(cx + dx * c - dy * s), float(cy + dx * s + dy * c));
  }
  // The bounding box of the rectangle's mapped corners, ordered.
  SL::RectF MapBox(const SL::RectF& r) const {
    const SLPointF corners[] = {Map(SL::PointF(r.x1, r.y1)), Map(SL::PointF(r.x2, r.y1)), Map(SL::PointF(r.x1, r.y2)),
                                Map(SL::PointF(r.x2, r.y2))};
    return SL::RectF(corners, 4);
  }
  double cx, cy;
  double c = 1, s = 0;
};

// No area, or corners that are no numbers.
bool Empty(const SL::RectF& r) { return !(std::fabs(r.x2 - r.x1) > 0) || !(std::fabs(r.y2 - r.y1) > 0); }

Ptr<GBrush> Brush(RenderService* service, uint32_t argb) {
  GBrush* raw = nullptr;
  service->CreateSolidBrushARGB(argb, &raw);
  return Ptr<GBrush>::Attach(raw);
}

}  // namespace

// The bar laid out along y: its low end Y0, its high end Y1 (the top with
// no turn), and the part lengths measured along it.
struct ScrollBar::Frame {
  Turn toFrame;
  Turn toPage;
  SL::RectF box;  // ordered: x1 = X0, x2 = X1, y1 = Y0, y2 = Y1
  float h = 0, w = 0;
  float button = 0;
  float chevron = 0;
  // One position step along the bar; 0 when the range has no step.
  double step = 0;
  double thumbLow = 0, thumbHigh = 0;  // from Y0
};

ScrollBar::ScrollBar() = default;

ScrollBar::~ScrollBar() {
  // Stops a repeat in progress: no tick reaches a bar that is gone.
  timer_.reset();
}

void ScrollBar::Clamp() {
  // The upper bound first; the lower one wins when the page exceeds the range.
  const int64_t high = int64_t(max_) - pageSize_;
  int64_t p = std::min<int64_t>(position_, high);
  p = std::max<int64_t>(p, min_);
  position_ = static_cast<int>(p);
}

void ScrollBar::SetScrollRange(int a, int b) {
  min_ = std::min(a, b);
  max_ = std::max(a, b);
  Clamp();
}

void ScrollBar::SetPageSize(int size) {
  // A negative page would turn the thumb inside out.
  pageSize_ = std::max(size, 0);
  Clamp();
}

void ScrollBar::SetScrollPos(int position) {
  position_ = position;
  Clamp();
}

void ScrollBar::SetPlacement(const SL::RectF& rect, float rotationDegrees) {
  placement_ = rect;
  rotation_ = rotationDegrees;
}

ScrollBar::Frame ScrollBar::MakeFrame() const {
  const SL::PointF pivot(placement_.Left(), placement_.Top());
  Frame f{Turn(-double(rotation_), pivot), Turn(double(rotation_), pivot), {}};
  f.box = f.toFrame.MapBox(placement_);
  f.h = f.box.y2 - f.box.y1;
  f.w = f.box.x2 - f.box.x1;
  f.button = std::min(f.h * kButtonFraction, kMaxButton);
  f.chevron = std::min(std::min(f.h * kButtonFraction, f.w) / kChevronDivisor, kMaxChevron);
  const int64_t range = int64_t(max_) - min_;
  if (range > 0) f.step = (double(f.h) - 2.0 * f.button) / double(range);
  // With no step the thumb fills the track.
  f.thumbLow = range > 0 ? f.button + f.step * double(range - pageSize_ - int64_t(position_)) : f.button;
  f.thumbHigh = range > 0 ? f.thumbLow + double(pageSize_) * f.step : double(f.h) - f.button;
  return f;
}

void ScrollBar::Classify(const Frame& f) {
  const double d = pressOffset_;
  const double a = f.button, h = f.h;
  if (d > 0 && d <= a) {
    Scrolled(SBLineDown, 0);
  } else if (d > a && d < f.thumbLow) {
    Scrolled(SBPageDown, 0);
  } else if (d >= f.thumbLow && d <= f.thumbHigh) {
    // A thumb that cannot move takes no drag.
    timer_.reset();
    if (f.step > 0) {
      dragging_ = true;
      grabOffset_ = float(d - f.thumbLow);
    }
  } else if (d > f.thumbHigh && d < h - a) {
    Scrolled(SBPageUp, 0);
  } else if (d >= h - a && d < h) {
    Scrolled(SBLineUp, 0);
  }
}

bool ScrollBar::MouseDown(const SLPointF& pagePoint) {
  if (Empty(placement_)) return false;
  const Frame f = MakeFrame();
  const SL::PointF p = f.toFrame.Map(SL::PointF(pagePoint));
  if (!(p.x >= f.box.x1 && p.x <= f.box.x2 && p.y >= f.box.y1 && p.y <= f.box.y2)) return false;
  pressOffset_ = p.y - f.box.y1;
  Classify(f);
  if (dragging_ || timer_) return true;
  timer_ = std::make_shared<_Timer>([this] { OnTick(); });
  return true;
}

void ScrollBar::OnTick() {
  // The tick may drop the timer that runs it: keep it until the tick ends.
  const std::shared_ptr<_Timer> running = timer_;
  if (!running || dragging_) return;
  Classify(MakeFrame());
}

bool ScrollBar::MouseMove(const SLPointF& pagePoint, bool buttonDown) {
  if (Empty(placement_)) return false;
  const Frame f = MakeFrame();
  const SL::PointF p = f.toFrame.Map(SL::PointF(pagePoint));
  const bool inside = p.x >= f.box.x1 && p.x <= f.box.x2 && p.y >= f.box.y1 && p.y <= f.box.y2;
  if (!dragging_ && !inside) return false;
  if (dragging_ && buttonDown && f.step > 0) {
    const double t = double(p.y - f.box.y1) - grabOffset_;
    double wanted = double(int64_t(max_) - pageSize_ - min_) + (double(f.button) - t) / f.step;
    if (std::isnan(wanted)) wanted = position_;
    const double high = double(int64_t(max_) - pageSize_);
    wanted = std::max(std::min(std::trunc(wanted), high), double(min_));
    Scrolled(SBThumbTrack, static_cast<int>(wanted));
  }
  SetPointerCursor(kBLCursorArrow);
  return true;
}

bool ScrollBar::MouseUp(const SLPointF&) {
  timer_.reset();
  dragging_ = false;
  return false;
}

void ScrollBar::Draw(GRenderTarget* target) {
  if (!visible_ || !target || Empty(placement_)) return;
  const auto service = ServiceIfAny<RenderService>("RenderService");
  if (!service) return;
  const Frame f = MakeFrame();
  const float x0 = f.box.x1, x1 = f.box.x2, y0 = f.box.y1, y1 = f.box.y2;
  const auto fillPart = Brush(service.get(), kScrollPartColor);
  const auto outline = Brush(service.get(), kScrollOutlineColor);
  const auto track = Brush(service.get(), kScrollTrackColor);
  if (!fillPart || !outline || !track) return;
  auto fill = [&](const SL::RectF& frameRect, GBrush* brush) {
    const SL::RectF r = f.toPage.MapBox(frameRect);
    target->FillRect(&r, brush);
  };
  auto part = [&](const SL::RectF& frameRect) {
    const SL::RectF r = f.toPage.MapBox(frameRect);
    target->FillRect(&r, fillPart.get());
    target->StrokeRect(&r, outline.get(), kHairline, nullptr);
  };
  const GStrokeParams chevronStroke{kMiterJoin, kRoundCap, kMiterLimit, GDashPattern{}};
  // An open chevron centred on (cx, cy); apex toward the low end for
  // direction -1, the high end for +1.
  auto chevron = [&](float cx, float cy, float direction) {
    GGeometry* raw = nullptr;
    service->CreateGeometry(&raw);
    const auto geometry = Ptr<GGeometry>::Attach(raw);
    if (!geometry) return;
    const float t = f.chevron, half = f.chevron / 2 * direction;
    const SLPointF a = f.toPage.Map(SL::PointF(cx - t, cy - half));
    const SLPointF apex = f.toPage.Map(SL::PointF(cx, cy + half));
    const SLPointF b = f.toPage.Map(SL::PointF(cx + t, cy - half));
    geometry->BeginFigure(&a);
    geometry->LineTo(&apex);
    geometry->LineTo(&b);
    geometry->EndFigure();
    target->StrokeGeometry(geometry.get(), outline.get(), kChevronWidth, &chevronStroke);
  };
  const float a = f.button, cx = (x0 + x1) / 2;
  fill(SL::RectF(x0, y0 + a + kTrackGap, x1, y1 - a - kTrackGap), track.get());
  part(SL::RectF(x0, y0, x1, y0 + a));
  chevron(cx, y0 + a / 2, -1.0f);
  part(SL::RectF(x0, y1 - a, x1, y1));
  chevron(cx, y1 - a / 2, 1.0f);
  part(SL::RectF(x0, float(y0 + f.thumbLow), x1, float(y0 + f.thumbHigh)));
}

SL::RectF ScrollBar::PlaceInWidget(const SLRectF& widgetRect, float rotationDegrees, float borderWidth,
                                   int32_t borderStyle) {
  const SL::RectF r = SL::RectF(widgetRect.x1 < widgetRect.x2 ? widgetRect.x1 : widgetRect.x2,
                                widgetRect.y1 < widgetRect.y2 ? widgetRect.y1 : widgetRect.y2,
                                widgetRect.x1 < widgetRect.x2 ? widgetRect.x2 : widgetRect.x1,
                                widgetRect.y1 < widgetRect.y2 ? widgetRect.y2 : widgetRect.y1);
  const SL::PointF pivot(r.x1, r.y2);
  const Turn toFrame(-double(rotationDegrees), pivot), toPage(double(rotationDegrees), pivot);
  const float bw = std::isfinite(borderWidth) && borderWidth > 0 ? borderWidth : 0;
  const bool tooThick = 2 * bw > r.y2 - r.y1 || 2 * bw > r.x2 - r.x1;
  float inset = bw;
  if (borderStyle == kBorderBeveled || borderStyle == kBorderInset) inset += 1;
  SL::RectF inner = r;
  inner.Inflate(-inset, -inset);
  const SL::RectF turned = toFrame.MapBox(inner);
  const float width = tooThick ? 0.0f : std::min(kMaxBarWidth, (turned.x2 - turned.x1) / kBarWidthDivisor);
  SL::RectF strip = turned;
  strip.x1 = turned.x2 - width;
  const SL::RectF turnedBack = toPage.MapBox(strip);
  const SL::RectF bar(turnedBack.x1 + kBarInset, turnedBack.y1 + kBarInset, turnedBack.x2 - kBarInset,
                      turnedBack.y2 - kBarInset);
  // A strip with no room left inside its inset is no bar at all.
  if (!(bar.x2 > bar.x1 && bar.y2 > bar.y1)) return SL::RectF();
  return bar;
}

}  // namespace form_plugin
