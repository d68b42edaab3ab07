/*
 * Tests the encryption handlers one level below CryptSystem, calling what CreateCryptAlgorithm
 * returns on raw bytes with an object number and generation. One group loads the fixture cases and
 * compares file keys, password values and decrypted samples with those recorded from qpdf. The
 * other makes its own encryption: ApplyCryptParameters derives the key and stored values from the
 * passwords, and a second handler built from those values has to open it. Further tests fix the
 * edge cases of padding, partial blocks, password cutting and locked handlers. The revision 6 hash
 * is checked against a computation written here with Crypto++.
 */
#include <gtest/gtest.h>

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <cryptopp/sha.h>

#include <memory>
#include <stdexcept>

#include "FixtureCases.h"
#include "security/AesAlgorithm.h"
#include "security/CryptAlgorithmAes256.h"
#include "security/CryptAlgorithmFactory.h"
#include "security/CryptAlgorithmRC4.h"

using namespace securitytest;
using Core::ByteString;

namespace {

// Output of one handler call, released as the handlers' contract says.
struct Output {
  uint8_t* data = nullptr;
  int length = 0;
  // Runs also when a handler call throws, and accepts the null pointer a handler leaves for empty
  // output.
  ~Output() { delete[] data; }
  ByteString bytes() const { return data ? ByteString(data, size_t(length)) : ByteString(); }
};

ByteString DecryptWith(CryptAlgorithm& h, const ByteString& in, unsigned num, short gen) {
  Output out;
  h.Decrypt(in.data(), int(in.size()), out.data, out.length, num, gen);
  return out.bytes();
}

ByteString EncryptWith(CryptAlgorithm& h, const ByteString& in, unsigned num, short gen) {
  Output out;
  h.Encrypt(in.data(), int(in.size()), out.data, out.length, num, gen);
  return out.bytes();
}

class QpdfFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    cases = LoadFixtureCases();
    // A minimum count, since a truncated fixture file would otherwise let the loops pass while
    // covering fewer cases.
    ASSERT_GE(cases.size(), 17u) << "data/handlers.txt is missing or short";
  }
  std::vector<FixtureCase> cases;
};

}  // namespace

TEST_F(QpdfFiles, UserPasswordYieldsQpdfsFileKey) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = CreateCryptAlgorithm(ParametersOf(c), c.id);
    EXPECT_FALSE(h->AuthenticateUserPassword(L"not the password"));
    // A rejected password must leave no key behind, or data could be decrypted with a wrong one.
    EXPECT_FALSE(h->HasEncryptionKey());
    ASSERT_TRUE(h->AuthenticateUserPassword(Wide(c.user)));
    EXPECT_EQ(ToHex(h->GetEncryptionKey()), ToHex(c.fileKey));
    // The accepted password is kept in the handler's parameters; the owner test below checks that
    // a rejected one is not.
    EXPECT_EQ(h->GetCryptParameters().GetUserPassword(), Wide(c.user));
  }
}

// The owner password gives the file key: below AES-256 through the user
// password that /O holds, at AES-256 by unwrapping /OE.
TEST_F(QpdfFiles, OwnerPasswordIsRecognised) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = CreateCryptAlgorithm(ParametersOf(c), c.id);
    EXPECT_FALSE(h->AuthenticateOwnerPassword(L"not the owner"));
    EXPECT_FALSE(h->HasEncryptionKey());
    EXPECT_TRUE(h->GetCryptParameters().GetOwnerPassword().empty());
    ASSERT_TRUE(h->AuthenticateOwnerPassword(Wide(c.owner)));
    EXPECT_EQ(ToHex(h->GetEncryptionKey()), ToHex(c.fileKey));
    EXPECT_EQ(h->GetCryptParameters().GetOwnerPassword(), Wide(c.owner));
    // The owner password is not a user password here.
    EXPECT_FALSE(h->AuthenticateUserPassword(Wide(c.owner)));
    EXPECT_TRUE(h->AuthenticateUserPassword(Wide(c.user)));
  }
}

