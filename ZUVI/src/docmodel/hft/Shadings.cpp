// Shadings, soft masks and functions: handles over the shared model
// objects, the per-type shading accessors and the colours of mesh vertices.
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "content/Images.h"
#include "functions/Function.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "resources/Color.h"
#include "resources/ColorSpace.h"
#include "resources/Shading.h"
#include "resources/XObject.h"
#include "util/Geometry.h"

namespace {

// The cast is unchecked and rests on the type number alone, so T has to be the class that carries
// this number. A null handle, an empty handle and a shading of another type all give null, which
// lets callers cover the three cases with one test.
template <class T>
T* As(_PDEShadingRec* s, int type) {
  return s && s->shading && s->shading->GetType() == type ? static_cast<T*>(s->shading.get()) : nullptr;
}

// Types 4 and 5 are both read through ShadingGouraud. The number keeps them apart, so a free-form
// accessor refuses a lattice shading and the other way round.
Core::ShadingGouraud* AsGouraud(_PDEShadingRec* s, int type) { return As<Core::ShadingGouraud>(s, type); }

// Types 6 and 7 share one class here, and the patch accessors take both without telling the caller
// which one it is. PDEShadingGetType tells them apart.
Core::ShadingPatch* AsPatch(_PDEShadingRec* s) {
  if (!s || !s->shading) return nullptr;
  const int t = s->shading->GetType();
  return t == 6 || t == 7 ? static_cast<Core::ShadingPatch*>(s->shading.get()) : nullptr;
}

// The intent is written only on success. Callers leave their variable uninitialised and must not
// read it after a false.
bool IntentOf(int32_t value, Core::RenderingIntent& intent) {
  if (value < Core::RenderingIntent_Perceptual || value > Core::RenderingIntent_AbsoluteColorimetric) return false;
  intent = Core::RenderingIntent(value);
  return true;
}

// The number of steps between the lowest and the highest value of an 8-bit component.
constexpr float kLevels = 255.0f;
// Used twice in MeshColor: inside the floor it rounds to the nearest level, and added afterwards
// it moves to the middle of that level.
constexpr float kHalfLevel = 0.5f;

// Spaces whose components pack as (value - min) / (max - min) x 255, truncated.
bool PacksLinearly(const Core::ColorSpace& space) {
  // MeshColor moves colours to the middle of a level only for these spaces. For any other space
  // the formula doesn't describe the packing, so its components go to the conversion as they are.
  return dynamic_cast<const Core::ColorSpaceUnitRange*>(&space) != nullptr ||
         space.GetFamily() == Core::ColorSpaceFamily_ICCBased;
}

// A vertex's or corner's colour as packed RGB. The buffers are zero-filled
// and as long as the function's inputs and outputs and the space's
// components (2 without a space), so that a short value list or a function
// set on a mesh it does not fit never reads or writes past them.
uint32_t MeshColor(const Core::Shading& shading, const std::shared_ptr<Core::Function>& function,
                   const std::vector<float>& values, Core::RenderingIntent intent) {
  const Core::ColorSpace* space = shading.m_ColorSpace.get();
  // The count is clamped at 0 before the cast, because a negative one would turn into a huge
  // size_t.
  size_t n = space ? size_t(std::max(0, space->GetComponentsCount())) : 2;
  if (function) n = std::max({n, size_t(std::max(0, function->GetInputCount())),
                              size_t(std::max(0, function->GetOutputCount()))});
  // One length serves both buffers. With 3 components, a function with 1 input and 4 outputs, and
  // 1 vertex value, n is 4. Taking values.size() into account is what gives the copy below enough
  // room.
  n = std::max(n, values.size());
  std::vector<float> in(n, 0.0f), out(n, 0.0f);
  std::copy(values.begin(), values.end(), in.begin());
  // With a function, the vertex values are its inputs and the results are the components. Without
  // one, the values are the components themselves.
  if (function) function->InvokeInternal(in.data(), out.data());
  else out = in;
  // Without a space there is nothing to convert with, so a fixed value is returned. The function
  // has already run by then, so an error it throws is still reported.
  if (!space) return 0xFF000000u;
  if (PacksLinearly(*space)) {
    // The space packs a component to its level below; a mesh colour moves to
    // the middle of its nearest level first, so that the packing keeps that
    // level and a colour a hair under a level is not drawn one darker.
    const int count = std::min(space->GetComponentsCount(), int(out.size()));
    for (int i = 0; i < count; ++i) {
      const float lo = space->GetComponentMin(i), hi = space->GetComponentMax(i);
      const float t = (out[size_t(i)] - lo) / (hi - lo);
      // Written as a negation so that NaN is skipped too, which 0 / 0 gives when lo equals hi.
      // Values at or beyond the ends of the range stay as they are.
      if (!(t > 0.0f && t < 1.0f)) continue;
      // Worked through for t = 0.39999: t * 255 is 101.997, which would be cut to 101. Adding 0.5
      // gives 102.497, the floor is 102, and the middle is 102.5 / 255, which packs as 102.
      const float middle = (std::floor(t * kLevels + kHalfLevel) + kHalfLevel) / kLevels;
      // The fraction goes back into the component's own range. With lo = -1 and hi = 1, a middle
      // of 0.75 becomes 0.5.
      out[size_t(i)] = lo + (hi - lo) * middle;
    }
  }
  return space->TransformToRgb(out.data(), intent);
}

// Evaluating a function or converting a colour can throw, and no exception may cross the extern
// "C" boundary. The wrapper turns each std::exception, failed allocations included, into
// PDResultFailed.
template <class F>
int32_t Guarded(F f) {
  try {
    return f();
  } catch (const std::exception&) {
    return PDResultFailed;
  }
}

}  // namespace

