// A signing certificate as the document model sees it: its DER bytes and the
// signing of a block of data. The document C interface implements it for a
// caller's certificate, the forms model for one read back from a file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/ByteString.h"

class ISignCertificate {
 public:
  virtual ~ISignCertificate() = default;
  // The certificate as DER-encoded X.509; empty when unavailable.
  virtual Core::ByteString GetCertData() = 0;
  // True with a DER-encoded detached PKCS#7 signature of the data in out.
  virtual bool Sign(const uint8_t* data, size_t length, Core::ByteString& out) = 0;
  // The DER certificates of the signer's chain that its signatures carry
  // besides its own, concatenated; the room a signature needs grows with
  // them. None by default.
  virtual Core::ByteString GetChainData() { return Core::ByteString(); }
};
