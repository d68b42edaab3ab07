// The common part of the selections that show one annotation under editing:
// everything but Draw. Derived is the concrete selection (it names its type
// with a static TypeName() and supplies Draw); ObjectPtr is the shared
// pointer to its edit object, which answers GetPageIndex(), GetRect() (page
// space, y1 the top) and GetAnnot() (a handle wrapper with get()).
#pragma once

#include <cstdint>

#include "bl/BLProperties.h"
#include "bl/BLTextSelection.h"
#include "bl/TransformerPainter.h"
#include "ZUVI/ZUVI.h"
#include "graphics/internal/RenderService.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/SL/Geometry.h"
#include "support-proxy/atoms.h"
#include "support-proxy/typed-settings/Options.h"

namespace BL {

// The quadrilateral of a page rectangle: top-left, top-right, bottom-left,
// bottom-right.
inline SL::Quad QuadOfRect(const SL::RectF& r) {
  return SL::Quad(SL::PointF(r.x1, r.y1), SL::PointF(r.x2, r.y1), SL::PointF(r.x1, r.y2), SL::PointF(r.x2, r.y2));
}

inline SODetails::BasicServiceObjectPtr<GBrush> SolidBrush(
    const SODetails::BasicServiceObjectPtr<RenderService>& service, unsigned argb) {
  GBrush* raw = nullptr;
  service->CreateSolidBrushARGB(argb, &raw);
  return SODetails::BasicServiceObjectPtr<GBrush>::Attach(raw);
}

template <class Derived, class ObjectPtr>
class BaseAnnotEditSelection : public SOImpl::CppBLSelectionBase<Derived> {
 public:
  int32_t GetType(unsigned* out) {
    if (!out) return SOResult::kInvalidArgument;
    uint32_t atom = SL::kNoAtom;
    SLGetAtomFromString(Derived::TypeName(), &atom);
    *out = atom;
    return SOResult::kOk;
  }

  int32_t Init(BLDocument* document, void* data) {
    if (!document) return SOResult::kInvalidArgument;
    document_ = SODetails::BasicServiceObjectPtr<BLDocument>(document);
    if (!data) return SOResult::kInvalidArgument;
    object_ = *static_cast<const ObjectPtr*>(data);
    render_ = SP::GetServiceAs<RenderService>("RenderService");
    return render_ ? SOResult::kOk : SOResult::kFailed;
  }

  // Nothing is released here: the view lets go of the selection instead.
  int32_t Done() { return SOResult::kNotPresent; }

  int32_t GetSelectionData(void** out) {
    if (!out) return SOResult::kFailed;
    *out = &object_;
    return SOResult::kOk;
  }

  int32_t HitTest(unsigned page, const SLPointF* point, bool* out) {
    if (!point || !out) return SOResult::kInvalidArgument;
    *out = object_ && page == object_->GetPageIndex() && object_->GetRect().Contains(SL::PointF(*point));
    return SOResult::kOk;
  }

  int32_t DrawHighlight(GRenderTarget* rawTarget, unsigned page) {
    if (!rawTarget) return SOResult::kInvalidArgument;
    if (!object_ || !render_ || page != object_->GetPageIndex()) return SOResult::kOk;
    const SODetails::BasicServiceObjectPtr<GRenderTarget> target(rawTarget);
    auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
    const auto outline = SolidBrush(render_, look.AnnotTransformerHighlightColor.Value());
    TransformerPainter::DrawFrame(render_, target, QuadOfRect(object_->GetRect()), nullptr, outline, nullptr);
    return SOResult::kOk;
  }

  int32_t GetDestination(unsigned* page, SLRectF* rect) {
    if (!page || !rect) return SOResult::kInvalidArgument;
    if (!object_) return SOResult::kFailed;
    *page = object_->GetPageIndex();
    *rect = object_->GetRect();
    return SOResult::kOk;
  }

  // The annotation's properties are shown by the panels of the annotation
  // tools; this selection only checks that the annotation can be read.
  int32_t GetProperties(BLPropertiesContext** out) {
    if (!out) return SOResult::kInvalidArgument;
    if (!object_) return SOResult::kFailed;
    uint32_t subtype = SL::kNoAtom;
    const int32_t read = ZUVI_DOC(PDAnnotGetSubtype)(object_->GetAnnot().get(), &subtype);
    if (read != PDResultOK)
      throw ServiceObjectException(read, L"Fail to get annotation subtype.", "GetProperties", __FILE__, __LINE__);
    return SOResult::kNotPresent;
  }

  int32_t GetNumQuads(unsigned long*) { return SOResult::kNotPresent; }
  int32_t GetQuadPoints(SLQuad*) { return SOResult::kNotPresent; }

 protected:
  SODetails::BasicServiceObjectPtr<BLDocument> document_;
  ObjectPtr object_;
  SODetails::BasicServiceObjectPtr<RenderService> render_;
};

}  // namespace BL
