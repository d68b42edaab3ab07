#include "ImageFactory.h"

#include <cstring>
#include <vector>

#include "ZUVI/Wrappers.h"
#include "graphics/internal/Palette.h"

namespace model_logic::ImageFactory {

namespace {

using ColorSpaceW = ZUVI::_Detail::WrapperBase<_PDEColorSpaceRec*, ZUVI::_Detail::PDEColorSpaceTraits>;

constexpr int32_t kDeviceGray = 0;
constexpr int32_t kDeviceRGB = 1;
constexpr uint8_t kOpaque = 255;
constexpr uint32_t kP8Entries = 256;
constexpr uint32_t kP1Entries = 2;
constexpr int kBitsPerByte = 8;

class BitmapScopedLock {
 public:
  explicit BitmapScopedLock(SODetails::BasicServiceObjectPtr<GBitmap> bitmap) : bitmap_(std::move(bitmap)) {
    locked_ = bitmap_->Lock(nullptr, GLockMode_Read, &data_) == 0;
  }
  ~BitmapScopedLock() {
    if (!locked_) return;
    try {
      bitmap_->Unlock();
    } catch (const ServiceObjectException&) {
      // The bitmap refused; the reference still goes.
    }
  }
  BitmapScopedLock(const BitmapScopedLock&) = delete;
  BitmapScopedLock& operator=(const BitmapScopedLock&) = delete;
  bool locked() const { return locked_; }
  const GLockedData& data() const { return data_; }

