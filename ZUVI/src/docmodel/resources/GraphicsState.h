// Graphics-state parameter dictionaries (resources of kind 0) and their
// repository. A state records which entries its dictionary sets, applies
// them to the graphics and text state of content being loaded, and is
// written as a dictionary of exactly its set entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "resources/IccProfile.h"
#include "resources/Resource.h"
#include "resources/ResourceRepository.h"

namespace Core {

class CCore_Font;
class Function;
class GraphicsParams;
class PDFFile;
class PDFObjectDict;
struct TextParams;

enum LineCap : int { LineCap_Butt = 0, LineCap_Round = 1, LineCap_Square = 2 };
enum LineJoin : int { LineJoin_Miter = 0, LineJoin_Round = 1, LineJoin_Bevel = 2 };

// The blend modes; the same table gives the /BM names read and written.
enum BlendMode : int {
  BlendMode_Normal = 0, BlendMode_Multiply, BlendMode_Screen, BlendMode_Overlay, BlendMode_Darken,
  BlendMode_Lighten, BlendMode_ColorBurn, BlendMode_ColorDodge, BlendMode_HardLight, BlendMode_SoftLight,
  BlendMode_Difference, BlendMode_Exclusion, BlendMode_Hue, BlendMode_Saturation, BlendMode_Color,
  BlendMode_Luminosity,
};
// The /BM name of a mode; "Normal" for a value outside the table.
const char* BlendModeName(int mode);
// The mode of a /BM name; Normal for a name outside the table.
BlendMode BlendModeFromName(const std::string& name);

// What a graphics state's SMask entry holds: the content layer's soft mask.
class SoftMaskObject {
 public:
  virtual ~SoftMaskObject() = default;
  // A new object owned by the caller, or null when there is nothing to write.
  virtual PDFObject* Save(Repository& repository, ISaveContext* context) const = 0;
};

class CGraphics_State : public Resource {
 public:
  // The bit of each entry in the entry set.
  enum Entry : int {
    kLineWidth = 0, kMiterLimit, kLineCap, kLineJoin, kDashPattern, kRenderingIntent, kOverPrintStroking,
    kOverPrintNonStroking, kOverPrintMode, kFont, kBlackGeneration, kUnderColorRemoval, kTransfer, kHalftone,
    kFlatness, kSmoothness, kStrokeAdjustment, kBlendMode, kSoftMask, kAlphaStroking, kAlphaNonStroking,
    kAlphaSource, kTextKnockout,
  };

  // The soft masks of the content layer sit above this library: it sets this
  // door as soon as it is linked in; until then a dictionary SMask loads as
  // no mask.
  static std::shared_ptr<SoftMaskObject> (*m_LoadSoftMask)(const PDFObject* dict, Repository& repository);

  CGraphics_State();
  ~CGraphics_State() override;

  uint32_t GetEntrySet() const { return entries_; }
  bool IsSet(Entry entry) const { return (entries_ >> entry) & 1u; }

  void SetLineWidth(float v) { lineWidth_ = v; Mark(kLineWidth); }
  float GetLineWidth() const { return lineWidth_; }
  void SetMiterLimit(float v) { miterLimit_ = v; Mark(kMiterLimit); }
  float GetMiterLimit() const { return miterLimit_; }
  void SetLineCap(LineCap v) { lineCap_ = v; Mark(kLineCap); }
  LineCap GetLineCap() const { return lineCap_; }
  void SetLineJoin(LineJoin v) { lineJoin_ = v; Mark(kLineJoin); }
  LineJoin GetLineJoin() const { return lineJoin_; }
  void SetDashPattern(std::vector<float> dashes, float phase) {
    dashes_ = std::move(dashes);
    dashPhase_ = phase;
    Mark(kDashPattern);
  }
  const std::vector<float>& GetDashPattern() const { return dashes_; }
  float GetDashPhase() const { return dashPhase_; }
  void SetRenderingIntent(RenderingIntent v) { intent_ = v; Mark(kRenderingIntent); }
  RenderingIntent GetRenderingIntent() const { return intent_; }
  void SetOverPrintStroking(bool v) { overPrintStroking_ = v; Mark(kOverPrintStroking); }
  bool GetOverPrintStroking() const { return overPrintStroking_; }
  void SetOverPrintNonStroking(bool v) { overPrintNonStroking_ = v; Mark(kOverPrintNonStroking); }
  bool GetOverPrintNonStroking() const { return overPrintNonStroking_; }
  void SetOverPrintMode(int32_t v) { overPrintMode_ = v; Mark(kOverPrintMode); }
  int32_t GetOverPrintMode() const { return overPrintMode_; }
  // Defined with the font classes, above this library. A font without font
  // resource stands for a Font entry that did not load.
  void SetFont(const CCore_Font& font);
  CCore_Font GetFont() const;
  void SetFlatness(float v) { flatness_ = v; Mark(kFlatness); }
  float GetFlatness() const { return flatness_; }
  void SetSmoothness(float v) { smoothness_ = v; Mark(kSmoothness); }
  float GetSmoothness() const { return smoothness_; }
  void SetStrokeAdjustment(bool v) { strokeAdjustment_ = v; Mark(kStrokeAdjustment); }
  bool GetStrokeAdjustment() const { return strokeAdjustment_; }
  void SetBlendMode(BlendMode v) { blendMode_ = v; Mark(kBlendMode); }
  BlendMode GetBlendMode() const { return blendMode_; }
  // None means that no soft mask applies.
  void SetSoftMask(std::shared_ptr<SoftMaskObject> mask) { softMask_ = std::move(mask); Mark(kSoftMask); }
  const std::shared_ptr<SoftMaskObject>& GetSoftMask() const { return softMask_; }
  void SetAlphaConstantStroking(float v) { alphaStroking_ = v; Mark(kAlphaStroking); }
  float GetAlphaConstantStroking() const { return alphaStroking_; }
  void SetAlphaConstantNonStroking(float v) { alphaNonStroking_ = v; Mark(kAlphaNonStroking); }
  float GetAlphaConstantNonStroking() const { return alphaNonStroking_; }
  void SetAlphaSource(bool v) { alphaSource_ = v; Mark(kAlphaSource); }
  bool GetAlphaSource() const { return alphaSource_; }
  void SetTextKnockout(bool v) { textKnockout_ = v; Mark(kTextKnockout); }
  bool GetTextKnockout() const { return textKnockout_; }

