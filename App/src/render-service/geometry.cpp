// GGeometry: the path object, over the library's geometry; and the stroke
// style conversion that render targets share.
#include <Graphics/Geometry.h>

#include <algorithm>
#include <cstdarg>
#include <memory>

#include "Internal.h"
#include "service-common/so_declare.h"

namespace {

// The smallest flattening tolerance the library works with.
constexpr float kMinimumTolerance = 1.1920929e-7f;

Graphics::Point<float> ToPoint(const SLPointF& p) { return Graphics::Point<float>(p.x, p.y); }
SLPointF FromPoint(const Graphics::Point<float>& p) { return SLPointF{p.x, p.y}; }
Graphics::Rect<float> ToRect(const SLRectF& r) { return Graphics::Rect<float>(r.x1, r.y1, r.x2, r.y2); }
// A null matrix becomes the library's default one, which is what makes the matrix optional in
// GetBound and Combine. Transform refuses null before it gets here.
Graphics::Matrix ToMatrix(const SLMatrix* m) {
  return m ? Graphics::Matrix(m->a, m->b, m->c, m->d, m->h, m->v) : Graphics::Matrix();
}

// The geometry and its count in one block.
std::shared_ptr<Graphics::Geometry> NewGeometry() { return std::make_shared<Graphics::Geometry>(); }

}  // namespace

namespace RenderServiceModule {

// A range test, so it depends on the modes being numbered without gaps from Intersect to
// Complement. A mode added outside these two ends would be refused until the test is widened. It
// runs before the casts to the library's enumeration, here and in the regions.
bool IsValidCombineMode(GCombineMode mode) { return mode >= GCombineMode_Intersect && mode <= GCombineMode_Complement; }

// Tells a pattern such as {0, 0} from {0, 3}: the first gives true, the second false. No
// parameters or no dashes give false as well, since that is a solid line and not a pattern of
// zeros.
bool HasOnlyZeroDashes(const GStrokeParams* params) {
  // The count has to be tested here: all_of is true for an empty range, so a solid stroke would
  // otherwise pass for one with only zero dashes.
  if (!params || params->dash.count == 0) return false;
  // Keeps the walk inside the record's array: a count of 20 still reads just the 11 lengths that
  // exist.
  const uint32_t used = std::min(params->dash.count, kGDashLengthsMax);
  return std::all_of(params->dash.lengths, params->dash.lengths + used, [](float d) { return d == 0.0f; });
}

// Builds the library's stroke from the public record. Without a record the library's defaults are
// returned. With one, join, cap and miter limit are taken over in any case, but the dash phase
// only together with dashes, so a phase on a solid line has no effect.
Graphics::StrokeParameters ConvertStrokeParams(const GStrokeParams* params) {
  Graphics::StrokeParameters out;
  if (!params) return out;
  out.lineJoin = static_cast<Graphics::LineJoin::Enum>(params->lineJoin);
  out.lineCap = static_cast<Graphics::LineCap::Enum>(params->lineCap);
  out.miterLimit = params->miterLimit;
  if (params->dash.count != 0) {
    // The record holds 11 lengths; a larger count uses them all.
    const uint32_t used = std::min(params->dash.count, kGDashLengthsMax);
    out.dashOffset = params->dash.phase;
    // Copies the lengths, so the result does not refer to the caller's record after the return.
    out.dashes.assign(params->dash.lengths, params->dash.lengths + used);
  }
  return out;
}

}  // namespace RenderServiceModule

// A handle over one shared library geometry. The drawing methods append to that geometry in place,
// while Copy, Transform, Widen and Combine write into a fresh one and leave this one as it is.
// Points and rectangles are converted on the way in and out, and library exceptions are not caught
// here.
class GGeometryImpl : public SOImpl::CppGGeometryBase<GGeometryImpl> {
 public:
  explicit GGeometryImpl(std::shared_ptr<Graphics::Geometry> geometry) : geometry(std::move(geometry)) {}

  // Replays the library's figures into a caller's callback record.
  class _GeometrySinkAdapter : public Graphics::GeometrySink {
   public:
    // Keeps the caller's pointer without owning it, so the adapter must not outlive the call it is
    // made for. The callbacks are invoked untested, which is why SendToSink checks all six
    // beforehand.
    explicit _GeometrySinkAdapter(const GGeometrySink* sink) : sink(sink) {}
    void SetFillRule(Graphics::FillRule::Enum rule) override { sink->setFillRule(sink->context, static_cast<GFillRule>(rule)); }
    void BeginFigure(const Graphics::Point<float>& p) override {
      // The callback gets the address of this local, so the point is valid only during the call; a
      // receiver that wants to keep it has to copy it. The same goes for the points of lines and
      // curves.
      const SLPointF start = FromPoint(p);
      sink->beginFigure(sink->context, &start);
    }
    void EndFigure() override { sink->endFigure(sink->context); }
    void EndFigureClose() override { sink->endFigureClose(sink->context); }
    void LineTo(const Graphics::Point<float>& p) override {
      const SLPointF end = FromPoint(p);
      sink->lineTo(sink->context, &end);
    }
    void CurveTo(const Graphics::Point<float>& c1, const Graphics::Point<float>& c2,
                 const Graphics::Point<float>& p) override {
      const SLPointF a = FromPoint(c1), b = FromPoint(c2), end = FromPoint(p);
      sink->curveTo(sink->context, &a, &b, &end);
    }