TEST_F(QpdfFiles, StoredStringsAndStreamsDecrypt) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = CreateCryptAlgorithm(ParametersOf(c), c.id);
    ASSERT_TRUE(h->AuthenticateUserPassword(Wide(c.user)));
    EXPECT_EQ(ToStdString(DecryptWith(*h, c.title.stored, c.title.number, c.title.generation)), "Secret title");
    EXPECT_EQ(ToHex(DecryptWith(*h, c.content.stored, c.content.number, c.content.generation)),
              ToHex(c.content.plain));
    if (c.encryptMetadata) {
      EXPECT_EQ(ToHex(DecryptWith(*h, c.metadata.stored, c.metadata.number, c.metadata.generation)),
                ToHex(c.metadata.plain));
    } else {
      // A check of the fixture itself: metadata declared as clear is stored as it is, so there is
      // nothing to decrypt.
      EXPECT_EQ(ToHex(c.metadata.stored), ToHex(c.metadata.plain));
    }
    // The key is per object below revision 5.
    const ByteString elsewhere = DecryptWith(*h, c.title.stored, c.title.number + 1, c.title.generation);
    if (c.revision < 5) {
      EXPECT_NE(ToStdString(elsewhere), "Secret title");
    }
  }
}

TEST_F(QpdfFiles, EmptyUserPasswordOpensWithTheEmptyCheck) {
  int seen = 0;
  for (const auto& c : cases) {
    if (!c.user.empty()) continue;
    SCOPED_TRACE(c.name);
    ++seen;
    auto h = CreateCryptAlgorithm(ParametersOf(c), c.id);
    ASSERT_TRUE(h->AuthenticateUserPassword(L""));
    EXPECT_EQ(ToHex(h->GetEncryptionKey()), ToHex(c.fileKey));
  }
  // Guards against a fixture set in which the loop above would skip too many cases.
  EXPECT_GE(seen, 6);
}

TEST_F(QpdfFiles, NewRc4AndAes128ValuesEqualQpdfs) {
  // Below revision 5 the values follow from passwords, permissions and
  // identifier alone, so a fresh encryption must reproduce qpdf's.
  for (const auto& c : cases) {
    // The AES-256 revisions draw random salts and a random key, so their values cannot be
    // reproduced.
    if (c.revision >= 5) continue;
    SCOPED_TRACE(c.name);
    CryptParameters p;
    p.SetRevision(c.revision);
    p.SetCfm(Core::ToByteString(c.cfm));
    p.SetPermissions(c.permissions);
    p.SetKeyLength(c.lengthBits / 8);
    p.SetEncryptMetadata(c.encryptMetadata);
    p.SetUserPassword(Wide(c.user));
    p.SetOwnerPassword(Wide(c.owner));
    auto h = CreateCryptAlgorithm(p, c.id);
    h->ApplyCryptParameters();
    const CryptParameters made = h->GetCryptParameters();
    EXPECT_EQ(ToHex(made.GetOwnerValue()), ToHex(c.o));
    // At revision 2 all 32 bytes of /U are computed. At revisions 3 and 4 only the first 16 are,
    // and the rest is arbitrary filler that may differ between writers.
    const size_t compared = c.revision == 2 ? 32 : 16;
    EXPECT_EQ(ToHex(made.GetUserValue().substr(0, compared)), ToHex(c.u.substr(0, compared)));
    EXPECT_EQ(made.GetUserValue().size(), 32u);
    EXPECT_EQ(ToHex(h->GetEncryptionKey()), ToHex(c.fileKey));
  }
}

TEST_F(QpdfFiles, PasswordsAreCutTo32BytesBelowRevision5) {
  for (const auto& c : cases) {
    if (c.name != "r3-long") continue;
    ASSERT_GT(c.user.size(), 32u);
    auto h = CreateCryptAlgorithm(ParametersOf(c), c.id);
    // With 31 bytes the last place is filled by padding instead of the password's own byte, so the
    // key differs. With the first 32 bytes in place, whatever follows is ignored.
    EXPECT_FALSE(h->AuthenticateUserPassword(Wide(c.user.substr(0, 31))));
    EXPECT_TRUE(h->AuthenticateUserPassword(Wide(c.user.substr(0, 32) + "anything after")));
    EXPECT_EQ(ToHex(h->GetEncryptionKey()), ToHex(c.fileKey));
    return;
  }
  FAIL() << "no r3-long case";
}

