/*
 * Checks that a saved PDF can be signed in place: the toolkit fills the byte range array, hands
 * the certificate the bytes on either side of the Contents placeholder, and writes the returned
 * signature into that placeholder as hex. A synthetic file and a fake certificate that records its
 * input pin down exact offsets, generated X.509 certificates exercise reading the common name, and
 * child processes exercise the toolkit's first start. The last test takes a real document through
 * saving, signing and the external tools pdfsig and qpdf. Files are closed before they are read
 * back.
 */
#include <gtest/gtest.h>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "PendingSignature.h"
#include "Pkcs12Certificate.h"
#include "TestSupport.h"
#include "file-save/SignCertificate.h"
#include "file-save/SignatureToolkit.h"
#include "util/Geometry.h"

using namespace savetest;
using namespace Core;

namespace {

// Returns a fixed signature and keeps what it was asked to sign.
class FixedCertificate : public ISignCertificate {
 public:
  explicit FixedCertificate(size_t length, ByteString der = ByteString()) : signature_(length, 0xAB), der_(der) {}
  ByteString GetCertData() override { return der_; }
  bool Sign(const uint8_t* data, size_t length, ByteString& out) override {
    // Stays empty if signing stops before it gets here, which RunFirstUse relies on to tell an
    // early failure.
    signed_.assign(data, length);
    out = signature_;
    return true;
  }
  ByteString signed_;

 private:
  ByteString signature_;
  ByteString der_;
};

// A self-signed certificate whose subject has the given common name entry.
ByteString MakeCertificate(int type, const ByteString& commonName) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* x = X509_new();
  // The version field counts from zero, so 2 means X.509 v3.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), 0);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  X509_set_pubkey(x, key);
  // This points into the certificate itself, so entries added to it change the subject directly
  // and it must not be freed here.
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Orlo Tests"), -1, -1, 0);
  // Type 0 leaves the common name out. A V_ASN1_ type stores the bytes as given under that string
  // type, while an MBSTRING_ type tells OpenSSL the input encoding and lets it pick the string
  // type.
  if (type) X509_NAME_add_entry_by_NID(name, NID_commonName, type, commonName.data(), int(commonName.size()), -1, 0);
  X509_set_issuer_name(x, name);
  // Signing comes last because the signature covers the fields set above.
  X509_sign(x, key, EVP_sha256());
  // Starting from null makes i2d_X509 allocate the buffer, which is then released with
  // OPENSSL_free.
  unsigned char* der = nullptr;
  const int n = i2d_X509(x, &der);
  ByteString out(der, size_t(n));
  OPENSSL_free(der);
  X509_free(x);
  EVP_PKEY_free(key);
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes are on file before a
  // caller opens the path.
  std::ofstream(path, std::ios::binary) << bytes;
}

// 10000 bytes: '[' at 500 with 62 bytes of room, Contents from 1000 to 4795.
std::string SyntheticFile() {
  std::string bytes(10000, 'x');
  bytes.replace(500, 63, "[" + std::string(61, '9') + "]");
  bytes.replace(1000, 3796, "<" + std::string(3794, '0') + ">");
  return bytes;
}

}  // namespace

TEST(SignatureToolkit, FillsTheRangeAndThePlaceholderExactly) {
  SignatureToolkit::Init();
  TempDir dir;
  const std::string path = dir / "s.pdf";
  const std::string original = SyntheticFile();
  // The placeholder holds 3794 hex digits, two for each byte: 1897 bytes fill it exactly, 1898 are
  // one too many, and 10 leave padding.
  for (size_t length : {size_t(1897), size_t(1898), size_t(10)}) {
    SCOPED_TRACE(length);
    WriteFile(path, original);
    CCore_File file;
    ASSERT_TRUE(file.Open(W(path), false));
    FixedCertificate cert(length);
    ByteString signature;
    std::vector<int64_t> range;
    const bool ok = SignatureToolkit::Sign(file, &cert, 1000, 500, signature, range);
    file.Close();
    EXPECT_EQ(ok, length <= 1897);
    // The two spans leave out the placeholder with its angle brackets: 1000 bytes from 0, then
    // 10000 - 4796 = 5204 bytes from 4796. They are reported even when the signature turns out too
    // long.
    EXPECT_EQ(range, (std::vector<int64_t>{0, 1000, 4796, 5204}));
    const std::string after = ReadAll(path);
    // The numbers and the bracket take 18 characters and 44 spaces pad the rest of the 62, so
    // nothing after the array moves.
    EXPECT_EQ(after.substr(501, 62), " 0 1000 4796 5204]" + std::string(44, ' '));
    EXPECT_EQ(cert.signed_.size(), 1000u + 5204u);
    // Everything but the placeholder, the filled range included.
    EXPECT_TRUE(ToStdString(cert.signed_) == after.substr(0, 500) + after.substr(500, 500) + original.substr(4796));
    const std::string contents = after.substr(1000, 3796);
    if (length <= 1897) {
      std::string expected = "<";
      for (size_t i = 0; i < length; ++i) expected += "AB";
      // Unused room stays as zeros before the closing bracket: a 10 byte signature gives 20 digits
      // and 3774 zeros.
      expected += std::string(3794 - 2 * length, '0') + ">";
      EXPECT_TRUE(contents == expected);
    } else {
      // A signature that does not fit is not written in part; only the range has changed by then.
      EXPECT_TRUE(contents == original.substr(1000, 3796));
    }
    EXPECT_TRUE(after.substr(0, 500) == original.substr(0, 500));
    EXPECT_TRUE(after.substr(563) .substr(0, 437) == original.substr(563, 437));
    EXPECT_TRUE(after.substr(4796) == original.substr(4796));
  }
}

