// Graphics-state parameter dictionaries (resources of kind 0) and their
// repository. A loaded dictionary is kept as read and written back unchanged;
// a new one made by content writing holds only the entries set on it.
#pragma once

#include <memory>
#include <optional>

#include "resources/KeptObject.h"
#include "resources/Resource.h"
#include "resources/ResourceRepository.h"

namespace Core {

// Blend modes in the order of ISO 32000-1, Tables 136 and 137.
enum BlendMode : int {
  BlendMode_Normal = 0, BlendMode_Multiply, BlendMode_Screen, BlendMode_Overlay, BlendMode_Darken,
  BlendMode_Lighten, BlendMode_ColorDodge, BlendMode_ColorBurn, BlendMode_HardLight, BlendMode_SoftLight,
  BlendMode_Difference, BlendMode_Exclusion, BlendMode_Hue, BlendMode_Saturation, BlendMode_Color,
  BlendMode_Luminosity,
};
// The /BM name of a mode; "Normal" for a value outside the table.
const char* BlendModeName(int mode);

// What a graphics state's SMask entry writes: the content layer's soft mask.
class SoftMaskObject {
 public:
  virtual ~SoftMaskObject() = default;
  // A new object owned by the caller, or null when there is nothing to write.
  virtual PDFObject* Save(Repository& repository, ISaveContext* context) const = 0;
};

class CGraphics_State : public Resource {
 public:
  CGraphics_State() : Resource(kExtGState, 0) {}

  void SetStrokeAdjustment(bool value) { strokeAdjustment_ = value; }
  void SetBlendMode(int mode) { blendMode_ = mode; }
  void SetSoftMask(std::shared_ptr<SoftMaskObject> mask) { softMask_ = std::move(mask); hasSoftMask_ = true; }
  void SetAlphaConstantStroking(float alpha) { alphaStroking_ = alpha; }
  void SetAlphaConstantNonStroking(float alpha) { alphaNonStroking_ = alpha; }
  void SetAlphaSource(bool value) { alphaSource_ = value; }
  void SetOverPrintStroking(bool value) { overPrintStroking_ = value; }
  void SetOverPrintNonStroking(bool value) { overPrintNonStroking_ = value; }
  void SetOverPrintMode(int mode) { overPrintMode_ = mode; }
  void SetSmoothness(float value) { smoothness_ = value; }
  const std::shared_ptr<SoftMaskObject>& GetSoftMask() const { return softMask_; }

 protected:
  void DoLoad(const PDFObject* object, Repository&, std::shared_ptr<PageRepository>) override {
    kept_.Keep(*this, object);
    loaded_ = true;
  }
  PDFObject* DoSave(Repository& repository, ISaveContext* context) const override;
  void DoUnload() override { kept_.Drop(); }

 private:
  // A new dictionary of the set entries, as a new indirect object.
  PDFObject* SaveSetEntries(Repository& repository, ISaveContext* context) const;

  KeptObject kept_;
  bool loaded_ = false;
  std::optional<bool> strokeAdjustment_, alphaSource_, overPrintStroking_, overPrintNonStroking_;
  std::optional<int> blendMode_, overPrintMode_;
  std::optional<float> alphaStroking_, alphaNonStroking_, smoothness_;
  std::shared_ptr<SoftMaskObject> softMask_;
  bool hasSoftMask_ = false;
};

class GraphicsStateRepository : public ResourceRepository<CGraphics_State> {
 public:
  explicit GraphicsStateRepository(Repository& repository) : ResourceRepository<CGraphics_State>(repository) {}
  std::shared_ptr<CGraphics_State> LoadDirectResource(const PDFObject* object, const PDFObjectReference* reference,
                                                      std::shared_ptr<PageRepository> pages) override;
};

}  // namespace Core
