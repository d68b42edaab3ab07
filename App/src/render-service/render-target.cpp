// GRenderTarget: the drawing surface, forwarding to the library's render
// target; and the view targets, drawn by the back end the mode picks and
// shown in the view.
#include <Graphics/Bitmap.h>
#include <Graphics/NSViewRenderTarget.h>
#include <Graphics/RenderTarget.h>
#include <Graphics/SwSurface.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "Internal.h"
#include "graphics/internal/GlyphRun.h"
#include "graphics/internal/PlatformView.h"
#include "service-common/so_declare.h"

namespace {

Graphics::Point<float> ToPoint(const SLPointF& p) { return Graphics::Point<float>(p.x, p.y); }
Graphics::Rect<float> ToRect(const SLRectF& r) { return Graphics::Rect<float>(r.x1, r.y1, r.x2, r.y2); }
Graphics::Matrix ToMatrix(const SLMatrix& m) { return Graphics::Matrix(m.a, m.b, m.c, m.d, m.h, m.v); }

// Device pixels per point as a view target uses it: a ratio that is no
// number, infinite, zero or negative counts as 1; others are held to
// 1/8 ... 8.
float UsableRatio(float ratio) {
  constexpr float kLeast = 1.0f / 8;
  constexpr float kMost = 8.0f;
  if (!std::isfinite(ratio) || ratio <= 0) return 1.0f;
  return std::clamp(ratio, kLeast, kMost);
}

// The view as the renderer's view back ends see it: the frame in device
// pixels, its edges floored, at the ratio the view has when the target is
// made (a view moved to a screen of another ratio, like a resized one,
// needs a new target). A print target draws in points.
class ViewAdapter : public Graphics::SwView {
 public:
  ViewAdapter(GPlatformView* view, bool print)
      : view(view), ratio(print ? 1.0f : UsableRatio(view ? view->GetBackingScale() : 1.0f)) {}

  // A frame that is not finite or of negative extent has no pixels.
  void GetFrame(float* x, float* y, float* width, float* height) const override {
    float fx = 0, fy = 0, fw = 0, fh = 0;
    view->GetFrame(&fx, &fy, &fw, &fh);
    constexpr float kLargest = 1 << 16;
    const bool usable = std::isfinite(fx) && std::isfinite(fy) && fw > 0 && fh > 0 && fw <= kLargest &&
                        fh <= kLargest && std::fabs(fx) <= kLargest && std::fabs(fy) <= kLargest;
    if (!usable) {
      *x = *y = *width = *height = 0;
      return;
    }
    if (ratio == 1.0f) {
      *x = fx;
      *y = fy;
      *width = fw;
      *height = fh;
      return;
    }
    const float left = std::floor(fx * ratio);
    const float top = std::floor(fy * ratio);
    *x = left;
    *y = top;
    *width = std::floor((fx + fw) * ratio) - left;
    *height = std::floor((fy + fh) * ratio) - top;
  }
  void PresentImage(const uint8_t* pixels, int32_t stride, const Graphics::Size<int>& size) override {
    if (size.width > 0 && size.height > 0) view->PresentImage(pixels, stride, size.width, size.height);
  }
  void PresentKept(std::shared_ptr<const void> keeper, const uint8_t* pixels, int32_t stride,
                   const Graphics::Size<int>& size) override {
    if (size.width > 0 && size.height > 0)
      view->PresentKept(std::move(keeper), pixels, stride, size.width, size.height);
  }

  GPlatformView* view;  // not owned
  const float ratio;
};

// The adapter lives exactly as long as the target drawing through it.
struct ViewTarget {
  ViewTarget(GPlatformView* view, Graphics::RuntimeMode::Enum mode)
      : adapter(view, mode == Graphics::RuntimeMode::Print), target(&adapter, mode) {}
  ViewAdapter adapter;
  Graphics::NSViewRenderTarget target;
};

}  // namespace

class GRenderTargetImpl : public SOImpl::CppGRenderTargetBase<GRenderTargetImpl> {
 public:
  GRenderTargetImpl(std::shared_ptr<Graphics::RenderTarget> target, float scale, bool writesText = false)
      : target(std::move(target)), scale(scale), writesText(writesText) {}

