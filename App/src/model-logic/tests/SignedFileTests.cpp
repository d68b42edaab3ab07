// The trust outcome of signature fields in files signed for the test with
// OpenSSL through the forms table, against pdfsig's verdict on the same file.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Signature.h"
#include "TestSupport.h"
#include "ZUVI/TableClient.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"
#include "support/FileSystem.h"

namespace fs = std::filesystem;
using namespace mlt;
using model_logic::Ptr;

namespace {

constexpr int kKeyBits = 2048;
constexpr long kValidSeconds = 2L * 24 * 3600;
constexpr long kSerial = 7;
constexpr int32_t kWrongHandleKind = 0x2000A;

std::wstring W(const std::string& s) { return conv::details::utf2w_conv(s).str(); }

// A page with an empty signature field "approval" and a text field "zip";
// the Info title is a marker whose byte the tamper case changes.
std::string FormPdf() {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Title (Signed marker) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [6 0 R 7 0 R] /Contents 9 0 R "
      "/Resources << /Font << /F1 8 0 R >> >> >>",
      "<< /Fields [6 0 R 7 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 8 0 R >> >> >>",
      "<< /FT /Sig /T (approval) /Type /Annot /Subtype /Widget /Rect [20 20 140 60] /P 4 0 R /F 4 >>",
      "<< /FT /Tx /T (zip) /V (12345) /DA (/Helv 10 Tf 0 g) /Type /Annot /Subtype /Widget /Rect [160 20 280 40] "
      "/P 4 0 R /F 4 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Length 44 >>\nstream\nBT /F1 14 Tf 20 150 Td (Signed page) Tj ET\n\nendstream",
  };
  return PdfOfObjects(objects);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A self-signed certificate over a new key, named as given.
struct Credentials {
  explicit Credentials(const char* commonName) {
    key = EVP_RSA_gen(kKeyBits);
    cert = X509_new();
    if (!key || !cert) return;
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), kSerial);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), kValidSeconds);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1,
                               -1, 0);
    X509_set_issuer_name(cert, name);
    signedOk = X509_sign(cert, key, EVP_sha256()) > 0;
  }
  ~Credentials() {
    EVP_PKEY_free(key);
    X509_free(cert);
  }
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;
  bool Valid() const { return key && cert && signedOk; }

  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  bool signedOk = false;
};

// How the signer's PKCS#7 names its certificate.
enum class Carried {
  kOwn,       // the signer's certificate
  kImpostor,  // another key's certificate of the same name and serial
  kNone,      // no certificate at all
};

int32_t CopyOut(const std::vector<uint8_t>& bytes, uint8_t* out, uint32_t capacity, uint32_t* size) {
  *size = static_cast<uint32_t>(bytes.size());
  if (!out || capacity < bytes.size()) return PDResultBufferTooSmall;
  std::copy(bytes.begin(), bytes.end(), out);
  return PDResultOK;
}

struct Signer {
  const Credentials* own = nullptr;
  const Credentials* impostor = nullptr;
  Carried carried = Carried::kOwn;

  static int32_t Sign(void* self, const uint8_t* data, uint32_t length, uint8_t* out, uint32_t capacity,
                      uint32_t* size) {
    const auto* s = static_cast<const Signer*>(self);
    BIO* in = BIO_new_mem_buf(data, static_cast<int>(length));
    const int flags = PKCS7_DETACHED | PKCS7_BINARY | (s->carried == Carried::kOwn ? 0 : PKCS7_NOCERTS);
    PKCS7* p7 = PKCS7_sign(s->own->cert, s->own->key, nullptr, in, flags);
    BIO_free(in);
    if (!p7) return PDResultFailed;
    if (s->carried == Carried::kImpostor) PKCS7_add_certificate(p7, s->impostor->cert);
    std::vector<uint8_t> der(static_cast<size_t>(std::max(i2d_PKCS7(p7, nullptr), 0)));
    unsigned char* at = der.data();
    i2d_PKCS7(p7, &at);
    PKCS7_free(p7);
    return CopyOut(der, out, capacity, size);
  }
  static int32_t Certificate(void* self, uint8_t* out, uint32_t capacity, uint32_t* size) {
    const X509* cert = static_cast<const Signer*>(self)->own->cert;
    std::vector<uint8_t> der(static_cast<size_t>(std::max(i2d_X509(cert, nullptr), 0)));
    unsigned char* at = der.data();
    i2d_X509(cert, &at);
    return CopyOut(der, out, capacity, size);
  }
  static void Release(void*) {}
};

Ptr<ServiceObject> FileSystem() {
  auto service = SP::GetServiceAs<SLFileSystemService>("FileSystemService");
  SLFileSystem* raw = nullptr;
  if (service) service->GetDefaultFileSystem(&raw);
  return Ptr<ServiceObject>::Attach(raw);
}

