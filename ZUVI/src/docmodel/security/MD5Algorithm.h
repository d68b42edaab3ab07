// One-shot MD5 digest (RFC 1321).
#pragma once

#include <cstdint>

namespace Common {

class MD5Algorithm {
 public:
  // Writes the 16-byte digest of the first length bytes of input; digest may
  // be the input buffer itself.
  static void CreateHash(const uint8_t* input, int length, uint8_t* digest);

 private:
  static uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
  static void MD5Round1(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac);
  static void MD5Round2(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac);
  static void MD5Round3(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac);
  static void MD5Round4(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac);
  static void Transform(uint32_t state[4], const uint8_t block[64]);
};

}  // namespace Common
