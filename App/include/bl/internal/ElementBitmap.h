// The bitmap of an image element of a page: an inline image or an image
// XObject, decoded by the page render service. Shared by the logic modules
// that write or copy a page's images.
#pragma once

#include <cstdint>

#include "ZUVI/Wrappers.h"
#include "pdview/PageRenderService.h"
#include "render-service/GBitmap.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"

namespace BL {

inline constexpr PDEElementType kElementContainer = 1;
inline constexpr PDEElementType kElementInlineImage = 5;
inline constexpr PDEElementType kElementXObject = 6;
inline constexpr int32_t kXObjectImage = 1;

// The image XObject of an XObject element, or none for a form or another
// kind.
inline ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits> ImageXObjectOf(
    _PDEElementRec* element) {
  using XObject = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;
  _PDEXObjectRec* raw = nullptr;
  if (ZUVI_READ(PDEXObjectElementGetXObject)(element, &raw) != PDResultOK || !raw) return {};
  XObject xobject(raw, true);
  int32_t type = -1;
  if (ZUVI_READ(PDEXObjectGetType)(xobject.get(), &type) != PDResultOK || type != kXObjectImage) return {};
  return xobject;
}

// None for any other element, or when no page render service is there; a
// decoding error is raised by the service's client wrapper.
inline SODetails::BasicServiceObjectPtr<GBitmap> GetBitmap(_PDEElementRec* element) {
  using Bitmap = SODetails::BasicServiceObjectPtr<GBitmap>;
  if (!element) return {};
  static const uint32_t atom = [] {
    uint32_t a = SL::kNoAtom;
    SLGetAtomFromString("PageRenderService", &a);
    return a;
  }();
  PDEElementType type = -1;
  if (ZUVI_READ(PDEElementGetType)(element, &type) != PDResultOK) return {};
  if (type != kElementInlineImage && type != kElementXObject) return {};
  int result = 0;
  unsigned extra = 0;
  const auto service = SODetails::BasicServiceObjectPtr<PageRenderService>(
      static_cast<PageRenderService*>(SP::GetService_NoThrow(atom, &result, &extra).get()));
  if (!service) return {};
  GBitmap* raw = nullptr;
  if (type == kElementInlineImage) {
    service->DecodeInlineImage(element, &raw);
    return Bitmap::Attach(raw);
  }
  const auto xobject = ImageXObjectOf(element);
  if (!xobject) return {};
  service->DecodeImageXObject(xobject.get(), &raw);
  return Bitmap::Attach(raw);
}

}  // namespace BL