// ------------------------------------------------------------------ common

extern "C" int32_t PDEShadingGetType(_PDEShadingRec* s, int32_t* type) {
  if (!s || !type || !s->shading) return PDResultInvalidArgument;
  const int t = s->shading->GetType();
  // A number outside 1 to 7 is reported as not implemented and the output is left untouched.
  if (t < 1 || t > 7) return PDResultNotImplemented;
  *type = t;
  return PDResultOK;
}

extern "C" int32_t PDEShadingGetColorSpace(_PDEShadingRec* s, _PDEColorSpaceRec** out) {
  // A shading without a colour space is a success with a null handle, so check the output as well
  // as the result. Each call creates a new record over the same model object.
  if (!s || !out || !s->shading) return PDResultInvalidArgument;
  *out = s->shading->m_ColorSpace ? new _PDEColorSpaceRec(s->shading->m_ColorSpace) : nullptr;
  return PDResultOK;
}

extern "C" int32_t PDEShadingGetBackground(_PDEShadingRec* s, _PDEColorRec** out) {
  if (!s || !out || !s->shading) return PDResultInvalidArgument;
  *out = s->shading->m_Background ? new _PDEColorRec(s->shading->m_Background) : nullptr;
  return PDResultOK;
}

extern "C" int32_t PDEShadingSetBackground(_PDEShadingRec* s, _PDEColorRec* color) {
  // A null colour is refused and doesn't mean "no background", unlike in
  // PDESoftMaskSetBackdropColor, where null removes the colour.
  if (!s || !color || !s->shading) return PDResultInvalidArgument;
  s->shading->SetBackground(color->color);
  return PDResultOK;
}

extern "C" int32_t PDEShadingGetBBox(_PDEShadingRec* s, SLRectF* box) {
  if (!s || !box || !s->shading) return PDResultInvalidArgument;
  // The flag decides, not the numbers. After a box has been removed, m_BBox still holds the old
  // rectangle, which must not be reported as current.
  if (!s->shading->m_BBoxGiven) return PDResultNotFound;
  *box = Math::ToSL(s->shading->m_BBox);
  return PDResultOK;
}

extern "C" int32_t PDEShadingSetBBox(_PDEShadingRec* s, const SLRectF* box) {
  if (!s || !s->shading) return PDResultInvalidArgument;
  // A null box is allowed and removes the limit by clearing the flag only.
  s->shading->m_BBoxGiven = box != nullptr;
  if (box) s->shading->m_BBox = Math::FromSL(*box);
  return PDResultOK;
}

extern "C" int32_t PDEShadingGetAntiAlias(_PDEShadingRec* s, uint8_t* v) {
  if (!s || !v || !s->shading) return PDResultInvalidArgument;
  *v = s->shading->m_AntiAlias ? 1 : 0;
  return PDResultOK;
}

extern "C" int32_t PDEShadingSetAntiAlias(_PDEShadingRec* s, int32_t v) {
  if (!s || !s->shading) return PDResultInvalidArgument;
  s->shading->m_AntiAlias = v != 0;
  return PDResultOK;
}

// ---------------------------------------------------------- function-based

