/*
 * Converts single colours and sample rows between each colour space and RGB, and reads and writes
 * the spaces as PDF objects. A colour's floats are packed into one byte per component, re-encoded
 * where the ICC layout differs, and run through a transform that is cached per rendering intent;
 * the way from RGB runs the same steps backwards. DoLoad reads parameters over the existing
 * defaults, DoSave reuses an earlier reference where there is one, and DoUnload drops transforms
 * and other derived data. The base transforms have the default RGB profile at one end, so the
 * device defaults should be in place before the first conversion.
 */
#include "resources/ColorSpace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "file/SaveContext.h"
#include "logger/Logger.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"
#include "util/Exception.h"

namespace Core {

namespace {

const PDFObject* Resolve(PDFFile& file, const PDFObject* o) { return o ? o->GetDirectObj(file) : nullptr; }

// Decoded stream data; a stream that does not decode fails the space's load
// like any other malformed entry.
ByteString StreamData(PDFFile& file, const PDFObject* stream, const char* what) {
  try {
    // The cast to a stream is unchecked: callers must have tested the type. Any std::exception is
    // rethrown as Exception with the caller's text in front.
    return const_cast<PDFObjectStream*>(static_cast<const PDFObjectStream*>(stream))->GetData(file);
  } catch (const std::exception& e) {
    throw Exception(std::string(what) + ": " + e.what(), 0);
  }
}

// A number (integer or real) after resolving; NaN and infinities do not count.
bool ReadNumber(PDFFile& file, const PDFObject* o, float* out) {
  const auto* n = o ? o->GetDirect<PDFObjectNumber>(file) : nullptr;
  if (!n) return false;
  const float v = n->GetReal();
  if (!std::isfinite(v)) return false;
  *out = v;
  return true;
}

// The first count elements of an array entry, all numbers; false (and nothing
// written) when the entry is missing, short or holds a non-number.
bool ReadNumbers(PDFFile& file, const PDFObjectDict& dict, const char* key, float* out, size_t count) {
  const auto* a = dict.FindDirectP<PDFObjectArray>(file, key);
  if (!a || a->Count() < count) return false;
  // Values are gathered here first so that a bad third number cannot leave the first two written
  // over the caller's defaults. Surplus elements are ignored.
  std::vector<float> values(count);
  for (size_t i = 0; i < count; ++i)
    if (!ReadNumber(file, a->Get(i), &values[i])) return false;
  std::copy(values.begin(), values.end(), out);
  return true;
}

void ReadPoint(PDFFile& file, const PDFObjectDict& dict, const char* key, CieXYZ* p) {
  // A missing or malformed point leaves *p as it was, so the member's default stands.
  float v[3];
  if (ReadNumbers(file, dict, key, v, 3)) *p = {v[0], v[1], v[2]};
}

// The dictionary that is the second element of a Cal or Lab array.
const PDFObjectDict* SecondDict(PDFFile& file, const PDFObject* object) {
  // Null for a missing object, a bare name or a one-element array. The Cal and Lab loaders then
  // keep their defaults instead of failing.
  const auto* array = object ? object->GetDirect<PDFObjectArray>(file) : nullptr;
  if (!array || array->Count() < 2) return nullptr;
  return array->Get(1)->GetDirect<PDFObjectDict>(file);
}

// The new array belongs to the caller, which hands it on to a dictionary with Put_Opt.
PDFObjectArray* RealArray(const float* v, size_t n) {
  auto* a = new PDFObjectArray(n);
  for (size_t i = 0; i < n; ++i) a->Add_Opt(new PDFObjectReal(v[i]));
  return a;
}
PDFObjectArray* PointArray(const CieXYZ& p) {
  const float v[3] = {p.X, p.Y, p.Z};
  return RealArray(v, 3);
}

unsigned char Truncate255(float t) {
  // Callers keep components inside their range; a value outside still never
  // wraps around.
  const float v = t * 255.0f;
  // Written as a negated comparison so that NaN also gives 0. Fractions are cut, not rounded: 0.5
  // gives 127.5 and is stored as 127.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<unsigned char>(v);
}

uint32_t PackRgb(const unsigned char* rgb) {
  // The top byte is always 0xFF: the bytes 255, 128, 0 give 0xFFFF8000.
  return 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
}

// The value nearest to zero within the range: -1 to 1 gives 0, 0.2 to 1 gives 0.2, and -5 to -2
// gives -2.
float BringIntoRange(float lo, float hi) { return std::max(lo, std::min(0.0f, hi)); }

}  // namespace

// Transform caches

std::shared_ptr<IccTransform> ColorSpace::TransformCache::Get(RenderingIntent intent) const {
  // Readers share the lock, so cached lookups do not block one another. The returned shared_ptr
  // keeps the transform alive even if Clear runs meanwhile.
  std::shared_lock<std::shared_mutex> lock(mutex_);
  auto it = transforms_.find(intent);
  return it == transforms_.end() ? nullptr : it->second;
}

void ColorSpace::TransformCache::Insert(RenderingIntent intent, std::shared_ptr<IccTransform> transform) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  transforms_[intent] = std::move(transform);
}

void ColorSpace::TransformCache::Clear() {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  transforms_.clear();
}

// ICC path of the base class

void ColorSpace::DoUnload() {
  // Subclasses that override this call it as well; otherwise transforms made from the dropped
  // profile would stay in use.
  toRgb_.Clear();
  fromRgb_.Clear();
}

std::shared_ptr<IccTransform> ColorSpace::CreateToRgbTransform(RenderingIntent intent) const {
  // The sample format must match the profile's channel count, since the transform steps through
  // raw bytes by it. Overrides of this method replace only how the transform is made; caching
  // stays in ToRgbTransform.
  return std::make_shared<IccTransform>(GetProfile(), IccTransform::Format{GetComponentsCount(), 0, false},
                                        ColorSpaceDeviceRgb::DefaultRgbProfile(), IccTransform::Format{3, 0, false},
                                        intent);
}

