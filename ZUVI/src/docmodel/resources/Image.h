// Sampled images in memory: rows of packed samples with their bit depth,
// colour space and decode ranges; the coder that turns them into RGB, ARGB,
// gray or palette rows; and the crop and downsampling toolkit.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "filters/decode/ImageCodecs.h"
#include "resources/ColorSpace.h"

namespace Math {
class Rectangle;
}

namespace Core {

// Sample packing of one bit depth (1, 2, 4, 8 or 16): most significant bit
// first, 16-bit samples high byte first, as
// PDF streams hold them, so that a stream's bytes are the sample buffer. Any other depth packs nothing and
// unpacks 0.
class BitPacker {
 public:
  explicit BitPacker(int bits);
  void Pack(uint8_t* row, uint64_t index, uint32_t value) const { pack_(row, index, value); }
  uint32_t Unpack(const uint8_t* row, uint64_t index) const { return unpack_(row, index); }

 private:
  void (*pack_)(uint8_t*, uint64_t, uint32_t);
  uint32_t (*unpack_)(const uint8_t*, uint64_t);
};

// s in 0 .. 2^bits - 1 to [min, max].
float DecodeComponent(uint32_t sample, int bits, float min, float max);
// v in [min, max] to a sample, truncated toward zero (not clamped: Pack masks
// it to the depth; a value beyond the integer range saturates first).
uint32_t EncodeComponent(float value, int bits, float min, float max);

extern std::atomic<uint64_t> g_NextID;

class Image : public EncodableImage {
 public:
  // With data and copy, the samples are copied; with data and no copy, the
  // image adopts the array (new[]); without data the array is made on first
  // write.
  Image(int width, int height, int bits, std::shared_ptr<ColorSpace> colorSpace, std::vector<Range> decode,
        RenderingIntent intent, bool interpolate, bool imageMask, uint8_t* data, bool copy);
  ~Image() override;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  int GetBitsPerComponent() const override { return bits_; }
  std::shared_ptr<DecodeColorSpace> GetColorSpace() const override { return colorSpace_; }
  const uint8_t* GetData() const override { return data_; }
  uint64_t GetDataSize() const override { return data_ ? DataSize() : 0; }

  const std::shared_ptr<ColorSpace>& GetImageColorSpace() const { return colorSpace_; }
  int GetComponents() const { return colorSpace_ ? colorSpace_->GetComponentsCount() : 0; }
  const std::vector<Range>& GetDecode() const { return decode_; }
  RenderingIntent GetIntent() const { return intent_; }
  bool GetInterpolate() const { return interpolate_; }
  void SetIntent(RenderingIntent intent) { intent_ = intent; }
  void SetInterpolate(bool interpolate) { interpolate_ = interpolate; }
  bool IsImageMask() const { return imageMask_; }
  const BitPacker& GetPacker() const { return packer_; }
  uint64_t GetID() const { return id_; }

  // (width x components x bits + 7) / 8.
  uint64_t RowLength() const;
  uint64_t DataSize() const { return RowLength() * uint64_t(height_); }
  uint8_t* GetWritableData();

  void SetResolution(float x, float y) {
    resX_ = x;
    resY_ = y;
  }
  float GetResolutionX() const { return resX_; }
  float GetResolutionY() const { return resY_; }

  std::vector<float> GetPixel(int x, int y) const;
  void SetPixel(int x, int y, const std::vector<float>& values);

 private:
  int width_;
  int height_;
  int bits_;
  std::shared_ptr<ColorSpace> colorSpace_;
  std::vector<Range> decode_;
  RenderingIntent intent_;
  bool interpolate_;
  bool imageMask_;
  BitPacker packer_;
  uint8_t* data_ = nullptr;
  float resX_ = 0.0f;
  float resY_ = 0.0f;
  uint64_t id_;
};

// The image's decode ranges, or the defaults of its colour space ([0, 2^bits - 1]
// for Indexed).
std::vector<Range> GetDecodeArray(const Image& image);
bool CanOptimizeDecode(const Image& image);

// One row as width x components values, decoded or encoded with the ranges of GetPixel.
void _GetScanLine(const Image& image, int row, float* values);
void _SetScanLine(Image& image, int row, const float* values);

void FormatRgb(const uint8_t* rgb, int count, bool alpha, bool reversed, uint8_t* out);
void FormatArgb(const uint8_t* rgb, int count, const uint8_t* alphas, bool reversed, uint8_t* out);

class ImageCoder {
 public:
  static void Decode(const Image* image, uint8_t* out, int stride, bool alpha, bool reversed);
  // key: a (minimum, maximum) pair of raw sample values per component.
  static void DecodeWithColorKey(const Image* image, uint8_t* out, int stride, bool alpha, bool reversed,
                                 const std::vector<int>& key);
  static void DecodeMask(const Image* image, uint8_t* out, int stride);
  // One-component images only.
  static void DecodeGray(const Image* image, uint8_t* out, int stride);
  // Indexed images only; palette receives (highest + 1) entries.
  static void DecodeIndexed(const Image* image, uint8_t* out, int stride, uint32_t* palette);
};

std::shared_ptr<Image> _Box2x2Downsample(const Image& image);

class ImageToolkit {
 public:
  // rectangle: fractions of the image width and height.
  static std::shared_ptr<Image> CreateImageCrop(const Image& image, const Math::Rectangle& rectangle);
  static std::shared_ptr<Image> CreateImageDownsample(const std::shared_ptr<Image>& image, float targetX,
                                                      float targetY);
  // A new image of width x height (each at least 1 and at most the image's
  // own), every sample the mean of the samples it covers, weighted by how
  // much of each it covers.
  static std::shared_ptr<Image> CreateImageResample(const Image& image, int width, int height);
  // Halves while a half stays above the target, then resamples each
  // direction still above its target down to it; a resolution of 0 (not
  // measured) or a target of 0 or less leaves that direction as it is.
  static std::shared_ptr<Image> CreateImageAtResolution(const std::shared_ptr<Image>& image, float targetX,
                                                        float targetY);
};

}  // namespace Core