  int32_t GetPixelFormat(GPixelFormat* format) {
    if (!format) return SOResult::kInvalidArgument;
    *format = static_cast<GPixelFormat>(target->GetPixelFormat());
    return SOResult::kOk;
  }
  int32_t GetSize(SLSizeI* size) {
    if (!size) return SOResult::kInvalidArgument;
    const Graphics::Size<int> s = target->GetSize();
    *size = SLSizeI{s.width, s.height};
    return SOResult::kOk;
  }
  int32_t Clear(unsigned int argb) {
    target->Clear(argb);
    return SOResult::kOk;
  }
  // A view target's pass starts at its device scale, so that callers draw
  // in points.
  int32_t BeginPaint() {
    target->BeginPaint();
    if (scale != 1.0f) target->SetTransform(Graphics::Matrix(scale, 0, 0, scale, 0, 0));
    return SOResult::kOk;
  }
  int32_t EndPaint() { return target->EndPaint() ? SOResult::kOk : kGRenderTargetPaintNotFinished; }
  int32_t PushState() {
    target->PushState();
    return SOResult::kOk;
  }
  int32_t PopState() {
    target->PopState();
    return SOResult::kOk;
  }
  int32_t GetCTM(SLMatrix* matrix) {
    if (!matrix) return SOResult::kInvalidArgument;
    const Graphics::Matrix m = target->GetTransform();
    *matrix = SLMatrix{m.m11, m.m12, m.m21, m.m22, m.dx, m.dy};
    return SOResult::kOk;
  }
  int32_t SetCTM(const SLMatrix* matrix) {
    target->SetTransform(matrix ? ToMatrix(*matrix) : Graphics::Matrix());
    return SOResult::kOk;
  }
  int32_t ConcatCTM(const SLMatrix* matrix) {
    if (!matrix) return SOResult::kInvalidArgument;
    target->MultiplyTransform(ToMatrix(*matrix));
    return SOResult::kOk;
  }
  int32_t RotateCTM(float radians) {
    target->RotateTransform(radians);
    return SOResult::kOk;
  }
  int32_t ScaleCTM(float sx, float sy) {
    target->ScaleTransform(sx, sy);
    return SOResult::kOk;
  }
  int32_t TranslateCTM(float dx, float dy) {
    target->TranslateTransform(dx, dy);
    return SOResult::kOk;
  }
  int32_t SetInterpolationMode(GInterpolationMode mode) {
    target->SetInterpolationMode(static_cast<Graphics::InterpolationMode::Enum>(mode));
    return SOResult::kOk;
  }
  int32_t SetBlendMode(GBlendMode mode) {
    target->SetBlendMode(static_cast<Graphics::BlendMode::Enum>(mode));
    return SOResult::kOk;
  }
  int32_t SetStrokeAdjustment(bool adjust) {
    target->SetStrokeAdjustment(adjust);
    return SOResult::kOk;
  }
  int32_t SetOpacityMask(GMaskMode mode, GBrush* mask) {
    if (!mask) return SOResult::kInvalidArgument;
    const Ptr<GBrush> held(mask);
    target->SetOpacityMask(GBrushGetInternalBrush(held), static_cast<Graphics::SoftMaskType::Enum>(mode));
    return SOResult::kOk;
  }
  int32_t SetShapeMask(GMaskMode mode, GBrush* mask) {
    if (!mask) return SOResult::kInvalidArgument;
    const Ptr<GBrush> held(mask);
    target->SetShapeMask(GBrushGetInternalBrush(held), static_cast<Graphics::SoftMaskType::Enum>(mode));
    return SOResult::kOk;
  }
  int32_t BeginLayer(const GLayerParams* params) {
    if (!params) return SOResult::kInvalidArgument;
    Graphics::LayerParameters layer;
    layer.bounds = ToRect(params->bounds);
    layer.opacity = params->opacity;
    layer.isolated = params->isolated;
    layer.knockout = params->knockout;
    target->BeginLayer(layer);
    return SOResult::kOk;
  }
  int32_t EndLayer() {
    target->EndLayer();
    return SOResult::kOk;
  }
  int32_t FillGeometry(GGeometry* geometry, GBrush* brush) {
    if (!geometry || !brush) return SOResult::kInvalidArgument;
    const Ptr<GGeometry> g(geometry);
    const Ptr<GBrush> b(brush);
    target->FillGeometry(GGeometryGetInternalGeometry(g), GBrushGetInternalBrush(b));
    return SOResult::kOk;
  }
  int32_t FillTextGeometry(GGeometry* geometry, GBrush* brush) {
    if (!geometry || !brush) return SOResult::kInvalidArgument;
    const Ptr<GGeometry> g(geometry);
    const Ptr<GBrush> b(brush);
    target->FillTextGeometry(GGeometryGetInternalGeometry(g), GBrushGetInternalBrush(b));
    return SOResult::kOk;
  }
  int32_t FillRect(const SLRectF* rect, GBrush* brush) {
    if (!rect || !brush) return SOResult::kInvalidArgument;
    const Ptr<GBrush> b(brush);
    target->FillRectangle(ToRect(*rect), GBrushGetInternalBrush(b));
    return SOResult::kOk;
  }
  int32_t FillEllipse(const SLRectF* box, GBrush* brush) {
    if (!box || !brush) return SOResult::kInvalidArgument;
    const Ptr<GBrush> b(brush);
    target->FillEllipse(ToRect(*box), GBrushGetInternalBrush(b));
    return SOResult::kOk;
  }
  int32_t StrokeGeometry(GGeometry* geometry, GBrush* brush, float lineWidth, const GStrokeParams* params) {
    if (!geometry || !brush) return SOResult::kInvalidArgument;
    if (RenderServiceModule::HasOnlyZeroDashes(params)) return SOResult::kOk;
    const Ptr<GGeometry> g(geometry);
    const Ptr<GBrush> b(brush);
    target->StrokeGeometry(GGeometryGetInternalGeometry(g), GBrushGetInternalBrush(b), lineWidth,
                           RenderServiceModule::ConvertStrokeParams(params));
    return SOResult::kOk;
  }
  int32_t StrokeLine(const SLPointF* start, const SLPointF* end, GBrush* brush, float lineWidth,
                     const GStrokeParams* params) {
    if (!start || !end || !brush) return SOResult::kInvalidArgument;
    if (RenderServiceModule::HasOnlyZeroDashes(params)) return SOResult::kOk;
    const Ptr<GBrush> b(brush);
    target->StrokeLine(ToPoint(*start), ToPoint(*end), GBrushGetInternalBrush(b), lineWidth,
                       RenderServiceModule::ConvertStrokeParams(params));
    return SOResult::kOk;
  }
  int32_t StrokeRect(const SLRectF* rect, GBrush* brush, float lineWidth, const GStrokeParams* params) {
    if (!rect || !brush) return SOResult::kInvalidArgument;
    if (RenderServiceModule::HasOnlyZeroDashes(params)) return SOResult::kOk;
    const Ptr<GBrush> b(brush);
    target->StrokeRectangle(ToRect(*rect), GBrushGetInternalBrush(b), lineWidth,
                            RenderServiceModule::ConvertStrokeParams(params));
    return SOResult::kOk;
  }
  int32_t StrokeEllipse(const SLRectF* box, GBrush* brush, float lineWidth, const GStrokeParams* params) {
    if (!box || !brush) return SOResult::kInvalidArgument;
    if (RenderServiceModule::HasOnlyZeroDashes(params)) return SOResult::kOk;
    const Ptr<GBrush> b(brush);
    target->StrokeEllipse(ToRect(*box), GBrushGetInternalBrush(b), lineWidth,
                          RenderServiceModule::ConvertStrokeParams(params));
    return SOResult::kOk;
  }
  int32_t ClipGeometry(GGeometry* geometry) {
    if (!geometry) return SOResult::kInvalidArgument;
    const Ptr<GGeometry> g(geometry);
    target->ClipGeometry(GGeometryGetInternalGeometry(g));
    return SOResult::kOk;
  }
  int32_t ClipRect(const SLRectF* rect) {
    if (!rect) return SOResult::kInvalidArgument;
    target->ClipRectangle(ToRect(*rect));
    return SOResult::kOk;
  }
  int32_t ClipEllipse(const SLRectF* box) {
    if (!box) return SOResult::kInvalidArgument;
    target->ClipEllipse(ToRect(*box));
    return SOResult::kOk;
  }
  int32_t DrawBitmap(GBitmap* bitmap, float opacity) {
    if (!bitmap) return SOResult::kInvalidArgument;
    const Ptr<GBitmap> held(bitmap);
    target->DrawBitmap(GBitmapGetInternalBitmap(held), opacity);
    return SOResult::kOk;
  }
  int32_t DrawGradient(GGradient* gradient, float opacity) {
    if (!gradient) return SOResult::kInvalidArgument;
    const Ptr<GGradient> held(gradient);
    target->DrawGradient(GGradientGetInternalGradient(held), opacity);
    return SOResult::kOk;
  }
  int32_t FillMask(GBitmap* mask, GBrush* brush) {
    if (!mask || !brush) return SOResult::kInvalidArgument;
    const Ptr<GBitmap> m(mask);
    const Ptr<GBrush> b(brush);
    target->FillMask(GBitmapGetInternalBitmap(m), GBrushGetInternalBrush(b));
    return SOResult::kOk;
  }
  int32_t InvertRect(const SLRectF* rect) {
    if (!rect) return SOResult::kInvalidArgument;
    target->InvertRectangle(ToRect(*rect));
    return SOResult::kOk;
  }
  int32_t FillText(GFont* font, const wchar_t* text, GBrush* brush) {
    if (!font || !text || !brush) return SOResult::kInvalidArgument;
    const Ptr<GFont> f(font);
    const Ptr<GBrush> b(brush);
    target->FillText(GFontGetInternalFont(f), std::wstring(text), GBrushGetInternalBrush(b));
    return SOResult::kOk;
  }

