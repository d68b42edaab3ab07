// Graphics-state handles: free-standing parameter sets that are read from
// elements, changed one parameter at a time and written back.
#include <algorithm>
#include <exception>

#include "content/Images.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "resources/Color.h"
#include "util/Geometry.h"

namespace {

// Bound for dashes in both directions: PDEGStateGetDash cuts a pattern to it and PDEGStateSetDash
// refuses a count above it. It must not exceed the room in PDEDash::lengths, because the copies
// run straight into and out of that array.
constexpr uint32_t kDashSlots = 11;

// A parameter that the content left as it found it reads as its default,
// with a code that tells the drawing to take the one in force instead.
int32_t Answer(const _PDEGStateRec* gs, uint32_t inheritedBit) {
  // A bit of 0 matches nothing in the inherited set, so a parameter that is read without a bit
  // answers PDResultOK whatever the state holds.
  return (gs->params.inherited & inheritedBit) ? int32_t(PDResultInherited) : int32_t(PDResultOK);
}

// The member pointer picks the parameter, so one body serves the plain getters. V converts the
// stored type to the caller's, which is how a flag goes out as a uint8_t and an enumeration as an
// int32_t.
template <class T, class V>
int32_t Get(_PDEGStateRec* gs, V* out, T Core::GraphicsParams::*field, uint32_t inheritedBit = 0) {
  if (!gs || !out) return PDResultInvalidArgument;
  *out = V(gs->params.*field);
  // The value has already been written at this point, so the caller receives the stored value even
  // when the code says it is inherited.
  return Answer(gs, inheritedBit);
}

// Counterpart of Get. The value is converted to the field's type and stored as given, with no
// range check here. After a line width of 2 is set, the field holds 2 and its bit is clear, so the
// next Get writes 2 and answers PDResultOK.
template <class T, class V>
int32_t Set(_PDEGStateRec* gs, V value, T Core::GraphicsParams::*field, uint32_t inheritedBit = 0) {
  if (!gs) return PDResultInvalidArgument;
  gs->params.*field = T(value);
  // Clears this parameter's bit and leaves the others inheriting. With the default bit of 0 the
  // mask is all ones and the set stays as it was.
  gs->params.inherited &= ~inheritedBit;
  return PDResultOK;
}

// No colour with the bit set is the colour in force where the content is
// drawn; no colour without it is black, or the text's fill colour in a
// glyph that takes its colour from its text.
int32_t GetColor(_PDEGStateRec* gs, _PDEColorRec** out, std::shared_ptr<Core::Color> Core::GraphicsParams::*field,
                 uint32_t inheritedBit) {
  if (!gs || !out) return PDResultInvalidArgument;
  // Three outcomes follow: a stored colour answers PDResultOK even if the bit is set, no colour
  // with the bit answers PDResultInherited, and no colour without it answers PDResultOK with a
  // null handle. A returned record starts with one reference, which the caller has to release.
  const auto& color = gs->params.*field;
  *out = color ? new _PDEColorRec(color) : nullptr;
  return color ? int32_t(PDResultOK) : Answer(gs, inheritedBit);
}

int32_t SetColor(_PDEGStateRec* gs, _PDEColorRec* color, std::shared_ptr<Core::Color> Core::GraphicsParams::*field,
                 uint32_t inheritedBit) {
  if (!gs) return PDResultInvalidArgument;
  // The state shares ownership of the colour object, so the caller may release its handle
  // afterwards. A null colour is stored as an explicit choice, since the bit is cleared below; it
  // does not bring back the inherited colour.
  gs->params.*field = color ? color->color : nullptr;
  gs->params.inherited &= ~inheritedBit;
  return PDResultOK;
}

}  // namespace

