/*
 * Writes a graphics or text state into a content stream as the operators that lead there from the
 * state the stream has already set. The top item of a ParamsStack is that known state: both
 * Save_Differences methods pop it, compare their own half with it, and push it back with that half
 * replaced and the other kept. Clipping is settled first, because closing or opening a "q" level
 * changes which state the remaining comparisons run against. SameGraphicsParams is a separate,
 * stricter test that writes nothing.
 */
#include "content/GraphicsParams.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "content/Clipping.h"
#include "content/ContentWriting.h"
#include "content/Images.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "resources/PageRepository.h"

namespace Core {

GraphicsParams::GraphicsParams() : fillColor(Color::CreateGray(0)), strokeColor(Color::CreateGray(0)) {}

namespace {

// Unlike ==, a NaN matches itself when its bits agree, while 0 and -0 count as different.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

bool SameMatrix(const Math::Matrix& a, const Math::Matrix& b) {
  return SameBits(a.A(), b.A()) && SameBits(a.B(), b.B()) && SameBits(a.C(), b.C()) && SameBits(a.D(), b.D()) &&
         SameBits(a.E(), b.E()) && SameBits(a.F(), b.F());
}

bool SameDash(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!SameBits(a[i], b[i])) return false;
  return true;
}

// Every field below is compared: a field added to the class changes its
// size, and this stops the build until it is compared too.
constexpr size_t kComparedParamsBytes = 192;

}  // namespace

bool SameGraphicsParams(const GraphicsParams& a, const GraphicsParams& b, bool withMatrix) {
  static_assert(sizeof(GraphicsParams) == kComparedParamsBytes, "compare the new field in SameGraphicsParams");
  return a.clipping == b.clipping && a.fillColor == b.fillColor && a.strokeColor == b.strokeColor &&
         a.softMask == b.softMask && a.carried == b.carried && a.inherited == b.inherited &&
         (!withMatrix || SameMatrix(a.ctm, b.ctm)) && SameBits(a.lineWidth, b.lineWidth) && SameBits(a.miterLimit, b.miterLimit) &&
         a.lineCap == b.lineCap && a.lineJoin == b.lineJoin && SameDash(a.dashPattern, b.dashPattern) &&
         SameBits(a.dashPhase, b.dashPhase) && a.renderingIntent == b.renderingIntent &&
         a.strokeAdjustment == b.strokeAdjustment && a.blendMode == b.blendMode &&
         SameBits(a.alphaConstantStroking, b.alphaConstantStroking) &&
         SameBits(a.alphaConstantNonStroking, b.alphaConstantNonStroking) && a.alphaSource == b.alphaSource &&
         a.overPrintStroking == b.overPrintStroking && a.overPrintNonStroking == b.overPrintNonStroking &&
         a.overPrintMode == b.overPrintMode && SameBits(a.flatness, b.flatness) &&
         SameBits(a.smoothness, b.smoothness);
}

namespace {

// The pointer is borrowed from the item's own shared_ptr, so it has to be fetched again whenever
// the item is replaced.
const CClipping* ClippingOf(const ParamsStack::Item& item) {
  return item.graphics ? item.graphics->clipping.get() : nullptr;
}

ParamsStack::Item PopOrEmpty(ParamsStack& stack) { return stack.Empty() ? ParamsStack::Item() : stack.Pop(); }

// Compares by value, where SameGraphicsParams compares pointers, so an equal colour loaded
// separately causes no new operator. Two nulls are equal.
bool SameColor(const std::shared_ptr<Color>& a, const std::shared_ptr<Color>& b) {
  if (!a || !b) return a == b;
  return a->IsEqual(b);
}

void SaveColor(OutputBuffer& out, const std::shared_ptr<Color>& color, bool nonStroking,
               const std::shared_ptr<PageRepository>& resources) {
  if (color) color->Save(out, nonStroking, resources);
}

}  // namespace