  // Bound late (kGFillGlyphRun), outside the interface's record.
  int32_t FillGlyphRun(const GGlyphRun* run, GBrush* brush) {
    if (!run || !brush || (run->count > 0 && !run->glyphs)) return SOResult::kInvalidArgument;
    const Ptr<GBrush> b(brush);
    FillGlyphs(*run, GBrushGetInternalBrush(b));
    return SOResult::kOk;
  }
  // Bound late (kGKeepUnmarkedGlyphRun): a fill of no opacity, which a
  // target that writes text keeps as text.
  int32_t KeepUnmarkedGlyphRun(const GGlyphRun* run) {
    if (!writesText) return SOResult::kNotFound;
    if (!run || (run->count > 0 && !run->glyphs)) return SOResult::kInvalidArgument;
    if (run->count > 0) FillGlyphs(*run, std::make_shared<Graphics::SolidBrush>(kNoOpacity));
    return SOResult::kOk;
  }

  // Bound late (kGRenderTargetSetDeviceOrigin, kGRenderTargetGetDeviceOrigin).
  int32_t SetDeviceOrigin(const SLPointI* origin) {
    if (!origin) return SOResult::kInvalidArgument;
    return target->SetDeviceOrigin(Graphics::Point<int>(origin->x, origin->y)) ? SOResult::kOk : SOResult::kNotFound;
  }
  int32_t GetDeviceOrigin(SLPointI* origin) const {
    if (!origin) return SOResult::kInvalidArgument;
    const Graphics::Point<int> o = target->GetDeviceOrigin();
    *origin = SLPointI{o.x, o.y};
    return SOResult::kOk;
  }

