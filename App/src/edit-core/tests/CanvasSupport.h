// Drawing checks: a white bitmap with a software target on it and
// comparisons of its pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "EditObjectSupport.h"
#include "graphics/internal/RenderService.h"

namespace ect {

// A white bitmap with a software target on it.
struct Canvas {
  Canvas(const Ptr<RenderService>& service, int w, int h) {
    const GBitmapAttrs attrs{w, h, GPixelFormat_ARGB8p, 72, 72};
    GBitmap* raw = nullptr;
    service->CreateBitmap(&attrs, &raw);
    bitmap = Ptr<GBitmap>::Attach(raw);
    GRenderTarget* t = nullptr;
    service->CreateBitmapRenderTarget(raw, GRuntimeMode_Software, &t);
    target = Ptr<GRenderTarget>::Attach(t);
    target->BeginPaint();
    target->Clear(0xFFFFFFFFu);
  }
  uint32_t Pixel(int x, int y) const {
    uint32_t p = 0;
    GLockedData data{reinterpret_cast<uint8_t*>(&p), 4, 4};
    const SLRectI one{x, y, x + 1, y + 1};
    bitmap->CopyToMemory(&one, &data);
    return p;
  }
  Ptr<GBitmap> bitmap;
  Ptr<GRenderTarget> target;
};

// No 8-bit channel of two 0xAARRGGBB pixels differs by more than 2.
inline bool Near(uint32_t a, uint32_t b) {
  constexpr int kTolerance = 2;
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > kTolerance) return false;
  return true;
}

// A pixel that is an opaque colour laid over white with one coverage of at
// least a half in every channel.
inline bool Tinted(uint32_t pixel, uint32_t colour) {
  constexpr double kMinCoverage = 0.5;
  constexpr double kSpread = 0.05;
  double low = 1.0, high = 0.0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double c = double((colour >> shift) & 0xFF);
    const double p = double((pixel >> shift) & 0xFF);
    const double coverage = (255.0 - p) / (255.0 - c);
    low = std::min(low, coverage);
    high = std::max(high, coverage);
  }
  return low >= kMinCoverage && high - low <= kSpread;
}

// An ARGB colour over white.
inline uint32_t OverWhite(uint32_t argb) {
  const double alpha = double(argb >> 24) / 255.0;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const double c = double((argb >> shift) & 0xFF);
    out |= uint32_t(std::lround(255.0 + (c - 255.0) * alpha)) << shift;
  }
  return out;
}

// What a recording target was asked to draw: each call with its box in
// device pixels and, for strokes, whether it was dashed.
struct Drawing {
  enum Kind { kFillEllipse, kStrokeEllipse, kStrokeGeometry, kStrokeLine, kOther };
  Kind kind;
  SLRectF box;
  bool dashed;
};

// A render target that passes every call on to the target it wraps; a
// test's target hides the calls it watches.
template <class Derived>
class ForwardingTarget : public SOImpl::CppGRenderTargetBase<Derived> {
 public:
  explicit ForwardingTarget(Ptr<GRenderTarget> inner) : in_(std::move(inner)) {}
  int32_t GetPixelFormat(GPixelFormat* f) { return in_->GetPixelFormat(f); }
  int32_t GetSize(SLSizeI* s) { return in_->GetSize(s); }
  int32_t Clear(unsigned int argb) { return in_->Clear(argb); }
  int32_t BeginPaint() { return in_->BeginPaint(); }
  int32_t EndPaint() { return in_->EndPaint(); }
  int32_t PushState() { return in_->PushState(); }
  int32_t PopState() { return in_->PopState(); }
  int32_t GetCTM(SLMatrix* m) { return in_->GetCTM(m); }
  int32_t SetCTM(const SLMatrix* m) { return in_->SetCTM(m); }
  int32_t ConcatCTM(const SLMatrix* m) { return in_->ConcatCTM(m); }
  int32_t RotateCTM(float r) { return in_->RotateCTM(r); }
  int32_t ScaleCTM(float x, float y) { return in_->ScaleCTM(x, y); }
  int32_t TranslateCTM(float x, float y) { return in_->TranslateCTM(x, y); }
  int32_t SetInterpolationMode(GInterpolationMode m) { return in_->SetInterpolationMode(m); }
  int32_t SetBlendMode(GBlendMode m) { return in_->SetBlendMode(m); }
  int32_t SetStrokeAdjustment(bool a) { return in_->SetStrokeAdjustment(a); }
  int32_t SetOpacityMask(GMaskMode m, GBrush* b) { return in_->SetOpacityMask(m, b); }
  int32_t SetShapeMask(GMaskMode m, GBrush* b) { return in_->SetShapeMask(m, b); }
  int32_t BeginLayer(const GLayerParams* p) { return in_->BeginLayer(p); }
  int32_t EndLayer() { return in_->EndLayer(); }
  int32_t FillGeometry(GGeometry* g, GBrush* b) { return in_->FillGeometry(g, b); }
  int32_t FillTextGeometry(GGeometry* g, GBrush* b) { return in_->FillTextGeometry(g, b); }
  int32_t FillRect(const SLRectF* r, GBrush* b) { return in_->FillRect(r, b); }
  int32_t FillEllipse(const SLRectF* r, GBrush* b) { return in_->FillEllipse(r, b); }
  int32_t StrokeGeometry(GGeometry* g, GBrush* b, float w, const GStrokeParams* p) {
    return in_->StrokeGeometry(g, b, w, p);
  }
  int32_t StrokeLine(const SLPointF* a, const SLPointF* e, GBrush* b, float w, const GStrokeParams* p) {
    return in_->StrokeLine(a, e, b, w, p);
  }
  int32_t StrokeRect(const SLRectF* r, GBrush* b, float w, const GStrokeParams* p) {
    return in_->StrokeRect(r, b, w, p);
  }
  int32_t StrokeEllipse(const SLRectF* r, GBrush* b, float w, const GStrokeParams* p) {
    return in_->StrokeEllipse(r, b, w, p);
  }
  int32_t ClipGeometry(GGeometry* g) { return in_->ClipGeometry(g); }
  int32_t ClipRect(const SLRectF* r) { return in_->ClipRect(r); }
  int32_t ClipEllipse(const SLRectF* r) { return in_->ClipEllipse(r); }
  int32_t DrawBitmap(GBitmap* b, float o) { return in_->DrawBitmap(b, o); }
  int32_t DrawGradient(GGradient* g, float o) { return in_->DrawGradient(g, o); }
  int32_t FillMask(GBitmap* m, GBrush* b) { return in_->FillMask(m, b); }
  int32_t InvertRect(const SLRectF* r) { return in_->InvertRect(r); }
  int32_t FillText(GFont* f, const wchar_t* t, GBrush* b) { return in_->FillText(f, t, b); }

