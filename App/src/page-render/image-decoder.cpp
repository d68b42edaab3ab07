// Image samples into bitmaps. The document model has already undone the
// stream filters and does the colour management; this code picks the bitmap
// format, expands and maps the samples, builds palettes, and applies the two
// maskings that change pixels: de-matting and colour keys.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Calls.h"
#include "pdview/PageRender.h"

namespace pdview {

// ------------------------------------------------------------------ packer

namespace {
// Samples lie most significant bit first, and i counts samples from the start of the row, not
// bytes. Sample 5 at two bits is in byte 5 / 4 = 1, shifted down by 6 - 2 * 1 = 4.
uint16_t Unpack1(const uint8_t* b, std::size_t i) { return (b[i / 8] >> (7 - i % 8)) & 1; }
uint16_t Unpack2(const uint8_t* b, std::size_t i) { return (b[i / 4] >> (6 - 2 * (i % 4))) & 3; }
uint16_t Unpack4(const uint8_t* b, std::size_t i) { return (b[i / 2] >> (4 - 4 * (i % 2))) & 15; }
uint16_t Unpack8(const uint8_t* b, std::size_t i) { return b[i]; }
// Sixteen-bit samples are stored high byte first, so the value is assembled by hand and does not
// depend on the machine's byte order.
uint16_t Unpack16(const uint8_t* b, std::size_t i) { return uint16_t((b[2 * i] << 8) | b[2 * i + 1]); }

// A read-modify-write of one byte: neighbouring samples survive and bits of v above the sample
// width are dropped. With Bits = 2 and i = 5 the shift is 8 - 2 - 2 * 1 = 4, so bits 5 and 4 of
// byte 1 change.
template <int Bits>
void PackBits(uint8_t* b, std::size_t i, uint16_t v) {
  constexpr std::size_t perByte = 8 / Bits;
  constexpr unsigned mask = (1u << Bits) - 1;
  const unsigned shift = unsigned(8 - Bits - Bits * (i % perByte));
  uint8_t& byte = b[i / perByte];
  byte = uint8_t((byte & ~(mask << shift)) | ((v & mask) << shift));
}
void Pack8(uint8_t* b, std::size_t i, uint16_t v) { b[i] = uint8_t(v); }
void Pack16(uint8_t* b, std::size_t i, uint16_t v) {
  b[2 * i] = uint8_t(v >> 8);
  b[2 * i + 1] = uint8_t(v);
}
}  // namespace

// A depth outside 1, 2, 4, 8 and 16 assigns neither function. The decoders below test Unpack for
// null before they touch a sample and return an empty bitmap.
BitPacker::BitPacker(int32_t bits) {
  switch (bits) {
    case 1: Pack = PackBits<1>, Unpack = Unpack1; break;
    case 2: Pack = PackBits<2>, Unpack = Unpack2; break;
    case 4: Pack = PackBits<4>, Unpack = Unpack4; break;
    case 8: Pack = Pack8, Unpack = Unpack8; break;
    case 16: Pack = Pack16, Unpack = Unpack16; break;
    default: break;
  }
}

// -------------------------------------------------------------- bitmap lock

AutoBitmapLock::AutoBitmapLock(const Ptr<GBitmap>& bitmap, GLockMode mode, const SLRectI* rect) {
  bitmap->Lock(rect, mode, &data_);
  bitmap_ = bitmap;  // only a successful lock is undone
}

// In the decoders this runs once the return value has been formed, so the caller gets an unlocked
// bitmap. It unlocks through its own pointer, which stays valid even if the decoder's local one
// was moved from.
AutoBitmapLock::~AutoBitmapLock() {
  if (!bitmap_) return;
  try {
    bitmap_->Unlock();
  } catch (...) {
    // A destructor must not throw; the bitmap is released with us anyway.
  }
}

namespace ImageDecoder {

// Finds the smallest step k at which the reduced image, with both sides rounded up, fits the pixel
// limit. A 5 by 3 image at step 2 counts as 3 by 2, or 6 pixels. GeometryOf must round the same
// way, or the bitmap could exceed the limit.
int32_t SampleStep(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 1;
  // The 64-bit k widens the sums and the product, which could overflow 32 bits for large sides.
  // The loop ends at the latest when k reaches the longer side, where the image is 1 by 1.
  for (int64_t k = 1;; ++k) {
    const int64_t w = (width + k - 1) / k, h = (height + k - 1) / k;
    if (w * h <= kMaxDecodedPixels) return int32_t(k);
  }
}

}  // namespace ImageDecoder

namespace {

// These numbers are compared with what PDEColorSpaceGetFamily writes, so they must stay equal to
// the document model's values.
enum Family : int32_t {
  kDeviceGray = 0,
  kDeviceRGB = 1,
  kIndexed = 7,
};

// A work buffer of count elements; a count that cannot be met is refused by
// the allocator instead of wrapping around.
template <class T>
std::vector<T> Buffer(int64_t count) {
  if (count < 0 || uint64_t(count) > std::numeric_limits<std::size_t>::max() / sizeof(T))
    throw std::bad_alloc();
  return std::vector<T>(std::size_t(count));
}

// The common description of XObject and inline images, so that one set of decoders serves both.
// The defaults describe an image without size or samples, which DecodeImage turns into an empty
// bitmap.
struct ImageData {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerComponent = 0;
  bool imageMask = false;
  ColorSpaceW colorSpace;
  int32_t intent = 0;
  // Null means that no decode array was obtained. That differs from an array holding the default
  // values: null is what allows DecodeImage to copy 8-bit rows unmapped.
  std::shared_ptr<std::vector<float>> decode;
  // Borrowed and never freed here, so the object it was read from has to stay alive while the
  // image is decoded.
  const uint8_t* data = nullptr;
};

// The result is from 1 to 32, also without a colour space or when the call fails. Row sizes,
// decode arrays and value buffers are all sized from it, so they agree with each other.
int32_t Components(const ColorSpaceW& space) {
  int32_t n = 0;
  if (!space || ZUVI_TRY_READ(PDEColorSpaceGetNumComponents, space.get(), &n) != PDResultOK || n < 1) return 1;
  return std::min(n, 32);  // DeviceN's own limit
}

// Returns -1 without a colour space or on a failed call. This matches no Family value, so such an
// image passes the special cases in DecodeImage.
int32_t FamilyOf(const ColorSpaceW& space) {
  int32_t family = -1;
  if (space) ZUVI_TRY_READ(PDEColorSpaceGetFamily, space.get(), &family);
  return family;
}

struct Range {
  float min = 0, max = 1;
};
// Falls back to 0 to 1 when the range cannot be read. For an indexed space the callers take max of
// component 0 as the highest palette index.
Range RangeOf(const ColorSpaceW& space, int32_t c) {
  float r[2] = {0, 1};
  if (space && ZUVI_TRY_READ(PDEColorSpaceGetComponentRange, space.get(), c, r) == PDResultOK) return {r[0], r[1]};
  return {};
}

// The colour space's own ranges fill pairs a shorter decode array leaves out.
template <class Getter>
std::shared_ptr<std::vector<float>> AskDecode(const ColorSpaceW& space, Getter get) {
  const int32_t n = Components(space);
  // NaN marks the entries the getter leaves unwritten, which a zero could not do because zero is
  // an ordinary decode value. If an RGB image supplies just [1 0], the loop completes it to [1 0 0
  // 1 0 1].
  auto decode = std::make_shared<std::vector<float>>(std::size_t(2 * n), std::numeric_limits<float>::quiet_NaN());
  if (get(decode->data()) != PDResultOK) return nullptr;
  const bool indexed = FamilyOf(space) == kIndexed;
  for (int32_t c = 0; c < n; ++c) {
    const Range r = indexed ? Range{0, RangeOf(space, 0).max} : RangeOf(space, c);
    float& lo = (*decode)[std::size_t(2 * c)];
    float& hi = (*decode)[std::size_t(2 * c + 1)];
    if (std::isnan(lo)) lo = r.min;
    if (std::isnan(hi)) hi = r.max;
  }
  return decode;
}

ImageData DescribeXObject(_PDEXObjectRec* x) {
  ImageData d;
  _PDEImageAttrs a{};
  a.size = sizeof(_PDEImageAttrs);
  // If the attributes cannot be read, width and height stay 0 and the decoders stop at their size
  // check.
  if (ZUVI_TRY_READ(PDEImageXObjectGetAttrs, x, &a) == PDResultOK) {
    d.imageMask = a.imageMask != 0;
    d.width = a.width;
    d.height = a.height;
    d.bitsPerComponent = a.bitsPerComponent;
  }
  _PDEColorSpaceRec* space = nullptr;
  if (ZUVI_TRY_READ(PDEImageXObjectGetColorSpace, x, &space) == PDResultOK && space) d.colorSpace = ColorSpaceW(space, true);
  ZUVI_TRY_READ(PDEImageXObjectGetIntent, x, &d.intent);
  // The colour space must be set before this call: AskDecode takes the length of the array and the
  // missing values from it.
  d.decode = AskDecode(d.colorSpace, [&](float* out) { return ZUVI_TRY_READ(PDEImageXObjectGetDecodeArray, x, out); });
  const void* data = nullptr;
  if (ZUVI_TRY_READ(PDEImageXObjectGetData, x, &data) == PDResultOK) d.data = static_cast<const uint8_t*>(data);
  return d;
}

// Follows the same steps as DescribeXObject with the inline calls, including the colour space
// before the decode array. A field added to ImageData has to be filled in both.
ImageData DescribeInline(_PDEElementRec* e) {
  ImageData d;
  _PDEImageAttrs a{};
  a.size = sizeof(_PDEImageAttrs);
  if (ZUVI_TRY_READ(PDEInlineImageGetAttrs, e, &a) == PDResultOK) {
    d.imageMask = a.imageMask != 0;
    d.width = a.width;
    d.height = a.height;
    d.bitsPerComponent = a.bitsPerComponent;
  }
  _PDEColorSpaceRec* space = nullptr;
  if (ZUVI_TRY_READ(PDEInlineImageGetColorSpace, e, &space) == PDResultOK && space) d.colorSpace = ColorSpaceW(space, true);
  ZUVI_TRY_READ(PDEInlineImageGetIntent, e, &d.intent);
  d.decode = AskDecode(d.colorSpace, [&](float* out) { return ZUVI_TRY_READ(PDEInlineImageGetDecodeArray, e, out); });
  const void* data = nullptr;
  if (ZUVI_TRY_READ(PDEInlineImageGetData, e, &data) == PDResultOK) d.data = static_cast<const uint8_t*>(data);
  return d;
}

// Supplies defaults when there is no array. For indexed images the pair is 0 to the largest
// sample, so mapping gives back the index: a 4-bit 9 becomes 15 * (9 / 15) = 9. Other spaces map
// onto each component's range.
std::shared_ptr<std::vector<float>> GetDecodeArray(const ImageData& d) {
  if (d.decode) return d.decode;
  const int32_t n = Components(d.colorSpace);
  auto decode = std::make_shared<std::vector<float>>(std::size_t(2 * n), 0.0f);
  if (FamilyOf(d.colorSpace) == kIndexed) {
    (*decode)[0] = 0;
    (*decode)[1] = float((1 << d.bitsPerComponent) - 1);
  } else {
    for (int32_t c = 0; c < n; ++c) {
      const Range r = RangeOf(d.colorSpace, c);
      (*decode)[std::size_t(2 * c)] = r.min;
      (*decode)[std::size_t(2 * c + 1)] = r.max;
    }
  }
  return decode;
}

// Looks at the first pair alone, which is the whole array for the stencils and one-component
// images it is used on. An absent array counts as not inverting.
bool IsInvertingDecode(const ImageData& d) {
  return d.decode && d.decode->size() >= 2 && (*d.decode)[0] == 1.0f && (*d.decode)[1] == 0.0f;
}

// Linear interpolation: sample 0 gives lo and the largest sample gives hi. With the pair [1 0], an
// 8-bit 51 becomes (0 - 1) * 0.2 + 1 = 0.8.
float Map(const std::vector<float>& decode, int32_t c, uint16_t sample, float maxSample) {
  const float lo = decode[std::size_t(2 * c)], hi = decode[std::size_t(2 * c + 1)];
  return (hi - lo) * (float(sample) / maxSample) + lo;
}

// Mapped values are clamped to what they are written as: keeping only the low
// bits would turn the brightest samples of a decode array like [0 2] dark.
int32_t ClampTrunc(float v, int32_t lo, int32_t hi) {
  // Written as a negated comparison so that NaN also ends at lo. The cast below then sees in-range
  // values only; converting others to an integer is undefined.
  if (!(v > float(lo))) return lo;
  if (v >= float(hi)) return hi;
  return int32_t(v);
}

// Truncates instead of rounding: 0.5 gives 127. With decode [0 2] an 8-bit sample of 200 maps to
// about 400 and is held at 255, where its low byte would be 144.
uint8_t Byte(float v) { return uint8_t(ClampTrunc(255.0f * v, 0, 255)); }

Ptr<GBitmap> CreateBitmap(const Ptr<RenderService>& service, int32_t width, int32_t height, GPixelFormat format) {
  GBitmapAttrs attrs{width, height, format, 96.0f, 96.0f};
  GBitmap* raw = nullptr;
  service->CreateBitmap(&attrs, &raw);
  return Ptr<GBitmap>::Attach(raw);
}

// Where the samples of one image are and how they are read: rows of the
// source are taken every step rows, samples every step pixels.
struct Geometry {
  // Length of a source row, which is unrelated to the stride of the bitmap. Each side is advanced
  // by its own value.
  int64_t rowBytes = 0;
  int32_t step = 1;
  int32_t outWidth = 0;
  int32_t outHeight = 0;
  int32_t n = 1;
  // Here y counts output rows: at step 3, output row 2 starts at source row 6. The offset is
  // computed in 64 bits because it can exceed 32 for large images.
  const uint8_t* Row(const uint8_t* data, int32_t y) const { return data + int64_t(y) * step * rowBytes; }
};

Geometry GeometryOf(const ImageData& d, int32_t n) {
  Geometry g;
  g.n = n;
  // Source rows begin on a byte boundary, so the bits are rounded up: 10 pixels of three 1-bit
  // components are 30 bits, or 4 bytes.
  g.rowBytes = (int64_t(d.width) * n * d.bitsPerComponent + 7) / 8;
  g.step = ImageDecoder::SampleStep(d.width, d.height);
  // Rounding up keeps the last partial step, yet the last position read stays inside the image:
  // width 10 at step 3 gives 4 pixels, read from 0, 3, 6 and 9.
  g.outWidth = int32_t((int64_t(d.width) + g.step - 1) / g.step);
  g.outHeight = int32_t((int64_t(d.height) + g.step - 1) / g.step);
  return g;
}

// One bit per pixel (stencils, 1-bit grey and indexed): rows copied as they
// stand, inverted for decode [1 0], unless samples are skipped.
void CopyBits(const AutoBitmapLock& lock, const ImageData& d, const Geometry& g, bool invert) {
  // Expects image data with one component of one bit, since whole bytes are copied without looking
  // at single samples.
  const auto& out = lock.Data();
  const BitPacker bits(1);
  const int64_t outRowBytes = (int64_t(g.outWidth) + 7) / 8;
  for (int32_t y = 0; y < g.outHeight; ++y) {
    const uint8_t* src = g.Row(d.data, y);
    uint8_t* dst = out.bits + int64_t(y) * out.stride;
    if (g.step == 1) {
      // Source row and stride may be padded differently; the shorter length keeps the write inside
      // the bitmap's row. Inverting also flips the unused bits at the end of the row, which lie
      // beyond the width.
      const int64_t count = std::min<int64_t>(g.rowBytes, out.stride);
      if (invert)
        for (int64_t i = 0; i < count; ++i) dst[i] = uint8_t(~src[i]);
      else
        std::memcpy(dst, src, std::size_t(count));
    } else {
      // Pack changes one bit at a time, so the bits after the last pixel would otherwise keep
      // whatever the buffer held.
      std::memset(dst, 0, std::size_t(std::min<int64_t>(outRowBytes, out.stride)));
      for (int32_t x = 0; x < g.outWidth; ++x) {
        const uint16_t v = bits.Unpack(src, std::size_t(x) * std::size_t(g.step));
        bits.Pack(dst, std::size_t(x), invert ? uint16_t(v ^ 1) : v);
      }
    }
  }
}

void SetIndexedPalette(const Ptr<RenderService>& service, const Ptr<GBitmap>& bitmap, const ImageData& d,
                       int32_t hival, std::size_t entries) {
  // Indices above hival show the highest entry, so the palette is padded
  // with it up to every index the bitmap can hold.
  std::vector<unsigned int> colors(std::max<std::size_t>(entries, std::size_t(hival + 1)), 0xFF000000u);
  // Each index is sent through the indexed space as a one-component colour. A failed call leaves
  // that entry opaque black, and a hival of -1 skips the loop.
  for (int32_t i = 0; i <= hival; ++i) {
    const float value = float(i);
    uint32_t rgb = 0xFF000000u;
    ZUVI_TRY_READ(PDEColorSpaceTransformToRGB, d.colorSpace.get(), &value, d.intent, &rgb);
    colors[std::size_t(i)] = rgb;
  }
  // With hival 3 and 256 entries, 4 to 255 repeat entry 3. With hival -1 the start is 1, as entry
  // 0 is already black from the initial fill.
  for (std::size_t i = std::size_t(std::max(hival + 1, 1)); i < colors.size(); ++i)
    colors[i] = hival >= 0 ? colors[std::size_t(hival)] : 0xFF000000u;
  GPalette* raw = nullptr;
  service->CreatePalette(colors.data(), colors.size(), &raw);
  auto palette = Ptr<GPalette>::Attach(raw);
  bitmap->SetPalette(palette.get());
}

// Samples red, green, blue of every pixel in the bitmap's order blue,
// green, red: rows without a decode array nor skipped samples.
void ReverseTriples(const uint8_t* src, uint8_t* dst, int32_t count) {
  for (int32_t x = 0; x < count; ++x, src += 3, dst += 3) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
  }
}

// Stencils and the grey, RGB and indexed families get compact formats of their own; any other
// colour space is converted row by row to RGB. An empty result means that nothing can be shown.
// The masks of an image play no part here.
Ptr<GBitmap> DecodeImage(const Ptr<RenderService>& service, const ImageData& d) {
  if (d.width <= 0 || d.height <= 0 || !d.data) return {};
  // A stencil is read as one bit per sample whatever depth the attributes give. The copy in image
  // carries this depth on to GeometryOf and GetDecodeArray.
  const int32_t bpc = d.imageMask ? 1 : d.bitsPerComponent;
  const BitPacker packer(bpc);
  if (!packer.Unpack) return {};
  ImageData image = d;
  image.bitsPerComponent = bpc;
  const int32_t family = d.imageMask ? -1 : FamilyOf(d.colorSpace);
  const int32_t n = d.imageMask ? 1 : Components(d.colorSpace);
  const Geometry g = GeometryOf(image, n);
  const float maxSample = float((1 << bpc) - 1);
  // Requires 8-bit samples, no decode array and no skipping. Only then does a source row have the
  // layout the output needs, so it can be copied without mapping.
  const bool plain8 = bpc == 8 && !d.decode && g.step == 1;

  if (d.imageMask) {
    auto bitmap = CreateBitmap(service, g.outWidth, g.outHeight, GPixelFormat_A1);
    const AutoBitmapLock lock(bitmap, GLockMode_Write);
    CopyBits(lock, image, g, IsInvertingDecode(d));
    return bitmap;
  }

  // One-bit grey with no array or with [1 0] needs no arithmetic. Any other array, such as [0
  // 0.5], goes to the mapped path below.
  if (family == kDeviceGray && bpc == 1 && (!d.decode || IsInvertingDecode(d))) {
    auto bitmap = CreateBitmap(service, g.outWidth, g.outHeight, GPixelFormat_L1);
    const AutoBitmapLock lock(bitmap, GLockMode_Write);
    CopyBits(lock, image, g, IsInvertingDecode(d));
    return bitmap;
  }

  if (family == kDeviceGray) {
    const bool oneBit = bpc == 1;
    auto bitmap = CreateBitmap(service, g.outWidth, g.outHeight, oneBit ? GPixelFormat_L1 : GPixelFormat_L8);
    const AutoBitmapLock lock(bitmap, GLockMode_Write);
    const auto& out = lock.Data();
    const auto decode = GetDecodeArray(image);
    const Range r = RangeOf(d.colorSpace, 0);
    const BitPacker bit(1);
    for (int32_t y = 0; y < g.outHeight; ++y) {
      const uint8_t* src = g.Row(d.data, y);
      uint8_t* dst = out.bits + int64_t(y) * out.stride;
      if (plain8) {
        std::memcpy(dst, src, std::size_t(std::min<int64_t>(g.rowBytes, out.stride)));
        continue;
      }
      if (oneBit) std::memset(dst, 0, std::size_t(std::min<int64_t>((int64_t(g.outWidth) + 7) / 8, out.stride)));
      for (int32_t x = 0; x < g.outWidth; ++x) {
        const float v = Map(*decode, 0, packer.Unpack(src, std::size_t(x) * std::size_t(g.step)), maxSample);
        if (oneBit) {
          const float span = r.max - r.min;
          // The value is scaled to the component's range and truncated, so it must reach the top
          // of the range to set the bit. Decode [0 0.5] therefore gives 0 for both samples. An
          // empty range is caught before the division.
          bit.Pack(dst, std::size_t(x), uint16_t(ClampTrunc(span != 0 ? (v - r.min) / span : 0.0f, 0, 1)));
        } else {
          dst[x] = Byte(v);
        }
      }
    }
    return bitmap;
  }

  if (family == kDeviceRGB) {
    auto bitmap = CreateBitmap(service, g.outWidth, g.outHeight, GPixelFormat_RGB8);
    const AutoBitmapLock lock(bitmap, GLockMode_Write);
    const auto& out = lock.Data();
    const auto decode = GetDecodeArray(image);
    for (int32_t y = 0; y < g.outHeight; ++y) {
      const uint8_t* src = g.Row(d.data, y);
      uint8_t* dst = out.bits + int64_t(y) * out.stride;
      if (plain8) {
        ReverseTriples(src, dst, g.outWidth);
        continue;
      }
      for (int32_t x = 0; x < g.outWidth; ++x) {
        // A sample index, not a byte offset, because Unpack does the conversion for the depth:
        // pixel 2 at step 2 starts at sample 12.
        const std::size_t s = std::size_t(x) * std::size_t(g.step) * 3;
        uint8_t* px = dst + 3 * int64_t(x);
        // Output order is blue, green, red, but decode pairs are numbered by component, so blue
        // takes both pair 2 and sample s + 2.
        px[0] = Byte(Map(*decode, 2, packer.Unpack(src, s + 2), maxSample));
        px[1] = Byte(Map(*decode, 1, packer.Unpack(src, s + 1), maxSample));
        px[2] = Byte(Map(*decode, 0, packer.Unpack(src, s), maxSample));
      }
    }
    return bitmap;
  }

  if (family == kIndexed) {
    // The upper bound keeps every index within a byte. The lower bound -1 stands for a palette
    // without entries, which SetIndexedPalette fills with black.
    const int32_t hival = int32_t(std::clamp(RangeOf(d.colorSpace, 0).max, -1.0f, 255.0f));
    if (bpc == 1) {
      auto bitmap = CreateBitmap(service, g.outWidth, g.outHeight, GPixelFormat_P1);
      const AutoBitmapLock lock(bitmap, GLockMode_Write);
      // An inverting decode swaps the indices in the bitmap, so the palette keeps its normal
      // order.
      CopyBits(lock, image, g, IsInvertingDecode(d));
      SetIndexedPalette(service, bitmap, d, hival, 2);
      return bitmap;
    }
    auto bitmap = CreateBitmap(service, g.outWidth, g.outHeight, GPixelFormat_P8);
    const AutoBitmapLock lock(bitmap, GLockMode_Write);
    const auto& out = lock.Data();
    const auto decode = GetDecodeArray(image);
    for (int32_t y = 0; y < g.outHeight; ++y) {
      const uint8_t* src = g.Row(d.data, y);
      uint8_t* dst = out.bits + int64_t(y) * out.stride;
      if (plain8) {
        // Raw samples already are the indices. Those above hival are not clamped here and rely on
        // the padded palette entries.
        std::memcpy(dst, src, std::size_t(std::min<int64_t>(g.rowBytes, out.stride)));
        continue;
      }
      for (int32_t x = 0; x < g.outWidth; ++x) {
        const float v = Map(*decode, 0, packer.Unpack(src, std::size_t(x) * std::size_t(g.step)), maxSample);
        // The inner maximum keeps the upper bound from falling below the lower one when hival is
        // -1.
        dst[x] = uint8_t(ClampTrunc(v, 0, std::max(hival, 0)));
      }
    }
    SetIndexedPalette(service, bitmap, d, hival, 256);
    return bitmap;
  }

  if (!d.colorSpace) return {};
  // Every other family goes through the document model, one row at a time.
  auto bitmap = CreateBitmap(service, g.outWidth, g.outHeight, GPixelFormat_RGB8);
  const AutoBitmapLock lock(bitmap, GLockMode_Write);
  const auto& out = lock.Data();
  // One row with one byte per component, whatever the source depth; the transform call below reads
  // it in this form.
  auto packed = Buffer<uint8_t>(int64_t(g.outWidth) * n);
  auto rgb = Buffer<uint8_t>(int64_t(g.outWidth) * 3);
  std::vector<float> values(static_cast<std::size_t>(n));
  const auto decode = plain8 ? nullptr : GetDecodeArray(image);
  for (int32_t y = 0; y < g.outHeight; ++y) {
    const uint8_t* src = g.Row(d.data, y);
    if (plain8) {
      // The sizes agree because plain8 means step 1 and 8 bits: a row is then exactly width * n
      // bytes. The decode array is null on this path and must not be used.
      std::memcpy(packed.data(), src, packed.size());
    } else {
      for (int32_t x = 0; x < g.outWidth; ++x) {
        const std::size_t s = std::size_t(x) * std::size_t(g.step) * std::size_t(n);
        for (int32_t c = 0; c < n; ++c)
          values[std::size_t(c)] = Map(*decode, c, packer.Unpack(src, s + std::size_t(c)), maxSample);
        ZUVI_TRY_READ(PDEColorSpacePackColor, d.colorSpace.get(), values.data(), packed.data() + std::size_t(x) * n);
      }
    }
    // A row that cannot be converted turns black. Without the fill it would show the colours of
    // the previous row, as the buffer is reused.
    if (ZUVI_TRY_READ(PDEColorSpaceTransformImageDataToRGB, d.colorSpace.get(), packed.data(), g.outWidth, d.intent,
                 rgb.data()) != PDResultOK)
      std::fill(rgb.begin(), rgb.end(), uint8_t(0));
    uint8_t* dst = out.bits + int64_t(y) * out.stride;
    for (int32_t x = 0; x < g.outWidth; ++x) {
      dst[3 * x] = rgb[std::size_t(3 * x + 2)];
      dst[3 * x + 1] = rgb[std::size_t(3 * x + 1)];
      dst[3 * x + 2] = rgb[std::size_t(3 * x)];
    }
  }
  return bitmap;
}

// The mapped components of pixel x of a row into values.
void MapPixel(const uint8_t* row, std::size_t first, const BitPacker& packer, const std::vector<float>& decode,
              float maxSample, std::vector<float>& values) {
  // The length of values sets the number of components, so the caller must size it to the colour
  // space and pass a decode array with two entries for each.
  for (std::size_t c = 0; c < values.size(); ++c)
    values[c] = Map(decode, int32_t(c), packer.Unpack(row, first + c), maxSample);
}

uint32_t ToRGB(const ImageData& d, const std::vector<float>& values) {
  uint32_t rgb = 0;
  ZUVI_TRY_READ(PDEColorSpaceTransformToRGB, d.colorSpace.get(), values.data(), d.intent, &rgb);
  // The top byte is cleared so that callers can put in their own alpha. A failed transform gives
  // black.
  return rgb & 0x00FFFFFFu;
}

// Makes pixels transparent where every component lies within its key range. The key must hold a
// low and a high value for each component, in the units of the raw samples.
Ptr<GBitmap> DecodeColorKeyed(const Ptr<RenderService>& service, const ImageData& d, const std::vector<int32_t>& key) {
  const BitPacker packer(d.bitsPerComponent);
  if (d.width <= 0 || d.height <= 0 || !packer.Unpack || !d.colorSpace) return {};
  const int32_t n = Components(d.colorSpace);
  const Geometry g = GeometryOf(d, n);
  const float maxSample = float((1 << d.bitsPerComponent) - 1);
  const auto decode = GetDecodeArray(d);
  auto bitmap = CreateBitmap(service, g.outWidth, g.outHeight, GPixelFormat_ARGB8p);
  const AutoBitmapLock lock(bitmap, GLockMode_Write);
  const auto& out = lock.Data();
  std::vector<float> values(static_cast<std::size_t>(n));
  for (int32_t y = 0; y < g.outHeight; ++y) {
    const uint8_t* src = g.Row(d.data, y);
    auto* dst = reinterpret_cast<uint32_t*>(out.bits + int64_t(y) * out.stride);
    for (int32_t x = 0; x < g.outWidth; ++x) {
      const std::size_t first = std::size_t(x) * std::size_t(g.step) * std::size_t(n);
      bool inKey = true;
      for (int32_t c = 0; c < n; ++c) {
        const int32_t s = packer.Unpack(src, first + std::size_t(c));
        // Compares samples before the decode array is applied, with both ends included. For three
        // ranges of 0 to 10, the pixel (5, 5, 11) misses on its last component and stays opaque.
        inKey = inKey && key[std::size_t(2 * c)] <= s && s <= key[std::size_t(2 * c + 1)];
      }
      MapPixel(src, first, packer, *decode, maxSample, values);
      // The format is premultiplied, so a transparent pixel must have zero colour as well as zero
      // alpha, and an opaque one needs no scaling.
      dst[x] = inKey ? 0u : (ToRGB(d, values) | 0xFF000000u);
    }
  }
  return bitmap;
}

// The soft mask is already multiplied into the pixels: the colours were
// blended with the matte colour by the producer, and are un-blended here.
Ptr<GBitmap> DecodeDematted(const Ptr<RenderService>& service, const ImageData& d, const ImageData& mask,
                            const std::vector<float>& matte) {
  const BitPacker packer(d.bitsPerComponent);
  const BitPacker maskPacker(mask.bitsPerComponent);
  // That the mask has samples and the same size as the image is not tested here;
  // DecodeImageXObject checks it before the call, and the loops below depend on it.
  if (d.width <= 0 || d.height <= 0 || !packer.Unpack || !maskPacker.Unpack || !d.colorSpace) return {};
  const int32_t n = Components(d.colorSpace);
  const Geometry g = GeometryOf(d, n);
  const Geometry mg = [&] {
    // The mask keeps its own row length, since its depth may differ from the image's. Equal sizes
    // and a shared step make position x, y address the same spot in both.
    Geometry m = GeometryOf(mask, 1);
    m.step = g.step;  // the mask is read with the image's step
    return m;
  }();
  const float maxSample = float((1 << d.bitsPerComponent) - 1);
  const float maxMask = float((1 << mask.bitsPerComponent) - 1);
  const auto decode = GetDecodeArray(d);
  const auto maskDecode = GetDecodeArray(mask);
  std::vector<Range> ranges(static_cast<std::size_t>(n));
  for (int32_t c = 0; c < n; ++c) ranges[std::size_t(c)] = RangeOf(d.colorSpace, c);
  // Draw in image-view.cpp recognises this format and then leaves out the soft mask of an image
  // with a matte. With another format the mask would be applied a second time.
  auto bitmap = CreateBitmap(service, g.outWidth, g.outHeight, GPixelFormat_ARGB8p);
  const AutoBitmapLock lock(bitmap, GLockMode_Write);
  const auto& out = lock.Data();
  std::vector<float> values(static_cast<std::size_t>(n));
  for (int32_t y = 0; y < g.outHeight; ++y) {
    const uint8_t* src = g.Row(d.data, y);
    const uint8_t* msrc = mg.Row(mask.data, y);
    auto* dst = reinterpret_cast<uint32_t*>(out.bits + int64_t(y) * out.stride);
    for (int32_t x = 0; x < g.outWidth; ++x) {
      const std::size_t first = std::size_t(x) * std::size_t(g.step) * std::size_t(n);
      const uint16_t s = maskPacker.Unpack(msrc, std::size_t(x) * std::size_t(g.step));
      const float alpha = Map(*maskDecode, 0, s, maxMask);
      // Catches zero, negative and NaN alpha before the division further down. Nothing of the
      // colour is visible there, so it is not computed.
      if (!(alpha > 0)) {
        dst[x] = 0;
        continue;
      }
      MapPixel(src, first, packer, *decode, maxSample, values);
      // At full alpha the un-blending formula returns its input, so it is skipped.
      if (alpha >= 1) {
        dst[x] = ToRGB(d, values) | 0xFF000000u;
        continue;
      }
      for (int32_t c = 0; c < n; ++c) {
        const float m = c < int32_t(matte.size()) ? matte[std::size_t(c)] : 0.0f;
        // Reverses stored = m + alpha * (colour - m). With matte 0.2, alpha 0.5 and a stored 0.5,
        // the colour is 0.3 / 0.5 + 0.2 = 0.8. Rounded samples at a small alpha can land far
        // outside the range, hence the two limits that follow.
        float v = (values[std::size_t(c)] - m) / alpha + m;
        v = std::max(v, ranges[std::size_t(c)].min);
        v = std::min(v, ranges[std::size_t(c)].max);
        values[std::size_t(c)] = v;
      }
      const uint32_t rgb = ToRGB(d, values);
      // Of an 8-bit mask the sample is the alpha byte; other depths give
      // round(255 alpha), with the colour premultiplied by the same amount.
      const uint32_t a = mask.bitsPerComponent == 8 ? s : uint32_t(std::lround(255.0f * alpha));
      // Multiplying by a + 1 and shifting by 8 stands in for a division by 255. For a = 128 a
      // channel of 255 becomes 255 * 129 >> 8 = 128. The result never exceeds a, as premultiplied
      // colour requires, and a = 255 leaves colours unchanged.
      const uint32_t k = a + 1;
      dst[x] = (a << 24) | ((((rgb >> 16) & 0xFF) * k >> 8) << 16) | ((((rgb >> 8) & 0xFF) * k >> 8) << 8) |
               (((rgb & 0xFF) * k) >> 8);
    }
  }
  return bitmap;
}

}  // namespace

