// How an annotation's outline is drawn: the border style dictionary (/BS:
// width, kind, dash array) with a fixed table of predefined dash patterns,
// and the border effect dictionary (/BE: none or cloudy, with an intensity).
// Plain values shared by the annotations that hold them; neither draws.
#pragma once

#include <map>
#include <memory>
#include <vector>

namespace Core {

class PDFFile;
class PDFObjectArray;
class PDFObjectDict;
class PDFObjectReference;

enum EBorderStyle : int { Solid = 0, Dashed = 1, Beveled = 2, Inset = 3, Underline = 4 };

class BorderStyle {
 public:
  enum DashPatterns : int {
    PatternSolid = 0,
    Pattern2_2 = 1,
    Pattern3_3 = 2,
    Pattern4_4 = 3,
    Pattern4_3_2_3 = 4,
    Pattern4_3_16_3 = 5,
    Pattern8_4_4_4 = 6,
  };
  using PatternTable = std::map<DashPatterns, std::vector<float>>;

  BorderStyle() = default;
  explicit BorderStyle(float width) : width_(width) {}
  explicit BorderStyle(DashPatterns id) : style_(Dashed), dash_(GetDashPattern(id)) {}

  static std::shared_ptr<BorderStyle> CreateStandart(DashPatterns id);
  static PatternTable CreateDashPatterns();
  static PatternTable GetDashPatterns() { return m_DashPatterns; }
  // Empty for an id outside the table.
  static std::vector<float> GetDashPattern(DashPatterns id);

  bool Load(const PDFObjectDict& bs);
  // Appends the numbers of the array, descending into nested arrays; the
  // array's own element count.
  unsigned LoadObjectArray(const PDFObjectArray* array);
  PDFObjectDict* SaveAsDictionary() const;
  PDFObjectReference* SaveAsReference(PDFFile& file) const;

  float GetWidth() const { return width_; }
  EBorderStyle GetStyle() const { return style_; }
  const std::vector<float>& GetDashPattern() const { return dash_; }
  void SetWidth(float width) {
    if (width >= 0) width_ = width;
  }
  void SetBorderStyle(EBorderStyle style) { style_ = style; }
  void SetDashPattern(std::vector<float> dash) { dash_ = std::move(dash); }
  void SetDashPattern(DashPatterns id) { dash_ = GetDashPattern(id); }
  DashPatterns GetPatternType() const;

 private:
  static const PatternTable m_DashPatterns;

  float width_ = 1.0f;
  EBorderStyle style_ = Solid;
  // A dash of 3 although the kind is solid: what a new dashed style starts from.
  std::vector<float> dash_{3.0f};
};

class BorderEffect {
 public:
  enum Style : int { None = 0, Cloudy = 1 };
  static constexpr float kMaxIntensity = 2.0f;

  bool Load(const PDFObjectDict& be, PDFFile& file);
  PDFObjectDict* SaveAsDictionary() const;
  PDFObjectReference* SaveAsReference(PDFFile& file) const;

  Style GetStyle() const { return style_; }
  void SetStyle(Style style) { style_ = style; }
  float GetIntensity() const { return intensity_; }
  void SetIntensity(float intensity);

 private:
  Style style_ = None;
  float intensity_ = 0.0f;
};

}  // namespace Core