TEST(CryptParameters, DefaultsAndAlgorithmTypes) {
  CryptParameters p;
  EXPECT_EQ(p.GetRevision(), 4);
  EXPECT_EQ(p.GetPermissions(), -1028);
  EXPECT_TRUE(p.GetEncryptMetadata());
  EXPECT_EQ(p.GetKeyLength(), 0);
  EXPECT_EQ(p.GetCryptAlgorithmType(), CryptParameters::AesBitCount128);
  EXPECT_FALSE(p.HasPassword());
  p.SetOwnerPassword(L"o");
  EXPECT_TRUE(p.HasPassword());

  // The method name matters only at revision 4: AESV2 at revision 3 is still RC4, and V2 at
  // revision 6 is still AES-256. At revision 4 a name other than V2 gives AES-128.
  const struct {
    int revision;
    const char* cfm;
    CryptParameters::CryptAlgorithmType type;
  } table[] = {{2, "", CryptParameters::RC4BitCount40},
               {3, "AESV2", CryptParameters::RC4BitCountFrom40To128},
               {4, "V2", CryptParameters::RC4BitCountFrom40To128},
               {4, "AESV2", CryptParameters::AesBitCount128},
               {4, "Other", CryptParameters::AesBitCount128},
               {5, "", CryptParameters::AesBitCount256},
               {6, "V2", CryptParameters::AesBitCount256StrongHash}};
  for (const auto& row : table) {
    CryptParameters q;
    q.SetRevision(row.revision);
    q.SetCfm(Core::ToByteString(row.cfm));
    EXPECT_EQ(q.GetCryptAlgorithmType(), row.type) << row.revision << row.cfm;
  }
  for (int bad : {0, 1, 7, -1}) {
    CryptParameters q;
    q.SetRevision(bad);
    EXPECT_THROW(q.GetCryptAlgorithmType(), std::logic_error);
    EXPECT_THROW(CreateCryptAlgorithm(q, {}), std::logic_error);
  }
  CryptParameters q;
  q.SetCryptAlgorithmType(CryptParameters::AesBitCount256);
  EXPECT_EQ(q.GetRevision(), 5);
  // A value outside the enumeration is ignored and the revision stays at 5.
  q.SetCryptAlgorithmType(static_cast<CryptParameters::CryptAlgorithmType>(7));
  EXPECT_EQ(q.GetRevision(), 5);
  // Setting the type does not clear the method name, so V2 still wins and a request for AES-128
  // reads back as RC4.
  q.SetCfm(Core::ToByteString("V2"));
  q.SetCryptAlgorithmType(CryptParameters::AesBitCount128);
  EXPECT_EQ(q.GetCryptAlgorithmType(), CryptParameters::RC4BitCountFrom40To128);
}

TEST(CryptAlgorithm, KeyLengthsByClass) {
  // Lengths are in bytes. Zero and negative values fall back to the default of the class, 10 is
  // kept even at revision 2, and 125 is brought down to 16; revision 6 gives 32 even when 125 is
  // asked for.
  const struct {
    int revision;
    const char* cfm;
    int given, expected;
  } table[] = {{2, "", 0, 5},    {3, "", 0, 16},     {4, "V2", 0, 16}, {4, "", 0, 16},  {5, "", 0, 32},
               {6, "", 0, 32},   {3, "", 10, 10},    {2, "", 10, 10},  {3, "", 125, 16}, {4, "", 125, 16},
               {6, "", 125, 32}, {3, "", -3, 16}};
  for (const auto& row : table) {
    CryptParameters p;
    p.SetRevision(row.revision);
    p.SetCfm(Core::ToByteString(row.cfm));
    p.SetKeyLength(row.given);
    EXPECT_EQ(CreateCryptAlgorithm(p, {})->GetCryptParameters().GetKeyLength(), row.expected)
        << row.revision << " " << row.given;
  }
}

