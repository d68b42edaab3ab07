/*
 * Holds an image's samples as packed rows, converts them to and from colour values, and builds
 * output rows and reduced copies from them. A bit depth selects one pack/unpack pair, and pixel
 * access, decoding and scaling go through that pair unless whole bytes can be copied. Decoding
 * runs from raw sample through decode range and colour space to RGB, then to the byte order asked
 * for. The toolkit leaves its source unchanged: it creates an image of the same format, fills it,
 * and leaves resolution to whichever caller knows it.
 */
#include "resources/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "util/Geometry.h"

namespace Core {

// Source of image ids, shared by all threads. It starts at 1, so the first image gets 1 and 0 is
// not handed out.
std::atomic<uint64_t> g_NextID{1};

// Packing

namespace {
// Index 0 is the top bit of byte 0. Index 10 lands in byte 1 under mask 0x80 >> 2 = 0x20. Only
// that bit changes, so neighbouring samples in the byte survive.
void Pack1(uint8_t* row, uint64_t i, uint32_t v) {
  const uint8_t bit = uint8_t(0x80u >> (i & 7));
  row[i >> 3] = uint8_t((row[i >> 3] & ~bit) | ((v & 1) ? bit : 0));
}
uint32_t Unpack1(const uint8_t* row, uint64_t i) { return (row[i >> 3] >> (7 - (i & 7))) & 1u; }
void Pack2(uint8_t* row, uint64_t i, uint32_t v) {
  // Four samples share a byte, the first in the top two bits: index 5 is byte 1, shift 6 - 2 * 1 =
  // 4.
  const int shift = 6 - 2 * int(i & 3);
  row[i >> 2] = uint8_t((row[i >> 2] & ~(3u << shift)) | ((v & 3u) << shift));
}
uint32_t Unpack2(const uint8_t* row, uint64_t i) { return (row[i >> 2] >> (6 - 2 * int(i & 3))) & 3u; }
void Pack4(uint8_t* row, uint64_t i, uint32_t v) {
  // Even indexes take the high half of the byte, odd ones the low half.
  const int shift = (i & 1) ? 0 : 4;
  row[i >> 1] = uint8_t((row[i >> 1] & ~(15u << shift)) | ((v & 15u) << shift));
}
uint32_t Unpack4(const uint8_t* row, uint64_t i) { return (row[i >> 1] >> ((i & 1) ? 0 : 4)) & 15u; }
void Pack8(uint8_t* row, uint64_t i, uint32_t v) { row[i] = uint8_t(v); }
uint32_t Unpack8(const uint8_t* row, uint64_t i) { return row[i]; }
void Pack16(uint8_t* row, uint64_t i, uint32_t v) {
  // Written byte by byte, so the stored order is the same whatever the byte order of the machine.
  row[2 * i] = uint8_t(v >> 8);
  row[2 * i + 1] = uint8_t(v);
}
uint32_t Unpack16(const uint8_t* row, uint64_t i) { return (uint32_t(row[2 * i]) << 8) | row[2 * i + 1]; }
void PackNone(uint8_t*, uint64_t, uint32_t) {}
uint32_t UnpackNone(const uint8_t*, uint64_t) { return 0; }
}  // namespace

BitPacker::BitPacker(int bits) {
  switch (bits) {
    case 1: pack_ = Pack1, unpack_ = Unpack1; break;
    case 2: pack_ = Pack2, unpack_ = Unpack2; break;
    case 4: pack_ = Pack4, unpack_ = Unpack4; break;
    case 8: pack_ = Pack8, unpack_ = Unpack8; break;
    case 16: pack_ = Pack16, unpack_ = Unpack16; break;
    // An unsupported depth still gets callable functions, so Pack and Unpack need no null check.
    default: pack_ = PackNone, unpack_ = UnpackNone; break;
  }
}

namespace {
// Largest sample of a depth: 1 for 1 bit, 255 for 8, 65535 for 16. Other depths give 1 so that the
// divisions by it stay defined.
float MaxSample(int bits) { return bits >= 1 && bits <= 16 ? float((1u << bits) - 1) : 1.0f; }
}  // namespace

// Linear map from [0, MaxSample] to [min, max]. The range may run backwards: the 8-bit sample 51
// in [1, 0] gives 1 - 51 / 255 = 0.8.
float DecodeComponent(uint32_t sample, int bits, float min, float max) {
  return min + (max - min) * float(sample) / MaxSample(bits);
}

uint32_t EncodeComponent(float value, int bits, float min, float max) {
  // Every sample decodes to min in an empty range.
  if (max == min) return 0;
  // In [0, 1] at 8 bits, 0.5 becomes 127.5 and is cut to 127. A value of 2 becomes 510, of which
  // Pack8 keeps the low byte, 254.
  const double v = double(value - min) / double(max - min) * double(MaxSample(bits));
  // True only for NaN. It and the two limits below must be handled before the cast, because
  // converting a double that does not fit an int32_t is undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return uint32_t(INT32_MAX);
  if (v <= -2147483648.0) return uint32_t(INT32_MIN);
  return uint32_t(int32_t(v));
}

// Image

Image::Image(int width, int height, int bits, std::shared_ptr<ColorSpace> colorSpace, std::vector<Range> decode,
             RenderingIntent intent, bool interpolate, bool imageMask, uint8_t* data, bool copy)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      bits_(bits),
      colorSpace_(std::move(colorSpace)),
      decode_(std::move(decode)),
      intent_(intent),
      interpolate_(interpolate),
      imageMask_(imageMask),
      packer_(bits),
      id_(g_NextID.fetch_add(1)) {
  // DataSize() depends on width, height, depth, mask flag and colour space, all set by the
  // initialiser list before this point. The caller's array must hold at least that many bytes.
  if (data && copy) {
    const uint64_t n = DataSize();
    data_ = new uint8_t[n ? n : 1];
    std::memcpy(data_, data, n);
  } else if (data) {
    data_ = data;
  }
}

// Frees copied, adopted and lazily made arrays alike, which is why an adopted array has to come
// from new[].
Image::~Image() { delete[] data_; }

uint64_t Image::RowLength() const {
  // A stencil mask has one sample per pixel and no colour space.
  const uint64_t components = imageMask_ ? 1 : uint64_t(GetComponents());
  // Rows are padded to whole bytes: 10 pixels of 3 one-bit components are 30 bits, so 4 bytes. The
  // product is formed in 64 bits because width x components x bits can exceed an int.
  return (uint64_t(width_) * components * uint64_t(bits_ > 0 ? bits_ : 0) + 7) / 8;
}

uint8_t* Image::GetWritableData() {
  if (!data_) {
    const uint64_t n = DataSize();
    // The trailing parentheses zero the array, so samples not yet written read as 0. The image
    // keeps ownership of the pointer returned.
    data_ = new uint8_t[n ? n : 1]();
  }
  return data_;
}

namespace {
// The ranges of GetPixel: the image's own, else the colour space's defaults.
std::vector<Range> PixelRanges(const Image& image) {
  const int nc = image.GetComponents();
  std::vector<Range> ranges = image.GetDecode();
  const auto& cs = image.GetImageColorSpace();
  // Only components beyond the end of the decode array get defaults. Without a colour space the
  // component count is 0, so the loop does not run and cs is not dereferenced.
  for (int k = int(ranges.size()); k < nc; ++k) ranges.push_back({cs->GetComponentMin(k), cs->GetComponentMax(k)});
  return ranges;
}
}  // namespace

std::vector<float> Image::GetPixel(int x, int y) const {
  const int nc = GetComponents();
  std::vector<float> values(size_t(std::max(nc, 0)));
  // A position outside the image, or an image without samples, yields one zero per component
  // rather than an error.
  if (!data_ || x < 0 || y < 0 || x >= width_ || y >= height_) return values;
  const std::vector<Range> ranges = PixelRanges(*this);
  const uint8_t* row = data_ + RowLength() * uint64_t(y);
  for (int k = 0; k < nc; ++k)
    values[k] = DecodeComponent(packer_.Unpack(row, uint64_t(x) * nc + k), bits_, ranges[k].min, ranges[k].max);
  return values;
}

void Image::SetPixel(int x, int y, const std::vector<float>& values) {
  const int nc = GetComponents();
  // Tested before GetWritableData, so a write outside the image does not allocate the sample
  // array.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* row = GetWritableData() + RowLength() * uint64_t(y);
  const std::vector<Range> ranges = PixelRanges(*this);
  // If fewer values than components are given, the remaining components keep their old samples.
  for (int k = 0; k < nc && size_t(k) < values.size(); ++k)
    packer_.Pack(row, uint64_t(x) * nc + k, EncodeComponent(values[k], bits_, ranges[k].min, ranges[k].max));
}

std::vector<Range> GetDecodeArray(const Image& image) {
  // An explicit decode array is returned as it is, even when shorter than the component count;
  // PixelRanges would fill it up instead.
  if (!image.GetDecode().empty()) return image.GetDecode();
  const auto& cs = image.GetImageColorSpace();
  if (!cs) return {};
  // With this range decoding gives back the index itself: at 4 bits it is [0, 15], so sample 9
  // decodes to 9.
  if (cs->GetFamily() == kFamilyIndexed) return {Range{0.0f, MaxSample(image.GetBitsPerComponent())}};
  std::vector<Range> ranges;
  for (int k = 0; k < cs->GetComponentsCount(); ++k) ranges.push_back({cs->GetComponentMin(k), cs->GetComponentMax(k)});
  return ranges;
}

// When this holds, the stored bytes can go to the colour space as its packed input, with no
// unpacking or scaling per sample.
bool CanOptimizeDecode(const Image& image) { return image.GetDecode().empty() && image.GetBitsPerComponent() == 8; }

// The row must exist and the image must already have samples; neither is checked here. values
// needs room for width x components floats.
void _GetScanLine(const Image& image, int row, float* values) {
  const int nc = image.GetComponents();
  const std::vector<Range> ranges = PixelRanges(image);
  const uint8_t* p = image.GetData() + image.RowLength() * uint64_t(row);
  const uint64_t count = uint64_t(image.GetWidth()) * nc;
  for (uint64_t i = 0; i < count; ++i) {
    // Samples are interleaved, so the remainder gives the component. With no components count is 0
    // and the remainder is not evaluated.
    const Range& r = ranges[i % nc];
    values[i] = DecodeComponent(image.GetPacker().Unpack(p, i), image.GetBitsPerComponent(), r.min, r.max);
  }
}

void _SetScanLine(Image& image, int row, const float* values) {
  const int nc = image.GetComponents();
  const std::vector<Range> ranges = PixelRanges(image);
  // Creates the sample array on the first row written, so a fresh image from LikeImage can be
  // filled directly.
  uint8_t* p = image.GetWritableData() + image.RowLength() * uint64_t(row);
  const uint64_t count = uint64_t(image.GetWidth()) * nc;
  for (uint64_t i = 0; i < count; ++i) {
    const Range& r = ranges[i % nc];
    image.GetPacker().Pack(p, i, EncodeComponent(values[i], image.GetBitsPerComponent(), r.min, r.max));
  }
}

// Coder

void FormatRgb(const uint8_t* rgb, int count, bool alpha, bool reversed, uint8_t* out) {
  // With alpha, reversed writes B, G, R, 255 and otherwise 255, R, G, B. Four bytes are then
  // written for three read, so out must not overlap rgb.
  for (int i = 0; i < count; ++i, rgb += 3) {
    if (alpha && reversed) *out++ = rgb[2], *out++ = rgb[1], *out++ = rgb[0], *out++ = 255;
    else if (alpha) *out++ = 255, *out++ = rgb[0], *out++ = rgb[1], *out++ = rgb[2];
    else if (reversed) *out++ = rgb[2], *out++ = rgb[1], *out++ = rgb[0];
    else *out++ = rgb[0], *out++ = rgb[1], *out++ = rgb[2];
  }
}

// Same byte orders as FormatRgb with alpha, but each pixel takes its own alpha from alphas, which
// must hold count entries.
void FormatArgb(const uint8_t* rgb, int count, const uint8_t* alphas, bool reversed, uint8_t* out) {
  for (int i = 0; i < count; ++i, rgb += 3) {
    if (reversed) *out++ = rgb[2], *out++ = rgb[1], *out++ = rgb[0], *out++ = alphas[i];
    else *out++ = alphas[i], *out++ = rgb[0], *out++ = rgb[1], *out++ = rgb[2];
  }
}

namespace {
// The packed colour of one row: the bytes themselves on the fast path, else
// every sample decoded and packed by the colour space.
const uint8_t* PackedRow(const Image& image, int y, bool fast, const std::vector<Range>& ranges,
                         std::vector<float>& pixel, std::vector<uint8_t>& packed) {
  const uint8_t* src = image.GetData() + image.RowLength() * uint64_t(y);
  // The result points into the image here and into packed below. On this path packed is left
  // untouched, so callers must read through the returned pointer unless they pass fast as false.
  if (fast) return src;
  const int nc = image.GetComponents();
  const int bits = image.GetBitsPerComponent();
  for (int x = 0; x < image.GetWidth(); ++x) {
    for (int k = 0; k < nc; ++k) {
      // A decode array shorter than the component count lends its first range to the components it
      // leaves out.
      const Range& r = ranges[size_t(k) < ranges.size() ? k : 0];
      pixel[k] = DecodeComponent(image.GetPacker().Unpack(src, uint64_t(x) * nc + k), bits, r.min, r.max);
    }
    image.GetImageColorSpace()->PackColor(pixel.data(), &packed[size_t(x) * nc]);
  }
  return packed.data();
}

// Precondition of the colour decoders. When it fails they return without touching the output, so a
// stencil mask without a colour space has to go through DecodeMask.
bool Usable(const Image* image) {
  return image && image->GetImageColorSpace() && image->GetData() && image->GetComponents() > 0;
}
}  // namespace

void ImageCoder::Decode(const Image* image, uint8_t* out, int stride, bool alpha, bool reversed) {
  if (!Usable(image) || !out) return;
  const int w = image->GetWidth();
  const int nc = image->GetComponents();
  const bool fast = CanOptimizeDecode(*image);
  const std::vector<Range> ranges = GetDecodeArray(*image);
  std::vector<float> pixel(static_cast<size_t>(nc));
  std::vector<uint8_t> packed(size_t(w) * nc), rgb(size_t(w) * 3);
  for (int y = 0; y < image->GetHeight(); ++y) {
    const uint8_t* row = PackedRow(*image, y, fast, ranges, pixel, packed);
    // The offset is computed in 64 bits, since row times stride can exceed an int on large images.
    uint8_t* dst = out + int64_t(y) * stride;
    if (!alpha && !reversed) {
      // Plain RGB is the order the colour space writes, so it goes straight to the output; the
      // other layouts need the scratch row to be rearranged or widened.
      image->GetImageColorSpace()->TransformBufferToRgb(row, w, image->GetIntent(), dst);
    } else {
      image->GetImageColorSpace()->TransformBufferToRgb(row, w, image->GetIntent(), rgb.data());
      FormatRgb(rgb.data(), w, alpha, reversed, dst);
    }
  }
}

void ImageCoder::DecodeWithColorKey(const Image* image, uint8_t* out, int stride, bool, bool reversed,
                                    const std::vector<int>& key) {
  if (!Usable(image) || !out) return;
  const int w = image->GetWidth();
  const int nc = image->GetComponents();
  const std::vector<Range> ranges = GetDecodeArray(*image);
  std::vector<float> pixel(static_cast<size_t>(nc));
  std::vector<uint8_t> packed(size_t(w) * nc), rgb(size_t(w) * 3), alphas(static_cast<size_t>(w));
  for (int y = 0; y < image->GetHeight(); ++y) {
    const uint8_t* src = image->GetData() + image->RowLength() * uint64_t(y);
    for (int x = 0; x < w; ++x) {
      bool inside = true;
      for (int k = 0; k < nc && inside; ++k) {
        // The key is compared with raw samples, before decode ranges apply. The signed 64-bit type
        // keeps a negative bound negative; against an unsigned sample it would turn into a huge
        // number.
        const long long s = image->GetPacker().Unpack(src, uint64_t(x) * nc + k);
        // A component without a pair in the key can never match it.
        inside = size_t(2 * k + 1) < key.size() && s >= key[2 * k] && s <= key[2 * k + 1];
      }
      // A pixel is transparent only when every component lies in its pair. With the key 250 255
      // 250 255 250 255, samples 252, 255, 250 give alpha 0, while 252, 200, 250 give 255.
      alphas[x] = inside ? 0 : 255;
    }
    // The result can be ignored because fast is false: the row is then always built in packed,
    // which the next line reads.
    PackedRow(*image, y, false, ranges, pixel, packed);
    image->GetImageColorSpace()->TransformBufferToRgb(packed.data(), w, image->GetIntent(), rgb.data());
    FormatArgb(rgb.data(), w, alphas.data(), reversed, out + int64_t(y) * stride);
  }
}

void ImageCoder::DecodeMask(const Image* image, uint8_t* out, int stride) {
  if (!image || !out || !image->GetData()) return;
  const uint64_t rowLength = (uint64_t(image->GetWidth()) * uint64_t(std::max(image->GetComponents(), 1)) *
                                  uint64_t(std::max(image->GetBitsPerComponent(), 0)) + 7) / 8;
  // Rows are copied whole and still packed, so a stride shorter than a packed row would make them
  // overlap; nothing is written then.
  if (stride < 0 || uint64_t(stride) < rowLength) return;
  // A first range starting at 1, as in [1, 0], swaps the meaning of the bits. Whole bytes are
  // flipped, padding bits included: 0xA0 becomes 0x5F.
  const bool invert = !image->GetDecode().empty() && image->GetDecode()[0].min == 1.0f;
  for (int y = 0; y < image->GetHeight(); ++y) {
    const uint8_t* src = image->GetData() + image->RowLength() * uint64_t(y);
    uint8_t* dst = out + int64_t(y) * stride;
    for (uint64_t i = 0; i < rowLength; ++i) dst[i] = invert ? uint8_t(~src[i]) : src[i];
  }
}

void ImageCoder::DecodeGray(const Image* image, uint8_t* out, int stride) {
  if (!Usable(image) || !out || image->GetComponents() != 1) return;
  const int w = image->GetWidth();
  const bool fast = CanOptimizeDecode(*image);
  const std::vector<Range> ranges = GetDecodeArray(*image);
  const Range r = ranges.empty() ? Range{} : ranges[0];
  for (int y = 0; y < image->GetHeight(); ++y) {
    const uint8_t* src = image->GetData() + image->RowLength() * uint64_t(y);
    uint8_t* dst = out + int64_t(y) * stride;
    if (fast) {
      // One component of 8 bits makes a row exactly w bytes long.
      std::memcpy(dst, src, size_t(w));
      continue;
    }
    for (int x = 0; x < w; ++x) {
      const float v = DecodeComponent(image->GetPacker().Unpack(src, uint64_t(x)), image->GetBitsPerComponent(), r.min, r.max);
      image->GetImageColorSpace()->PackColor(&v, dst + x);
    }
  }
}

void ImageCoder::DecodeIndexed(const Image* image, uint8_t* out, int stride, uint32_t* palette) {
  if (!Usable(image) || !out || !palette) return;
  const auto* indexed = dynamic_cast<const ColorSpaceIndexed*>(image->GetImageColorSpace().get());
  if (!indexed || !indexed->GetBase()) return;
  // Highest valid index. Larger samples are lowered to it, so with 9 as highest a sample of 12 is
  // written as 9 and stays inside the palette.
  const int highest = indexed->GetHighest();
  for (int y = 0; y < image->GetHeight(); ++y) {
    const uint8_t* src = image->GetData() + image->RowLength() * uint64_t(y);
    uint8_t* dst = out + int64_t(y) * stride;
    for (int x = 0; x < image->GetWidth(); ++x)
      dst[x] = uint8_t(std::min<uint32_t>(image->GetPacker().Unpack(src, uint64_t(x)), uint32_t(highest)));
  }
  std::vector<uint8_t> table = indexed->GetLookup();
  // The lookup table is treated as a one-row, 8-bit image in the base colour space, so Decode can
  // convert the palette. The copy is essential: an adopted pointer would be freed by both the
  // image and the vector.
  Image row(highest + 1, 1, 8, indexed->GetBase(), {}, image->GetIntent(), false, false, table.data(), true);
  // Alpha and reversed together store each entry as the bytes B, G, R, 255, four per entry, hence
  // the stride.
  Decode(&row, reinterpret_cast<uint8_t*>(palette), (highest + 1) * 4, true, true);
}

// Toolkit

namespace {
// A fraction of an extent in whole pixels, truncated, inside [0, extent].
int ScaledIndex(float fraction, int extent) {
  const double v = double(fraction) * extent;
  // Written as a negation so that NaN also gives 0 instead of reaching the cast.
  if (!(v > 0)) return 0;
  return v >= extent ? extent : int(v);
}

// An image of the same format without samples and with its own id. Resolution is not carried over,
// so callers have to set it.
std::shared_ptr<Image> LikeImage(const Image& image, int width, int height) {
  return std::make_shared<Image>(width, height, image.GetBitsPerComponent(), image.GetImageColorSpace(),
                                 image.GetDecode(), image.GetIntent(), image.GetInterpolate(), image.IsImageMask(),
                                 nullptr, false);
}
}  // namespace

std::shared_ptr<Image> ImageToolkit::CreateImageCrop(const Image& image, const Math::Rectangle& rectangle) {
  const int w = image.GetWidth(), h = image.GetHeight();
  const int x0 = ScaledIndex(rectangle.Left(), w);
  const int y0 = ScaledIndex(rectangle.Top(), h);
  // Both edges are scaled and the extent taken between them: a width
  // scaled on its own can lose a pixel to the rounding of the fractions.
  const float right = rectangle.Right() >= rectangle.Left() ? rectangle.Right() : rectangle.Left() + rectangle.Width();
  const float bottom = rectangle.Bottom() >= rectangle.Top() ? rectangle.Bottom() : rectangle.Top() + rectangle.Height();
  // For a width of 100, edges 0.25 and 0.75 become 25 and 75, a crop of 50 columns.
  const int cw = ScaledIndex(right, w) - x0;
  const int ch = ScaledIndex(bottom, h) - y0;
  auto crop = LikeImage(image, cw, ch);
  crop->SetResolution(image.GetResolutionX(), image.GetResolutionY());
  // An empty crop is still returned as an image, with no samples, rather than as null.
  if (!image.GetData() || cw <= 0 || ch <= 0) return crop;
  const int nc = image.GetComponents();
  const int bits = image.GetBitsPerComponent();
  uint8_t* dst = crop->GetWritableData();
  const uint64_t newRow = crop->RowLength();
  for (int y = 0; y < ch; ++y) {
    const uint8_t* src = image.GetData() + image.RowLength() * uint64_t(y0 + y);
    uint8_t* d = dst + newRow * uint64_t(y);
    if (bits == 8 || bits == 16) {
      // At these depths every sample starts on a byte boundary, so a row is one contiguous copy.
      std::memcpy(d, src + (uint64_t(x0) * nc * bits + 7) / 8, newRow);
    } else {
      const uint64_t first = uint64_t(x0) * nc, count = uint64_t(cw) * nc;
      std::memset(d, 0, newRow);
      // Narrower samples may start inside a byte and must move to the start of the new row: at 1
      // bit with one component, column 3 is bit 3 of its byte and becomes bit 0.
      for (uint64_t i = 0; i < count; ++i) image.GetPacker().Pack(d, i, image.GetPacker().Unpack(src, first + i));
    }
  }
  return crop;
}

std::shared_ptr<Image> _Box2x2Downsample(const Image& image) {
  // Halves round down, so an odd last row or column is dropped: 5 x 4 becomes 2 x 2.
  const int w = image.GetWidth() / 2, h = image.GetHeight() / 2;
  auto half = LikeImage(image, w, h);
  const int nc = image.GetComponents();
  if (!image.GetData() || w == 0 || h == 0 || nc <= 0) return half;
  const size_t srcCount = size_t(image.GetWidth()) * nc;
  std::vector<float> a(srcCount), b(srcCount), out(size_t(w) * nc);
  for (int i = 0; i < h; ++i) {
    _GetScanLine(image, 2 * i, a.data());
    _GetScanLine(image, 2 * i + 1, b.data());
    for (int j = 0; j < w; ++j)
      for (int k = 0; k < nc; ++k) {
        // p is the left sample of the pair and q the same component one pixel to the right.
        const size_t p = size_t(2 * j) * nc + k, q = p + nc;
        out[size_t(j) * nc + k] = (a[p] + a[q] + b[p] + b[q]) * 0.25f;
      }
    _SetScanLine(*half, i, out.data());
  }
  return half;
}

std::shared_ptr<Image> ImageToolkit::CreateImageDownsample(const std::shared_ptr<Image>& image, float targetX,
                                                           float targetY) {
  if (!image) return image;
  float x = image->GetResolutionX(), y = image->GetResolutionY();
  std::shared_ptr<Image> current = image;
  // Both directions must stay above the target after halving. From 300 towards 72 the steps are
  // 150 and 75; 37.5 would be too low, so it stops at 75. If no step is taken, the original image
  // itself is returned.
  while (targetX < x / 2 && targetY < y / 2 && current->GetWidth() >= 2 && current->GetHeight() >= 2) {
    current = _Box2x2Downsample(*current);
    x /= 2;
    y /= 2;
    current->SetResolution(x, y);
  }
  return current;
}

namespace {
// One source sample's share of a new sample.
struct Tap {
  // Position in the old row or column.
  int index;
  // Fraction of the new sample; the weights of one new sample add up to 1, apart from rounding.
  double weight;
};

// For each of the `to` new samples along one direction, the `from` old ones
// it covers with the fraction of the new sample each makes up.
std::vector<std::vector<Tap>> AreaTaps(int from, int to) {
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(to));
  // Old samples per new one, so to must not be 0. From 5 to 2 it is 2.5: the first new sample
  // takes old 0 and 1 at 0.4 each and old 2 at 0.2, the second takes old 2 at 0.2 and old 3 and 4
  // at 0.4.
  const double scale = double(from) / double(to);
  for (int j = 0; j < to; ++j) {
    // The last end is set to from exactly, so rounding in the product cannot cut the last old
    // sample short.
    const double begin = j * scale, end = j + 1 == to ? double(from) : (j + 1) * scale;
    for (int i = int(begin); i < from && i < end; ++i) {
      const double covered = std::min(end, double(i + 1)) - std::max(begin, double(i));
      if (covered > 0) taps[size_t(j)].push_back({i, covered / scale});
    }
  }
  return taps;
}

// The extent that brings a resolution down to the target, at least one
// sample; the extent itself where the resolution is not above the target.
int ExtentAt(int extent, float resolution, float target) {
  if (!(target > 0.0f) || !(resolution > target) || !std::isfinite(resolution)) return extent;
  // The tolerance keeps an exact ratio (288 of 900 at 96 of 300) from
  // losing a sample to the rounding of the division.
  constexpr double kTolerance = 1e-3;
  const double v = std::floor(double(extent) * double(target) / double(resolution) + kTolerance);
  return v < 1.0 ? 1 : v >= extent ? extent : int(v);
}
}  // namespace

