// Images painted onto the target: stencils with the fill brush, other images
// with the fill opacity and through their explicit or soft mask. Decoded
// bitmaps are kept in the render context's images cache by image id.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Calls.h"
#include "pdview/PageRender.h"

namespace pdview {

namespace {

// Beyond this a device coordinate is not snapped (float steps exceed a pixel).
constexpr float kMaxSnappedCoordinate = 1.0e7f;

uint64_t IdOf(const int32_t uid[2]) { return uint64_t(uint32_t(uid[0])) | (uint64_t(uint32_t(uid[1])) << 32); }

template <class Decode>
Ptr<GBitmap> Cached(uint64_t id, ImagesCache* cache, Decode decode) {
  if (cache) {
    if (Ptr<GBitmap> found = cache->GetBitmap(id)) return found;
  }
  Ptr<GBitmap> bitmap = decode();
  if (bitmap && cache) cache->PutBitmap(id, bitmap);
  return bitmap;
}

// The bitmap's pixel grid onto the unit square, first row at the top. A
// bitmap is placed by its own size: large images decode to fewer pixels.
SL::Matrix UnitSquare(SLSizeI size) {
  return SL::Matrix(1.0f / float(size.width), 0, 0, -1.0f / float(size.height), 0, 1);
}

SLSizeI SizeOf(const Ptr<GBitmap>& bitmap) {
  SLSizeI size{0, 0};
  bitmap->GetSize(&size);
  return size;
}

_PDEImageAttrs Attrs() {
  _PDEImageAttrs attrs{};
  attrs.size = sizeof(_PDEImageAttrs);
  return attrs;
}

float FillAlpha(const DrawContext& context, const GStateW& gstate) {
  return gstate ? context.ResolveAlpha(gstate, false) : 1.0f;
}

// An upright (or quarter-turned) image covers whole pixels: every pixel it
// touches, as other renderers place images (a hair over a pixel edge does
// not count). Other transformations are kept.
struct Span {
  float origin;
  float extent;
};

Span SnapSpan(float origin, float extent) {
  constexpr float kHair = 1.0e-3f;
  const float lo = std::floor(std::min(origin, origin + extent) + kHair);
  float hi = std::ceil(std::max(origin, origin + extent) - kHair);
  if (hi <= lo) hi = lo + 1.0f;
  return extent >= 0 ? Span{lo, hi - lo} : Span{hi, lo - hi};
}

SL::Matrix SnapToPixels(const SL::Matrix& m) {
  const bool upright = m.b == 0 && m.c == 0 && m.a != 0 && m.d != 0;
  const bool turned = m.a == 0 && m.d == 0 && m.b != 0 && m.c != 0;
  if (!(upright || turned)) return m;
  const float values[6] = {m.a, m.b, m.c, m.d, m.h, m.v};
  for (const float v : values)
    if (!std::isfinite(v) || std::fabs(v) > kMaxSnappedCoordinate) return m;
  if (upright) {
    const Span x = SnapSpan(m.h, m.a), y = SnapSpan(m.v, m.d);
    return SL::Matrix(x.extent, 0, 0, y.extent, x.origin, y.origin);
  }
  const Span x = SnapSpan(m.h, m.c), y = SnapSpan(m.v, m.b);
  return SL::Matrix(0, y.extent, x.extent, 0, x.origin, y.origin);
}

// Everything up to the point where the bitmap is known: the transformation,
// interpolation, and the decoding itself. Null means nothing is drawn.
template <class Fetch>
Ptr<GBitmap> Prepare(DrawContext& context, const _PDEImageAttrs& attrs, const RenderMonitor* monitor,
                     SL::Matrix& ctm, Fetch fetch) {
  // Without pixels the unit-square matrix would be infinite.
  if (attrs.width <= 0 || attrs.height <= 0) return {};
  const Ptr<GRenderTarget>& target = context.Target();
  SLMatrix raw{};
  target->GetCTM(&raw);
  ctm = SL::Matrix(raw);
  Ptr<GBitmap> bitmap = fetch();
  if (IsCancelled(monitor) || !bitmap) return {};
  const SLSizeI size = SizeOf(bitmap);
  if (size.width <= 0 || size.height <= 0) return {};
  ctm = SnapToPixels(ctm);
  target->SetCTM(&ctm);
  const SL::Matrix unit = UnitSquare(size);
  target->ConcatCTM(&unit);
  target->SetInterpolationMode(attrs.imageMask ? DrawUtils::SetupInterpolation(size, false, ctm)
                                               : DrawUtils::SetupImageInterpolation(size, ctm));
  return bitmap;
}

void FillStencil(DrawContext& context, const Ptr<GBitmap>& bitmap, const GStateW& gstate) {
  const BrushPair brush = context.CreateFillBrush(gstate);
  if (brush.paint) context.Target()->FillMask(bitmap.get(), brush.paint.get());
}

}  // namespace

Ptr<GBitmap> CreateDrawBitmap(Ptr<RenderService> service, const XObjectW& xobject, ImagesCache* cache,
                              const RenderMonitor* monitor) {
  if (!xobject) return {};
  int32_t uid[2] = {0, 0};
  if (ZUVI_TRY_READ(PDEImageXObjectGetUID, xobject.get(), uid) != PDResultOK) uid[0] = uid[1] = 0;
  return Cached(IdOf(uid), cache, [&] { return ImageDecoder::DecodeImageXObject(service, xobject, monitor); });
}

Ptr<GBitmap> CreateDrawBitmap(Ptr<RenderService> service, const ElementW& element, ImagesCache* cache,
                              const RenderMonitor* monitor) {
  if (!element) return {};
  int32_t uid[2] = {0, 0};
  if (ZUVI_TRY_READ(PDEInlineImageGetUID, element.get(), uid) != PDResultOK) uid[0] = uid[1] = 0;
  return Cached(IdOf(uid), cache, [&] { return ImageDecoder::DecodeInlineImage(service, element, monitor); });
}

Ptr<GBitmap> CreateMaskBitmap(Ptr<RenderService> service, const XObjectW& xobject, ImagesCache* cache,
                              const RenderMonitor* monitor) {
  if (!xobject) return {};
  _PDEXObjectRec* raw = nullptr;
  ZUVI_TRY_READ(PDEImageXObjectGetSMask, xobject.get(), &raw);
  if (!raw) ZUVI_TRY_READ(PDEImageXObjectGetMask, xobject.get(), &raw);
  if (!raw) return {};
  const XObjectW mask(raw, true);
  // An image that names itself as its mask would only mask itself.
  if (raw == xobject.get() || ZUVI_TRY_READ(PDEXObjectCompare, raw, xobject.get()) == 0) return {};
  return CreateDrawBitmap(service, mask, cache, monitor);
}

void OverrideSoftMask(Ptr<RenderService> service, Ptr<GRenderTarget> target) {
  GBitmapAttrs attrs{1, 1, GPixelFormat_L8, 96.0f, 96.0f};
  GBitmap* rawBitmap = nullptr;
  service->CreateBitmap(&attrs, &rawBitmap);
  const auto bitmap = Ptr<GBitmap>::Attach(rawBitmap);
  bitmap->ColorFill(nullptr, 0xFFFFFFFFu);
  const GBitmapBrushAttrs brushAttrs{GInterpolationMode(0), GExtendMode_Clamp, GExtendMode_Clamp};
  GBrush* rawBrush = nullptr;
  service->CreateBitmapBrush(bitmap.get(), 1.0f, &brushAttrs, nullptr, &rawBrush);
  const auto brush = Ptr<GBrush>::Attach(rawBrush);
  target->SetOpacityMask(GMaskMode_Luminosity, brush.get());
}

namespace ImageXObjectView {

void Draw(DrawContext& context, const XObjectW& xobject, const GStateW& gstate, ImagesCache* cache,
          const RenderMonitor* monitor) {
  if (!xobject) return;
  if (context.OCConfig()) {
    _PDOCMDRec* rawMembership = nullptr;
    if (ZUVI_TRY_READ(PDEImageXObjectGetOCMD, xobject.get(), &rawMembership) != PDResultOK) rawMembership = nullptr;
    const OCMDW membership(rawMembership, true);
    if (membership) {
      uint8_t visible = 1;
      if (ZUVI_TRY_DOC(PDOCMDIsVisible, membership.get(), context.OCConfig().get(), &visible) != PDResultOK) visible = 1;
      if (!visible) return;
    }
  }
  const Ptr<RenderService>& service = context.Service();
  const Ptr<GRenderTarget>& target = context.Target();
  _PDEImageAttrs attrs = Attrs();
  ZUVI_TRY_READ(PDEImageXObjectGetAttrs, xobject.get(), &attrs);
  const float opacity = FillAlpha(context, gstate);
  SL::Matrix ctm;
  const Ptr<GBitmap> bitmap = Prepare(context, attrs, monitor, ctm,
                                      [&] { return CreateDrawBitmap(service, xobject, cache, monitor); });
  if (!bitmap) return;
  if (attrs.imageMask) {
    FillStencil(context, bitmap, gstate);
    return;
  }

  _PDEXObjectRec* rawSoft = nullptr;
  _PDEXObjectRec* rawHard = nullptr;
  ZUVI_TRY_READ(PDEImageXObjectGetSMask, xobject.get(), &rawSoft);
  ZUVI_TRY_READ(PDEImageXObjectGetMask, xobject.get(), &rawHard);
  XObjectW soft(rawSoft, true);
  XObjectW hard(rawHard, true);
  if (soft) {
    hard = XObjectW();  // a soft mask wins over an explicit one
    // The decoder multiplied a soft mask with Matte into the bitmap already,
    // when it could (a mask of the image's size with samples).
    std::vector<float> matte(kMatteValues, 0.0f);
    GPixelFormat format{};
    bitmap->GetPixelFormat(&format);
    if (ZUVI_TRY_READ(PDEImageXObjectGetMatteArray, soft.get(), matte.data()) == PDResultOK &&
        format == GPixelFormat_ARGB8p)
      soft = XObjectW();
  }
  if (soft || hard) {
    const GMaskMode mode = soft ? GMaskMode_Luminosity : GMaskMode_InvertedAlpha;
    const Ptr<GBitmap> maskBitmap = CreateMaskBitmap(service, xobject, cache, monitor);
    if (maskBitmap) {
      const SLSizeI size = SizeOf(maskBitmap);
      if (size.width > 0 && size.height > 0) {
        const SL::Matrix brushMatrix = UnitSquare(size) * ctm;
        const GBitmapBrushAttrs brushAttrs{DrawUtils::SetupImageInterpolation(size, ctm), GExtendMode_Clamp,
                                           GExtendMode_Clamp};
        GBrush* rawBrush = nullptr;
        service->CreateBitmapBrush(maskBitmap.get(), 1.0f, &brushAttrs, &brushMatrix, &rawBrush);
        const auto brush = Ptr<GBrush>::Attach(rawBrush);
        target->SetShapeMask(mode, brush.get());
      }
    }
  }
  target->DrawBitmap(bitmap.get(), opacity);
}

}  // namespace ImageXObjectView

namespace InlineImageView {

void Draw(DrawContext& context, const ElementW& element, ImagesCache* cache, const RenderMonitor* monitor) {
  if (!element) return;
  _PDEGStateRec* rawState = nullptr;
  if (ZUVI_TRY_READ(PDEElementGetGState, element.get(), &rawState) != PDResultOK) rawState = nullptr;
  const GStateW gstate(rawState, true);
  _PDEImageAttrs attrs = Attrs();
  ZUVI_TRY_READ(PDEInlineImageGetAttrs, element.get(), &attrs);
  const float opacity = FillAlpha(context, gstate);
  SL::Matrix ctm;
  const Ptr<GBitmap> bitmap = Prepare(context, attrs, monitor, ctm, [&] {
    return CreateDrawBitmap(context.Service(), element, cache, monitor);
  });
  if (!bitmap) return;
  if (attrs.imageMask)
    FillStencil(context, bitmap, gstate);
  else
    context.Target()->DrawBitmap(bitmap.get(), opacity);
}

}  // namespace InlineImageView

}  // namespace pdview
