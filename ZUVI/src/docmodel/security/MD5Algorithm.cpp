/*
 * Computes an MD5 digest in one call. CreateHash feeds the whole 64-byte blocks of the input to
 * Transform, then pads what is left into one or two closing blocks. Transform mixes a block into
 * four 32-bit state words with the help of the four round functions. The state lives on the stack
 * of CreateHash, so calls share nothing.
 */
#include "security/MD5Algorithm.h"

#include <cstring>

namespace Common {

// The bits of b choose between c and d: c where b has a 1, d where it has a 0. The other rounds
// keep this shape and change only the mixing function.
void MD5Algorithm::MD5Round1(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac) {
  a = b + RotateLeft(a + ((b & c) | (~b & d)) + x + ac, s);
}
void MD5Algorithm::MD5Round2(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac) {
  a = b + RotateLeft(a + ((b & d) | (c & ~d)) + x + ac, s);
}
void MD5Algorithm::MD5Round3(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac) {
  a = b + RotateLeft(a + (b ^ c ^ d) + x + ac, s);
}
void MD5Algorithm::MD5Round4(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac) {
  a = b + RotateLeft(a + (c ^ (b | ~d)) + x + ac, s);
}

namespace {
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// The row is the round and the column is the step modulo 4.
const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
}  // namespace

void MD5Algorithm::Transform(uint32_t state[4], const uint8_t block[64]) {
  // Built byte by byte, lowest first, so the host's byte order does not matter: 01 02 03 04
  // becomes 0x04030201.
  uint32_t x[16];
  for (int k = 0; k < 16; ++k)
    x[k] = uint32_t(block[4 * k]) | (uint32_t(block[4 * k + 1]) << 8) | (uint32_t(block[4 * k + 2]) << 16) |
           (uint32_t(block[4 * k + 3]) << 24);
  uint32_t v[4] = {state[0], state[1], state[2], state[3]};
  // Each step updates the word that rotates through a, d, c, b.
  for (int step = 0; step < 64; ++step) {
    // At step 0 this is v[0], at step 1 it is v[3] (63 % 4). Counting down from 64 keeps the index
    // positive up to step 63.
    uint32_t& a = v[(64 - step) % 4];
    uint32_t b = v[(65 - step) % 4], c = v[(66 - step) % 4], d = v[(67 - step) % 4];
    const int round = step / 16, s = kShift[round][step % 4];
    switch (round) {
      case 0: MD5Round1(a, b, c, d, x[step], s, kSine[step]); break;
      // Each round reads all 16 words in its own order; here step 16 takes word 1 (81 % 16) and
      // step 17 word 6 (86 % 16).
      case 1: MD5Round2(a, b, c, d, x[(1 + 5 * step) % 16], s, kSine[step]); break;
      case 2: MD5Round3(a, b, c, d, x[(5 + 3 * step) % 16], s, kSine[step]); break;
      default: MD5Round4(a, b, c, d, x[(7 * step) % 16], s, kSine[step]); break;
    }
  }
  for (int k = 0; k < 4; ++k) state[k] += v[k];
}

void MD5Algorithm::CreateHash(const uint8_t* input, int length, uint8_t* digest) {
  uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  // A negative length counts as 0 and gives the digest of empty input.
  const uint64_t total = length > 0 ? uint64_t(length) : 0;
  uint64_t done = 0;
  for (; done + 64 <= total; done += 64) Transform(state, input + done);
  // The tail, the 0x80 marker, zeros and the 64-bit bit length fill one or two
  // final blocks.
  uint8_t tail[128] = {};
  const size_t rest = size_t(total - done);
  if (rest) std::memcpy(tail, input + done, rest);
  tail[rest] = 0x80;
  // The marker and the length need 9 bytes: a rest of 55 just fits into 64, while 56 needs a
  // second block.
  const size_t tailLength = rest < 56 ? 64 : 128;
  const uint64_t bits = total * 8;
  for (int k = 0; k < 8; ++k) tail[tailLength - 8 + k] = uint8_t(bits >> (8 * k));
  Transform(state, tail);
  if (tailLength == 128) Transform(state, tail + 64);
  // Written only after all input has been read, which is what lets digest be the input buffer.
  for (int k = 0; k < 4; ++k)
    for (int b = 0; b < 4; ++b) digest[4 * k + b] = uint8_t(state[k] >> (8 * b));
}

}  // namespace Common