 protected:
  Ptr<GRenderTarget> in_;
};

// A render target that writes down the calls a painter makes and passes
// every one on to the target it wraps.
class RecordingTarget : public ForwardingTarget<RecordingTarget> {
 public:
  RecordingTarget(Ptr<GRenderTarget> inner, std::vector<Drawing>* out)
      : ForwardingTarget(std::move(inner)), out_(out) {}
  static Ptr<GRenderTarget> Over(const Ptr<GRenderTarget>& inner, std::vector<Drawing>* out) {
    auto made = CreateInstance(inner, out);
    return Ptr<GRenderTarget>::Attach(static_cast<GRenderTarget*>(made.Detach()));
  }
  int32_t FillGeometry(GGeometry* g, GBrush* b) {
    Note(Drawing::kOther, BoundOf(g), false);
    return in_->FillGeometry(g, b);
  }
  int32_t FillRect(const SLRectF* r, GBrush* b) {
    Note(Drawing::kOther, r ? Mapped(*r) : SLRectF{}, false);
    return in_->FillRect(r, b);
  }
  int32_t FillEllipse(const SLRectF* r, GBrush* b) {
    Note(Drawing::kFillEllipse, r ? Mapped(*r) : SLRectF{}, false);
    return in_->FillEllipse(r, b);
  }
  int32_t StrokeGeometry(GGeometry* g, GBrush* b, float w, const GStrokeParams* p) {
    Note(Drawing::kStrokeGeometry, BoundOf(g), p && p->dash.count > 0);
    return in_->StrokeGeometry(g, b, w, p);
  }
  int32_t StrokeLine(const SLPointF* a, const SLPointF* e, GBrush* b, float w, const GStrokeParams* p) {
    if (a && e)
      Note(Drawing::kStrokeLine, Mapped(SLRectF{std::min(a->x, e->x), std::min(a->y, e->y), std::max(a->x, e->x),
                                                std::max(a->y, e->y)}),
           p && p->dash.count > 0);
    return in_->StrokeLine(a, e, b, w, p);
  }
  int32_t StrokeRect(const SLRectF* r, GBrush* b, float w, const GStrokeParams* p) {
    Note(Drawing::kOther, r ? Mapped(*r) : SLRectF{}, p && p->dash.count > 0);
    return in_->StrokeRect(r, b, w, p);
  }
  int32_t StrokeEllipse(const SLRectF* r, GBrush* b, float w, const GStrokeParams* p) {
    Note(Drawing::kStrokeEllipse, r ? Mapped(*r) : SLRectF{}, p && p->dash.count > 0);
    return in_->StrokeEllipse(r, b, w, p);
  }
  int32_t DrawBitmap(GBitmap* b, float o) {
    Note(Drawing::kOther, SLRectF{}, false);
    return in_->DrawBitmap(b, o);
  }
  int32_t DrawGradient(GGradient* g, float o) {
    Note(Drawing::kOther, SLRectF{}, false);
    return in_->DrawGradient(g, o);
  }
  int32_t FillMask(GBitmap* m, GBrush* b) {
    Note(Drawing::kOther, SLRectF{}, false);
    return in_->FillMask(m, b);
  }
  int32_t FillText(GFont* f, const wchar_t* t, GBrush* b) {
    Note(Drawing::kOther, SLRectF{}, false);
    return in_->FillText(f, t, b);
  }

 private:
  SLMatrix Ctm() {
    SLMatrix m{1, 0, 0, 1, 0, 0};
    in_->GetCTM(&m);
    return m;
  }
  SLRectF Mapped(const SLRectF& r) {
    const SL::Matrix m(Ctm());
    const SL::PointF a = m.MapPoint(SL::PointF(r.x1, r.y1)), b = m.MapPoint(SL::PointF(r.x2, r.y2));
    return SLRectF{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  SLRectF BoundOf(GGeometry* g) {
    SLRectF bound{0, 0, 0, 0};
    const SLMatrix m = Ctm();
    if (g) g->GetBound(&m, &bound);
    return bound;
  }
  void Note(Drawing::Kind kind, const SLRectF& box, bool dashed) { out_->push_back({kind, box, dashed}); }

  std::vector<Drawing>* out_;
};

}  // namespace ect
