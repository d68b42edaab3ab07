// Image XObjects: reading the dictionary and the samples (JPEG 2000 decoded
// here, every other filter by the stream's chain), and writing them back,
// re-encoded and downsampled on optimised saves.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "filters/decode/NamedFilters.h"
#include "logger/Logger.h"
#include "resources/Image.h"
#include "resources/ImageEncoding.h"
#include "resources/PropertyRepository.h"
#include "resources/Repository.h"
#include "resources/XObject.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

// The largest sample buffer an image may ask for, as for any decoded stream.
constexpr uint64_t kMaxSampleBytes = uint64_t(256) << 20;
// The most samples read from an image kept at every step-th row and column.
constexpr uint64_t kMostSubsampledBytes = uint64_t(4) << 30;
// How deep masks of masks are followed.
constexpr size_t kMaxMaskDepth = 4;

// Rows end on whole bytes, so the bit count rounds up: 10 one-bit samples take (10 + 7) / 8 = 2
// bytes. The 64-bit parameters keep the product from wrapping for sizes read from a damaged
// dictionary.
uint64_t SampleRowBytes(uint64_t width, uint64_t components, uint64_t bits) {
  return (width * components * bits + 7) / 8;
}

}  // namespace

// Gives the smallest step at which the reduced copy fits kMaxSampleBytes, or 0 when the image must
// be refused. For 20000 x 20000 RGB samples of 8 bits, step 2 still needs rows of 30000 bytes
// where 26843 are allowed; step 3 gives 6667 x 6667 with rows of 20001 bytes, which fits.
int SubsampleStep(int width, int height, int components, int bits) {
  if (width <= 0 || height <= 0 || components <= 0 || bits <= 0) return 0;
  // Every sample is still decoded, so the whole image bounds the work: a
  // few kilobytes of Flate must not keep a page busy for minutes.
  if (SampleRowBytes(uint64_t(width), uint64_t(components), uint64_t(bits)) > kMostSubsampledBytes / uint64_t(height))
    return 0;
  // Sides past this are damage, not pictures: a step that large would leave
  // nothing worth drawing.
  constexpr int kMostStep = 1 << 10;
  for (int step = 1; step <= kMostStep; ++step) {
    // Rounded up, so that the samples at 0, step, 2 * step and so on are all counted: a width of
    // 10 at step 3 gives 4 columns, from 0, 3, 6 and 9. ReadSubsampled computes its output size
    // the same way and must stay in agreement.
    const uint64_t w = (uint64_t(width) + step - 1) / step, h = (uint64_t(height) + step - 1) / step;
    if (SampleRowBytes(w, components, bits) <= kMaxSampleBytes / h) return step;
  }
  return 0;
}

// Reads the image row by row and keeps the samples whose row and column are multiples of step,
// which must be at least 1. The caller's make builds the target once the reduced size is known, so
// this function needs no knowledge of colour space or decode ranges. Null means that not even one
// source row was complete.
std::shared_ptr<Image> ReadSubsampled(InputStream& input, int width, int height, int components, int bits, int step,
                                      const std::function<std::shared_ptr<Image>(int, int)>& make) {
  const int outWidth = (width + step - 1) / step, outHeight = (height + step - 1) / step;
  std::shared_ptr<Image> image = make(outWidth, outHeight);
  // The buffer starts zeroed: rows a short stream lacks stay 0, as in a
  // whole read.
  uint8_t* out = image->GetWritableData();
  const uint64_t outRow = image->RowLength();
  // One full source row is all that is held of the original; the reduced image is the only other
  // buffer here.
  std::vector<uint8_t> row(static_cast<size_t>(SampleRowBytes(uint64_t(width), uint64_t(components), uint64_t(bits))));
  const BitPacker packer(bits);
  // Counts the complete source rows, including those the step skips, so that the check at the end
  // can tell a damaged image from an empty one.
  int whole = 0;
  try {
    for (int y = 0; y < height; ++y) {
      size_t got = 0;
      // A read may give fewer bytes than asked for, so the row is filled in several turns; 0 bytes
      // means the data has ended.
      while (got < row.size()) {
        const uint64_t n = input.Read(row.data() + got, row.size() - got);
        if (n == 0) break;
        got += size_t(n);
      }
      // A row that is only partly there is dropped, and its target row and those below stay 0.
      if (got < row.size()) break;
      ++whole;
      // The test comes after the read because the stream is sequential: skipped rows must still be
      // consumed to reach the next one that is kept.
      if (y % step != 0) continue;
      uint8_t* target = out + uint64_t(y / step) * outRow;
      // At 8 bits every component is a byte of its own, so a whole pixel is copied at once. With 3
      // components and step 3, output column 2 comes from source column 6, bytes 18 to 20.
      if (bits == 8) {
        for (int x = 0; x < outWidth; ++x)
          std::memcpy(target + size_t(x) * components, row.data() + size_t(x) * step * components, size_t(components));
        continue;
      }
      // At other depths the packer addresses samples by their index in the row, not by byte, since
      // several may share a byte or one may take two.
      for (int x = 0; x < outWidth; ++x)
        for (int c = 0; c < components; ++c)
          packer.Pack(target, uint64_t(x) * components + c,
                      packer.Unpack(row.data(), uint64_t(x) * step * components + c));
    }
  } catch (const std::exception& e) {
    // The rows copied before the damage are kept; the exception goes no further than this.
    ORLO_LOG(2) << L"Image data damaged: " << Utf8ToWideChar(e.what());
  }
  // Data that does not fill a single row of so large an image is no picture
  // worth the memory of its reduced copy.
  if (whole == 0) return nullptr;
  return image;
}

