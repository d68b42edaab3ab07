// The module's own doors between service objects and the rendering library
// objects they wrap. Nothing here is exported. An unwrap function trusts that
// its argument was made by this module: it reads the object behind the
// interface without a check of kind.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/internal/RenderService.h"
#include "service-common/service_object.h"
#include "service-common/so_declare.h"

namespace Graphics {
class Bitmap;
class Palette;
class Region;
class Geometry;
class Gradient;
class Brush;
struct StrokeParameters;
}  // namespace Graphics

namespace RenderServiceModule {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// The object CreateInstance made, typed; the reference moves along.
template <class I>
Ptr<I> Typed(SODetails::BasicServiceObjectPtr<ServiceObject>&& object) {
  return Ptr<I>::Attach(static_cast<I*>(object.Detach()));
}

// The render service's "the rendering library failed".
inline constexpr int32_t kLibraryFailure = 19;

// Raises the library failure of an operation as a service failure: code 19,
// the library's text, named after the operation.
[[noreturn]] void ThrowLibraryFailure(const char* function, const std::exception& e, const char* file, uint32_t line);
#define RS_THROW_LIBRARY_FAILURE(function, e) \
  ::RenderServiceModule::ThrowLibraryFailure(function, e, __FILE__, __LINE__)

// The stroke style as the library takes it; a null record is a solid line
// with miter joins, butt caps and miter limit 10.
Graphics::StrokeParameters ConvertStrokeParams(const GStrokeParams* params);
// True when the record has dashes and every used one has length 0: nothing to draw.
bool HasOnlyZeroDashes(const GStrokeParams* params);
// Combine modes 0 to 4.
bool IsValidCombineMode(GCombineMode mode);

}  // namespace RenderServiceModule

using RenderServiceModule::Ptr;

Ptr<GBitmap> GBitmapCreateInstance(const GBitmapAttrs* attrs);
Ptr<GBitmap> GBitmapCreateInstance(const std::wstring& path);
Ptr<GBitmap> GBitmapCreateInstance(const void* data, unsigned long size);
Ptr<GBitmap> GBitmapCreateInstance(std::shared_ptr<Graphics::Bitmap> bitmap);
std::shared_ptr<Graphics::Bitmap> GBitmapGetInternalBitmap(const Ptr<GBitmap>& bitmap);

Ptr<GPalette> GPaletteCreateInstance(const unsigned int* colors, unsigned long count);
Ptr<GPalette> GPaletteCreateInstance(std::shared_ptr<Graphics::Palette> palette);
std::shared_ptr<Graphics::Palette> GPaletteGetInternalPalette(const Ptr<GPalette>& palette);

Ptr<GRegion> GRegionCreateInstance();
Ptr<GRegion> GRegionCreateInstance(const Graphics::Region& region);
Graphics::Region* GRegionGetInternalRegion(const Ptr<GRegion>& region);

Ptr<GGeometry> GGeometryCreateInstance();
Ptr<GGeometry> GGeometryCreateInstance(std::shared_ptr<Graphics::Geometry> geometry);
std::shared_ptr<Graphics::Geometry> GGeometryGetInternalGeometry(const Ptr<GGeometry>& geometry);
// The same, without a hold of the object: for a caller that holds it already
// and looks many up at a time.
const std::shared_ptr<Graphics::Geometry>& GGeometryInternalGeometryOf(GGeometry* geometry);

Ptr<GGradient> GGradientCreateInstance(const GLinearGradientAttrs* attrs);
Ptr<GGradient> GGradientCreateInstance(const GRadialGradientAttrs* attrs);
Ptr<GGradient> GGradientCreateInstance(const GMeshVertex* vertices, unsigned long count);
Ptr<GGradient> GGradientCreateInstance(std::shared_ptr<Graphics::Gradient> gradient);
std::shared_ptr<Graphics::Gradient> GGradientGetInternalGradient(const Ptr<GGradient>& gradient);

Ptr<GBrush> GBrushCreateInstance(unsigned int argb);
Ptr<GBrush> GBrushCreateInstance(const GColor* color);
Ptr<GBrush> GBrushCreateInstance(const Ptr<GBitmap>& bitmap, float opacity, const GBitmapBrushAttrs* attrs,
                                 const SLMatrix* transform);
Ptr<GBrush> GBrushCreateInstance(const Ptr<GGradient>& gradient, float opacity, const SLMatrix* transform);
Ptr<GBrush> GBrushCreateInstance(std::shared_ptr<Graphics::Brush> brush);
std::shared_ptr<Graphics::Brush> GBrushGetInternalBrush(const Ptr<GBrush>& brush);

namespace RenderServiceModule {
// Enters a method of Impl bound by name in the module's list of late-bound
// methods, once at load, so that the interface's record stays as it is; the
// item lives for the process.
template <class Impl>
void RegisterLateMethod(SODetails::ImplBase::SOMethodMetaDataListItem& item, const char* name,
                        int32_t (*call)(ServiceObject*, va_list*)) {
  item.hash = SODetails::HashName(name);
  item.vstaticF = call;
  item.classKey = &SODetails::ClassKey<Impl>::tag;
  SODetails::ImplBase::RegisterMethod(&item);
}

// Seen by the tests only: whether the cache's eviction list holds exactly its
// unlocked entries and its memory in use sums their sizes.
bool BitmapCacheInvariantHolds(GBitmapCache* cache);
}  // namespace RenderServiceModule

namespace Graphics {
class RenderTarget;
class Font;
struct RuntimeParameters;
}  // namespace Graphics

Ptr<GRenderTarget> GRenderTargetCreateNSViewInstance(void* view, GRuntimeMode mode);
Ptr<GRenderTarget> GRenderTargetCreateInstance(const Ptr<GBitmap>& bitmap, GRuntimeMode mode);
Ptr<GRenderTarget> GRenderTargetCreateInstance(std::shared_ptr<Graphics::RenderTarget> target);
std::shared_ptr<Graphics::RenderTarget> GRenderTargetGetInternalTarget(const Ptr<GRenderTarget>& target);

Ptr<GFont> GFontCreateInstance(const std::wstring& name, GFontStyle style, float size);
Ptr<GFont> GFontCreateInstance(std::shared_ptr<Graphics::Font> font);
std::shared_ptr<Graphics::Font> GFontGetInternalFont(const Ptr<GFont>& font);

namespace RenderServiceModule {
// How the service starts the library: Graphics::Startup unless a test put
// another start in its place.
using LibraryStartProc = void (*)(const Graphics::RuntimeParameters& requested, Graphics::RuntimeParameters* effective);
LibraryStartProc& LibraryStart();
}  // namespace RenderServiceModule
