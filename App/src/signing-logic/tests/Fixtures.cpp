/*
 * Builds a small CA, two signers and a set of good and broken PKCS#12 files, partly with the
 * openssl tool and partly through libcrypto. Made runs Make and then Complete, once; Make sets
 * gFolder and writes the CA files there, and MakeCertificate loads them from that folder to sign
 * with. The steps hand files on by path, so a certificate has to be on disk before Export can pack
 * it.
 */
#include "Fixtures.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "RunTool.h"
#include "ScratchFolder.h"
#include "SignCertificateInfo.h"
#include "support-proxy/conv.h"

namespace signing_test {

namespace {

using orlo_test::Quote;
namespace fs = std::filesystem;

constexpr long kSerial = 4242;
constexpr long kValidSeconds = 30L * 24 * 3600;
constexpr int kCaCopies = 1000;

std::string Q(const fs::path& p) { return Quote(p.string()); }

// Where the fixtures are made; set before the first certificate is.
fs::path gFolder;

// Read at the first call and kept for the whole process, so ca.key must exist by then: a null
// result would be kept too. The key is shared, and callers must not free it.
EVP_PKEY* CaKey() {
  static EVP_PKEY* key = ReadKey(gFolder / "ca.key");
  return key;
}
X509* CaCertificate() {
  static X509* certificate = ReadCertificate(gFolder / "ca.pem");
  return certificate;
}

void WritePem(const fs::path& file, X509* certificate) {
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_TRUE(f);
  PEM_write_X509(f, certificate);
  std::fclose(f);
}

// A PKCS#12 file whose key is not the certificate's: the tool refuses to
// make one, so it is put together from its parts.
void WriteMismatched(const fs::path& file, X509* certificate, EVP_PKEY* key) {
  STACK_OF(PKCS12_SAFEBAG)* bags = nullptr;
  PKCS12_add_cert(&bags, certificate);
  PKCS12_add_key(&bags, key, 0, PKCS12_DEFAULT_ITER, NID_aes_256_cbc, kPasswordUtf8);
  STACK_OF(PKCS7)* safes = nullptr;
  // The -1 leaves this safe unencrypted; PKCS12_add_key has already encrypted the key inside it
  // with the password.
  PKCS12_add_safe(&safes, bags, -1, 0, nullptr);
  PKCS12* p12 = PKCS12_add_safes(safes, 0);
  ASSERT_TRUE(p12);
  // The MAC uses the right password, so a reader gets past the password check and can notice the
  // mismatch only by comparing key and certificate. The null salt has one generated.
  ASSERT_EQ(PKCS12_set_mac(p12, kPasswordUtf8, -1, nullptr, 0, PKCS12_DEFAULT_ITER, nullptr), 1);
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_TRUE(f);
  i2d_PKCS12_fp(f, p12);
  std::fclose(f);
  PKCS12_free(p12);
  // p12 holds encoded copies of the safes and bags, so both stacks are still owned here and are
  // freed on their own.
  sk_PKCS7_pop_free(safes, PKCS7_free);
  sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
}

// extra goes into the command unquoted so that it can hold several words; a path inside it must be
// quoted by the caller. An empty key path leaves out -inkey.
void Export(const fs::path& certificate, const fs::path& key, const fs::path& out, const std::string& password,
            const std::string& extra = "") {
  MustRun("openssl pkcs12 -export -in " + Q(certificate) + (key.empty() ? "" : " -inkey " + Q(key)) + " -out " +
          Q(out) + " -passout " + Quote("pass:" + password) + " " + extra);
}

Fixtures Make() {
  static orlo_test::ScratchFolder scratch("orlo-signing-fixtures");
  Fixtures f;
  f.folder = scratch.path();
  // Set before Complete runs: with it empty, MakeCertificate would call Made again while Made is
  // still initialising its static.
  gFolder = f.folder;
  f.caCertificate = f.folder / "ca.pem";
  MustRun("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + Q(f.folder / "ca.key") + " -out " +
          Q(f.caCertificate) + " -subj '/CN=Orlo Test CA' -days 30 -addext basicConstraints=critical,CA:TRUE");
  f.rsa.key = f.folder / "rsa.key";
  f.ec.key = f.folder / "ec.key";
  MustRun("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + Q(f.rsa.key));
  MustRun("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + Q(f.ec.key));
  return f;
}

// The certificates and files that need the CA made first.
void Complete(Fixtures& f) {
  // Takes a signer whose key Make has already written. The certificate goes to disk first because
  // both exports read it from there.
  auto make = [&](Signer& s, const std::vector<NameEntry>& subject, const char* stem) {
    EVP_PKEY* key = ReadKey(s.key);
    X509* certificate = MakeCertificate(subject, key);
    s.certificate = f.folder / (std::string(stem) + ".pem");
    WritePem(s.certificate, certificate);
    X509_free(certificate);
    EVP_PKEY_free(key);
    s.p12 = f.folder / (std::string(stem) + ".p12");
    s.legacyP12 = f.folder / (std::string(stem) + "-legacy.p12");
    Export(s.certificate, s.key, s.p12, kPasswordUtf8);
    Export(s.certificate, s.key, s.legacyP12, kPasswordUtf8, "-legacy");
  };
  make(f.rsa, RsaSubject(), "rsa");
  make(f.ec, EcSubject(), "ec");

  EVP_PKEY* ecKey = ReadKey(f.ec.key);
  X509* twoNames = MakeCertificate({{NID_commonName, V_ASN1_UTF8STRING, "First"},
                                    {NID_commonName, V_ASN1_UTF8STRING, "Second"},
                                    {NID_organizationName, V_ASN1_PRINTABLESTRING, "Orlo"},
                                    {NID_organizationalUnitName, V_ASN1_PRINTABLESTRING, "Unit"},
                                    {NID_countryName, V_ASN1_PRINTABLESTRING, "FR"}},
                                   ecKey);
  WritePem(f.folder / "two-names.pem", twoNames);
  X509_free(twoNames);
  f.twoNamesP12 = f.folder / "two-names.p12";
  Export(f.folder / "two-names.pem", f.ec.key, f.twoNamesP12, kPasswordUtf8);

  f.emptyPasswordP12 = f.folder / "empty-password.p12";
  Export(f.rsa.certificate, f.rsa.key, f.emptyPasswordP12, "");
  f.shortPasswordP12 = f.folder / "short-password.p12";
  Export(f.rsa.certificate, f.rsa.key, f.shortPasswordP12, "ab");
  f.noKeyP12 = f.folder / "no-key.p12";
  Export(f.rsa.certificate, {}, f.noKeyP12, kPasswordUtf8, "-nokeys");

  const std::string whole = ReadBytes(f.rsa.p12);
  f.truncatedP12 = f.folder / "truncated.p12";
  // The outer DER length still states the full size, so a parser runs out of data: of 2,501 bytes,
  // for example, 1,250 are kept.
  WriteBytes(f.truncatedP12, whole.substr(0, whole.size() / 2));
  f.notDer = f.folder / "not-der.p12";
  fs::copy_file(f.rsa.certificate, f.notDer);

  X509* rsaCertificate = ReadCertificate(f.rsa.certificate);
  f.mismatchedP12 = f.folder / "mismatched.p12";
  WriteMismatched(f.mismatchedP12, rsaCertificate, ecKey);
  X509_free(rsaCertificate);
  EVP_PKEY_free(ecKey);

  const std::string ca = ReadBytes(f.caCertificate);
  std::string copies;
  for (int i = 0; i < kCaCopies; ++i) copies += ca;
  WriteBytes(f.folder / "many.pem", copies);
  f.manyCertificatesP12 = f.folder / "many.p12";
  Export(f.rsa.certificate, f.rsa.key, f.manyCertificatesP12, kPasswordUtf8, "-certfile " + Q(f.folder / "many.pem"));
}

}  // namespace

const Fixtures& Made() {
  static const Fixtures fixtures = [] {
    Fixtures f = Make();
    Complete(f);
    return f;
  }();
  return fixtures;
}

std::vector<NameEntry> RsaSubject() {
  return {{NID_commonName, V_ASN1_UTF8STRING, "J\xC3\xBCrgen \xF0\x9D\x84\x9E"},
          {NID_pkcs9_emailAddress, V_ASN1_IA5STRING, "juergen@example.org"},
          {NID_organizationName, V_ASN1_UTF8STRING, "\xC3\x96rlo Test"},
          {NID_organizationalUnitName, V_ASN1_PRINTABLESTRING, "Signing"},
          {NID_countryName, V_ASN1_PRINTABLESTRING, "DE"}};
}

// The first string needs its explicit length of 4 because it begins with a zero byte, where a C
// string would end: 00 41 is A and 4E 2D is U+4E2D, high byte first.
std::vector<NameEntry> EcSubject() {
  // A BMPString "A\u4E2D" and a T61String with the byte 0xFC; no e-mail.
  return {{NID_commonName, V_ASN1_BMPSTRING, std::string("\x00\x41\x4E\x2D", 4)},
          {NID_organizationName, V_ASN1_T61STRING, "J\xFCrgen GmbH"},
          {NID_organizationalUnitName, V_ASN1_UTF8STRING, "EC"},
          {NID_countryName, V_ASN1_PRINTABLESTRING, "AT"}};
}

X509* MakeCertificate(const std::vector<NameEntry>& subject, EVP_PKEY* key) {
  // Lets a test call this before Made. Inside Made the folder is already set, so there is no
  // recursion.
  if (gFolder.empty()) Made();
  X509* x = X509_new();
  X509_set_version(x, X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(x), kSerial);
  X509_gmtime_adj(X509_getm_notBefore(x), -kValidSeconds);
  X509_gmtime_adj(X509_getm_notAfter(x), kValidSeconds);
  X509_NAME* name = X509_get_subject_name(x);
  // The V_ASN1 types store the bytes unconverted, and the explicit length keeps zero bytes. -1
  // appends and 0 opens a new RDN, so order and repeated attributes survive.
  for (const NameEntry& e : subject)
    X509_NAME_add_entry_by_NID(name, e.nid, e.type, reinterpret_cast<const unsigned char*>(e.bytes.data()),
                               static_cast<int>(e.bytes.size()), -1, 0);
  X509_set_issuer_name(x, X509_get_subject_name(CaCertificate()));
  EVP_PKEY* own = key ? nullptr : EVP_EC_gen("P-256");
  X509_set_pubkey(x, key ? key : own);
  // The certificate keeps its own hold on the key. When the caller passed one, own is null and
  // this does nothing, so the caller's key stays alive.
  EVP_PKEY_free(own);
  // Comes last, because the signature covers the fields set above.
  X509_sign(x, CaKey(), EVP_sha256());
  return x;
}

EVP_PKEY* ReadKey(const fs::path& pem) {
  FILE* f = std::fopen(pem.c_str(), "rb");
  if (!f) return nullptr;
  EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  return key;
}

X509* ReadCertificate(const fs::path& pem) {
  FILE* f = std::fopen(pem.c_str(), "rb");
  if (!f) return nullptr;
  X509* certificate = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  return certificate;
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Uses EXPECT_EQ because ASSERT_EQ does not work in a function that returns a value; after a
// failed command the test goes on with whatever output there was.
std::string MustRun(const std::string& command) {
  const orlo_test::RunResult r = orlo_test::RunTool(command);
  EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
  return r.output;
}

std::string SubjectValue(const fs::path& certificate, const std::string& shortName) {
  std::istringstream lines(
      MustRun("openssl x509 -noout -subject -nameopt utf8,sep_multiline,sname -in " + Q(certificate)));
  for (std::string line; std::getline(lines, line);) {
    const auto start = line.find_first_not_of(' ');
    // The = is part of the comparison so that O does not match OU. In "    OU=Signing", start is 4
    // and the value of OU begins at 4 + 2 + 1 = 7; for O, "OU" differs from "O=" and the line is
    // skipped.
    if (start == std::string::npos || line.compare(start, shortName.size() + 1, shortName + "=") != 0) continue;
    return line.substr(start + shortName.size() + 1);
  }
  return {};
}

InfoUtf8 InfoOf(SigningLogicCertificateInfo* info) {
  if (!info) return {};
  const signing::InfoTexts t = signing::ReadInfo(*info);
  return {conv::w2a(t.name), conv::w2a(t.email), conv::w2a(t.organization), conv::w2a(t.unit), conv::w2a(t.country)};
}

const std::filesystem::path& Home() {
  static const std::filesystem::path home = [] {
    char pattern[] = "/tmp/orlo-signing-home-XXXXXX";
    const char* made = mkdtemp(pattern);
    // If no folder could be made, HOME is still moved away from the user's own, and Home returns
    // an empty path.
    setenv("HOME", made ? made : "/nonexistent", 1);
    return std::filesystem::path(made ? made : "");
  }();
  return home;
}

}  // namespace signing_test
