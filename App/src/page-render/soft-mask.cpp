// Soft masks of the graphics state: the mask group rendered on the target's
// pixel grid, reduced to its luminosity or alpha, mapped through the
// transfer function and handed to the target as its opacity or shape mask.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Calls.h"
#include "Nesting.h"
#include "Stages.h"
#include "graphics/internal/RenderTarget.h"
#include "pdview/PageRender.h"

namespace pdview {

namespace {

enum SoftMaskSubtype : int32_t { kMaskAlpha = 0, kMaskLuminosity = 1 };

// Mask sizes beyond this are taken as broken numbers; the target clips
// everything to its own size anyway.
constexpr double kLargestExtent = double(1 << 30);

int32_t WholePixels(float extent) {
  const double e = std::fabs(std::ceil(double(extent)));
  if (!(e <= kLargestExtent)) return 0;
  return int32_t(e);
}

int32_t ClampedPixel(double v) {
  if (std::isnan(v)) return 0;
  return int32_t(std::clamp(v, -kLargestExtent, kLargestExtent));
}

// One axis of the placement: the origin of the group on the cache's pixels
// and the cache's first pixel on the target. The cache's grid is the
// target's, so the group keeps its sub-pixel position in the origin.
struct Axis {
  float origin;
  int32_t pixel;
  int32_t extent;
};

Axis Place(float translation, float low, int32_t extent, int32_t targetExtent) {
  if (targetExtent < extent) {
    // Wider than the target: the cache is the target's width and starts at
    // its first pixel, where the group's own translation puts it.
    return Axis{translation, 0, targetExtent};
  }
  const float start = low + translation;
  const float f = float(std::fmod(double(start), 1.0) - double(low));
  // translation - f is the whole pixel the box begins on, but only up to
  // the rounding of the sum above: cut off, 104 - 1e-6 would move the cache
  // a pixel against what it holds.
  const int32_t k = ClampedPixel(std::round(double(translation) - double(f)));
  if (translation >= f) return Axis{f, k, extent};
  // The group begins before the target: the pixels left of it are dropped.
  return Axis{translation, 0, extent + k};
}

bool SameRect(const SLRectI& a, const SLRectI& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

XObjectW GroupOf(const SoftMaskW& mask) {
  _PDEXObjectRec* raw = nullptr;
  if (ZUVI_TRY_READ(PDESoftMaskGetGroup, mask.get(), &raw) != PDResultOK) raw = nullptr;
  return XObjectW(raw, true);
}

class MaskScope {
 public:
  explicit MaskScope(NestingState& state) : state_(state) { ++state_.maskDepth; }
  ~MaskScope() { --state_.maskDepth; }
  MaskScope(const MaskScope&) = delete;
  MaskScope& operator=(const MaskScope&) = delete;

 private:
  NestingState& state_;
};

}  // namespace

SoftMaskPlacement PlaceSoftMask(const SL::RectF& bbox, const SL::Matrix& formMatrix, const SL::Matrix& toDevice,
                                SLSizeI target) {
  const SL::Matrix linear(toDevice.a, toDevice.b, toDevice.c, toDevice.d, 0, 0);
  // The group draws through its own matrix first, so its box does too.
  SL::RectF box = (formMatrix * linear).MapRect(bbox);
  box.Inflate(2.0f, 2.0f);
  const int32_t w = WholePixels(box.Right() - box.Left());
  const int32_t h = WholePixels(box.Top() - box.Bottom());
  const Axis x = Place(toDevice.h, box.Left(), w, target.width);
  const Axis y = Place(toDevice.v, box.Bottom(), h, target.height);
  SoftMaskPlacement placement{SL::Matrix(linear.a, linear.b, linear.c, linear.d, x.origin, y.origin),
                              SLRectI{0, 0, 0, 0}};
  const int64_t left = std::max<int64_t>(x.pixel, 0), top = std::max<int64_t>(y.pixel, 0);
  const int64_t right = std::min<int64_t>(int64_t(x.pixel) + x.extent, target.width);
  const int64_t bottom = std::min<int64_t>(int64_t(y.pixel) + y.extent, target.height);
  if (left < right && top < bottom)
    placement.rect = SLRectI{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
  return placement;
}

uint8_t TransferByte(float value) {
  const float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) return 0;  // NaN too
  if (scaled >= 255.0f) return 255;
  return uint8_t(scaled);
}

bool SoftMaskRealization::Luminosity() const {
  int32_t subtype = kMaskAlpha;
  if (ZUVI_TRY_READ(PDESoftMaskGetSubtype, mask_.get(), &subtype) != PDResultOK) subtype = kMaskAlpha;
  return subtype == kMaskLuminosity;
}

void SoftMaskRealization::SendToContext(DrawContext& context, const GStateW& gstate) {
  EnsureCache(context, gstate);
  if (!cache_) return;
  const GBitmapBrushAttrs attrs{GInterpolationMode_Nearest, GExtendMode_Clamp, GExtendMode_Clamp};
  const SL::Matrix place(1, 0, 0, 1, float(cacheRect_.left + deviceOrigin_.x),
                         float(cacheRect_.top + deviceOrigin_.y));
  GBrush* raw = nullptr;
  service_->CreateBitmapBrush(cache_.get(), 1.0f, &attrs, &place, &raw);
  const auto brush = Ptr<GBrush>::Attach(raw);
  const GMaskMode mode = Luminosity() ? GMaskMode_Luminosity : GMaskMode_Alpha;
  uint8_t alphaIsShape = 0;
  if (ZUVI_TRY_READ(PDEGStateGetAlphaIsShape, gstate.get(), &alphaIsShape) != PDResultOK) alphaIsShape = 0;
  if (alphaIsShape)
    context.Target()->SetShapeMask(mode, brush.get());
  else
    context.Target()->SetOpacityMask(mode, brush.get());
}

void SoftMaskRealization::EnsureCache(const DrawContext& context, const GStateW& gstate) {
  const XObjectW group = GroupOf(mask_);
  if (!group) return;
  const Ptr<GRenderTarget>& target = context.Target();
  SLSizeI size{0, 0};
  target->GetSize(&size);
  SLMatrix ctm = SL::Matrix();
  if (target->GetCTM(&ctm) != PDResultOK) ctm = SL::Matrix();
  SLPointI origin{0, 0};
  if (target->so_Invoke(target.get(), kGRenderTargetGetDeviceOrigin, &origin) != SOResult::kOk) origin = SLPointI{0, 0};
  if (origin.x != deviceOrigin_.x || origin.y != deviceOrigin_.y) cache_.reset();
  deviceOrigin_ = origin;
  ctm.h -= float(origin.x);
  ctm.v -= float(origin.y);
  SLMatrix maskMatrix = SL::Matrix();
  if (ZUVI_TRY_READ(PDEGStateGetSoftMaskMatrix, gstate.get(), &maskMatrix) != PDResultOK) maskMatrix = SL::Matrix();
  SLRectF rawBox{0, 0, 0, 0};
  if (ZUVI_TRY_READ(PDEFormXObjectGetBBox, group.get(), &rawBox) != PDResultOK) rawBox = SLRectF{0, 0, 0, 0};
  SLMatrix formMatrix = SL::Matrix();
  if (ZUVI_TRY_READ(PDEFormXObjectGetMatrix, group.get(), &formMatrix) != PDResultOK) formMatrix = SL::Matrix();
  const SoftMaskPlacement placement =
      PlaceSoftMask(SL::RectF(rawBox), formMatrix, SL::Matrix(maskMatrix) * SL::Matrix(ctm), size);
  CreateCache(placement.matrix, placement.rect, gstate, context);
}

void SoftMaskRealization::CreateCache(const SL::Matrix& matrix, const SLRectI& rect, const GStateW& gstate,
                                      const DrawContext& caller) {
  if (cache_ && matrix == cacheMatrix_ && SameRect(rect, cacheRect_)) return;
  cacheMatrix_ = matrix;
  cacheRect_ = rect;
  int32_t width = std::abs(rect.right - rect.left);
  int32_t height = std::abs(rect.bottom - rect.top);
  const bool draw = width > 0 && height > 0;
  if (!draw) width = height = 1;

  const bool luminosity = Luminosity();
  // A luminosity group is composited over an opaque backdrop, black unless
  // the mask names another; with every pixel opaque, the luminosity of the
  // result is that of the premultiplied group over black.
  uint32_t clear = 0;
  if (luminosity) {
    clear = 0xFF000000u;
    _PDEColorRec* rawColor = nullptr;
    if (ZUVI_TRY_READ(PDESoftMaskGetBackdropColor, mask_.get(), &rawColor) != PDResultOK) rawColor = nullptr;
    const ColorW backdrop(rawColor, true);
    int32_t intent = 0;
    if (ZUVI_TRY_READ(PDEGStateGetIntent, gstate.get(), &intent) != PDResultOK) intent = 0;
    uint32_t rgb = 0;
    if (backdrop && ZUVI_TRY_READ(PDEColorToRGB, backdrop.get(), intent, &rgb) == PDResultOK) clear = rgb | 0xFF000000u;
  }

  const GBitmapAttrs drawAttrs{width, height, GPixelFormat_ARGB8p, 96.0f, 96.0f};
  GBitmap* rawDrawing = nullptr;
  service_->CreateBitmap(&drawAttrs, &rawDrawing);
  const auto drawing = Ptr<GBitmap>::Attach(rawDrawing);
  GRenderTarget* rawTarget = nullptr;
  service_->CreateBitmapRenderTarget(drawing.get(), GRuntimeMode_Software, &rawTarget);
  const auto target = Ptr<GRenderTarget>::Attach(rawTarget);
  target->BeginPaint();
  target->Clear(clear);
  if (draw) DrawSource(target, SLRectI{0, 0, width, height}, caller);
  target->EndPaint();

  cache_ = Ptr<GBitmap>();
  const GBitmapAttrs cacheAttrs{width, height, luminosity ? GPixelFormat_L8 : GPixelFormat_A8, 96.0f, 96.0f};
  GBitmap* rawCache = nullptr;
  service_->CreateBitmap(&cacheAttrs, &rawCache);
  cache_ = Ptr<GBitmap>::Attach(rawCache);
  cache_->CopyFromBitmap(nullptr, drawing.get(), nullptr);
  ApplyTransferFunction();
}

void SoftMaskRealization::DrawSource(const Ptr<GRenderTarget>& target, const SLRectI& bounds,
                                     const DrawContext& caller) {
  const XObjectW group = GroupOf(mask_);
  if (!group) return;
  NestingState& nesting = caller.Nesting();
  if (nesting.maskDepth >= kMaxMaskNesting) return;
  const MaskScope scope(nesting);
  target->ConcatCTM(&cacheMatrix_);
  DrawContext context(service_, target, OCConfigW(), &bounds);
  // Shared with the caller, so that a group whose content uses this very
  // mask is left out where it recurs.
  context.ShareNestingWith(caller);
  // At full opacity: the masked element's own opacity reaches the page
  // through its brush, and would otherwise count twice.
  FormXObjectView::Draw(context, group, 1.0f, nullptr, nullptr);
}

void SoftMaskRealization::ApplyTransferFunction() {
  _PDEFunctionRec* raw = nullptr;
  if (ZUVI_TRY_READ(PDESoftMaskGetTransfer, mask_.get(), &raw) != PDResultOK) raw = nullptr;
  const zd::WrapperBase<_PDEFunctionRec*, zd::PDEFunctionTraits> function(raw, true);
  if (!function) return;
  int32_t inputs = 1, outputs = 1;
  if (ZUVI_TRY_READ(PDEFunctionGetNumInputs, function.get(), &inputs) != PDResultOK) inputs = 1;
  if (ZUVI_TRY_READ(PDEFunctionGetNumOutputs, function.get(), &outputs) != PDResultOK) outputs = 1;
  // The function reads and writes as many values as it declares; a count
  // no transfer function could have leaves the mask as it is.
  constexpr int32_t kMostValues = 1024;
  if (inputs > kMostValues || outputs > kMostValues) return;
  std::vector<float> in(std::size_t(std::max(inputs, 1)), 0.0f);
  std::vector<float> out(std::size_t(std::max(outputs, 1)), 0.0f);
  // A mask byte has 256 values: the function is evaluated once for each.
  uint8_t table[256];
  for (int k = 0; k < 256; ++k) {
    in[0] = float(double(k) / 255.0);
    std::fill(out.begin(), out.end(), 0.0f);
    ZUVI_TRY_READ(PDEFunctionExec, function.get(), in.data(), out.data());
    table[k] = TransferByte(out[0]);
  }
  SLSizeI size{0, 0};
  cache_->GetSize(&size);
  const AutoBitmapLock lock(cache_, GLockMode(GLockMode_Read | GLockMode_Write));
  const GLockedData& data = lock.Data();
  if (!data.bits) return;
  for (int32_t y = 0; y < size.height; ++y) {
    uint8_t* row = data.bits + std::ptrdiff_t(y) * data.stride;
    for (int32_t x = 0; x < size.width; ++x) row[x] = table[row[x]];
  }
}

}  // namespace pdview
