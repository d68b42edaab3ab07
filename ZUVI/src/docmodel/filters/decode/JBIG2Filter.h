// JBIG2 decoding through jbig2dec. The embedded stream format of PDF lacks a
// file header and end segments; they are supplied around the data.
#pragma once

#include "filters/decode/WholeBufferFilter.h"

namespace Core {

class JBIG2DecodeFilter : public _DecodeFilter_Workaround {
 public:
  explicit JBIG2DecodeFilter(JBIG2FilterParms parms) : parms_(std::move(parms)) {}

  // The global segments come first, then the page's segments.
  bool Decode(const uint8_t* input, uint64_t inputLength, uint8_t** output,
              uint64_t* outputLength) override;

 private:
  JBIG2FilterParms parms_;
};

}  // namespace Core

class CJBIG2_Filter {
 public:
  static const uint8_t JBIG2FileHeader[13];
  static const uint8_t JBIG2EndOfPageSegment[11];
  static const uint8_t JBIG2EndOfFileSegment[10];

  // Stride times height bytes of the page, black 0; the output is allocated
  // with array new. True when a page was produced.
  static bool Decode(const uint8_t* data, uint64_t length, uint8_t** output,
                     uint64_t* outputLength);
  // Cuts the symbol-instance count of each text region among the segments
  // to kMaxTextInstances, in place. jbig2dec decodes as many instances as
  // the count says, well past the end of the region's data, so a damaged
  // count of hundreds of millions holds a decode for minutes.
  static void CapTextInstances(uint8_t* data, uint64_t length);
  // Far more characters than any page holds.
  static constexpr uint32_t kMaxTextInstances = uint32_t(1) << 20;
};
