/*
 * Opens PKCS#12 files under a password, to learn the certificate's names or to hand out a
 * certificate that can sign, and computes the MD5 text by which a changed file is recognised. A
 * store starts either empty or with a given record of names; _Authorize fills the record from the
 * file. Count, info and certificate access all depend on that record, which sits at index 0.
 * GetCertificate runs the import again on each valid call, so it can fail on a file whose names
 * the store still holds.
 */
#include "Pkcs12SignCertificateStore.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <climits>
#include <cwchar>
#include <memory>

#include "OpenSSLSignCertificate.h"
#include "OpenSslHandles.h"
#include "RegularFile.h"
#include "SigningResults.h"
#include "support-proxy/conv.h"

namespace signing {

namespace {

constexpr const char* kSourceFile = "App/src/signing-logic/Pkcs12SignCertificateStore.cpp";
// Passwords are cut here before conversion.
constexpr size_t kMaxConvertedChars = 65535;
// A PKCS#12 file of a person's certificates is a few kilobytes; anything
// past this is not read into memory.
constexpr size_t kMaxPkcs12Bytes = 32u << 20;
constexpr uint32_t kOnlyIndex = 0;
constexpr uint32_t kOneCertificate = 1;

struct EvpMdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// The password as UTF-8, wiped from memory when it goes.
class Utf8Password {
 public:
  // A null password and an empty one both leave the text empty, and for that PKCS12_parse tries
  // both the absent and the zero-length password.
  explicit Utf8Password(const wchar_t* password) {
    const size_t n = password ? wcsnlen(password, kMaxConvertedChars) : 0;
    if (n) SLConvertUTF16ToUTF8_SDBased(password, n, &text_);
  }
  ~Utf8Password() { OPENSSL_cleanse(text_.data(), text_.size()); }
  Utf8Password(const Utf8Password&) = delete;
  Utf8Password& operator=(const Utf8Password&) = delete;
  const char* c_str() const { return text_.c_str(); }

 private:
  std::string text_;
};

// OpenSSL 3 keeps RC2 and the other old ciphers of many PKCS#12 files in its
// legacy provider; without it such a file would fail like a wrong password.
// Loading a provider by hand stops the default one loading by itself, so
// both are loaded. The legacy provider goes with this module; the default
// one stays for the rest of the process.
class CipherProviders {
 public:
  // The handle is null where the legacy module is not installed. That is tolerated: the error is
  // dropped, and files with current ciphers still open.
  CipherProviders() : legacy_(OSSL_PROVIDER_load(nullptr, "legacy")) {
    OSSL_PROVIDER_load(nullptr, "default");
    ERR_clear_error();
  }
  ~CipherProviders() {
    if (legacy_) OSSL_PROVIDER_unload(legacy_);
  }
  CipherProviders(const CipherProviders&) = delete;
  CipherProviders& operator=(const CipherProviders&) = delete;

