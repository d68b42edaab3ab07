// PKCS#12 stores: importing under a password, the stores' answers, and the
// hash that tells when a file has changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "Fixtures.h"
#include "Pkcs12SignCertificateStore.h"
#include "RunTool.h"
#include "SigningResults.h"
#include "support-proxy/conv.h"

namespace {

using namespace signing_test;
using signing::kCryptoFailed;
namespace fs = std::filesystem;

std::wstring W(const fs::path& p) { return conv::a2w(p.string()); }
std::string Q(const fs::path& p) { return orlo_test::Quote(p.string()); }

int32_t Import(const fs::path& p12, const wchar_t* password, Ptr<SigningLogicCertificate>* out = nullptr) {
  Ptr<SigningLogicCertificate> certificate;
  const int32_t result = signing::ImportSignCertificateFromPkcs12(W(p12), password, &certificate);
  EXPECT_EQ(result == SOResult::kOk, static_cast<bool>(certificate));
  if (out) *out = certificate;
  return result;
}

std::string CertData(SigningLogicCertificate& c) {
  uint32_t needed = 0;
  c.GetCertData(nullptr, 0, &needed);
  std::string der(needed, '\0');
  EXPECT_EQ(c.GetCertData(reinterpret_cast<uint8_t*>(der.data()), needed, &needed), 0);
  return der;
}

// The raw slot of a store method: the client wrapper raises every failure.
template <class Slot, class... A>
int32_t Raw(const Ptr<SigningLogicCertificateStore>& s, Slot SigningLogicCertificateStore::*slot, A... args) {
  return (s.get()->*slot).slot(s.get(), args...);
}

// The record of a store that holds one certificate.
Ptr<SigningLogicCertificateInfo> OnlyInfo(const Ptr<SigningLogicCertificateStore>& store) {
  uint32_t count = 7;
  EXPECT_EQ(store->GetNumCertificates(&count), 0);
  EXPECT_EQ(count, 1u);
  SigningLogicCertificateInfo* raw = nullptr;
  EXPECT_EQ(store->GetCertificateInfo(0, &raw), 0);
  return Ptr<SigningLogicCertificateInfo>::Attach(raw);
}

TEST(Pkcs12Import, ResultsByFile) {
  const Fixtures& f = Made();
  const std::wstring longPassword(100000, L'x');
  const wchar_t withNul[] = {L'a', L'b', L'\0', L'c', L'd', L'\0'};
  struct Case {
    const char* what;
    fs::path file;
    const wchar_t* password;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"RSA, default form, non-ASCII password", f.rsa.p12, kPassword, SOResult::kOk},
      {"EC, default form", f.ec.p12, kPassword, SOResult::kOk},
      {"RSA, legacy form", f.rsa.legacyP12, kPassword, SOResult::kOk},
      {"EC, legacy form", f.ec.legacyP12, kPassword, SOResult::kOk},
      {"empty password", f.emptyPasswordP12, L"", SOResult::kOk},
      {"a NUL ends the password", f.shortPasswordP12, withNul, SOResult::kOk},
      {"1,000 further certificates", f.manyCertificatesP12, kPassword, SOResult::kOk},
      {"no file", f.folder / "missing.p12", kPassword, SOResult::kNotFound},
      {"a folder", f.folder, kPassword, SOResult::kNotFound},
      {"wrong password", f.rsa.p12, L"wrong", SOResult::kAccessDenied},
      {"legacy, wrong password", f.rsa.legacyP12, L"wrong", SOResult::kAccessDenied},
      {"the password's ASCII form", f.rsa.p12, L"passwort-", SOResult::kAccessDenied},
      {"100,000 characters", f.rsa.p12, longPassword.c_str(), SOResult::kAccessDenied},
      {"empty password for a protected file", f.rsa.p12, L"", SOResult::kAccessDenied},
      {"no key", f.noKeyP12, kPassword, kCryptoFailed},
      {"not DER", f.notDer, kPassword, kCryptoFailed},
      {"truncated", f.truncatedP12, kPassword, kCryptoFailed},
      {"a key that is not the certificate's", f.mismatchedP12, kPassword, kCryptoFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Import(c.file, c.password), c.expected);
  }
}

TEST(Pkcs12Import, TheCertificateIsTheFilesOwn) {
  const Fixtures& f = Made();
  for (const fs::path& p12 : {f.rsa.p12, f.rsa.legacyP12, f.manyCertificatesP12}) {
    SCOPED_TRACE(p12.string());
    Ptr<SigningLogicCertificate> c;
    ASSERT_EQ(Import(p12, kPassword, &c), 0);
    const fs::path der = f.folder / "import-oracle.der";
    MustRun("openssl x509 -outform DER -in " + Q(f.rsa.certificate) + " -out " + Q(der));
    EXPECT_EQ(CertData(*c), ReadBytes(der));
    uint32_t needed = 0;
    const uint8_t data[] = {'x'};
    EXPECT_EQ(c->Sign(data, 1, nullptr, 0, &needed), SOResult::kBufferTooSmall) << "the key signs";
  }
}

