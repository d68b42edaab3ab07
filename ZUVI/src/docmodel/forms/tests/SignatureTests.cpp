// Signature fields: signing on save, checking what a file holds, the signed
// revision, and damaged signature data; cross-checked with pdfsig and
// mutool.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AnnotationTestSupport.h"
#include "OracleHarness.h"
#include "OrloTest.h"
#include "PendingSignature.h"
#include "Pkcs12Certificate.h"
#include "TestSupport.h"
#include "WidgetOracleSupport.h"
#include "document/Annotations.h"
#include "file-save/SignatureToolkit.h"
#include "forms/AcroForm.h"
#include "forms/SignatureFormField.h"
#include "forms/WidgetKinds.h"
#include "content/Images.h"
#include "content/Phrase.h"
#include "content/TextObject.h"
#include "resources/XObject.h"

namespace {

using namespace Core;
using annottest::OnePage;
using annottest::TestDocument;
using savetest::Pkcs12Certificate;
using savetest::Quote;
using savetest::RunTool;
using savetest::TempDir;

// A one-page file with an unsigned signature field "Sig" whose widget is on
// the page, and a text field "Name".
std::string UnsignedFile() {
  return OnePage("[4 0 R 5 0 R]",
                 {"<< /FT /Sig /T (Sig) /Subtype /Widget /Rect [10 10 60 40] /P 3 0 R /F 4 >>",
                  "<< /FT /Tx /T (Name) /Subtype /Widget /Rect [10 50 60 80] /P 3 0 R /V (before) >>"},
                 "/AcroForm << /Fields [4 0 R 5 0 R] >>");
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Signs with a PKCS#12 key and counts the signatures it makes; it can add
// certificates of a chain to what it signs, and declare them or not.
class CountingSigner : public ISignCertificate {
 public:
  // growing: each signature carries the chain once more than the one
  // before, so that it outgrows any room taken from the one before.
  CountingSigner(const std::string& p12, std::vector<std::string> extraPems, bool declare, bool growing = false)
      : inner_(p12, "secret"), declare_(declare), growing_(growing) {
    for (const auto& pem : extraPems) {
      FILE* f = std::fopen(pem.c_str(), "rb");
      if (!f) continue;
      if (X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr)) extra_.push_back(cert);
      std::fclose(f);
    }
    FILE* f = std::fopen(p12.c_str(), "rb");
    if (f) {
      PKCS12* bag = d2i_PKCS12_fp(f, nullptr);
      std::fclose(f);
      if (bag) PKCS12_parse(bag, "secret", &key_, &cert_, nullptr);
      PKCS12_free(bag);
    }
  }
  ~CountingSigner() override {
    for (X509* c : extra_) X509_free(c);
    EVP_PKEY_free(key_);
    X509_free(cert_);
  }
  bool Valid() const { return key_ && cert_; }
  ByteString GetCertData() override { return inner_.GetCertData(); }
  ByteString GetChainData() override {
    ByteString out;
    if (!declare_) return out;
    for (X509* c : extra_) {
      unsigned char* der = nullptr;
      const int n = i2d_X509(c, &der);
      if (n > 0) out.append(der, size_t(n));
      OPENSSL_free(der);
    }
    return out;
  }
  bool Sign(const uint8_t* data, size_t length, ByteString& out) override {
    ++calls;
    STACK_OF(X509)* chain = sk_X509_new_null();
    for (int copy = 0; copy < (growing_ ? calls * 2 : 1); ++copy)
      for (X509* c : extra_) sk_X509_push(chain, c);
    BIO* in = BIO_new_mem_buf(data, int(length));
    PKCS7* p7 = PKCS7_sign(cert_, key_, chain, in, PKCS7_DETACHED | PKCS7_BINARY);
    BIO_free(in);
    sk_X509_free(chain);
    if (!p7) return false;
    unsigned char* der = nullptr;
    const int n = i2d_PKCS7(p7, &der);
    PKCS7_free(p7);
    if (n <= 0) return false;
    out.assign(der, size_t(n));
    OPENSSL_free(der);
    return true;
  }
  int calls = 0;

 private:
  Pkcs12Certificate inner_;
  bool declare_;
  bool growing_;
  std::vector<X509*> extra_;
  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
};

std::shared_ptr<SignatureFormField> SigField(TestDocument& doc) {
  auto form = doc.GetAcroForm();
  if (!form) return nullptr;
  return std::dynamic_pointer_cast<SignatureFormField>(form->FindField(std::wstring(L"Sig")));
}

// Three further certificates, each issued by the next: the signer's chain.
bool MakeChain(const TempDir& dir) {
  const std::string ca = dir / "ca", mid = dir / "mid";
  return RunTool("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Orlo Test Root' -keyout " +
                 Quote(ca + ".key") + " -out " + Quote(ca + ".pem")).status == 0 &&
         RunTool("openssl req -newkey rsa:2048 -nodes -subj '/CN=Orlo Test Middle' -keyout " + Quote(mid + ".key") +
                 " -out " + Quote(mid + ".csr")).status == 0 &&
         RunTool("openssl x509 -req -days 2 -in " + Quote(mid + ".csr") + " -CA " + Quote(ca + ".pem") + " -CAkey " +
                 Quote(ca + ".key") + " -CAcreateserial -out " + Quote(mid + ".pem")).status == 0;
}

class SigningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SignatureToolkit::Init();
    ASSERT_TRUE(savetest::MakeTestSigner(dir_, p12_)) << "openssl could not make the test signer";
    WriteFile(in_, UnsignedFile());
  }
  TempDir dir_;
  std::string p12_ = dir_ / "signer.p12";
  std::string in_ = dir_ / "in.pdf";
};

