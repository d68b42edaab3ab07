// The calls of the signature crypto module (signature-crypto.so): what the
// document model asks of the cryptographic library to read and check
// signatures. The module is opened by name at the first such call, so that
// a process that never meets a signature never loads and binds the library.
// Everything crosses the boundary as bytes; the module keeps no state of its
// callers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace SignatureCrypto {

inline constexpr const char* kModuleName = "signature-crypto.so";
// The module's one export, a function taking nothing that returns its table.
inline constexpr const char* kTableEntry = "SignatureCryptoGetTable";

// Receives bytes the module hands back; called at most once a call.
using ByteSink = void (*)(void* context, const uint8_t* bytes, size_t length);

// How the bytes of a name are encoded.
enum NameEncoding : int32_t {
  kNameUtf8 = 0,
  kNameUtf16BE = 1,
  // Another ASN.1 string type: bytes in the encoding of the user's locale.
  kNameOther = 2,
};

struct Table {
  // sizeof(Table) as the module was built: a smaller one is refused.
  uint32_t size;
  // Sets up the library's ciphers and digests; false when it cannot start.
  bool (*start)();
  // The first signer's certificate (DER) of a DER-encoded signed PKCS#7 to
  // sink; false, with nothing sunk, when the data is no signed PKCS#7 or
  // names no signer. A certificate that cannot be encoded again sinks no
  // bytes and still answers true.
  bool (*first_signer_certificate)(const uint8_t* pkcs7, size_t length, ByteSink sink, void* context);
  // True when the detached signed PKCS#7 verifies over data; the signer's
  // certificate chain is not checked.
  bool (*verify_detached)(const uint8_t* pkcs7, size_t length, const uint8_t* data, size_t data_length);
  // The common name of a DER certificate's subject to sink, with its
  // encoding; false when there is none.
  bool (*subject_common_name)(const uint8_t* der, size_t length, NameEncoding* encoding, ByteSink sink,
                              void* context);
};

}  // namespace SignatureCrypto
