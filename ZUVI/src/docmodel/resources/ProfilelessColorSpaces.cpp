// Separation and DeviceN: colours that convert through a tint transform into
// another space.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "functions/Function.h"
#include "objects/PDFObject.h"
#include "resources/ColorSpace.h"
#include "resources/Repository.h"
#include "util/Exception.h"

namespace Core {

namespace {

// Turns tint values, as floats or packed bytes, into colours of a target space and on to RGB, and
// loads and saves both kinds of space. DoLoad fills the alternate space and the tint function; the
// single-colour methods run that function and pass its result to the target space. The buffer
// methods do the same for each sample, with packed bytes of the target space as the middle stage.
// DeviceN has a second route: with NChannel attributes and a process space, it mixes colorants by
// adding CMYK amounts and leaves the tint function unused. When a tint function is absent or
// throws, the target's initial colour stands in.
constexpr int kSeparationAlternateFailed = 64;

// Scales 0..1 to a byte by cutting off the fraction, not rounding: 0.5 gives 127.5 and so 127. The
// negated test also sends NaN to 0, which matters because casting NaN to an integer type is
// undefined.
unsigned char Truncate255(float v) {
  const float x = v * 255.0f;
  if (!(x > 0.0f)) return 0;
  if (x >= 255.0f) return 255;
  return static_cast<unsigned char>(x);
}

// A tint transform only from a stream or a dictionary.
std::shared_ptr<Function> LoadTint(PDFFile& file, const PDFObject* object) {
  // A null result is not an error here: EvaluateTint then returns false and the callers fall back
  // to an initial colour.
  const PDFObject* direct = object ? object->GetDirectObj(file) : nullptr;
  if (!direct) return nullptr;
  if (direct->GetType() == PDF_Obj_Stream)
    return Function::Load(const_cast<PDFObjectStream*>(static_cast<const PDFObjectStream*>(direct)), file);
  if (direct->GetType() == PDF_Obj_Dict)
    return Function::Load(const_cast<PDFObjectDict*>(static_cast<const PDFObjectDict*>(direct)), file);
  return nullptr;
}

// Evaluates the tint transform with inputs of its own count (missing ones 0)
// into a buffer of its own output count, then copies what the target has
// room for; target components the function does not supply are 0. False when
// there is no function or it throws.
bool EvaluateTint(const Function* tint, const float* in, int inCount, float* out, int outCount) {
  if (!tint) return false;
  // At least one slot each way, so both buffers have valid storage even if the function reports a
  // count of zero or less.
  const int m = std::max(1, tint->GetInputCount()), n = std::max(1, tint->GetOutputCount());
  std::vector<float> input(size_t(m), 0.0f), output(size_t(n), 0.0f);
  // With four inputs and one value given, the first slot is filled and the other three stay 0;
  // surplus values are ignored.
  std::copy(in, in + std::min(m, inCount), input.begin());
  try {
    tint->InvokeInternal(input.data(), output.data());
  } catch (const std::exception&) {
    // Nothing has been written to out yet, so the caller can still put its own fallback there.
    return false;
  }
  for (int i = 0; i < outCount; ++i) {
    const float v = i < n ? output[size_t(i)] : 0.0f;
    // An infinite or NaN result becomes 0, so it cannot spread into the sums and conversions that
    // follow.
    out[i] = std::isfinite(v) ? v : 0.0f;
  }
  return true;
}

uint32_t ToRgbThrough(const ColorSpace& target, const std::vector<float>& values, RenderingIntent intent) {
  return target.TransformToRgb(values.data(), intent);
}

}  // namespace

// Separation

void ColorSpaceSeparation::PackColor(const float* values, unsigned char* packed) const {
  packed[0] = Truncate255(values[0]);
}

void ColorSpaceSeparation::UnpackColor(const unsigned char* packed, float* values) const {
  values[0] = float(packed[0]) / 255.0f;
}

// The output must have room for the alternate's component count. Without an alternate it is left
// untouched; without a usable tint result it gets the alternate's initial colour, cut to that
// count.
void ColorSpaceSeparation::TransformToAlternate(const float* tint, float* alternate) const {
  if (!alternate_) return;
  const int n = alternate_->GetComponentsCount();
  if (EvaluateTint(tint_.get(), tint, 1, alternate, n)) return;
  const std::vector<float> initial = alternate_->GetInitialColor();
  std::copy(initial.begin(), initial.begin() + std::min<ptrdiff_t>(ptrdiff_t(initial.size()), n), alternate);
}

uint32_t ColorSpaceSeparation::TransformToRgb(const float* values, RenderingIntent intent) const {
  if (!alternate_) return 0;
  // The initial colour serves mainly to give the buffer its size; TransformToAlternate then
  // overwrites the components.
  std::vector<float> alt = alternate_->GetInitialColor();
  TransformToAlternate(values, alt.data());
  return ToRgbThrough(*alternate_, alt, intent);
}

void ColorSpaceSeparation::TransformBufferToAlternate(const unsigned char* tints, int count,
                                                      unsigned char* alternate) const {
  if (!alternate_ || count <= 0 || !tints || !alternate) return;
  const size_t n = size_t(std::max(0, alternate_->GetComponentsCount()));
  std::vector<float> alt = alternate_->GetInitialColor();
  for (int i = 0; i < count; ++i) {
    const float tint = float(tints[i]) / 255.0f;
    alt = alternate_->GetInitialColor();
    TransformToAlternate(&tint, alt.data());
    // Samples lie n bytes apart, one byte per component: over a four-component alternate, sample 2
    // starts at byte 8. The caller's buffer must hold count * n bytes.
    alternate_->PackColor(alt.data(), alternate + size_t(i) * n);
  }
}

// Works in two passes over a temporary buffer in the alternate's packed form. Components are cut
// to bytes between the passes, so results can differ slightly from TransformToRgb, which keeps
// floats throughout.
void ColorSpaceSeparation::TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                                                unsigned char* rgb) const {
  if (!alternate_ || count <= 0 || !rgb) return;
  std::vector<unsigned char> alt(size_t(count) * size_t(std::max(0, alternate_->GetComponentsCount())));
  TransformBufferToAlternate(packed, count, alt.data());
  alternate_->TransformBufferToRgb(alt.data(), count, intent, rgb);
}

