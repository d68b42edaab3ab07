// "BLDrawingService": pages, forms and thumbnails drawn through the page
// render service and the annotation handlers. It keeps nothing between
// calls; every call looks its services up afresh.
#include <cmath>
#include <cstdint>
#include <limits>

#include "ZUVI/Page.h"
#include "ZUVI/TableClient.h"
#include "bl/BLDocumentView.h"
#include "bl/BLTextSelection.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderStateScope.h"
#include "pdview/DrawingService.h"
#include "pdview/PageRenderService.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/module_entry.h"
#include "support-proxy/SL/Geometry.h"
#include "support-proxy/atom_of.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

using SL::AtomOf;

const uint32_t kRenderServiceAtom = AtomOf("RenderService");
const uint32_t kPageRenderServiceAtom = AtomOf("PageRenderService");
const uint32_t kAnnotServiceAtom = AtomOf("BLPDAnnotService");

constexpr float kScreenDpi = 96.0f;
constexpr int kDegreesInTurn = 360;
// Thumbnails are bitmaps in memory: a size beyond this many pixels is
// refused like a non-positive one.
constexpr int64_t kMaxThumbnailPixels = int64_t{1} << 26;

template <class I>
Ptr<I> Find(uint32_t atom) {
  SP::ServiceObjectPtr object = SP::GetService(atom);
  // Detach and Attach hand the reference over without counting it again. The cast is unchecked, so
  // the atom must name a service that implements I; callers test the result for null.
  return Ptr<I>::Attach(static_cast<I*>(object.Detach()));
}

bool Cancelled(const PageRenderMonitor& monitor) {
  // A monitor without a callback never cancels.
  return monitor.renderCancelled && monitor.renderCancelled(monitor.userData);
}

// Ends painting on every way out.
class PaintScope {
 public:
  explicit PaintScope(GRenderTarget* target) : target_(target) { target_->BeginPaint(); }
  ~PaintScope() {
    // An exception leaving a destructor would end the process, so a failed EndPaint is dropped
    // here.
    try {
      target_->EndPaint();
    } catch (const ServiceObjectException&) {
    }
  }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

 private:
  GRenderTarget* target_;
};

PDRotate NormalRotation(int64_t degrees) {
  // The remainder keeps the sign of its operand in C++, hence the added turn: -90 gives -90, then
  // 270, and 450 gives 90.
  return static_cast<PDRotate>(((degrees % kDegreesInTurn) + kDegreesInTurn) % kDegreesInTurn);
}

// Infinity passes a plain comparison with zero, so finiteness is tested as well.
bool UsableZoom(float zoom) { return std::isfinite(zoom) && zoom > 0.0f; }

bool UsableExtent(float w, float h) { return std::isfinite(w) && std::isfinite(h) && w > 0.0f && h > 0.0f; }

bool UsableBitmapSize(int64_t w, int64_t h) {
  // Bounding w first keeps the product within 64 bits, as h comes from 32-bit coordinates. 8192 by
  // 8192 is exactly the limit and passes; 8193 by 8192 is refused.
  return w > 0 && h > 0 && w <= kMaxThumbnailPixels && w * h <= kMaxThumbnailPixels;
}

template <class Proc>
Proc DocProc(int slot) {
  // The compiler cannot check this cast: Proc and slot must name the same function, or the call
  // goes through a wrong signature.
  return reinterpret_cast<Proc>(g_DocmodelHFT[slot]);
}
template <class Proc>
Proc ReadProc(int slot) {
  return reinterpret_cast<Proc>(g_PDEReadHFT[slot]);
}

// A bitmap on which a thumbnail is drawn without a backdrop: a page's blend
// modes must not mix with the background, which goes under it afterwards.
struct ThumbnailCanvas {
  Ptr<GBitmap> bitmap;
  Ptr<GRenderTarget> target;