std::shared_ptr<Image> ImageToolkit::CreateImageResample(const Image& image, int width, int height) {
  // The lower bound falls to 0 for an empty image, because std::clamp requires its lower bound not
  // to exceed the upper one.
  width = std::clamp(width, std::min(1, image.GetWidth()), image.GetWidth());
  height = std::clamp(height, std::min(1, image.GetHeight()), image.GetHeight());
  auto out = LikeImage(image, width, height);
  // A stencil mask has one sample per pixel and no colour of its own.
  const int nc = image.IsImageMask() ? 1 : image.GetComponents();
  if (!image.GetData() || width == 0 || height == 0 || nc <= 0) return out;
  // The decode ranges map samples linearly, so the mean of the samples is
  // the sample of the mean colour.
  const double most = MaxSample(image.GetBitsPerComponent());
  const BitPacker& packer = image.GetPacker();
  // Coverage separates into columns and rows, so both lists are built once and their weights
  // multiplied per sample.
  const std::vector<std::vector<Tap>> columns = AreaTaps(image.GetWidth(), width);
  const std::vector<std::vector<Tap>> rows = AreaTaps(image.GetHeight(), height);
  std::vector<double> sums(size_t(width) * size_t(nc));
  uint8_t* data = out->GetWritableData();
  for (int y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0.0);
    for (const Tap& row : rows[size_t(y)]) {
      const uint8_t* src = image.GetData() + image.RowLength() * uint64_t(row.index);
      for (int x = 0; x < width; ++x)
        for (const Tap& column : columns[size_t(x)]) {
          const double weight = row.weight * column.weight;
          const uint64_t first = uint64_t(column.index) * uint64_t(nc);
          for (int k = 0; k < nc; ++k) sums[size_t(x) * nc + k] += weight * packer.Unpack(src, first + k);
        }
    }
    uint8_t* dst = data + out->RowLength() * uint64_t(y);
    for (size_t i = 0; i < sums.size(); ++i)
      packer.Pack(dst, i, uint32_t(std::clamp(std::floor(sums[i] + 0.5), 0.0, most)));
  }
  return out;
}

std::shared_ptr<Image> ImageToolkit::CreateImageAtResolution(const std::shared_ptr<Image>& image, float targetX,
                                                             float targetY) {
  // Without a target there is nothing to reduce to: halving would go on
  // down to a single sample.
  if (!image || !(targetX > 0.0f) || !(targetY > 0.0f)) return image;
  std::shared_ptr<Image> current = CreateImageDownsample(image, targetX, targetY);
  const float x = current->GetResolutionX(), y = current->GetResolutionY();
  // For 900 columns at 300 and a target of 96, halving leaves 450 at 150, and this gives 450 * 96
  // / 150 = 288.
  const int w = ExtentAt(current->GetWidth(), x, targetX), h = ExtentAt(current->GetHeight(), y, targetY);
  if (w == current->GetWidth() && h == current->GetHeight()) return current;
  auto reduced = CreateImageResample(*current, w, h);
  // Derived from the real extents, not copied from the target, because the extents were rounded to
  // whole samples.
  reduced->SetResolution(x * float(w) / float(current->GetWidth()), y * float(h) / float(current->GetHeight()));
  return reduced;
}

}  // namespace Core