namespace {
// The first pointer must have two floats behind it. Callers pass the start of a domain, or its
// third element for the y range.
int32_t GetPair(const float* from, float* out) {
  if (!out) return PDResultInvalidArgument;
  out[0] = from[0], out[1] = from[1];
  return PDResultOK;
}
// The check comes before the first write, so a refused call leaves the old pair in place. The two
// values are stored as given, in the caller's order.
int32_t SetPair(float* to, const float* in) {
  if (!in) return PDResultInvalidArgument;
  to[0] = in[0], to[1] = in[1];
  return PDResultOK;
}
// The function getters that take a null out-parameter as "nothing asked".
int32_t GetFunctionOrNothing(const std::shared_ptr<Core::Function>& f, _PDEFunctionRec** out) {
  if (out) *out = f ? new _PDEFunctionRec(f) : nullptr;
  return PDResultOK;
}
// The strict counterpart: the lattice and patch getters refuse a null out-parameter, while the
// function-based, axial, radial and free-form ones accept it. Switching a getter from one helper
// to the other changes what callers see.
int32_t GetFunction(const std::shared_ptr<Core::Function>& f, _PDEFunctionRec** out) {
  if (!out) return PDResultInvalidArgument;
  *out = f ? new _PDEFunctionRec(f) : nullptr;
  return PDResultOK;
}
}  // namespace

// This declares sh in the calling function and returns from that function when the handle doesn't
// fit. It expands to two statements, so it can't be the unbraced body of an if, and it fits once
// per scope. The use supplies the last semicolon.
#define SHADING_OR_3(T, type)        \
  T* sh = As<T>(s, type);            \
  if (!sh) return PDResultInvalidArgument

extern "C" int32_t PDEShadingFunctionBasedGetXDomain(_PDEShadingRec* s, float* d) {
  SHADING_OR_3(Core::ShadingFunction, 1);
  // The domain is one array of four floats: elements 0 and 1 are the x range, and 2 and 3 are the
  // y range. The Y accessors below differ from the X ones only in this offset.
  return GetPair(&sh->m_Domain[0], d);
}
extern "C" int32_t PDEShadingFunctionBasedSetXDomain(_PDEShadingRec* s, const float* d) {
  SHADING_OR_3(Core::ShadingFunction, 1);
  return SetPair(&sh->m_Domain[0], d);
}
extern "C" int32_t PDEShadingFunctionBasedGetYDomain(_PDEShadingRec* s, float* d) {
  SHADING_OR_3(Core::ShadingFunction, 1);
  return GetPair(&sh->m_Domain[2], d);
}
extern "C" int32_t PDEShadingFunctionBasedSetYDomain(_PDEShadingRec* s, const float* d) {
  SHADING_OR_3(Core::ShadingFunction, 1);
  return SetPair(&sh->m_Domain[2], d);
}
extern "C" int32_t PDEShadingFunctionBasedGetMatrix(_PDEShadingRec* s, SLMatrix* m) {
  SHADING_OR_3(Core::ShadingFunction, 1);
  if (!m) return PDResultInvalidArgument;
  *m = Math::ToSL(sh->m_Matrix);
  return PDResultOK;
}
extern "C" int32_t PDEShadingFunctionBasedSetMatrix(_PDEShadingRec* s, const SLMatrix* m) {
  SHADING_OR_3(Core::ShadingFunction, 1);
  sh->m_Matrix = Math::FromSL(m);
  return PDResultOK;
}
extern "C" int32_t PDEShadingFunctionBasedGetFunction(_PDEShadingRec* s, _PDEFunctionRec** f) {
  SHADING_OR_3(Core::ShadingFunction, 1);
  return GetFunctionOrNothing(sh->m_Function, f);
}
extern "C" int32_t PDEShadingFunctionBasedSetFunction(_PDEShadingRec* s, _PDEFunctionRec* f) {
  SHADING_OR_3(Core::ShadingFunction, 1);
  // A null handle is refused, so this call can't take the function away. The free-form, lattice
  // and patch setters accept null for that purpose.
  if (!f) return PDResultInvalidArgument;
  sh->SetFunction(f->function);
  return PDResultOK;
}

// ----------------------------------------------------------- axial, radial

