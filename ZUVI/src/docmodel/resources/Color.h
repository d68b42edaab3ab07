// A colour value: a colour space, its components and, for a pattern colour,
// the pattern. Components are kept clamped to their ranges; colours convert
// to packed RGB through their space and write themselves as an array or as
// colour operators.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "resources/ColorSpace.h"

namespace Core {

class OutputBuffer;
class PageRepository;
class Pattern;
class Repository;

class Color {
 public:
  explicit Color(std::shared_ptr<ColorSpace> space);
  Color(std::shared_ptr<ColorSpace> space, uint32_t rgb);
  Color(std::shared_ptr<ColorSpace> space, const std::vector<float>& components);
  Color(std::shared_ptr<ColorSpace> space, std::shared_ptr<Pattern> pattern, const std::vector<float>& components);

  static std::shared_ptr<Color> CreateGray(float gray);
  static std::shared_ptr<Color> CreateRgb(float red, float green, float blue);
  static std::shared_ptr<Color> CreateRgb(uint32_t rgb);
  static std::shared_ptr<Color> CreateCmyk(float cyan, float magenta, float yellow, float black);
  // An array of 1, 3 or 4 numbers: gray, RGB or CMYK; anything else empty.
  static std::shared_ptr<Color> Load(const PDFObject* object, Repository& repository);

  const std::shared_ptr<ColorSpace>& GetColorSpace() const { return space_; }
  int GetComponentsCount() const;
  bool HasComponent(int index) const { return index >= 0 && index < GetComponentsCount(); }
  float GetComponent(int index) const;
  void SetComponent(int index, float value);
  float GetComponentMin(int index) const;
  float GetComponentMax(int index) const;
  const std::vector<float>& GetComponents() const { return components_; }

  bool IsPattern() const { return space_ && space_->GetFamily() == ColorSpaceFamily_Pattern; }
  bool HasPatternUnderlyingColorSpace() const;
  std::shared_ptr<ColorSpace> GetPatternUnderlyingColorSpace() const;
  const std::shared_ptr<Pattern>& GetPattern() const { return pattern_; }
  void SetPattern(std::shared_ptr<Pattern> pattern) { pattern_ = std::move(pattern); }
  std::shared_ptr<Color> GetPatternUnderlyingColor() const;

  bool IsEqual(const std::shared_ptr<Color>& other) const;
  uint32_t ToRgb(RenderingIntent intent) const;
  void FromRgb(uint32_t rgb, RenderingIntent intent);

  // An array of the components, one real each.
  PDFObjectArray* Save() const;
  // The colour-setting operators; fill colour when nonStroking.
  void Save(OutputBuffer& out, bool nonStroking, const std::shared_ptr<PageRepository>& pages) const;

 private:
  // The space the components belong to (the underlying one of an uncoloured pattern).
  const ColorSpace* ComponentSpace() const;
  std::shared_ptr<ColorSpace> space_;
  std::shared_ptr<Pattern> pattern_;
  std::vector<float> components_;
};

}  // namespace Core