  // Failure is not reported from here: target stays empty if either the bitmap or the render
  // target could not be made, so callers need to test only target.
  ThumbnailCanvas(RenderService* service, int width, int height) {
    const GBitmapAttrs attrs{width, height, GPixelFormat_ARGB8p, kScreenDpi, kScreenDpi};
    GBitmap* made = nullptr;
    service->CreateBitmap(&attrs, &made);
    bitmap = Ptr<GBitmap>::Attach(made);
    if (!bitmap) return;
    // Starts fully transparent, so that pixels the drawing never touches keep alpha 0 and later
    // show the plain background.
    bitmap->ColorFill(nullptr, 0x00000000u);
    GRenderTarget* t = nullptr;
    service->CreateBitmapRenderTarget(bitmap.get(), GRuntimeMode_Software, &t);
    target = Ptr<GRenderTarget>::Attach(t);
  }
};

uint32_t Premultiplied(uint32_t argb) {
  const uint32_t a = argb >> 24;
  // Adding 127 before the division rounds to the nearest value. For 0x80FF0000 the alpha is 128,
  // red becomes (255 * 128 + 127) / 255 = 128, and the result is 0x80800000.
  auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (scale((argb >> 16) & 0xFF) << 16) | (scale((argb >> 8) & 0xFF) << 8) | scale(argb & 0xFF);
}

// Source over: the drawing over the background, per premultiplied channel.
void PutOnBackground(GBitmap* bitmap, uint32_t background) {
  SLSizeI size{0, 0};
  bitmap->GetSize(&size);
  const SLRectI all{0, 0, size.width, size.height};
  GLockedData data{};
  if (bitmap->Lock(&all, static_cast<GLockMode>(GLockMode_Read | GLockMode_Write), &data) != SOResult::kOk) return;
  const uint32_t under = Premultiplied(background);
  for (int y = 0; y < size.height; ++y) {
    // Rows are found by the stride, which need not equal width times four; widening y first keeps
    // the offset from overflowing an int.
    auto* row = reinterpret_cast<uint32_t*>(data.bits + static_cast<ptrdiff_t>(y) * data.stride);
    for (int x = 0; x < size.width; ++x) {
      const uint32_t over = row[x];
      // The share of the background that shows through. Half-transparent red 0x80800000 leaves
      // 127, so over opaque white alpha and red become 128 + 127 = 255, green and blue become 127,
      // and the pixel ends as 0xFFFF7F7F.
      const uint32_t rest = 255 - (over >> 24);
      uint32_t out = 0;
      for (int shift = 0; shift <= 24; shift += 8) {
        const uint32_t c = ((over >> shift) & 0xFF) + (((under >> shift) & 0xFF) * rest + 127) / 255;
        // The sum passes 255 only where a drawn channel is larger than its own alpha; the clamp
        // keeps it from carrying into the next channel.
        out |= (c > 255 ? 255 : c) << shift;
      }
      row[x] = out;
    }
  }
  bitmap->Unlock();
  bitmap->NotifyChanged();
}