// Bad files of a size no PKCS#12 file has, and a FIFO, answer at once.
TEST(Pkcs12Import, HugeFilesAndFifos) {
  const fs::path huge = Made().folder / "huge.p12";
  WriteBytes(huge, "");
  fs::resize_file(huge, 100u << 20);
  EXPECT_EQ(Import(huge, kPassword), kCryptoFailed);
  std::wstring hash;
  EXPECT_TRUE(signing::_CalculateFileHash(W(huge), &hash)) << "the hash reads any size";
  fs::remove(huge);

  const fs::path fifo = Made().folder / "fifo.p12";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Import(fifo, kPassword), SOResult::kNotFound);
  EXPECT_FALSE(signing::_CalculateFileHash(W(fifo), &hash));
  fs::remove(fifo);
}

TEST(Pkcs12Store, LoadedStoreAnswers) {
  const Fixtures& f = Made();
  auto store = signing::LoadPkcs12SignCertificateStore(W(f.ec.p12), kPassword);
  ASSERT_TRUE(store);
  EXPECT_EQ(InfoOf(OnlyInfo(store).get()).name, "A\xE4\xB8\xAD");

  SigningLogicCertificate* first = nullptr;
  SigningLogicCertificate* second = nullptr;
  EXPECT_EQ(store->GetCertificate(0, kPassword, &first), 0);
  EXPECT_EQ(store->GetCertificate(0, kPassword, &second), 0);
  auto a = Ptr<SigningLogicCertificate>::Attach(first);
  auto b = Ptr<SigningLogicCertificate>::Attach(second);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(CertData(*a), CertData(*b));

  SigningLogicCertificate* none = nullptr;
  SigningLogicCertificateInfo* noInfo = nullptr;
  const int dummy = 0;
  struct Case {
    const char* what;
    int32_t got;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"index 1, right password",
       Raw(store, &SigningLogicCertificateStore::_GetCertificate, 1u, static_cast<const void*>(kPassword), &none),
       SOResult::kIndexOutOfRange},
      {"info of index 1", Raw(store, &SigningLogicCertificateStore::_GetCertificateInfo, 1u, &noInfo),
       SOResult::kIndexOutOfRange},
      {"wrong password",
       Raw(store, &SigningLogicCertificateStore::_GetCertificate, 0u, static_cast<const void*>(L"wrong"), &none),
       SOResult::kAccessDenied},
      {"null password",
       Raw(store, &SigningLogicCertificateStore::_GetCertificate, 0u, static_cast<const void*>(nullptr), &none),
       SOResult::kInvalidArgument},
      {"null out",
       Raw(store, &SigningLogicCertificateStore::_GetCertificate, 0u, static_cast<const void*>(kPassword),
           static_cast<SigningLogicCertificate**>(nullptr)),
       SOResult::kInvalidArgument},
      {"null count", Raw(store, &SigningLogicCertificateStore::_GetNumCertificates, static_cast<uint32_t*>(nullptr)),
       SOResult::kInvalidArgument},
      {"null info out",
       Raw(store, &SigningLogicCertificateStore::_GetCertificateInfo, 0u,
           static_cast<SigningLogicCertificateInfo**>(nullptr)),
       SOResult::kInvalidArgument},
      {"new certificate",
       Raw(store, &SigningLogicCertificateStore::_NewCertificate, static_cast<const void*>(nullptr),
           reinterpret_cast<const SigningLogicCertificateCreateParams*>(&dummy)),
       SOResult::kAlreadyPresent},
      {"new certificate, null params",
       Raw(store, &SigningLogicCertificateStore::_NewCertificate, static_cast<const void*>(nullptr),
           static_cast<const SigningLogicCertificateCreateParams*>(nullptr)),
       SOResult::kInvalidArgument},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(noInfo, nullptr);
}

TEST(Pkcs12Store, TheFileIsReadAnewForEachCertificate) {
  const fs::path copy = Made().folder / "copy.p12";
  fs::copy_file(Made().rsa.p12, copy, fs::copy_options::overwrite_existing);
  auto store = signing::LoadPkcs12SignCertificateStore(W(copy), kPassword);
  SigningLogicCertificate* none = nullptr;
  fs::remove(copy);
  EXPECT_EQ(Raw(store, &SigningLogicCertificateStore::_GetCertificate, 0u, static_cast<const void*>(kPassword), &none),
            SOResult::kNotFound);
  fs::copy_file(Made().noKeyP12, copy);
  EXPECT_EQ(Raw(store, &SigningLogicCertificateStore::_GetCertificate, 0u, static_cast<const void*>(kPassword), &none),
            kCryptoFailed);
  EXPECT_EQ(none, nullptr);
  uint32_t count = 0;
  EXPECT_EQ(store->GetNumCertificates(&count), 0);
  EXPECT_EQ(count, 1u) << "the store keeps its record";
}

