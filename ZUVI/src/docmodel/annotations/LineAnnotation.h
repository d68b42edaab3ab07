// The line annotation: a segment between two points (/L) with a named
// ending at each end (/LE), a leader line length (/LL) that is also the
// length of the arrow-head legs, an interior colour (/IC, kept, not drawn)
// and a border style (/BS). It draws the segment and open arrow heads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "annotations/MarkupAnnotation.h"

namespace Core {

class BorderStyle;

struct LineEndings {
  std::string start = "None";
  std::string end = "None";
};

class LineAnnotation : public MarkupAnnotation {
 public:
  static constexpr int kDefaultLeaderLength = 10;
  static constexpr float kArrowAngle = 15.0f;
  static const char kOpenArrow[];
  static const char kNoEnding[];

  LineAnnotation(Repository& repository, const LineEndings* endings = nullptr);
  ~LineAnnotation() override;

  static LineAnnotation* CreateDefaultRaw(Repository& repository, const LineEndings* endings);

  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  PDFObjectReference* Save(PDFObjectArray* array, const PDFObjectReference* parent, ISaveContext* context) override;
  using MarkupAnnotation::Save;
  void UpdateAppearance() override { RebuildAppearance(); }
  void SetRect(const Math::Rectangle& rect) override;
  virtual void RebuildAppearance();

  void SetPoints(Math::Point start, Math::Point end);
  Math::Point GetStartPoint() const { return start_; }
  Math::Point GetEndPoint() const { return end_; }
  void ExtendRect(Math::Rectangle& rect) const;
  void CreateDefaultBorderStyle();

  void SetBorderStyle(const std::shared_ptr<BorderStyle>& style);
  std::shared_ptr<BorderStyle> GetBorderStyle() const { return style_; }
  void SetInteriorColor(std::shared_ptr<Color> color);
  std::shared_ptr<Color> GetInteriorColor() const { return interior_; }
  void SetLeaderLineLength(int length) { leader_ = length; }
  int GetLeaderLineLength() const { return leader_; }
  void SetLineEnding(const LineEndings& endings) { endings_ = endings; }
  const LineEndings& GetLineEnding() const { return endings_; }
  const Math::Matrix& GetFrameMatrix() const { return frame_; }

 private:
  Math::Point start_{0.0f, 0.0f};
  Math::Point end_{20.0f, 20.0f};
  LineEndings endings_;
  int32_t leader_ = kDefaultLeaderLength;
  std::shared_ptr<BorderStyle> style_;
  std::shared_ptr<Color> interior_;
  Math::Matrix frame_;
};

}  // namespace Core