TEST(CryptAlgorithm, NewValuesRoundTripForEveryRevision) {
  const ByteString id = FromHex("00112233445566778899aabbccddeeff0011aabb");
  for (int revision = 2; revision <= 6; ++revision) {
    for (const char* cfm : {"", "V2"}) {
      // The second method name changes the cipher only at revision 4, so the other revisions run
      // once.
      if (revision != 4 && *cfm) continue;
      SCOPED_TRACE(std::to_string(revision) + cfm);
      CryptParameters p;
      p.SetRevision(revision);
      p.SetCfm(Core::ToByteString(cfm));
      p.SetPermissions(-3904);
      p.SetUserPassword(L"\u00fcser \u20ac");
      p.SetOwnerPassword(L"owner");
      auto made = CreateCryptAlgorithm(p, id);
      made->ApplyCryptParameters();
      ASSERT_TRUE(made->HasEncryptionKey());
      const ByteString plain = Core::ToByteString("a string of some length, 37 bytes..");
      const ByteString encrypted = EncryptWith(*made, plain, 12, 0);
      EXPECT_NE(encrypted, plain);

      // A reader given only the stored values and the passwords.
      CryptParameters stored = made->GetCryptParameters();
      // The handler keeps its passwords in the parameters, so they are blanked to leave only what
      // a file would store.
      stored.SetUserPassword(L"");
      stored.SetOwnerPassword(L"");
      auto reader = CreateCryptAlgorithm(stored, id);
      EXPECT_FALSE(reader->AuthenticateUserPassword(L"owner"));
      // The owner password comes first and must give the key by itself. The user password is then
      // tried on the same handler and has to arrive at the same key.
      EXPECT_TRUE(reader->AuthenticateOwnerPassword(L"owner"));
      EXPECT_EQ(reader->GetEncryptionKey(), made->GetEncryptionKey());
      ASSERT_TRUE(reader->AuthenticateUserPassword(L"\u00fcser \u20ac"));
      EXPECT_EQ(reader->GetEncryptionKey(), made->GetEncryptionKey());
      EXPECT_EQ(DecryptWith(*reader, encrypted, 12, 0), plain);
      if (revision < 5) {
        EXPECT_NE(DecryptWith(*reader, encrypted, 13, 0), plain);
      }
    }
  }
}

TEST(CryptAlgorithm, RevisionFourMetadataFlagEntersTheKey) {
  const ByteString id = FromHex("0102030405060708090a0b0c0d0e0f10");
  // Returns the file key of a new encryption in which only the named settings vary. The fixed
  // password and identifier make the results comparable.
  auto keyFor = [&](int revision, const char* cfm, bool metadata) {
    CryptParameters p;
    p.SetRevision(revision);
    p.SetCfm(Core::ToByteString(cfm));
    p.SetEncryptMetadata(metadata);
    p.SetUserPassword(L"u");
    auto h = CreateCryptAlgorithm(p, id);
    h->ApplyCryptParameters();
    return h->GetEncryptionKey();
  };
  EXPECT_NE(keyFor(4, "V2", true), keyFor(4, "V2", false));
  EXPECT_NE(keyFor(4, "AESV2", true), keyFor(4, "AESV2", false));
  EXPECT_EQ(keyFor(3, "", true), keyFor(3, "", false));
}

TEST(CryptAlgorithm, RevisionTwoUsesSixteenBytesOfTheIdentifier) {
  const ByteString id20 = FromHex("00112233445566778899aabbccddeeff01020304");
  auto keyFor = [](int revision, const ByteString& id) {
    CryptParameters p;
    p.SetRevision(revision);
    p.SetUserPassword(L"u");
    auto h = CreateCryptAlgorithm(p, id);
    h->ApplyCryptParameters();
    return h->GetEncryptionKey();
  };
  EXPECT_EQ(keyFor(2, id20), keyFor(2, id20.substr(0, 16)));
  // The two identifiers share their first 16 bytes, so only a revision that hashes the whole
  // identifier sees a difference.
  EXPECT_NE(keyFor(3, id20), keyFor(3, id20.substr(0, 16)));
}