std::shared_ptr<IccTransform> ColorSpace::CreateFromRgbTransform(RenderingIntent intent) const {
  return std::make_shared<IccTransform>(ColorSpaceDeviceRgb::DefaultRgbProfile(), IccTransform::Format{3, 0, false},
                                        GetProfile(), IccTransform::Format{GetComponentsCount(), 0, false}, intent);
}

std::shared_ptr<IccTransform> ColorSpace::ToRgbTransform(RenderingIntent intent) const {
  // The maker is a virtual call, so the cache holds whatever the actual space builds: a gray
  // table, a shared calibrated transform or a fallback's transform.
  return toRgb_.GetOrMake(intent, [&] { return CreateToRgbTransform(intent); });
}

std::shared_ptr<IccTransform> ColorSpace::FromRgbTransform(RenderingIntent intent) const {
  return fromRgb_.GetOrMake(intent, [&] { return CreateFromRgbTransform(intent); });
}

void ColorSpace::PackedToIcc(const unsigned char* packed, int count, unsigned char* icc) const {
  // By default the packed and the ICC layouts are the same bytes. Lab overrides both directions.
  std::memcpy(icc, packed, size_t(count) * size_t(GetComponentsCount()));
}

void ColorSpace::IccToPacked(const unsigned char* icc, int count, unsigned char* packed) const {
  std::memcpy(packed, icc, size_t(count) * size_t(GetComponentsCount()));
}

void ColorSpace::TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                                      unsigned char* rgb) const {
  if (count <= 0 || !rgb) return;
  const std::shared_ptr<IccTransform> t = ToRgbTransform(intent);
  // With a null input the encoding step is skipped, because it would read the samples.
  if (NeedsIccEncoding() && packed) {
    std::vector<unsigned char> icc(size_t(count) * size_t(GetComponentsCount()));
    PackedToIcc(packed, count, icc.data());
    t->ApplyTransform(icc.data(), rgb, count);
  } else {
    t->ApplyTransform(packed, rgb, count);
  }
}

void ColorSpace::TransformBufferFromRgb(const unsigned char* rgb, int count, RenderingIntent intent,
                                        unsigned char* packed) const {
  if (count <= 0 || !packed) return;
  const std::shared_ptr<IccTransform> t = FromRgbTransform(intent);
  if (NeedsIccEncoding()) {
    // The transform writes ICC-encoded samples, so they go to a scratch row and are repacked from
    // there into the caller's buffer.
    std::vector<unsigned char> icc(size_t(count) * size_t(GetComponentsCount()));
    t->ApplyTransform(rgb, icc.data(), count);
    IccToPacked(icc.data(), count, packed);
  } else {
    t->ApplyTransform(rgb, packed, count);
  }
}

uint32_t ColorSpace::TransformToRgb(const float* values, RenderingIntent intent) const {
  // At least one byte, so packed.data() points at real storage even for a space that reports no
  // components.
  std::vector<unsigned char> packed(size_t(std::max(1, GetComponentsCount())));
  PackColor(values, packed.data());
  unsigned char rgb[3];
  TransformBufferToRgb(packed.data(), 1, intent, rgb);
  return PackRgb(rgb);
}

void ColorSpace::TransformFromRgb(uint32_t value, RenderingIntent intent, float* values) const {
  // The casts keep the low eight bits of each shift, which drops the top byte of value.
  const unsigned char rgb[3] = {static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 8),
                                static_cast<unsigned char>(value)};
  std::vector<unsigned char> packed(size_t(std::max(1, GetComponentsCount())));
  TransformBufferFromRgb(rgb, 1, intent, packed.data());
  UnpackColor(packed.data(), values);
}

// Hands object to the file and remembers its reference, so that a later DoSave of the same space
// clones that reference rather than writing a second object. The returned clone belongs to the
// caller; null means the file gave no reference.
PDFObject* ColorSpace::AddAsIndirect(Repository& repository, PDFObject* object) const {
  std::shared_ptr<PDFObjectReference> ref = repository.GetPdfFile()->AddIndirectObject(object);
  if (!ref) return nullptr;
  SetReference(ref.get());
  return ref->Clone();
}

// Unit-range packing

namespace {
// A device space's components into a buffer of exactly their count (the
// virtual PackColor's count is unknown where the buffer is sized).
template <size_t N>
void PackUnitRange(const float* values, unsigned char (&packed)[N]) {
  // N comes from the array's type, so the loop cannot run past the buffer. The caller must supply
  // N values.
  for (size_t i = 0; i < N; ++i) packed[i] = Truncate255(values[i]);
}
}  // namespace

void ColorSpaceUnitRange::PackColor(const float* values, unsigned char* packed) const {
  for (int i = 0, n = GetComponentsCount(); i < n; ++i) packed[i] = Truncate255(values[i]);
}

void ColorSpaceUnitRange::UnpackColor(const unsigned char* packed, float* values) const {
  // The inverse scale of PackColor: byte 51 gives 0.2.
  for (int i = 0, n = GetComponentsCount(); i < n; ++i) values[i] = float(packed[i]) / 255.0f;
}

// Device spaces

MadeAtFirstUse<IccProfile> ColorSpaceDeviceGray::m_DefaultGrayProfile;
// Stands in for the transform from the default gray to the default RGB profile, so it is only
// right for the pair it was made from.
MadeAtFirstUse<const GrayToRgbTable> ColorSpaceDeviceGray::m_DefaultGrayTable;
MadeAtFirstUse<IccProfile> ColorSpaceDeviceRgb::m_DefaultRgbProfile;
MadeAtFirstUse<IccProfile> ColorSpaceDeviceCmyk::m_DefaultCmykProfile;