namespace {
int32_t GetPoint(float x, float y, SLPointF* p) {
  if (!p) return PDResultInvalidArgument;
  *p = SLPointF{x, y};
  return PDResultOK;
}
// The references point into the shading's coordinate array, so the assignment changes the model
// directly. With a null point neither coordinate changes.
int32_t SetPoint(float& x, float& y, const SLPointF* p) {
  if (!p) return PDResultInvalidArgument;
  x = p->x, y = p->y;
  return PDResultOK;
}
int32_t GetFlag(bool v, uint8_t* out) {
  if (!out) return PDResultInvalidArgument;
  *out = v ? 1 : 0;
  return PDResultOK;
}

// What axial (type 2) and radial (type 3) shadings share: the domain, the
// function over it and the two extend flags.
template <class T, int Type>
int32_t GetAxisDomain(_PDEShadingRec* s, float* d) {
  // The type number is a template argument here, so each instance accepts exactly one kind of
  // shading.
  SHADING_OR_3(T, Type);
  return GetPair(sh->m_Domain.data(), d);
}
template <class T, int Type>
int32_t SetAxisDomain(_PDEShadingRec* s, const float* d) {
  SHADING_OR_3(T, Type);
  return SetPair(sh->m_Domain.data(), d);
}
template <class T, int Type>
int32_t GetAxisFunction(_PDEShadingRec* s, _PDEFunctionRec** f) {
  SHADING_OR_3(T, Type);
  return GetFunctionOrNothing(sh->m_Function, f);
}
template <class T, int Type>
int32_t SetAxisFunction(_PDEShadingRec* s, _PDEFunctionRec* f) {
  SHADING_OR_3(T, Type);
  if (!f) return PDResultInvalidArgument;
  sh->SetFunction(f->function);
  return PDResultOK;
}
// The member pointer picks the flag at compile time. One body therefore serves the start and the
// end flag of both classes, and naming the wrong member is the one slip the compiler can't catch.
template <class T, int Type, bool T::*Flag>
int32_t GetAxisExtend(_PDEShadingRec* s, uint8_t* v) {
  SHADING_OR_3(T, Type);
  return GetFlag(sh->*Flag, v);
}
template <class T, int Type, bool T::*Flag>
int32_t SetAxisExtend(_PDEShadingRec* s, int32_t v) {
  SHADING_OR_3(T, Type);
  sh->*Flag = v != 0;
  return PDResultOK;
}
}  // namespace

extern "C" int32_t PDEShadingAxialGetStartPoint(_PDEShadingRec* s, SLPointF* p) {
  SHADING_OR_3(Core::ShadingAxial, 2);
  // Axial coordinates are stored as x0, y0, x1, y1, so the start point is at 0 and 1 and the end
  // point at 2 and 3.
  return GetPoint(sh->m_Coords[0], sh->m_Coords[1], p);
}
extern "C" int32_t PDEShadingAxialSetStartPoint(_PDEShadingRec* s, const SLPointF* p) {
  SHADING_OR_3(Core::ShadingAxial, 2);
  const int32_t r = SetPoint(sh->m_Coords[0], sh->m_Coords[1], p);
  // This has to follow the write, because the matrix must be worked out from the new point. With a
  // null point the coordinates are unchanged, and the call merely repeats the calculation before
  // the error is returned.
  sh->CalcDomainMatrix();
  return r;
}
extern "C" int32_t PDEShadingAxialGetEndPoint(_PDEShadingRec* s, SLPointF* p) {
  SHADING_OR_3(Core::ShadingAxial, 2);
  return GetPoint(sh->m_Coords[2], sh->m_Coords[3], p);
}
extern "C" int32_t PDEShadingAxialSetEndPoint(_PDEShadingRec* s, const SLPointF* p) {
  SHADING_OR_3(Core::ShadingAxial, 2);
  const int32_t r = SetPoint(sh->m_Coords[2], sh->m_Coords[3], p);
  // The recalculation happens for each end separately. A caller that moves both points has,
  // between the two calls, a shading that runs from the new start to the old end.
  sh->CalcDomainMatrix();
  return r;
}
extern "C" int32_t PDEShadingAxialGetDomain(_PDEShadingRec* s, float* d) {
  // The class and the number have to agree, since As casts on the number alone: ShadingAxial goes
  // with 2 and ShadingRadial with 3.
  return GetAxisDomain<Core::ShadingAxial, 2>(s, d);
}
extern "C" int32_t PDEShadingAxialSetDomain(_PDEShadingRec* s, const float* d) {
  return SetAxisDomain<Core::ShadingAxial, 2>(s, d);
}
extern "C" int32_t PDEShadingAxialGetFunction(_PDEShadingRec* s, _PDEFunctionRec** f) {
  return GetAxisFunction<Core::ShadingAxial, 2>(s, f);
}
extern "C" int32_t PDEShadingAxialSetFunction(_PDEShadingRec* s, _PDEFunctionRec* f) {
  return SetAxisFunction<Core::ShadingAxial, 2>(s, f);
}
extern "C" int32_t PDEShadingAxialGetExtendStart(_PDEShadingRec* s, uint8_t* v) {
  return GetAxisExtend<Core::ShadingAxial, 2, &Core::ShadingAxial::m_ExtendStart>(s, v);
}
extern "C" int32_t PDEShadingAxialSetExtendStart(_PDEShadingRec* s, int32_t v) {
  return SetAxisExtend<Core::ShadingAxial, 2, &Core::ShadingAxial::m_ExtendStart>(s, v);
}
extern "C" int32_t PDEShadingAxialGetExtendEnd(_PDEShadingRec* s, uint8_t* v) {
  return GetAxisExtend<Core::ShadingAxial, 2, &Core::ShadingAxial::m_ExtendEnd>(s, v);
}
extern "C" int32_t PDEShadingAxialSetExtendEnd(_PDEShadingRec* s, int32_t v) {
  return SetAxisExtend<Core::ShadingAxial, 2, &Core::ShadingAxial::m_ExtendEnd>(s, v);
}

