// Turns content buffers, byte blocks, files and images into new encoded
// streams whose dictionary names the matching filter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "filters/decode/ImageCodecs.h"

namespace Core {

class OutputBuffer;

// Filter kinds of new streams.
enum ECompression_Type {
  kCompressionNone = 0,
  kCompressionASCIIHex = 1,
  kCompressionASCII85 = 2,
  kCompressionLZW = 3,
  kCompressionFlate = 4,
  kCompressionRunLength = 5,
  kCompressionCCITTFax = 6,
  kCompressionJBIG2 = 7,
  kCompressionDCT = 8,
  kCompressionJPX = 9,
};

// The "Filter" name of a compression type: none for 0, "FlateDecode" outside 0 to 9.
const char* CompressionFilterName(int type);

// A new stream's encoded data and what its dictionary is to say. The stream
// object of the file layer is built from it: Length is the data length,
// Filter the name of the type, and the buffer state "decrypted but still
// encoded", so that saving writes the bytes as they are.
struct EncodedStream {
  std::unique_ptr<uint8_t[]> data;
  int64_t length = 0;
  int type = kCompressionNone;
  // False when the buffer is the only copy of the data and must be kept.
  bool canFree = true;
  static constexpr int kBufferState = 2;
};

class CCompressor {
 public:
  // The writer's content, Flate-compressed; an empty writer gives an empty
  // Flate stream. Null when compression fails.
  static std::unique_ptr<EncodedStream> Encode(OutputBuffer& buffer);
  // Null for an empty block or a failed compression.
  static std::unique_ptr<EncodedStream> Encode(const uint8_t* data, int64_t length);
  // A file's content streamed through deflate; an empty file gives an
  // unfiltered empty stream. Null when the file can't be read or encoding fails.
  static std::unique_ptr<EncodedStream> Encode(const std::wstring& path);
  // Type 8 (JPEG) and 9 (JPEG 2000) need one or three components and no
  // Indexed colour space, else Flate is used.
  static std::unique_ptr<EncodedStream> EncodeNonMonochromeImage(const EncodableImage* image,
                                                                 int type, int quality,
                                                                 int tileSize);
  // 1, 2 and 5 use ASCIIHex, ASCII85 and run-length; every other type Flate.
  static std::unique_ptr<EncodedStream> EncodeMonochromeImage(const EncodableImage* image,
                                                              int type);
};

}  // namespace Core