TEST(Pkcs12Store, StoresWithoutCertificate) {
  const int dummy = 0;
  std::vector<Ptr<SigningLogicCertificateStore>> empty = {
      signing::NewPkcs12SignCertificateStore(W(Made().rsa.p12)),
      signing::MakePkcs12SignCertificateStore(W(Made().rsa.p12), {})};
  for (const auto& store : empty) {
    uint32_t count = 7;
    EXPECT_EQ(store->GetNumCertificates(&count), 0);
    EXPECT_EQ(count, 0u);
    SigningLogicCertificateInfo* info = nullptr;
    SigningLogicCertificate* certificate = nullptr;
    EXPECT_EQ(Raw(store, &SigningLogicCertificateStore::_GetCertificateInfo, 0u, &info), SOResult::kIndexOutOfRange);
    EXPECT_EQ(Raw(store, &SigningLogicCertificateStore::_GetCertificate, 0u, static_cast<const void*>(kPassword),
                  &certificate),
              SOResult::kIndexOutOfRange);
    EXPECT_EQ(Raw(store, &SigningLogicCertificateStore::_NewCertificate, static_cast<const void*>(nullptr),
                  reinterpret_cast<const SigningLogicCertificateCreateParams*>(&dummy)),
              SOResult::kInvalidArgument);
  }
}

TEST(Pkcs12Store, MadeFromRecordsKeepsTheFirst) {
  auto first = signing::CreateSignCertificateInfo();
  auto second = signing::CreateSignCertificateInfo();
  first->SetName(L"First");
  second->SetName(L"Second");
  auto store = signing::MakePkcs12SignCertificateStore(L"/nowhere.p12", {first, second});
  EXPECT_EQ(OnlyInfo(store).get(), first.get());
}

TEST(Pkcs12Store, LoadFailuresRaiseTheImportResult) {
  const Fixtures& f = Made();
  struct Case {
    fs::path file;
    const wchar_t* password;
    int32_t code;
  };
  for (const Case& c : std::vector<Case>{{f.folder / "missing.p12", kPassword, SOResult::kNotFound},
                                         {f.rsa.p12, L"wrong", SOResult::kAccessDenied},
                                         {f.noKeyP12, kPassword, kCryptoFailed}}) {
    try {
      signing::LoadPkcs12SignCertificateStore(W(c.file), c.password);
      ADD_FAILURE() << c.file << ": no exception";
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), c.code) << c.file;
      EXPECT_EQ(e.GetMessage(), L"PKCS12 Store has failed to load PFX");
      EXPECT_EQ(e.GetFunction(), "_Authorize");
    }
  }
}

TEST(FileHash, Base64OfMd5WithItsLineFeed) {
  const fs::path folder = Made().folder;
  const std::vector<std::pair<const char*, std::string>> files = {{"empty", ""},
                                                                  {"one byte", "x"},
                                                                  {"binary", std::string("\0\xFF\n\r", 4)},
                                                                  {"64 KiB and one", std::string(65537, 'q')}};
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    const fs::path file = folder / "hashed.bin";
    WriteBytes(file, bytes);
    std::wstring hash = L"untouched";
    ASSERT_TRUE(signing::_CalculateFileHash(W(file), &hash));
    const std::string expected = MustRun("openssl dgst -md5 -binary " + Q(file) + " | openssl base64");
    EXPECT_EQ(conv::w2a(hash), expected);
    EXPECT_EQ(hash.size(), 25u);
    EXPECT_EQ(hash.back(), L'\n');
    EXPECT_TRUE(signing::_CheckFileHash(W(file), hash));
    EXPECT_FALSE(signing::_CheckFileHash(W(file), hash.substr(0, 24))) << "without its line feed";
    EXPECT_FALSE(signing::_CheckFileHash(W(file), hash + L"\n"));
  }
  std::wstring hash = L"untouched";
  EXPECT_FALSE(signing::_CalculateFileHash(W(folder / "missing"), &hash));
  EXPECT_FALSE(signing::_CalculateFileHash(W(folder), &hash));
  EXPECT_EQ(hash, L"untouched");
  EXPECT_FALSE(signing::_CheckFileHash(W(folder / "missing"), L""));
}

}  // namespace