extern "C" int32_t PDEShadingRadialGetStartPoint(_PDEShadingRec* s, SLPointF* p) {
  SHADING_OR_3(Core::ShadingRadial, 3);
  // Radial coordinates are stored as x0, y0, r0, x1, y1, r1. Index 2 is thus the start radius
  // here, while in an axial shading it is the x of the end point.
  return GetPoint(sh->m_Coords[0], sh->m_Coords[1], p);
}
extern "C" int32_t PDEShadingRadialSetStartPoint(_PDEShadingRec* s, const SLPointF* p) {
  SHADING_OR_3(Core::ShadingRadial, 3);
  return SetPoint(sh->m_Coords[0], sh->m_Coords[1], p);
}
extern "C" int32_t PDEShadingRadialGetStartRadius(_PDEShadingRec* s, float* r) {
  SHADING_OR_3(Core::ShadingRadial, 3);
  if (!r) return PDResultInvalidArgument;
  *r = sh->m_Coords[2];
  return PDResultOK;
}
extern "C" int32_t PDEShadingRadialSetStartRadius(_PDEShadingRec* s, float r) {
  SHADING_OR_3(Core::ShadingRadial, 3);
  sh->m_Coords[2] = r;
  return PDResultOK;
}
extern "C" int32_t PDEShadingRadialGetEndPoint(_PDEShadingRec* s, SLPointF* p) {
  SHADING_OR_3(Core::ShadingRadial, 3);
  // The end point starts at 3 and not at 2 as in the axial case, because the start radius comes
  // before it.
  return GetPoint(sh->m_Coords[3], sh->m_Coords[4], p);
}
extern "C" int32_t PDEShadingRadialSetEndPoint(_PDEShadingRec* s, const SLPointF* p) {
  SHADING_OR_3(Core::ShadingRadial, 3);
  return SetPoint(sh->m_Coords[3], sh->m_Coords[4], p);
}
extern "C" int32_t PDEShadingRadialGetEndRadius(_PDEShadingRec* s, float* r) {
  SHADING_OR_3(Core::ShadingRadial, 3);
  if (!r) return PDResultInvalidArgument;
  *r = sh->m_Coords[5];
  return PDResultOK;
}
extern "C" int32_t PDEShadingRadialSetEndRadius(_PDEShadingRec* s, float r) {
  SHADING_OR_3(Core::ShadingRadial, 3);
  // The radius is the last of the six values and is stored as given, without a range check.
  sh->m_Coords[5] = r;
  return PDResultOK;
}
extern "C" int32_t PDEShadingRadialGetDomain(_PDEShadingRec* s, float* d) {
  return GetAxisDomain<Core::ShadingRadial, 3>(s, d);
}
extern "C" int32_t PDEShadingRadialSetDomain(_PDEShadingRec* s, const float* d) {
  return SetAxisDomain<Core::ShadingRadial, 3>(s, d);
}
extern "C" int32_t PDEShadingRadialGetFunction(_PDEShadingRec* s, _PDEFunctionRec** f) {
  return GetAxisFunction<Core::ShadingRadial, 3>(s, f);
}
extern "C" int32_t PDEShadingRadialSetFunction(_PDEShadingRec* s, _PDEFunctionRec* f) {
  return SetAxisFunction<Core::ShadingRadial, 3>(s, f);
}
extern "C" int32_t PDEShadingRadialGetExtendStart(_PDEShadingRec* s, uint8_t* v) {
  return GetAxisExtend<Core::ShadingRadial, 3, &Core::ShadingRadial::m_ExtendStart>(s, v);
}
extern "C" int32_t PDEShadingRadialSetExtendStart(_PDEShadingRec* s, int32_t v) {
  return SetAxisExtend<Core::ShadingRadial, 3, &Core::ShadingRadial::m_ExtendStart>(s, v);
}
extern "C" int32_t PDEShadingRadialGetExtendEnd(_PDEShadingRec* s, uint8_t* v) {
  return GetAxisExtend<Core::ShadingRadial, 3, &Core::ShadingRadial::m_ExtendEnd>(s, v);
}
extern "C" int32_t PDEShadingRadialSetExtendEnd(_PDEShadingRec* s, int32_t v) {
  return SetAxisExtend<Core::ShadingRadial, 3, &Core::ShadingRadial::m_ExtendEnd>(s, v);
}