void ColorSpaceSeparation::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) {
  PDFFile& file = *repository.GetPdfFile();
  const auto* array = object ? object->GetDirect<PDFObjectArray>(file) : nullptr;
  // Elements are read by position: 1 the name, 2 the alternate, 3 the tint transform. A shorter
  // array loads as far as it goes, but one with fewer than two elements changes nothing.
  if (!array || array->Count() < 2) return;
  if (const auto* name = array->Get(1)->GetDirect<PDFObjectName>(file)) name_ = name->GetName();
  if (array->Count() >= 3) {
    alternate_ = repository.LoadColorSpaceResource(array->Get(2), nullptr);
    // A Pattern alternate has no colour to give a tint.
    if (!alternate_ || alternate_->GetFamily() == ColorSpaceFamily_Pattern)
      throw Exception("Invalid entry in /Alternative", kSeparationAlternateFailed);
  }
  if (array->Count() >= 4) tint_ = LoadTint(file, array->Get(3));
}

PDFObject* ColorSpaceSeparation::DoSave(Repository& repository, ISaveContext* context) const {
  if (const PDFObjectReference* ref = GetReference()) return ref->Clone();
  // A space without a reference is rebuilt from its fields, which takes both parts; if either is
  // missing or yields no object, the result is null.
  if (!alternate_ || !tint_) return nullptr;
  PDFObject* alternate = alternate_->Save(repository, context);
  if (!alternate) return nullptr;
  PDFObject* tint = tint_->Save(repository.GetPdfFile());
  if (!tint) {
    // The array that would take over the alternate does not exist yet, so it has to be freed here.
    delete alternate;
    return nullptr;
  }
  auto* array = new PDFObjectArray(4);
  array->Add_Opt(new PDFObjectName("Separation"));
  array->Add_Opt(new PDFObjectName(name_.c_str()));
  array->Add_Opt(alternate);
  array->Add_Opt(tint);
  return AddAsIndirect(repository, array);
}

void ColorSpaceSeparation::DoUnload() {
  ColorSpace::DoUnload();
  tint_.reset();
}

// DeviceN

ColorSpaceDeviceN::~ColorSpaceDeviceN() { delete loaded_; }

// One byte per colorant name, so names_ sets the packed size and both arrays must hold at least
// that many entries.
void ColorSpaceDeviceN::PackColor(const float* values, unsigned char* packed) const {
  for (size_t i = 0; i < names_.size(); ++i) packed[i] = Truncate255(values[i]);
}

void ColorSpaceDeviceN::UnpackColor(const unsigned char* packed, float* values) const {
  for (size_t i = 0; i < names_.size(); ++i) values[i] = float(packed[i]) / 255.0f;
}

// The subtype alone is not enough: without a process space the colour still goes through the tint
// function and alternate_.
bool ColorSpaceDeviceN::IsNChannel() const {
  return attributes_ && attributes_->subtype == Attributes::kNChannel && attributes_->process;
}

// Callers size their target buffers from this space, so it must be the same one
// TransformToAlternate writes to.
std::shared_ptr<ColorSpace> ColorSpaceDeviceN::GetAlternate() const {
  return IsNChannel() ? attributes_->process : alternate_;
}

