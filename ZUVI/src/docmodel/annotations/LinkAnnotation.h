// Link annotations: a page area that carries an action chain (/A) or a
// destination (/Dest), a highlighting mode, active quadrilaterals and a
// border style. The appearance is always drawn here from the border style
// and the annotation colour: plain, dashed, beveled, inset or underlined.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "annotations/Annotation.h"
#include "util/Geometry.h"

namespace Core {

class BorderStyle;
class CPDF_Destination;
class CPDF_Root;
class PDFActionTree;
class PDFObject;
class XObjectForm;

// The /H name: N, I, O, P.
enum class ELink_Highlighting_Mode : int { None = 0, Invert = 1, Outline = 2, Push = 3 };

class LinkAnnotation : public Annotation {
 public:
  static constexpr size_t kQuadNumbers = 8;
  static constexpr float kBevelLight = 0.75f;
  static constexpr float kBevelDark = 0.5f;

  LinkAnnotation(Repository& repository, CPDF_Root& root);
  ~LinkAnnotation() override;

  void UpdateAppearance() override { _RebuildAppearance(); }
  // Throws Core::Exception for a malformed /Dest array.
  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  // Writes the link when it is new or changed and appends its reference; a
  // copy of the reference for the caller, or null.
  PDFObjectReference* Save(PDFObjectArray* array, const PDFObjectReference* parent, ISaveContext* context) override;
  using Annotation::Save;
  float GetBorderWidth() override;
  virtual std::shared_ptr<RasterImage> RebuildAppearance(const std::shared_ptr<RasterImage>& current);

  // Safe from several threads at once.
  std::shared_ptr<PDFActionTree> GetActionTree() const;
  std::shared_ptr<CPDF_Destination> GetDestination() const { return destination_; }
  ELink_Highlighting_Mode GetHighlightingMode() const { return mode_; }
  std::shared_ptr<BorderStyle> GetBorderStyle() const { return style_; }
  const std::vector<Math::Tetragon>& GetQuadPoints() const { return quads_; }
  const std::shared_ptr<PDFObject>& GetPA() const { return pa_; }
  CPDF_Root& GetRoot() const { return *root_; }

  void SetDestination(std::shared_ptr<CPDF_Destination> destination, bool rebuild);
  void SetActionTree(std::shared_ptr<PDFActionTree> actions, bool rebuild);
  void SetHighlightingMode(ELink_Highlighting_Mode mode, bool rebuild);
  void SetBorderStyle(std::shared_ptr<BorderStyle> style, bool rebuild);
  void SetBorderWidth(float width, bool rebuild);
  void SetQuadPoints(const std::vector<Math::Tetragon>& quads, bool rebuild);

  void _RebuildAppearance();
  void ApplyBorder(const std::shared_ptr<XObjectForm>& form);

 private:
  void Changed(bool rebuild);

  CPDF_Root* root_;
  // A loaded link's chain is read from its loaded /A the first time anyone
  // asks: drawing a page never does, and a page of links would otherwise
  // read every chain (and look up every named destination) to draw borders.
  mutable std::mutex actionsLock_;
  mutable bool actionsPending_ = false;
  mutable std::shared_ptr<PDFActionTree> actions_;
  std::shared_ptr<CPDF_Destination> destination_;
  std::shared_ptr<PDFObject> pa_;
  std::vector<Math::Tetragon> quads_;
  std::shared_ptr<BorderStyle> style_;
  ELink_Highlighting_Mode mode_ = ELink_Highlighting_Mode::None;
};

}  // namespace Core