 private:
  OSSL_PROVIDER* legacy_;
};

// The function-local static loads the providers once, at the first import, even when several
// threads arrive together.
void LoadCipherProviders() { static const CipherProviders providers; }

// The file's bytes; kNotFound when it cannot be read, kCryptoFailed when
// it is too large to be a PKCS#12 file.
int32_t ReadPkcs12File(const std::wstring& path, std::string* bytes) {
  const ReadOutcome outcome = ReadRegularFile(NarrowPath(path), kMaxPkcs12Bytes, bytes);
  if (outcome == ReadOutcome::kStopped) return kCryptoFailed;
  if (outcome != ReadOutcome::kRead) return SOResult::kNotFound;
  return SOResult::kOk;
}

// Reads the file, decodes the DER, then opens it with the password; *out is written only on
// success. The early returns may leave OpenSSL errors queued, which the public wrapper clears.
int32_t Import(const std::wstring& path, const wchar_t* password, Ptr<SigningLogicCertificate>* out) {
  LoadCipherProviders();
  std::string bytes;
  if (const int32_t read = ReadPkcs12File(path, &bytes); read != SOResult::kOk) return read;
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return kCryptoFailed;
  BioPtr in(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  if (!in) return kCryptoFailed;
  PKCS12* p12 = d2i_PKCS12_bio(in.get(), nullptr);
  if (!p12) return kCryptoFailed;
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  int parsed = 0;
  {
    // The block ends the password's life right after parsing, so the UTF-8 copy is wiped before
    // any result is looked at.
    const Utf8Password utf8(password);
    parsed = PKCS12_parse(p12, utf8.c_str(), &key, &certificate, nullptr);
  }
  // Freed before the result is tested, so that every way out below has released it. The key and
  // certificate are objects of their own and outlive it.
  PKCS12_free(p12);
  if (parsed != 1) return SOResult::kAccessDenied;
  // Parsing can succeed although the file lacks one of the two. Nothing has taken ownership yet,
  // so whichever part is there is freed here; past this point the new certificate owns both.
  if (!key || !certificate) {
    EVP_PKEY_free(key);
    X509_free(certificate);
    return kCryptoFailed;
  }
  *out = CreateOpenSSLSignCertificate(certificate, key);
  return SOResult::kOk;
}

}  // namespace

int32_t ImportSignCertificateFromPkcs12(const std::wstring& path, const wchar_t* password,
                                        Ptr<SigningLogicCertificate>* out) {
  if (!out) return SOResult::kInvalidArgument;
  const int32_t result = Import(path, password, out);
  ERR_clear_error();
  return result;
}

// Digests the file chunk by chunk, without holding it in memory. The 16 digest bytes become 24
// Base64 characters, and the line feed makes 25. *hash is left alone on failure.
bool _CalculateFileHash(const std::wstring& path, std::wstring* hash) {
  std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree> md5(EVP_MD_CTX_new());
  if (!md5 || EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) != 1) {
    ERR_clear_error();
    return false;
  }
  const ReadOutcome outcome = ReadRegularFile(
      NarrowPath(path), [&](const char* chunk, size_t n) { return EVP_DigestUpdate(md5.get(), chunk, n) == 1; });
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned digestSize = 0;
  if (outcome != ReadOutcome::kRead || EVP_DigestFinal_ex(md5.get(), digest, &digestSize) != 1) {
    ERR_clear_error();
    return false;
  }
  // The Base64 filter with its default line breaking ends the text with a
  // line feed, which is part of the hash text.
  BioPtr base64(BIO_new(BIO_f_base64()));
  BIO* memory = BIO_new(BIO_s_mem());
  if (!base64 || !memory) {
    // The two are not chained yet: base64 frees itself, but memory has no owner and is freed by
    // hand.
    BIO_free(memory);
    return false;
  }
  // From here base64 owns memory too, and freeing the chain frees both. The text read below points
  // into memory, so it has to be copied before this function returns.
  BIO* chain = BIO_push(base64.get(), memory);
  // The filter holds back an incomplete line, and 16 bytes are fewer than the 48 of a full one;
  // without the flush the text would be missing.
  if (BIO_write(chain, digest, static_cast<int>(digestSize)) != static_cast<int>(digestSize) || BIO_flush(chain) != 1) {
    ERR_clear_error();
    return false;
  }
  char* text = nullptr;
  const long n = BIO_get_mem_data(memory, &text);
  if (n <= 0 || !text) return false;
  *hash = conv::a2w(std::string(text, static_cast<size_t>(n)));
  return true;
}

// An exact comparison, line feed included, so a recorded hash that lost it does not match. A file
// that cannot be read counts as changed.
bool _CheckFileHash(const std::wstring& path, const std::wstring& expected) {
  std::wstring actual;
  return _CalculateFileHash(path, &actual) && actual == expected;
}

Pkcs12SignCertificateStore::Pkcs12SignCertificateStore(std::wstring path, Ptr<SigningLogicCertificateInfo> info)
    : path_(std::move(path)), info_(std::move(info)) {}

// Creates nothing: a store with a record already has its one certificate, and a store without one
// refuses the call as an invalid argument.
int32_t Pkcs12SignCertificateStore::NewCertificate(const void*, const SigningLogicCertificateCreateParams* params) {
  if (!params || !info_) return SOResult::kInvalidArgument;
  return SOResult::kAlreadyPresent;
}

int32_t Pkcs12SignCertificateStore::GetNumCertificates(uint32_t* count) {
  if (!count) return SOResult::kInvalidArgument;
  *count = info_ ? kOneCertificate : 0;
  return SOResult::kOk;
}

int32_t Pkcs12SignCertificateStore::GetCertificateInfo(uint32_t index, SigningLogicCertificateInfo** out) {
  if (!out) return SOResult::kInvalidArgument;
  // In a store without a record even index 0 is out of range.
  if (!info_ || index != kOnlyIndex) return SOResult::kIndexOutOfRange;
  *out = Ptr<SigningLogicCertificateInfo>(info_).Detach();
  return SOResult::kOk;
}

// The authorization is read as a zero-terminated wide password, so the caller must pass exactly
// that. Null is refused, while an empty string is passed on to the import. A store without a
// record refuses even the right password, as the index test comes first.
int32_t Pkcs12SignCertificateStore::GetCertificate(uint32_t index, const void* authorization,
                                                   SigningLogicCertificate** out) {
  if (!authorization || !out) return SOResult::kInvalidArgument;
  if (!info_ || index != kOnlyIndex) return SOResult::kIndexOutOfRange;
  Ptr<SigningLogicCertificate> certificate;
  const int32_t result =
      ImportSignCertificateFromPkcs12(path_, static_cast<const wchar_t*>(authorization), &certificate);
  if (result == SOResult::kOk) *out = certificate.Detach();
  return result;
}

void Pkcs12SignCertificateStore::_Authorize(const wchar_t* password) {
  Ptr<SigningLogicCertificate> certificate;
  const int32_t imported = ImportSignCertificateFromPkcs12(path_, password, &certificate);
  if (imported != SOResult::kOk)
    throw ServiceObjectException(imported, L"PKCS12 Store has failed to load PFX", "_Authorize", kSourceFile, __LINE__);
  SigningLogicCertificateInfo* info = nullptr;
  const int32_t got = certificate->GetInfo(&info);
  // Attached before the result is tested, so a reference handed out is released on the throwing
  // path too. info_ is replaced last: a failed call leaves the earlier record in place.
  auto held = Ptr<SigningLogicCertificateInfo>::Attach(info);
  if (got != SOResult::kOk)
    throw ServiceObjectException(got, L"PKCS12 Store has failed to get certificate info", "_Authorize", kSourceFile,
                                 __LINE__);
  info_ = std::move(held);
}

namespace {
// Takes a reference of its own, so the result stays valid when the caller's Ptr goes.
Ptr<SigningLogicCertificateStore> AsStore(Pkcs12SignCertificateStore* store) {
  return Ptr<SigningLogicCertificateStore>(static_cast<SigningLogicCertificateStore*>(store));
}
// Keeps the concrete type, which _Authorize needs. The downcast holds because CreateInstance has
// just made an object of this very class.
Ptr<Pkcs12SignCertificateStore> MakeStore(const std::wstring& path, Ptr<SigningLogicCertificateInfo> info) {
  auto object = Pkcs12SignCertificateStore::CreateInstance(path, std::move(info));
  return Ptr<Pkcs12SignCertificateStore>::Attach(
      static_cast<Pkcs12SignCertificateStore*>(static_cast<SigningLogicCertificateStore*>(object.Detach())));
}
}  // namespace

Ptr<SigningLogicCertificateStore> NewPkcs12SignCertificateStore(const std::wstring& path) {
  return AsStore(MakeStore(path, nullptr).get());
}

Ptr<SigningLogicCertificateStore> LoadPkcs12SignCertificateStore(const std::wstring& path, const wchar_t* password) {
  auto store = MakeStore(path, nullptr);
  store->_Authorize(password);
  return AsStore(store.get());
}

Ptr<SigningLogicCertificateStore> MakePkcs12SignCertificateStore(
    const std::wstring& path, const std::vector<Ptr<SigningLogicCertificateInfo>>& infos) {
  // An empty list gives a store without a certificate.
  return AsStore(MakeStore(path, infos.empty() ? nullptr : infos.front()).get());
}

}  // namespace signing
