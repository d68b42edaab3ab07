// Shared pieces of the stream decoders: parameter records filled by the chain
// builder, the filter error, and the size limits that keep damaged or hostile
// data from allocating without bound.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "filters/bytestreams/ByteStreams.h"
#include "util/Exception.h"

namespace Core {

// Every stream-filter failure carries this code.
constexpr int kFilterErrorCode = 78;

[[noreturn]] void ThrowFilterError(const char* message);

// Largest amount of data collected into one buffer: the input of a
// whole-buffer decoder and the output of the buffer-to-buffer decoders.
constexpr uint64_t kMaxCollectedBytes = uint64_t(256) << 20;
// Largest output of one decode stage, and so of a stream's whole chain,
// however its filters nest.
constexpr uint64_t kMaxDecodedBytes = uint64_t(256) << 20;
// Largest predictor row in bytes (a 1M-pixel row of 16-bit RGBA is 8 MiB).
constexpr int64_t kMaxPredictorRowBytes = int64_t(16) << 20;
// Widest fax row in pixels.
constexpr int kMaxFaxColumns = 1 << 20;
// Largest decoded image, in samples (pixels times components), for JPEG 2000
// and JBIG2 pages; the libraries' working memory is bounded by the same figure.
constexpr uint64_t kMaxImageSamples = uint64_t(1) << 28;

struct PredictorParms {
  int32_t Colors = 1;
  int32_t BitsPerComponent = 8;
  int32_t Columns = 1;
};

struct CCITTFaxFilterParms {
  int32_t K = 0;
  bool EndOfLine = false;
  bool EncodedByteAlign = false;
  int32_t Columns = 1728;
  int32_t Rows = 0;
  bool EndOfBlock = true;
  bool BlackIs1 = false;
  int32_t DamagedRowsBeforeError = 0;
};

struct DCTFilterParms {
  int32_t ColorTransform = 1;
};

struct JBIG2FilterParms {
  ByteString Globals;
};

// One byte from a source, or -1 at its end.
inline int ReadSourceByte(InputStream& source) {
  uint8_t b = 0;
  return source.Read(&b, 1) == 1 ? b : -1;
}

// Reads until length bytes came or the source ends; returns the count.
uint64_t ReadFully(InputStream& source, uint8_t* buffer, uint64_t length);

// Serves decoded rows: bytes [pos, end) of the current row (data() points at
// it), then next() decodes another row and resets pos, until the request is
// filled or no row comes (ended is then set).
template <class Data, class Next>
uint64_t ServeRows(uint8_t* buffer, uint64_t length, size_t& pos, size_t end, bool& ended, Data data,
                   Next next) {
  uint64_t n = 0;
  while (n < length && !ended) {
    if (pos >= end && !next()) {
      ended = true;
      break;
    }
    const uint64_t take = std::min<uint64_t>(length - n, end - pos);
    std::memcpy(buffer + n, data() + pos, size_t(take));
    pos += size_t(take);
    n += take;
  }
  return n;
}

// PDF white-space: NUL, TAB, LF, FF, CR and space.
inline bool IsPdfWhiteSpace(int c) {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

}  // namespace Core