 private:
  SODetails::BasicServiceObjectPtr<GBitmap> bitmap_;
  GLockedData data_{};
  bool locked_ = false;
};

struct Kind {
  int32_t family;
  int32_t bits;
  bool mask;
  bool alpha;
  int sourceBytesPerPixel;  // 0: one bit per pixel
};

bool KindOf(GPixelFormat f, Kind* k) {
  switch (f) {
    case GPixelFormat_RGB8: *k = {kDeviceRGB, 8, false, false, 3}; return true;
    case GPixelFormat_ARGB8p:
    case GPixelFormat_ARGB8: *k = {kDeviceRGB, 8, false, true, 4}; return true;
    case GPixelFormat_XRGB8: *k = {kDeviceRGB, 8, false, false, 4}; return true;
    // The picture is its alpha: a black image seen through it.
    case GPixelFormat_A8: *k = {kDeviceGray, 8, false, true, 1}; return true;
    case GPixelFormat_P8: *k = {kDeviceRGB, 8, false, true, 1}; return true;
    case GPixelFormat_L8: *k = {kDeviceGray, 8, false, false, 1}; return true;
    case GPixelFormat_A1: *k = {kDeviceGray, 1, true, false, 0}; return true;
    case GPixelFormat_P1: *k = {kDeviceRGB, 8, false, true, 0}; return true;
    case GPixelFormat_L1: *k = {kDeviceGray, 1, false, false, 0}; return true;
    default: return false;
  }
}

XObjectW MakeImage(int32_t family, int32_t bits, bool mask, int32_t w, int32_t h, uint8_t** samples) {
  _PDEColorSpaceRec* rawSpace = nullptr;
  if (ZUVI_WRITE(PDECreateColorSpace)(family, &rawSpace) != 0 || !rawSpace) return {};
  const ColorSpaceW space(rawSpace, true);
  const _PDEImageAttrs attrs{sizeof(_PDEImageAttrs), static_cast<uint8_t>(mask ? 1 : 0), w, h, bits};
  _PDEXObjectRec* raw = nullptr;
  if (ZUVI_WRITE(PDECreateImageXObject)(&attrs, space.get(), &raw) != 0 || !raw) return {};
  XObjectW image(raw, true);
  void* buffer = nullptr;
  if (ZUVI_READ(PDEImageXObjectGetWritableData)(image.get(), &buffer) != 0 || (!buffer && h > 0 && w > 0)) return {};
  *samples = static_cast<uint8_t*>(buffer);
  return image;
}

}  // namespace

XObjectW CreateImageFromGBitmap(SODetails::BasicServiceObjectPtr<GBitmap> bitmap) {
  if (!bitmap) return {};
  SLSizeI size{0, 0};
  bitmap->GetSize(&size);
  GPixelFormat format{};
  bitmap->GetPixelFormat(&format);
  GPalette* rawPalette = nullptr;
  bitmap->GetPalette(&rawPalette);
  const auto palette = SODetails::BasicServiceObjectPtr<GPalette>::Attach(rawPalette);
  const int32_t w = size.width, h = size.height;

  const BitmapScopedLock lock(bitmap);
  Kind kind{};
  if (!KindOf(format, &kind) || !lock.locked() || w < 0 || h < 0) return {};
  const uint8_t* src = lock.data().bits;
  const int64_t stride = lock.data().stride;
  const int64_t sourceRow = kind.sourceBytesPerPixel ? int64_t(w) * kind.sourceBytesPerPixel
                                                     : (int64_t(w) + kBitsPerByte - 1) / kBitsPerByte;
  // Rows that do not fit between one row start and the next cannot be read.
  if (h > 0 && w > 0 && (!src || stride < sourceRow || lock.data().rowBytes < sourceRow)) return {};

  const unsigned* colors = nullptr;
  if (format == GPixelFormat_P8 || format == GPixelFormat_P1) {
    const uint32_t needed = format == GPixelFormat_P8 ? kP8Entries : kP1Entries;
    unsigned long count = 0;
    if (!palette || palette->GetNumColors(&count) != 0 || count < needed) return {};
    if (palette->GetColors(&colors) != 0 || !colors) return {};
  }

  uint8_t* dst = nullptr;
  XObjectW image = MakeImage(kind.family, kind.bits, kind.mask, w, h, &dst);
  if (!image) return {};
  uint8_t* alpha = nullptr;
  XObjectW alphaImage;
  if (kind.alpha) {
    alphaImage = MakeImage(kDeviceGray, 8, false, w, h, &alpha);
    if (!alphaImage) return {};
  }
  const int64_t components = kind.family == kDeviceRGB ? 3 : 1;
  const int64_t dstRow = kind.bits == 1 ? (int64_t(w) + kBitsPerByte - 1) / kBitsPerByte : int64_t(w) * components;
  bool opaque = true;

  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + y * stride;
    uint8_t* d = dst + y * dstRow;
    uint8_t* a = alpha ? alpha + int64_t(y) * w : nullptr;
    switch (format) {
      case GPixelFormat_RGB8:
      case GPixelFormat_XRGB8:
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t* p = s + x * kind.sourceBytesPerPixel;
          d[3 * x] = p[2];
          d[3 * x + 1] = p[1];
          d[3 * x + 2] = p[0];
        }
        break;
      case GPixelFormat_ARGB8:
      case GPixelFormat_ARGB8p:
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t* p = s + 4 * x;
          const unsigned av = p[3];
          if (format == GPixelFormat_ARGB8) {
            d[3 * x] = p[2];
            d[3 * x + 1] = p[1];
            d[3 * x + 2] = p[0];
          } else if (av == 0) {
            // Nothing shows through alpha 0: the colour cannot be recovered.
            d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = 0;
          } else {
            d[3 * x] = static_cast<uint8_t>(p[2] * 255u / av);
            d[3 * x + 1] = static_cast<uint8_t>(p[1] * 255u / av);
            d[3 * x + 2] = static_cast<uint8_t>(p[0] * 255u / av);
          }
          a[x] = static_cast<uint8_t>(av);
          opaque &= av == kOpaque;
        }
        break;
      case GPixelFormat_A8:
        std::memset(d, 0, static_cast<size_t>(w));
        std::memcpy(a, s, static_cast<size_t>(w));
        for (int32_t x = 0; x < w; ++x) opaque &= s[x] == kOpaque;
        break;
      case GPixelFormat_P8:
      case GPixelFormat_P1:
        for (int32_t x = 0; x < w; ++x) {
          const unsigned index =
              format == GPixelFormat_P8 ? s[x] : (s[x / kBitsPerByte] >> (7 - x % kBitsPerByte)) & 1u;
          const unsigned c = colors[index];
          d[3 * x] = static_cast<uint8_t>(c >> 16);
          d[3 * x + 1] = static_cast<uint8_t>(c >> 8);
          d[3 * x + 2] = static_cast<uint8_t>(c);
          a[x] = static_cast<uint8_t>(c >> 24);
          opaque &= a[x] == kOpaque;
        }
        break;
      default:
        std::memcpy(d, s, static_cast<size_t>(dstRow));
        break;
    }
  }
  if (alphaImage && !opaque && h > 0) {
    if (ZUVI_WRITE(PDEImageXObjectSetSMask)(image.get(), alphaImage.get()) != 0) return {};
  }
  return image;
}

}  // namespace model_logic::ImageFactory