void GraphicsParams::Save_Differences(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack,
                                      PDFFile& file) const {
  ParamsStack::Item current = PopOrEmpty(stack);

  // Clip levels nest: each "q" adds the clip objects beyond the ones in force,
  // and "Q" closes levels until what remains is where this clipping begins.
  // Restarting the whole list would lose clips that are not written as clip
  // objects (a text clip is made by its text object).
  const CClipping* previous = ClippingOf(current);
  if (previous != clipping.get()) {
    const bool same = previous && clipping && previous->IsEqual(clipping.get());
    if (!same) {
      // With [A, B] in force over a saved level [A], and [A, C] wanted, one Q returns to [A],
      // which the wanted list starts with. When this clipping is null, the loop runs until no clip
      // remains.
      while (previous && !(clipping && clipping->StartsWith(previous))) {
        out.Save("Q\n");
        // Q restores the text parameters as well as the graphics ones, so the whole item is
        // exchanged for the one stored at the matching q, and everything below is compared with
        // that restored state.
        current = PopOrEmpty(stack);
        previous = ClippingOf(current);
      }
      // Only the objects past this index are written: in the example above kept is 1, and C alone
      // follows the new q.
      const size_t kept = previous ? previous->GetList().size() : 0;
      if (clipping && clipping->GetList().size() > kept) {
        out.Save("q\n");
        // This copy is the state a later Q returns to. The push at the end puts the state of the
        // new level above it, so the stack grows by one item for each q written.
        stack.Push(current);
        clipping->Save(out, resources, file, kept);
      }
    }
  }

  const bool hasRef = current.graphics != nullptr;
  const GraphicsParams defaults;
  const GraphicsParams& ref = hasRef ? *current.graphics : defaults;

  if (!SameColor(fillColor, ref.fillColor)) SaveColor(out, fillColor, true, resources);
  if (!SameColor(strokeColor, ref.strokeColor)) SaveColor(out, strokeColor, false, resources);
  // A value the content set is written where the reference still inherits
  // it, even when it equals the default. An inherited one after a set one
  // (a q/Q level that the writing does not reopen) is written as the
  // default it reads as.
  const auto differs = [&](bool valueDiffers, uint32_t bit) {
    // With an inherited width of 1 in the reference and a width of 1 set here, the values agree,
    // yet a "w" is written, since the width in force at the Do may be another one.
    return valueDiffers || ((ref.inherited & bit) && !(inherited & bit));
  };
  if (differs(!(lineWidth == ref.lineWidth), kInheritsLineWidth)) {
    SaveNumber(out, lineWidth);
    out.Save(" w\n");
  }
  if (differs(!(miterLimit == ref.miterLimit), kInheritsMiterLimit)) {
    SaveNumber(out, miterLimit);
    out.Save(" M\n");
  }
  if (differs(lineCap != ref.lineCap, kInheritsLineCap)) {
    out.SaveInt32(lineCap);
    out.Save(" J\n");
  }
  if (differs(lineJoin != ref.lineJoin, kInheritsLineJoin)) {
    out.SaveInt32(lineJoin);
    out.Save(" j\n");
  }
  bool dashDiffers = !(dashPhase == ref.dashPhase) || dashPattern.size() != ref.dashPattern.size();
  for (size_t i = 0; !dashDiffers && i < dashPattern.size(); ++i) dashDiffers = !(dashPattern[i] == ref.dashPattern[i]);
  if (differs(dashDiffers, kInheritsDash)) {
    out.Save('[');
    for (float d : dashPattern) {
      SaveNumber(out, d);
      out.Save(' ');
    }
    out.Save(']');
    SaveNumber(out, dashPhase);
    out.Save(" d\n");
  }
  if (renderingIntent != ref.renderingIntent) {
    switch (renderingIntent) {
      case RenderingIntent_Perceptual: out.Save(hasRef ? "/Perceptual ri " : "/Perceptual ri\n"); break;
      case RenderingIntent_RelativeColorimetric: out.Save("/RelativeColorimetric ri\n"); break;
      case RenderingIntent_Saturation: out.Save("/Saturation ri\n"); break;
      case RenderingIntent_AbsoluteColorimetric: out.Save("/AbsoluteColorimetric ri\n"); break;
      default: break;
    }
  }
  if (!(flatness == ref.flatness)) {
    SaveNumber(out, flatness);
    out.Save(" i\n");
  }

  // The parameters from here on have no operator of their own. Those that changed are put in a
  // single state resource, and keys left unset there keep their present values when gs applies it.
  auto state = std::make_shared<CGraphics_State>();
  bool any = false;
  if (strokeAdjustment != ref.strokeAdjustment) { state->SetStrokeAdjustment(strokeAdjustment); any = true; }
  if (differs(blendMode != ref.blendMode, kInheritsBlendMode)) { state->SetBlendMode(blendMode); any = true; }
  if (softMask != ref.softMask) { state->SetSoftMask(softMask); any = true; }
  if (differs(!(alphaConstantStroking == ref.alphaConstantStroking), kInheritsStrokeAlpha)) {
    state->SetAlphaConstantStroking(alphaConstantStroking);
    any = true;
  }
  if (differs(!(alphaConstantNonStroking == ref.alphaConstantNonStroking), kInheritsFillAlpha)) {
    state->SetAlphaConstantNonStroking(alphaConstantNonStroking);
    any = true;
  }
  if (alphaSource != ref.alphaSource) { state->SetAlphaSource(alphaSource); any = true; }
  if (overPrintStroking != ref.overPrintStroking) { state->SetOverPrintStroking(overPrintStroking); any = true; }
  if (overPrintNonStroking != ref.overPrintNonStroking) { state->SetOverPrintNonStroking(overPrintNonStroking); any = true; }
  if (overPrintMode != ref.overPrintMode) { state->SetOverPrintMode(overPrintMode); any = true; }
  // With an empty stack, a value between 0.009 and 0.011 passes for the default of 0.01 and is not
  // written; against a recorded state the comparison is exact.
  const bool smoothDiffers = hasRef ? !(smoothness == ref.smoothness) : !(smoothness >= 0.009f && smoothness <= 0.011f);
  if (smoothDiffers) { state->SetSmoothness(smoothness); any = true; }
  if (carried && carried != ref.carried) {
    state->AddKeptEntries(*carried);
    any = true;
  }
  if (any && resources) {
    const std::string name = resources->InsertResource(state);
    // A soft mask lies in the space in force where its state is applied, so
    // its state is applied under the mask's matrix.
    const Math::Matrix* maskMatrix = nullptr;
    // The matrix is undone after gs by writing its inverse, so one without a usable inverse is not
    // written at all. A q/Q pair could not do this job, because Q would take back the state just
    // applied. A mask scaled by 2 gets a cm of scale 2 before gs and one of 0.5 after it.
    if (softMask && softMask != ref.softMask && !IsNearIdentity(softMask->m_Matrix) && IsInvertible(softMask->m_Matrix))
      maskMatrix = &softMask->m_Matrix;
    if (maskMatrix) {
      SaveMatrixSafe(out, *maskMatrix);
      out.Save(" cm\n");
    }
    PDFObjectName::SaveName(&out, name);
    out.Save(" gs\n");
    if (maskMatrix) {
      SaveMatrixSafe(out, maskMatrix->GetInverse());
      out.Save(" cm\n");
    }
  }

  // This replaces the object ref points to, so no comparison may follow. The text half of current
  // goes back unchanged.
  current.graphics = std::make_unique<GraphicsParams>(*this);
  stack.Push(current);
}

// Font and knockout are recorded with the rest but produce no operator here. An empty stack, or an
// item without a text half, is compared as the defaults.
void TextParams::Save_Differences(OutputBuffer& out, std::shared_ptr<PageRepository>, ParamsStack& stack,
                                  PDFFile&) const {
  const TextParams& text = *this;
  ParamsStack::Item current = PopOrEmpty(stack);
  const TextParams defaults;
  const TextParams& ref = current.text ? *current.text : defaults;
  const auto number = [&](float value, float previous, const char* op) {
    if (value == previous) return;
    SaveNumber(out, value);
    out.Save(op);
  };
  number(text.charSpacing, ref.charSpacing, " Tc\n");
  number(text.wordSpacing, ref.wordSpacing, " Tw\n");
  number(text.horizScaling, ref.horizScaling, " Tz\n");
  number(text.leading, ref.leading, " TL\n");
  if (text.renderMode != ref.renderMode) {
    out.SaveInt32(text.renderMode);
    out.Save(" Tr\n");
  }
  number(text.rise, ref.rise, " Ts\n");
  current.text = std::make_unique<TextParams>(text);
  stack.Push(current);
}

}  // namespace Core
