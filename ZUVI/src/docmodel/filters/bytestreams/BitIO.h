// Bit-level reading and writing, most significant bit first, as LZW, the TIFF
// predictor and CCITT fax data pack their codes.
#pragma once

#include <cstdint>

#include "filters/bytestreams/ByteStreams.h"

namespace Core {

class BitReader {
 public:
  // The next n (at most 24) bits without consuming them; -1 when the source
  // cannot supply enough bytes.
  int GrabBits(InputStream& source, int n);
  // GrabBits, then consumes n bits.
  int Get(InputStream& source, int n);
  void EatBits(InputStream& source, int n) { Get(source, n); }
  // The same through a cursor over the source.
  int GrabBits(SourceCursor& source, int n);
  int Get(SourceCursor& source, int n);
  void EatBits(SourceCursor& source, int n) { Get(source, n); }

  int GetBitCount() const { return count_; }
  // Drops the unread bits, e.g. to realign on a byte boundary.
  void Reset() { buffer_ = 0; count_ = 0; }

 private:
  template <class Next>
  int Grab(Next next, int n);
  int Take(int v, int n);

  uint64_t buffer_ = 0;
  int count_ = 0;
};

class BitWriter {
 public:
  // Appends the low n bits of value; each completed byte goes to the sink.
  void Put(OutputStream& sink, uint32_t value, int n);

  // The byte being assembled (unused low bits zero) and the free bit positions
  // in it. When the free count is not 8 the caller writes the byte itself.
  uint8_t GetByte() const { return byte_; }
  int GetFree() const { return free_; }
  void Reset() { byte_ = 0; free_ = 8; }

 private:
  uint8_t byte_ = 0;
  int free_ = 8;
};

}  // namespace Core