void ColorSpaceDeviceGray::SetDefaultGrayProfile(std::shared_ptr<IccProfile> profile) {
  m_DefaultGrayProfile.Set(std::move(profile));
  // The table belongs to the previous gray profile. All four setters of the gray and RGB defaults
  // drop it, so a table must be set after both profiles.
  m_DefaultGrayTable.Set(nullptr);
}
void ColorSpaceDeviceGray::SetDefaultGrayProfileMaker(std::shared_ptr<IccProfile> (*make)()) {
  m_DefaultGrayProfile.SetMaker(make);
  m_DefaultGrayTable.Set(nullptr);
}
void ColorSpaceDeviceGray::SetDefaultGrayTable(std::shared_ptr<const GrayToRgbTable> table) {
  m_DefaultGrayTable.Set(std::move(table));
}
void ColorSpaceDeviceGray::SetDefaultGrayTableMaker(std::shared_ptr<const GrayToRgbTable> (*make)()) {
  m_DefaultGrayTable.SetMaker(make);
}
std::shared_ptr<IccTransform> ColorSpaceDeviceGray::CreateToRgbTransform(RenderingIntent intent) const {
  std::shared_ptr<const GrayToRgbTable> table = m_DefaultGrayTable.Get();
  // The table may lack levels for this intent; then the transform is built from the profiles.
  if (table && table->Levels(intent)) return std::make_shared<IccTransform>(std::move(table), intent);
  return ColorSpace::CreateToRgbTransform(intent);
}
std::shared_ptr<IccProfile> ColorSpaceDeviceGray::DefaultGrayProfile() { return m_DefaultGrayProfile.Get(); }
void ColorSpaceDeviceRgb::SetDefaultRgbProfile(std::shared_ptr<IccProfile> profile) {
  // The gray table ends in the default RGB profile, so a new RGB profile makes it stale too.
  ColorSpaceDeviceGray::SetDefaultGrayTable(nullptr);
  m_DefaultRgbProfile.Set(std::move(profile));
}
void ColorSpaceDeviceRgb::SetDefaultRgbProfileMaker(std::shared_ptr<IccProfile> (*make)()) {
  ColorSpaceDeviceGray::SetDefaultGrayTable(nullptr);
  m_DefaultRgbProfile.SetMaker(make);
}
std::shared_ptr<IccProfile> ColorSpaceDeviceRgb::DefaultRgbProfile() { return m_DefaultRgbProfile.Get(); }
void ColorSpaceDeviceCmyk::SetDefaultCmykProfile(std::shared_ptr<IccProfile> profile) {
  m_DefaultCmykProfile.Set(std::move(profile));
}
void ColorSpaceDeviceCmyk::SetDefaultCmykProfileMaker(std::shared_ptr<IccProfile> (*make)()) {
  m_DefaultCmykProfile.SetMaker(make);
}
std::shared_ptr<IccProfile> ColorSpaceDeviceCmyk::DefaultCmykProfile() { return m_DefaultCmykProfile.Get(); }

PDFObject* ColorSpaceDeviceGray::DoSave(Repository&, ISaveContext*) const { return new PDFObjectName("DeviceGray"); }
PDFObject* ColorSpaceDeviceRgb::DoSave(Repository&, ISaveContext*) const { return new PDFObjectName("DeviceRGB"); }
PDFObject* ColorSpaceDeviceCmyk::DoSave(Repository&, ISaveContext*) const { return new PDFObjectName("DeviceCMYK"); }

void ColorSpaceDeviceGray::TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                                                unsigned char* rgb) const {
  if (count <= 0 || !packed || !rgb) return;
  // Without a valid transform each gray level is copied to red, green and blue.
  if (ToRgbTransform(intent)->IsValid()) return ColorSpace::TransformBufferToRgb(packed, count, intent, rgb);
  // Backwards, so that an output buffer starting at the input stays right.
  for (int i = count - 1; i >= 0; --i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = packed[i];
}

void ColorSpaceDeviceGray::TransformBufferFromRgb(const unsigned char* rgb, int count, RenderingIntent intent,
                                                  unsigned char* packed) const {
  if (count <= 0 || !packed || !rgb) return;
  if (FromRgbTransform(intent)->IsValid()) return ColorSpace::TransformBufferFromRgb(rgb, count, intent, packed);
  for (int i = 0; i < count; ++i) {
    // Weighted brightness in hundredths, with 50 added to round to nearest. Pure red gives (7650 +
    // 50) / 100 = 77, and white gives 255.
    const int level = (30 * rgb[3 * i] + 59 * rgb[3 * i + 1] + 11 * rgb[3 * i + 2] + 50) / 100;
    packed[i] = static_cast<unsigned char>(std::min(255, level));
  }
}

// Device RGB is itself the target of the conversions, so the values are only packed; neither a
// profile nor the intent plays a part.
uint32_t ColorSpaceDeviceRgb::TransformToRgb(const float* values, RenderingIntent) const {
  unsigned char rgb[3];
  PackUnitRange(values, rgb);
  return PackRgb(rgb);
}

void ColorSpaceDeviceRgb::TransformFromRgb(uint32_t value, RenderingIntent, float* values) const {
  const unsigned char rgb[3] = {static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 8),
                                static_cast<unsigned char>(value)};
  UnpackColor(rgb, values);
}

void ColorSpaceDeviceRgb::TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent,
                                               unsigned char* rgb) const {
  // memmove rather than memcpy, since input and output may be the same or overlapping buffers.
  if (count > 0 && packed && rgb) std::memmove(rgb, packed, size_t(count) * 3);
}

void ColorSpaceDeviceRgb::TransformBufferFromRgb(const unsigned char* rgb, int count, RenderingIntent,
                                                 unsigned char* packed) const {
  if (count > 0 && packed && rgb) std::memmove(packed, rgb, size_t(count) * 3);
}

// Asked again at each conversion, as the default profile can be replaced at any time. It decides
// between the ICC path and plain arithmetic in the methods below.
bool ColorSpaceDeviceCmyk::HasProfile() const {
  const std::shared_ptr<IccProfile> p = DefaultCmykProfile();
  return p && p->IsValid();
}

uint32_t ColorSpaceDeviceCmyk::TransformToRgb(const float* values, RenderingIntent intent) const {
  if (HasProfile()) return ColorSpace::TransformToRgb(values, intent);
  // Without a profile a single colour needs no heap buffer: four bytes on the stack go through the
  // arithmetic branch of TransformBufferToRgb.
  unsigned char packed[4], rgb[3];
  PackUnitRange(values, packed);
  TransformBufferToRgb(packed, 1, intent, rgb);
  return PackRgb(rgb);
}

