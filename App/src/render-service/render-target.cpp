// GRenderTarget: the drawing surface, forwarding to the library's render
// target; and the view targets, which draw in software and show the result
// in the view.
#include <Graphics/Bitmap.h>
#include <Graphics/RenderTarget.h>

#include <cmath>
#include <memory>
#include <string>

#include "Internal.h"
#include "graphics/internal/PlatformView.h"
#include "service-common/so_declare.h"

namespace {

Graphics::Point<float> ToPoint(const SLPointF& p) { return Graphics::Point<float>(p.x, p.y); }
Graphics::Rect<float> ToRect(const SLRectF& r) { return Graphics::Rect<float>(r.x1, r.y1, r.x2, r.y2); }
Graphics::Matrix ToMatrix(const SLMatrix& m) { return Graphics::Matrix(m.a, m.b, m.c, m.d, m.h, m.v); }

// A bitmap target whose back end a view target draws through.
class PaintTarget : public Graphics::BitmapRenderTarget {
 public:
  using Graphics::BitmapRenderTarget::BitmapRenderTarget;
  using Graphics::BitmapRenderTarget::GetBackEnd;
};

// Draws with the software back end into a bitmap of the view's size and
// shows it in the view when a paint pass ends. The frame is read again at
// each pass, so a resized view gets a new bitmap.
class ViewBackEnd : public Graphics::RenderTargetBase {
 public:
  explicit ViewBackEnd(GPlatformView* view) : view(view) { Update(); }

  Graphics::PixelFormat::Enum GetPixelFormat() const override { return Inner().GetPixelFormat(); }
  Graphics::Size<int> GetSize() const override { return Inner().GetSize(); }
  float GetDpiX() const override { return Inner().GetDpiX(); }
  float GetDpiY() const override { return Inner().GetDpiY(); }
  Graphics::Matrix GetTransform() const override { return Inner().GetTransform(); }
  void SetTransform(const Graphics::Matrix& m) override { Inner().SetTransform(m); }
  Graphics::BlendMode::Enum GetBlendMode() const override { return Inner().GetBlendMode(); }
  void SetBlendMode(Graphics::BlendMode::Enum mode) override { Inner().SetBlendMode(mode); }
  Graphics::InterpolationMode::Enum GetInterpolationMode() const override { return Inner().GetInterpolationMode(); }
  void SetInterpolationMode(Graphics::InterpolationMode::Enum mode) override { Inner().SetInterpolationMode(mode); }
  bool GetStrokeAdjustment() const override { return Inner().GetStrokeAdjustment(); }
  void SetStrokeAdjustment(bool adjust) override { Inner().SetStrokeAdjustment(adjust); }
  void BeginPaint() override {
    Update();
    Inner().BeginPaint();
  }
  bool EndPaint() override {
    const bool finished = Inner().EndPaint();
    Present();
    return finished;
  }
  void Flush() override { Inner().Flush(); }
  void PushState() override { Inner().PushState(); }
  void PopState() override { Inner().PopState(); }
  void BeginLayer(const Graphics::LayerParameters& parameters) override { Inner().BeginLayer(parameters); }
  void EndLayer() override { Inner().EndLayer(); }
  void Clear(const Graphics::Color& color) override { Inner().Clear(color); }
  void SetOpacityMask(const std::shared_ptr<Graphics::Brush>& brush, Graphics::SoftMaskType::Enum type) override {
    Inner().SetOpacityMask(brush, type);
  }
  void SetShapeMask(const std::shared_ptr<Graphics::Brush>& brush, Graphics::SoftMaskType::Enum type) override {
    Inner().SetShapeMask(brush, type);
  }
  void ClipGeometry(const std::shared_ptr<Graphics::Geometry>& geometry) override { Inner().ClipGeometry(geometry); }
  void FillGeometry(const std::shared_ptr<Graphics::Geometry>& geometry,
                    const std::shared_ptr<Graphics::Brush>& brush) override {
    Inner().FillGeometry(geometry, brush);
  }
  void FillTextGeometry(const std::shared_ptr<Graphics::Geometry>& geometry,
                        const std::shared_ptr<Graphics::Brush>& brush) override {
    Inner().FillTextGeometry(geometry, brush);
  }

 private:
  Graphics::RenderTargetBase& Inner() const { return *target->GetBackEnd(); }

  // The frame in whole pixels; a frame that is not finite or of negative
  // extent has no pixels.
  static Graphics::Size<int> FrameSize(const GPlatformView& view) {
    float x = 0, y = 0, w = 0, h = 0;
    view.GetFrame(&x, &y, &w, &h);
    const double left = std::floor(double(x)), top = std::floor(double(y));
    const double right = std::floor(double(x) + w), bottom = std::floor(double(y) + h);
    const double width = right - left, height = bottom - top;
    constexpr double kLargest = 1 << 16;
    if (!(width > 0) || !(height > 0) || width > kLargest || height > kLargest) return Graphics::Size<int>(0, 0);
    return Graphics::Size<int>(int(width), int(height));
  }

  void Update() {
    const Graphics::Size<int> size = FrameSize(*view);
    if (bitmap && bitmap->GetSize() == size) return;
    bitmap.reset(new Graphics::Bitmap(size, Graphics::PixelFormat::ARGB8p, 96.0f, 96.0f));
    target.reset(new PaintTarget(bitmap));
  }

  void Present() {
    const Graphics::Size<int> size = bitmap->GetSize();
    if (size.width <= 0 || size.height <= 0) return;
    const Graphics::LockedData locked = bitmap->Lock(nullptr, Graphics::LockMode::Read);
    struct Unlock {
      Graphics::Bitmap& b;
      ~Unlock() { b.Unlock(); }
    } unlock{*bitmap};
    view->PresentImage(locked.data, locked.stride, size.width, size.height);
  }

  GPlatformView* view;  // not owned
  std::shared_ptr<Graphics::Bitmap> bitmap;
  std::shared_ptr<PaintTarget> target;
};

}  // namespace

class GRenderTargetImpl : public SOImpl::CppGRenderTargetBase<GRenderTargetImpl> {
 public:
  explicit GRenderTargetImpl(std::shared_ptr<Graphics::RenderTarget> target) : target(std::move(target)) {}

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
  int32_t BeginPaint() {
    target->BeginPaint();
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

  std::shared_ptr<Graphics::RenderTarget> target;
};

Ptr<GRenderTarget> GRenderTargetCreateNSViewInstance(void* view, GRuntimeMode) {
  // Every mode draws in software until the OpenGL and print back ends exist.
  auto backEnd = std::make_shared<ViewBackEnd>(static_cast<GPlatformView*>(view));
  return GRenderTargetCreateInstance(std::shared_ptr<Graphics::RenderTarget>(new Graphics::RenderTarget(backEnd)));
}

Ptr<GRenderTarget> GRenderTargetCreateInstance(const Ptr<GBitmap>& bitmap, GRuntimeMode) {
  // A bitmap is drawn in software whatever the mode.
  return GRenderTargetCreateInstance(
      std::shared_ptr<Graphics::RenderTarget>(new Graphics::BitmapRenderTarget(GBitmapGetInternalBitmap(bitmap))));
}

Ptr<GRenderTarget> GRenderTargetCreateInstance(std::shared_ptr<Graphics::RenderTarget> target) {
  return RenderServiceModule::Typed<GRenderTarget>(GRenderTargetImpl::CreateInstance(std::move(target)));
}

std::shared_ptr<Graphics::RenderTarget> GRenderTargetGetInternalTarget(const Ptr<GRenderTarget>& target) {
  return static_cast<GRenderTargetImpl*>(target.get())->target;
}
