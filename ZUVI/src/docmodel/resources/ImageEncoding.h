// The image encoders of the filter layer, seen without its compression enum
// (the file layer has its own under the same name).
#pragma once

#include <cstdint>
#include <memory>

namespace Core {

class Image;

struct EncodedSamples {
  std::unique_ptr<uint8_t[]> data;
  int64_t length = 0;
  int type = 0;
};

// CCompressor::EncodeNonMonochromeImage, or EncodeMonochromeImage when
// monochrome; false when the encoder gives nothing.
bool EncodeImageSamples(const Image& image, bool monochrome, int type, int quality, EncodedSamples* out);

// CCompressor::Encode of a block of bytes (content written anew); false for
// an empty block or a failed compression.
bool EncodeBytes(const uint8_t* data, int64_t length, EncodedSamples* out);

}  // namespace Core