  void FillGlyphs(const GGlyphRun& run, const std::shared_ptr<Graphics::Brush>& brush) {
    // A page draws a run for every phrase: the list's room is kept from one
    // run to the next. Taken out while in use, so that a run drawn from
    // inside another has a list of its own.
    std::vector<Graphics::GlyphItem> glyphs = std::move(glyphScratch);
    glyphs.clear();
    glyphs.reserve(run.count);
    for (uint32_t k = 0; k < run.count; ++k) {
      const GGlyphRunGlyph& glyph = run.glyphs[k];
      if (!glyph.outline) continue;
      // The caller holds its outlines for the call. A target that draws at
      // once is handed them without a count of their own: taking one and
      // giving it back is two locked instructions a glyph, and a page of
      // text is thousands of glyphs. A target that writes text may keep
      // what it is handed past the call, so it takes its count.
      const std::shared_ptr<Graphics::Geometry>& outline = GGeometryInternalGeometryOf(glyph.outline);
      glyphs.push_back(Graphics::GlyphItem{writesText ? outline : std::shared_ptr<Graphics::Geometry>(
                                                                      std::shared_ptr<Graphics::Geometry>(), outline.get()),
                                           ToMatrix(glyph.matrix), glyph.unicode,
                                           Graphics::Point<float>(glyph.advanceX, glyph.advanceY)});
    }
    target->FillGlyphs(glyphs, brush);
    // Nothing of the run is held past the call.
    glyphs.clear();
    glyphScratch = std::move(glyphs);
  }

  static constexpr uint32_t kNoOpacity = 0x00000000u;

  std::shared_ptr<Graphics::RenderTarget> target;
  // Device pixels per point; 1 for bitmaps and printing.
  const float scale;
  // A print target: its drawing becomes a file whose text readers find.
  const bool writesText;
  std::vector<Graphics::GlyphItem> glyphScratch;
};

