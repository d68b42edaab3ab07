// GBrush and GGradient: handles of the library's brushes and gradients.
#include <Graphics/BitmapBrush.h>
#include <Graphics/Bitmap.h>
#include <Graphics/Gradient.h>
#include <Graphics/SolidBrush.h>
#include <Graphics/SwTriMesh.h>

#include <cmath>
#include <memory>

#include "Internal.h"
#include "service-common/so_declare.h"

// LibraryStops reinterprets the caller's array in place, so the size sets the step from one stop
// to the next and the offset says where its colour starts. If one of the two types changed alone,
// the build stops here instead of gradients reading shifted values.
static_assert(sizeof(GGradientStop) == sizeof(Graphics::GradientStop) &&
                  offsetof(GGradientStop, color) == offsetof(Graphics::GradientStop, color),
              "stops are handed to the library as they are");
// The same guard for the cast in the mesh gradient's factory, which also passes the caller's array
// on without converting it vertex by vertex.
static_assert(sizeof(GMeshVertex) == sizeof(Graphics::Vertex) && offsetof(GMeshVertex, color) == offsetof(Graphics::Vertex, color),
              "mesh vertices are handed to the library as they are");

// Holds the brush by its base class, so solid, bitmap and gradient brushes share one kind of
// handle. There are no setters here: the factories below finish opacity, modes and transform on
// the library's object before they wrap it.
class GBrushImpl : public SOImpl::CppGBrushBase<GBrushImpl> {
 public:
  explicit GBrushImpl(std::shared_ptr<Graphics::Brush> brush) : brush(std::move(brush)) {}
  std::shared_ptr<Graphics::Brush> brush;
};

// The same arrangement for linear, radial and mesh gradients. A gradient brush is built from the
// gradient inside, which may therefore serve several brushes.
class GGradientImpl : public SOImpl::CppGGradientBase<GGradientImpl> {
 public:
  explicit GGradientImpl(std::shared_ptr<Graphics::Gradient> gradient) : gradient(std::move(gradient)) {}
  std::shared_ptr<Graphics::Gradient> gradient;
};

namespace {

Graphics::Point<float> ToPoint(const SLPointF& p) { return Graphics::Point<float>(p.x, p.y); }
Graphics::Matrix ToMatrix(const SLMatrix& m) { return Graphics::Matrix(m.a, m.b, m.c, m.d, m.h, m.v); }

// 0 to 1; a NaN channel reads as 0, so that no undefined colour reaches the pixels.
float Clamped(float c) {
  // Has to come before the comparisons: both are false for NaN, so the next line alone would
  // return it unchanged.
  if (std::isnan(c)) return 0.0f;
  // For example -0.2 becomes 0, 1.5 becomes 1 and 0.25 stays; the infinities end at 0 and 1.
  return c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
}

// Copies nothing, so the result is valid only as long as the caller's array. A null pointer stays
// null, which the service allows when the stop count is 0.
const Graphics::GradientStop* LibraryStops(const GGradientStop* stops) {
  return reinterpret_cast<const Graphics::GradientStop*>(stops);
}

}  // namespace

Ptr<GBrush> GBrushCreateInstance(unsigned int argb) {
  return GBrushCreateInstance(std::shared_ptr<Graphics::Brush>(new Graphics::SolidBrush(Graphics::Color(argb))));
}

Ptr<GBrush> GBrushCreateInstance(const GColor* color) {
  // A factory returns a handle and has no result code to give back, so a missing colour is
  // reported by an exception. CreateSolidBrush tests for null itself, and its callers get
  // kInvalidArgument instead.
  if (!color) throw ServiceObjectException(SOResult::kInvalidArgument, L"Invalid color value", "GBrushImpl", __FILE__, __LINE__);
  const Graphics::Color c(Clamped(color->red), Clamped(color->green), Clamped(color->blue), Clamped(color->alpha));
  return GBrushCreateInstance(std::shared_ptr<Graphics::Brush>(new Graphics::SolidBrush(c)));
}