TEST_F(SigningTest, SignedOnSaveChecksWithUsPdfsigAndMutool) {
  const std::string out = dir_ / "signed.pdf";
  auto signer = std::make_shared<CountingSigner>(p12_, std::vector<std::string>{}, false);
  ASSERT_TRUE(signer->Valid());
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Open(in_));
    auto field = SigField(doc);
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->Empty());
    EXPECT_EQ(field->GetValidity(), SignatureFormField::NotSigned);
    field->SetReason(L"Approved");
    field->SetCertificate(signer);
    ASSERT_EQ(doc.SaveAs(out, false), kSaveOK);
    EXPECT_EQ(signer->calls, 1);
    EXPECT_EQ(doc.GetAcroForm()->GetSigFlags(), 3);
    // The document in memory tells of its new signature what the saved file
    // tells a reader that opens it.
    EXPECT_EQ(field->GetValidity(), SignatureFormField::ValidWhole);
    EXPECT_FALSE(field->IsDocumentChanged());
    field->Validate(doc.GetPDFFile().GetFileHandle());
    EXPECT_EQ(field->GetValidity(), SignatureFormField::ValidWhole);
    TestDocument reread;
    ASSERT_TRUE(reread.Open(out));
    EXPECT_EQ(field->GetContents(), SigField(reread)->GetContents());
    EXPECT_EQ(field->GetByteRange(), SigField(reread)->GetByteRange());
  }
  const auto pdfsig = RunTool("pdfsig " + Quote(out));
  EXPECT_NE(pdfsig.output.find("Signature is Valid."), std::string::npos) << pdfsig.output;
  EXPECT_NE(pdfsig.output.find("Total document signed"), std::string::npos) << pdfsig.output;
  const auto mutool = RunTool("mutool sign -v " + Quote(out));
  EXPECT_NE(mutool.output.find("unchanged since signing"), std::string::npos) << mutool.output;
  EXPECT_TRUE(savetest::QpdfChecks(out));

  const std::string updated = dir_ / "updated.pdf";
  const std::string prefix = dir_ / "prefix.pdf";
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Open(out));
    auto field = SigField(doc);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->GetValidity(), SignatureFormField::ValidWhole);
    EXPECT_EQ(field->GetReason(), L"Approved");
    EXPECT_EQ(field->GetSignerName(), L"Orlo Test Signer");
    EXPECT_FALSE(field->IsDocumentChanged());
    doc.GetAcroForm()->FindField(std::wstring(L"Name"))->SetValue(L"after");
    // A signed document is saved as an update, whatever is asked.
    ASSERT_EQ(doc.SaveAs(updated, false), kSaveOK);
  }
  TestDocument doc;
  ASSERT_TRUE(doc.Open(updated));
  auto field = SigField(doc);
  ASSERT_TRUE(field);
  EXPECT_EQ(field->GetValidity(), SignatureFormField::ValidChanged);
  EXPECT_TRUE(field->IsDocumentChanged());
  int revision = 0, total = 0;
  ASSERT_TRUE(field->GetRevision(revision, total));
  EXPECT_EQ(revision, 1);
  EXPECT_EQ(total, 2);
  ASSERT_TRUE(field->SaveSignedVersion(savetest::W(prefix)));
  EXPECT_EQ(savetest::ReadAll(prefix), savetest::ReadAll(out));
}

