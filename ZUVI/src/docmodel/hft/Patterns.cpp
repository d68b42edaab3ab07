// The values of tiling and shading patterns: cell box, steps, matrix and
// content of a tiling pattern; shading, matrix and graphics state of a
// shading pattern.
#include <exception>
#include <memory>

#include "content/GraphicsParams.h"
#include "content/PageElement.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "resources/GraphicsState.h"
#include "resources/Pattern.h"
#include "util/Geometry.h"

namespace {

// The wrong kind of pattern is a bad argument here, as a null one is.
Core::PatternTiling* AsTiling(_PDEPatternRec* p) {
  // 1 is the PDF PatternType of a tiling pattern, and it must be tested before the unchecked cast.
  // The pointer is borrowed: the record's pattern still owns the object.
  return p && p->pattern && p->pattern->GetPatternType() == 1 ? static_cast<Core::PatternTiling*>(p->pattern.get())
                                                               : nullptr;
}

// The counterpart for shading patterns, PatternType 2. Null record, empty record and wrong kind
// all come back as null, so callers need a single test.
Core::PatternShading* AsShading(_PDEPatternRec* p) {
  return p && p->pattern && p->pattern->GetPatternType() == 2 ? static_cast<Core::PatternShading*>(p->pattern.get())
                                                               : nullptr;
}

// Shared body of the plain getters. The member pointer picks the value, and T converts it from the
// core's type to the one the caller's pointer has. On a bad argument the output is not written.
template <class T, class V>
int32_t GetTiling(_PDEPatternRec* p, T* out, V (Core::PatternTiling::*get)() const) {
  Core::PatternTiling* tiling = AsTiling(p);
  if (!tiling || !out) return PDResultInvalidArgument;
  *out = T((tiling->*get)());
  return PDResultOK;
}

// Shared body of the plain setters. V is deduced from both the value and the setter's parameter,
// and the two must agree exactly; a setter taking another type, or a reference, does not compile
// here.
template <class V>
int32_t SetTiling(_PDEPatternRec* p, V value, void (Core::PatternTiling::*set)(V)) {
  Core::PatternTiling* tiling = AsTiling(p);
  if (!tiling) return PDResultInvalidArgument;
  (tiling->*set)(value);
  return PDResultOK;
}

}  // namespace

// ---------------------------------------------------------- tiling patterns

extern "C" int32_t PDEPatternTilingSetPaintType(_PDEPatternRec* p, int32_t type) {
  // The matching getter stands with the path functions and makes the same type test by itself.
  return SetTiling(p, type, &Core::PatternTiling::SetPaintType);
}

extern "C" int32_t PDEPatternTilingGetTilingType(_PDEPatternRec* p, int32_t* type) {
  return GetTiling(p, type, &Core::PatternTiling::GetTilingType);
}

extern "C" int32_t PDEPatternTilingSetTilingType(_PDEPatternRec* p, int32_t type) {
  return SetTiling(p, type, &Core::PatternTiling::SetTilingType);
}

extern "C" int32_t PDEPatternTilingGetXStep(_PDEPatternRec* p, float* step) {
  return GetTiling(p, step, &Core::PatternTiling::GetXStep);
}

extern "C" int32_t PDEPatternTilingSetXStep(_PDEPatternRec* p, float step) {
  return SetTiling(p, step, &Core::PatternTiling::SetXStep);
}

extern "C" int32_t PDEPatternTilingGetYStep(_PDEPatternRec* p, float* step) {
  return GetTiling(p, step, &Core::PatternTiling::GetYStep);
}

extern "C" int32_t PDEPatternTilingSetYStep(_PDEPatternRec* p, float step) {
  return SetTiling(p, step, &Core::PatternTiling::SetYStep);
}

extern "C" int32_t PDEPatternTilingGetBBox(_PDEPatternRec* p, SLRectF* box) {
  Core::PatternTiling* tiling = AsTiling(p);
  if (!tiling || !box) return PDResultInvalidArgument;
  // The corners are written out one by one, without the Math::ToSL conversion that the page boxes
  // go through.
  const Math::Rectangle& b = tiling->GetBBox();
  *box = SLRectF{b.Left(), b.Top(), b.Right(), b.Bottom()};
  return PDResultOK;
}

// The rectangle is built directly from the four numbers; routing it through a conversion that
// orders corners would break the rule noted below.
extern "C" int32_t PDEPatternTilingSetBBox(_PDEPatternRec* p, const SLRectF* box) {
  Core::PatternTiling* tiling = AsTiling(p);
  if (!tiling || !box) return PDResultInvalidArgument;
  // Stored as given: the cell's box keeps its corners in the caller's order.
  tiling->SetBBox(Math::Rectangle(box->x1, box->y1, box->x2, box->y2));
  return PDResultOK;
}

