/*
 * Passes an image or a plain byte buffer to CCompressor and moves the resulting stream, with its
 * length and type, into the caller's struct.
 */
#include "resources/ImageEncoding.h"

#include "filters/decode/Compressor.h"
#include "resources/Image.h"

namespace Core {

bool EncodeImageSamples(const Image& image, bool monochrome, int type, int quality, EncodedSamples* out) {
  std::unique_ptr<EncodedStream> encoded = monochrome ? CCompressor::EncodeMonochromeImage(&image, type)
                                                      : CCompressor::EncodeNonMonochromeImage(&image, type, quality, 256);
  // On failure out keeps its previous contents, so callers must test the result first.
  if (!encoded) return false;
  // Moved, so the samples are not duplicated.
  out->data = std::move(encoded->data);
  out->length = encoded->length;
  out->type = encoded->type;
  return true;
}

bool EncodeBytes(const uint8_t* data, int64_t length, EncodedSamples* out) {
  std::unique_ptr<EncodedStream> encoded = CCompressor::Encode(data, length);
  if (!encoded) return false;
  out->data = std::move(encoded->data);
  out->length = encoded->length;
  out->type = encoded->type;
  return true;
}

}  // namespace Core
