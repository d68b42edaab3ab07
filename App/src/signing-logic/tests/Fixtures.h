// Certificates and PKCS#12 files made at test time: a CA, an RSA-2048 and an
// EC P-256 signer with subjects of several string types, and PKCS#12 files
// made by the openssl tool in its default and legacy forms, plus broken ones.
#pragma once

#include <openssl/types.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "OpenSSLSignCertificate.h"

namespace signing_test {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// One subject attribute: the ASN.1 string type and its raw bytes.
struct NameEntry {
  int nid;
  int type;
  std::string bytes;
};

struct Signer {
  std::filesystem::path key;          // PEM
  std::filesystem::path certificate;  // PEM
  std::filesystem::path p12;          // default form, password kPassword
  std::filesystem::path legacyP12;    // -legacy, password kPassword
};

struct Fixtures {
  std::filesystem::path folder;
  std::filesystem::path caCertificate;
  Signer rsa;
  Signer ec;
  std::filesystem::path twoNamesP12;  // CN twice, no e-mail
  std::filesystem::path emptyPasswordP12;
  std::filesystem::path shortPasswordP12;  // password "ab"
  std::filesystem::path noKeyP12;          // -nokeys
  std::filesystem::path truncatedP12;
  std::filesystem::path notDer;               // the RSA certificate as PEM text
  std::filesystem::path mismatchedP12;        // EC key beside the RSA certificate
  std::filesystem::path manyCertificatesP12;  // the RSA signer and 1,000 CA copies
};

// The non-ASCII password of the signers' files, as the tool was given it.
inline constexpr const char* kPasswordUtf8 = "p\xC3\xA4sswort-\xF0\x9D\x84\x9E";
inline constexpr const wchar_t* kPassword = L"p\u00E4sswort-\U0001D11E";

// Made once per test program, in a folder removed at its end.
const Fixtures& Made();

// The subjects the signers were made with.
std::vector<NameEntry> RsaSubject();
std::vector<NameEntry> EcSubject();

// A certificate signed by the fixtures' CA over the given key, with the
// given subject; null key: a fresh EC key. The caller frees both.
X509* MakeCertificate(const std::vector<NameEntry>& subject, EVP_PKEY* key);
EVP_PKEY* ReadKey(const std::filesystem::path& pem);
X509* ReadCertificate(const std::filesystem::path& pem);

std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::string& bytes);

// The test's own home folder, set as HOME before the user data folder is
// first asked for (it is read once per process).
const std::filesystem::path& Home();

// A shell command that has to succeed; fails the test otherwise.
std::string MustRun(const std::string& command);

// The subject as `openssl x509 -subject -nameopt utf8` prints it: the first
// value of each short attribute name.
std::string SubjectValue(const std::filesystem::path& certificate, const std::string& shortName);

// The five texts of the certificate's info record, as UTF-8.
struct InfoUtf8 {
  std::string name, email, organization, unit, country;
  bool operator==(const InfoUtf8&) const = default;
};
InfoUtf8 InfoOf(SigningLogicCertificateInfo* info);
inline void PrintTo(const InfoUtf8& i, std::ostream* os) {
  *os << "{CN \"" << i.name << "\", E \"" << i.email << "\", O \"" << i.organization << "\", OU \"" << i.unit
      << "\", C \"" << i.country << "\"}";
}

}  // namespace signing_test