Ptr<GBrush> GBrushCreateInstance(const Ptr<GBitmap>& bitmap, float opacity, const GBitmapBrushAttrs* attrs,
                                 const SLMatrix* transform) {
  // Kept as the derived type until the settings are made, because the interpolation and extend
  // modes are set on the bitmap brush, before it is handed on as a plain brush.
  auto brush = std::shared_ptr<Graphics::BitmapBrush>(new Graphics::BitmapBrush(GBitmapGetInternalBitmap(bitmap)));
  brush->SetOpacity(opacity);
  // The attributes and the transform are both optional: without them no setter is called and the
  // library's own defaults stay. The opacity has no such default and is set in either case.
  if (attrs) {
    brush->SetInterpolationMode(static_cast<Graphics::InterpolationMode::Enum>(attrs->interpolationMode));
    brush->SetExtendModeX(static_cast<Graphics::ExtendMode::Enum>(attrs->extendModeX));
    brush->SetExtendModeY(static_cast<Graphics::ExtendMode::Enum>(attrs->extendModeY));
  }
  if (transform) brush->SetTransform(ToMatrix(*transform));
  // Naming the base class selects the overload that wraps a finished brush.
  return GBrushCreateInstance(std::shared_ptr<Graphics::Brush>(std::move(brush)));
}

// The brush is built on the gradient the handle holds, not on a copy made here. As with bitmap
// brushes, a null transform leaves the library's default in place.
Ptr<GBrush> GBrushCreateInstance(const Ptr<GGradient>& gradient, float opacity, const SLMatrix* transform) {
  auto brush =
      std::shared_ptr<Graphics::GradientBrush>(new Graphics::GradientBrush(GGradientGetInternalGradient(gradient)));
  brush->SetOpacity(opacity);
  if (transform) brush->SetTransform(ToMatrix(*transform));
  return GBrushCreateInstance(std::shared_ptr<Graphics::Brush>(std::move(brush)));
}

Ptr<GBrush> GBrushCreateInstance(std::shared_ptr<Graphics::Brush> brush) {
  return RenderServiceModule::Typed<GBrush>(GBrushImpl::CreateInstance(std::move(brush)));
}

// An unchecked downcast, right for handles made in this file; null has to be ruled out by the
// caller.
std::shared_ptr<Graphics::Brush> GBrushGetInternalBrush(const Ptr<GBrush>& brush) {
  return static_cast<GBrushImpl*>(brush.get())->brush;
}

// Neither the record nor its stops are tested here. The service has already refused a null record,
// and null stops with a count above 0. The extend flags follow in separate calls because they are
// not among the constructor's arguments.
Ptr<GGradient> GGradientCreateInstance(const GLinearGradientAttrs* attrs) {
  auto gradient = std::shared_ptr<Graphics::LinearGradient>(new Graphics::LinearGradient(
      LibraryStops(attrs->stops), attrs->stopCount, ToPoint(attrs->start), ToPoint(attrs->end)));
  gradient->SetExtendStart(attrs->extendStart);
  gradient->SetExtendEnd(attrs->extendEnd);
  return GGradientCreateInstance(std::shared_ptr<Graphics::Gradient>(std::move(gradient)));
}

// The gradient runs between two circles, each given by its own centre and radius, so the start
// need not be a single point.
Ptr<GGradient> GGradientCreateInstance(const GRadialGradientAttrs* attrs) {
  auto gradient = std::shared_ptr<Graphics::RadialGradient>(new Graphics::RadialGradient(
      LibraryStops(attrs->stops), attrs->stopCount, ToPoint(attrs->startCenter), attrs->startRadius,
      ToPoint(attrs->endCenter), attrs->endRadius));
  gradient->SetExtendStart(attrs->extendStart);
  gradient->SetExtendEnd(attrs->extendEnd);
  return GGradientCreateInstance(std::shared_ptr<Graphics::Gradient>(std::move(gradient)));
}

Ptr<GGradient> GGradientCreateInstance(const GMeshVertex* vertices, unsigned long count) {
  return GGradientCreateInstance(std::shared_ptr<Graphics::Gradient>(
      new Graphics::TriMeshGradient(reinterpret_cast<const Graphics::Vertex*>(vertices), count)));
}

Ptr<GGradient> GGradientCreateInstance(std::shared_ptr<Graphics::Gradient> gradient) {
  return RenderServiceModule::Typed<GGradient>(GGradientImpl::CreateInstance(std::move(gradient)));
}

// Returns a shared pointer, so a brush can keep the gradient after the caller has released the
// handle.
std::shared_ptr<Graphics::Gradient> GGradientGetInternalGradient(const Ptr<GGradient>& gradient) {
  return static_cast<GGradientImpl*>(gradient.get())->gradient;
}
