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

// Pushes the stage for the filter name (full or abbreviated) on the source;
// JPXDecode and Crypt add no stage. Null parameters give every default.
// Fails with "Unknown filter" for other names.
std::shared_ptr<InputStream> PushNamedFilter(std::shared_ptr<InputStream> source,
                                             const std::string& name,
                                             const FilterParameters* parms);

}  // namespace Core
