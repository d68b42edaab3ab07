/*
 * Implements RC4 by shuffling a 256-byte table with the key and then XORing the input with bytes
 * drawn from that table.
 */
#include "security/RC4Algorithm.h"

#include <cstring>
#include <utility>

namespace RC4Algorithm {

void InitKey(const uint8_t* key, int keyLength, uint8_t* state) {
  for (int k = 0; k < 256; ++k) state[k] = uint8_t(k);
  uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    // A key shorter than 256 bytes is repeated, and the sum wraps modulo 256.
    j = uint8_t(j + state[k] + key[k % keyLength]);
    std::swap(state[k], state[j]);
  }
}

uint8_t DecryptByte(uint8_t* state, uint8_t* i, uint8_t* j, uint8_t input) {
  *i = uint8_t(*i + 1);
  *j = uint8_t(*j + state[*i]);
  std::swap(state[*i], state[*j]);
  return input ^ state[uint8_t(state[*i] + state[*j])];
}

void Apply(const uint8_t* key, int keyLength, const uint8_t* in, uint8_t* out, long length) {
  uint8_t state[256];
  uint8_t i = 0, j = 0;
  InitKey(key, keyLength, state);
  // Each byte is read before its place is written, so in and out may be the same buffer.
  for (long k = 0; k < length; ++k) out[k] = DecryptByte(state, &i, &j, in[k]);
  std::memset(state, 0, sizeof state);
}

}  // namespace RC4Algorithm