// Finds a colorant's place in the process space by name; the first match wins. With names {Spot,
// Cyan} and process components {Cyan, Magenta, Yellow, Black}, component 1 maps to 0 and component
// 0 to -1.
int ColorSpaceDeviceN::MapNChannelColorantIndex(int component) const {
  if (!IsNChannel() || component < 0 || size_t(component) >= names_.size()) return -1;
  const auto& process = attributes_->processComponents;
  for (size_t p = 0; p < process.size(); ++p)
    if (process[p] == names_[size_t(component)]) return int(p);
  return -1;
}

// Takes one of three routes: the tint function when the space is not NChannel, direct CMYK sums
// when the process space is DeviceCMYK, and sums converted through RGB for another process space.
void ColorSpaceDeviceN::TransformToAlternate(const float* values, float* target) const {
  const std::shared_ptr<ColorSpace> to = GetAlternate();
  if (!to) return;
  const int tn = to->GetComponentsCount();
  const int n = int(names_.size());
  if (!IsNChannel()) {
    if (!EvaluateTint(tint_.get(), values, n, target, tn)) {
      const std::vector<float> initial = to->GetInitialColor();
      std::copy(initial.begin(), initial.begin() + std::min<ptrdiff_t>(ptrdiff_t(initial.size()), tn), target);
    }
    return;
  }
  float cmyk[4] = {0, 0, 0, 0};
  if (to->GetFamily() == ColorSpaceFamily_DeviceCMYK) {
    for (int i = 0; i < n; ++i) {
      const int p = MapNChannelColorantIndex(i);
      if (p >= 0) {
        if (p < 4) cmyk[p] += values[i];
        // A process colorant is finished here even when its index is past the fourth, so it is
        // never also looked up as a spot colour.
        continue;
      }
      auto it = attributes_->colorants.find(names_[size_t(i)]);
      const auto* sep = it != attributes_->colorants.end() ? dynamic_cast<const ColorSpaceSeparation*>(it->second.get())
                                                           : nullptr;
      if (!sep || !sep->GetAlternate()) continue;
      // Only a colorant over four components adds to the four sums.
      std::vector<float> alt = sep->GetAlternate()->GetInitialColor();
      if (alt.size() != 4) continue;
      // The spot's own tint function gives its CMYK amounts. A process cyan of 0.5 plus a spot
      // that yields (0.6, 0.3, 0, 0) sums to (1.1, 0.3, 0, 0), and the clamp below makes that (1,
      // 0.3, 0, 0).
      sep->TransformToAlternate(&values[i], alt.data());
      for (int c = 0; c < 4; ++c) cmyk[c] += alt[size_t(c)];
    }
    for (int c = 0; c < 4 && c < tn; ++c) target[c] = std::clamp(cmyk[c], 0.0f, 1.0f);
    return;
  }
  const ColorSpace& cmykSpace = *ColorSpaceRepository::defaultCmyk;
  for (int i = 0; i < n; ++i) {
    const int p = MapNChannelColorantIndex(i);
    if (p < 0 || p >= tn) continue;
    // Full strength of one process component alone, converted through RGB to find its CMYK
    // amounts. If those are (0, 1, 1, 0), a value of 0.5 adds (0, 0.5, 0.5, 0). Components outside
    // the process space add nothing on this route.
    std::vector<float> unit(size_t(tn), 0.0f);
    unit[size_t(p)] = 1.0f;
    float k[4];
    cmykSpace.TransformFromRgb(to->TransformToRgb(unit.data(), RenderingIntent_Perceptual), RenderingIntent_Perceptual,
                               k);
    for (int c = 0; c < 4; ++c) cmyk[c] += values[i] * k[c];
  }
  // Sums can pass 1 when several components overlap, so they are limited before going back through
  // RGB into the process space.
  for (float& c : cmyk) c = std::clamp(c, 0.0f, 1.0f);
  to->TransformFromRgb(cmykSpace.TransformToRgb(cmyk, RenderingIntent_Perceptual), RenderingIntent_Perceptual, target);
}

uint32_t ColorSpaceDeviceN::TransformToRgb(const float* values, RenderingIntent intent) const {
  const std::shared_ptr<ColorSpace> to = GetAlternate();
  if (!to) return 0xFF000000u;
  std::vector<float> target = to->GetInitialColor();
  TransformToAlternate(values, target.data());
  return ToRgbThrough(*to, target, intent);
}

void ColorSpaceDeviceN::TransformBufferToAlternate(const unsigned char* packed, int count,
                                                   unsigned char* target) const {
  const std::shared_ptr<ColorSpace> to = GetAlternate();
  if (!to || count <= 0 || !packed || !target) return;
  const size_t n = names_.size(), tn = size_t(std::max(0, to->GetComponentsCount()));
  // Input and output strides differ: with two names and a four-component target, sample 3 is read
  // at byte 6 and written at byte 12.
  std::vector<float> values(std::max<size_t>(n, 1));
  for (int i = 0; i < count; ++i) {
    UnpackColor(packed + size_t(i) * n, values.data());
    std::vector<float> t = to->GetInitialColor();
    TransformToAlternate(values.data(), t.data());
    to->PackColor(t.data(), target + size_t(i) * tn);
  }
}