   private:
    const GGeometrySink* sink;
  };

  int32_t SetFillRule(GFillRule rule) {
    geometry->SetFillRule(static_cast<Graphics::FillRule::Enum>(rule));
    return SOResult::kOk;
  }
  int32_t GetFillRule(GFillRule* rule) {
    if (!rule) return SOResult::kInvalidArgument;
    *rule = static_cast<GFillRule>(geometry->GetFillRule());
    return SOResult::kOk;
  }
  int32_t IsEmpty(bool* empty) {
    if (!empty) return SOResult::kInvalidArgument;
    *empty = geometry->IsEmpty();
    return SOResult::kOk;
  }
  int32_t IsEqual(GGeometry* other, bool* equal) {
    if (!other || !equal) return SOResult::kInvalidArgument;
    // GGeometryGetInternalGeometry takes a smart pointer, so the raw argument is wrapped first,
    // after the null test above.
    const Ptr<GGeometry> held(other);
    *equal = geometry->IsEqual(GGeometryGetInternalGeometry(held));
    return SOResult::kOk;
  }
  int32_t GetCurrentPoint(SLPointF* point) {
    if (!point) return SOResult::kInvalidArgument;
    Graphics::Point<float> p;
    // A geometry with no last point to report gives kFailed, and the caller's point keeps its old
    // value.
    if (!geometry->GetLastPoint(&p)) return SOResult::kFailed;
    *point = FromPoint(p);
    return SOResult::kOk;
  }
  // The matrix goes into the library's calculation, so the bound is that of the transformed path.
  // Transforming the four corners of a plain bound afterwards could give a larger box, for
  // instance for a circle turned by 45 degrees.
  int32_t GetBound(const SLMatrix* matrix, SLRectF* bound) {
    if (!bound) return SOResult::kInvalidArgument;
    const Graphics::Rect<float> r = geometry->GetBound(ToMatrix(matrix));
    *bound = SLRectF{r.left, r.top, r.right, r.bottom};
    return SOResult::kOk;
  }
  int32_t BeginFigure(const SLPointF* start) {
    if (!start) return SOResult::kInvalidArgument;
    geometry->BeginFigure(ToPoint(*start));
    return SOResult::kOk;
  }
  int32_t EndFigure() {
    geometry->EndFigure();
    return SOResult::kOk;
  }
  int32_t EndFigureClose() {
    geometry->EndFigureClose();
    return SOResult::kOk;
  }
  int32_t LineTo(const SLPointF* end) {
    if (!end) return SOResult::kInvalidArgument;
    geometry->LineTo(ToPoint(*end));
    return SOResult::kOk;
  }
  int32_t ConicCurveTo(const SLPointF* control, const SLPointF* end) {
    if (!control || !end) return SOResult::kInvalidArgument;
    // The number of points picks the library's overload: one control point and an end make this
    // curve, two control points and an end make the cubic one in CubicCurveTo. Dropping an
    // argument there would still compile and draw a different curve.
    geometry->CurveTo(ToPoint(*control), ToPoint(*end));
    return SOResult::kOk;
  }
  int32_t CubicCurveTo(const SLPointF* control1, const SLPointF* control2, const SLPointF* end) {
    if (!control1 || !control2 || !end) return SOResult::kInvalidArgument;
    geometry->CurveTo(ToPoint(*control1), ToPoint(*control2), ToPoint(*end));
    return SOResult::kOk;
  }
  int32_t Rectangle(const SLRectF* rect) {
    if (!rect) return SOResult::kInvalidArgument;
    geometry->Rectangle(ToRect(*rect));
    return SOResult::kOk;
  }
  int32_t Ellipse(const SLRectF* rect) {
    if (!rect) return SOResult::kInvalidArgument;
    geometry->Ellipse(ToRect(*rect));
    return SOResult::kOk;
  }
  int32_t RoundRectangle(const SLRectF* rect, float radiusX, float radiusY) {
    if (!rect) return SOResult::kInvalidArgument;
    geometry->RoundRectangle(ToRect(*rect), radiusX, radiusY);
    return SOResult::kOk;
  }
  // The library's geometry is itself a sink, so copying is a replay of the figures into an empty
  // one. The result is independent: lines added to either geometry later do not appear in the
  // other.
  int32_t Copy(GGeometry** out) {
    if (!out) return SOResult::kInvalidArgument;
    auto result = NewGeometry();
    geometry->SendToSink(result);
    *out = GGeometryCreateInstance(std::move(result)).Detach();
    return SOResult::kOk;
  }
  int32_t SendToSink(const GGeometrySink* sink) {
    // A record with a callback missing would be called through null.
    if (!sink || !sink->setFillRule || !sink->beginFigure || !sink->endFigure || !sink->endFigureClose ||
        !sink->lineTo || !sink->curveTo)
      return SOResult::kInvalidArgument;
    // Lives on the stack for this one replay. The callbacks run before SendToSink returns, so the
    // record and its context need to last no longer than that.
    _GeometrySinkAdapter adapter(sink);
    geometry->SendToSink(adapter);
    return SOResult::kOk;
  }
  int32_t Transform(const SLMatrix* matrix, GGeometry** out) {
    // Unlike in GetBound and Combine the matrix is required here; a plain duplicate is what Copy
    // is for.
    if (!matrix || !out) return SOResult::kInvalidArgument;
    auto result = NewGeometry();
    geometry->Transform(ToMatrix(matrix), result);
    *out = GGeometryCreateInstance(std::move(result)).Detach();
    return SOResult::kOk;
  }
  // Turns the outline of the stroke into a new geometry. The tolerance is tested with >= so that
  // NaN, for which the comparison is false, falls to the minimum: 0, a negative value and NaN all
  // become 1.1920929e-7, while 0.25 is used as given. Null parameters mean the library's default
  // stroke.
  int32_t Widen(float strokeWidth, const GStrokeParams* params, float tolerance, GGeometry** out) {
    if (!out) return SOResult::kInvalidArgument;
    auto result = NewGeometry();
    // Below the smallest tolerance, NaN included, the smallest one.
    const float flattening = tolerance >= kMinimumTolerance ? tolerance : kMinimumTolerance;
    geometry->Widen(strokeWidth, RenderServiceModule::ConvertStrokeParams(params), flattening, result);
    *out = GGeometryCreateInstance(std::move(result)).Detach();
    return SOResult::kOk;
  }
  // This geometry is the first operand and the other one the second, an order that matters for
  // modes which take one shape away from the other. Neither is changed; the outcome goes into a
  // new geometry, and the out-pointer is set only once that is complete.
  int32_t Combine(GGeometry* other, const SLMatrix* matrix, GCombineMode mode, float tolerance, GGeometry** out) {
    if (!other || !out || !RenderServiceModule::IsValidCombineMode(mode)) return SOResult::kInvalidArgument;
    const Ptr<GGeometry> held(other);
    auto result = NewGeometry();
    geometry->Combine(GGeometryGetInternalGeometry(held), ToMatrix(matrix), static_cast<Graphics::CombineMode::Enum>(mode),
                      tolerance, result);
    *out = GGeometryCreateInstance(std::move(result)).Detach();
    return SOResult::kOk;
  }
  int32_t HitTest(const SLPointF* point, bool* inside) {
    if (!point || !inside) return SOResult::kInvalidArgument;
    *inside = geometry->HitTest(ToPoint(*point));
    return SOResult::kOk;
  }