// The detached signature in the file's one /Contents over its /ByteRange,
// as openssl judges it without a trust store: a parsable CMS that verifies.
// whole: the ranges reach the end of the file; otherwise an update follows.
::testing::AssertionResult CmsVerifiesByteRange(const TempDir& dir, const std::string& path, bool whole = true) {
  const std::string bytes = savetest::ReadAll(path);
  const size_t at = bytes.find("/ByteRange");
  if (at == std::string::npos) return ::testing::AssertionFailure() << "no /ByteRange";
  long long r[4] = {0, 0, 0, 0};
  // The format's space takes any white space, none included.
  if (std::sscanf(bytes.c_str() + at, "/ByteRange [ %lld %lld %lld %lld", &r[0], &r[1], &r[2], &r[3]) != 4)
    return ::testing::AssertionFailure() << "unreadable /ByteRange";
  const size_t end = size_t(r[2] + r[3]);
  if (r[0] != 0 || r[1] <= 0 || r[2] <= r[1] || r[3] < 0 || (whole ? end != bytes.size() : end >= bytes.size()))
    return ::testing::AssertionFailure() << "the ranges do not cover the file but /Contents";
  const std::string hex = bytes.substr(size_t(r[1]) + 1, size_t(r[2] - r[1]) - 2);
  std::string der;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) der += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  // The placeholder's zeros after the DER value are no part of it: its
  // length is the outer SEQUENCE's, in two length bytes for a signature.
  constexpr size_t kLongHeader = 4;
  if (der.size() < kLongHeader || uint8_t(der[0]) != 0x30 || uint8_t(der[1]) != 0x82)
    return ::testing::AssertionFailure() << "/Contents holds no DER SEQUENCE";
  const size_t length = kLongHeader + (size_t(uint8_t(der[2])) << 8 | uint8_t(der[3]));
  if (length > der.size()) return ::testing::AssertionFailure() << "the DER value outruns /Contents";
  der.resize(length);
  WriteFile(dir / "contents.der", der);
  WriteFile(dir / "signed.bin", bytes.substr(0, size_t(r[1])) + bytes.substr(size_t(r[2]), size_t(r[3])));
  const auto parsed = RunTool("openssl pkcs7 -inform DER -print -noout -in " + Quote(dir / "contents.der"));
  if (parsed.status != 0) return ::testing::AssertionFailure() << "no PKCS#7: " << parsed.output;
  const auto verified = RunTool("openssl cms -verify -binary -inform DER -noverify -in " + Quote(dir / "contents.der") +
                                " -content " + Quote(dir / "signed.bin") + " -out /dev/null");
  if (verified.status != 0) return ::testing::AssertionFailure() << "openssl cms refuses: " << verified.output;
  return ::testing::AssertionSuccess();
}

// A copy of a document whose field is filled in carries a signature of its
// own bytes; the field stays armed, and the document's own save signs too.
TEST_F(SigningTest, ACopyIsSignedAndTheFieldStaysArmedForTheSave) {
  const std::string copy = dir_ / "copy.pdf", out = dir_ / "signed.pdf";
  auto signer = std::make_shared<CountingSigner>(p12_, std::vector<std::string>{}, false);
  ASSERT_TRUE(signer->Valid());
  TestDocument doc;
  ASSERT_TRUE(doc.Open(in_));
  auto field = SigField(doc);
  ASSERT_TRUE(field);
  field->SetReason(L"Approved");
  field->SetCertificate(signer);
  ASSERT_EQ(doc.SaveCopy(savetest::W(copy), false, nullptr, FileInfoCtx{}), kSaveOK);
  EXPECT_EQ(signer->calls, 1);
  EXPECT_TRUE(CmsVerifiesByteRange(dir_, copy));
  const auto pdfsig = RunTool("pdfsig " + Quote(copy));
  EXPECT_NE(pdfsig.output.find("Signature is Valid."), std::string::npos) << pdfsig.output;
  EXPECT_TRUE(savetest::QpdfChecks(copy));
  EXPECT_TRUE(field->Empty());
  EXPECT_FALSE(field->IsSignedInFile());
  EXPECT_EQ(field->GetValidity(), SignatureFormField::NotSigned);
  const std::string copied = savetest::ReadAll(copy);

  // A second copy signs again; then the document's own save.
  const std::string second = dir_ / "second.pdf";
  ASSERT_EQ(doc.SaveCopy(savetest::W(second), false, nullptr, FileInfoCtx{}), kSaveOK);
  EXPECT_TRUE(CmsVerifiesByteRange(dir_, second));
  ASSERT_EQ(doc.SaveAs(out, false), kSaveOK);
  EXPECT_EQ(signer->calls, 3);
  EXPECT_TRUE(CmsVerifiesByteRange(dir_, out));
  EXPECT_FALSE(field->Empty());
  EXPECT_EQ(savetest::ReadAll(copy), copied);
  for (const std::string& path : {copy, out}) {
    TestDocument reread;
    ASSERT_TRUE(reread.Open(path));
    EXPECT_EQ(SigField(reread)->GetValidity(), SignatureFormField::ValidWhole) << path;
    EXPECT_EQ(SigField(reread)->GetReason(), L"Approved") << path;
  }
}

