#include "security/CryptFilter.h"

#include <climits>

#include "filters/decode/FilterCommon.h"

bool _CryptFilter::Decode(const uint8_t* input, uint64_t inputLength, uint8_t** output, uint64_t* outputLength) {
  *outputLength = 0;
  // The handlers count in int; the collected input is capped far below that.
  if (inputLength > uint64_t(INT_MAX)) Core::ThrowFilterError("Stream data too large to decrypt");
  uint8_t* out = nullptr;
  int produced = 0;
  m_Handler->Decrypt(input, int(inputLength), out, produced, m_Number, short(m_Generation));
  *output = out;
  *outputLength = out ? uint64_t(produced) : 0;
  return true;
}
