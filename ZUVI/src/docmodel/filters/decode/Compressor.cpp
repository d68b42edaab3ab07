/*
 * Picks an encoder for a content buffer, byte block, file or image and wraps the result as an
 * EncodedStream. Memory blocks go through EncodeWith, which turns an encoder's raw output pointer
 * into an owned one; files are streamed through deflate, and images pass through EncodeRaw or, for
 * JPEG and JPEG 2000, CJasper_Filter. Where a requested type isn't supported the type is replaced,
 * and the stream records the type really used, so that its filter name fits its bytes.
 */
#include "filters/decode/Compressor.h"

#include "filters/decode/BufferCodecs.h"
#include "io/CoreFile.h"
#include "io/InputBuffer.h"
#include "io/OutputBuffer.h"

namespace Core {

const char* CompressionFilterName(int type) {
  // Indexed by the value of ECompression_Type, so the order here must follow the enum.
  static const char* const kNames[] = {nullptr,           "ASCIIHexDecode", "ASCII85Decode",
                                       "LZWDecode",       "FlateDecode",    "RunLengthDecode",
                                       "CCITTFaxDecode",  "JBIG2Decode",    "DCTDecode",
                                       "JPXDecode"};
  if (type < 0 || type > 9) return "FlateDecode";
  return kNames[type];
}

namespace {

// Takes ownership of data, which must come from array new, as the stream releases it with
// delete[].
std::unique_ptr<EncodedStream> Wrap(uint8_t* data, int64_t length, int type) {
  auto s = std::make_unique<EncodedStream>();
  s->data.reset(data);
  s->length = length;
  s->type = type;
  return s;
}

using BufferEncoder = bool (*)(const uint8_t*, int64_t, uint8_t**, int64_t*);

// The type of the function pointer selects the buffer version of an overloaded Encode, as with
// CFlate_Filter. A null result means that the encoder failed.
std::unique_ptr<EncodedStream> EncodeWith(BufferEncoder encoder, int type, const uint8_t* data,
                                          int64_t length) {
  uint8_t* out = nullptr;
  int64_t outLength = 0;
  if (!encoder(data, length, &out, &outLength)) {
    delete[] out;
    return nullptr;
  }
  return Wrap(out, outLength, type);
}

using ImageEncoder = bool (*)(const EncodableImage*, uint8_t**, uint64_t*, int);

std::unique_ptr<EncodedStream> EncodeRaw(const EncodableImage* image, int type) {
  const uint64_t raw = RawImageSize(*image);
  // The image must hold at least the computed size; bytes beyond it are not encoded.
  if (raw == 0 || image->GetDataSize() < raw || !image->GetData()) return nullptr;
  switch (type) {
    case kCompressionASCIIHex:
      return EncodeWith(CASCII_Hex_Filter::Encode, type, image->GetData(), int64_t(raw));
    case kCompressionASCII85:
      return EncodeWith(CASCII_85_Filter::Encode, type, image->GetData(), int64_t(raw));
    case kCompressionRunLength:
      return EncodeWith(CRun_Length_Filter::Encode, type, image->GetData(), int64_t(raw));
    default:
      // LZW, CCITT and JBIG2 requests end here too, so the recorded type is Flate and not the one
      // asked for.
      return EncodeWith(CFlate_Filter::Encode, kCompressionFlate, image->GetData(), int64_t(raw));
  }
}

}  // namespace

std::unique_ptr<EncodedStream> CCompressor::Encode(OutputBuffer& buffer) {
  int n = 0;
  std::unique_ptr<char[]> content(buffer.Get_Content(n));
  std::unique_ptr<EncodedStream> s;
  if (!content || n <= 0) {
    // CFlate_Filter::Encode refuses empty input, so this case is built by hand, with no data at
    // all rather than a compressed empty block.
    s = Wrap(nullptr, 0, kCompressionFlate);
  } else {
    s = EncodeWith(CFlate_Filter::Encode, kCompressionFlate,
                   reinterpret_cast<const uint8_t*>(content.get()), n);
    if (!s) return nullptr;
  }
  // Set for the empty stream as well as the compressed one.
  s->canFree = false;
  return s;
}

std::unique_ptr<EncodedStream> CCompressor::Encode(const uint8_t* data, int64_t length) {
  if (!data || length <= 0) return nullptr;
  return EncodeWith(CFlate_Filter::Encode, kCompressionFlate, data, length);
}

std::unique_ptr<EncodedStream> CCompressor::Encode(const std::wstring& path) {
  CCore_File file;
  if (!file.Open(path, true)) return nullptr;
  // Handled before compression, as deflate would turn an empty file into a few bytes of zlib
  // framing.
  if (file.Size() == 0) return Wrap(nullptr, 0, kCompressionNone);
  // The reader works on file through a pointer, so file is declared first and outlives it.
  FileInputBuffer input(&file, 0, 4096);
  CMemory_Output_Buffer output(1024);
  if (!CFlate_Filter::Encode(&input, &output)) return nullptr;
  char* content = nullptr;
  int n = 0;
  if (!output.Content(content, n) || !content) {
    delete[] content;
    return nullptr;
  }
  // The stream takes over the content array; on the failure path above it is deleted here instead.
  return Wrap(reinterpret_cast<uint8_t*>(content), n, kCompressionFlate);
}

std::unique_ptr<EncodedStream> CCompressor::EncodeNonMonochromeImage(const EncodableImage* image,
                                                                     int type, int quality,
                                                                     int tileSize) {
  if (!image || !image->GetColorSpace()) return nullptr;
  if (type == kCompressionDCT || type == kCompressionJPX) {
    const auto cs = image->GetColorSpace();
    const int n = cs->GetComponentsCount();
    // Indexed samples are palette positions, and lossy compression would shift them to unrelated
    // colours. A four-component image asked for as type 9 therefore becomes type 4 and goes to
    // EncodeRaw.
    if ((n != 1 && n != 3) || cs->GetFamily() == kFamilyIndexed) type = kCompressionFlate;
  }
  if (type >= 1 && type <= 7) return EncodeRaw(image, type);
  uint8_t* out = nullptr;
  uint64_t outLength = 0;
  bool ok;
  if (type == kCompressionJPX) {
    ok = CJasper_Filter::EncodeJPX(image, &out, &outLength, quality, tileSize);
  } else {
    // Types outside 1 to 7 other than JPX arrive here, so the type is set to what is really
    // written.
    type = kCompressionDCT;
    ok = CJasper_Filter::EncodeDCT(image, &out, &outLength, quality);
  }
  if (!ok) {
    // A failed encoder may already have set out, and deleting null does no harm.
    delete[] out;
    return nullptr;
  }
  return Wrap(out, int64_t(outLength), type);
}

std::unique_ptr<EncodedStream> CCompressor::EncodeMonochromeImage(const EncodableImage* image,
                                                                  int type) {
  if (!image || !image->GetColorSpace()) return nullptr;
  if (type != kCompressionASCIIHex && type != kCompressionASCII85 && type != kCompressionRunLength)
    type = kCompressionFlate;
  return EncodeRaw(image, type);
}

}  // namespace Core
