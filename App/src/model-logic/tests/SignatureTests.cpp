// The trust outcome of a signature field. The document model's forms table
// does not check signatures yet, so its answers come from a stand-in table
// that says what the model would say about one field.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Signature.h"
#include "TestSupport.h"
#include "ZUVI/TableClient.h"
#include "ZUVI/details/HFTServices.h"
#include "support-proxy/atom_of.h"

using namespace mlt;
using model_logic::Ptr;

namespace {

// What the stand-in table answers.
struct Answers {
  // The defaults describe a signature field that is not validly signed: the type is known, the
  // check runs, and its answer is no.
  const char* type = "Sig";
  bool typeKnown = true;
  int32_t verifyResult = 0;
  bool valid = false;
  bool modified = false;
  std::string certificate;
  int32_t certificateResult = 0;
};
// Global because the table holds plain function pointers, which have no other way to reach a
// test's settings.
Answers gAnswers;
_AFPDFieldRec* const kField = reinterpret_cast<_AFPDFieldRec*>(0x1000);

int32_t FakeType(_AFPDFieldRec*, uint32_t* type) {
  // Fails without writing the type, so a caller that ignored the result would have no answer to
  // use.
  if (!gAnswers.typeKnown) return 1;
  *type = SL::AtomOf(gAnswers.type);
  return 0;
}
int32_t FakeVerify(_AFPDFieldRec*, uint8_t* valid) {
  *valid = gAnswers.valid;
  return gAnswers.verifyResult;
}
int32_t FakeModified(_AFPDFieldRec*, uint8_t* modified) {
  *modified = gAnswers.modified;
  return 0;
}
// Writes the size first, so a call with a null buffer is a size query. For 300 bytes of data, a
// capacity of 299 gives 10 and copies nothing. The configured result is returned only after a
// copy.
int32_t FakeCertificate(_AFPDFieldRec*, char* buffer, uint32_t capacity, uint32_t* size) {
  *size = static_cast<uint32_t>(gAnswers.certificate.size());
  if (!buffer) return 0;
  if (capacity < *size) return 10;
  gAnswers.certificate.copy(buffer, capacity);
  return gAnswers.certificateResult;
}
// There is no real object behind the handle, so acquiring returns it unchanged and releasing does
// nothing.
_AFPDFieldRec* FakeAcquire(_AFPDFieldRec* f) { return f; }
void FakeRelease(_AFPDFieldRec*) {}

// Puts the stand-in table in the forms table's place for one test.
struct SignatureFields : ::testing::Test {
  void SetUp() override {
    saved = g_AcroFormHFT;
    // Every slot not set below stays null, so the code under test can rely only on these six
    // functions.
    table.fill(nullptr);
    table[AFPDFieldGetType_Slot] = reinterpret_cast<void*>(&FakeType);
    table[AFPDSignFieldVerify_Slot] = reinterpret_cast<void*>(&FakeVerify);
    table[AFPDSignFieldDocModifiedAfterSign_Slot] = reinterpret_cast<void*>(&FakeModified);
    table[AFPDSignFieldGetCertificate_Slot] = reinterpret_cast<void*>(&FakeCertificate);
    table[AFPDFieldAcquire_Slot] = reinterpret_cast<void*>(&FakeAcquire);
    table[AFPDFieldRelease_Slot] = reinterpret_cast<void*>(&FakeRelease);
    g_AcroFormHFT = table.data();
    // Clears what the previous test set, since `gAnswers` outlives the fixture.
    gAnswers = Answers{};
  }
  void TearDown() override { g_AcroFormHFT = saved; }

  static Ptr<SigningLogicTrustInfo> Verify() {
    return model_logic::VerifySignature(model_logic::FieldWrapper(kField, false));
  }
  // Both enums become plain integers, so a test can compare the whole outcome in one step.
  static std::pair<int32_t, int32_t> Outcome(SigningLogicTrustInfo* info) {
    SigningLogicDocIntegrity integrity{};
    SigningLogicIdentity identity{};
    info->GetDocumentIntegrity(&integrity);
    info->GetSignerIdentity(&identity);
    return {integrity, identity};
  }