namespace {

int32_t FillGlyphRunByName(ServiceObject* self, va_list* ap) {
  auto* impl = static_cast<GRenderTargetImpl*>(static_cast<GRenderTarget*>(self));
  const auto* run = va_arg(*ap, const GGlyphRun*);
  auto* brush = va_arg(*ap, GBrush*);
  return impl->FillGlyphRun(run, brush);
}

int32_t FillGlyphRunOf(GRenderTarget* self, const GGlyphRun* run, GBrush* brush) {
  return static_cast<GRenderTargetImpl*>(self)->FillGlyphRun(run, brush);
}

int32_t KeepUnmarkedGlyphRunByName(ServiceObject* self, va_list* ap) {
  auto* impl = static_cast<GRenderTargetImpl*>(static_cast<GRenderTarget*>(self));
  return impl->KeepUnmarkedGlyphRun(va_arg(*ap, const GGlyphRun*));
}

int32_t SetDeviceOriginByName(ServiceObject* self, va_list* ap) {
  auto* impl = static_cast<GRenderTargetImpl*>(static_cast<GRenderTarget*>(self));
  return impl->SetDeviceOrigin(va_arg(*ap, const SLPointI*));
}

int32_t GetDeviceOriginByName(ServiceObject* self, va_list* ap) {
  auto* impl = static_cast<GRenderTargetImpl*>(static_cast<GRenderTarget*>(self));
  return impl->GetDeviceOrigin(va_arg(*ap, SLPointI*));
}

int32_t GetGlyphRunFillerByName(ServiceObject*, va_list* ap) {
  auto* filler = va_arg(*ap, GGlyphRunFiller*);
  if (!filler) return SOResult::kInvalidArgument;
  filler->fill = &FillGlyphRunOf;
  return SOResult::kOk;
}

const bool kGlyphRunCallsRegistered = [] {
  static SODetails::ImplBase::SOMethodMetaDataListItem fill{}, filler{}, unmarked{}, setOrigin{}, getOrigin{};
  RenderServiceModule::RegisterLateMethod<GRenderTargetImpl>(fill, kGFillGlyphRun, &FillGlyphRunByName);
  RenderServiceModule::RegisterLateMethod<GRenderTargetImpl>(unmarked, kGKeepUnmarkedGlyphRun, &KeepUnmarkedGlyphRunByName);
  RenderServiceModule::RegisterLateMethod<GRenderTargetImpl>(filler, kGGetGlyphRunFiller, &GetGlyphRunFillerByName);
  RenderServiceModule::RegisterLateMethod<GRenderTargetImpl>(setOrigin, kGRenderTargetSetDeviceOrigin,
                                                             &SetDeviceOriginByName);
  RenderServiceModule::RegisterLateMethod<GRenderTargetImpl>(getOrigin, kGRenderTargetGetDeviceOrigin,
                                                             &GetDeviceOriginByName);
  return true;
}();

}  // namespace

Ptr<GRenderTarget> GRenderTargetCreateNSViewInstance(void* view, GRuntimeMode mode) {
  // The renderer picks the back end for the caller's mode: 0 OpenGL, else
  // software (printing too, until the print back end exists).
  auto holder = std::make_shared<ViewTarget>(static_cast<GPlatformView*>(view),
                                             static_cast<Graphics::RuntimeMode::Enum>(mode));
  return RenderServiceModule::Typed<GRenderTarget>(GRenderTargetImpl::CreateInstance(
      std::shared_ptr<Graphics::RenderTarget>(holder, &holder->target), holder->adapter.ratio,
      mode == GRuntimeMode_Print));
}

Ptr<GRenderTarget> GRenderTargetCreateInstance(const Ptr<GBitmap>& bitmap, GRuntimeMode) {
  // A bitmap is drawn in software whatever the mode.
  return GRenderTargetCreateInstance(
      std::shared_ptr<Graphics::RenderTarget>(new Graphics::BitmapRenderTarget(GBitmapGetInternalBitmap(bitmap))));
}

Ptr<GRenderTarget> GRenderTargetCreateInstance(std::shared_ptr<Graphics::RenderTarget> target) {
  return RenderServiceModule::Typed<GRenderTarget>(GRenderTargetImpl::CreateInstance(std::move(target), 1.0f));
}

std::shared_ptr<Graphics::RenderTarget> GRenderTargetGetInternalTarget(const Ptr<GRenderTarget>& target) {
  return static_cast<GRenderTargetImpl*>(target.get())->target;
}