void ColorSpaceDeviceCmyk::TransformFromRgb(uint32_t value, RenderingIntent intent, float* values) const {
  // The base version calls the virtual TransformBufferFromRgb, which makes the choice between
  // profile and arithmetic.
  ColorSpace::TransformFromRgb(value, intent, values);
}

void ColorSpaceDeviceCmyk::TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                                                unsigned char* rgb) const {
  if (HasProfile()) return ColorSpace::TransformBufferToRgb(packed, count, intent, rgb);
  if (count <= 0 || !packed || !rgb) return;
  for (int i = 0; i < count; ++i) {
    // Black is added to each ink and the sum is capped before it is subtracted. Cyan 100 with
    // black 50 gives red 105; cyan 100 with black 200 would pass 255 and gives 0.
    const int k = packed[4 * i + 3];
    for (int c = 0; c < 3; ++c)
      rgb[3 * i + c] = static_cast<unsigned char>(255 - std::min(255, packed[4 * i + c] + k));
  }
}

void ColorSpaceDeviceCmyk::TransformBufferFromRgb(const unsigned char* rgb, int count, RenderingIntent intent,
                                                  unsigned char* packed) const {
  if (HasProfile()) return ColorSpace::TransformBufferFromRgb(rgb, count, intent, packed);
  if (count <= 0 || !packed || !rgb) return;
  // The complement's inverse: the gray part goes to K.
  for (int i = 0; i < count; ++i) {
    const int c = 255 - rgb[3 * i], m = 255 - rgb[3 * i + 1], y = 255 - rgb[3 * i + 2];
    // The ink common to all three moves to black. RGB 200, 100, 50 has complements 55, 155, 205,
    // so k is 55 and the result is 0, 100, 150, 55. The arithmetic in TransformBufferToRgb turns
    // that back into 200, 100, 50.
    const int k = std::min({c, m, y});
    packed[4 * i] = static_cast<unsigned char>(c - k);
    packed[4 * i + 1] = static_cast<unsigned char>(m - k);
    packed[4 * i + 2] = static_cast<unsigned char>(y - k);
    packed[4 * i + 3] = static_cast<unsigned char>(k);
  }
}

// CalGray

void ColorSpaceCieGray::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) {
  PDFFile& file = *repository.GetPdfFile();
  // Each entry is optional on its own: a bad Gamma does not keep the white point from being read.
  if (const PDFObjectDict* dict = SecondDict(file, object)) {
    float g;
    if (ReadNumber(file, dict->Find("Gamma"), &g)) gamma_ = g;
    ReadPoint(file, *dict, "WhitePoint", &white_);
    ReadPoint(file, *dict, "BlackPoint", &black_);
  }
  // Has to come after the reads, since the profile is made from the values as they stand now.
  profile_ = IccProfile::CreateCieGrayProfile(white_, black_, gamma_);
}

PDFObject* ColorSpaceCieGray::DoSave(Repository& repository, ISaveContext*) const {
  // A space that already has an indirect object is written as a reference to it. Only a space
  // without one gets a new dictionary, which AddAsIndirect then registers.
  if (const PDFObjectReference* ref = GetReference()) return ref->Clone();
  auto* dict = new PDFObjectDict();
  dict->Put_Opt("Gamma", new PDFObjectReal(gamma_));
  dict->Put_Opt("WhitePoint", PointArray(white_));
  dict->Put_Opt("BlackPoint", PointArray(black_));
  auto* array = new PDFObjectArray(2);
  array->Add_Opt(new PDFObjectName("CalGray"));
  array->Add_Opt(dict);
  return AddAsIndirect(repository, array);
}

void ColorSpaceCieGray::DoUnload() {
  ColorSpace::DoUnload();
  // DoLoad builds this profile, so a reload brings it back. CalRGB differs: its GetProfile
  // rebuilds on demand.
  profile_.reset();
}

// CalRGB

void ColorSpaceCieRgb::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) {
  PDFFile& file = *repository.GetPdfFile();
  if (const PDFObjectDict* dict = SecondDict(file, object)) {
    ReadNumbers(file, *dict, "Gamma", gamma_, 3);
    float m[9];
    // The nine numbers are the XYZ values of red, then green, then blue. DoSave flattens the
    // matrix in the same order, and the two must stay in step.
    if (ReadNumbers(file, *dict, "Matrix", m, 9))
      matrix_ = {{m[0], m[1], m[2]}, {m[3], m[4], m[5]}, {m[6], m[7], m[8]}};
    ReadPoint(file, *dict, "WhitePoint", &white_);
    ReadPoint(file, *dict, "BlackPoint", &black_);
  }
  // Both objects derive from the parameters just read. They are dropped here and rebuilt at the
  // next use.
  std::lock_guard<std::mutex> lock(profileMutex_);
  profile_.reset();
  direct_.reset();
}

std::shared_ptr<IccProfile> ColorSpaceCieRgb::GetProfile() const {
  // The lock makes concurrent first callers share one profile instead of each building their own.
  std::lock_guard<std::mutex> lock(profileMutex_);
  if (!profile_) profile_ = IccProfile::CreateCieRgbProfile(white_, black_, gamma_[0], gamma_[1], gamma_[2], matrix_);
  return profile_;
}

std::shared_ptr<IccTransform> ColorSpaceCieRgb::CreateToRgbTransform(RenderingIntent intent) const {
  // These three intents share a single transform, made once for the relative colorimetric one. Any
  // other intent takes the general ICC path.
  const bool linksAlike = intent == RenderingIntent_RelativeColorimetric || intent == RenderingIntent_Perceptual ||
                          intent == RenderingIntent_Saturation;
  if (linksAlike) {
    // The lock must end with this block: the base method called below uses GetProfile, which locks
    // the same non-recursive mutex and would deadlock.
    std::lock_guard<std::mutex> lock(profileMutex_);
    if (!direct_)
      direct_ = IccTransform::CreateFromCalibratedRgb(white_, gamma_, matrix_, ColorSpaceDeviceRgb::DefaultRgbProfile(),
                                                      RenderingIntent_RelativeColorimetric);
    // When no direct transform could be made, the general path through the profile is used
    // instead.
    if (direct_) return direct_;
  }
  return ColorSpace::CreateToRgbTransform(intent);
}

