// The ink (pencil) annotation: strokes of page points drawn as straight
// segments in the annotation's colour and opacity, with the width and dash
// of its border style.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annotations/MarkupAnnotation.h"

namespace Core {

class BorderStyle;

class InkAnnotation : public MarkupAnnotation {
 public:
  using Stroke = std::vector<Math::Point>;
  using InkList = std::vector<std::shared_ptr<Stroke>>;
  // The margin around the strokes of a rectangle made from them.
  static constexpr float kRectMargin = 12.0f;
  // The side of the dot that a one-point stroke draws.
  static constexpr float kDotSide = 0.5f;

  explicit InkAnnotation(Repository& repository);
  InkAnnotation(Repository& repository, const InkList& strokes, const std::wstring& author, unsigned long color,
                float width, float opacity);
  ~InkAnnotation() override;

  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  PDFObjectReference* Save(PDFObjectArray* array, const PDFObjectReference* parent, ISaveContext* context) override;
  using MarkupAnnotation::Save;
  void SetRect(const Math::Rectangle& rect) override;
  void UpdateAppearance() override { BuildAppearanceStream(); }
  virtual float Get_Border_Width();
  virtual void RebuildAppearance() { ClearNormalAppearanceStreamCashe(); }

  bool CalcRect();
  bool BuildAppearanceStream();
  void SetLineWidth(float width);
  std::shared_ptr<BorderStyle> GetBorderStyle() const { return style_; }
  void SetBorderStyle(std::shared_ptr<BorderStyle> style);
  InkList& GetInkList() { return strokes_; }
  const InkList& GetInkList() const { return strokes_; }

 private:
  std::shared_ptr<BorderStyle> style_;
  InkList strokes_;
};

}  // namespace Core
