// Polyline and polygon annotations (one class), the drawing tools' shapes
// made of vertices (/Vertices) with a border style, a border effect and an
// interior colour that only a closed shape takes; and the block arrow, a
// polygon whose head is re-proportioned to its frame before each rebuild.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annotations/MarkupAnnotation.h"

namespace Core {

class BorderEffect;
class BorderStyle;

class PolyLineAnnotation : public MarkupAnnotation {
 public:
  explicit PolyLineAnnotation(Repository& repository) : MarkupAnnotation(repository, PolyLine) {}
  PolyLineAnnotation(Repository& repository, std::vector<Math::Point>&& points);
  ~PolyLineAnnotation() override;

  static PolyLineAnnotation* CreateDefaultRaw(Repository& repository);
  static PolyLineAnnotation* CreateDefaultRaw(Repository& repository, std::vector<Math::Point>&& points);
  static std::shared_ptr<Color> CreateDefaultColor();
  static std::string GetPolyLineBracesName() { return "Braces"; }
  // The subject of a new shape of n points.
  static std::wstring SubjectFor(size_t count);

  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  PDFObjectReference* Save(PDFObjectArray* array, const PDFObjectReference* parent, ISaveContext* context) override;
  using MarkupAnnotation::Save;
  void UpdateAppearance() override { RebuildAppearance(); }
  void SetRect(const Math::Rectangle& rect) override;
  void SetColor(unsigned int rgb) override;
  virtual void RebuildAppearance();
  void CreateDefaultBorderStyle();

  bool IsClosed() const;
  // Whether the shape was read from (and is written as) a /Polygon.
  bool IsPolygon() const { return polygon_; }
  void SetPolygon(bool polygon) { polygon_ = polygon; }

  void SetBorderStyle(const std::shared_ptr<BorderStyle>& style);
  void SetInteriorColor(std::shared_ptr<Color> color);
  void SetBorderEffect(const std::shared_ptr<BorderEffect>& effect) { effect_ = effect; }
  void SetVertices(const std::vector<Math::Point>& points) { vertices_ = points; }
  std::vector<Math::Point>& GetVertices() { return vertices_; }
  std::shared_ptr<BorderStyle> GetBorderStyle() const { return style_; }
  std::shared_ptr<Color> GetInteriorColor() const { return interior_; }
  std::shared_ptr<BorderEffect> GetBorderEffect() const { return effect_; }
  const Math::Matrix& GetFrameMatrix() const { return frame_; }

  void ModifyVertices(const Math::Matrix& m);
  Math::Rectangle Bound() const;
  void ScaleRect(Math::Rectangle& rect) const;
  void ExtendRect(Math::Rectangle& rect) const;

 protected:
  static void MakeDefault(PolyLineAnnotation& shape);
  float BorderWidth() const;

  std::vector<Math::Point> vertices_;
  std::shared_ptr<BorderStyle> style_;
  std::shared_ptr<Color> interior_;
  std::shared_ptr<BorderEffect> effect_;
  Math::Matrix frame_;
  bool polygon_ = false;
};

class BlockArrowAnnotation : public PolyLineAnnotation {
 public:
  enum Axis : int32_t { AxisX = 0, AxisY = 1 };
  // The head needs the tip (3) and the base points 1, 2, 4 and 5.
  static constexpr size_t kHeadVertices = 6;

  explicit BlockArrowAnnotation(Repository& repository) : PolyLineAnnotation(repository) {}
  BlockArrowAnnotation(Repository& repository, std::vector<Math::Point>&& points)
      : PolyLineAnnotation(repository, std::move(points)) {}
  ~BlockArrowAnnotation() override;

  static BlockArrowAnnotation* CreateDefaultRaw(Repository& repository);
  static BlockArrowAnnotation* CreateDefaultRaw(Repository& repository, std::vector<Math::Point>&& points);

  void RebuildAppearance() override;
  void ModifyHeadArrowPoints();
  float GetModifyDistanceArrowPointByAxis(float distance, Axis axis);
  Math::Matrix GetWithoutRotateMatrix() const;
  Math::Rectangle GetMatrixRect() const;
  static Math::Point GetScaledPoint(Math::Point p, const Math::Rectangle& bound);
};

}  // namespace Core