namespace {

// The object numbers of the image XObjects whose load is running on this
// thread: a /Mask or /SMask naming one of them leads back into a load and
// gives no mask. Loads run under the document repository's lock.
thread_local std::vector<uint32_t> t_loading;

// Keeps an image's number in t_loading for as long as its load runs, also when the load ends by an
// exception. Scopes on one thread end in the reverse order of their start, so popping the last
// entry removes the right one. An image without a reference has no number and is not counted.
struct LoadingScope {
  explicit LoadingScope(const PDFObjectReference* ref) : active(ref != nullptr) {
    if (active) t_loading.push_back(ref->GetNumber());
  }
  ~LoadingScope() {
    if (active) t_loading.pop_back();
  }
  bool active;
};

// True for a loop and also for a chain that has grown too long. With images 10, 11, 12 and 13 each
// loading as the mask of the one before, t_loading holds 4 entries and the mask of 13 is refused,
// whatever its number.
bool LeadsBack(const PDFObject* entry) {
  if (t_loading.size() >= kMaxMaskDepth) return true;
  const PDFObjectReference* ref = ReferenceOf(entry);
  return ref && std::find(t_loading.begin(), t_loading.end(), ref->GetNumber()) != t_loading.end();
}

// Follows a reference to its target before looking at the type. Null stands for both a missing
// object and one that is no number, so callers need one check.
const PDFObjectNumber* NumberOf(const PDFObject* object, PDFFile& file) {
  if (!object) return nullptr;
  const PDFObject* direct = object->GetDirectObj(file);
  return direct && PDFObjectNumber::Accepts(direct->GetType()) ? static_cast<const PDFObjectNumber*>(direct) : nullptr;
}

// The value is clamped before it is narrowed: 5000000000 becomes INT_MAX instead of wrapping to
// some plausible small size, and the size limits then judge it. An entry that is absent or no
// number gives the caller's default.
int IntegerEntry(const PDFObjectDict& dict, PDFFile& file, const char* key, int missing) {
  const auto* n = dict.FindDirectP<PDFObjectNumber>(file, key);
  if (!n) return missing;
  const long long v = n->GetInt();
  return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

bool BoolEntry(const PDFObjectDict& dict, PDFFile& file, const char* key) {
  const auto* b = dict.FindDirectP<PDFObjectBool>(file, key);
  return b && b->GetValue();
}

// A shared device space for what a decoder settled on.
std::shared_ptr<ColorSpace> AsColorSpace(const std::shared_ptr<DecodeColorSpace>& space) {
  // No space from the decoder stays null, so that the caller can choose its own fallback.
  if (!space) return nullptr;
  // A full colour space is returned as the same object. DecodeImageData relies on this: it
  // compares pointers to see whether the decoder kept the space it was given.
  if (auto cs = std::dynamic_pointer_cast<ColorSpace>(space)) return cs;
  switch (space->GetFamily()) {
    case kFamilyDeviceRGB:
      return ColorSpaceRepository::defaultRgb;
    case kFamilyDeviceCMYK:
      return ColorSpaceRepository::defaultCmyk;
    default:
      return ColorSpaceRepository::defaultGray;
  }
}

// Indexed samples are positions in a palette. Blending neighbours, or the losses of DCT, would
// turn them into unrelated colours, so callers keep such images away from both.
bool IsIndexed(const std::shared_ptr<ColorSpace>& cs) { return cs && cs->GetFamily() == kFamilyIndexed; }

// A new stream of the encoded samples, its Filter set; null when the encoder
// gave nothing.
std::unique_ptr<PDFObjectStream> Encode(const Image& image, bool monochrome, int type, int quality) {
  EncodedSamples encoded;
  if (!EncodeImageSamples(image, monochrome, type, quality, &encoded)) return nullptr;
  // The stream takes its length as an int, so anything longer counts as a failed encoding. The
  // samples are still owned by encoded here and are freed on return.
  if (encoded.length < 0 || encoded.length > INT_MAX) return nullptr;
  const int length = int(encoded.length);
  char* data = reinterpret_cast<char*>(encoded.data.release());
  return std::make_unique<PDFObjectStream>(data, length, ECompression_Type(encoded.type));
}

// The reverse of LoadIntent; the numbers in both must change together. Value 1 and any unknown
// value are written as RelativeColorimetric, which is also what LoadIntent assumes for a missing
// or unknown name.
const char* IntentName(RenderingIntent intent) {
  switch (int(intent)) {
    case 0:
      return "Perceptual";
    case 2:
      return "Saturation";
    case 3:
      return "AbsoluteColorimetric";
    default:
      return "RelativeColorimetric";
  }
}

// Entries that the writer sets itself, or that belong to the old encoding.
bool IsWrittenOrEncodingKey(const std::string& key) {
  // WriteStream copies old entries that are not listed here. Filter must be listed because it
  // would misdescribe the new bytes, and Mask, SMask, Matte and OC because one that the image no
  // longer has would otherwise come back from the old dictionary.
  static const char* const kKeys[] = {"Type",     "Subtype",     "Width",  "Height", "ImageMask", "Decode",
                                      "ColorSpace", "BitsPerComponent", "Mask", "Intent", "SMask", "Interpolate",
                                      "OC",       "Matte",       "Filter", "DecodeParms", "Length", "DL",
                                      "SMaskInData", "F",        "FFilter", "FDecodeParms"};
  for (const char* k : kKeys)
    if (key == k) return true;
  return false;
}

// The reference object written for a resource registers the resource under
// its number.
void Register(Repository& repository, const std::shared_ptr<Resource>& resource, const PDFObject* written) {
  // A resource written directly, such as a colour space given by name, has no object number and is
  // not registered.
  if (const PDFObjectReference* ref = ReferenceOf(written)) repository.InsertResource(resource, ref->GetNumber());
}

// Picks the encoding by size and by kind of save. An image with either side under 256, with 1-bit
// samples or with an Indexed space gets Flate alone: 300 x 200 does not count as large. Null when
// there is no image or no encoding succeeded.
std::unique_ptr<PDFObjectStream> EncodeImage(PDFFile& file, const std::shared_ptr<Image>& image,
                                             const SOptSaveSettings* settings) {
  if (!image) return nullptr;
  const bool large = image->GetWidth() >= 256 && image->GetHeight() >= 256 && image->GetBitsPerComponent() != 1 &&
                     !IsIndexed(image->GetImageColorSpace());
  if (!large) return Encode(*image, true, Compression_Flate, 0);
  // Without optimising settings large images stay lossless; DCT, which loses detail, is tried only
  // when settings are given.
  if (!settings) return Encode(*image, false, Compression_Flate, 4);
  // Both encodings are made in full, and the shorter one is used. Either may be null, which
  // _ChooseStream allows for.
  auto flate = Encode(*image, false, Compression_Flate, settings->quality);
  auto dct = Encode(*image, false, Compression_DCT, settings->quality);
  return _ChooseStream(file, std::move(flate), std::move(dct));
}

}  // namespace

XObjectImage::XObjectImage() = default;

// An image made from samples counts as modified from the start: a save must encode it, and an
// unload must not drop samples that no file holds.
XObjectImage::XObjectImage(std::shared_ptr<Image> image) : image_(std::move(image)), modified_(true) {}

XObjectImage::~XObjectImage() = default;

// Besides swapping the samples, this sets modified_, which stops DoSave from reusing the object in
// the file and DoUnload from discarding the new samples.
void XObjectImage::SetImage(std::shared_ptr<Image> image) {
  std::lock_guard<std::mutex> lock(imageLock_);
  image_ = std::move(image);
  modified_ = true;
}

// Hands out a shared owner, so a caller can go on using its samples after SetImage, DoUnload or a
// downsampling save has replaced image_. Take the pointer once and keep it, rather than calling
// again and possibly getting another image.
std::shared_ptr<Image> XObjectImage::GetImage() const {
  std::lock_guard<std::mutex> lock(imageLock_);
  return image_;
}

int XObjectImage::GetWidth() const { return GetImage()->GetWidth(); }
int XObjectImage::GetHeight() const { return GetImage()->GetHeight(); }

// Null removes the mask. WriteStream prefers this mask to a colour key, so a key that was loaded
// is written again once no mask is set.
void XObjectImage::SetMask(std::shared_ptr<XObjectImage> mask) {
  mask_ = std::move(mask);
  modified_ = true;
}

void XObjectImage::SetSoftMask(std::shared_ptr<XObjectImage> mask) {
  softMask_ = std::move(mask);
  modified_ = true;
}

void XObjectImage::SetMatteComponents(const std::vector<float>& components) {
  // Setting equal values leaves modified_ alone, so an untouched image can still be saved by
  // keeping its object.
  if (components == matte_) return;
  matte_ = components;
  modified_ = true;
}

// True when the image asks for it or when the matrix shrinks it along either axis. The matrix is
// applied to the size in samples: for 100 x 100 with A = D = 0.5 and B = C = 0, 100 > 50 gives
// true, while A = D = 2 gives false.
bool XObjectImage::IsNeedInterpolation(const Math::Matrix& matrix) const {
  const std::shared_ptr<Image> image = GetImage();
  if (!image) return false;
  if (image->GetInterpolate()) return true;
  const float w = float(image->GetWidth()), h = float(image->GetHeight());
  constexpr float kEpsilon = 1.1920929e-7f;
  return w > std::fabs(matrix.A() * w + matrix.C() * h) + kEpsilon ||
         h > std::fabs(matrix.B() * w + matrix.D() * h) + kEpsilon;
}

// Maps 0 to range.min and maximum to range.max, linearly between; maximum must not be 0. With
// maximum 255, the value 51 gives 0.2 in the range 0 to 1, and 0.8 in the inverted range 1 to 0.
float XObjectImage::DecodeComponent(uint16_t value, float maximum, const Range& range) {
  return range.min + (float(value) / maximum) * (range.max - range.min);
}

// Readers

int XObjectImage::LoadWidth(const PDFObjectDict& dict, PDFFile& file) { return IntegerEntry(dict, file, "Width", 0); }
int XObjectImage::LoadHeight(const PDFObjectDict& dict, PDFFile& file) { return IntegerEntry(dict, file, "Height", 0); }

// Null when the entry is missing. LoadMask then counts one component, and DecodeImageData uses
// gray unless a JPEG 2000 decoder names a space.
std::shared_ptr<ColorSpace> XObjectImage::LoadColorSpace(const PDFObjectDict& dict, Repository& repository) {
  const PDFObject* entry = dict.Find("ColorSpace");
  return entry ? repository.LoadColorSpaceResource(entry, nullptr) : nullptr;
}

// A missing entry reads as 1 bit, the depth of stencil masks, which may leave it out.
int XObjectImage::LoadBitsPerComponent(const PDFObjectDict& dict, PDFFile& file) {
  return IntegerEntry(dict, file, "BitsPerComponent", 1);
}

RenderingIntent XObjectImage::LoadIntent(const PDFObjectDict& dict, PDFFile& file) {
  const auto* name = dict.FindDirectP<PDFObjectName>(file, "Intent");
  if (!name) return RenderingIntent(1);
  const std::string& n = name->GetName();
  if (n == "AbsoluteColorimetric") return RenderingIntent(3);
  if (n == "Saturation") return RenderingIntent(2);
  if (n == "Perceptual") return RenderingIntent(0);
  return RenderingIntent(1);
}

bool XObjectImage::LoadImageMask(const PDFObjectDict& dict, PDFFile& file) { return BoolEntry(dict, file, "ImageMask"); }

// An empty result means that the dictionary gives no ranges, and WriteStream then writes no Decode
// entry.
std::vector<Range> XObjectImage::LoadDecode(const PDFObjectDict& dict, PDFFile& file) {
  std::vector<Range> ranges;
  const auto* array = dict.FindDirectP<PDFObjectArray>(file, "Decode");
  if (!array) return ranges;
  // The bound i + 1 leaves out an unpaired last number: five numbers give two ranges.
  for (size_t i = 0; i + 1 < array->Count(); i += 2) {
    const PDFObjectNumber* lo = NumberOf(array->Get(i), file);
    const PDFObjectNumber* hi = NumberOf(array->Get(i + 1), file);
    if (lo && hi) ranges.push_back(Range{lo->GetReal(), hi->GetReal()});
  }
  return ranges;
}

bool XObjectImage::LoadInterpolate(const PDFObjectDict& dict, PDFFile& file) {
  return BoolEntry(dict, file, "Interpolate");
}

// The old values go first, so a reload from a dictionary without Matte leaves none. The field is
// filled directly, not through the setter, because loading is no modification.
void XObjectImage::LoadMatte(const PDFObjectDict& dict, PDFFile& file) {
  matte_.clear();
  const auto* array = dict.FindDirectP<PDFObjectArray>(file, "Matte");
  if (!array) return;
  for (size_t i = 0; i < array->Count(); ++i)
    if (const PDFObjectNumber* n = NumberOf(array->Get(i), file)) matte_.push_back(n->GetReal());
}

void XObjectImage::LoadSMask(const PDFObjectDict& dict, Repository& repository) {
  const PDFObject* entry = dict.Find("SMask");
  if (!entry) return;
  // Must come before the repository is asked for the mask: loading it would start this image's
  // load again and never end.
  if (LeadsBack(entry)) {
    ORLO_LOG(2) << L"Image soft mask leads back to its image; ignored";
    softMask_.reset();
    return;
  }
  // A resource that is not an image, such as a form, fails the cast and gives no soft mask.
  softMask_ = std::dynamic_pointer_cast<XObjectImage>(repository.LoadXObjectResource(entry, nullptr));
}

// The entry has two forms: an array holds a colour key, one pair of bounds per component, and a
// reference names a separate mask image. The colour space is needed to know how many pairs to
// expect.
void XObjectImage::LoadMask(const PDFObjectDict& dict, Repository& repository,
                            const std::shared_ptr<ColorSpace>& colorSpace) {
  const PDFObject* entry = dict.Find("Mask");
  if (!entry) return;
  PDFFile& file = *repository.GetPdfFile();
  if (entry->GetType() == PDF_Obj_Array) {
    const auto* array = static_cast<const PDFObjectArray*>(entry);
    const int n = colorSpace ? colorSpace->GetComponentsCount() : 1;
    // Pairs past the image's components are ignored, as other readers do:
    // some writers give an Indexed image a pair per component of its base.
    if (n <= 0 || array->Count() < size_t(2 * n)) return;
    // An RGB image takes three pairs, entries 0 to 5 of the array.
    for (int i = 0; i < n; ++i) {
      const PDFObjectNumber* lo = NumberOf(array->Get(size_t(2 * i)), file);
      const PDFObjectNumber* hi = NumberOf(array->Get(size_t(2 * i + 1)), file);
      // One unusable bound drops the whole key, since a key for only some of the components would
      // match colours that were never meant to be masked.
      if (!lo || !hi) {
        m_ColorKey.clear();
        return;
      }
      m_ColorKey.emplace_back(int32_t(uint16_t(lo->GetInt())), int32_t(uint16_t(hi->GetInt())));
    }
    return;
  }
  // A mask image is a stream, and PDF streams are always indirect, so anything but a reference is
  // ignored here.
  if (entry->GetType() != PDF_Obj_Reference) return;
  if (LeadsBack(entry)) {
    ORLO_LOG(2) << L"Image mask leads back to its image; ignored";
    mask_.reset();
    return;
  }
  mask_ = std::dynamic_pointer_cast<XObjectImage>(repository.LoadXObjectResource(entry, nullptr));
}

void XObjectImage::LoadOptionalContent(const PDFObjectDict& dict, Repository& repository) {
  const PDFObject* entry = dict.Find("OC");
  if (!entry) return;
  optionalContent_ = PropertyRepository::NewMembership();
  if (optionalContent_) optionalContent_->Load(entry, repository, nullptr);
}

void XObjectImage::LoadImageData(PDFObjectStream& stream, PDFFile& file, int width, int height,
                                 std::shared_ptr<ColorSpace> colorSpace, int bits, std::vector<Range> decode,
                                 RenderingIntent intent, bool interpolate, bool imageMask) {
  // Decoded without the image lock: the load runs under the document
  // repository's lock, and a save takes that lock for the image's masks, so
  // the image lock is only ever taken last.
  std::shared_ptr<Image> image = DecodeImageData(stream, file, width, height, std::move(colorSpace), bits,
                                                 std::move(decode), intent, interpolate, imageMask);
  // The lock covers only the pointer swap. A failed decode stores null, replacing whatever samples
  // were there before.
  std::lock_guard<std::mutex> lock(imageLock_);
  image_ = std::move(image);
}

// Takes one of three ways: JPEG 2000 is decoded whole by its own filter, an image over the size
// limit is read at reduced size, and all others are read straight into the image buffer. Null
// means that nothing usable came out; data that ends early still gives an image where possible.
std::shared_ptr<Image> XObjectImage::DecodeImageData(PDFObjectStream& stream, PDFFile& file, int width, int height,
                                                     std::shared_ptr<ColorSpace> colorSpace, int bits,
                                                     std::vector<Range> decode, RenderingIntent intent,
                                                     bool interpolate, bool imageMask) {
  const bool jpx = IsJPXStream(file, stream);
  // JPEG 2000 samples come out of the decoder at 8 bits, whatever the
  // dictionary says.
  if (jpx) bits = 8;
  // A missing Width or Height was read as 0 and ends here. Past this point both are positive,
  // which the conversions to unsigned and the divisions by height below depend on.
  if (width <= 0 || height <= 0 || (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)) {
    ORLO_LOG(2) << L"Image XObject with size " << width << L" x " << height << L" and " << bits
                << L" bits per component not read";
    return nullptr;
  }
  // Dividing the limit by the height avoids a product that could overflow. An RGB image of 10000 x
  // 10000 at 8 bits has rows of 30000 bytes but may have only 268435456 / 10000 = 26843, so it
  // does not fit.
  auto fits = [&](const std::shared_ptr<ColorSpace>& cs) {
    const uint64_t components = uint64_t(cs ? std::max(cs->GetComponentsCount(), 1) : 1);
    const uint64_t row = (uint64_t(width) * components * uint64_t(bits) + 7) / 8;
    return row <= kMaxSampleBytes / uint64_t(height);
  };
  if (jpx) {
    const std::string data = stream.GetDataAsString(file);
    // The context works both ways: it offers the decoder the dictionary's colour space and brings
    // back the one the decoder settled on.
    DecodeContext context;
    context.colorSpace = colorSpace;
    uint8_t* samples = nullptr;
    uint64_t length = 0;
    if (!CJPX_Filter::Decode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &samples, &length, &context)) {
      // The decoder may have allocated the buffer before it failed; deleting a null pointer does
      // nothing.
      delete[] samples;
      ORLO_LOG(2) << L"JPEG 2000 image data does not decode";
      return nullptr;
    }
    std::unique_ptr<uint8_t[]> owned(samples);
    std::shared_ptr<ColorSpace> decoded = AsColorSpace(context.colorSpace);
    // The Decode ranges were written for the dictionary's space and mean nothing in another, so
    // they go together with it.
    if (decoded && decoded != colorSpace) {
      colorSpace = decoded;
      decode.clear();
    }
    if (!colorSpace) colorSpace = ColorSpaceRepository::defaultGray;
    // Checked only now because the number of components is not settled before decoding. There is
    // no reduced reading on this path: too large an image is refused.
    if (!fits(colorSpace)) return nullptr;
    auto image = std::make_shared<Image>(width, height, bits, colorSpace, std::move(decode), intent, interpolate,
                                         imageMask, nullptr, false);
    const uint64_t size = image->DataSize();
    // Copies the shorter of the two lengths: extra decoded bytes are cut off, and missing ones are
    // left as the new image has them.
    std::memcpy(image->GetWritableData(), owned.get(), size_t(std::min(size, length)));
    return image;
  }
  if (!colorSpace) colorSpace = ColorSpaceRepository::defaultGray;
  if (!fits(colorSpace)) {
    const int components = std::max(colorSpace->GetComponentsCount(), 1);
    const int step = SubsampleStep(width, height, components, bits);
    if (step == 0) {
      ORLO_LOG(2) << L"Image XObject of " << width << L" x " << height << L" samples is too large";
      return nullptr;
    }
    // The decoders may give the whole image, which is never held at once.
    DecodedBytesAllowance allowance(SampleRowBytes(uint64_t(width), uint64_t(components), uint64_t(bits)) *
                                    uint64_t(height));
    // The allowance above is made before the stream is opened and lives until the return, so it
    // spans all the reading that follows.
    std::shared_ptr<InputStream> input = stream.OpenRead(file, Stream_Buffer_Decoded);
    if (!input) return nullptr;
    ORLO_LOG(2) << L"Image XObject of " << width << L" x " << height << L" samples read at every " << step
                << L"th row and column";
    // The image is made with the reduced size but keeps the depth, colour space and ranges of the
    // original, since samples are picked out and not blended.
    return ReadSubsampled(*input, width, height, components, bits, step, [&](int w, int h) {
      return std::make_shared<Image>(w, h, bits, colorSpace, decode, intent, interpolate, imageMask, nullptr,
                                     false);
    });
  }
  std::shared_ptr<InputStream> input = stream.OpenRead(file, Stream_Buffer_Decoded);
  if (!input) return nullptr;
  auto image = std::make_shared<Image>(width, height, bits, colorSpace, std::move(decode), intent, interpolate,
                                       imageMask, nullptr, false);
  // The buffer starts zeroed: bytes a short stream lacks stay 0.
  uint8_t* out = image->GetWritableData();
  const uint64_t size = image->DataSize();
  uint64_t done = 0;
  try {
    // Reads may come back short, so the loop goes on until the buffer is full or the data ends.
    // Here the bytes of an incomplete last row are kept.
    while (done < size) {
      const uint64_t n = input->Read(out + done, size - done);
      if (n == 0) break;
      done += n;
    }
  } catch (const std::exception& e) {
    ORLO_LOG(2) << L"Image data damaged after " << done << L" bytes: " << Utf8ToWideChar(e.what());
  }
  // The image is returned however little was read, unlike the reduced reading, which wants at
  // least one whole row.
  return image;
}