extern "C" _PDEGStateRec* PDECreateGState(void) {
  try {
    // A failed allocation becomes a null handle here, because an exception must not travel through
    // the C interface.
    return new _PDEGStateRec;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The new record is built from the whole parameter set, inherited bits included, so what was
// inherited in the source still reads as inherited in the copy. The caller owns the new reference.
extern "C" _PDEGStateRec* PDEGStateCopy(_PDEGStateRec* gs) { return gs ? new _PDEGStateRec(gs->params) : nullptr; }

// Fill and stroke colours differ just in the field and the bit they pass. A getter and its setter
// must name the same pair, or a colour that was set would go on reading as inherited.
extern "C" int32_t PDEGStateGetFillColor(_PDEGStateRec* gs, _PDEColorRec** out) {
  return GetColor(gs, out, &Core::GraphicsParams::fillColor, Core::kInheritsFillColor);
}
extern "C" int32_t PDEGStateSetFillColor(_PDEGStateRec* gs, _PDEColorRec* color) {
  return SetColor(gs, color, &Core::GraphicsParams::fillColor, Core::kInheritsFillColor);
}
extern "C" int32_t PDEGStateGetStrokeColor(_PDEGStateRec* gs, _PDEColorRec** out) {
  return GetColor(gs, out, &Core::GraphicsParams::strokeColor, Core::kInheritsStrokeColor);
}
extern "C" int32_t PDEGStateSetStrokeColor(_PDEGStateRec* gs, _PDEColorRec* color) {
  return SetColor(gs, color, &Core::GraphicsParams::strokeColor, Core::kInheritsStrokeColor);
}

// The line parameters from here to the join pass the same field and bit in getter and setter, so
// setting one ends its inheritance without touching the others.
extern "C" int32_t PDEGStateGetLineWidth(_PDEGStateRec* gs, float* v) { return Get(gs, v, &Core::GraphicsParams::lineWidth, Core::kInheritsLineWidth); }
extern "C" int32_t PDEGStateSetLineWidth(_PDEGStateRec* gs, float v) { return Set(gs, v, &Core::GraphicsParams::lineWidth, Core::kInheritsLineWidth); }
extern "C" int32_t PDEGStateGetMiterLimit(_PDEGStateRec* gs, float* v) { return Get(gs, v, &Core::GraphicsParams::miterLimit, Core::kInheritsMiterLimit); }
extern "C" int32_t PDEGStateSetMiterLimit(_PDEGStateRec* gs, float v) { return Set(gs, v, &Core::GraphicsParams::miterLimit, Core::kInheritsMiterLimit); }
extern "C" int32_t PDEGStateGetLineCap(_PDEGStateRec* gs, int32_t* v) { return Get(gs, v, &Core::GraphicsParams::lineCap, Core::kInheritsLineCap); }
extern "C" int32_t PDEGStateSetLineCap(_PDEGStateRec* gs, int32_t v) { return Set(gs, v, &Core::GraphicsParams::lineCap, Core::kInheritsLineCap); }
extern "C" int32_t PDEGStateGetLineJoin(_PDEGStateRec* gs, int32_t* v) { return Get(gs, v, &Core::GraphicsParams::lineJoin, Core::kInheritsLineJoin); }
extern "C" int32_t PDEGStateSetLineJoin(_PDEGStateRec* gs, int32_t v) { return Set(gs, v, &Core::GraphicsParams::lineJoin, Core::kInheritsLineJoin); }
// No bit is passed for the intent, so with valid pointers the getter answers PDResultOK and the
// caller cannot learn here whether the content set it.
extern "C" int32_t PDEGStateGetIntent(_PDEGStateRec* gs, int32_t* v) {
  return Get(gs, v, &Core::GraphicsParams::renderingIntent);
}
extern "C" int32_t PDEGStateSetIntent(_PDEGStateRec* gs, int32_t v) {
  return Set(gs, v, &Core::GraphicsParams::renderingIntent);
}
extern "C" int32_t PDEGStateGetStrokeAdjustment(_PDEGStateRec* gs, uint8_t* v) {
  return Get(gs, v, &Core::GraphicsParams::strokeAdjustment);
}
// Flags come in as int32_t and are reduced to true or false before they are stored: a 2 passed
// here reads back as 1.
extern "C" int32_t PDEGStateSetStrokeAdjustment(_PDEGStateRec* gs, int32_t v) {
  return Set(gs, v != 0, &Core::GraphicsParams::strokeAdjustment);
}
extern "C" int32_t PDEGStateGetBlendMode(_PDEGStateRec* gs, int32_t* v) {
  if (!gs || !v) return PDResultInvalidArgument;
  *v = gs->params.blendMode;
  // Same contract as Get: the mode is written first, and the code then tells whether it is
  // inherited.
  return Answer(gs, Core::kInheritsBlendMode);
}
extern "C" int32_t PDEGStateSetBlendMode(_PDEGStateRec* gs, int32_t v) {
  return Set(gs, v, &Core::GraphicsParams::blendMode, Core::kInheritsBlendMode);
}
extern "C" int32_t PDEGStateGetFillAlpha(_PDEGStateRec* gs, float* v) {
  return Get(gs, v, &Core::GraphicsParams::alphaConstantNonStroking, Core::kInheritsFillAlpha);
}
extern "C" int32_t PDEGStateSetFillAlpha(_PDEGStateRec* gs, float v) {
  return Set(gs, v, &Core::GraphicsParams::alphaConstantNonStroking, Core::kInheritsFillAlpha);
}
extern "C" int32_t PDEGStateGetStrokeAlpha(_PDEGStateRec* gs, float* v) {
  return Get(gs, v, &Core::GraphicsParams::alphaConstantStroking, Core::kInheritsStrokeAlpha);
}
extern "C" int32_t PDEGStateSetStrokeAlpha(_PDEGStateRec* gs, float v) {
  return Set(gs, v, &Core::GraphicsParams::alphaConstantStroking, Core::kInheritsStrokeAlpha);
}
extern "C" int32_t PDEGStateGetAlphaIsShape(_PDEGStateRec* gs, uint8_t* v) {
  return Get(gs, v, &Core::GraphicsParams::alphaSource);
}
extern "C" int32_t PDEGStateSetAlphaIsShape(_PDEGStateRec* gs, int32_t v) {
  return Set(gs, v != 0, &Core::GraphicsParams::alphaSource);
}
extern "C" int32_t PDEGStateGetFillOverprint(_PDEGStateRec* gs, uint8_t* v) {
  return Get(gs, v, &Core::GraphicsParams::overPrintNonStroking);
}
extern "C" int32_t PDEGStateSetFillOverprint(_PDEGStateRec* gs, int32_t v) {
  return Set(gs, v != 0, &Core::GraphicsParams::overPrintNonStroking);
}
extern "C" int32_t PDEGStateGetStrokeOverprint(_PDEGStateRec* gs, uint8_t* v) {
  return Get(gs, v, &Core::GraphicsParams::overPrintStroking);
}
extern "C" int32_t PDEGStateSetStrokeOverprint(_PDEGStateRec* gs, int32_t v) {
  return Set(gs, v != 0, &Core::GraphicsParams::overPrintStroking);
}
extern "C" int32_t PDEGStateGetOverprintMode(_PDEGStateRec* gs, int32_t* v) {
  return Get(gs, v, &Core::GraphicsParams::overPrintMode);
}
extern "C" int32_t PDEGStateSetOverprintMode(_PDEGStateRec* gs, int32_t v) {
  return Set(gs, v, &Core::GraphicsParams::overPrintMode);
}
extern "C" int32_t PDEGStateGetFlatness(_PDEGStateRec* gs, float* v) { return Get(gs, v, &Core::GraphicsParams::flatness); }
extern "C" int32_t PDEGStateSetFlatness(_PDEGStateRec* gs, float v) { return Set(gs, v, &Core::GraphicsParams::flatness); }
extern "C" int32_t PDEGStateGetSmoothness(_PDEGStateRec* gs, float* v) {
  return Get(gs, v, &Core::GraphicsParams::smoothness);
}
extern "C" int32_t PDEGStateSetSmoothness(_PDEGStateRec* gs, float v) {
  return Set(gs, v, &Core::GraphicsParams::smoothness);
}

// The record holds 11 lengths: a longer dash (content may set one) reads
// as its first 11, and a count above 11 is refused.
extern "C" int32_t PDEGStateGetDash(_PDEGStateRec* gs, PDEDash* dash) {
  if (!gs || !dash) return PDResultInvalidArgument;
  const auto& lengths = gs->params.dashPattern;
  // A pattern of 14 lengths gives n = 11 and one of 2 gives n = 2. The cut is not reported to the
  // caller, who sees just the count.
  const uint32_t n = uint32_t(std::min<size_t>(lengths.size(), kDashSlots));
  dash->phase = gs->params.dashPhase;
  dash->count = n;
  // Slots from count onwards are not written and keep what the caller had in them.
  std::copy(lengths.begin(), lengths.begin() + n, dash->lengths);
  return Answer(gs, Core::kInheritsDash);
}

extern "C" int32_t PDEGStateSetDash(_PDEGStateRec* gs, const PDEDash* dash) {
  if (!gs) return PDResultInvalidArgument;
  // A null dash means an explicit solid line: the pattern is emptied, the phase set to 0 and the
  // inherited bit cleared.
  if (!dash) {
    gs->params.inherited &= ~Core::kInheritsDash;
    gs->params.dashPattern.clear();
    gs->params.dashPhase = 0;
    return PDResultOK;
  }
  // Checked before the first change, so a refused dash leaves pattern, phase and inherited bit as
  // they were.
  if (dash->count > kDashSlots) return PDResultInvalidArgument;
  gs->params.inherited &= ~Core::kInheritsDash;
  // A count of 0 gives an empty pattern, as a null dash does, but the phase is then taken from the
  // record.
  gs->params.dashPattern.assign(dash->lengths, dash->lengths + dash->count);
  gs->params.dashPhase = dash->phase;
  return PDResultOK;
}

// A null handle with PDResultOK means that the state has no soft mask; there is no inherited
// answer for it. A non-null handle is a new reference for the caller to release.
extern "C" int32_t PDEGStateGetSoftMask(_PDEGStateRec* gs, _PDESoftMaskRec** out) {
  if (!gs || !out) return PDResultInvalidArgument;
  *out = gs->params.softMask ? new _PDESoftMaskRec(gs->params.softMask) : nullptr;
  return PDResultOK;
}

extern "C" int32_t PDEGStateSetSoftMask(_PDEGStateRec* gs, _PDESoftMaskRec* mask) {
  if (!gs) return PDResultInvalidArgument;
  gs->params.softMask = mask ? mask->mask : nullptr;
  return PDResultOK;
}

extern "C" int32_t PDEGStateGetSoftMaskMatrix(_PDEGStateRec* gs, SLMatrix* matrix) {
  if (!gs || !matrix) return PDResultInvalidArgument;
  *matrix = Math::ToSL(gs->params.softMask ? gs->params.softMask->m_Matrix : Math::Matrix());
  return PDResultOK;
}

extern "C" int32_t PDEGStateSetSoftMaskMatrix(_PDEGStateRec* gs, const SLMatrix* matrix) {
  if (!gs || !matrix) return PDResultInvalidArgument;
  // The matrix lives in the mask and not in the state, so the mask has to be set first and a later
  // change of mask replaces the matrix too. Without a mask nothing is stored and the answer is
  // still PDResultOK.
  if (gs->params.softMask) gs->params.softMask->m_Matrix = Math::FromSL(*matrix);
  return PDResultOK;
}