TEST(CryptAlgorithm, AesRevisionsCutPasswordsTo127Bytes) {
  // 126 ASCII bytes then a two-byte character: the cut falls inside it, as
  // the byte limit says.
  const std::wstring longPassword = std::wstring(126, L'p') + L"\u00e9" + std::wstring(60, L'q');
  for (int revision : {5, 6}) {
    SCOPED_TRACE(revision);
    CryptParameters p;
    p.SetRevision(revision);
    p.SetUserPassword(longPassword);
    // The extra letter lies beyond the cut, so the owner password is accepted below without it.
    p.SetOwnerPassword(longPassword + L"o");
    auto made = CreateCryptAlgorithm(p, {});
    made->ApplyCryptParameters();
    CryptParameters stored = made->GetCryptParameters();
    stored.SetUserPassword(L"");
    stored.SetOwnerPassword(L"");
    auto reader = CreateCryptAlgorithm(stored, {});
    // 126 ASCII bytes plus C3, the first of the two bytes of the accented letter, make 127.
    EXPECT_EQ(reader->PreparePassword(longPassword).size(), 127u);
    EXPECT_FALSE(reader->AuthenticateUserPassword(std::wstring(126, L'p')));
    // Another continuation after the cut still matches.
    EXPECT_TRUE(reader->AuthenticateUserPassword(std::wstring(126, L'p') + L"\u00e8zzz"));
    EXPECT_TRUE(reader->AuthenticateOwnerPassword(longPassword));
    EXPECT_EQ(reader->GetEncryptionKey(), made->GetEncryptionKey());
  }
}

TEST(CryptAlgorithm, PasswordsAreUtf8OfUtf16Units) {
  EXPECT_EQ(ToHex(PasswordToUtf8(L"A\u00e9\u20ac")), "41c3a9e282ac");
  // A surrogate pair is one character; an unpaired surrogate is kept as U+FFFD.
  EXPECT_EQ(ToHex(PasswordToUtf8(std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)})), "f09f9880");
  // EF BF BD is the UTF-8 form of U+FFFD. The letter after the lone surrogate must not be
  // swallowed as its second half.
  EXPECT_EQ(ToHex(PasswordToUtf8(std::wstring{L'a', wchar_t(0xD800), L'b'})), "61efbfbd62");
}

TEST(CryptAlgorithm, PermissionsValueOfNewAesEncryption) {
  for (bool metadata : {true, false}) {
    CryptParameters p;
    p.SetRevision(6);
    p.SetPermissions(-3904);
    p.SetEncryptMetadata(metadata);
    p.SetUserPassword(L"u");
    auto h = CreateCryptAlgorithm(p, {});
    h->ApplyCryptParameters();
    const ByteString perms = h->GetCryptParameters().GetPermissionsValue();
    ASSERT_EQ(perms.size(), 16u);
    uint8_t plain[16];
    AesAlgorithm aes;
    aes.SetParameters(256, 128);
    // The permissions value is a single block encrypted in ECB mode under the file key, so
    // decrypting it shows the plain layout.
    aes.StartDecryption(h->GetEncryptionKey().data());
    aes.Decrypt(perms.data(), plain, 1, AesAlgorithm::ECB);
    const std::string expectedTail = std::string(metadata ? "T" : "F") + "adbxxxx";
    // -3904 is FFFFF0C0 in 32 bits, stored with the low byte first as c0 f0 ff ff, and the upper
    // four bytes are filled with ff.
    EXPECT_EQ(ToHex(plain, 8), "c0f0ffffffffffff");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain) + 8, 8), expectedTail);
    const ByteString u = h->GetCryptParameters().GetUserValue();
    // 32 bytes of hash followed by two salts of 8 bytes each.
    EXPECT_EQ(u.size(), 48u);
    EXPECT_EQ(h->GetCryptParameters().GetOwnerEValue().size(), 32u);
  }
}

namespace {
// A handler ready for use without authentication, since ApplyCryptParameters derives the key
// itself.
std::shared_ptr<CryptAlgorithm> Unlocked(int revision) {
  CryptParameters p;
  p.SetRevision(revision);
  p.SetUserPassword(L"u");
  auto h = CreateCryptAlgorithm(p, FromHex("0123456789abcdef0123456789abcdef"));
  h->ApplyCryptParameters();
  return h;
}
}  // namespace

