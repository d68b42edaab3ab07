// The parts of the graphics-state resource that need the content layer's
// types: applying a state to the graphics and text state of content being
// loaded, its font, and loading its soft mask.
#include "content/GraphicsParams.h"
#include "content/Images.h"
#include "fonts/resources/FontResource.h"
#include "fonts/resources/TextFont.h"
#include "resources/GraphicsState.h"

namespace Core {

namespace {

std::shared_ptr<SoftMaskObject> LoadSoftMaskDoor(const PDFObject* dict, Repository& repository) {
  auto mask = std::make_shared<SoftMask>();
  mask->Load(dict, repository);
  return mask;
}

[[maybe_unused]] const bool kSoftMaskDoorInstalled = (CGraphics_State::m_LoadSoftMask = LoadSoftMaskDoor, true);

}  // namespace

void CGraphics_State::SetFont(const CCore_Font& font) {
  fontResource_ = font.GetFontResource();
  fontSize_ = font.GetSize();
  Mark(kFont);
}

CCore_Font CGraphics_State::GetFont() const {
  CCore_Font font(std::dynamic_pointer_cast<FontResource>(fontResource_), "");
  font.SetSize(fontSize_);
  return font;
}

void CGraphics_State::UpdateGraphicsParams(GraphicsParams& params) const {
  if (IsSet(kLineWidth)) {
    params.lineWidth = lineWidth_;
    params.inherited &= ~kInheritsLineWidth;
  }
  if (IsSet(kMiterLimit)) {
    params.miterLimit = miterLimit_;
    params.inherited &= ~kInheritsMiterLimit;
  }
  if (IsSet(kLineCap)) {
    params.lineCap = lineCap_;
    params.inherited &= ~kInheritsLineCap;
  }
  if (IsSet(kLineJoin)) {
    params.lineJoin = lineJoin_;
    params.inherited &= ~kInheritsLineJoin;
  }
  if (IsSet(kDashPattern)) {
    params.dashPattern = dashes_;
    params.dashPhase = dashPhase_;
    params.inherited &= ~kInheritsDash;
  }
  if (IsSet(kRenderingIntent)) params.renderingIntent = intent_;
  if (IsSet(kOverPrintStroking)) params.overPrintStroking = overPrintStroking_;
  if (IsSet(kOverPrintNonStroking)) params.overPrintNonStroking = overPrintNonStroking_;
  if (IsSet(kOverPrintMode)) params.overPrintMode = overPrintMode_;
  if (IsSet(kFlatness)) params.flatness = flatness_;
  if (IsSet(kSmoothness)) params.smoothness = smoothness_;
  if (IsSet(kStrokeAdjustment)) params.strokeAdjustment = strokeAdjustment_;
  if (IsSet(kBlendMode)) {
    params.blendMode = blendMode_;
    params.inherited &= ~kInheritsBlendMode;
  }
  if (IsSet(kSoftMask)) {
    // The mask lies in the space in force where the state is applied. The
    // state's own mask is shared by every page and element that applied it,
    // so each application gets a copy that carries its own matrix.
    if (auto mask = std::dynamic_pointer_cast<SoftMask>(softMask_)) {
      auto applied = std::make_shared<SoftMask>(*mask);
      applied->m_Matrix = params.ctm;
      params.softMask = std::move(applied);
    } else {
      params.softMask.reset();
    }
  }
  if (IsSet(kAlphaStroking)) {
    params.alphaConstantStroking = alphaStroking_;
    params.inherited &= ~kInheritsStrokeAlpha;
  }
  if (IsSet(kAlphaNonStroking)) {
    params.alphaConstantNonStroking = alphaNonStroking_;
    params.inherited &= ~kInheritsFillAlpha;
  }
  if (IsSet(kAlphaSource)) params.alphaSource = alphaSource_;
  if (carried_) {
    if (!params.carried) {
      params.carried = carried_;
    } else {
      auto merged = std::make_shared<PDFObjectDict>();
      for (const auto& [key, value] : params.carried->Entries())
        if (value) merged->Put(key, *value);
      for (const auto& [key, value] : carried_->Entries())
        if (value) merged->Put(key, *value);
      params.carried = std::move(merged);
    }
  }
}

void CGraphics_State::UpdateTextParams(TextParams& params) const {
  if (IsSet(kFont) && fontResource_) params.font = GetFont();
  if (IsSet(kTextKnockout)) params.knockout = textKnockout_;
}

}  // namespace Core