PDFObject* ColorSpaceCieRgb::DoSave(Repository& repository, ISaveContext*) const {
  if (const PDFObjectReference* ref = GetReference()) return ref->Clone();
  auto* dict = new PDFObjectDict();
  dict->Put_Opt("Gamma", RealArray(gamma_, 3));
  dict->Put_Opt("WhitePoint", PointArray(white_));
  dict->Put_Opt("BlackPoint", PointArray(black_));
  const float m[9] = {matrix_.red.X,   matrix_.red.Y,   matrix_.red.Z,  matrix_.green.X, matrix_.green.Y,
                      matrix_.green.Z, matrix_.blue.X, matrix_.blue.Y, matrix_.blue.Z};
  dict->Put_Opt("Matrix", RealArray(m, 9));
  auto* array = new PDFObjectArray(2);
  array->Add_Opt(new PDFObjectName("CalRGB"));
  array->Add_Opt(dict);
  return AddAsIndirect(repository, array);
}

void ColorSpaceCieRgb::DoUnload() {
  ColorSpace::DoUnload();
  std::lock_guard<std::mutex> lock(profileMutex_);
  profile_.reset();
  direct_.reset();
}

// Lab

float ColorSpaceCieLab::GetComponentMin(int i) const { return i == 0 ? 0.0f : range_[i == 1 ? 0 : 2]; }
// range_ holds a's minimum and maximum, then b's. Component 0 is lightness with the fixed range 0
// to 100.
float ColorSpaceCieLab::GetComponentMax(int i) const { return i == 0 ? 100.0f : range_[i == 1 ? 1 : 3]; }

std::vector<float> ColorSpaceCieLab::GetInitialColor() const {
  return {0.0f, BringIntoRange(range_[0], range_[1]), BringIntoRange(range_[2], range_[3])};
}

void ColorSpaceCieLab::PackColor(const float* v, unsigned char* packed) const {
  packed[0] = Truncate255(v[0] / 100.0f);
  // Each axis is scaled by its own range: with -100 to 100, an a of 0 becomes 127.5 and is stored
  // as 127. A range of zero width would divide by zero, so it packs as 0.
  const float da = range_[1] - range_[0], db = range_[3] - range_[2];
  packed[1] = da != 0.0f ? Truncate255((v[1] - range_[0]) / da) : 0;
  packed[2] = db != 0.0f ? Truncate255((v[2] - range_[2]) / db) : 0;
}

void ColorSpaceCieLab::UnpackColor(const unsigned char* packed, float* v) const {
  v[0] = float(packed[0]) / 255.0f * 100.0f;
  // Maps the byte back onto the range: 127 in -100 to 100 gives about -0.39, so the cut made while
  // packing shows up as a small shift.
  v[1] = range_[0] + (range_[1] - range_[0]) * float(packed[1]) / 255.0f;
  v[2] = range_[2] + (range_[3] - range_[2]) * float(packed[2]) / 255.0f;
}

// Packed bytes are spread over the space's own Range, while ICC's 8-bit Lab stores a and b with a
// fixed offset of 128. With -100 to 100, packed byte 255 means a = 100 and becomes 228. Lightness
// uses the full byte in both layouts.
void ColorSpaceCieLab::PackedToIcc(const unsigned char* packed, int count, unsigned char* icc) const {
  for (int i = 0; i < count; ++i) {
    float v[3];
    UnpackColor(packed + 3 * i, v);
    icc[3 * i] = static_cast<unsigned char>(std::lround(std::clamp(v[0] * 255.0f / 100.0f, 0.0f, 255.0f)));
    icc[3 * i + 1] = static_cast<unsigned char>(std::lround(std::clamp(v[1] + 128.0f, 0.0f, 255.0f)));
    icc[3 * i + 2] = static_cast<unsigned char>(std::lround(std::clamp(v[2] + 128.0f, 0.0f, 255.0f)));
  }
}

void ColorSpaceCieLab::IccToPacked(const unsigned char* icc, int count, unsigned char* packed) const {
  for (int i = 0; i < count; ++i) {
    float v[3] = {float(icc[3 * i]) * 100.0f / 255.0f, float(icc[3 * i + 1]) - 128.0f, float(icc[3 * i + 2]) - 128.0f};
    // The profile can return a and b outside this space's Range. The std::max keeps the upper
    // bound from falling below the lower one, which std::clamp does not allow.
    v[1] = std::clamp(v[1], range_[0], std::max(range_[0], range_[1]));
    v[2] = std::clamp(v[2], range_[2], std::max(range_[2], range_[3]));
    PackColor(v, packed + 3 * i);
  }
}

void ColorSpaceCieLab::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) {
  PDFFile& file = *repository.GetPdfFile();
  if (const PDFObjectDict* dict = SecondDict(file, object)) {
    // All four numbers or none: a short or damaged Range keeps both axes at their former limits.
    ReadNumbers(file, *dict, "Range", range_, 4);
    ReadPoint(file, *dict, "WhitePoint", &white_);
    ReadPoint(file, *dict, "BlackPoint", &black_);
  }
  profile_ = IccProfile::CreateCieLabProfile(white_, black_);
}

PDFObject* ColorSpaceCieLab::DoSave(Repository& repository, ISaveContext*) const {
  if (const PDFObjectReference* ref = GetReference()) return ref->Clone();
  auto* dict = new PDFObjectDict();
  // Range and BlackPoint are left out when they equal the PDF defaults, -100 to 100 and zero.
  // WhitePoint is required and always written.
  if (range_[0] != -100.0f || range_[1] != 100.0f || range_[2] != -100.0f || range_[3] != 100.0f)
    dict->Put_Opt("Range", RealArray(range_, 4));
  dict->Put_Opt("WhitePoint", PointArray(white_));
  if (black_.X != 0.0f || black_.Y != 0.0f || black_.Z != 0.0f) dict->Put_Opt("BlackPoint", PointArray(black_));
  auto* array = new PDFObjectArray(2);
  array->Add_Opt(new PDFObjectName("Lab"));
  array->Add_Opt(dict);
  return AddAsIndirect(repository, array);
}

