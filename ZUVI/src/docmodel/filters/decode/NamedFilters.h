// Stacking one decode stage by its filter name, with its parameters read
// through a small interface so that the same table serves stream objects and
// inline images.
#pragma once

#include <string>

#include "filters/decode/FilterCommon.h"

namespace Core {

// The parameter dictionary of one filter. Values of the wrong kind count as absent.
class FilterParameters {
 public:
  virtual ~FilterParameters() = default;
  // A number, truncated toward zero and stored as 32 bits.
  virtual bool GetNumber(const char* key, int32_t& value) const = 0;
  virtual bool GetFlag(const char* key, bool& value) const = 0;
  // The decoded content of the JBIG2Globals stream; empty when there is none.
  virtual ByteString GetJBIG2Globals() const = 0;
};

// While one lives, the stages this thread pushes may each give up to bytes
// (at least kMaxDecodedBytes): for a reader that keeps only part of what it
// reads, such as an image taken at every other sample. Each stage keeps the
// cap it was made with.
class DecodedBytesAllowance {
 public:
  explicit DecodedBytesAllowance(uint64_t bytes);
  ~DecodedBytesAllowance();
  DecodedBytesAllowance(const DecodedBytesAllowance&) = delete;
  DecodedBytesAllowance& operator=(const DecodedBytesAllowance&) = delete;
  // The cap of a stage pushed now on this thread.
  static uint64_t Current();

 private:
  uint64_t previous_;
};

// Pushes the stage for the filter name (full or abbreviated) on the source;
// JPXDecode and Crypt add no stage. Null parameters give every default.
// Fails with "Unknown filter" for other names.
std::shared_ptr<InputStream> PushNamedFilter(std::shared_ptr<InputStream> source,
                                             const std::string& name,
                                             const FilterParameters* parms);

}  // namespace Core
