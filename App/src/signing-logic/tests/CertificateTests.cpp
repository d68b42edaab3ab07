// The certificate information record and the OpenSSL signing certificate.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cwchar>
#include <functional>
#include <set>

#include "Fixtures.h"
#include "OpenSSLSignCertificate.h"
#include "RunTool.h"
#include "SignCertificateInfo.h"
#include "SigningResults.h"

namespace {

using namespace signing_test;
using signing::kCryptoFailed;
namespace fs = std::filesystem;

// The size of the signed content, and the measure for how small a detached signature has to be.
constexpr uint32_t kOneMiB = 1u << 20;

// The method slots themselves: the client wrappers raise every failure.
template <class I, class Slot, class... A>
int32_t Raw(const Ptr<I>& object, Slot I::*slot, A... args) {
  // Works for both interfaces in these tests. The code is returned instead of raised, which lets
  // failures be compared like any other result.
  return (object.get()->*slot).slot(object.get(), args...);
}

using I = SigningLogicCertificateInfo;
using Getter = std::function<int32_t(const wchar_t**)>;
using Setter = std::function<int32_t(const wchar_t*)>;

// The lambdas hold a reference to the caller's pointer, so that pointer has to outlive the vector.
// Setters() follows the same rule and the same field order.
std::vector<Getter> Getters(const Ptr<I>& info) {
  return {[&](const wchar_t** o) { return Raw(info, &I::_GetName, o); },
          [&](const wchar_t** o) { return Raw(info, &I::_GetEmailAddress, o); },
          [&](const wchar_t** o) { return Raw(info, &I::_GetOrganizationName, o); },
          [&](const wchar_t** o) { return Raw(info, &I::_GetOrganizationUnitName, o); },
          [&](const wchar_t** o) { return Raw(info, &I::_GetCountryName, o); }};
}

std::vector<Setter> Setters(const Ptr<I>& info) {
  return {[&](const wchar_t* t) { return Raw(info, &I::_SetName, t); },
          [&](const wchar_t* t) { return Raw(info, &I::_SetEmailAddress, t); },
          [&](const wchar_t* t) { return Raw(info, &I::_SetOrganizationName, t); },
          [&](const wchar_t* t) { return Raw(info, &I::_SetOrganizationUnitName, t); },
          [&](const wchar_t* t) { return Raw(info, &I::_SetCountryName, t); }};
}

std::string Q(const fs::path& p) { return orlo_test::Quote(p.string()); }

// Each call parses the files again and gives a new certificate object. Neither parsed object is
// freed here; both are handed on.
Ptr<SigningLogicCertificate> FromFiles(const Signer& s) {
  return signing::CreateOpenSSLSignCertificate(ReadCertificate(s.certificate), ReadKey(s.key));
}

// Attach takes over the reference that GetInfo() returned, without adding one. Because info starts
// as null, a call that succeeds but gives no record yields an empty pointer, which one test below
// relies on.
Ptr<SigningLogicCertificateInfo> InfoOfCertificate(const Ptr<SigningLogicCertificate>& c) {
  SigningLogicCertificateInfo* info = nullptr;
  EXPECT_EQ(c->GetInfo(&info), 0);
  return Ptr<SigningLogicCertificateInfo>::Attach(info);
}

// Two calls: a null buffer of size 0 asks for the size, then a buffer of that size is filled. The
// size query answers kBufferTooSmall, which the client wrapper hands back as a value here instead
// of raising it.
std::string CertData(const Ptr<SigningLogicCertificate>& c) {
  uint32_t needed = 0;
  EXPECT_EQ(c->GetCertData(nullptr, 0, &needed), SOResult::kBufferTooSmall);
  std::string der(needed, '\0');
  EXPECT_EQ(c->GetCertData(reinterpret_cast<uint8_t*>(der.data()), needed, &needed), 0);
  return der;
}

// Uses the same two calls as CertData(). The last check matters for EC keys, whose signatures
// differ in length: the fill has to report the very size that the query gave.
std::string Signature(const Ptr<SigningLogicCertificate>& c, const std::string& data) {
  const auto* in = reinterpret_cast<const uint8_t*>(data.data());
  const auto size = static_cast<uint32_t>(data.size());
  uint32_t needed = 0;
  EXPECT_EQ(c->Sign(in, size, nullptr, 0, &needed), SOResult::kBufferTooSmall);
  std::string der(needed, '\0');
  EXPECT_EQ(c->Sign(in, size, reinterpret_cast<uint8_t*>(der.data()), needed, &needed), 0);
  EXPECT_EQ(der.size(), needed);
  return der;
}

TEST(CertificateInfo, FieldsStartEmptyAndKeepWhatIsSet) {
  auto info = signing::CreateSignCertificateInfo();
  const wchar_t* text = nullptr;
  for (const Getter& get : Getters(info)) {
    // Reset for each getter, so a getter that writes nothing is caught and does not pass with the
    // text of the one before.
    text = nullptr;
    ASSERT_EQ(get(&text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, L"");
  }
  // The outer spaces are kept as they are, and the non-ASCII letter shows up as two UTF-8 bytes in
  // the comparison below.
  EXPECT_EQ(info->SetName(L"  Anna \u00C5sa  "), 0);
  EXPECT_EQ(info->SetEmailAddress(L"a@example.org"), 0);
  EXPECT_EQ(info->SetOrganizationName(L"Org"), 0);
  EXPECT_EQ(info->SetOrganizationUnitName(L"Unit"), 0);
  EXPECT_EQ(info->SetCountryName(L"SE"), 0);
  EXPECT_EQ(InfoOf(info.get()), (InfoUtf8{"  Anna \xC3\x85sa  ", "a@example.org", "Org", "Unit", "SE"}));

  // A text read before a second set shows the new value afterwards.
  ASSERT_EQ(info->GetName(&text), 0);
  EXPECT_EQ(info->SetName(L"Bo"), 0);
  ASSERT_EQ(info->GetName(&text), 0);
  EXPECT_STREQ(text, L"Bo");
  // An empty text is a valid value that clears the field, unlike a null pointer, which is refused.
  EXPECT_EQ(info->SetName(L""), 0);
  ASSERT_EQ(info->GetName(&text), 0);
  EXPECT_STREQ(text, L"");
}

TEST(CertificateInfo, NullPointersGiveThreeAndChangeNothing) {
  auto info = signing::CreateSignCertificateInfo();
  ASSERT_EQ(info->SetName(L"Kept"), 0);
  for (const Setter& set : Setters(info)) EXPECT_EQ(set(nullptr), SOResult::kInvalidArgument);
  for (const Getter& get : Getters(info)) EXPECT_EQ(get(nullptr), SOResult::kInvalidArgument);
  // The refused null calls above must leave the earlier name in place.
  EXPECT_EQ(InfoOf(info.get()).name, "Kept");
  // The client wrapper raises the recorded failure.
  try {
    info->SetName(nullptr);
    // Reached only if the wrapper did not throw. Without it, a wrapper that swallowed the failure
    // would pass the test.
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), SOResult::kInvalidArgument);
    EXPECT_EQ(e.GetMessage(), L"SigningLogicCertificateInfo::SetName() failed, code: 3");
  }
}