// A copy of a signed document keeps the signature: it is the document's
// bytes and an update, as the document's own save writes it.
TEST_F(SigningTest, ACopyOfASignedDocumentKeepsItsSignature) {
  const std::string out = dir_ / "signed.pdf";
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Open(in_));
    SigField(doc)->SetCertificate(std::make_shared<CountingSigner>(p12_, std::vector<std::string>{}, false));
    ASSERT_EQ(doc.SaveAs(out, false), kSaveOK);
  }
  const std::string signedBytes = savetest::ReadAll(out);
  const std::string copy = dir_ / "copy.pdf", edited = dir_ / "edited.pdf";
  TestDocument doc;
  ASSERT_TRUE(doc.Open(out));
  ASSERT_EQ(doc.SaveCopy(savetest::W(copy), false, nullptr, FileInfoCtx{}), kSaveOK);
  doc.GetAcroForm()->FindField(std::wstring(L"Name"))->SetValue(L"after");
  // Asked in full: a copy of a signed document is an update all the same.
  ASSERT_EQ(doc.SaveCopy(savetest::W(edited), false, nullptr, FileInfoCtx{}), kSaveOK);
  EXPECT_EQ(savetest::ReadAll(out), signedBytes);
  for (const std::string& path : {copy, edited}) {
    SCOPED_TRACE(path);
    const std::string bytes = savetest::ReadAll(path);
    EXPECT_EQ(bytes.compare(0, signedBytes.size(), signedBytes), 0) << "the copy does not start with the signed bytes";
    const auto pdfsig = RunTool("pdfsig " + Quote(path));
    EXPECT_NE(pdfsig.output.find("Signature is Valid."), std::string::npos) << pdfsig.output;
    EXPECT_TRUE(CmsVerifiesByteRange(dir_, path, false));
    EXPECT_TRUE(savetest::QpdfChecks(path));
    TestDocument reread;
    ASSERT_TRUE(reread.Open(path));
    EXPECT_EQ(SigField(reread)->GetValidity(), SignatureFormField::ValidChanged);
    ASSERT_TRUE(SigField(reread)->SaveSignedVersion(savetest::W(dir_ / "version.pdf")));
    EXPECT_EQ(savetest::ReadAll(dir_ / "version.pdf"), signedBytes);
  }
  TestDocument reread;
  ASSERT_TRUE(reread.Open(edited));
  EXPECT_EQ(reread.GetAcroForm()->FindField(std::wstring(L"Name"))->GetValue(), L"after");
  // The document stays on its own file, its signature as it was, and its
  // own save still writes the edit.
  EXPECT_EQ(SigField(doc)->GetValidity(), SignatureFormField::ValidWhole);
  ASSERT_EQ(doc.SaveAs(out, false), kSaveOK);
  const auto pdfsig = RunTool("pdfsig " + Quote(out));
  EXPECT_NE(pdfsig.output.find("Signature is Valid."), std::string::npos) << pdfsig.output;
  TestDocument saved;
  ASSERT_TRUE(saved.Open(out));
  EXPECT_EQ(saved.GetAcroForm()->FindField(std::wstring(L"Name"))->GetValue(), L"after");
}

TEST_F(SigningTest, AFlippedSignedByteBreaksTheSignature) {
  const std::string out = dir_ / "signed.pdf";
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Open(in_));
    SigField(doc)->SetCertificate(std::make_shared<CountingSigner>(p12_, std::vector<std::string>{}, false));
    ASSERT_EQ(doc.SaveAs(out, false), kSaveOK);
  }
  std::string bytes = savetest::ReadAll(out);
  // A byte of the binary comment after the header: signed, and no reader
  // minds it.
  const size_t at = bytes.find('\n') + 2;
  ASSERT_LT(at, bytes.size());
  bytes[at] = char(bytes[at] ^ 1);
  const std::string flipped = dir_ / "flipped.pdf";
  WriteFile(flipped, bytes);
  TestDocument doc;
  ASSERT_TRUE(doc.Open(flipped));
  EXPECT_EQ(SigField(doc)->GetValidity(), SignatureFormField::Invalid);
}

