// A certificate with its private key on OpenSSL: hands out the certificate
// as DER and signs bytes as a detached PKCS#7 SignedData.
#pragma once

#include <openssl/types.h>

#include <array>
#include <cstdint>
#include <string>

#include "SignCertificateInfo.h"
#include "SigningResults.h"
#include "bl/SigningLogicCertificate.h"

namespace signing {

class OpenSSLSignCertificate : public SOImpl::CppSigningLogicCertificateBase<OpenSSLSignCertificate> {
 public:
  // Takes ownership of both; either may be null.
  OpenSSLSignCertificate(X509* certificate, EVP_PKEY* key);
  ~OpenSSLSignCertificate();

  int32_t GetInfo(SigningLogicCertificateInfo** out);
  int32_t GetCertData(uint8_t* buffer, uint32_t bufferSize, uint32_t* needed);
  int32_t Sign(const uint8_t* data, uint32_t size, uint8_t* buffer, uint32_t bufferSize, uint32_t* needed);

 private:
  void ReadSubjectName();
  bool MakeSignature(const uint8_t* data, uint32_t size, std::string* der) const;

  X509* certificate_ = nullptr;
  EVP_PKEY* key_ = nullptr;
  Ptr<SigningLogicCertificateInfo> info_;
  // The last signature and the digest of what it signed. An EC signature's
  // length differs from one signing to the next, so a caller that asked for
  // the size and then hands a buffer of that size for the same bytes gets
  // the signature it measured, never a longer one.
  std::string lastSignature_;
  std::array<unsigned char, 32> lastDigest_{};
  bool hasLastSignature_ = false;
};

// From OpenSSL objects, which the new certificate owns.
Ptr<SigningLogicCertificate> CreateOpenSSLSignCertificate(X509* certificate, EVP_PKEY* key);
// From DER bytes; a null pointer or bytes that do not decode leave that part
// absent, which shows later as 19 from GetCertData or Sign.
Ptr<SigningLogicCertificate> CreateOpenSSLSignCertificate(const uint8_t* certificate, uint32_t certificateSize,
                                                          const uint8_t* key, uint32_t keySize);

// An ASN.1 string as wide text, by its type: UTF8String decoded (invalid
// bytes give empty text), BMPString read as UTF-16 big-endian, any other
// type one character per byte.
std::wstring Asn1Text(const ASN1_STRING* text);

}  // namespace signing