// Subjects made through the OpenSSL API, and the record each one gives.
TEST(SigningCertificate, SubjectTextsByStringType) {
  struct Case {
    const char* what;
    std::vector<NameEntry> subject;
    InfoUtf8 expected;
  };
  // A BMPString is read as big-endian pairs: 00 41 00 42 gives "AB". The pair D834 DD1E becomes
  // 0x10000 + (0x34 << 10) + 0x11E = U+1D11E, which is F0 9D 84 9E in UTF-8. Byte strings with
  // zeros need the explicit length 4, or they would end at the first zero. "ab\xC3" stops inside a
  // two-byte sequence, and the whole text is then dropped, not just its last byte, while the
  // country beside it is still read.
  const std::vector<Case> cases = {
      {"UTF8String above U+FFFF, IA5 e-mail",
       RsaSubject(),
       {"J\xC3\xBCrgen \xF0\x9D\x84\x9E", "juergen@example.org", "\xC3\x96rlo Test", "Signing", "DE"}},
      {"BMPString and T61String, no e-mail", EcSubject(), {"A\xE4\xB8\xAD", "", "J\xC3\xBCrgen GmbH", "EC", "AT"}},
      {"two CNs: the first one",
       {{NID_commonName, V_ASN1_UTF8STRING, "First"}, {NID_commonName, V_ASN1_UTF8STRING, "Second"}},
       {"First", "", "", "", ""}},
      {"BMPString 00 41 00 42",
       {{NID_commonName, V_ASN1_BMPSTRING, std::string("\x00\x41\x00\x42", 4)}},
       {"AB", "", "", "", ""}},
      {"BMPString surrogate pair",
       {{NID_commonName, V_ASN1_BMPSTRING, std::string("\xD8\x34\xDD\x1E", 4)}},
       {"\xF0\x9D\x84\x9E", "", "", "", ""}},
      {"invalid UTF8String",
       {{NID_commonName, V_ASN1_UTF8STRING, "ab\xC3"}, {NID_countryName, V_ASN1_PRINTABLESTRING, "NO"}},
       {"", "", "", "", "NO"}},
      {"empty subject", {}, {"", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No private key is needed to read the subject, so null is passed for it.
    auto certificate = signing::CreateOpenSSLSignCertificate(MakeCertificate(c.subject, nullptr), nullptr);
    EXPECT_EQ(InfoOf(InfoOfCertificate(certificate).get()), c.expected);
  }
  // The surrogate pair is one wide character.
  auto pair = signing::CreateOpenSSLSignCertificate(
      MakeCertificate({{NID_commonName, V_ASN1_BMPSTRING, std::string("\xD8\x34\xDD\x1E", 4)}}, nullptr), nullptr);
  const wchar_t* name = nullptr;
  ASSERT_EQ(InfoOfCertificate(pair)->GetName(&name), 0);
  EXPECT_EQ(std::wcslen(name), 1u);
  EXPECT_EQ(name[0], L'\U0001D11E');
}

// A BMPString of an odd length cannot be put in a subject through the API.
TEST(SigningCertificate, OddBmpStringEndsWithAHighByte) {
  ASN1_STRING* text = ASN1_STRING_type_new(V_ASN1_BMPSTRING);
  // The length is given as 3 because the first byte is zero and would end a C string.
  ASSERT_EQ(ASN1_STRING_set(text, "\x00\x41\x4E", 3), 1);
  // 00 41 gives "A". The leftover 4E is taken as the high byte of a unit whose low byte is zero:
  // 0x4E << 8 = U+4E00.
  EXPECT_EQ(signing::Asn1Text(text), L"A\u4E00");
  ASN1_STRING_free(text);
  EXPECT_EQ(signing::Asn1Text(nullptr), L"");
}

// The openssl tool serves as an independent reader here, so the expected texts do not come from
// the code under test.
TEST(SigningCertificate, InfoMatchesTheToolsReadingOfTheSubject) {
  for (const Signer* s : {&Made().rsa, &Made().ec}) {
    SCOPED_TRACE(s->certificate.string());
    const InfoUtf8 info = InfoOf(InfoOfCertificate(FromFiles(*s)).get());
    EXPECT_EQ(info.name, SubjectValue(s->certificate, "CN"));
    EXPECT_EQ(info.email, SubjectValue(s->certificate, "emailAddress"));
    EXPECT_EQ(info.organization, SubjectValue(s->certificate, "O"));
    EXPECT_EQ(info.unit, SubjectValue(s->certificate, "OU"));
    EXPECT_EQ(info.country, SubjectValue(s->certificate, "C"));
    // Two empty readings would also be equal, so this makes sure that there was something to
    // compare.
    EXPECT_FALSE(info.name.empty());
  }
}

TEST(SigningCertificate, CertDataIsTheToolsDer) {
  for (const Signer* s : {&Made().rsa, &Made().ec}) {
    const fs::path der = Made().folder / "oracle.der";
    // The tool's output goes to the same file for both signers, so it has to be read before the
    // next round.
    MustRun("openssl x509 -outform DER -in " + Q(s->certificate) + " -out " + Q(der));
    EXPECT_EQ(CertData(FromFiles(*s)), ReadBytes(der));
  }
}

TEST(SigningCertificate, BufferRules) {
  auto c = FromFiles(Made().rsa);
  const std::string der = CertData(c);
  const std::string data = "some bytes";
  const auto* in = reinterpret_cast<const uint8_t*>(data.data());
  // Filled with a known byte and made larger than the certificate, so that a write made by a
  // refused call can be seen.
  std::string buffer(der.size() + 16, '\x55');
  auto* out = reinterpret_cast<uint8_t*>(buffer.data());
  const auto size = static_cast<uint32_t>(der.size());

  uint32_t needed = 0;
  EXPECT_EQ(Raw(c, &SigningLogicCertificate::_GetCertData, out, size, &needed), 0);
  EXPECT_EQ(needed, size);
  EXPECT_EQ(buffer.substr(0, der.size()), der);
  buffer.assign(buffer.size(), '\x55');
  // Cleared so that the refused call itself has to report the size.
  needed = 0;
  // One byte short is refused as a whole: the full size is reported and no part of the data is
  // written.
  EXPECT_EQ(Raw(c, &SigningLogicCertificate::_GetCertData, out, size - 1, &needed), SOResult::kBufferTooSmall);
  EXPECT_EQ(needed, size);
  EXPECT_EQ(buffer, std::string(buffer.size(), '\x55')) << "nothing is copied";
  // A null buffer counts as a size query only together with size 0. With any other size, as the 5
  // here, it is an argument error.
  EXPECT_EQ(Raw(c, &SigningLogicCertificate::_GetCertData, static_cast<uint8_t*>(nullptr), 5u, &needed),
            SOResult::kInvalidArgument);
  EXPECT_EQ(Raw(c, &SigningLogicCertificate::_GetCertData, out, size, static_cast<uint32_t*>(nullptr)),
            SOResult::kInvalidArgument);

  needed = 0;
  // The data and its length of 10 stay the same in the calls that follow, which test only the
  // output arguments.
  EXPECT_EQ(Raw(c, &SigningLogicCertificate::_Sign, in, 10u, static_cast<uint8_t*>(nullptr), 0u, &needed),
            SOResult::kBufferTooSmall);
  EXPECT_GT(needed, der.size()) << "the signature holds the certificate";
  // Kept apart because needed is written again by the next call and then compared with this value.
  const uint32_t signatureSize = needed;
  std::string signature(signatureSize, '\0');
  EXPECT_EQ(Raw(c, &SigningLogicCertificate::_Sign, in, 10u, reinterpret_cast<uint8_t*>(signature.data()),
                signatureSize - 1, &needed),
            SOResult::kBufferTooSmall);
  EXPECT_EQ(needed, signatureSize);
  EXPECT_EQ(Raw(c, &SigningLogicCertificate::_Sign, in, 10u, static_cast<uint8_t*>(nullptr), 5u, &needed),
            SOResult::kInvalidArgument);
  EXPECT_EQ(Raw(c, &SigningLogicCertificate::_Sign, in, 10u, out, 5u, static_cast<uint32_t*>(nullptr)),
            SOResult::kInvalidArgument);
  // The same rule holds for an output that is an object: a null place to put it is an argument
  // error.
  EXPECT_EQ(Raw(c, &SigningLogicCertificate::_GetInfo, static_cast<SigningLogicCertificateInfo**>(nullptr)),
            SOResult::kInvalidArgument);
}

TEST(SigningCertificate, MissingOrForeignPartsGiveNineteen) {
  const std::string der = CertData(FromFiles(Made().rsa));
  const std::string notAKey = "not a DER private key";
  const auto* cert = reinterpret_cast<const uint8_t*>(der.data());
  uint32_t needed = 0;
  const uint8_t data[] = {1, 2, 3};

  // Certificate bytes with key bytes that do not decode: the data, no signature.
  auto noKey = signing::CreateOpenSSLSignCertificate(cert, static_cast<uint32_t>(der.size()),
                                                     reinterpret_cast<const uint8_t*>(notAKey.data()),
                                                     static_cast<uint32_t>(notAKey.size()));
  // Key bytes that do not decode do not spoil the certificate: its data and its subject can still
  // be read.
  EXPECT_EQ(CertData(noKey), der);
  EXPECT_EQ(InfoOf(InfoOfCertificate(noKey).get()).name, "J\xC3\xBCrgen \xF0\x9D\x84\x9E");
  // The failure comes from the size query already, because the signature has to be made before its
  // length is known.
  EXPECT_EQ(Raw(noKey, &SigningLogicCertificate::_Sign, data, 3u, static_cast<uint8_t*>(nullptr), 0u, &needed),
            kCryptoFailed);

  // No certificate at all: no data, no info.
  auto nothing = signing::CreateOpenSSLSignCertificate(nullptr, 0, nullptr, 0);
  EXPECT_EQ(Raw(nothing, &SigningLogicCertificate::_GetCertData, static_cast<uint8_t*>(nullptr), 0u, &needed),
            kCryptoFailed);
  // GetInfo() succeeds here and leaves the record null, whereas GetCertData() fails. A caller has
  // to check the pointer as well as the code.
  EXPECT_FALSE(InfoOfCertificate(nothing));

  // A key that is not the certificate's.
  auto foreign = signing::CreateOpenSSLSignCertificate(ReadCertificate(Made().rsa.certificate), ReadKey(Made().ec.key));
  // A foreign key is accepted when the object is created and shows up only when something is to be
  // signed.
  EXPECT_EQ(Raw(foreign, &SigningLogicCertificate::_Sign, data, 3u, static_cast<uint8_t*>(nullptr), 0u, &needed),
            kCryptoFailed);

  // The DER key bytes of the right key do sign.
  EVP_PKEY* key = ReadKey(Made().rsa.key);
  unsigned char* keyDer = nullptr;
  // With a null keyDer, i2d_PrivateKey allocates the buffer itself and returns its length. The
  // buffer then has to be released with OPENSSL_free.
  const int keySize = i2d_PrivateKey(key, &keyDer);
  ASSERT_GT(keySize, 0);
  auto fromBytes = signing::CreateOpenSSLSignCertificate(cert, static_cast<uint32_t>(der.size()), keyDer,
                                                         static_cast<uint32_t>(keySize));
  // Both the bytes and the key are released before the signing call, so the certificate object
  // must not depend on the caller's memory.
  OPENSSL_free(keyDer);
  EVP_PKEY_free(key);
  // The too-small answer is the success case of a size query: the key was decoded and a signature
  // was made.
  EXPECT_EQ(Raw(fromBytes, &SigningLogicCertificate::_Sign, data, 3u, static_cast<uint8_t*>(nullptr), 0u, &needed),
            SOResult::kBufferTooSmall);
}

// A detached SignedData over 1 MiB, checked by the tool's two verifiers.
TEST(SigningCertificate, SignatureVerifiesWithTheTool) {
  std::string data(kOneMiB, '\0');
  // 131 and 251 have no common factor, so the pattern runs through all values from 0 to 250, zero
  // included, before it repeats: 7, 138, 18 and so on. A text-minded reader would stumble over
  // such content.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131 + 7) % 251);
  data[100] = '\r';
  data[101] = '\n';  // signed as binary: no line-end conversion
  const fs::path content = Made().folder / "content.bin";
  WriteBytes(content, data);
  for (const Signer* s : {&Made().rsa, &Made().ec}) {
    SCOPED_TRACE(s->certificate.string());
    const fs::path signature = Made().folder / "signature.der";
    const std::string der = Signature(FromFiles(*s), data);
    // The limit is 1048576 / 64 = 16384 bytes, plenty for a certificate and a signature but far
    // below the content.
    EXPECT_LT(der.size(), kOneMiB / 64) << "detached: the content is not in the signature";
    WriteBytes(signature, der);
    // The -CAfile argument makes the tool check the signer's chain up to the test CA as well as
    // the signature.
    const std::string args = " -binary -inform DER -in " + Q(signature) + " -content " + Q(content) + " -CAfile " +
                             Q(Made().caCertificate) + " -out /dev/null";
    MustRun("openssl cms -verify" + args);
    MustRun("openssl smime -verify" + args);
    const std::string parsed = MustRun("openssl asn1parse -inform DER -in " + Q(signature));
    EXPECT_NE(parsed.find(":sha256"), std::string::npos) << parsed;
    // The line end in the search text limits it to entries that end in exactly this name, so a
    // longer name that merely starts with it does not match.
    EXPECT_EQ(parsed.find(":sha1\n"), std::string::npos);
    const std::string certificates = MustRun("openssl pkcs7 -inform DER -print_certs -noout -in " + Q(signature));
    size_t count = 0;
    // Counts the subject lines, one for each certificate in the signature. One means that the
    // signer's certificate is included and the CA's is not.
    for (size_t at = certificates.find("subject="); at != std::string::npos; at = certificates.find("subject=", at + 1))
      ++count;
    EXPECT_EQ(count, 1u) << certificates;

    // Other content does not verify.
    std::string changed = data;
    // Flips a single bit in the byte at offset 524288, so the length stays the same and only the
    // digest can tell the two contents apart.
    changed[kOneMiB / 2] ^= 1;
    const fs::path other = Made().folder / "other.bin";
    WriteBytes(other, changed);
    // RunTool is used in place of MustRun because a nonzero status is what is wanted here.
    EXPECT_NE(orlo_test::RunTool("openssl cms -verify -binary -inform DER -in " + Q(signature) + " -content " +
                                 Q(other) + " -CAfile " + Q(Made().caCertificate) + " -out /dev/null")
                  .status,
              0);
  }
}

// An EC signature's length varies between signings; a fill of the size just
// asked for always fits, and a size query always signs anew.
TEST(SigningCertificate, EcFillAfterSizeQueryAlwaysFits) {
  // An ECDSA signature is a DER sequence of two integers, and leading zero bits change their
  // encoded length. If the fill signed again, its result could be longer than the buffer just
  // sized, so it has to hand out the signature made by the query. One object is used for all
  // rounds to test that this kept signature is renewed.
  auto c = FromFiles(Made().ec);
  const std::string data = "the bytes of a document";
  const auto* in = reinterpret_cast<const uint8_t*>(data.data());
  const auto size = static_cast<uint32_t>(data.size());
  std::set<std::string> signatures;
  std::set<uint32_t> sizes;
  // Lengths differ from one signing to the next by chance, so many rounds are needed for the check
  // on sizes to be dependable.
  for (int i = 0; i < 200; ++i) {
    uint32_t needed = 0;
    ASSERT_EQ(c->Sign(in, size, nullptr, 0, &needed), SOResult::kBufferTooSmall);
    std::string out(needed, '\0');
    uint32_t filled = 0;
    ASSERT_EQ(c->Sign(in, size, reinterpret_cast<uint8_t*>(out.data()), needed, &filled), 0) << "round " << i;
    ASSERT_EQ(filled, needed);
    signatures.insert(out);
    sizes.insert(needed);
  }
  EXPECT_GT(signatures.size(), 1u) << "a size query signs anew";
  EXPECT_GT(sizes.size(), 1u) << "the lengths vary, so the fill must not sign again";

  // A fill over other bytes signs those bytes.
  const std::string otherData = "other bytes";
  uint32_t needed = 0;
  std::string out(4096, '\0');
  // No size query comes first, and the object has just signed other data two hundred times.
  // Returning a kept signature without comparing the input would give one for the wrong bytes,
  // which the tool's check at the end would reject.
  ASSERT_EQ(c->Sign(reinterpret_cast<const uint8_t*>(otherData.data()), static_cast<uint32_t>(otherData.size()),
                    reinterpret_cast<uint8_t*>(out.data()), 4096, &needed),
            0);
  // Cut to the reported length, so that the unused rest of the 4096 bytes does not end up in the
  // file.
  out.resize(needed);
  const fs::path signature = Made().folder / "ec-other.der";
  const fs::path content = Made().folder / "ec-other.bin";
  WriteBytes(signature, out);
  WriteBytes(content, otherData);
  MustRun("openssl cms -verify -binary -inform DER -in " + Q(signature) + " -content " + Q(content) + " -CAfile " +
          Q(Made().caCertificate) + " -out /dev/null");
}

TEST(SigningCertificate, EmptyInputSigns) {
  auto c = FromFiles(Made().rsa);
  uint32_t needed = 0;
  // Null data is allowed when its size is 0, and a full signature over no bytes is made. With size
  // 1 the same null pointer is an argument error, as the next call shows.
  EXPECT_EQ(c->Sign(nullptr, 0, nullptr, 0, &needed), SOResult::kBufferTooSmall);
  EXPECT_GT(needed, 0u);
  EXPECT_EQ(Raw(c, &SigningLogicCertificate::_Sign, static_cast<const uint8_t*>(nullptr), 1u,
                static_cast<uint8_t*>(nullptr), 0u, &needed),
            SOResult::kInvalidArgument);
}

}  // namespace