TEST_F(SigningTest, AChainDeclaredFitsItsPlaceholderAndOneUndeclaredFailsTheSave) {
  ASSERT_TRUE(MakeChain(dir_));
  const std::vector<std::string> chain = {dir_ / "mid.pem", dir_ / "ca.pem"};
  const std::string out = dir_ / "chain.pdf";
  {
    auto signer = std::make_shared<CountingSigner>(p12_, chain, true);
    TestDocument doc;
    ASSERT_TRUE(doc.Open(in_));
    SigField(doc)->SetCertificate(signer);
    ASSERT_EQ(doc.SaveAs(out, false), kSaveOK);
    EXPECT_EQ(signer->calls, 1);
  }
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Open(out));
    EXPECT_EQ(SigField(doc)->GetValidity(), SignatureFormField::ValidWhole);
  }
  const auto pdfsig = RunTool("pdfsig " + Quote(out));
  EXPECT_NE(pdfsig.output.find("Signature is Valid."), std::string::npos) << pdfsig.output;

  // The same chain, undeclared, outgrows the least placeholder: it is
  // signed once more in a file with the room it took.
  const std::string again = dir_ / "again.pdf";
  {
    auto signer = std::make_shared<CountingSigner>(p12_, chain, false);
    TestDocument doc;
    ASSERT_TRUE(doc.Open(in_));
    SigField(doc)->SetCertificate(signer);
    ASSERT_EQ(doc.SaveAs(again, false), kSaveOK);
    EXPECT_EQ(signer->calls, 2);
  }
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Open(again));
    EXPECT_EQ(SigField(doc)->GetValidity(), SignatureFormField::ValidWhole);
  }
  const auto pdfsigAgain = RunTool("pdfsig " + Quote(again));
  EXPECT_NE(pdfsigAgain.output.find("Signature is Valid."), std::string::npos) << pdfsigAgain.output;

  // One that outgrows the second room too fails the save and leaves the
  // destination as it was, the field armed and empty.
  const std::string kept = dir_ / "kept.pdf";
  WriteFile(kept, "old bytes");
  auto signer = std::make_shared<CountingSigner>(p12_, chain, false, true);
  TestDocument doc;
  ASSERT_TRUE(doc.Open(in_));
  auto field = SigField(doc);
  field->SetCertificate(signer);
  EXPECT_EQ(doc.SaveAs(kept, false), kSaveWriteFailed);
  EXPECT_EQ(signer->calls, 2);
  EXPECT_EQ(savetest::ReadAll(kept), "old bytes");
  EXPECT_TRUE(field->Empty());
  EXPECT_TRUE(field->HasCertificate());
}

TEST_F(SigningTest, SignedByMutoolChecksAndAnUpdateChangesIt) {
  const std::string out = dir_ / "mutool.pdf";
  const auto r = RunTool("mutool sign -P secret -s " + Quote(p12_) + " -o " + Quote(out) + " " + Quote(in_) + " 4");
  ASSERT_EQ(r.status, 0) << r.output;
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Open(out));
    auto field = SigField(doc);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->GetValidity(), SignatureFormField::ValidWhole);
    EXPECT_EQ(field->GetSignerName(), L"Orlo Test Signer");
    const auto certificate = RunTool("openssl pkcs12 -in " + Quote(p12_) + " -passin pass:secret -nokeys -clcerts");
    EXPECT_NE(certificate.output.find("Orlo Test Signer"), std::string::npos);
    int revision = 0, total = 0;
    ASSERT_TRUE(field->GetRevision(revision, total));
    EXPECT_EQ(revision, 2);
    EXPECT_EQ(total, 2);
    doc.GetAcroForm()->FindField(std::wstring(L"Name"))->SetValue(L"after");
    ASSERT_EQ(doc.SaveAs(dir_ / "mutool-updated.pdf", true), kSaveOK);
  }
  TestDocument doc;
  ASSERT_TRUE(doc.Open(dir_ / "mutool-updated.pdf"));
  EXPECT_EQ(SigField(doc)->GetValidity(), SignatureFormField::ValidChanged);
  EXPECT_TRUE(SigField(doc)->IsDocumentChanged());
}

// Signature dictionaries whose data cannot be a signature of the file.
constexpr size_t kTenMegabytes = 10u << 20;

TEST(SignatureData, DamagedSignaturesNeverCheck) {
  struct Case {
    const char* name;
    std::string v;
    std::string signature;
    int validity;
    bool versionWritable;
  };
  const std::string hex = "<3082000102>";
  const std::vector<Case> cases = {
      {"no V", "", "", SignatureFormField::NotSigned, false},
      {"V direct", "/V << /Contents <00> /ByteRange [0 1 2 3] >>", "", SignatureFormField::NotSigned, false},
      {"Contents literal", "/V 6 0 R", "<< /Contents (abc) /ByteRange [0 10 20 30] >>", SignatureFormField::NotSigned, false},
      {"not PKCS#7", "/V 6 0 R", "<< /Contents " + hex + " /ByteRange [0 10 20 30] >>", SignatureFormField::Invalid, true},
      {"range of 3", "/V 6 0 R", "<< /Contents " + hex + " /ByteRange [0 10 20] >>", SignatureFormField::Invalid, false},
      {"negative", "/V 6 0 R", "<< /Contents " + hex + " /ByteRange [0 -10 20 30] >>", SignatureFormField::Invalid, false},
      {"overlapping", "/V 6 0 R", "<< /Contents " + hex + " /ByteRange [0 100 50 10] >>", SignatureFormField::Invalid, true},
      {"no bytes", "/V 6 0 R", "<< /Contents " + hex + " /ByteRange [0 0 0 0] >>", SignatureFormField::Invalid, false},
      {"past the end", "/V 6 0 R", "<< /Contents " + hex + " /ByteRange [0 10 20 99999999] >>",
       SignatureFormField::Invalid, false},
      {"2^62", "/V 6 0 R",
       "<< /Contents " + hex + " /ByteRange [0 4611686018427387904 4611686018427387904 4611686018427387904] >>",
       SignatureFormField::Invalid, false},
  };
  // 10 MB of data that is no signature.
  const std::string big = "<< /ByteRange [0 10 20 30] /Contents <" + std::string(kTenMegabytes * 2, '3') + "> >>";
  auto all = cases;
  all.push_back({"10 MB", "/V 6 0 R", big, SignatureFormField::Invalid, true});
  for (const auto& c : all) {
    SCOPED_TRACE(c.name);
    annottest::TempFolder folder;
    const std::string path = folder.Write(
        "in.pdf", OnePage("[4 0 R]",
                          {"<< /FT /Sig /T (Sig) /Subtype /Widget /Rect [0 0 1 1] " + c.v + " >>", "<< >>",
                           c.signature.empty() ? std::string("<< >>") : c.signature},
                          "/AcroForm << /Fields [4 0 R] >>"));
    TestDocument doc;
    ASSERT_TRUE(doc.Open(path));
    auto field = SigField(doc);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->GetValidity(), c.validity);
    EXPECT_TRUE(field->GetSignerName().empty());
    EXPECT_EQ(field->SaveSignedVersion(savetest::W(folder.Path("version.pdf"))), c.versionWritable);
    EXPECT_EQ(std::filesystem::exists(folder.Path("version.pdf")), c.versionWritable);
  }
}