int SaveTo(BLDocument* doc, const std::string& path, uint32_t flags = 0) {
  const auto fsObject = FileSystem();
  const std::wstring wide = W(path);
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), flags, fsObject.get(), wide.c_str(), nullptr,
                                   nullptr, nullptr};
  return Code([&] { doc->Save(&params); });
}

model_logic::FieldWrapper Field(BLDocument* doc, const wchar_t* name) {
  _PDDocRec* pd = nullptr;
  doc->GetPDDoc(&pd);
  _AFPDFieldRec* field = nullptr;
  if (pd) ZUVI_FORMS(PDDocFindAFField)(pd, name, &field);
  return model_logic::FieldWrapper(field, true);
}

struct Outcome {
  int32_t integrity = -1;
  int32_t identity = -1;
  std::wstring name = L"?";
  bool operator==(const Outcome& o) const {
    return integrity == o.integrity && identity == o.identity && name == o.name;
  }
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "integrity " << o.integrity << ", identity " << o.identity << ", name \""
      << conv::details::w2utf_conv(o.name).str() << "\"";
}

Outcome Read(SigningLogicTrustInfo* info) {
  Outcome out;
  if (!info) return out;
  SigningLogicDocIntegrity integrity{};
  SigningLogicIdentity identity{};
  info->GetDocumentIntegrity(&integrity);
  info->GetSignerIdentity(&identity);
  out.integrity = integrity;
  out.identity = identity;
  uint32_t length = 0;
  info->GetSignerName(nullptr, 0, &length);
  std::wstring name(length, L'\0');
  if (length) info->GetSignerName(name.data(), length, &length);
  out.name = name;
  return out;
}

// The outcome for the field through the module's function and through the
// document, which must agree.
Outcome Verify(const std::string& path, const wchar_t* name = L"approval") {
  const auto doc = Open(path);
  if (!doc) return {};
  const auto field = Field(doc.get(), name);
  if (!field) return {};
  const Outcome direct = Read(model_logic::VerifySignature(field).get());
  SigningLogicTrustInfo* raw = nullptr;
  doc->VerifySignature(field.get(), &raw);
  const auto viaDocument = Ptr<SigningLogicTrustInfo>::Attach(raw);
  EXPECT_EQ(Read(viaDocument.get()), direct) << "the document's answer for " << path;
  return direct;
}

// pdfsig's verdict on the file's one signature: its signature and
// certificate validation lines, and whether the signed ranges cover the
// whole file. No revocation lookup goes out to the network.
struct Poppler {
  std::string validation;
  std::string certificate;
  bool total = false;
  std::string text;
  bool Valid() const { return validation == "Signature is Valid."; }
};

std::string LineAfter(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  if (at == std::string::npos) return {};
  const auto from = at + label.size();
  return text.substr(from, text.find('\n', from) - from);
}

Poppler Pdfsig(const std::string& path) {
  Poppler p;
  RunTool({"pdfsig", "-no-ocsp", path}, &p.text);
  p.validation = LineAfter(p.text, "Signature Validation: ");
  p.certificate = LineAfter(p.text, "Certificate Validation: ");
  p.total = p.text.find("Total document signed") != std::string::npos;
  return p;
}

struct SignedFiles : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(LibraryStarted());
    ASSERT_TRUE(own.Valid() && impostor.Valid());
    blank = WriteFile("form-blank.pdf", FormPdf());
  }

  // Signs "approval" as the signer says and saves the document to `name`.
  std::string SignedCopy(const std::string& name, Carried carried) {
    signer = Signer{&own, &impostor, carried};
    const std::string out = WorkFolder() + "/" + name;
    const auto doc = Open(blank);
    EXPECT_TRUE(doc);
    if (!doc) return out;
    const auto field = Field(doc.get(), L"approval");
    const AFPDSignIdentity identity{&signer, &Signer::Sign, &Signer::Certificate, &Signer::Release};
    EXPECT_EQ(ZUVI_FORMS(AFPDSignFieldSign)(field.get(), &identity, L"Approved"), PDResultOK);
    EXPECT_EQ(SaveTo(doc.get(), out), 0);
    // The document that signed tells what the saved file tells once opened.
    EXPECT_EQ(Read(model_logic::VerifySignature(field).get()), Verify(out)) << "in memory after the save";
    return out;
  }

  Credentials own{"Orlo Test Signer"};
  Credentials impostor{"Orlo Test Signer"};
  Signer signer;
  std::string blank;
};