void ColorSpaceDeviceN::TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                                             unsigned char* rgb) const {
  const std::shared_ptr<ColorSpace> to = GetAlternate();
  if (!to || count <= 0 || !rgb) return;
  std::vector<unsigned char> t(size_t(count) * size_t(std::max(0, to->GetComponentsCount())));
  TransformBufferToAlternate(packed, count, t.data());
  to->TransformBufferToRgb(t.data(), count, intent, rgb);
}

void ColorSpaceDeviceN::LoadAttributes(const PDFObject* object, Repository& repository) {
  if (!object) return;
  // Set before the dictionary check, so a value of another kind leaves attributes without a
  // process space, and IsNChannel stays false.
  attributes_ = std::make_shared<Attributes>();
  PDFFile& file = *repository.GetPdfFile();
  const auto* dict = object->GetDirect<PDFObjectDict>(file);
  if (!dict) return;
  if (const auto* subtype = dict->FindDirectP<PDFObjectName>(file, "Subtype"))
    if (subtype->GetName() == "NChannel") attributes_->subtype = Attributes::kNChannel;
  if (const auto* colorants = dict->FindDirectP<PDFObjectDict>(file, "Colorants")) {
    size_t loaded = 0;
    for (const auto& [name, value] : colorants->Entries()) {
      // Counts entries tried, not spaces loaded, so entries that fail to load also use up the
      // limit.
      if (++loaded > kMaxColorants) break;
      if (auto cs = repository.LoadColorSpaceResource(value, nullptr)) attributes_->colorants[name] = cs;
    }
  }
  if (const auto* process = dict->FindDirectP<PDFObjectDict>(file, "Process")) {
    if (const PDFObject* cs = process->Find("ColorSpace"))
      attributes_->process = repository.LoadColorSpaceResource(cs, nullptr);
    if (const auto* components = process->FindDirectP<PDFObjectArray>(file, "Components"))
      for (size_t i = 0; i < components->Count() && i < kMaxColorants; ++i)
        if (const auto* name = components->Get(i)->GetDirect<PDFObjectName>(file))
          attributes_->processComponents.push_back(name->GetName());
  }
}

void ColorSpaceDeviceN::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) {
  PDFFile& file = *repository.GetPdfFile();
  const auto* array = object ? object->GetDirect<PDFObjectArray>(file) : nullptr;
  if (!array || array->Count() < 2) return;
  const auto* names = array->Get(1)->GetDirect<PDFObjectArray>(file);
  // Bad colorant names fail the load, since their number fixes the component count and the packed
  // layout.
  if (!names || names->Count() == 0) throw Exception("Invalid DeviceN colorants", 0);
  if (names->Count() > kMaxColorants) throw Exception("Too many DeviceN colorants", 0);
  names_.clear();
  for (size_t i = 0; i < names->Count(); ++i) {
    const auto* name = names->Get(i)->GetDirect<PDFObjectName>(file);
    if (!name) throw Exception("Invalid DeviceN colorants", 0);
    names_.push_back(name->GetName());
  }
  if (array->Count() >= 3) alternate_ = repository.LoadColorSpaceResource(array->Get(2), nullptr);
  // Unlike Separation, a Pattern alternate is dropped rather than rejected. GetAlternate is then
  // null unless the NChannel route applies, and the transforms return early.
  if (alternate_ && alternate_->GetFamily() == ColorSpaceFamily_Pattern) alternate_.reset();
  if (array->Count() >= 4) tint_ = LoadTint(file, array->Get(3));
  if (array->Count() >= 5) LoadAttributes(array->Get(4), repository);
  // The copy is owned here and replaced last, so a load that throws earlier keeps the previous
  // one.
  delete loaded_;
  loaded_ = array->Clone();
}

// Nothing is rebuilt from names_, tint_ or the attributes, so a change made to those fields alone
// would not reach the saved object.
PDFObject* ColorSpaceDeviceN::DoSave(Repository&, ISaveContext*) const {
  if (const PDFObjectReference* ref = GetReference()) return ref->Clone();
  // Without a reference: a copy of the array it was loaded from.
  return loaded_ ? loaded_->Clone() : nullptr;
}

// loaded_ is kept until the next load or destruction, so DoSave can still return a copy after
// unloading.
void ColorSpaceDeviceN::DoUnload() {
  ColorSpace::DoUnload();
  alternate_.reset();
  tint_.reset();
  attributes_.reset();
  names_.clear();
}

}  // namespace Core
