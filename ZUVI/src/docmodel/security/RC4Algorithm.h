// The RC4 stream cipher over caller-owned state; the same step encrypts and
// decrypts.
#pragma once

#include <cstdint>

namespace RC4Algorithm {

// Key schedule; keyLength is at least 1.
void InitKey(const uint8_t* key, int keyLength, uint8_t* state);

// One generator step; the caller starts i and j at 0 after InitKey.
uint8_t DecryptByte(uint8_t* state, uint8_t* i, uint8_t* j, uint8_t input);

// Runs a fresh key schedule and the generator over length bytes.
void Apply(const uint8_t* key, int keyLength, const uint8_t* in, uint8_t* out, long length);

}  // namespace RC4Algorithm