void ColorSpaceCieLab::DoUnload() {
  ColorSpace::DoUnload();
  profile_.reset();
}

// ICCBased

ColorSpaceIccBased::~ColorSpaceIccBased() { delete source_; }

float ColorSpaceIccBased::GetComponentMin(int i) const {
  // An index without a stored range reads as 0 to 1, which also holds after DoUnload has emptied
  // the list.
  return i >= 0 && size_t(i) < ranges_.size() ? ranges_[size_t(i)].min : 0.0f;
}
float ColorSpaceIccBased::GetComponentMax(int i) const {
  return i >= 0 && size_t(i) < ranges_.size() ? ranges_[size_t(i)].max : 1.0f;
}

std::vector<float> ColorSpaceIccBased::GetInitialColor() const {
  std::vector<float> c(n_ > 0 ? size_t(n_) : 0u);
  for (int i = 0; i < n_; ++i) c[size_t(i)] = BringIntoRange(GetComponentMin(i), GetComponentMax(i));
  return c;
}

void ColorSpaceIccBased::PackColor(const float* v, unsigned char* packed) const {
  for (int i = 0; i < n_; ++i) {
    const float lo = GetComponentMin(i), hi = GetComponentMax(i);
    // The two tests leave only lo < v < hi for the division, so its divisor is above zero even
    // when the range is empty. NaN fails the first comparison and packs as 0. In a range of -1 to
    // 1, the value 0 packs as 127.
    if (!(v[i] > lo))
      packed[i] = 0;
    else if (v[i] >= hi)
      packed[i] = 255;
    else
      packed[i] = Truncate255((v[i] - lo) / (hi - lo));
  }
}

void ColorSpaceIccBased::UnpackColor(const unsigned char* packed, float* v) const {
  for (int i = 0; i < n_; ++i) {
    const float lo = GetComponentMin(i), hi = GetComponentMax(i);
    v[i] = lo + (hi - lo) * float(packed[i]) / 255.0f;
  }
}

namespace {
// The alternate interprets the samples only when it reads N of them itself
// through a profile; anything else would make Little CMS read the wrong
// number of bytes.
bool UsableAlternate(const std::shared_ptr<ColorSpace>& alternate, int n) {
  return alternate && alternate->GetComponentsCount() == n && alternate->GetProfile();
}

// The device space of n components, or null.
std::shared_ptr<ColorSpace> DeviceSpaceOf(int n) {
  switch (n) {
    case 1: return ColorSpaceRepository::defaultGray;
    case 3: return ColorSpaceRepository::defaultRgb;
    case 4: return ColorSpaceRepository::defaultCmyk;
    default: return nullptr;
  }
}
}  // namespace

// Where the embedded profile cannot convert: the alternate, else (an
// alternate of another number of components) the device space of N
// components.
std::shared_ptr<ColorSpace> ColorSpaceIccBased::Fallback() const {
  if (UsableAlternate(alternate_, n_)) return alternate_;
  std::shared_ptr<ColorSpace> device = DeviceSpaceOf(n_);
  // The device space has to pass the same test, because its default profile may not be set.
  return UsableAlternate(device, n_) ? device : nullptr;
}

std::shared_ptr<IccTransform> ColorSpaceIccBased::CreateToRgbTransform(RenderingIntent intent) const {
  // The embedded profile gets the first try. A fallback's transform is cached in this space, since
  // ToRgbTransform calls this method. With no fallback the invalid transform is returned as it is,
  // not null.
  std::shared_ptr<IccTransform> own = ColorSpace::CreateToRgbTransform(intent);
  if (own && own->IsValid()) return own;
  if (const auto fallback = Fallback()) return fallback->CreateToRgbTransform(intent);
  return own;
}

std::shared_ptr<IccTransform> ColorSpaceIccBased::CreateFromRgbTransform(RenderingIntent intent) const {
  // The same order as towards RGB, so both directions test their own transform before turning to
  // the fallback.
  std::shared_ptr<IccTransform> own = ColorSpace::CreateFromRgbTransform(intent);
  if (own && own->IsValid()) return own;
  if (const auto fallback = Fallback()) return fallback->CreateFromRgbTransform(intent);
  return own;
}