  // The functions are held only: nothing applies or writes them.
  const std::shared_ptr<Function>& GetBlackGeneration() const { return blackGeneration_; }
  const std::shared_ptr<Function>& GetUnderColorRemoval() const { return underColorRemoval_; }
  const std::shared_ptr<Function>& GetTransfer() const { return transfer_; }

  // True when the loaded dictionary holds something that applying the state
  // does not carry into the graphics and text state (transfer, halftone,
  // black generation or undercolour removal other than their defaults, text
  // knockout off), so content that applies it cannot be written back from
  // its elements alone.
  bool HoldsUnappliedEntries() const { return unapplied_; }
  // The entries that elements drawn under the state cannot hold in their
  // parameters (the functions, the halftone, text knockout, keys newer than
  // this reader): they travel with the elements and are written back with
  // them. Null when there are none.
  const std::shared_ptr<const PDFObjectDict>& GetCarriedEntries() const { return carried_; }
  // Entries written with the state's own (a state made for writing).
  void AddKeptEntries(const PDFObjectDict& entries);

  // Defined with the content layer, which owns both kinds of parameters.
  void UpdateGraphicsParams(GraphicsParams& params) const;
  void UpdateTextParams(TextParams& params) const;

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  PDFObject* DoSave(Repository& repository, ISaveContext* context) const override;
  void DoUnload() override;

 private:
  void Mark(Entry entry) { entries_ |= 1u << entry; }

  void LoadLineWidth(const PDFObjectDict& dict, PDFFile& file);
  void LoadMiterLimit(const PDFObjectDict& dict, PDFFile& file);
  void LoadLineCap(const PDFObjectDict& dict, PDFFile& file);
  void LoadLineJoin(const PDFObjectDict& dict, PDFFile& file);
  void LoadDashPattern(const PDFObjectDict& dict, PDFFile& file);
  void LoadRenderingIntent(const PDFObjectDict& dict, PDFFile& file);
  void LoadOverPrintStroking(const PDFObjectDict& dict, PDFFile& file);
  void LoadOverPrintNonStroking(const PDFObjectDict& dict, PDFFile& file);
  void LoadOverPrintMode(const PDFObjectDict& dict, PDFFile& file);
  void LoadFont(const PDFObjectDict& dict, Repository& repository);
  void LoadBlackGeneration2(const PDFObjectDict& dict, PDFFile& file);
  void LoadBlackGeneration(const PDFObjectDict& dict, PDFFile& file);
  void LoadUnderColorRemoval2(const PDFObjectDict& dict, PDFFile& file);
  void LoadUnderColorRemoval(const PDFObjectDict& dict, PDFFile& file);
  void LoadTransfer2(const PDFObjectDict& dict, PDFFile& file);
  void LoadTransfer(const PDFObjectDict& dict, PDFFile& file);
  void LoadHalftone(const PDFObjectDict&, PDFFile&) {}
  void LoadFlatness(const PDFObjectDict& dict, PDFFile& file);
  void LoadSmoothness(const PDFObjectDict& dict, PDFFile& file);
  void LoadStrokeAdjustment(const PDFObjectDict& dict, PDFFile& file);
  void LoadBlandMode(const PDFObjectDict& dict, PDFFile& file);
  void LoadSoftMask(const PDFObjectDict& dict, Repository& repository);
  void LoadAlphaConstantStroking(const PDFObjectDict& dict, PDFFile& file);
  void LoadAlphaConstantNonStroking(const PDFObjectDict& dict, PDFFile& file);
  void LoadAlphaSource(const PDFObjectDict& dict, PDFFile& file);
  void LoadTextKnockout(const PDFObjectDict& dict, PDFFile& file);
  // The function of key, when its value is a dictionary or a stream.
  bool LoadFunction(const PDFObjectDict& dict, PDFFile& file, const char* key, Entry entry,
                    std::shared_ptr<Function>& function);