void XObjectImage::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) {
  PDFFile* file = repository.GetPdfFile();
  if (!file || !object) return;
  const PDFObject* direct = object->GetDirectObj(*file);
  if (!direct || direct->GetType() != PDF_Obj_Stream) return;
  auto& stream = const_cast<PDFObjectStream&>(static_cast<const PDFObjectStream&>(*direct));
  const PDFObjectDict& dict = *stream.GetDict();
  // Must stand before the masks are loaded: LeadsBack finds a mask that names this image only if
  // its number is already listed.
  LoadingScope scope(GetReference());

  const int width = LoadWidth(dict, *file);
  const int height = LoadHeight(dict, *file);
  std::shared_ptr<ColorSpace> colorSpace = LoadColorSpace(dict, repository);
  const int bits = LoadBitsPerComponent(dict, *file);
  const RenderingIntent intent = LoadIntent(dict, *file);
  const bool imageMask = LoadImageMask(dict, *file);
  std::vector<Range> decode = LoadDecode(dict, *file);
  const bool interpolate = LoadInterpolate(dict, *file);
  LoadMatte(dict, *file);
  LoadSMask(dict, repository);
  // Comes before the samples are loaded because it needs the colour space, which LoadImageData is
  // given by move.
  LoadMask(dict, repository, colorSpace);
  LoadImageData(stream, *file, width, height, std::move(colorSpace), bits, std::move(decode), intent, interpolate,
                imageMask);
  LoadOptionalContent(dict, repository);
  // The state now matches the file, so a save may keep the existing object and an unload may drop
  // the samples.
  modified_ = false;
}