namespace ImageDecoder {

// The order decides which masking applies: an image with a soft mask is de-matted or decoded
// plainly and its colour key is not read. The key is looked up only when no soft mask is found.
Ptr<GBitmap> DecodeImageXObject(Ptr<RenderService> service, const XObjectW& xobject, const RenderMonitor*) {
  if (!xobject) return {};
  const ImageData d = DescribeXObject(xobject.get());
  if (!d.colorSpace || !d.data) return {};
  int32_t n = 0;
  if (ZUVI_TRY_READ(PDEColorSpaceGetNumComponents, d.colorSpace.get(), &n) != PDResultOK) n = 0;
  n = std::clamp(n, 0, 32);

  _PDEXObjectRec* softRaw = nullptr;
  if (ZUVI_TRY_READ(PDEImageXObjectGetSMask, xobject.get(), &softRaw) == PDResultOK && softRaw) {
    const XObjectW soft(softRaw, true);
    std::vector<float> matte(kMatteValues, 0.0f);
    // Without a matte the colours were not blended beforehand, so the image is decoded plainly and
    // the mask is left to the drawing code.
    if (ZUVI_TRY_READ(PDEImageXObjectGetMatteArray, soft.get(), matte.data()) != PDResultOK) return DecodeImage(service, d);
    // De-matting needs a mask of the image's own size with samples; any
    // other leaves the image plain and its soft mask to the drawing.
    const ImageData mask = DescribeXObject(soft.get());
    // A comparison result of 0 means that the mask is the image itself, which cannot serve as its
    // own alpha.
    if (ZUVI_TRY_READ(PDEXObjectCompare, soft.get(), xobject.get()) == 0 || !mask.data || mask.width != d.width ||
        mask.height != d.height || d.imageMask)
      return DecodeImage(service, d);
    return DecodeDematted(service, d, mask, matte);
  }

  // Pairs the file leaves out never match: no sample is below zero.
  std::vector<int32_t> key(std::size_t(2 * std::max(n, 1)), -1);
  // The array has room for two values per component, and for one pair even if the count could not
  // be read. Stencils skip the lookup because their samples select where to paint and carry no
  // colour.
  if (!d.imageMask && ZUVI_TRY_READ(PDEImageXObjectGetColorKey, xobject.get(), key.data()) == PDResultOK)
    return DecodeColorKeyed(service, d, key);
  return DecodeImage(service, d);
}

// Inline images are decoded plainly: neither a soft mask nor a colour key is looked up. The
// element has to outlive the call, because the description borrows its sample data.
Ptr<GBitmap> DecodeInlineImage(Ptr<RenderService> service, const ElementW& element, const RenderMonitor*) {
  if (!element) return {};
  const ImageData d = DescribeInline(element.get());
  if (!d.colorSpace || !d.data) return {};
  return DecodeImage(service, d);
}

}  // namespace ImageDecoder
}  // namespace pdview
