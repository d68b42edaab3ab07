// Signing a just-saved PDF file in place: the byte range is filled in, every
// byte outside the Contents placeholder is signed, and the signature goes
// into the placeholder in hexadecimal (ISO 32000-1, 12.8.1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/ByteString.h"

class ISignCertificate;

namespace Core {
class CCore_File;
}

class SignatureToolkit {
 public:
  // The Contents placeholder: '<', 3794 hexadecimal digits, '>'.
  static constexpr int64_t kContentsLength = 3796;
  // Room after the ByteRange placeholder's '['.
  static constexpr int64_t kByteRangeRoom = 62;

  // Opens the signature crypto module and sets up the cryptographic
  // library's digests and ciphers, once: Sign, GetSignCertName and the
  // readers of signatures call it first. False when the module is missing or
  // the library could not start; the callers then fail as on bad input.
  static bool Init();
  // contents: the position of the '<' of the Contents placeholder; byteRange:
  // that of the '[' of the ByteRange placeholder, both in file bytes. False on
  // any failure; the file may then hold a filled ByteRange only.
  // contentsLength: the placeholder's length in file bytes, its angle
  // brackets included.
  static bool Sign(Core::CCore_File& file, ISignCertificate* certificate, int64_t contents, int64_t byteRange,
                   Core::ByteString& signature, std::vector<int64_t>& range,
                   int64_t contentsLength = kContentsLength);
  // The common name of the certificate's subject; empty when there is none.
  static std::wstring GetSignCertName(ISignCertificate* certificate);
  // The DER certificate of the first signer of a DER-encoded signed PKCS#7 in
  // certificate; false when the data is no signed PKCS#7 or names no signer.
  static bool GetFirstSignerCertificate(const Core::ByteString& pkcs7, Core::ByteString& certificate);
  // True when the detached signed PKCS#7 verifies over data (the signer's
  // chain is not checked).
  static bool VerifyDetached(const Core::ByteString& pkcs7, const Core::ByteString& data);
};
