/*
 * Strokes the frame of the text block a shared caret stands in, on the page that holds the caret.
 * Init stores the caret and makes the brush, so it must run before drawing. DrawHighlight picks
 * the page, DrawTextBlock turns the caret's character into a block and its bounds, and DrawBounds
 * strokes those bounds in device coordinates. Bad arguments and an absent caret come back as
 * result codes, while failures on the drawing path are thrown.
 */
#include "TextEditHighlight.h"

#include <cmath>

#include "ZUVI/Wrappers.h"
#include "bl/AutoReg.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"
#include "support-proxy/typed-settings/Options.h"

namespace edit_logic {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr const char kSourceFile[] = __FILE__;
constexpr uint32_t kNoPage = 0xFFFFFFFFu;
// A hairline: one device pixel whatever the zoom.
constexpr float kHairline = 0.0f;
constexpr double kPixelCentre = 0.5;

void Check(int32_t code, const char* function, uint32_t line) {
  if (code != 0) throw ServiceObjectException(code, L"", function, kSourceFile, line);
}

// On a pixel's centre: truncated toward zero, then half a pixel on.
float OnPixel(double v) { return float(double(SL::Math::Trunc(float(v))) + kPixelCentre); }

}  // namespace

uint32_t TextEditHighlightAtom() {
  static const uint32_t atom = [] {
    uint32_t a = 0;
    SLGetAtomFromString("TextEditHighlight", &a);
    return a;
  }();
  return atom;
}

int32_t TextEditHighlight::GetType(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = TextEditHighlightAtom();
  return SOResult::kOk;
}

int32_t TextEditHighlight::Init(BLDocument*, void* data) {
  if (!data) return SOResult::kInvalidArgument;
  // Copying the shared pointer keeps the caret alive as long as this highlight. An empty one is
  // accepted here, and DrawHighlight and GetDestination then answer kFailed.
  caret_ = *static_cast<std::shared_ptr<BL::Caret>*>(data);
  render_ = SP::GetServiceAs<RenderService>("RenderService");
  if (!render_) Check(SOResult::kFailed, "Init", __LINE__);
  GBrush* raw = nullptr;
  Check(render_->CreateSolidBrushARGB(
            __TypeSettingOptions::Instance()->LookAndFeel.TextTransformerHighlightColor.Value(), &raw),
        "Init", __LINE__);
  brush_ = Ptr<GBrush>::Attach(raw);
  return SOResult::kOk;
}

int32_t TextEditHighlight::HitTest(unsigned, const SLPointF* point, bool* hit) {
  if (!point || !hit) return SOResult::kInvalidArgument;
  *hit = false;
  return SOResult::kOk;
}

int32_t TextEditHighlight::DrawHighlight(GRenderTarget* target, unsigned page) {
  if (!target) return SOResult::kInvalidArgument;
  if (!caret_) return SOResult::kFailed;
  const ZUVI::CharIterator at = caret_->GetPosition();
  if (at && ZUVI::CharIteratorSupport::GetPageIndexByCharIterator(at.getHandle()) == page) DrawTextBlock(target);
  return SOResult::kOk;
}

int32_t TextEditHighlight::GetDestination(unsigned* page, SLRectF* rect) {
  if (!page || !rect) return SOResult::kInvalidArgument;
  if (!caret_) return SOResult::kFailed;
  const ZUVI::CharIterator at = caret_->GetPosition();
  // Stays -1 when the lookup fails, so a failure and a negative index both end as kNoPage. The
  // call still returns kOk.
  int32_t index = -1;
  *page = at && ZUVI_READ(PDECharIteratorGetPageIndex)(at.getHandle(), &index) == 0 && index >= 0 ? uint32_t(index)
                                                                                                  : kNoPage;
  *rect = SLRectF{0, 0, 0, 0};
  SLQuad quad{};
  if (at && ZUVI_READ(PDECharIteratorGetQuad)(at.getHandle(), &quad) == 0) {
    const SLPointF corners[] = {quad.p1, quad.p2, quad.p3, quad.p4};
    *rect = SL::RectF(corners, 4);
  }
  return SOResult::kOk;
}

void TextEditHighlight::DrawTextBlock(GRenderTarget* target) {
  const ZUVI::CharIterator at = caret_->GetPosition();
  _PDETextBlockRec* raw = nullptr;
  const int32_t code = ZUVI_READ(PDECharIteratorGetTextBlock)(at.getHandle(), &raw);
  // The handle goes to its holder before the code is checked, so a throw does not leave it without
  // an owner.
  const TextBlockHolder block(raw, true);
  Check(code, "DrawTextBlock", __LINE__);
  const uint32_t page = ZUVI::CharIteratorSupport::GetPageIndexByCharIterator(at.getHandle());
  const BL::TextBlockTransformer transformer(caret_->Document(), page, block);
  DrawBounds(target, transformer.GetBounds());
}

void TextEditHighlight::DrawBounds(GRenderTarget* target, const SL::Quad& q) {
  SLMatrix saved{1, 0, 0, 1, 0, 0};
  Check(target->GetCTM(&saved), "DrawBounds", __LINE__);
  // The corners are mapped by hand below, so the target's own matrix has to be out of the way or
  // it would be applied twice.
  Check(target->SetCTM(nullptr), "DrawBounds", __LINE__);
  const auto device = [&saved](const SL::PointF& p) {
    const double x = double(saved.a) * p.x + double(saved.c) * p.y + saved.h;
    const double y = double(saved.b) * p.x + double(saved.d) * p.y + saved.v;
    return SLPointF{OnPixel(x), OnPixel(y)};
  };
  // Quad corners come in rows, p1 p2 then p3 p4, so a ring needs this order; p1 to p4 in sequence
  // would cross the frame. Example: with the matrix 2, 0, 0, -2, 10, 800 a corner (100.3, 50) maps
  // to (210.6, 700) and lands on (210.5, 700.5).
  const SLPointF ring[] = {device(q.p3), device(q.p4), device(q.p2), device(q.p1)};
  GGeometry* raw = nullptr;
  int32_t code = render_->CreateGeometry(&raw);
  const Ptr<GGeometry> outline = Ptr<GGeometry>::Attach(raw);
  // From here a failure skips the remaining steps instead of throwing, because the saved matrix
  // must be put back on the target before Check raises the error.
  if (code == 0) code = outline->BeginFigure(&ring[0]);
  for (int k = 1; k < 4 && code == 0; ++k) code = outline->LineTo(&ring[k]);
  if (code == 0) code = outline->EndFigureClose();
  if (code == 0) code = target->StrokeGeometry(outline.get(), brush_.get(), kHairline, nullptr);
  target->SetCTM(&saved);
  Check(code, "DrawBounds", __LINE__);
}

}  // namespace edit_logic

using edit_logic::TextEditHighlight;
ORLO_AUTOREG_SELECTION(TextEditHighlight, "TextEditHighlight")
