/*
 * Holds colour values whose components are counted and limited by the space they belong to, which
 * for an uncoloured tiling pattern is the pattern space's underlying one. Component lists, whether
 * passed in or read by Load, go through SetComponent and are clamped there, while packed RGB is
 * converted by the space itself. Writing as operators goes the other way: the space's family picks
 * the operator, and named spaces and patterns are entered in the page's resources on the way.
 * Because the component count depends on both space and pattern, both must be set before
 * components are sized.
 */
#include "resources/Color.h"

#include <cmath>

#include "file/PDFFile.h"
#include "io/OutputBuffer.h"
#include "objects/ObjectPool.h"
#include "objects/PDFObject.h"
#include "resources/PageRepository.h"
#include "resources/Pattern.h"
#include "resources/Repository.h"

namespace Core {

// Without a space the component list stays empty, and the count is 0.
Color::Color(std::shared_ptr<ColorSpace> space) : space_(std::move(space)) {
  if (space_) components_ = space_->GetInitialColor();
}

Color::Color(std::shared_ptr<ColorSpace> space, uint32_t rgb) : space_(std::move(space)) {
  if (!space_) return;
  // TransformFromRgb writes through a raw pointer, so the vector needs its full size first.
  components_.assign(size_t(std::max(0, space_->GetComponentsCount())), 0.0f);
  if (!components_.empty()) space_->TransformFromRgb(rgb, RenderingIntent_Perceptual, components_.data());
}

Color::Color(std::shared_ptr<ColorSpace> space, const std::vector<float>& components)
    : Color(std::move(space), nullptr, components) {}

Color::Color(std::shared_ptr<ColorSpace> space, std::shared_ptr<Pattern> pattern, const std::vector<float>& components)
    : space_(std::move(space)), pattern_(std::move(pattern)) {
  // Both members are already initialised here, which matters: for an uncoloured pattern the count
  // is that of the underlying space. Missing values start at the component's minimum and surplus
  // ones are ignored, so {0.5} in an RGB space with ranges 0 to 1 gives 0.5, 0, 0.
  const int n = GetComponentsCount();
  components_.assign(size_t(std::max(0, n)), 0.0f);
  for (int i = 0; i < n; ++i)
    SetComponent(i, size_t(i) < components.size() ? components[size_t(i)] : GetComponentMin(i));
}

std::shared_ptr<Color> Color::CreateGray(float gray) {
  return MakePooled<Color>(ColorSpaceRepository::defaultGray, std::vector<float>{gray});
}
std::shared_ptr<Color> Color::CreateRgb(float red, float green, float blue) {
  return MakePooled<Color>(ColorSpaceRepository::defaultRgb, std::vector<float>{red, green, blue});
}
std::shared_ptr<Color> Color::CreateRgb(uint32_t rgb) {
  // The top byte is ignored: 0xFF8000 gives 1.0, about 0.502 and 0.
  return CreateRgb(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f);
}
std::shared_ptr<Color> Color::CreateCmyk(float cyan, float magenta, float yellow, float black) {
  return MakePooled<Color>(ColorSpaceRepository::defaultCmyk, std::vector<float>{cyan, magenta, yellow, black});
}

std::shared_ptr<Color> Color::Load(const PDFObject* object, Repository& repository) {
  PDFFile& file = *repository.GetPdfFile();
  const auto* array = object ? object->GetDirect<PDFObjectArray>(file) : nullptr;
  if (!array) return nullptr;
  std::shared_ptr<ColorSpace> space;
  // The element count alone picks the space. One element that does not resolve to a number rejects
  // the whole array.
  switch (array->Count()) {
    case 1: space = ColorSpaceRepository::defaultGray; break;
    case 3: space = ColorSpaceRepository::defaultRgb; break;
    case 4: space = ColorSpaceRepository::defaultCmyk; break;
    default: return nullptr;
  }
  std::vector<float> values;
  for (size_t i = 0; i < array->Count(); ++i) {
    const auto* n = array->Get(i)->GetDirect<PDFObjectNumber>(file);
    if (!n) return nullptr;
    values.push_back(n->GetReal());
  }
  return MakePooled<Color>(space, values);
}

bool Color::HasPatternUnderlyingColorSpace() const {
  // In PDF, pattern type 1 is a tiling pattern and paint type 1 means it brings its own colours.
  // Only a tiling pattern of another paint type takes its colour from outside, and then only if
  // the space names an underlying one.
  if (!IsPattern() || !pattern_ || pattern_->GetPatternType() != 1 || pattern_->GetPaintType() == 1) return false;
  const auto* ps = dynamic_cast<const ColorSpacePattern*>(space_.get());
  return ps && ps->GetUnderlying();
}

std::shared_ptr<ColorSpace> Color::GetPatternUnderlyingColorSpace() const {
  if (!HasPatternUnderlyingColorSpace()) return nullptr;
  return static_cast<const ColorSpacePattern*>(space_.get())->GetUnderlying();
}

const ColorSpace* Color::ComponentSpace() const {
  // The plain pointer stays valid because space_ keeps the pattern space, and with it the
  // underlying space, alive.
  if (HasPatternUnderlyingColorSpace()) return static_cast<const ColorSpacePattern*>(space_.get())->GetUnderlying().get();
  return space_.get();
}

int Color::GetComponentsCount() const {
  const ColorSpace* cs = ComponentSpace();
  return cs ? std::max(0, cs->GetComponentsCount()) : 0;
}

float Color::GetComponent(int index) const {
  return index >= 0 && size_t(index) < components_.size() ? components_[size_t(index)] : 0.0f;
}

float Color::GetComponentMin(int index) const { return HasComponent(index) ? ComponentSpace()->GetComponentMin(index) : 0.0f; }
float Color::GetComponentMax(int index) const { return HasComponent(index) ? ComponentSpace()->GetComponentMax(index) : 1.0f; }

void Color::SetComponent(int index, float value) {
  // The second test is needed because SetPattern can change the component count without resizing
  // components_.
  if (!HasComponent(index) || size_t(index) >= components_.size()) return;
  const float lo = GetComponentMin(index), hi = GetComponentMax(index);
  // NaN becomes the minimum. The upper limit is applied last: in a 0 to 1 range, 1.2 is stored as
  // 1 and -0.3 as 0.
  float v = std::isnan(value) ? lo : std::max(value, lo);
  v = std::min(v, hi);
  components_[size_t(index)] = v;
}

std::shared_ptr<Color> Color::GetPatternUnderlyingColor() const {
  if (!HasPatternUnderlyingColorSpace()) return nullptr;
  return MakePooled<Color>(GetPatternUnderlyingColorSpace(), components_);
}

bool Color::IsEqual(const std::shared_ptr<Color>& other) const {
  // Spaces are compared by identity, so two separately loaded spaces with the same content make
  // the colours unequal.
  if (!other || space_ != other->space_) return false;
  if (!IsPattern() || !space_) {
    for (int i = 0; i < GetComponentsCount(); ++i) {
      const float a = GetComponent(i), b = other->GetComponent(i);
      if (std::isnan(a) || std::isnan(b) || a != b) return false;
    }
    return true;
  }
  if (pattern_ != other->pattern_) return false;
  if (HasPatternUnderlyingColorSpace()) {
    // The tint counts only for uncoloured patterns; it is compared as a plain colour of the
    // underlying space.
    auto a = GetPatternUnderlyingColor(), b = other->GetPatternUnderlyingColor();
    return a && b && a->IsEqual(b);
  }
  return true;
}

uint32_t Color::ToRgb(RenderingIntent intent) const {
  // A pattern has no single colour, so the result is 0, whose top byte is 0 too.
  if (!space_ || IsPattern()) return 0;
  // The space reads its full component count from the raw pointer; a shorter list must not reach
  // it.
  if (components_.size() < size_t(std::max(0, space_->GetComponentsCount()))) return 0;
  return space_->TransformToRgb(components_.data(), intent);
}

void Color::FromRgb(uint32_t rgb, RenderingIntent intent) {
  if (!space_) return;
  components_.assign(size_t(std::max(0, space_->GetComponentsCount())), 0.0f);
  if (!components_.empty()) space_->TransformFromRgb(rgb, intent, components_.data());
}

PDFObjectArray* Color::Save() const {
  // The caller owns the returned array; without a space it is empty.
  const size_t n = space_ ? size_t(std::max(0, space_->GetComponentsCount())) : 0;
  auto* array = new PDFObjectArray(n);
  for (size_t i = 0; i < n && i < components_.size(); ++i) array->Add_Opt(new PDFObjectReal(components_[i]));
  return array;
}

void Color::Save(OutputBuffer& out, bool nonStroking, const std::shared_ptr<PageRepository>& pages) const {
  if (!space_) return;
  auto op = [&](const char* lower) {
    // PDF uses lower case for fill operators and upper case for stroke ones: "rg" fills, "RG"
    // strokes.
    std::string s(lower);
    if (!nonStroking)
      for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    out.Save(s);
  };
  auto numbers = [&]() {
    for (int i = 0; i < GetComponentsCount(); ++i) {
      out.SaveReal(GetComponent(i));
      out.Save(' ');
    }
  };
  // A name from the file may hold spaces or delimiters ("PANTONE 285 CV"):
  // written raw it would split into other tokens.
  auto name = [&](const std::shared_ptr<Resource>& r) {
    PDFObjectName::SaveName(&out, pages ? pages->InsertResource(r) : std::string());
  };
  switch (space_->GetFamily()) {
    case ColorSpaceFamily_DeviceGray:
    case ColorSpaceFamily_DeviceRGB:
    case ColorSpaceFamily_DeviceCMYK: {
      numbers();
      // Device operators select the space and set the colour at once, so no "cs" comes first: "1 0
      // 0 rg".
      op(space_->GetFamily() == ColorSpaceFamily_DeviceGray ? "g" : space_->GetFamily() == ColorSpaceFamily_DeviceRGB ? "rg" : "k");
      out.Save('\n');
      return;
    }
    case ColorSpaceFamily_Pattern:
      if (HasPatternUnderlyingColorSpace()) {
        // The space must be selected before the tint, and the tint precedes the pattern name, as
        // in "/Cs1 cs", then "0.2 0.4 0.6 /P1 scn".
        name(space_);
        out.Save(' ');
        op("cs");
        out.Save('\n');
        numbers();
      } else {
        out.Save("/Pattern ");
        op("cs");
      }
      name(pattern_);
      out.Save(' ');
      op("scn");
      out.Save('\n');
      return;
    default: {
      name(space_);
      out.Save(' ');
      op("cs");
      out.Save('\n');
      numbers();
      const int f = space_->GetFamily();
      // PDF requires scn for these three families; the older sc does not cover them.
      op(f == ColorSpaceFamily_ICCBased || f == ColorSpaceFamily_Separation || f == ColorSpaceFamily_DeviceN ? "scn"
                                                                                                            : "sc");
      out.Save('\n');
    }
  }
}

}  // namespace Core