// ------------------------------------------------------------------ meshes

namespace {
int32_t VertexCount(Core::ShadingGouraud* g, int32_t* n) {
  // The shading comes straight from AsGouraud, so a null here stands for a null handle, an empty
  // handle or a shading of the wrong type. All of them end as an invalid argument.
  if (!g || !n) return PDResultInvalidArgument;
  *n = int32_t(g->m_Vertices.size());
  return PDResultOK;
}
int32_t VertexCoord(Core::ShadingGouraud* g, int32_t i, SLPointF* p) {
  if (!g || !p) return PDResultInvalidArgument;
  // The sign is tested first, because the cast would turn -1 into a huge number. With 3 vertices,
  // 0 to 2 are valid and 3 is out of range.
  if (i < 0 || size_t(i) >= g->m_Vertices.size()) return PDResultIndexOutOfRange;
  *p = Math::ToSL(g->m_Vertices[size_t(i)].point);
  return PDResultOK;
}
int32_t VertexColor(Core::ShadingGouraud* g, int32_t i, int32_t intent, uint32_t* rgb) {
  Core::RenderingIntent ri;
  // The order matters for the result: a bad handle, output or intent is reported before a bad
  // index. IntentOf runs last and fills ri, so past this line ri is set.
  if (!g || !rgb || !IntentOf(intent, ri)) return PDResultInvalidArgument;
  if (i < 0 || size_t(i) >= g->m_Vertices.size()) return PDResultIndexOutOfRange;
  // The output is assigned only after MeshColor has returned, so a failure leaves the caller's
  // value untouched.
  return Guarded([&] {
    *rgb = MeshColor(*g, g->m_Function, g->m_Vertices[size_t(i)].values, ri);
    return int32_t(PDResultOK);
  });
}
}  // namespace

extern "C" int32_t PDEShadingFreeFormGouraudGetFunction(_PDEShadingRec* s, _PDEFunctionRec** f) {
  Core::ShadingGouraud* g = AsGouraud(s, 4);
  if (!g) return PDResultInvalidArgument;
  // This getter treats a null out-parameter as success, while the lattice one further down refuses
  // it.
  return GetFunctionOrNothing(g->m_Function, f);
}
extern "C" int32_t PDEShadingFreeFormGouraudSetFunction(_PDEShadingRec* s, _PDEFunctionRec* f) {
  Core::ShadingGouraud* g = AsGouraud(s, 4);
  if (!g) return PDResultInvalidArgument;
  // Null takes the function away. From then on MeshColor reads the vertex values directly as
  // colour components, and the values themselves are not converted here.
  g->SetFunction(f ? f->function : nullptr);
  return PDResultOK;
}
extern "C" int32_t PDEShadingFreeFormGouraudGetNumVertices(_PDEShadingRec* s, int32_t* n) {
  return VertexCount(AsGouraud(s, 4), n);
}
extern "C" int32_t PDEShadingFreeFormGouraudGetVertexCoord(_PDEShadingRec* s, int32_t i, SLPointF* p) {
  return VertexCoord(AsGouraud(s, 4), i, p);
}
extern "C" int32_t PDEShadingFreeFormGouraudGetVertexColor(_PDEShadingRec* s, int32_t i, int32_t intent,
                                                           uint32_t* rgb) {
  return VertexColor(AsGouraud(s, 4), i, intent, rgb);
}
extern "C" int32_t PDEShadingLatticeFormGouraudGetFunction(_PDEShadingRec* s, _PDEFunctionRec** f) {
  Core::ShadingGouraud* g = AsGouraud(s, 5);
  if (!g) return PDResultInvalidArgument;
  return GetFunction(g->m_Function, f);
}
extern "C" int32_t PDEShadingLatticeFormGouraudSetFunction(_PDEShadingRec* s, _PDEFunctionRec* f) {
  Core::ShadingGouraud* g = AsGouraud(s, 5);
  if (!g) return PDResultInvalidArgument;
  g->SetFunction(f ? f->function : nullptr);
  return PDResultOK;
}
extern "C" int32_t PDEShadingLatticeFormGouraudGetNumVertices(_PDEShadingRec* s, int32_t* n) {
  return VertexCount(AsGouraud(s, 5), n);
}
extern "C" int32_t PDEShadingLatticeFormGouraudGetVerticesPerRow(_PDEShadingRec* s, int32_t* n) {
  // The cast goes to the lattice class and not to ShadingGouraud as elsewhere, because the row
  // length is read through it.
  auto* g = As<Core::ShadingLatticeGouraud>(s, 5);
  if (!g || !n) return PDResultInvalidArgument;
  *n = g->m_VerticesPerRow;
  return PDResultOK;
}
extern "C" int32_t PDEShadingLatticeFormGouraudGetVertexCoord(_PDEShadingRec* s, int32_t i, SLPointF* p) {
  return VertexCoord(AsGouraud(s, 5), i, p);
}
extern "C" int32_t PDEShadingLatticeFormGouraudGetVertexColor(_PDEShadingRec* s, int32_t i, int32_t intent,
                                                              uint32_t* rgb) {
  return VertexColor(AsGouraud(s, 5), i, intent, rgb);
}

