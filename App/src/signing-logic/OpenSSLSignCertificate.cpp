/*
 * Holds an X.509 certificate and private key as OpenSSL objects, hands out the subject's names and
 * the DER form, and signs bytes as detached PKCS#7. The names are read once at construction, while
 * the DER form is encoded on each request. Both byte outputs go through one size-then-fill
 * exchange: a call reports the needed length and copies only when the buffer can take it. Signing
 * keeps its last result between those two calls, so the object carries state that a signature
 * changes.
 */
#include "OpenSSLSignCertificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <climits>
#include <cstring>
#include <memory>

#include "OpenSslHandles.h"
#include "service-common/so_result.h"
#include "support-proxy/conv.h"

namespace signing {

namespace {

// Detached leaves the content out of the SignedData. Binary turns off the S/MIME rewriting of line
// ends; without it the digest would cover other bytes than the caller's.
constexpr int kSignFlags = PKCS7_DETACHED | PKCS7_BINARY;
constexpr unsigned kSurrogateHighFirst = 0xD800;
constexpr unsigned kSurrogateLowFirst = 0xDC00;
constexpr unsigned kSurrogateLowLast = 0xDFFF;
constexpr unsigned kFirstSupplementary = 0x10000;
constexpr unsigned kSurrogateBits = 10;

struct Pkcs7Free {
  void operator()(PKCS7* p) const { PKCS7_free(p); }
};

// A read-only BIO over the bytes; an empty input reads as empty, not as a
// missing buffer.
BioPtr ReadBio(const uint8_t* data, uint32_t size) {
  static const uint8_t kNothing = 0;
  // BIO_new_mem_buf takes an int and reads a negative length as "up to the first zero byte", so a
  // size past INT_MAX must not reach the cast.
  if (size > static_cast<uint32_t>(INT_MAX)) return nullptr;
  return BioPtr(BIO_new_mem_buf(data ? data : &kNothing, static_cast<int>(size)));
}

// The bytes written into a memory BIO.
std::string BioBytes(BIO* bio) {
  char* bytes = nullptr;
  const long n = BIO_get_mem_data(bio, &bytes);
  return n > 0 && bytes ? std::string(bytes, static_cast<size_t>(n)) : std::string();
}

// Hands the bytes out by the buffer rules of GetCertData and Sign.
int32_t Deliver(const std::string& bytes, uint8_t* buffer, uint32_t bufferSize, uint32_t* needed) {
  if (bytes.size() > UINT32_MAX) return kCryptoFailed;
  *needed = static_cast<uint32_t>(bytes.size());
  // The length is already stored, so a refused call still tells the caller what to allocate. With
  // 1500 bytes to deliver, a null buffer of size 0 gets 1500 and kBufferTooSmall, and a second
  // call with 1500 bytes gets the copy. A null buffer never reaches memcpy, as its size is 0.
  if (bytes.size() > bufferSize) return SOResult::kBufferTooSmall;
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  return SOResult::kOk;
}

std::wstring Utf8Text(const unsigned char* bytes, size_t n) {
  std::wstring wide;
  if (SLConvertACPToUnicode_SDBased(reinterpret_cast<const char*>(bytes), n, &wide) != SOResult::kOk) return {};
  // The conversion puts '?' where a sequence does not decode; such text
  // does not convert back to the same bytes.
  std::string back;
  // Comparing the whole round trip, rather than looking for '?', lets text with a genuine question
  // mark through.
  if (SLConvertUnicodeToACP_SDBased(wide.data(), wide.size(), &back) != SOResult::kOk || back.size() != n ||
      std::memcmp(back.data(), bytes, n) != 0)
    return {};
  return wide;
}

// Example: D8 3D DE 00 gives the units 0xD83D and 0xDE00, which join as 0x10000 + (0x3D << 10) +
// 0x200 = 0x1F600. A surrogate without its partner is kept as a character of its own value.
std::wstring BmpText(const unsigned char* bytes, size_t n) {
  std::wstring wide;
  for (size_t i = 0; i < n; i += 2) {
    const unsigned high = bytes[i];
    // An odd last byte counts as the high half of a unit whose low half is zero: a lone 41 reads
    // as 0x4100.
    const unsigned low = i + 1 < n ? bytes[i + 1] : 0;
    const unsigned unit = (high << 8) | low;
    // Wide characters are 32-bit: a surrogate pair is one character.
    if (unit >= kSurrogateLowFirst && unit <= kSurrogateLowLast && !wide.empty()) {
      const unsigned previous = static_cast<unsigned>(wide.back());
      if (previous >= kSurrogateHighFirst && previous < kSurrogateLowFirst) {
        wide.back() = static_cast<wchar_t>(kFirstSupplementary + ((previous - kSurrogateHighFirst) << kSurrogateBits) +
                                           (unit - kSurrogateLowFirst));
        continue;
      }
    }
    wide += static_cast<wchar_t>(unit);
  }
  return wide;
}

}  // namespace

std::wstring Asn1Text(const ASN1_STRING* text) {
  if (!text) return {};
  const unsigned char* bytes = ASN1_STRING_get0_data(text);
  const int length = ASN1_STRING_length(text);
  if (!bytes || length <= 0) return {};
  const size_t n = static_cast<size_t>(length);
  switch (ASN1_STRING_type(text)) {
    case V_ASN1_UTF8STRING:
      return Utf8Text(bytes, n);
    case V_ASN1_BMPSTRING:
      return BmpText(bytes, n);
    default: {
      // No locale: a byte is the character of the same code.
      std::wstring wide;
      wide.reserve(n);
      for (size_t i = 0; i < n; ++i) wide += static_cast<wchar_t>(bytes[i]);
      return wide;
    }
  }
}

// Without a certificate info_ stays null, and GetInfo then answers kOk with a null pointer.
OpenSSLSignCertificate::OpenSSLSignCertificate(X509* certificate, EVP_PKEY* key)
    : certificate_(certificate), key_(key) {
  if (certificate_) ReadSubjectName();
}

OpenSSLSignCertificate::~OpenSSLSignCertificate() {
  // Both free functions accept null, so an absent part needs no test.
  X509_free(certificate_);
  EVP_PKEY_free(key_);
}

void OpenSSLSignCertificate::ReadSubjectName() {
  const X509_NAME* subject = X509_get_subject_name(certificate_);
  if (!subject) return;
  info_ = CreateSignCertificateInfo();
  auto text = [&](int nid) {
    // The search starts before the first entry and takes the first match, so of two organizational
    // units only the first is kept. An absent field becomes empty text. The entry and its data
    // belong to the certificate and must not be freed here.
    const int at = X509_NAME_get_index_by_NID(subject, nid, -1);
    if (at < 0) return std::wstring();
    return Asn1Text(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
  };
  info_->SetName(text(NID_commonName).c_str());
  info_->SetEmailAddress(text(NID_pkcs9_emailAddress).c_str());
  info_->SetOrganizationName(text(NID_organizationName).c_str());
  info_->SetOrganizationUnitName(text(NID_organizationalUnitName).c_str());
  info_->SetCountryName(text(NID_countryName).c_str());
}

int32_t OpenSSLSignCertificate::GetInfo(SigningLogicCertificateInfo** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = Ptr<SigningLogicCertificateInfo>(info_).Detach();
  return SOResult::kOk;
}

int32_t OpenSSLSignCertificate::GetCertData(uint8_t* buffer, uint32_t bufferSize, uint32_t* needed) {
  // A null buffer is allowed only with size 0, which makes the call a size query.
  if (!needed || (!buffer && bufferSize != 0)) return SOResult::kInvalidArgument;
  if (!certificate_) return kCryptoFailed;
  BioPtr out(BIO_new(BIO_s_mem()));
  if (!out || i2d_X509_bio(out.get(), certificate_) != 1) {
    ERR_clear_error();
    return kCryptoFailed;
  }
  return Deliver(BioBytes(out.get()), buffer, bufferSize, needed);
}

// Needs both the certificate and the key. On failure OpenSSL's errors stay queued for Sign to
// clear, and *der must not be used.
bool OpenSSLSignCertificate::MakeSignature(const uint8_t* data, uint32_t size, std::string* der) const {
  if (!certificate_ || !key_) return false;
  BioPtr in = ReadBio(data, size);
  if (!in) return false;
  // The signer is added by hand so that the digest is SHA-256 whatever the
  // key's default is; the signer's certificate goes in, no other.
  std::unique_ptr<PKCS7, Pkcs7Free> p7(PKCS7_sign(nullptr, nullptr, nullptr, nullptr, kSignFlags | PKCS7_PARTIAL));
  // PKCS7_PARTIAL made PKCS7_sign return an unfinished structure, so a signer can still be added;
  // PKCS7_final then reads the data, digests it and signs. Adding the signer fails when the key
  // does not belong to the certificate.
  if (!p7 || !PKCS7_sign_add_signer(p7.get(), certificate_, key_, EVP_sha256(), kSignFlags) ||
      PKCS7_final(p7.get(), in.get(), kSignFlags) != 1)
    return false;
  BioPtr out(BIO_new(BIO_s_mem()));
  if (!out || i2d_PKCS7_bio(out.get(), p7.get()) != 1) return false;
  *der = BioBytes(out.get());
  return !der->empty();
}

int32_t OpenSSLSignCertificate::Sign(const uint8_t* data, uint32_t size, uint8_t* buffer, uint32_t bufferSize,
                                     uint32_t* needed) {
  if (!needed || (!buffer && bufferSize != 0) || (!data && size != 0)) return SOResult::kInvalidArgument;
  std::array<unsigned char, 32> digest{};
  unsigned digestSize = 0;
  // For empty input the digest array merely stands in for the null pointer; with size 0 none of it
  // is read as data.
  if (EVP_Digest(data ? data : digest.data(), size, digest.data(), &digestSize, EVP_sha256(), nullptr) != 1 ||
      digestSize != digest.size()) {
    ERR_clear_error();
    return kCryptoFailed;
  }
  // A size query always signs afresh; a fill over the bytes of the last
  // signing gets that signature.
  if (!buffer || !hasLastSignature_ || digest != lastDigest_) {
    std::string der;
    if (!MakeSignature(data, size, &der)) {
      ERR_clear_error();
      return kCryptoFailed;
    }
    // Reached only after a successful signing, so signature and digest change together and a
    // failure leaves the earlier pair usable. A buffer that proves too small does not discard the
    // pair either: the retry gets the same signature.
    lastSignature_ = std::move(der);
    lastDigest_ = digest;
    hasLastSignature_ = true;
  }
  return Deliver(lastSignature_, buffer, bufferSize, needed);
}

Ptr<SigningLogicCertificate> CreateOpenSSLSignCertificate(X509* certificate, EVP_PKEY* key) {
  // Detach and Attach carry the one reference through the cast without changing the count.
  return Ptr<SigningLogicCertificate>::Attach(
      static_cast<SigningLogicCertificate*>(OpenSSLSignCertificate::CreateInstance(certificate, key).Detach()));
}

Ptr<SigningLogicCertificate> CreateOpenSSLSignCertificate(const uint8_t* certificate, uint32_t certificateSize,
                                                          const uint8_t* key, uint32_t keySize) {
  X509* x509 = nullptr;
  EVP_PKEY* pkey = nullptr;
  if (certificate) {
    if (BioPtr in = ReadBio(certificate, certificateSize)) x509 = d2i_X509_bio(in.get(), nullptr);
  }
  if (key) {
    if (BioPtr in = ReadBio(key, keySize)) pkey = d2i_PrivateKey_bio(in.get(), nullptr);
  }
  // A failed decoding leaves errors in the thread's queue, where a later OpenSSL caller could take
  // them for its own.
  ERR_clear_error();
  return CreateOpenSSLSignCertificate(x509, pkey);
}

}  // namespace signing
