// A render target that writes down what is drawn through it, in device
// pixels, and passes every call on to the target it wraps.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TestDocument.h"
#include "graphics/internal/RenderTarget.h"
#include "support-proxy/SL/Geometry.h"

namespace dt {

// Both ends are already mapped through the matrix in force at the call, so a later matrix change
// doesn't affect them. The brush is kept as a bare pointer with no reference taken, so it
// identifies the brush only while something else keeps that brush alive.
struct Line {
  SLPointF a, b;
  GBrush* brush;
};
// The text is copied, but its place is held as the whole matrix, because FillText receives no
// position.
struct Text {
  std::wstring text;
  SLMatrix ctm;
};
// Each list keeps call order within its own kind. The order between kinds, say a fill before a
// line, shows only through onDraw.
struct Record {
  std::vector<Line> lines;
  std::vector<Text> texts;
  std::vector<SLRectF> fills;
  // Called with the name of each drawing call before it is passed on, so a
  // test can put the target's calls in one sequence with other events.
  std::function<void(const char*)> onDraw;
};

inline SLPointF Map(const SLMatrix& m, const SLPointF& p) { return SL::Matrix(m).MapPoint(p); }

// Matrix and state calls go straight to the wrapped target, which holds the only copy of that
// state; the recorder asks it for the matrix when needed. Entries are added before forwarding, so
// they stay even if the wrapped call returns an error, and they take no account of clips.
class RecordingTarget : public SOImpl::CppGRenderTargetBase<RecordingTarget> {
 public:
  RecordingTarget(Ptr<GRenderTarget> inner, Record* record) : in(std::move(inner)), rec(record) {}
  int32_t GetPixelFormat(GPixelFormat* f) { return in->GetPixelFormat(f); }
  int32_t GetSize(SLSizeI* s) { return in->GetSize(s); }
  int32_t Clear(unsigned int argb) { return in->Clear(argb); }
  int32_t BeginPaint() { return in->BeginPaint(); }
  int32_t EndPaint() { return in->EndPaint(); }
  int32_t PushState() { return in->PushState(); }
  int32_t PopState() { return in->PopState(); }
  int32_t GetCTM(SLMatrix* m) { return in->GetCTM(m); }
  int32_t SetCTM(const SLMatrix* m) { return in->SetCTM(m); }
  int32_t ConcatCTM(const SLMatrix* m) { return in->ConcatCTM(m); }
  int32_t RotateCTM(float r) { return in->RotateCTM(r); }
  int32_t ScaleCTM(float x, float y) { return in->ScaleCTM(x, y); }
  int32_t TranslateCTM(float x, float y) { return in->TranslateCTM(x, y); }
  int32_t SetInterpolationMode(GInterpolationMode m) { return in->SetInterpolationMode(m); }
  int32_t SetBlendMode(GBlendMode m) { return in->SetBlendMode(m); }
  int32_t SetStrokeAdjustment(bool a) { return in->SetStrokeAdjustment(a); }
  int32_t SetOpacityMask(GMaskMode m, GBrush* b) { return in->SetOpacityMask(m, b); }
  int32_t SetShapeMask(GMaskMode m, GBrush* b) { return in->SetShapeMask(m, b); }
  int32_t BeginLayer(const GLayerParams* p) { return in->BeginLayer(p); }
  int32_t EndLayer() { return in->EndLayer(); }
  int32_t FillGeometry(GGeometry* g, GBrush* b) {
    Note("FillGeometry");
    return in->FillGeometry(g, b);
  }
  int32_t FillTextGeometry(GGeometry* g, GBrush* b) {
    Note("FillTextGeometry");
    return in->FillTextGeometry(g, b);
  }
  int32_t FillRect(const SLRectF* r, GBrush* b) {
    Note("FillRect");
    if (r) {
      const SLMatrix m = Ctm();
      // Two opposite corners are enough under scaling, translation, mirroring and quarter turns.
      const SLPointF p = Map(m, {r->x1, r->y1}), q = Map(m, {r->x2, r->y2});
      // Mirroring can swap the corners, so they are sorted again. If y becomes 100 - y, the
      // rectangle 10,20 to 30,40 maps to 10,80 and 30,60 and is stored as 10,60,30,80.
      rec->fills.push_back({std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)});
    }
    return in->FillRect(r, b);
  }
  int32_t FillEllipse(const SLRectF* r, GBrush* b) {
    Note("FillEllipse");
    return in->FillEllipse(r, b);
  }
  int32_t StrokeGeometry(GGeometry* g, GBrush* b, float w, const GStrokeParams* p) {
    Note("StrokeGeometry");
    return in->StrokeGeometry(g, b, w, p);
  }
  int32_t StrokeLine(const SLPointF* a, const SLPointF* e, GBrush* b, float w, const GStrokeParams* p) {
    Note("StrokeLine");
    // A null end skips the entry, yet the call is still announced and forwarded.
    if (a && e) {
      const SLMatrix m = Ctm();
      rec->lines.push_back({Map(m, *a), Map(m, *e), b});
    }
    return in->StrokeLine(a, e, b, w, p);
  }
  int32_t StrokeRect(const SLRectF* r, GBrush* b, float w, const GStrokeParams* p) {
    Note("StrokeRect");
    return in->StrokeRect(r, b, w, p);
  }
  int32_t StrokeEllipse(const SLRectF* r, GBrush* b, float w, const GStrokeParams* p) {
    Note("StrokeEllipse");
    return in->StrokeEllipse(r, b, w, p);
  }
  int32_t ClipGeometry(GGeometry* g) { return in->ClipGeometry(g); }
  int32_t ClipRect(const SLRectF* r) { return in->ClipRect(r); }
  int32_t ClipEllipse(const SLRectF* r) { return in->ClipEllipse(r); }
  int32_t DrawBitmap(GBitmap* b, float o) {
    Note("DrawBitmap");
    return in->DrawBitmap(b, o);
  }
  int32_t DrawGradient(GGradient* g, float o) {
    Note("DrawGradient");
    return in->DrawGradient(g, o);
  }
  int32_t FillMask(GBitmap* m, GBrush* b) {
    Note("FillMask");
    return in->FillMask(m, b);
  }
  int32_t InvertRect(const SLRectF* r) {
    Note("InvertRect");
    return in->InvertRect(r);
  }
  int32_t FillText(GFont* f, const wchar_t* t, GBrush* b) {
    Note("FillText");
    if (t) rec->texts.push_back({t, Ctm()});
    return in->FillText(f, t, b);
  }

 private:
  // Runs before the entry is added, so a callback reading the record doesn't see the current call
  // yet. The test is needed because calling an empty std::function throws.
  void Note(const char* call) {
    if (rec->onDraw) rec->onDraw(call);
  }
  SLMatrix Ctm() {
    // Starts as the identity, so coordinates are recorded unchanged if the wrapped target doesn't
    // fill it in.
    SLMatrix m{1, 0, 0, 1, 0, 0};
    in->GetCTM(&m);
    return m;
  }
  Ptr<GRenderTarget> in;
  // Not owned: the record must outlive every drawing call made through this target.
  Record* rec;
};

// The recording target over `inner`, as a plain render target.
inline Ptr<GRenderTarget> Recording(const Ptr<GRenderTarget>& inner, Record* record) {
  auto made = RecordingTarget::CreateInstance(inner, record);
  // Detach gives up the reference and Attach takes it over, so the count stays balanced across the
  // change of pointer type.
  return Ptr<GRenderTarget>::Attach(static_cast<GRenderTarget*>(made.Detach()));
}

}  // namespace dt