void ColorSpaceIccBased::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) {
  PDFFile& file = *repository.GetPdfFile();
  const auto* array = object ? object->GetDirect<PDFObjectArray>(file) : nullptr;
  if (!array || array->Count() < 2) throw Exception("Invalid ICCBased colour space", 0);
  // Frees the clone of an earlier load. The new one keeps the array's second element in its
  // unresolved form, usually a reference, which DoSave writes out again.
  delete source_;
  source_ = array->Get(1)->Clone();
  const PDFObject* second = Resolve(file, source_);
  const PDFObjectDict* dict = nullptr;
  size_t profileBytes = 0;
  if (second && second->GetType() == PDF_Obj_Stream) {
    auto* stream = const_cast<PDFObjectStream*>(static_cast<const PDFObjectStream*>(second));
    // N, Range and Alternate are read from this dictionary below, whether it belongs to a stream
    // or stands alone.
    dict = stream->GetDict();
    const ByteString data = StreamData(file, second, "Failed to load an ICC profile");
    profileBytes = data.size();
    profile_ = std::make_shared<IccProfile>(data.data(), data.size());
  } else if (second && second->GetType() == PDF_Obj_Dict) {
    // Other viewers read such a space through its alternate; so do we.
    dict = static_cast<const PDFObjectDict*>(second);
    profile_.reset();
    ORLO_LOG(2) << L"ICCBased colour space without a profile stream; converting through its alternate";
  } else {
    throw Exception("Failed to load an ICC profile", 0);
  }
  if (const auto* n = dict->FindDirectP<PDFObjectNumber>(file, "N")) {
    const long long v = n->GetInt();
    // Checked before narrowing to int: n_ sizes buffers and loops from here on. Without an N entry
    // n_ keeps its earlier value.
    if (v < 0 || v > kMaxComponents) throw Exception("Failed to load an ICC profile", 0);
    n_ = int(v);
  }
  ranges_.clear();
  if (const auto* r = dict->FindDirectP<PDFObjectArray>(file, "Range")) {
    // Reads at most n_ pairs and ignores an odd last number. A malformed or reversed pair is
    // replaced by the default rather than skipped, so that the pairs after it stay with their own
    // components.
    for (size_t i = 0; i + 1 < r->Count() && ranges_.size() < size_t(n_); i += 2) {
      Range range;
      if (ReadNumber(file, r->Get(i), &range.min) && ReadNumber(file, r->Get(i + 1), &range.max) &&
          range.max >= range.min)
        ranges_.push_back(range);
      else
        ranges_.push_back(Range{});
    }
  }
  // Missing pairs read as 0..1, so every component has a range.
  while (ranges_.size() < size_t(n_)) ranges_.push_back(Range{});
  alternate_.reset();
  // Runs after N is known, because the defaults below are chosen by it. For a count other than 1,
  // 3 or 4, a missing alternate stays null.
  if (const PDFObject* alt = dict->Find("Alternate")) alternate_ = repository.LoadColorSpaceResource(alt, nullptr);
  if (!alternate_) {
    if (n_ == 4) alternate_ = ColorSpaceRepository::defaultCmyk;
    if (n_ == 3) alternate_ = ColorSpaceRepository::defaultRgb;
    if (n_ == 1) alternate_ = ColorSpaceRepository::defaultGray;
  }
  // A damaged profile draws through the fallback, with one line that says
  // what is wrong with it.
  if (profile_) {
    // Stays empty for a sound profile, and then nothing is logged. A faulty one does not stop the
    // load; the profile is kept and the transform makers turn to the fallback when it gives no
    // valid transform.
    std::wostringstream fault;
    if (!profile_->IsValid())
      fault << L"does not read as an ICC profile (" << profileBytes << L" bytes)";
    else if (profile_->GetComponentsCount() != n_)
      fault << L"has " << profile_->GetComponentsCount() << L" components where /N gives " << n_;
    if (!fault.str().empty()) {
      const wchar_t* instead = UsableAlternate(alternate_, n_) ? L"its alternate"
                               : Fallback()                    ? L"the device space of as many components"
                                                               : L"nothing: its colours are white";
      ORLO_LOG(2) << L"ICCBased colour space whose embedded profile " << fault.str() << L"; converting through "
                  << instead;
    }
  }
}

PDFObject* ColorSpaceIccBased::DoSave(Repository& repository, ISaveContext* context) const {
  if (const PDFObjectReference* ref = GetReference()) {
    SOptSaveSettings settings;
    // Metadata can be removed here only if the profile stream is an object of its own, reached
    // through the reference in source_.
    if (context && context->GetOptSaveSettings(&settings) && (settings.removalFlags & SOptSaveSettings::RemoveMetadata) &&
        source_ && ReferenceOf(source_)) {
      PDFFile& file = *repository.GetPdfFile();
      const PDFObjectReference* streamRef = ReferenceOf(source_);
      PDFObject* stream = file.GetObjByRef(*streamRef);
      if (stream && stream->GetType() == PDF_Obj_Stream) {
        // Remove hands the entry over to be deleted. The object is marked as changed only if an
        // entry was really there, so a second save leaves it unmarked.
        if (PDFObject* removed = static_cast<PDFObjectStream*>(stream)->GetDict()->Remove("Metadata")) {
          delete removed;
          file.SetObjectChanged(streamRef->GetNumber());
        }
      }
    }
    return ref->Clone();
  }
  // Before a load there is nothing to write. Otherwise the array is returned directly, without
  // being made an indirect object as the Cal and Lab spaces are.
  if (!source_) return nullptr;
  auto* array = new PDFObjectArray(2);
  array->Add_Opt(new PDFObjectName("ICCBased"));
  // Add takes a copy, so source_ still belongs to this space and can be saved again.
  array->Add(*source_);
  return array;
}

void ColorSpaceIccBased::DoUnload() {
  ColorSpace::DoUnload();
  profile_.reset();
  // source_, n_ and alternate_ are kept, so the space can still be saved after unloading.
  ranges_.clear();
}

// Indexed

ColorSpaceIndexed::ColorSpaceIndexed(std::shared_ptr<ColorSpace> base, int highest, std::vector<unsigned char> lookup)
    : base_(std::move(base)), hival_(std::clamp(highest, -1, 255)), lookup_(std::move(lookup)) {
  // The highest index was clamped to -1 to 255 above, where -1 stands for an empty table.
  SizeLookup();
}

void ColorSpaceIndexed::SizeLookup() {
  const size_t nc = size_t(base_ ? std::max(0, base_->GetComponentsCount()) : 0);
  // Makes the table exactly as long as its indices need: a highest index of 3 over RGB takes 12
  // bytes. Short data is filled up with zeros and surplus data is cut.
  lookup_.resize(size_t(hival_ + 1) * nc, 0);
}

const unsigned char* ColorSpaceIndexed::Entry(int index) const {
  const size_t nc = size_t(base_->GetComponentsCount());
  // An index past the end uses the last entry. Callers rule out a null base and an empty table
  // first, since there would be no entry to point at.
  index = std::clamp(index, 0, std::max(0, hival_));
  return lookup_.data() + size_t(index) * nc;
}

void ColorSpaceIndexed::PackColor(const float* values, unsigned char* packed) const {
  const float v = values[0];
  // The component is the index itself, cut to a whole number: 2.9 gives 2, 300 gives 255, and
  // negative values or NaN give 0.
  packed[0] = static_cast<unsigned char>(v > 0.0f ? (v < 255.0f ? int(v) : 255) : 0);
}

void ColorSpaceIndexed::UnpackColor(const unsigned char* packed, float* values) const { values[0] = packed[0]; }