extern "C" int32_t PDEShadingPatchMeshGetFunction(_PDEShadingRec* s, _PDEFunctionRec** f) {
  Core::ShadingPatch* p = AsPatch(s);
  if (!p) return PDResultInvalidArgument;
  return GetFunction(p->m_Function, f);
}
extern "C" int32_t PDEShadingPatchMeshSetFunction(_PDEShadingRec* s, _PDEFunctionRec* f) {
  Core::ShadingPatch* p = AsPatch(s);
  if (!p) return PDResultInvalidArgument;
  // Null removes the function, and the corner values then count as colour components, as with the
  // vertex meshes.
  p->SetFunction(f ? f->function : nullptr);
  return PDResultOK;
}
extern "C" int32_t PDEShadingPatchMeshGetNumPatches(_PDEShadingRec* s, int32_t* n) {
  Core::ShadingPatch* p = AsPatch(s);
  if (!p || !n) return PDResultInvalidArgument;
  *n = int32_t(p->m_Patches.size());
  return PDResultOK;
}
extern "C" int32_t PDEShadingPatchMeshGetPatchCoords(_PDEShadingRec* s, int32_t i, SLPointF* points) {
  Core::ShadingPatch* p = AsPatch(s);
  if (!p || !points) return PDResultInvalidArgument;
  // An empty entry of the list counts as out of range, although PDEShadingPatchMeshGetNumPatches
  // includes it. A loop over all patches should therefore skip such an index and go on.
  if (i < 0 || size_t(i) >= p->m_Patches.size() || !p->m_Patches[size_t(i)]) return PDResultIndexOutOfRange;
  const auto& patch = *p->m_Patches[size_t(i)];
  // No capacity is passed in, so the caller's array must have room for all the points of the
  // patch. The number written is not returned.
  for (size_t k = 0; k < patch.points.size(); ++k) points[k] = Math::ToSL(patch.points[k]);
  return PDResultOK;
}
extern "C" int32_t PDEShadingPatchMeshGetPatchColors(_PDEShadingRec* s, int32_t i, int32_t intent, uint32_t* rgb) {
  Core::ShadingPatch* p = AsPatch(s);
  Core::RenderingIntent ri;
  if (!p || !rgb || !IntentOf(intent, ri)) return PDResultInvalidArgument;
  if (i < 0 || size_t(i) >= p->m_Patches.size() || !p->m_Patches[size_t(i)]) return PDResultIndexOutOfRange;
  const auto& patch = *p->m_Patches[size_t(i)];
  return Guarded([&] {
    // A patch has one colour for each of its four corners, so the caller provides four elements.
    // If the conversion fails at corner 2, elements 0 and 1 have already been written, so don't
    // use the array after a failure.
    for (size_t k = 0; k < 4; ++k) rgb[k] = MeshColor(*p, p->m_Function, patch.colors[k], ri);
    return int32_t(PDResultOK);
  });
}