TEST(SignatureToolkit, RefusesWhatIsNotAPlaceholder) {
  TempDir dir;
  const std::string path = dir / "s.pdf";
  WriteFile(path, SyntheticFile());
  CCore_File file;
  ASSERT_TRUE(file.Open(W(path), false));
  FixedCertificate cert(10);
  ByteString signature;
  std::vector<int64_t> range;
  EXPECT_FALSE(SignatureToolkit::Sign(file, nullptr, 1000, 500, signature, range));
  // Offsets 999 and 9000 hold an 'x' instead of the '<', and 501 holds a '9' instead of the '['.
  EXPECT_FALSE(SignatureToolkit::Sign(file, &cert, 999, 500, signature, range));
  EXPECT_FALSE(SignatureToolkit::Sign(file, &cert, 1000, 501, signature, range));
  EXPECT_FALSE(SignatureToolkit::Sign(file, &cert, 9000, 500, signature, range));
  file.Close();
  // Refusal has to come before the range is filled, or the file would differ here.
  EXPECT_EQ(ReadAll(path), SyntheticFile());
  CCore_File empty;
  WriteFile(dir / "empty.pdf", "");
  ASSERT_TRUE(empty.Open(W(dir / "empty.pdf"), false));
  EXPECT_FALSE(SignatureToolkit::Sign(empty, &cert, 0, 0, signature, range));
}

TEST(SignatureToolkit, CommonNameOfTheSubject) {
  // Big-endian two-byte units: 0x04 0x1F is U+041F, the first letter.
  const uint8_t bmp[] = {0x04, 0x1F, 0x04, 0x51, 0x04, 0x42, 0x04, 0x40};  // Пётр
  FixedCertificate bmpCert(1, MakeCertificate(V_ASN1_BMPSTRING, ByteString(bmp, sizeof bmp)));
  EXPECT_EQ(SignatureToolkit::GetSignCertName(&bmpCert), L"\u041F\u0451\u0442\u0440");
  FixedCertificate utf8Cert(1, MakeCertificate(MBSTRING_UTF8, ToByteString("J\xC3\xBCrgen")));
  EXPECT_EQ(SignatureToolkit::GetSignCertName(&utf8Cert), L"J\u00FCrgen");
  FixedCertificate none(1, MakeCertificate(0, ByteString()));
  EXPECT_EQ(SignatureToolkit::GetSignCertName(&none), L"");
  // Bytes that do not parse as a certificate give an empty name, the same result as a subject
  // without a common name.
  FixedCertificate garbage(1, ToByteString("not a certificate"));
  EXPECT_EQ(SignatureToolkit::GetSignCertName(&garbage), L"");
}

// The toolkit starts the cryptographic library at its first use. Each case
// runs in a process of its own (a death test re-run), so that the first use
// is the one the case makes.
enum StartCase { kTwoFirstUsers, kStartFails };