void XObjectImage::DoUnload() {
  // A modified image keeps its samples and masks through an unload, as they could not be read back
  // from the file.
  if (!modified_) {
    {
      // Given back before the masks are unloaded, since each of them takes an image lock of its
      // own.
      std::lock_guard<std::mutex> lock(imageLock_);
      image_.reset();
    }
    if (mask_) mask_->Unload();
    if (softMask_) softMask_->Unload();
    mask_.reset();
    softMask_.reset();
  }
  optionalContent_.reset();
}

// Writing

std::unique_ptr<PDFObjectStream> XObjectImage::CreateImageStream(PDFFile& file,
                                                                 const SOptSaveSettings* settings) const {
  return EncodeImage(file, GetImage(), settings);
}

// Takes the shorter stream, or the one that exists, or null when there is none. On equal length
// the first wins, so EncodeImage, which passes Flate first, keeps the lossless one.
std::unique_ptr<PDFObjectStream> _ChooseStream(PDFFile& file, std::unique_ptr<PDFObjectStream> first,
                                               std::unique_ptr<PDFObjectStream> second) {
  if (!first) return second;
  if (!second) return first;
  return second->Get_Length(file) < first->Get_Length(file) ? std::move(second) : std::move(first);
}

// Completes the dictionary of an encoded stream and adds it to the file as a new object. Size,
// depth and ranges come from the image passed in, not from image_, because another thread may have
// replaced the latter since these samples were encoded.
PDFObject* XObjectImage::WriteStream(std::unique_ptr<PDFObjectStream> stream, const Image& image,
                                     Repository& repository, ISaveContext* context, bool dropMetadata) const {
  if (!stream) return nullptr;
  PDFFile& file = *repository.GetPdfFile();
  stream->SetCanFree(false);
  PDFObjectDict& dict = *stream->GetDict();
  dict.Put("Type", PDFObjectName("XObject"));
  dict.Put("Subtype", PDFObjectName("Image"));
  dict.Put("Width", PDFObjectInt(image.GetWidth()));
  dict.Put("Height", PDFObjectInt(image.GetHeight()));
  dict.Put("ImageMask", PDFObjectBool(image.IsImageMask()));
  if (!image.GetDecode().empty()) {
    auto* decode = new PDFObjectArray(image.GetDecode().size() * 2);
    for (const Range& r : image.GetDecode()) {
      decode->Add_Opt(new PDFObjectReal(r.min));
      decode->Add_Opt(new PDFObjectReal(r.max));
    }
    dict.Put_Opt("Decode", decode);
  }
  // A stencil mask has no colours and is 1 bit deep by definition, so it gets neither these
  // entries nor a mask of its own.
  if (!image.IsImageMask()) {
    if (const std::shared_ptr<ColorSpace>& cs = image.GetImageColorSpace()) {
      if (PDFObject* written = cs->Save(repository, context)) {
        // The number is read before the written object is handed to the dictionary.
        Register(repository, cs, written);
        dict.Put_Opt("ColorSpace", written);
      }
    }
    dict.Put("BitsPerComponent", PDFObjectInt(image.GetBitsPerComponent()));
    // An image set as its own mask would save itself without end. Mask image and colour key share
    // one entry, so the key is written only when there is no such mask.
    if (mask_ && mask_.get() != this) {
      if (PDFObject* written = mask_->Save(repository, context)) {
        Register(repository, mask_, written);
        dict.Put_Opt("Mask", written);
      }
    } else if (!m_ColorKey.empty()) {
      // The pairs are laid out flat, as LoadMask reads them: (10, 20) and (0, 5) become 10 20 0 5.
      auto* key = new PDFObjectArray(m_ColorKey.size() * 2);
      for (const KeyRange& r : m_ColorKey) {
        key->Add_Opt(new PDFObjectInt(r.first));
        key->Add_Opt(new PDFObjectInt(r.second));
      }
      dict.Put_Opt("Mask", key);
    }
  }
  dict.Put("Intent", PDFObjectName(IntentName(image.GetIntent())));
  if (softMask_ && softMask_.get() != this) {
    if (PDFObject* written = softMask_->Save(repository, context)) {
      Register(repository, softMask_, written);
      dict.Put_Opt("SMask", written);
    }
  }
  if (!matte_.empty()) {
    auto* matte = new PDFObjectArray(matte_.size());
    for (float v : matte_) matte->Add_Opt(new PDFObjectReal(v));
    dict.Put_Opt("Matte", matte);
  }
  dict.Put("Interpolate", PDFObjectBool(image.GetInterpolate()));
  if (optionalContent_)
    if (PDFObject* written = optionalContent_->Save(repository, context)) dict.Put_Opt("OC", written);
  // What the image does not interpret travels on (StructParent, Alternates,
  // Metadata unless the save removes it).
  if (const PDFObjectReference* ref = GetReference()) {
    const PDFObject* old = file.GetObjByRef(*ref);
    if (old && old->GetType() == PDF_Obj_Stream) {
      for (const auto& [key, value] : static_cast<const PDFObjectStream*>(old)->GetDict()->Entries()) {
        // Entries already written win over the old ones. Metadata is not among the keys listed
        // above because it normally travels on, so its removal is tested separately.
        if (IsWrittenOrEncodingKey(key) || (dropMetadata && key == "Metadata") || dict.Find(key)) continue;
        dict.Put(key, *value);
      }
    }
  }
  // The old object is not overwritten; the caller gets a reference to the new one.
  std::shared_ptr<PDFObjectReference> written = file.AddIndirectObject(stream.release());
  return written ? written->Clone() : nullptr;
}