// The thumbnail methods build a canvas, draw on it between BeginPaint and EndPaint, and lay the
// background under the result last. Page thumbnails draw through DrawPage; form thumbnails call
// the page render service directly with a placement of their own.
class BLDrawingServiceImpl : public SOImpl::CppBLDrawingServiceBase<BLDrawingServiceImpl> {
 public:
  int32_t DrawPage(_PDPageRec* page, const PageRenderParams* params, float zoom, PDRotate rotate,
                   unsigned char flags) {
    if (!page || !params || !params->target) return SOResult::kInvalidArgument;
    // A page at no scale, or at one that is not a number, has no pixels.
    if (!UsableZoom(zoom)) return SOResult::kInvalidArgument;
    auto pageRender = Find<PageRenderService>(kPageRenderServiceAtom);
    if (!pageRender) return SOResult::kFailed;
    GRenderTarget* target = params->target;
    // Opened before the page matrix is applied, so the scope covers every return below, cancelled
    // ones included.
    const GRenderStateScope pageState(target);
    if (Cancelled(params->monitor)) return kBLDrawCancelled;

    // The page belongs to the caller and is wrapped with false; the annotations fetched below are
    // wrapped with true, as this method must release them.
    const ZUVI::Page wrapped(page, false);
    const SL::Matrix toDevice = wrapped.GetPageToDevSpaceMatrix(zoom, rotate, kScreenDpi);
    target->ConcatCTM(&toDevice);
    if (!(flags & kBLDrawNoContent)) {
      const ZUVI::ContentWrapper content = wrapped.GetReadContent();
      pageRender->DrawContent(content.get(), params);
    }
    if (Cancelled(params->monitor)) return kBLDrawCancelled;
    if (flags & kBLDrawNoAnnots) return SOResult::kOk;

    auto annots = Find<BLPDAnnotService>(kAnnotServiceAtom);
    if (!annots) return SOResult::kFailed;
    // Handlers get the page's own rotation and the requested one as a single angle below 360: 270
    // plus 180 becomes 90. The sum is made in 64 bits so that it cannot overflow.
    const PDRotate annotRotation = NormalRotation(int64_t{wrapped.GetRotate()} + rotate);
    int32_t count = 0;
    // A page whose annotations cannot be counted is treated as having none, and its content still
    // counts as drawn.
    if (DocProc<PDPageGetNumAnnots_Proc>(PDPageGetNumAnnots_Slot)(page, &count) != SOResult::kOk) count = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (Cancelled(params->monitor)) return kBLDrawCancelled;
      const GRenderStateScope annotState(target);
      _PDAnnotRec* raw = nullptr;
      // An annotation that cannot be read, or whose subtype has no handler, is passed over and the
      // rest are still drawn.
      if (DocProc<PDPageGetAnnot_Proc>(PDPageGetAnnot_Slot)(page, i, &raw) != SOResult::kOk || !raw) continue;
      const ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits> annot(raw, true);
      uint32_t subtype = SL::kNoAtom;
      if (DocProc<PDAnnotGetSubtype_Proc>(PDAnnotGetSubtype_Slot)(raw, &subtype) != SOResult::kOk) continue;
      BLPDAnnotHandler* found = nullptr;
      annots->GetPDAnnotHandler(subtype, &found);
      const auto handler = Ptr<BLPDAnnotHandler>::Attach(found);
      if (!handler) continue;
      const GRenderStateScope handlerState(target);
      handler->Draw(raw, params, zoom, annotRotation, flags);
    }
    return SOResult::kOk;
  }

  int32_t DrawXObj(_PDEXObjectRec* form, const PageRenderParams* params) {
    if (!form || !params || !params->target) return SOResult::kInvalidArgument;
    auto pageRender = Find<PageRenderService>(kPageRenderServiceAtom);
    if (!pageRender) return SOResult::kFailed;
    GRenderTarget* target = params->target;
    const GRenderStateScope state(target);
    if (Cancelled(params->monitor)) return kBLDrawCancelled;
    _PDEContentRec* rawContent = nullptr;
    const int32_t got = ReadProc<PDEFormXObjectGetContent_Proc>(PDEFormXObjectGetContent_Slot)(form, &rawContent);
    // A failed call passes on its own code; success without content gets a separate one, so that
    // kOk is never returned for a form that was not drawn.
    if (got != SOResult::kOk || !rawContent) return got != SOResult::kOk ? got : kPageRenderWrongHandleKind;
    const ZUVI::ContentWrapper content(rawContent, true);
    SLRectF box{0, 0, 0, 0};
    ReadProc<PDEFormXObjectGetBBox_Proc>(PDEFormXObjectGetBBox_Slot)(form, &box);
    SLMatrix own{1, 0, 0, 1, 0, 0};
    // The identity is written again after a failure, in case the call had already changed part of
    // the matrix.
    if (ReadProc<PDEFormXObjectGetMatrix_Proc>(PDEFormXObjectGetMatrix_Slot)(form, &own) != SOResult::kOk)
      own = SLMatrix{1, 0, 0, 1, 0, 0};
    const SL::RectF bbox(box);
    // Turns the y axis over: for a box from 0 to 100, y = 100 lands on 0 and y = 0 on 100.
    const SLMatrix flip{1, 0, 0, -1, 0, bbox.Top() - bbox.Bottom()};
    target->ConcatCTM(&flip);
    target->ConcatCTM(&own);
    pageRender->DrawContent(content.get(), params);
    return SOResult::kOk;
  }

  int32_t CreatePageThumbnailEx(const BLCreatePageThumbnailContext* context, GBitmap** result) {
    if (!context || !context->page || !context->thumbParams || !result) return SOResult::kInvalidArgument;
    const BLThumbParams& thumb = *context->thumbParams;
    if (thumb.width <= 0 || thumb.height <= 0) return SOResult::kInvalidArgument;
    auto render = Find<RenderService>(kRenderServiceAtom);
    if (!render) return SOResult::kFailed;

    const ZUVI::Page page(context->page, false);
    const SL::RectF box = page.GetDevSpacePageBox(1.0f, context->rotate, kScreenDpi);
    // Measured at zoom 1 with the rotation already applied, so the sides are those of the page as
    // it will be shown.
    const float boxWidth = box.Right() - box.Left();
    const float boxHeight = box.Top() - box.Bottom();
    if (!UsableExtent(boxWidth, boxHeight)) return SOResult::kInvalidArgument;
    // The smaller ratio keeps the proportions and fits both sides: a box of 800 by 1000 in a
    // thumbnail of 100 by 100 gives 0.1, and so a bitmap of 80 by 100.
    const float scale = std::fmin(float(thumb.width) / boxWidth, float(thumb.height) / boxHeight);
    // RectF calls the smaller y Bottom, while the integer rectangle has it as top, so the two
    // change places here.
    const SLRectI update{SL::Math::Trunc(box.Left() * scale), SL::Math::Trunc(box.Bottom() * scale),
                         SL::Math::Trunc(box.Right() * scale), SL::Math::Trunc(box.Top() * scale)};
    const int64_t width = int64_t{update.right} - update.left;
    const int64_t height = int64_t{update.bottom} - update.top;
    // Truncation can leave no pixels: a box of 1000 by 2 scaled by 0.1 has a height of 0.2, which
    // becomes 0 and is refused.
    if (!UsableBitmapSize(width, height)) return SOResult::kInvalidArgument;

    ThumbnailCanvas canvas(render.get(), static_cast<int>(width), static_cast<int>(height));
    if (!canvas.target) return SOResult::kFailed;
    int32_t drawn;
    {
      // The inner block ends painting before PutOnBackground locks the bitmap and reads its
      // pixels.
      const PaintScope paint(canvas.target.get());
      PageRenderParams params{canvas.target.get(), update, thumb.ocConfig, context->renderContext,
                              context->monitor ? *context->monitor : PageRenderMonitor{nullptr, nullptr, nullptr}};
      drawn = DrawPage(context->page, &params, scale, context->rotate, context->flags);
    }
    // A cancelled or failed page gives no thumbnail: the canvas is released and result is not
    // written. CreateXObjThumbnail differs in keeping a partial drawing.
    if (drawn != SOResult::kOk) return drawn;
    PutOnBackground(canvas.bitmap.get(), thumb.background);
    *result = canvas.bitmap.Detach();
    return SOResult::kOk;
  }

  int32_t CreatePageThumbnail(_PDPageRec* page, PageRenderContext* renderContext, const BLThumbParams* thumbParams,
                              const PageRenderMonitor* monitor, GBitmap** result) {
    // The short form draws with no added rotation and with kBLDrawPrinting; the pointers are
    // checked in CreatePageThumbnailEx.
    const BLCreatePageThumbnailContext context{page, renderContext, thumbParams, monitor, 0, kBLDrawPrinting};
    return CreatePageThumbnailEx(&context, result);
  }

  int32_t CreateXObjThumbnail(_PDEXObjectRec* form, PageRenderContext* renderContext, const BLThumbParams* thumbParams,
                              const PageRenderMonitor* monitor, GBitmap** result) {
    if (!form || !thumbParams || !result) return SOResult::kInvalidArgument;
    if (thumbParams->width <= 0 || thumbParams->height <= 0) return SOResult::kInvalidArgument;
    auto render = Find<RenderService>(kRenderServiceAtom);
    if (!render) return SOResult::kFailed;
    auto pageRender = Find<PageRenderService>(kPageRenderServiceAtom);
    if (!pageRender) return SOResult::kFailed;

    SLMatrix own{1, 0, 0, 1, 0, 0};
    if (ReadProc<PDEFormXObjectGetMatrix_Proc>(PDEFormXObjectGetMatrix_Slot)(form, &own) != SOResult::kOk)
      own = SLMatrix{1, 0, 0, 1, 0, 0};
    SLRectF box{0, 0, 0, 0};
    ReadProc<PDEFormXObjectGetBBox_Proc>(PDEFormXObjectGetBBox_Slot)(form, &box);
    // The size is taken after the form's own matrix, which may scale or turn the box, so the fit
    // is worked out on the extent the form really covers.
    const SL::RectF mapped = SL::Matrix(own).MapRect(SL::RectF(box));
    const float minX = mapped.Left(), maxX = mapped.Right(), minY = mapped.Bottom(), maxY = mapped.Top();
    if (!UsableExtent(maxX - minX, maxY - minY)) return SOResult::kInvalidArgument;
    const float s = std::fmin(float(thumbParams->width) / (maxX - minX), float(thumbParams->height) / (maxY - minY));
    // Placed by the scaled corner and flipped about the scaled height, so
    // that every form fills its bitmap whatever its box's corner.
    const SLRectI update{0, 0, SL::Math::Ceil(s * (maxX - minX)), SL::Math::Ceil(s * (maxY - minY))};
    if (!UsableBitmapSize(update.right, update.bottom)) return SOResult::kInvalidArgument;

    ThumbnailCanvas canvas(render.get(), update.right, update.bottom);
    if (!canvas.target) return SOResult::kFailed;
    {
      const PaintScope paint(canvas.target.get());
      // Maps x to s * (x - minX) and y to s * (maxY - y). For x from 10 to 210, y from 20 to 120
      // and s = 0.5 the offsets are -5 and 60: the corner (10, 120) lands on (0, 0) and (210, 20)
      // on (100, 50).
      const SLMatrix placement{s, 0, 0, -s, -s * minX, s * maxY};
      canvas.target->ConcatCTM(&placement);
      PageRenderParams params{canvas.target.get(), update, nullptr, renderContext,
                              monitor ? *monitor : PageRenderMonitor{nullptr, nullptr, nullptr}};
      // A cancelled drawing still gives what was drawn.
      pageRender->DrawFormXObject(form, &params);
    }
    PutOnBackground(canvas.bitmap.get(), thumbParams->background);
    *result = canvas.bitmap.Detach();
    return SOResult::kOk;
  }
};

SO_REGISTER_CLASS(BLDrawingServiceImpl, "BLDrawingService");

}  // namespace

namespace pdview {

SODetails::BasicServiceObjectPtr<BLDrawingService> CreateDrawingService() {
  auto made = BLDrawingServiceImpl::CreateInstance();
  // The reference made by CreateInstance passes to the returned pointer, so the caller becomes its
  // owner.
  return SODetails::BasicServiceObjectPtr<BLDrawingService>::Attach(static_cast<BLDrawingService*>(made.Detach()));
}

}  // namespace pdview