// -------------------------------------------------------------- soft masks

extern "C" int32_t PDESoftMaskGetSubtype(_PDESoftMaskRec* m, int32_t* subtype) {
  if (!m || !subtype || !m->mask) return PDResultInvalidArgument;
  *subtype = m->mask->m_Subtype == Core::SoftMask::kLuminosity ? 1 : 0;
  return PDResultOK;
}
extern "C" int32_t PDESoftMaskSetSubtype(_PDESoftMaskRec* m, int32_t subtype) {
  if (!m || !m->mask) return PDResultInvalidArgument;
  // Any non-zero number selects luminosity. The getter reports just 0 or 1, so a 5 written here is
  // read back as 1.
  m->mask->m_Subtype = subtype ? Core::SoftMask::kLuminosity : Core::SoftMask::kAlpha;
  return PDResultOK;
}
extern "C" int32_t PDESoftMaskGetGroup(_PDESoftMaskRec* m, _PDEXObjectRec** out) {
  // A mask without a group gives success and a null handle, as the backdrop and transfer getters
  // do for their parts.
  if (!m || !out || !m->mask) return PDResultInvalidArgument;
  *out = m->mask->m_Source ? new _PDEXObjectRec(m->mask->m_Source) : nullptr;
  return PDResultOK;
}
extern "C" int32_t PDESoftMaskSetGroup(_PDESoftMaskRec* m, _PDEXObjectRec* x) {
  if (!m || !x || !m->mask || !x->xobject) return PDResultInvalidArgument;
  // Only a form can be the source of a mask. Another kind of XObject gets its own code, so a
  // caller can tell it from a null or empty handle, and the mask keeps its former group.
  if (x->xobject->GetFamily() != Core::XObject::kForm) return PDResultWrongKind;
  m->mask->SetSource(x->xobject);
  return PDResultOK;
}
extern "C" int32_t PDESoftMaskGetBackdropColor(_PDESoftMaskRec* m, _PDEColorRec** out) {
  if (!m || !out || !m->mask) return PDResultInvalidArgument;
  *out = m->mask->m_Backdrop ? new _PDEColorRec(m->mask->m_Backdrop) : nullptr;
  return PDResultOK;
}
extern "C" int32_t PDESoftMaskSetBackdropColor(_PDESoftMaskRec* m, _PDEColorRec* c) {
  if (!m || !m->mask) return PDResultInvalidArgument;
  // Null is a valid argument and removes the backdrop colour. The group has no such way out, since
  // its setter refuses null.
  m->mask->SetBackdrop(c ? c->color : nullptr);
  return PDResultOK;
}
extern "C" int32_t PDESoftMaskGetTransfer(_PDESoftMaskRec* m, _PDEFunctionRec** out) {
  if (!m || !out || !m->mask) return PDResultInvalidArgument;
  *out = m->mask->m_Transfer ? new _PDEFunctionRec(m->mask->m_Transfer) : nullptr;
  return PDResultOK;
}
extern "C" int32_t PDESoftMaskSetTransfer(_PDESoftMaskRec* m, _PDEFunctionRec* f) {
  if (!m || !m->mask) return PDResultInvalidArgument;
  // As with the backdrop, null removes the transfer function from the mask.
  m->mask->SetTransfer(f ? f->function : nullptr);
  return PDResultOK;
}

// --------------------------------------------------------------- functions

extern "C" int32_t PDEFunctionGetNumInputs(_PDEFunctionRec* f, int32_t* n) {
  // Ask for this count and for the number of outputs before calling PDEFunctionExec, since they
  // give the array lengths it relies on.
  if (!f || !n || !f->function) return PDResultInvalidArgument;
  *n = f->function->GetInputCount();
  return PDResultOK;
}
extern "C" int32_t PDEFunctionGetNumOutputs(_PDEFunctionRec* f, int32_t* n) {
  if (!f || !n || !f->function) return PDResultInvalidArgument;
  *n = f->function->GetOutputCount();
  return PDResultOK;
}
extern "C" int32_t PDEFunctionExec(_PDEFunctionRec* f, const float* in, float* out) {
  if (!f || !in || !out || !f->function) return PDResultInvalidArgument;
  return Guarded([&] {
    // The caller's arrays are used directly, without the padding MeshColor does, and no length is
    // passed. For a function with 1 input and 3 outputs, in must hold 1 float and out 3. After
    // PDResultFailed the content of out is not defined.
    f->function->InvokeInternal(in, out);
    return int32_t(PDResultOK);
  });
}