// Ends in one of three ways: the object in the file is kept, a downsampled copy is written, or the
// samples are encoded anew. Null means that there was nothing to write or that encoding failed.
PDFObject* XObjectImage::DoSave(Repository& repository, ISaveContext* context) const {
  // The image lock is held only to read and replace the samples: writing
  // registers the masks with the document repository, whose lock a load
  // holds while it takes the image lock.
  std::shared_ptr<Image> image = GetImage();
  PDFFile& file = *repository.GetPdfFile();
  SOptSaveSettings settings;
  const bool hasSettings = context && context->GetOptSaveSettings(&settings);
  const bool dropMetadata = hasSettings && (settings.removalFlags & SOptSaveSettings::RemoveMetadata);

  // The object in the file, when it can stand for the image as it is.
  PDFObjectStream* old = nullptr;
  // A modified image never gets an old object, so each test of old below also tests that the
  // samples are still those of the file.
  if (const PDFObjectReference* ref = GetReference(); ref && !modified_) {
    PDFObject* object = file.GetObjByRef(*ref);
    if (object && object->GetType() == PDF_Obj_Stream &&
        static_cast<PDFObjectStream*>(object)->GetBufferState() != Stream_Buffer_Decoded)
      old = static_cast<PDFObjectStream*>(object);
  }
  // May be called only when old is set, which also means that the image has a reference. Metadata
  // is taken out of the existing dictionary in place, and the object is marked as changed only if
  // there was any.
  auto keepOld = [&]() -> PDFObject* {
    if (dropMetadata) {
      if (PDFObject* metadata = old->GetDict()->Remove("Metadata")) {
        delete metadata;
        file.SetObjectChanged(GetReference()->GetNumber());
      }
    }
    return GetReference()->Clone();
  };

  // Downsampling blends samples, which palette positions do not survive, so Indexed images take
  // the ordinary way below.
  if (hasSettings && (settings.removalFlags & SOptSaveSettings::DownsampleImages) && image &&
      !IsIndexed(image->GetImageColorSpace())) {
    const float target = float(settings.resolution);
    std::shared_ptr<Image> downsampled = ImageToolkit::CreateImageAtResolution(image, target, target);
    {
      // Unless another thread replaced the samples in the meantime.
      std::lock_guard<std::mutex> lock(imageLock_);
      if (image_ == image) image_ = downsampled;
    }
    image = std::move(downsampled);
    // If the old data is 8000 bytes and the new 9000, the old object stays; at equal length the
    // new one is written, at its lower resolution.
    std::unique_ptr<PDFObjectStream> stream = EncodeImage(file, image, &settings);
    // An unchanged image keeps its object unless the new one is no longer,
    // and when re-encoding failed.
    if (old && (!stream || old->Get_Length(file) < stream->Get_Length(file))) return keepOld();
    // Checked before the image is dereferenced for WriteStream, as downsampling may have left
    // none.
    if (!image) return nullptr;
    return WriteStream(std::move(stream), *image, repository, context, dropMetadata);
  }
  if (old) return keepOld();
  if (!image) return nullptr;
  return WriteStream(EncodeImage(file, image, nullptr), *image, repository, context, dropMetadata);
}

