// The AES-256 crypto module: Crypto++ behind the table of Aes256CryptoTable.h.
// No exception leaves the module: its callers are another library's C calls.
#include "aes256-crypto/Aes256CryptoTable.h"

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <cryptopp/sha.h>

namespace {

using Aes256Crypto::kBlockBytes;

// Runs AES in CBC mode and SHA-2 digests through plain functions, which callers reach by the table
// the exported function returns. The cipher calls report failure as false and the digest call as
// 0. Nothing is kept between calls, since each builds its own cipher or hash object.
bool ValidKey(size_t length) { return length == 16 || length == 24 || length == 32; }

template <class Cipher>
bool Cbc(const uint8_t* key, size_t keyLength, const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t length) {
  if (!key || !iv || !ValidKey(keyLength) || length % kBlockBytes != 0) return false;
  // The key, IV and length are checked first, so empty input succeeds with null buffers but still
  // fails with a bad key.
  if (length == 0) return true;
  if (!in || !out) return false;
  try {
    Cipher cipher(key, keyLength, iv);
    cipher.ProcessData(out, in, length);
    return true;
  } catch (...) {
    return false;
  }
}

template <class Hash>
size_t DigestOf(const Aes256Crypto::Piece* pieces, size_t count, uint8_t* out) {
  // The pieces are hashed in order as one message: "ab" then "c" gives the digest of "abc".
  Hash hash;
  for (size_t k = 0; k < count; ++k)
    if (pieces[k].length) hash.Update(pieces[k].bytes, pieces[k].length);
  hash.Final(out);
  return Hash::DIGESTSIZE;
}

size_t Digest(Aes256Crypto::DigestKind kind, const Aes256Crypto::Piece* pieces, size_t count, uint8_t* out) {
  // No pieces at all is valid and gives the digest of the empty message.
  if (!out || (count && !pieces)) return 0;
  try {
    switch (kind) {
      case Aes256Crypto::kSha256: return DigestOf<CryptoPP::SHA256>(pieces, count, out);
      case Aes256Crypto::kSha384: return DigestOf<CryptoPP::SHA384>(pieces, count, out);
      case Aes256Crypto::kSha512: return DigestOf<CryptoPP::SHA512>(pieces, count, out);
    }
  } catch (...) {
  }
  // Reached for an unknown kind or after an exception; success returns 32, 48 or 64.
  return 0;
}

const Aes256Crypto::Table kTable{sizeof(Aes256Crypto::Table),
                                 &Cbc<CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption>,
                                 &Cbc<CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption>, &Digest};

}  // namespace

extern "C" __attribute__((visibility("default"))) const Aes256Crypto::Table* Aes256CryptoGetTable() {
  return &kTable;
}
