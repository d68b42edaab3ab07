// The layout shared by AES-encrypted strings and streams: a 16-byte
// initialisation block, the data, and padding to whole blocks, in CBC mode.
#pragma once

#include <cstdint>

#include "util/ByteString.h"

namespace aesdata {

// Encrypts length (> 0) bytes behind the 16 random bytes given; the output
// has 16 * (length / 16) + 32 bytes.
void Encrypt(const Core::ByteString& key, const Core::ByteString& randomBlock, const uint8_t* input,
             int length, uint8_t*& output, int& outputLength);

// Decrypts length bytes, a positive multiple of 16. An empty result leaves the
// output null with length 0.
void Decrypt(const Core::ByteString& key, const uint8_t* input, int length, uint8_t*& output,
             int& outputLength);

}  // namespace aesdata
