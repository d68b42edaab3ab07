// The calls of the AES-256 crypto module (aes256-crypto.so): the cipher and
// digests that AES-256 encryption derives and wraps its keys with. The module
// is opened by name at the first such call, so that a process that never
// meets an AES-256 file never loads and starts the library. Everything
// crosses the boundary as bytes; the module keeps no state of its callers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Aes256Crypto {

inline constexpr const char* kModuleName = "aes256-crypto.so";
// The module's one export, a function taking nothing that returns its table.
inline constexpr const char* kTableEntry = "Aes256CryptoGetTable";

inline constexpr size_t kBlockBytes = 16;

// Digests of the SHA-2 family, by their length in bits.
enum DigestKind : int32_t {
  kSha256 = 256,
  kSha384 = 384,
  kSha512 = 512,
};

// One piece of a digest's input; the pieces are digested in order as one.
struct Piece {
  const uint8_t* bytes;
  size_t length;
};

struct Table {
  // sizeof(Table) as the module was built: a smaller one is refused.
  uint32_t size;
  // AES in CBC mode without padding over length bytes, a multiple of
  // kBlockBytes; in and out may be the same. The key is 16, 24 or 32 bytes,
  // the initialisation vector kBlockBytes. False, with out unspecified, for
  // another key or data length.
  bool (*cbc_encrypt)(const uint8_t* key, size_t keyLength, const uint8_t* iv, const uint8_t* in, uint8_t* out,
                      size_t length);
  bool (*cbc_decrypt)(const uint8_t* key, size_t keyLength, const uint8_t* iv, const uint8_t* in, uint8_t* out,
                      size_t length);
  // The digest of the pieces into out, which holds the digest's length
  // (kind / 8 bytes); that length, or 0 for an unknown kind.
  size_t (*digest)(DigestKind kind, const Piece* pieces, size_t count, uint8_t* out);
};

}  // namespace Aes256Crypto
