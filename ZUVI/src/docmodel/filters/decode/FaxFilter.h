// Group 3 and Group 4 facsimile decoding (CCITT T.4 and T.6). Rows are 1-bit
// pixels, most significant bit first, padded to a whole byte; 0 is black
// unless BlackIs1 inverts the output.
#pragma once

#include <vector>

#include "filters/bytestreams/BitIO.h"
#include "filters/decode/FilterCommon.h"

namespace Core {

class CCITTFaxDecodeFilter : public DecodeFilter {
 public:
  explicit CCITTFaxDecodeFilter(const CCITTFaxFilterParms& parms);

  uint64_t Read(const std::shared_ptr<InputStream>& source, uint8_t* buffer,
                uint64_t length) override;
  void Finalize(const std::shared_ptr<InputStream>& source) override;

 private:
  bool DecodeLine(SourceCursor& source);
  bool _FaxSkipEOL(SourceCursor& source);
  void _FaxDecode1DLine(SourceCursor& source);
  void _FaxDecode2DLine(SourceCursor& source);
  // A run length of the colour, make-up codes added up; -1 when the bits
  // match no code or the source ends.
  int _FaxGetRun(SourceCursor& source, bool black);
  void _FaxFillBits(int from, int to);
  int _FindBit(const std::vector<uint8_t>& row, int from, bool black) const;
  static bool IsBlack(const std::vector<uint8_t>& row, int x) {
    return !(row[size_t(x) >> 3] & (0x80 >> (x & 7)));
  }

  CCITTFaxFilterParms parms_;
  BitReader bits_;
  bool ended_ = false;
  bool valid_ = false;
  // The last row mark skipped was an EOL.
  bool sawEOL_ = false;
  int columns_ = 0;
  size_t rowLength_ = 0;
  std::vector<uint8_t> reference_;
  std::vector<uint8_t> current_;
  size_t pos_ = 0;
};

}  // namespace Core
