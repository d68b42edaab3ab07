// The decryption stage of a stream read through the decode chain: the whole
// stored data is decrypted at once with the handler the filter was made with.
#pragma once

#include <memory>

#include "filters/decode/WholeBufferFilter.h"
#include "security/CryptAlgorithm.h"

class _CryptFilter : public Core::_DecodeFilter_Workaround {
 public:
  _CryptFilter(std::shared_ptr<CryptAlgorithm> handler, uint32_t number, uint16_t generation)
      : m_Handler(std::move(handler)), m_Number(number), m_Generation(generation) {}

  bool Decode(const uint8_t* input, uint64_t inputLength, uint8_t** output, uint64_t* outputLength) override;

 private:
  // Keeps the handler alive even when the file's encryption is replaced.
  std::shared_ptr<CryptAlgorithm> m_Handler;
  uint32_t m_Number;
  uint16_t m_Generation;
};
