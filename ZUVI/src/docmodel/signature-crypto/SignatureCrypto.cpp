// The signature crypto module: OpenSSL behind the table of
// SignatureCryptoTable.h.
#include "SignatureCryptoTable.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <limits>
#include <memory>

namespace {

using SignatureCrypto::ByteSink;
using SignatureCrypto::NameEncoding;

// The library reads from memory buffers of int length.
bool FitsInt(size_t length) { return length <= size_t(std::numeric_limits<int>::max()); }

using Pkcs7Ptr = std::unique_ptr<PKCS7, decltype(&PKCS7_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// The local static runs the set-up once, even when several threads arrive together, and later
// calls return the stored result.
bool Start() {
  // A start that failed is not tried again.
  static const bool ready =
      OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr) == 1;
  return ready;
}

// The signed PKCS#7 of the bytes, or null.
Pkcs7Ptr ParseSigned(const uint8_t* der, size_t length) {
  Pkcs7Ptr none(nullptr, PKCS7_free);
  if (!der || length == 0 || !FitsInt(length) || !Start()) return none;
  // The BIO reads the caller's bytes in place, so they must stay valid until parsing ends.
  const BioPtr bio(BIO_new_mem_buf(der, int(length)), BIO_free);
  if (!bio) return none;
  Pkcs7Ptr p7(d2i_PKCS7_bio(bio.get(), nullptr), PKCS7_free);
  if (!p7 || !PKCS7_type_is_signed(p7.get())) return none;
  return p7;
}

// The certificate is matched by the issuer and serial number in the first signer info, so the
// order of the certificates in the PKCS#7 does not matter.
bool FirstSignerCertificate(const uint8_t* pkcs7, size_t length, ByteSink sink, void* context) {
  const Pkcs7Ptr p7 = ParseSigned(pkcs7, length);
  if (!p7) return false;
  STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(p7.get());
  if (!infos || sk_PKCS7_SIGNER_INFO_num(infos) < 1) return false;
  // Borrowed from p7: it must not be freed here, and p7 has to outlive its use.
  X509* certificate = PKCS7_cert_from_signer_info(p7.get(), sk_PKCS7_SIGNER_INFO_value(infos, 0));
  if (!certificate) return false;
  // Starting from null makes i2d_X509 allocate the buffer, which is why OPENSSL_free releases it
  // once the sink has returned.
  unsigned char* der = nullptr;
  const int size = i2d_X509(certificate, &der);
  if (size > 0 && der) sink(context, der, size_t(size));
  OPENSSL_free(der);
  return true;
}

bool VerifyDetached(const uint8_t* pkcs7, size_t length, const uint8_t* data, size_t dataLength) {
  const Pkcs7Ptr p7 = ParseSigned(pkcs7, length);
  if (!p7 || !FitsInt(dataLength)) return false;
  const BioPtr content(BIO_new_mem_buf(data, int(dataLength)), BIO_free);
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  if (!content || !store) return false;
  // The store can stay empty because PKCS7_NOVERIFY skips the chain check. The signers'
  // certificates come from the PKCS#7 itself, as no others are passed.
  return PKCS7_verify(p7.get(), nullptr, store.get(), content.get(), nullptr, PKCS7_NOVERIFY) == 1;
}

bool SubjectCommonName(const uint8_t* der, size_t length, NameEncoding* encoding, ByteSink sink, void* context) {
  if (!der || !encoding || !FitsInt(length) || !Start()) return false;
  // d2i_X509 moves the pointer it is given, so it works on a copy.
  const unsigned char* p = der;
  std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, long(length)), X509_free);
  if (!cert) return false;
  X509_NAME* subject = X509_get_subject_name(cert.get());
  // Searching from -1 starts at the first entry, so with several common names the first in stored
  // order is taken.
  const int at = subject ? X509_NAME_get_index_by_NID(subject, NID_commonName, -1) : -1;
  if (at < 0) return false;
  const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at));
  if (!value) return false;
  switch (ASN1_STRING_type(value)) {
    case V_ASN1_UTF8STRING: *encoding = SignatureCrypto::kNameUtf8; break;
    case V_ASN1_BMPSTRING: *encoding = SignatureCrypto::kNameUtf16BE; break;
    default: *encoding = SignatureCrypto::kNameOther; break;
  }
  // The bytes belong to cert, which is freed on return, so the sink has to copy what it wants to
  // keep.
  sink(context, ASN1_STRING_get0_data(value), size_t(ASN1_STRING_length(value)));
  return true;
}

// The entries are positional and must stay in the member order of Table.
const SignatureCrypto::Table kTable{sizeof(SignatureCrypto::Table), &Start, &FirstSignerCertificate,
                                    &VerifyDetached, &SubjectCommonName};

}  // namespace

extern "C" __attribute__((visibility("default"))) const SignatureCrypto::Table* SignatureCryptoGetTable() {
  return &kTable;
}