uint32_t ColorSpaceIndexed::TransformToRgb(const float* values, RenderingIntent intent) const {
  // Without a base or any entries the colour is opaque black.
  if (!base_ || hival_ < 0) return 0xFF000000u;
  const float v = values[0];
  // Capping at 256 before the cast avoids converting a float too large for int; Entry then clamps
  // to the table's real end.
  const int index = v > 0.0f ? (v < 256.0f ? int(v) : 256) : 0;
  std::vector<float> components(size_t(std::max(1, base_->GetComponentsCount())));
  base_->UnpackColor(Entry(index), components.data());
  return base_->TransformToRgb(components.data(), intent);
}

// Expands indices into packed samples of the base space and returns how many components each has.
// The count is returned even when nothing was written, so it is no sign of success.
int ColorSpaceIndexed::TransformBufferToBase(const unsigned char* indices, int count, unsigned char* out) const {
  const int nc = base_ ? base_->GetComponentsCount() : 0;
  if (nc <= 0 || count <= 0 || !indices || !out) return nc;
  // An empty table has no entries to copy, so the samples become zeros.
  if (hival_ < 0) {
    std::memset(out, 0, size_t(count) * size_t(nc));
    return nc;
  }
  for (int i = 0; i < count; ++i) std::memcpy(out + size_t(i) * size_t(nc), Entry(indices[i]), size_t(nc));
  return nc;
}

void ColorSpaceIndexed::TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                                             unsigned char* rgb) const {
  if (!base_ || count <= 0 || !rgb) return;
  // The row starts out as zeros, so a null packed converts zeros rather than stale memory.
  std::vector<unsigned char> row(size_t(count) * size_t(std::max(0, base_->GetComponentsCount())));
  TransformBufferToBase(packed, count, row.data());
  base_->TransformBufferToRgb(row.data(), count, intent, rgb);
}

void ColorSpaceIndexed::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) {
  PDFFile& file = *repository.GetPdfFile();
  const auto* array = object ? object->GetDirect<PDFObjectArray>(file) : nullptr;
  if (!array || array->Count() < 4) throw Exception("Invalid Indexed colour space", 0);
  base_ = repository.LoadColorSpaceResource(array->Get(1), nullptr);
  // Indexed and Pattern spaces are not allowed as a base; the check also keeps lookups from
  // nesting.
  if (!base_ || base_->GetFamily() == ColorSpaceFamily_Indexed || base_->GetFamily() == ColorSpaceFamily_Pattern)
    throw Exception("Invalid base of an Indexed colour space", 0);
  const auto* hival = array->Get(2)->GetDirect<PDFObjectNumber>(file);
  if (!hival) throw Exception("Invalid Indexed colour space", 0);
  // The table never has more than 256 entries, whatever the file says.
  const float h = hival->GetReal();
  // Clamped as a float before the cast, so a huge number cannot overflow int: 1000 becomes 255.
  // NaN and infinities give an empty table.
  hival_ = std::isfinite(h) ? int(std::clamp(h, -1.0f, 255.0f)) : -1;
  lookup_.clear();
  const PDFObject* lookup = Resolve(file, array->Get(3));
  // The table may be a string or a stream. Anything else leaves it empty, and SizeLookup fills it
  // with zeros.
  if (lookup && PDFObjectString::Accepts(lookup->GetType())) {
    const ByteVector& bytes = static_cast<const PDFObjectString*>(lookup)->GetValue();
    lookup_.assign(bytes.begin(), bytes.end());
  } else if (lookup && lookup->GetType() == PDF_Obj_Stream) {
    const ByteString data = StreamData(file, lookup, "Bad Indexed lookup table");
    // Only the bytes the indices can reach are copied from the stream, however long it is.
    const size_t want = size_t(hival_ + 1) * size_t(base_->GetComponentsCount());
    lookup_.assign(data.begin(), data.begin() + std::ptrdiff_t(std::min(want, data.size())));
  }
  // Comes last because the size depends on both hival_ and base_.
  SizeLookup();
}

PDFObject* ColorSpaceIndexed::DoSave(Repository& repository, ISaveContext* context) const {
  if (const PDFObjectReference* ref = GetReference()) return ref->Clone();
  if (!base_) return nullptr;
  // The base is saved before anything is allocated here, so giving up on a null leaves no
  // half-built array behind.
  PDFObject* base = base_->Save(repository, context);
  if (!base) return nullptr;
  auto* array = new PDFObjectArray(4);
  array->Add_Opt(new PDFObjectName("Indexed"));
  array->Add_Opt(base);
  array->Add_Opt(new PDFObjectInt(hival_));
  array->Add_Opt(new PDFObjectHexString(ByteVector(lookup_.begin(), lookup_.end())));
  return AddAsIndirect(repository, array);
}

void ColorSpaceIndexed::DoUnload() {
  ColorSpace::DoUnload();
  lookup_.clear();
  // clear keeps the capacity; this asks for the memory itself to be released.
  lookup_.shrink_to_fit();
}

// Pattern

ColorSpacePattern::~ColorSpacePattern() { delete loaded_; }

void ColorSpacePattern::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) {
  PDFFile& file = *repository.GetPdfFile();
  const auto* array = object ? object->GetDirect<PDFObjectArray>(file) : nullptr;
  // A bare /Pattern name is no array, so it adds no underlying space.
  if (!array) return;
  delete loaded_;
  // A copy of its own, so that DoSave can write the array again; the destructor frees it.
  loaded_ = array->Clone();
  if (array->Count() >= 2) underlying_ = repository.LoadColorSpaceResource(array->Get(1), nullptr);
}

PDFObject* ColorSpacePattern::DoSave(Repository&, ISaveContext*) const {
  // Tested before the reference: a space without an underlying one is always written as the plain
  // name.
  if (!underlying_) return new PDFObjectName("Pattern");
  if (const PDFObjectReference* ref = GetReference()) return ref->Clone();
  // With an underlying space: the array as it was loaded.
  return loaded_ ? loaded_->Clone() : new PDFObjectName("Pattern");
}

}  // namespace Core