// Both signatures of a public file sign ranges that leave bytes out, over
// data that is no signature: pdfsig fails both.
TEST(SignatureData, TwoSignaturesOverRangesThatMissBytesAreBothBroken) {
  const std::string path = orlo_oracle::CorpusDir().string() + "/pdfium/two_signatures.pdf";
  if (!std::ifstream(path)) ORLO_SKIP_OR_FAIL("public corpus not found");
  TestDocument doc;
  ASSERT_TRUE(doc.Open(path));
  auto form = doc.GetAcroForm();
  ASSERT_TRUE(form);
  const auto signatures = form->GetSignatureFields();
  ASSERT_EQ(signatures.size(), 2u);
  for (const auto& field : signatures) {
    const std::wstring name = field->GetFullName();
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    EXPECT_FALSE(field->Empty());
    EXPECT_EQ(field->GetValidity(), SignatureFormField::Invalid);
  }
}

}  // namespace

namespace {

// The elements of a widget's normal appearance of the given type.
template <class E>
std::vector<std::shared_ptr<E>> AppearanceElements(WidgetAnnotation& widget) {
  std::vector<std::shared_ptr<E>> found;
  const auto image = widget.GetAppearanceStream();
  const auto form = image ? std::dynamic_pointer_cast<XObjectForm>(image->GetXObject()) : nullptr;
  if (!form || !form->GetSequence()) return found;
  for (const auto& e : form->GetSequence()->m_Elements)
    if (auto typed = std::dynamic_pointer_cast<E>(e)) found.push_back(typed);
  return found;
}

std::shared_ptr<XObjectForm> Icon(float w, float h) {
  auto icon = std::make_shared<XObjectForm>();
  icon->SetBBox(Math::Rectangle(0, h, w, 0));
  return icon;
}

TEST_F(SigningTest, SignatureWidgetFitsItsIconAboveTheSignerAndDate) {
  // A 198 x 98 widget without a border: the content box is 196 x 96 from (1, 1).
  WriteFile(in_, OnePage("[4 0 R]",
                         {"<< /FT /Sig /T (Sig) /Subtype /Widget /Rect [0 0 198 98] /P 3 0 R /F 4 "
                          "/DA (/Helv 0 Tf 0 g) /MK << /BC [0 0 1] >> >>"},
                         "/AcroForm << /Fields [4 0 R] /DR << /Font << /Helv << /Type /Font /Subtype /Type1 "
                         "/BaseFont /Helvetica >> >> >> >>"));
  TestDocument doc;
  ASSERT_TRUE(doc.Open(in_));
  doc.Annots();
  auto field = SigField(doc);
  ASSERT_TRUE(field);
  ASSERT_EQ(field->GetWidgets().size(), 1u);
  auto widget = std::dynamic_pointer_cast<SignatureWidgetAnnotation>(field->GetWidgets()[0]);
  ASSERT_TRUE(widget);
  // Unsigned: no border, and no text to draw.
  EXPECT_EQ(widget->GetBorderWidth(), 0);
  EXPECT_TRUE(widget->GetSignerAndDate().empty());

  // The icon fills the box one way and is centred the other, with or
  // without signer text when there is none to show.
  struct Case {
    float w, h, scale, x, y;
  };
  for (const Case& c : {Case{226, 226, 96.0f / 226, 1 + 50, 1}, Case{100, 20, 1.96f, 1, 1 + (96 - 20 * 1.96f) / 2}}) {
    for (bool text : {true, false}) {
      widget->SetAppearanceParams(Icon(c.w, c.h), text);
      EXPECT_TRUE(AppearanceElements<TextObject>(*widget).empty());
      const auto images = AppearanceElements<RasterImage>(*widget);
      ASSERT_EQ(images.size(), 1u) << c.w;
      const Math::Matrix& m = images[0]->m_Params.ctm;
      EXPECT_NEAR(m.A(), c.scale, 1e-4) << c.w;
      EXPECT_NEAR(m.D(), c.scale, 1e-4) << c.w;
      EXPECT_NEAR(m.E(), c.x, 1e-3) << c.w;
      EXPECT_NEAR(m.F(), c.y, 1e-3) << c.w;
    }
  }

  // Signed: the signer and date sit at the bottom at 12 points (the DA's
  // size is 0), the icon in what is left above them.
  field->SetCertificate(std::make_shared<Pkcs12Certificate>(p12_, "secret"));
  const std::wstring said = widget->GetSignerAndDate();
  EXPECT_EQ(said.rfind(L"Signed by: Orlo Test Signer\r\nDate: ", 0), 0u) << std::string(said.begin(), said.end());
  widget->SetAppearanceParams(Icon(226, 226), true);
  const auto texts = AppearanceElements<TextObject>(*widget);
  ASSERT_EQ(texts.size(), 1u);
  const auto& rows = texts[0]->m_Phrases;
  ASSERT_GE(rows.size(), 2u);
  EXPECT_NE(rows.front()->Get_Text().find(L"Orlo Test Signer"), std::wstring::npos);
  EXPECT_NEAR(rows.front()->m_TextParams.font.GetSize(), 12, 1e-4);
  const Math::Rectangle last = rows.back()->GetRect();
  EXPECT_NEAR(std::min(last.Top(), last.Bottom()), 1, 1e-3);
  const Math::Rectangle first = rows.front()->GetRect();
  const float above = std::max(first.Top(), first.Bottom()) + 3;
  const auto images = AppearanceElements<RasterImage>(*widget);
  ASSERT_EQ(images.size(), 1u);
  const Math::Matrix& m = images[0]->m_Params.ctm;
  EXPECT_NEAR(m.F(), above, 1e-3);
  EXPECT_NEAR(m.D(), (97 - above) / 226, 1e-4);
  EXPECT_LE(m.F() + 226 * m.D(), 97 + 1e-3);
}

// In a widget too low for the signer and date at 12 points, an automatic
// size shrinks until every row, the signer's first, lies inside the box;
// a size the DA gives stays as it is.
TEST_F(SigningTest, AnAutomaticSizeFitsTheSignerAndDateIntoALowWidget) {
  // 120 x 40 without a border: the content box runs from 1 to 39 upwards.
  constexpr float kBottom = 1, kTop = 39;
  for (const char* da : {"/Helv 0 Tf 0 g", "/Helv 12 Tf 0 g"}) {
    SCOPED_TRACE(da);
    WriteFile(in_, OnePage("[4 0 R]",
                           {std::string("<< /FT /Sig /T (Sig) /Subtype /Widget /Rect [0 0 120 40] /P 3 0 R /F 4 /DA (") +
                            da + ") >>"},
                           "/AcroForm << /Fields [4 0 R] /DR << /Font << /Helv << /Type /Font /Subtype /Type1 "
                           "/BaseFont /Helvetica >> >> >> >>"));
    TestDocument doc;
    ASSERT_TRUE(doc.Open(in_));
    doc.Annots();
    auto field = SigField(doc);
    ASSERT_TRUE(field);
    auto widget = std::dynamic_pointer_cast<SignatureWidgetAnnotation>(field->GetWidgets().at(0));
    ASSERT_TRUE(widget);
    field->SetCertificate(std::make_shared<Pkcs12Certificate>(p12_, "secret"));
    widget->SetAppearanceParams(nullptr, true);
    const auto texts = AppearanceElements<TextObject>(*widget);
    ASSERT_EQ(texts.size(), 1u);
    const auto& rows = texts[0]->m_Phrases;
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.front()->Get_Text().rfind(L"Signed by:", 0), 0u);
    const Math::Rectangle first = rows.front()->GetRect(), last = rows.back()->GetRect();
    EXPECT_NEAR(std::min(last.Top(), last.Bottom()), kBottom, 1e-3);
    const float size = rows.front()->m_TextParams.font.GetSize();
    if (std::string(da).find(" 0 Tf") != std::string::npos) {
      EXPECT_LE(std::max(first.Top(), first.Bottom()), kTop + 1e-3);
      EXPECT_LT(size, 12);
      std::wstring all;
      for (const auto& row : rows) all += row->Get_Text();
      EXPECT_NE(all.find(L"Orlo Test Signer"), std::wstring::npos) << std::string(all.begin(), all.end());
    } else {
      EXPECT_NEAR(size, 12, 1e-4);
    }
  }
}