extern "C" int32_t PDEPatternTilingGetMatrix(_PDEPatternRec* p, SLMatrix* matrix) {
  Core::PatternTiling* tiling = AsTiling(p);
  if (!tiling || !matrix) return PDResultInvalidArgument;
  *matrix = Math::ToSL(tiling->GetMatrix());
  return PDResultOK;
}

// Only the pattern is tested here. The matrix is passed on as a pointer, so what a null one means
// is left to Math::FromSL.
extern "C" int32_t PDEPatternTilingSetMatrix(_PDEPatternRec* p, const SLMatrix* matrix) {
  Core::PatternTiling* tiling = AsTiling(p);
  if (!tiling) return PDResultInvalidArgument;
  tiling->SetMatrix(Math::FromSL(matrix));
  return PDResultOK;
}

// Hands out the cell's content as a new handle. A bad argument leaves the output alone, while a
// cell without content sets it to null, so the result code tells the two apart.
extern "C" int32_t PDEPatternTilingGetContent(_PDEPatternRec* p, _PDEContentRec** out) {
  Core::PatternTiling* tiling = AsTiling(p);
  if (!tiling || !out) return PDResultInvalidArgument;
  // A cell whose content did not parse has no tree to hand out.
  auto sequence = tiling->GetSequence();
  if (!sequence) {
    *out = nullptr;
    return PDResultMissingObject;
  }
  // The caller may edit the cell through the handle: what it writes now tells
  // the next save whether it changed.
  tiling->NoteCellHandedOut();
  *out = new _PDEContentRec(std::move(sequence));
  return PDResultOK;
}

// Replacing the whole content is not supported; the cell is reached for editing through the handle
// from PDEPatternTilingGetContent.
extern "C" int32_t PDEPatternTilingSetContent(_PDEPatternRec* p, _PDEContentRec*) {
  return AsTiling(p) ? PDResultNotImplemented : PDResultInvalidArgument;
}

// --------------------------------------------------------- shading patterns

extern "C" int32_t PDEPatternShadingGetShading(_PDEPatternRec* p, _PDEShadingRec** out) {
  Core::PatternShading* shading = AsShading(p);
  if (!shading || !out) return PDResultInvalidArgument;
  // A pattern without a shading is no error: the result is OK and the handle null, so callers must
  // test the handle as well as the code.
  const auto& s = shading->GetShading();
  *out = s ? new _PDEShadingRec(s) : nullptr;
  return PDResultOK;
}

// An empty shading record is refused like a null one, so this call can replace a shading but not
// remove it.
extern "C" int32_t PDEPatternShadingSetShading(_PDEPatternRec* p, _PDEShadingRec* s) {
  Core::PatternShading* shading = AsShading(p);
  if (!shading || !s || !s->shading) return PDResultInvalidArgument;
  shading->SetShading(s->shading);
  return PDResultOK;
}

extern "C" int32_t PDEPatternShadingGetMatrix(_PDEPatternRec* p, SLMatrix* matrix) {
  Core::PatternShading* shading = AsShading(p);
  if (!shading || !matrix) return PDResultInvalidArgument;
  *matrix = Math::ToSL(shading->GetMatrix());
  return PDResultOK;
}

// As with tiling patterns, the matrix pointer goes to Math::FromSL untested.
extern "C" int32_t PDEPatternShadingSetMatrix(_PDEPatternRec* p, const SLMatrix* matrix) {
  Core::PatternShading* shading = AsShading(p);
  if (!shading) return PDResultInvalidArgument;
  shading->SetMatrix(Math::FromSL(matrix));
  return PDResultOK;
}

// Builds a new graphics state record and lets the pattern's state write its values into that
// record's parameters.
extern "C" int32_t PDEPatternShadingGetExtGState(_PDEPatternRec* p, _PDEGStateRec** out) {
  Core::PatternShading* shading = AsShading(p);
  if (!shading || !out) return PDResultInvalidArgument;
  const auto& state = shading->GetGraphicsState();
  // Having no graphics state is a normal case, answered with OK and a null handle.
  if (!state) {
    *out = nullptr;
    return PDResultOK;
  }
  try {
    // Held by a unique_ptr until it is filled, so an exception from the update frees the record.
    // The output is assigned only after that, and a failed call leaves it unchanged.
    auto gs = std::make_unique<_PDEGStateRec>();
    state->UpdateGraphicsParams(gs->params);
    *out = gs.release();
    return PDResultOK;
  } catch (const std::exception&) {
    return PDResultFailed;
  }
}

// Not supported; a pattern that is no shading pattern still gets the bad argument answer first.
extern "C" int32_t PDEPatternShadingSetExtGState(_PDEPatternRec* p, _PDEGStateRec*) {
  return AsShading(p) ? PDResultNotImplemented : PDResultInvalidArgument;
}