  // Public because the free functions below reach it through the handle.
  std::shared_ptr<Graphics::Geometry> geometry;
};

Ptr<GGeometry> GGeometryCreateInstance() { return GGeometryCreateInstance(NewGeometry()); }

Ptr<GGeometry> GGeometryCreateInstance(std::shared_ptr<Graphics::Geometry> geometry) {
  return RenderServiceModule::Typed<GGeometry>(GGeometryImpl::CreateInstance(std::move(geometry)));
}

// Returns its own share of the geometry, which stays valid after the handle is released.
std::shared_ptr<Graphics::Geometry> GGeometryGetInternalGeometry(const Ptr<GGeometry>& geometry) {
  return static_cast<GGeometryImpl*>(geometry.get())->geometry;
}

// Returns a reference to the handle's own pointer and so spares the counting of another share. In
// exchange the reference is good only while the handle lives; code that keeps the geometry longer
// needs GGeometryGetInternalGeometry.
const std::shared_ptr<Graphics::Geometry>& GGeometryInternalGeometryOf(GGeometry* geometry) {
  return static_cast<GGeometryImpl*>(geometry)->geometry;
}

namespace {

void FitGeometry(GGeometry* geometry) {
  // A null handle is passed over, so a caller need not test before fitting.
  if (geometry) static_cast<GGeometryImpl*>(geometry)->geometry->ShrinkToFit();
}

// Reads one pointer from the argument list and fills the record behind it with a plain function
// pointer. The caller can then fit many geometries without going through an argument list for
// each. Nothing checks the type, so the caller has to pass exactly a GGeometryFitter pointer.
int32_t GetGeometryFitterByName(ServiceObject*, va_list* ap) {
  auto* fitter = va_arg(*ap, GGeometryFitter*);
  if (!fitter) return SOResult::kInvalidArgument;
  fitter->fit = &FitGeometry;
  return SOResult::kOk;
}

// The value is of no interest: initialising the constant is what runs the lambda and registers the
// method when the program or module is loaded.
const bool kFitterRegistered = [] {
  // Static, so that the list item still exists after the lambda has returned.
  static SODetails::ImplBase::SOMethodMetaDataListItem fit{};
  RenderServiceModule::RegisterLateMethod<GGeometryImpl>(fit, kGGetGeometryFitter, &GetGeometryFitterByName);
  return true;
}();

}  // namespace