TEST_F(SignedFiles, IntegrityAgreesWithPdfsig) {
  const Outcome unknownSigner{-1, kSigningIdentityUnknown, L""};
  auto with = [&](int32_t integrity) {
    Outcome o = unknownSigner;
    o.integrity = integrity;
    return o;
  };

  // Signed and saved whole.
  const std::string whole = SignedCopy("signed-whole.pdf", Carried::kOwn);
  Poppler p = Pdfsig(whole);
  EXPECT_TRUE(p.Valid() && p.total) << p.text;
  // No certificate store: pdfsig does not trust the self-signed signer, and
  // neither does the trust information.
  EXPECT_FALSE(p.certificate.empty() || p.certificate == "Certificate is Trusted.") << p.text;
  EXPECT_EQ(Verify(whole), with(kSigningIntegrityIntact));

  // One more change, saved incrementally: still valid, no longer the whole file.
  const std::string updated = WorkFolder() + "/signed-updated.pdf";
  fs::copy_file(whole, updated, fs::copy_options::overwrite_existing);
  {
    const auto doc = Open(updated);
    ASSERT_TRUE(doc);
    const auto zip = Field(doc.get(), L"zip");
    ASSERT_EQ(ZUVI_FORMS(AFPDFieldSetValue)(zip.get(), L"54321", 5, nullptr), PDResultOK);
    ASSERT_EQ(SaveTo(doc.get(), updated, PDSaveIncremental), 0);
  }
  p = Pdfsig(updated);
  EXPECT_TRUE(p.Valid() && !p.total) << p.text;
  EXPECT_EQ(Verify(updated), with(kSigningIntegrityModifiedAfterSign));

  // One byte of the signed range changed.
  std::string bytes = ReadAll(whole);
  const auto marker = bytes.find("Signed marker");
  ASSERT_NE(marker, std::string::npos);
  bytes[marker] = 's';
  const std::string tampered = WriteFile("signed-tampered.pdf", bytes);
  p = Pdfsig(tampered);
  EXPECT_TRUE(!p.validation.empty() && !p.Valid()) << p.text;
  EXPECT_EQ(Verify(tampered), with(kSigningIntegrityInvalid));
}

// Saved as a copy, as the document's save flag for copies asks, a signed
// document with a change keeps its signature: the copy is its bytes and an
// update, and the document's own file stays as it was.
TEST_F(SignedFiles, ACopyOfASignedDocumentKeepsItsSignature) {
  const std::string whole = SignedCopy("signed-for-copy.pdf", Carried::kOwn);
  const std::string before = ReadAll(whole);
  const std::string copy = WorkFolder() + "/signed-copy.pdf";
  {
    const auto doc = Open(whole);
    ASSERT_TRUE(doc);
    const auto zip = Field(doc.get(), L"zip");
    ASSERT_EQ(ZUVI_FORMS(AFPDFieldSetValue)(zip.get(), L"54321", 5, nullptr), PDResultOK);
    ASSERT_EQ(SaveTo(doc.get(), copy, PDSaveCopy), 0);
  }
  EXPECT_EQ(ReadAll(whole), before);
  EXPECT_EQ(ReadAll(copy).compare(0, before.size(), before), 0) << "the copy does not begin with the signed file";
  const Poppler p = Pdfsig(copy);
  EXPECT_TRUE(p.Valid() && !p.total) << p.text;
  EXPECT_EQ(Verify(copy).integrity, kSigningIntegrityModifiedAfterSign);
}

TEST_F(SignedFiles, AWrongOrMissingCertificateDoesNotVerify) {
  // The impostor's certificate names the signer, but its key did not sign.
  const std::string impostorFile = SignedCopy("signed-impostor.pdf", Carried::kImpostor);
  Poppler p = Pdfsig(impostorFile);
  EXPECT_TRUE(!p.validation.empty() && !p.Valid()) << p.text;
  EXPECT_EQ(Verify(impostorFile), (Outcome{kSigningIntegrityInvalid, kSigningIdentityUnknown, L""}));

  // A signature that carries no certificate data.
  const std::string bare = SignedCopy("signed-bare.pdf", Carried::kNone);
  p = Pdfsig(bare);
  EXPECT_TRUE(!p.validation.empty() && !p.Valid()) << p.text;
  EXPECT_EQ(Verify(bare), (Outcome{kSigningIntegrityInvalid, kSigningIdentityUnknown, L""}));
}

TEST_F(SignedFiles, UnsignedAndOtherFields) {
  EXPECT_EQ(Verify(blank), (Outcome{kSigningIntegrityInvalid, kSigningIdentityUnknown, L""}));
  std::string text;
  RunTool({"pdfsig", "-no-ocsp", blank}, &text);
  EXPECT_EQ(text.find("Signature is Valid."), std::string::npos) << text;

  const auto doc = Open(blank);
  ASSERT_TRUE(doc);
  const auto zip = Field(doc.get(), L"zip");
  ASSERT_TRUE(zip);
  const auto failure = FailureOf([&] { model_logic::VerifySignature(zip); });
  EXPECT_EQ(failure.code, kWrongHandleKind);
  EXPECT_EQ(failure.message, L"The argument must be a Signature form field");
  SigningLogicTrustInfo* raw = nullptr;
  EXPECT_EQ(Code([&] { doc->VerifySignature(zip.get(), &raw); }), kWrongHandleKind);
  EXPECT_EQ(raw, nullptr);
}

}  // namespace
