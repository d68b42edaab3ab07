// Square and circle annotations (one class, kind Square or Circle), drawn
// as a rectangle or an ellipse inset by the border width and filled with the
// interior colour; and the redact annotation, whose normal appearance
// outlines the areas to redact and whose rollover appearance fills them.
#pragma once

#include <memory>
#include <vector>

#include "annotations/MarkupAnnotation.h"

namespace Core {

class BorderEffect;
class BorderStyle;
class VectorImage;
class XObjectForm;

// Holds the border style, interior colour, border effect and differences as shared pointers that
// may be null. Null means the entry is absent and is not saved.
class SquareAnnotation : public MarkupAnnotation {
 public:
  static constexpr float kDefaultSide = 100.0f;
  // The distance of a control point from the end of a quarter arc, as a share of the radius: 4/3
  // times (square root of 2 minus 1).
  static constexpr float kBezierArc = 0.5522848f;

  explicit SquareAnnotation(Repository& repository) : MarkupAnnotation(repository, Square) {}
  ~SquareAnnotation() override;

  static std::shared_ptr<SquareAnnotation> CreateEmpty(Repository& repository);
  // The caller must delete the result or hand it to a smart pointer, as CreateDefault does.
  static SquareAnnotation* CreateDefaultRaw(Repository& repository);
  static std::shared_ptr<SquareAnnotation> CreateDefault(Repository& repository);
  static std::shared_ptr<Color> CreateDefaultColor();
  static Math::Rectangle GetDefaultRectangle();

  void ChangeToCircle();
  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  PDFObjectReference* Save(PDFObjectArray* array, const PDFObjectReference* parent, ISaveContext* context) override;
  using MarkupAnnotation::Save;
  // Forwards to the virtual RebuildAppearance, so a subclass that overrides that method changes
  // the drawing for the setters here as well.
  void UpdateAppearance() override { RebuildAppearance(); }
  void SetRect(const Math::Rectangle& rect) override;
  void SetColor(unsigned int rgb) override;
  virtual void RebuildAppearance();
  void CreateDefaultBorderStyle();

  static void CreateSquare(const std::shared_ptr<VectorImage>& path, const Math::Rectangle& rect);
  static void CreateCircle(const std::shared_ptr<VectorImage>& path, const Math::Rectangle& rect);

  void SetBorderStyle(const std::shared_ptr<BorderStyle>& style);
  void SetInteriorColor(std::shared_ptr<Color> color);
  // Stores the effect only: there is no redraw, date stamp or change flag, and the caller has to
  // see to those.
  void SetBorderEffect(const std::shared_ptr<BorderEffect>& effect) { effect_ = effect; }
  void SetDifferences(const std::shared_ptr<Math::Rectangle>& differences) { differences_ = differences; }
  std::shared_ptr<BorderStyle> GetBorderStyle() const { return style_; }
  std::shared_ptr<Color> GetInteriorColor() const { return interior_; }
  std::shared_ptr<BorderEffect> GetBorderEffect() const { return effect_; }
  std::shared_ptr<Math::Rectangle> GetDifferences() const { return differences_; }

 private:
  // Read at each rebuild for the line parameters, so it must be in place before the redraw.
  std::shared_ptr<BorderStyle> style_;
  std::shared_ptr<Color> interior_;
  // Loaded and saved, but not read by RebuildAppearance; the same holds for the differences below.
  std::shared_ptr<BorderEffect> effect_;
  std::shared_ptr<Math::Rectangle> differences_;
};

class RedactAnnotation : public MarkupAnnotation {
 public:
  // Four corner points of two coordinates each.
  static constexpr size_t kQuadNumbers = 8;

  explicit RedactAnnotation(Repository& repository);
  ~RedactAnnotation() override;

  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  PDFObjectReference* Save(PDFObjectArray* array, const PDFObjectReference* parent, ISaveContext* context) override;
  using MarkupAnnotation::Save;
  void SetRect(const Math::Rectangle& rect) override;
  void UpdateAppearance() override;

  void SetQuadPoints(const std::vector<Math::Tetragon>& quads);
  const std::vector<Math::Tetragon>& GetQuadPoints() const { return quads_; }
  void SetInteriorColor(std::shared_ptr<Color> color);
  std::shared_ptr<Color> GetInteriorColor() const { return interior_; }

  // The two builders return a new wrapped image and leave it to UpdateAppearance to store it;
  // calling one alone does not change the annotation's look.
  std::shared_ptr<RasterImage> _RebuildRolloverAppearance(const std::shared_ptr<RasterImage>& old);
  std::shared_ptr<RasterImage> _RebuildNormalAppearance(const std::shared_ptr<RasterImage>& old);
  void _ApplyBorder(const std::shared_ptr<XObjectForm>& form);

 private:
  std::shared_ptr<XObjectForm> FormFor(const std::shared_ptr<RasterImage>& old);
  void AddQuadsOrRect(const std::shared_ptr<VectorImage>& path, float inset);

  // In page coordinates. While it is empty, the annotation's whole rectangle is drawn as the area.
  std::vector<Math::Tetragon> quads_;
  // Null means that the rollover appearance has nothing to fill and no IC entry is saved.
  std::shared_ptr<Color> interior_;
};

}  // namespace Core