TEST_F(SigningTest, ASignedWidgetShowsItsSealAboveTheSignerAndDateToThePeers) {
  // 198 x 98 from (1, 51), no border: the content box is 196 x 96 from (2, 52).
  constexpr float kLeft = 2, kBottom = 52, kWidth = 196, kHeight = 96;
  WriteFile(in_, OnePage("[4 0 R]",
                         {"<< /FT /Sig /T (Sig) /Subtype /Widget /Rect [1 51 199 149] /P 3 0 R /F 4 "
                          "/DA (/Helv 0 Tf 0 g) >>"},
                         "/AcroForm << /Fields [4 0 R] /DR << /Font << /Helv << /Type /Font /Subtype /Type1 "
                         "/BaseFont /Helvetica >> >> >> >>"));
  for (bool text : {true, false}) {
    SCOPED_TRACE(text);
    const std::string out = dir_ / (text ? "sealed-text.pdf" : "sealed.pdf");
    {
      TestDocument doc;
      ASSERT_TRUE(doc.Open(in_));
      doc.Annots();
      auto field = SigField(doc);
      ASSERT_TRUE(field);
      auto widget = std::dynamic_pointer_cast<SignatureWidgetAnnotation>(field->GetWidgets().at(0));
      ASSERT_TRUE(widget);
      field->SetCertificate(std::make_shared<Pkcs12Certificate>(p12_, "secret"));
      const auto seal = doc.GetPredefinedAppStreamsMan().GetSignatureAppearance();
      ASSERT_TRUE(seal && seal->GetXObject());
      widget->SetAppearanceParams(seal->GetXObject(), text);
      ASSERT_EQ(doc.SaveAs(out, false), kSaveOK);
    }
    const auto pdfsig = RunTool("pdfsig " + Quote(out));
    EXPECT_NE(pdfsig.output.find("Signature is Valid."), std::string::npos) << pdfsig.output;
    const std::string key = "Signer Certificate Common Name: ";
    const size_t at = pdfsig.output.find(key);
    ASSERT_NE(at, std::string::npos) << pdfsig.output;
    const std::string cn = pdfsig.output.substr(at + key.size(), pdfsig.output.find('\n', at) - at - key.size());
    EXPECT_EQ(cn, "Orlo Test Signer");

    const auto words = oracletest::PdftotextWords(out);
    const oracletest::Pixels page = oracletest::Draw(out, dir_ / "sealed");
    ASSERT_EQ(page.width, 200);
    if (!text) {
      EXPECT_TRUE(words.empty());
      // 226 units fitted to the box's height, centred across it: from 50
      // units in, 96 wide.
      const float scale = kHeight / 226, left = kLeft + (kWidth - 226 * scale) / 2;
      ASSERT_NEAR(left, kLeft + 50, 1e-3);
      EXPECT_GT(page.InkIn(left, kBottom, left + 96, kBottom + kHeight), 200);
      EXPECT_EQ(page.InkIn(0, 0, left - 1, 200), 0);
      EXPECT_EQ(page.InkIn(left + 97, 0, 200, 200), 0);
      EXPECT_EQ(page.InkIn(0, 0, 200, kBottom - 1), 0);
      EXPECT_EQ(page.InkIn(0, kBottom + kHeight + 1, 200, 200), 0);
      continue;
    }
    // The signer's row, then the date's, inside the widget.
    std::string signer, date;
    float rowTop = 0;
    for (const auto& [word, box] : words) {
      SCOPED_TRACE(word);
      EXPECT_GE(box.Left(), kLeft - 0.5f);
      EXPECT_LE(box.Right(), kLeft + kWidth + 0.5f);
      EXPECT_GE(std::min(box.Bottom(), box.Top()), kBottom - 0.5f);
      EXPECT_LE(std::max(box.Bottom(), box.Top()), kBottom + kHeight + 0.5f);
      const bool second = !date.empty() || word == "Date:";
      (second ? date : signer) += (second ? date : signer).empty() ? word : " " + word;
      rowTop = std::max(rowTop, std::max(box.Bottom(), box.Top()));
    }
    EXPECT_EQ(signer, "Signed by: " + cn);
    EXPECT_EQ(date.rfind("Date: ", 0), 0u) << date;
    EXPECT_GT(date.size(), std::string("Date: 2026").size()) << date;
    // The seal's ink above the rows, none beside it at the top.
    EXPECT_GT(page.InkIn(kLeft, rowTop + 1, kLeft + kWidth, kBottom + kHeight), 100);
    EXPECT_EQ(page.InkIn(0, kBottom + kHeight + 1, 200, 200), 0);
  }
}

}  // namespace