// Returns 0 on success and otherwise a number naming the check that failed, since the exit code is
// what the parent process looks at.
int RunFirstUse(StartCase which) {
  const uint8_t bmp[] = {0x04, 0x1F, 0x04, 0x51, 0x04, 0x42, 0x04, 0x40};  // Пётр
  // Must be made before OPENSSL_cleanup below, because making it needs a working library;
  // afterwards the stored bytes are enough.
  FixedCertificate cert(1, MakeCertificate(V_ASN1_BMPSTRING, ByteString(bmp, sizeof bmp)));
  if (which == kTwoFirstUsers) {
    // Holds both threads back until each has been created, so that their first calls overlap as
    // closely as possible.
    std::atomic<bool> go{false};
    std::wstring names[2];
    std::thread users[2];
    for (int i = 0; i < 2; ++i)
      users[i] = std::thread([&, i] {
        while (!go.load()) std::this_thread::yield();
        // Each thread writes its own element, and the names are compared only after both joins, so
        // they need no lock.
        names[i] = SignatureToolkit::GetSignCertName(&cert);
      });
    go = true;
    for (auto& t : users) t.join();
    return names[0] == L"\u041F\u0451\u0442\u0440" && names[1] == names[0] ? 0 : 1;
  }
  // A library that was shut down cannot start again: signing must fail
  // before it writes a byte, and no name is read.
  OPENSSL_cleanup();
  TempDir dir;
  const std::string path = dir / "s.pdf";
  WriteFile(path, SyntheticFile());
  CCore_File file;
  if (!file.Open(W(path), false)) return 2;
  ByteString signature;
  std::vector<int64_t> range;
  const bool signedIt = SignatureToolkit::Sign(file, &cert, 1000, 500, signature, range);
  file.Close();
  if (signedIt || !cert.signed_.empty() || !range.empty()) return 3;
  if (ReadAll(path) != SyntheticFile()) return 4;
  if (!SignatureToolkit::GetSignCertName(&cert).empty()) return 5;
  // Asking again after the failed start must still report failure.
  return SignatureToolkit::Init() ? 6 : 0;
}

TEST(SignatureToolkit, StartsOnceAtFirstUse) {
  // This style runs the test binary anew for each child; a plain fork would inherit a toolkit
  // already started by an earlier test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit does not destroy locals, so the work sits in a function whose temporary folder is
  // removed on return.
  EXPECT_EXIT(std::exit(RunFirstUse(kTwoFirstUsers)), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(RunFirstUse(kStartFails)), ::testing::ExitedWithCode(0), "");
}

// A signature field made by hand, saved in full and signed in place; pdfsig
// checks the signature.
TEST(SignatureToolkit, SignedSaveVerifiesWithPdfsig) {
  SignatureToolkit::Init();
  TempDir dir;
  ASSERT_TRUE(MakeTestSigner(dir, dir / "signer.p12"));
  Pkcs12Certificate cert(dir / "signer.p12", "secret");
  ASSERT_TRUE(cert.Valid());
  EXPECT_EQ(SignatureToolkit::GetSignCertName(&cert), L"Orlo Test Signer");

  for (Kind kind : {Kind::Full, Kind::Update}) {
    SCOPED_TRACE(kind == Kind::Full ? "full" : "update");
    // Loaded afresh for each kind, as the pending signature is added to the document itself.
    auto file = Open(Data("simple.pdf"));
    PDFObjectHexSignature contents(std::string(1897, '\0'));
    PDFObjectArraySignature byteRange;
    AddPendingSignature(*file, contents, byteRange);

    const std::string out = dir / "signed.pdf";
    SaveTo(*file, out, kind);
    // The positions are read after the save, since they depend on where the objects were written.
    // A real one is above 0 because the PDF header comes first.
    ASSERT_GT(contents.GetWrittenPosition(), 0);
    ASSERT_GT(byteRange.GetWrittenPosition(), 0);
    const std::string saved = ReadAll(out);
    // The 63rd byte is the closing bracket, the same span as in SyntheticFile, where the array
    // runs from 500 to 562.
    EXPECT_EQ(saved.substr(size_t(byteRange.GetWrittenPosition()), 63).back(), ']');
    CCore_File signedFile;
    ASSERT_TRUE(signedFile.Open(W(out), false));
    ByteString signature;
    std::vector<int64_t> range;
    EXPECT_TRUE(SignatureToolkit::Sign(signedFile, &cert, contents.GetWrittenPosition(),
                                       byteRange.GetWrittenPosition(), signature, range));
    signedFile.Close();
    EXPECT_GT(signature.size(), 100u);
    const RunResult check = RunTool("pdfsig " + Quote(out));
    EXPECT_NE(check.output.find("Signature is Valid"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("Orlo Test Signer"), std::string::npos) << check.output;
    std::string report;
    // Signing overwrites bytes in a finished file, so its structure is checked again as well as
    // its signature.
    EXPECT_TRUE(QpdfChecks(out, "", &report)) << report;
  }
}