  void** saved = nullptr;
  std::array<void*, ZUVI::kAcroFormTableSize> table{};
};

TEST_F(SignatureFields, IntegrityFollowsTheModelsCheck) {
  struct Case {
    const char* what;
    bool valid;
    bool modified;
    int32_t verifyResult;
    int32_t integrity;
  };
  // The third row shows that an invalid signature outranks a later change. In the fourth the check
  // itself returns 2, and the outcome is still invalid instead of a raised error.
  const Case cases[] = {
      {"valid and unchanged", true, false, 0, kSigningIntegrityIntact},
      {"valid, changed after signing", true, true, 0, kSigningIntegrityModifiedAfterSign},
      {"invalid, whatever the change", false, true, 0, kSigningIntegrityInvalid},
      {"a check that failed counts as its answer", false, false, 2, kSigningIntegrityInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gAnswers.valid = c.valid;
    gAnswers.modified = c.modified;
    gAnswers.verifyResult = c.verifyResult;
    const auto info = Verify();
    ASSERT_TRUE(info);
    EXPECT_EQ(Outcome(info.get()), std::make_pair(c.integrity, int32_t{kSigningIdentityUnknown}));
  }
}

TEST_F(SignatureFields, AnUnsignedFieldOrOneWithCertificateDataKnowsNoSigner) {
  // `valid` keeps its default of false, so both passes are invalid. The 300 bytes are only filler
  // and must not produce a signer's name.
  for (const std::string& certificate : {std::string(), std::string(300, 'c')}) {
    gAnswers.certificate = certificate;
    const auto info = Verify();
    EXPECT_EQ(Outcome(info.get()), std::make_pair(int32_t{kSigningIntegrityInvalid}, int32_t{kSigningIdentityUnknown}));
    // Starts at 99 to prove that the call writes the 0. An empty name fits a capacity of 0, so the
    // result is 0 and not 10.
    uint32_t length = 99;
    EXPECT_EQ(info->GetSignerName(nullptr, 0, &length), 0);
    EXPECT_EQ(length, 0u);
  }
}

TEST_F(SignatureFields, OtherFieldsAreRefused) {
  // Once the type is known but wrong, once the type query itself fails. Both must end in the same
  // error.
  for (bool known : {true, false}) {
    gAnswers.type = "Tx";
    gAnswers.typeKnown = known;
    const auto failure = FailureOf([] { Verify(); });
    EXPECT_EQ(failure.code, 0x2000A);
    EXPECT_EQ(failure.message, L"The argument must be a Signature form field");
    EXPECT_EQ(failure.function, "VerifySignature");
  }
}

TEST_F(SignatureFields, TheDocumentAnswersWithTheSameCheck) {
  g_AcroFormHFT = saved;
  ASSERT_TRUE(LibraryStarted());
  const auto document = Open(WriteFile("signature-host.pdf", PlainPdf()));
  ASSERT_TRUE(document);
  // The document closes with the real table.
  struct Restore {
    void** table;
    // Declared after the document, so it runs first when the scope ends, also when an ASSERT
    // leaves the test early.
    ~Restore() { g_AcroFormHFT = table; }
  } restore{saved};
  g_AcroFormHFT = table.data();
  gAnswers.valid = true;
  SigningLogicTrustInfo* raw = nullptr;
  ASSERT_EQ(document->VerifySignature(kField, &raw), 0);
  // Attach takes over the reference the call returned, so `info` releases it.
  const auto info = Ptr<SigningLogicTrustInfo>::Attach(raw);
  EXPECT_EQ(Outcome(info.get()).first, kSigningIntegrityIntact);
  gAnswers.type = "Btn";
  EXPECT_EQ(Code([&] { document->VerifySignature(kField, &raw); }), 0x2000A);
  // The type is still "Btn" here, so getting 3 and not 0x2000A shows that the null field is caught
  // before the type is looked at.
  EXPECT_EQ(Code([&] { document->VerifySignature(nullptr, &raw); }), 3);
}

TEST(SignTrustInfo, SignerNameBuffers) {
  Ptr<SigningLogicTrustInfo> info;
  // Built directly from its three values, so no field or forms table is involved.
  info = model_logic::SignTrustInfo::CreateInstance(kSigningIntegrityIntact, kSigningIdentityTrusted,
                                                    std::wstring(L"Alice"));
  uint32_t length = 0;
  // The proxies raise every code but 0, 1 and 10.
  EXPECT_EQ(info->GetSignerName(nullptr, 0, &length), 10);
  // The length counts the five letters of "Alice" without a terminator.
  EXPECT_EQ(length, 5u);
  // One element more than the name needs; the sixth shows whether anything is written past the
  // end.
  std::vector<wchar_t> buffer(6, L'#');
  EXPECT_EQ(info->GetSignerName(buffer.data(), 4, &length), 10);
  EXPECT_EQ(buffer[0], L'#') << "nothing copied";
  // A capacity of exactly 5 is enough, because no room is needed for a terminator.
  EXPECT_EQ(info->GetSignerName(buffer.data(), 5, &length), 0);
  EXPECT_EQ(std::wstring(buffer.data(), 6), L"Alice#") << "no terminator written";
  EXPECT_EQ(Code([&] { info->GetSignerName(nullptr, 0, nullptr); }), 3);
  // A null buffer is accepted only with capacity 0, as the size query above; with a capacity of 5
  // it is an argument error.
  EXPECT_EQ(Code([&] { info->GetSignerName(nullptr, 5, &length); }), 3);
  EXPECT_EQ(Code([&] { info->GetDocumentIntegrity(nullptr); }), 3);
  EXPECT_EQ(Code([&] { info->GetSignerIdentity(nullptr); }), 3);
  SigningLogicIdentity identity{};
  info->GetSignerIdentity(&identity);
  EXPECT_EQ(identity, kSigningIdentityTrusted);
}

}  // namespace