  void SaveLineWidth(PDFObjectDict& dict, ISaveContext* context) const;
  void SaveMiterLimit(PDFObjectDict& dict, ISaveContext* context) const;
  void SaveLineCap(PDFObjectDict& dict, ISaveContext* context) const;
  void SaveLineJoin(PDFObjectDict& dict, ISaveContext* context) const;
  void SaveDashPattern(PDFObjectDict& dict, ISaveContext* context) const;
  void SaveRenderingIntent(PDFObjectDict& dict, ISaveContext* context) const;
  void SaveOverPrintStroking(PDFObjectDict& dict, ISaveContext* context) const;
  void SaveOverPrintNonStroking(PDFObjectDict& dict, ISaveContext* context) const;
  void SaveOverPrintMode(PDFObjectDict& dict, ISaveContext* context) const;
  void SaveFont(PDFObjectDict&, ISaveContext*) const {}
  void SaveBlackGeneration(PDFObjectDict&, ISaveContext*) const {}
  void SaveUnderColorRemoval(PDFObjectDict&, ISaveContext*) const {}
  void SaveTransfer(PDFObjectDict&, ISaveContext*) const {}
  void SaveHalftone(PDFObjectDict&, ISaveContext*) const {}
  void SaveFlatness(PDFObjectDict& dict, ISaveContext* context) const;
  void SaveSmoothness(PDFObjectDict& dict, ISaveContext* context) const;
  void SaveStrokeAdjustment(PDFObjectDict& dict, ISaveContext* context) const;
  void SaveBlandMode(PDFObjectDict& dict, ISaveContext* context) const;
  void SaveSoftMask(PDFObjectDict& dict, ISaveContext* context, Repository& repository) const;
  void SaveAlphaConstantStroking(PDFObjectDict& dict, ISaveContext* context) const;
  void SaveAlphaConstantNonStroking(PDFObjectDict& dict, ISaveContext* context) const;
  void SaveAlphaSource(PDFObjectDict& dict, ISaveContext* context) const;
  void SaveTextKnockout(PDFObjectDict& dict, ISaveContext* context) const;

  uint32_t entries_ = 0;
  float lineWidth_ = 1;
  float miterLimit_ = 10;
  LineCap lineCap_ = LineCap_Butt;
  LineJoin lineJoin_ = LineJoin_Miter;
  std::vector<float> dashes_;
  float dashPhase_ = 0;
  RenderingIntent intent_ = RenderingIntent_RelativeColorimetric;
  bool overPrintStroking_ = false;
  bool overPrintNonStroking_ = false;
  int32_t overPrintMode_ = 0;
  // The font, as a font resource (null when the entry did not load) and a
  // size: the font classes sit above this library.
  std::shared_ptr<Resource> fontResource_;
  float fontSize_ = 0;
  std::shared_ptr<Function> blackGeneration_;
  std::shared_ptr<Function> underColorRemoval_;
  std::shared_ptr<Function> transfer_;
  float flatness_ = 1;
  float smoothness_ = 0.01f;
  bool strokeAdjustment_ = false;
  BlendMode blendMode_ = BlendMode_Normal;
  std::shared_ptr<SoftMaskObject> softMask_;
  float alphaStroking_ = 1;
  float alphaNonStroking_ = 1;
  bool alphaSource_ = false;
  bool textKnockout_ = true;
  bool unapplied_ = false;
  // The entries of an inline dictionary under keys no writer writes (Font,
  // the functions, the halftone, ...): a state without reference is written
  // anew, and these must not be lost with it.
  std::unique_ptr<PDFObjectDict> keptEntries_;
  std::shared_ptr<const PDFObjectDict> carried_;
};

class GraphicsStateRepository : public ResourceRepository<CGraphics_State> {
 public:
  explicit GraphicsStateRepository(Repository& repository) : ResourceRepository<CGraphics_State>(repository) {}
  std::shared_ptr<CGraphics_State> LoadDirectResource(const PDFObject* object, const PDFObjectReference* reference,
                                                      std::shared_ptr<PageRepository> pages) override;
};

}  // namespace Core