TEST(CryptAlgorithm, AesDataLayout) {
  for (int revision : {4, 5, 6}) {
    SCOPED_TRACE(revision);
    auto h = Unlocked(revision);
    Output none;
    h->Encrypt(nullptr, 0, none.data, none.length, 1, 0);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.length, 0);
    for (size_t n : {1u, 15u, 16u, 17u, 100u}) {
      const ByteString plain(n, uint8_t('x'));
      const ByteString a = EncryptWith(*h, plain, 5, 0), b = EncryptWith(*h, plain, 5, 0);
      // A 16-byte initialisation vector plus the data padded by at least one byte: 15 bytes give
      // 32, while 16 bytes need a whole extra block and give 48.
      EXPECT_EQ(a.size(), 16 * (n / 16) + 32);
      EXPECT_NE(a, b);  // fresh initialisation vector each time
      EXPECT_EQ(DecryptWith(*h, a, 5, 0), plain);
      EXPECT_EQ(DecryptWith(*h, b, 5, 0), plain);
    }
    // One block only (the initialisation vector): nothing.
    Output empty;
    const ByteString iv(16, 7);
    h->Decrypt(iv.data(), 16, empty.data, empty.length, 5, 0);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.length, 0);
  }
}

TEST(CryptAlgorithm, AesPaddingIsTakenLeniently) {
  // Hand-made blocks: a padding byte of 16 leaves nothing; 0 keeps the whole
  // block; a value larger than the data leaves nothing, without reading
  // outside the data.
  for (int revision : {4, 6}) {
    auto h = Unlocked(revision);
    // Revision 4 encrypts with a key made for one object, so the 3 and 0 here have to match those
    // passed to DecryptWith. Revision 6 uses the file key itself.
    const ByteString key = revision == 4 ? static_cast<CryptAlgorithmAesBitCount128&>(*h).CreateObjectKey(3, 0)
                                         : h->GetEncryptionKey();
    for (uint8_t pad : {uint8_t(16), uint8_t(0), uint8_t(200), uint8_t(3)}) {
      uint8_t plain[32] = {};
      // Only the second block carries data. The first encrypted block is what the handler takes as
      // the initialisation vector, and since CBC chains on the preceding encrypted block, the
      // second one decrypts to these bytes.
      std::memset(plain + 16, 'k', 16);
      plain[31] = pad;
      uint8_t cipher[32];
      AesAlgorithm aes;
      aes.SetParameters(int(key.size()) * 8, 128);
      aes.StartEncryption(key.data());
      aes.Encrypt(plain, cipher, 2, AesAlgorithm::CBC);
      const ByteString out = DecryptWith(*h, ByteString(cipher, 32), 3, 0);
      // Padding of 3 leaves 13 bytes, 0 leaves 16, 16 leaves none, and 200 exceeds the block and
      // also leaves none.
      const size_t expected = pad > 16 ? 0 : size_t(16 - pad);
      EXPECT_EQ(out.size(), expected) << int(pad);
    }
  }
}

TEST(CryptAlgorithm, DataThatIsNotWholeBlocks) {
  // Revision 4 hands such data back unchanged; revisions 5 and 6 refuse it,
  // also when it is shorter than the initialisation vector.
  auto r4 = Unlocked(4);
  const ByteString twenty(20, uint8_t('z'));
  EXPECT_EQ(DecryptWith(*r4, twenty, 9, 0), twenty);
  for (int revision : {5, 6}) {
    auto h = Unlocked(revision);
    for (size_t n : {20u, 8u, 1u}) {
      const ByteString data(n, uint8_t('z'));
      try {
        DecryptWith(*h, data, 9, 0);
        ADD_FAILURE() << "no exception for " << n << " bytes";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CryptAlgorithmAesBitCount256::Decrypt inputDataSize % 16 != 0");
      }
    }
  }
}

