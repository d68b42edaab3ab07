// Whole-image codecs: JPEG 2000 decoding (the image loader decodes JPXDecode
// data as a whole, outside the chain) and the JPEG 2000 and JPEG encoders of
// image saving.
#pragma once

#include <cstdint>

#include "filters/decode/DecodeColorSpace.h"

namespace Core {

// What the image encoders read of an image: the image layer implements this.
class EncodableImage {
 public:
  virtual ~EncodableImage() = default;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual int GetBitsPerComponent() const = 0;
  virtual std::shared_ptr<DecodeColorSpace> GetColorSpace() const = 0;
  // Packed samples, rows padded to whole bytes.
  virtual const uint8_t* GetData() const = 0;
  virtual uint64_t GetDataSize() const = 0;
};

// Bytes of an image's packed samples: height * ((width * components * bpc + 7) / 8);
// 0 for an image without a colour space or with bad dimensions.
uint64_t RawImageSize(const EncodableImage& image);

class CJPX_Filter {
 public:
  // 8-bit interleaved samples, width * components bytes per row, allocated with
  // array new; the context's colour space is settled on success. Never throws.
  static bool Decode(const uint8_t* data, uint64_t length, uint8_t** output,
                     uint64_t* outputLength, DecodeContext* context);
  // Same as CJasper_Filter::EncodeJPX.
  static bool Encode(const EncodableImage* image, uint8_t** output, uint64_t* outputLength,
                     int quality, int tileSize);
};

// The image coder of the encoders and of the plain buffer decoder. JPEG 2000
// goes through OpenJPEG, JPEG through libjpeg.
class CJasper_Filter {
 public:
  // JPEG 2000 (JP2 or a raw codestream) to one byte per sample: the low byte
  // of each sample; a palette is left unapplied when the context supplies a
  // colour space. True on success.
  static bool Decode(const uint8_t* data, uint64_t length, uint8_t** output,
                     uint64_t* outputLength, DecodeContext* context);
  // Quality 0 to 4 picks the compression rate; a tile size from 128 to 2048
  // tiles the image.
  static bool EncodeJPX(const EncodableImage* image, uint8_t** output, uint64_t* outputLength,
                        int quality, int tileSize);
  // Quality 0 to 4 gives 50, 75, 80, 95 or 100.
  static bool EncodeDCT(const EncodableImage* image, uint8_t** output, uint64_t* outputLength,
                        int quality);
};

}  // namespace Core
