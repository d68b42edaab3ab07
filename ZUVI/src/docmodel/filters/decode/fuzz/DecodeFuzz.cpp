// Decodes arbitrary bytes through a chain of one to four filters chosen by
// the input, each with parameters chosen by the input: every chain must end
// in data or in a clear error, never in a crash, a hang or unbounded memory.
//
// Input: a count byte, then per filter a name byte, a byte whose bits pick
// the parameters present and two bytes for each one present; the rest is
// the encoded data.
#include <cstdlib>

#include "file/PDFFile.h"
#include "filters/decode/FilterChain.h"
#include "objects/PDFObject.h"

namespace {

const char* const kNames[] = {"ASCIIHexDecode", "AHx",         "ASCII85Decode", "A85",       "LZWDecode",
                              "LZW",            "FlateDecode", "Fl",            "RunLengthDecode", "RL",
                              "CCITTFaxDecode", "CCF",         "DCTDecode",     "DCT",       "JBIG2Decode",
                              "JPXDecode",      "Crypt",       "NoSuchDecode"};

// Numbers and flags, eight of each filter's possible parameters.
const char* const kNumbers[] = {"Predictor", "Colors", "BitsPerComponent", "Columns",
                                "EarlyChange", "K", "Rows", "ColorTransform"};
const char* const kFlags[] = {"EndOfLine", "EncodedByteAlign", "EndOfBlock", "BlackIs1"};

constexpr uint64_t kDecodedBytesRead = uint64_t(1) << 20;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  int Byte() { return pos < size ? data[pos++] : 0; }
  int32_t Value() {
    const int16_t v = int16_t(uint16_t(Byte() << 8 | Byte()));
    // The extremes stand for the extremes of 32 bits.
    if (v == INT16_MAX) return INT32_MAX;
    if (v == INT16_MIN) return INT32_MIN;
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const int count = 1 + in.Byte() % 4;
  auto* filters = new Core::PDFObjectArray();
  auto* parms = new Core::PDFObjectArray();
  std::unique_ptr<Core::PDFObject> filter(filters), parameters(parms);
  for (int i = 0; i < count; ++i) {
    filters->Add_Opt(new Core::PDFObjectName(kNames[size_t(in.Byte()) % std::size(kNames)]));
    const int numbers = in.Byte();
    const int flags = in.Byte();
    if (numbers == 0 && (flags & 15) == 0) {
      parms->Add_Opt(new Core::PDFObjectNull());
      continue;
    }
    auto* dict = new Core::PDFObjectDict();
    for (size_t k = 0; k < std::size(kNumbers); ++k)
      if (numbers & (1 << k)) dict->Put_Opt(kNumbers[k], new Core::PDFObjectInt(in.Value()));
    for (size_t k = 0; k < std::size(kFlags); ++k)
      if (flags & (1 << k)) dict->Put_Opt(kFlags[k], new Core::PDFObjectBool((flags >> (k + 4)) & 1));
    parms->Add_Opt(dict);
  }
  Core::PDFFile file;
  try {
    auto source = std::make_shared<Core::MemoryInputStream>(data + in.pos, size - in.pos);
    auto chain = Core::_CosApplyFilters(file, source, filter.get(), parameters.get());
    uint8_t block[4096];
    for (uint64_t total = 0; total < kDecodedBytesRead;) {
      const uint64_t n = chain->Read(block, sizeof block);
      if (n == 0) break;
      if (n > sizeof block) std::abort();
      total += n;
    }
  } catch (const std::exception&) {
    // The chain's clear error.
  }
  return 0;
}