TEST(CryptAlgorithm, LockedHandlerNeverPassesDataOn) {
  for (int revision = 2; revision <= 6; ++revision) {
    CryptParameters p = Unlocked(revision)->GetCryptParameters();
    // The stored values stay valid, but without the password the new handler has no key.
    p.SetUserPassword(L"");
    auto locked = CreateCryptAlgorithm(p, FromHex("0123456789abcdef0123456789abcdef"));
    // Two whole blocks, so the exception cannot come from the check on partial blocks.
    const ByteString data(32, uint8_t('d'));
    EXPECT_THROW(DecryptWith(*locked, data, 1, 0), std::logic_error) << revision;
    EXPECT_THROW(EncryptWith(*locked, data, 1, 0), std::logic_error) << revision;
  }
}

TEST(CryptAlgorithm, ShortAesValuesFailTheCheck) {
  for (int revision : {5, 6}) {
    CryptParameters p = Unlocked(revision)->GetCryptParameters();
    p.SetUserPassword(L"");
    // Cutting /U from 48 to 40 bytes removes the second salt, and cutting /O to 32 removes both.
    // The check must answer false even for the right password, without reading past the end.
    p.SetUserValue(p.GetUserValue().substr(0, 40));
    p.SetOwnerValue(p.GetOwnerValue().substr(0, 32));
    auto h = CreateCryptAlgorithm(p, {});
    EXPECT_FALSE(h->AuthenticateUserPassword(L"u"));
    EXPECT_FALSE(h->AuthenticateOwnerPassword(L""));
  }
}

TEST(CryptAlgorithm, StrongHashMatchesAnIndependentComputation) {
  // Algorithm 2.B written out plainly with Crypto++ alone.
  auto reference = [](const ByteString& pw, const ByteString& salt, const ByteString& udata) {
    ByteString k(32, 0);
    {
      CryptoPP::SHA256 sha;
      ByteString in = pw + salt + udata;
      sha.CalculateDigest(k.data(), in.data(), in.size());
    }
    for (unsigned round = 0;; ++round) {
      ByteString k1;
      for (int i = 0; i < 64; ++i) k1 += pw + k + udata;
      ByteString e(k1.size(), 0);
      // The first 16 bytes of k are the AES key and the next 16 the initialisation vector, so k
      // may never be shorter than 32.
      CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption aes(k.data(), 16, k.data() + 16);
      aes.ProcessData(e.data(), k1.data(), k1.size());
      unsigned sum = 0;
      // The standard takes the first 16 bytes as one large number modulo 3. As 256 leaves
      // remainder 1 when divided by 3, the sum of the bytes has the same remainder.
      for (int i = 0; i < 16; ++i) sum += e[i];
      if (sum % 3 == 0) { k.assign(32, 0); CryptoPP::SHA256().CalculateDigest(k.data(), e.data(), e.size()); }
      if (sum % 3 == 1) { k.assign(48, 0); CryptoPP::SHA384().CalculateDigest(k.data(), e.data(), e.size()); }
      if (sum % 3 == 2) { k.assign(64, 0); CryptoPP::SHA512().CalculateDigest(k.data(), e.data(), e.size()); }
      // At least 64 rounds run. After the 64th the last byte must be at most 32, after the 65th at
      // most 33, and so on. The round test comes first, so the unsigned subtraction cannot wrap.
      if (round + 1 >= 64 && e.back() <= round + 1 - 32) break;
    }
    return k.substr(0, 32);
  };
  const ByteString salt = FromHex("0102030405060708");
  // 48 bytes is the length of /U, which enters the hash when an owner password is checked; the
  // null pointer below covers the user password.
  const ByteString udata(48, 0x5a);
  for (const ByteString& pw : {ByteString(), Core::ToByteString("pw"), ByteString(127, 'x')}) {
    EXPECT_EQ(ToHex(CryptAlgorithmAesBitCount256StrongHash::_StrongHash(pw, salt.data(), nullptr)),
              ToHex(reference(pw, salt, {})));
    EXPECT_EQ(ToHex(CryptAlgorithmAesBitCount256StrongHash::_StrongHash(pw, salt.data(), &udata)),
              ToHex(reference(pw, salt, udata)));
  }
}
