// The rubber band of the shape tool for each kind of shape, and the
// geometry it strokes as the preview: a rectangle or ellipse, a line with
// its endings, or a predefined outline fitted into the dragged rectangle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "BaseReviewInputHandler.h"
#include "LineEnding.h"
#include "ShapeAtom.h"
#include "ZUVI/PDViewTypes.h"
#include "bl/RectSelection.h"
#include "graphics/internal/RenderService.h"

class ShapeAnnotationSelection : public BL::RectAnnotationSelection {
 public:
  static constexpr uint32_t kNoSubType = 0xFFFFFFFFu;
  static constexpr uint32_t kDefaultColor = 0xFF4D82B8u;
  static constexpr float kDefaultWidth = 2.0f;

  // A selection for the kind, or null for an atom that is no shape kind and
  // for an outline kind without its PolyLineAnnotationSelection::Params.
  static std::shared_ptr<ShapeAnnotationSelection> Create(uint32_t kind, const void* params);

  ShapeAnnotationSelection(uint32_t type, uint32_t subtype) : RectAnnotationSelection(type), subtype_(subtype) {}

  // The shape in page space; null when there is nothing to draw.
  review::Ptr<GGeometry> GetGeometry(RenderService* render) { return CreateGeometry(render); }

  uint32_t GetSubType() const { return subtype_; }
  uint32_t GetColor() const { return color_; }
  float GetWidth() const { return width_; }
  void SetWidth(float width) { width_ = width; }

  // Points, rectangle and page go; type, subtype, colour and width stay.
  void Reset() override { RectAnnotationSelection::Reset(); }

 protected:
  virtual review::Ptr<GGeometry> CreateGeometry(RenderService* render) = 0;
  static review::Ptr<GGeometry> NewGeometry(RenderService* render);

 private:
  uint32_t subtype_;
  uint32_t color_ = kDefaultColor;
  float width_ = kDefaultWidth;
};

class SquareOrCirclennotationSelection : public ShapeAnnotationSelection {
 public:
  explicit SquareOrCirclennotationSelection(uint32_t kind) : ShapeAnnotationSelection(kind, kNoSubType) {}

 protected:
  review::Ptr<GGeometry> CreateGeometry(RenderService* render) override;
};

class LineAnnotationSelection : public ShapeAnnotationSelection {
 public:
  explicit LineAnnotationSelection(uint32_t kind) : ShapeAnnotationSelection(ShapeAtom::Type::line(), kind) {}
  // The (start, end) ending atoms of the line kind.
  std::pair<uint32_t, uint32_t> GetLineEnding() const;

 protected:
  review::Ptr<GGeometry> CreateGeometry(RenderService* render) override;
};

class PolyLineAnnotationSelection : public ShapeAnnotationSelection {
 public:
  struct PointsInfo {
    const SL::PointF* points;
    uint32_t count;
  };
  struct Params {
    // The rotation, in degrees, under which the page is shown.
    std::function<PDRotate()> rotation;
    std::function<SL::RectF()> cropBox;
  };

  // A kind without a template raises std::out_of_range.
  PolyLineAnnotationSelection(uint32_t kind, const Params& params);

  // Maps the template into the dragged rectangle; none while either is empty.
  std::optional<SL::Matrix> CreateMapMatrix() const;
  // The outline's vertices, from the last preview or computed now.
  const std::vector<SL::PointF>& GetPoints();
  void Reset() override;

  static const PointsInfo& GetFigurePointsInfo(uint32_t kind);

 protected:
  review::Ptr<GGeometry> CreateGeometry(RenderService* render) override;

 private:
  SL::Matrix FitMatrix(const SL::RectF& bound) const;

  const PointsInfo& template_;
  std::optional<std::vector<SL::PointF>> points_;
  Params params_;
};