// Derives the resolution at which a matrix places the image, taking the unit square to points of
// 1/72 inch. An image of 600 x 300 under a = 144, d = 72 gets 600 * 72 / 144 = 300 and 300 * 72 /
// 72 = 300.
void _UpdateImageResolution(const std::shared_ptr<Image>& image, const Math::Matrix& matrix) {
  if (!image) return;
  const float a = matrix.A(), b = matrix.B(), c = matrix.C(), d = matrix.D();
  const float sx = std::sqrt(a * a + b * b);
  // Written as a negation so that NaN fails too; a zero here would be divided by on the next line.
  if (!(sx > 0.0f) || !std::isfinite(sx)) return;
  // The area of the placed image divided by its width gives the height at right angles to it,
  // which holds for rotated and skewed placements. With a = 0, b = 144, c = -72, d = 0 the sides
  // are again 144 and 72.
  const float sy = std::fabs(a * d - b * c) / sx;
  if (!(sy > 0.0f) || !std::isfinite(sy)) return;
  float x = float(image->GetWidth()) * 72.0f / sx;
  float y = float(image->GetHeight()) * 72.0f / sy;
  // An image placed several times keeps its lowest resolution, that of its largest placement:
  // after 150, a placement at 300 changes nothing. A stored 0 counts as not yet set.
  if (image->GetResolutionX() != 0.0f && image->GetResolutionX() < x) x = image->GetResolutionX();
  if (image->GetResolutionY() != 0.0f && image->GetResolutionY() < y) y = image->GetResolutionY();
  image->SetResolution(x, y);
}

// Filter may be a single name or an array of names for a chain; JPXDecode counts at any place in
// the chain.
bool IsJPXStream(PDFFile& file, const PDFObjectStream& stream) {
  const PDFObject* filter = stream.GetDict()->FindDirectP<PDFObject>(file, "Filter");
  if (!filter) return false;
  if (filter->GetType() == PDF_Obj_Name) return static_cast<const PDFObjectName*>(filter)->GetName() == "JPXDecode";
  if (filter->GetType() != PDF_Obj_Array) return false;
  for (const PDFObject* element : static_cast<const PDFObjectArray*>(filter)->Elements())
    if (element && element->GetType() == PDF_Obj_Name &&
        static_cast<const PDFObjectName*>(element)->GetName() == "JPXDecode")
      return true;
  return false;
}

}  // namespace Core
