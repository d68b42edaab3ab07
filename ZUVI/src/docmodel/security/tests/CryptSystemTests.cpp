/*
 * Exercises CryptSystem, the layer that turns a PDF's /Encrypt dictionary and file identifier into
 * string and stream decryption, and that carries new encryption through a save. The fixture tests
 * rebuild an /Encrypt dictionary from a FixtureCase, hand it to a CryptSystem with the identifier,
 * authenticate, and then compare decrypted objects with known plain bytes. The saving tests go the
 * other way: SetCryptParameters makes a pending handler, Encrypt and Save use it, and
 * UpdateCryptAlgorithms makes it current. TestStream and TestSaveTarget stand in for the
 * document's streams and object table, so results can be inspected in memory. The last test drives
 * _CryptFilter directly through a DecodeStream.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>

#include "FixtureCases.h"
#include "filters/bytestreams/ByteStreams.h"
#include "io/OutputBuffer.h"
#include "file/PDFFile.h"
#include "security/CryptAlgorithmFactory.h"
#include "security/CryptFilter.h"
#include "security/CryptSystem.h"

using namespace securitytest;
using Core::ByteString;

namespace {

// An in-memory stream that owns its bytes and records the last state CryptSystem gave it. The
// optional type becomes the /Type entry, which decides whether the stream counts as metadata.
class TestStream : public Core::CryptStream {
 public:
  TestStream(const ByteString& data, unsigned number, unsigned short generation, const char* type = nullptr)
      : number_(number), generation_(generation) {
    // The default member initialisers have already run here, so the delete[] in SetBuffer meets a
    // null pointer on this first call.
    SetBuffer(Copy(data), int(data.size()));
    if (type) dict_.Put("Type", Core::PDFObjectName(type));
  }
  ~TestStream() override { delete[] buffer_; }

  char* GetBuffer() const override { return buffer_; }
  int GetBufferLength() const override { return length_; }
  // Takes ownership of b, which must come from new char[] or be null, because both this method and
  // the destructor release it with delete[]. Passing the pointer already held would leave buffer_
  // dangling.
  void SetBuffer(char* b, int n) override {
    delete[] buffer_;
    buffer_ = b;
    length_ = n;
  }
  void SetBufferState(Core::CryptBufferState s) override { state_ = s; }
  unsigned GetObjNum() const override { return number_; }
  unsigned short GetGenNum() const override { return generation_; }
  const Core::PDFObjectDict* GetDict() const override { return &dict_; }

  bool Save(Core::OutputBuffer*, bool, long long*) const override { return true; }
  // The copy gets its own bytes and the same number and generation, but not the /Type entry or the
  // recorded state.
  PDFObject* Clone() const override { return new TestStream(Bytes(), number_, generation_); }
  bool IsEqual(const PDFObject* o) const override { return o == this; }

  ByteString Bytes() const { return buffer_ ? ByteString(reinterpret_cast<uint8_t*>(buffer_), size_t(length_)) : ByteString(); }
  // Starts at 1, the value the tests also expect after Encrypt; after Decrypt they expect 2, even
  // when the bytes did not change.
  int state_ = 1;

 private:
  // Empty data becomes a null buffer rather than a zero-length allocation, and Bytes() maps null
  // back to an empty string.
  static char* Copy(const ByteString& d) {
    if (d.empty()) return nullptr;
    char* p = new char[d.size()];
    std::memcpy(p, d.data(), d.size());
    return p;
  }
  char* buffer_ = nullptr;
  int length_ = 0;
  unsigned number_;
  unsigned short generation_;
  Core::PDFObjectDict dict_;
};

// A string that reports itself as a signature placeholder. Encrypt has to leave such an object
// alone, since the signature is filled in later and must stay readable without the file key.
class SignaturePlaceholder : public Core::PDFObjectHexString {
 public:
  using PDFObjectHexString::PDFObjectHexString;
  bool IsSignatureCheat() const override { return true; }
};

class ByteRangePlaceholder : public Core::PDFObjectArray {
 public:
  bool IsSignatureCheat() const override { return true; }
};

// Receives what CryptSystem::Save produces: the trailer entry, the added object and the
// cross-reference record, each kept in a public member for the tests to read.
class TestSaveTarget : public Core::CryptSaveTarget {
 public:
  Core::PDFObjectDict& GetTrailer() override { return trailer; }
  void DeleteObject(unsigned number) override { objects.erase(number); }
  Core::PDFObjectReference AddObject(std::shared_ptr<Core::PDFObject> o) override {
    // The object is stored under the current number before next advances, so the reference
    // returned names the same slot: the first object is 20, the second 21.
    objects[next] = std::move(o);
    return Core::PDFObjectReference(next++, 0);
  }
  void RecordXrefEntry(unsigned number, long long offset, unsigned short generation) override {
    xref[number] = {offset, generation};
  }
  // The dictionary the trailer's /Encrypt refers to.
  const Core::PDFObjectDict* Encrypt() const {
    // Follows the trailer's reference into objects and gives null when the entry is absent, is not
    // a reference, or points at no stored object. The cast at the end relies on the referenced
    // object being a dictionary.
    const auto* ref = trailer.Find("Encrypt");
    if (!ref || ref->GetType() != Core::PDF_Obj_Reference) return nullptr;
    auto it = objects.find(static_cast<const Core::PDFObjectReference*>(ref)->GetNumber());
    return it == objects.end() ? nullptr : static_cast<const Core::PDFObjectDict*>(it->second.get());
  }

  Core::PDFObjectDict trailer;
  std::map<unsigned, std::shared_ptr<Core::PDFObject>> objects;
  std::map<unsigned, std::pair<long long, unsigned short>> xref;
  // Above the number 5 that a test fills by hand, so an added object cannot overwrite that one.
  unsigned next = 20;
};

// A missing key or a value of another type gives -999 instead of a crash, so the comparison in the
// calling test fails and prints the odd number.
long long IntOf(const Core::PDFObjectDict& d, const char* key) {
  const auto* v = d.Find(key);
  return v && v->GetType() == Core::PDF_Obj_Int ? static_cast<const Core::PDFObjectInt*>(v)->GetInt() : -999;
}

std::string NameOf(const Core::PDFObjectDict& d, const char* key) {
  const auto* v = d.Find(key);
  return v && v->GetType() == Core::PDF_Obj_Name ? static_cast<const Core::PDFObjectName*>(v)->GetName() : "";
}

// The /Encrypt dictionary of a fixture file, as its trailer holds it.
std::unique_ptr<Core::PDFObjectDict> EncryptDictOf(const FixtureCase& c) {
  auto d = std::make_unique<Core::PDFObjectDict>();
  d->Put("Filter", Core::PDFObjectName("Standard"));
  // /U goes in as a hex string and /O as a literal one, so both string kinds have to be accepted
  // as password values.
  d->Put("U", Core::PDFObjectHexString(c.u));
  d->Put("O", Core::PDFObjectLiteral(c.o));
  d->Put("R", Core::PDFObjectInt(c.revision));
  d->Put("P", Core::PDFObjectInt(c.permissions));
  d->Put("V", Core::PDFObjectInt(c.v));
  d->Put("Length", Core::PDFObjectInt(c.lengthBits));
  // The wrapped keys and the encrypted permissions belong to the AES-256 revisions. For those,
  // leaving out /Perms alone makes the constructor refuse the dictionary.
  if (c.revision >= 5) {
    d->Put("UE", Core::PDFObjectHexString(c.ue));
    d->Put("OE", Core::PDFObjectHexString(c.oe));
    d->Put("Perms", Core::PDFObjectHexString(c.perms));
  }
  // Written only when false, because an absent entry means true in PDF.
  if (!c.encryptMetadata) d->Put("EncryptMetadata", Core::PDFObjectBool(false));
  // Without a crypt filter method no /CF is written at all, as in files whose revision alone
  // settles the cipher.
  if (!c.cfm.empty()) {
    Core::PDFObjectDict std, cf;
    std.Put("CFM", Core::PDFObjectName(c.cfm));
    cf.Put("StdCF", std);
    d->Put("CF", cf);
  }
  return d;
}

// Both entries hold the same bytes, as in a file that was never updated, so the result does not
// depend on which of the two is read.
std::unique_ptr<Core::PDFObjectArray> IdOf(const ByteString& first) {
  auto a = std::make_unique<Core::PDFObjectArray>();
  a->Add(Core::PDFObjectHexString(first));
  a->Add(Core::PDFObjectHexString(first));
  return a;
}

// Reads until a request returns 0, so a short read in the middle is simply appended and does not
// end the loop.
ByteString ReadAll(Core::InputStream& s, uint64_t chunk = 4096) {
  ByteString out;
  std::vector<uint8_t> buf(chunk);
  for (uint64_t n; (n = s.Read(buf.data(), chunk)) > 0;) out.append(buf.data(), n);
  return out;
}

// Takes the lazy route to the plain bytes: the filter decrypts while the stream is read, where
// CryptSystem::Decrypt replaces a whole buffer at once.
ByteString ThroughFilter(const std::shared_ptr<Core::DecodeFilter>& f, const ByteString& stored) {
  Core::DecodeStream s(std::make_shared<Core::MemoryInputStream>(stored), f);
  return ReadAll(s);
}

class CryptSystemFiles : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running. Without the check, the loops over cases
  // would pass without testing anything.
  void SetUp() override { cases = LoadFixtureCases(); ASSERT_FALSE(cases.empty()); }
  std::vector<FixtureCase> cases;
  Core::PDFFile file;
};

}  // namespace

TEST(CryptSystem, FileWithoutEncryption) {
  Core::PDFFile file;
  Core::PDFObjectDict eff;
  // /EFF on its own does not make a file encrypted: this dictionary has to behave exactly like a
  // null one.
  eff.Put("EFF", Core::PDFObjectName("StdCF"));
  // The two typed pointers let the braced list in the loop deduce one element type; a bare nullptr
  // next to &eff would not compile.
  const Core::PDFObjectDict* noEncrypt = nullptr;
  const Core::PDFObjectDict* withEff = &eff;
  for (const Core::PDFObjectDict* encrypt : {noEncrypt, withEff}) {
    CryptSystem cs(encrypt, nullptr, file);
    EXPECT_FALSE(cs.IsSecured());
    // With nothing to unlock, any password succeeds for either role.
    EXPECT_TRUE(cs.AuthenticateUserPassword(L"x"));
    EXPECT_TRUE(cs.AuthenticateOwnerPassword(L"y"));
    // Revision 4 and permissions -1028 are the values of a default-constructed CryptParameters.
    EXPECT_EQ(cs.GetCryptParameters().GetRevision(), 4);
    EXPECT_EQ(cs.GetCryptParameters().GetPermissions(), -1028);
    TestStream s(Core::ToByteString("plain"), 4, 0);
    cs.Decrypt(s, 4, 0);
    // The stream is marked as decrypted although its bytes stay the same.
    EXPECT_EQ(s.state_, 2);
    EXPECT_EQ(ToStdString(s.Bytes()), "plain");
    EXPECT_EQ(cs.MakeDecryptFilter(4, 0), nullptr);
    Core::PDFObjectLiteral str(std::string("keep"));
    cs.Encrypt(str, 4, 0);
    EXPECT_EQ(str.GetAsciiString(), "keep");
  }
}

TEST_F(CryptSystemFiles, BadDictionariesAreRefused) {
  const FixtureCase* r3 = nullptr;
  const FixtureCase* r6 = nullptr;
  for (const auto& c : cases) {
    if (c.name == "r3-user") r3 = &c;
    if (c.name == "r6-user") r6 = &c;
  }
  ASSERT_TRUE(r3 && r6);
  auto id = IdOf(r3->id);
  // Refusal has to come from the constructor itself. The message is compared too, because a
  // damaged structure and an unknown revision both arrive as std::logic_error; an exception of
  // another type would escape and fail the test.
  auto expectThrow = [&](const Core::PDFObjectDict& d, const char* message) {
    try {
      CryptSystem cs(&d, id.get(), file);
      ADD_FAILURE() << "accepted; expected " << message;
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), message);
    }
  };
  const char* wrong = "Wrong encryption dictionary structure";
  {
    auto d = EncryptDictOf(*r3);
    // 31 bytes is one short of the 32-byte /U of revision 3.
    d->Put("U", Core::PDFObjectLiteral(r3->u.substr(0, 31)));
    expectThrow(*d, wrong);
  }
  {
    auto d = EncryptDictOf(*r3);
    d->Put("O", Core::PDFObjectInt(5));
    expectThrow(*d, wrong);
  }
  {
    auto d = EncryptDictOf(*r3);
    // A real number is refused for /P even though its value is whole.
    d->Put("P", Core::PDFObjectReal(-4.0f));
    expectThrow(*d, wrong);
  }
  {
    auto d = EncryptDictOf(*r3);
    // Remove hands the detached object to the caller, who has to delete it.
    delete d->Remove("R");
    expectThrow(*d, wrong);
  }
  {
    auto d = EncryptDictOf(*r6);
    delete d->Remove("Perms");
    expectThrow(*d, wrong);
  }
  {
    auto d = EncryptDictOf(*r6);
    // Every entry is present and well formed here, so the failure is about the revision and
    // carries the other message.
    d->Put("R", Core::PDFObjectInt(7));
    expectThrow(*d, "Unsupported CryptAlgorithm type");
  }
  {
    auto d = EncryptDictOf(*r3);
    d->Put("R", Core::PDFObjectInt(1));
    expectThrow(*d, "Unsupported CryptAlgorithm type");
  }
  {
    // Only the filter named StdCF is read: another name leaves the method
    // unset, which revision 4 reads as AES-128.
    auto d = EncryptDictOf(*r3);
    d->Put("R", Core::PDFObjectInt(4));
    Core::PDFObjectDict other, cf;
    other.Put("CFM", Core::PDFObjectName("V2"));
    cf.Put("MyFilter", other);
    d->Put("CF", cf);
    CryptSystem cs(d.get(), id.get(), file);
    EXPECT_EQ(cs.GetCryptParameters().GetCryptAlgorithmType(), CryptParameters::AesBitCount128);
  }
  // An absurd /Length is brought into the handler's range; the file still opens.
  auto d = EncryptDictOf(*r3);
  // 1000 bits is 125 bytes, which a revision 3 handler brings down to 16. Decrypting the title
  // afterwards shows that the key itself is right, not only the password check.
  d->Put("Length", Core::PDFObjectInt(1000));
  CryptSystem cs(d.get(), id.get(), file);
  EXPECT_TRUE(cs.AuthenticateUserPassword(Wide(r3->user)));
  Core::PDFObjectHexString title(r3->title.stored);
  cs.Decrypt(title, int(r3->title.number), r3->title.generation);
  EXPECT_EQ(title.GetAsciiString(), "Secret title");
}

TEST_F(CryptSystemFiles, ObjectsOfQpdfFilesDecrypt) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = EncryptDictOf(c);
    auto id = IdOf(c.id);
    CryptSystem cs(d.get(), id.get(), file);
    ASSERT_TRUE(cs.IsSecured());
    // Permissions are reported before any password, never enforced.
    EXPECT_EQ(cs.GetCryptParameters().GetPermissions(), c.permissions);
    if (!c.user.empty()) {
      EXPECT_FALSE(cs.AuthenticateUserPassword(L"wrong"));
    }
    // Follows the rejected try on the same object, so a wrong password must not spoil a later
    // right one.
    ASSERT_TRUE(cs.AuthenticateUserPassword(Wide(c.user)));

    Core::PDFObjectHexString title(c.title.stored);
    cs.Decrypt(title, int(c.title.number), c.title.generation);
    EXPECT_EQ(title.GetAsciiString(), "Secret title");

    // The object number and generation given here are what GetObjNum and GetGenNum report, which
    // is why the zeros passed below do no harm. A string carries no number, and number 0 leaves it
    // untouched.
    TestStream content(c.content.stored, c.content.number, c.content.generation);
    cs.Decrypt(content, 0, 0);  // a stream uses its own number
    EXPECT_EQ(content.state_, 2);
    EXPECT_EQ(ToHex(content.Bytes()), ToHex(c.content.plain));
    // The filter must give the same bytes as the in-place Decrypt above, starting again from the
    // stored data.
    EXPECT_EQ(ToHex(ThroughFilter(cs.MakeDecryptFilter(c.content.number, c.content.generation), c.content.stored)),
              ToHex(c.content.plain));

    // The metadata stream, in the clear when the file says so.
    TestStream metadata(c.metadata.stored, c.metadata.number, c.metadata.generation, "Metadata");
    // For a file with clear metadata the stored and plain bytes are equal, so decrypting them here
    // would break the comparison.
    cs.Decrypt(metadata, int(c.metadata.number), c.metadata.generation);
    EXPECT_EQ(ToHex(metadata.Bytes()), ToHex(c.metadata.plain));
    Core::PDFObjectDict metaDict;
    metaDict.Put("Type", Core::PDFObjectName("Metadata"));
    auto filter = cs.MakeDecryptFilter(c.metadata.number, c.metadata.generation, &metaDict);
    // No filter is made exactly when the metadata is clear: encryptMetadata false makes the right
    // side true, so filter must be null.
    EXPECT_EQ(filter == nullptr, !c.encryptMetadata);
    if (filter) {
      EXPECT_EQ(ToHex(ThroughFilter(filter, c.metadata.stored)), ToHex(c.metadata.plain));
    }
  }
}

TEST_F(CryptSystemFiles, PasswordRules) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = EncryptDictOf(c);
    auto id = IdOf(c.id);
    {
      // The owner password alone unlocks the file at every revision.
      CryptSystem cs(d.get(), id.get(), file);
      // Tried first, while the object is still locked; once a password has been accepted, later
      // tries succeed whatever they contain.
      EXPECT_FALSE(cs.AuthenticateOwnerPassword(L"wrong owner"));
      EXPECT_TRUE(cs.AuthenticateOwnerPassword(Wide(c.owner)));
      // Stored now: an empty try succeeds through it.
      EXPECT_TRUE(cs.AuthenticateOwnerPassword(L""));
      // No user password has been given to this object, so a correct title shows that the owner
      // password produced the file key.
      Core::PDFObjectHexString title(c.title.stored);
      cs.Decrypt(title, int(c.title.number), c.title.generation);
      EXPECT_EQ(ToStdString(title.GetByteString()), "Secret title");
      TestStream content(c.content.stored, c.content.number, c.content.generation);
      cs.Decrypt(content, int(c.content.number), c.content.generation);
      EXPECT_EQ(ToHex(content.Bytes()), ToHex(c.content.plain));
    }
    // A fresh object is needed, since the one in the block above is already unlocked and would
    // accept any password.
    CryptSystem cs(d.get(), id.get(), file);
    EXPECT_TRUE(cs.AuthenticateUserPassword(Wide(c.user)));
    // Unlocked stays unlocked.
    EXPECT_TRUE(cs.AuthenticateUserPassword(L"anything"));
  }
}

namespace {
// A file encrypted anew and saved: its handler is current and unlocked.
std::unique_ptr<CryptSystem> EncryptedAnew(Core::PDFFile& file, int revision) {
  // Starts from no encryption. SetCryptParameters only prepares a pending handler, and without
  // UpdateCryptAlgorithms IsSecured() would still be false.
  auto cs = std::make_unique<CryptSystem>(nullptr, nullptr, file);
  CryptParameters p;
  p.SetRevision(revision);
  p.SetUserPassword(L"u");
  cs->SetCryptParameters(p);
  cs->UpdateCryptAlgorithms();
  return cs;
}
}  // namespace

TEST(CryptSystem, ObjectKindsAndNumbers) {
  Core::PDFFile file;
  auto system = EncryptedAnew(file, 3);
  CryptSystem& cs = *system;
  ASSERT_TRUE(cs.IsSecured());

  Core::PDFObjectLiteral s(std::string("text"));
  cs.Encrypt(s, 7, 0);
  const ByteString encrypted = s.GetByteString();
  EXPECT_NE(ToStdString(encrypted), "text");
  cs.Decrypt(s, 0, 0);  // number 0: left alone
  EXPECT_EQ(s.GetByteString(), encrypted);
  cs.Decrypt(s, 7, 0);
  EXPECT_EQ(s.GetAsciiString(), "text");

  Core::PDFObjectInt i(5);
  try {
    cs.Decrypt(i, 5, 0);
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "CryptSystem::Decrypt wrong object type");
  }
  // The same integer threw under number 5. Number 0 returns before the object type is looked at,
  // so nothing is thrown.
  cs.Decrypt(i, 0, 0);
  try {
    cs.Encrypt(i, 5, 0);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    // Encrypt reports a wrong type as runtime_error and Decrypt as logic_error. The two are
    // unrelated branches of std::exception, so a handler for one does not catch the other.
    EXPECT_STREQ(e.what(), "Wrong object for encrypt");
  }
  // Eight zero bytes keep room for a signature and have to come out unchanged.
  SignaturePlaceholder contents(std::string(8, '\0'));
  cs.Encrypt(contents, 9, 0);
  EXPECT_EQ(contents.GetByteString(), ByteString(8, 0));
  ByteRangePlaceholder byteRange;
  byteRange.Add(Core::PDFObjectInt(0));
  cs.Encrypt(byteRange, 9, 0);
  EXPECT_EQ(byteRange.Count(), 1u);
  // An ordinary array is refused, which shows that IsSignatureCheat, not the array type, let the
  // byte range through.
  Core::PDFObjectArray plainArray;
  EXPECT_THROW(cs.Encrypt(plainArray, 9, 0), std::runtime_error);
  Core::PDFObjectLiteral empty(std::string(""));
  cs.Encrypt(empty, 9, 0);
  EXPECT_TRUE(empty.GetValue().empty());

  // A revision no handler has is refused; what was set before stays.
  CryptParameters bad;
  bad.SetRevision(7);
  bad.SetUserPassword(L"x");
  // The throw has to come before anything is replaced: the revision read back is still the 3 set
  // by EncryptedAnew.
  EXPECT_THROW(cs.SetCryptParameters(bad), std::logic_error);
  EXPECT_EQ(cs.GetCryptParameters().GetRevision(), 3);
}

TEST(CryptSystem, AesStreamsThatAreNotWholeBlocks) {
  Core::PDFFile file;
  auto system = EncryptedAnew(file, 6);
  CryptSystem& cs = *system;
  // 20 is not a multiple of the 16-byte AES block. Three outcomes are fixed for such data at
  // revision 6: a stream ends up empty and marked decrypted, while a string and a filter both
  // throw.
  TestStream odd(ByteString(20, 'q'), 3, 0);
  cs.Decrypt(odd, 3, 0);
  EXPECT_EQ(odd.GetBufferLength(), 0);
  EXPECT_EQ(odd.state_, 2);
  Core::PDFObjectHexString shortString(ByteString(8, 'q'));
  EXPECT_THROW(cs.Decrypt(shortString, 3, 0), std::runtime_error);
  EXPECT_THROW(ThroughFilter(cs.MakeDecryptFilter(3, 0), ByteString(20, 'q')), std::runtime_error);
}

TEST(CryptSystem, NewEncryptionIsSavedForEveryType) {
  const ByteString idBytes = FromHex("a1a2a3a4a5a6a7a8a9aaabacadaeafb0");
  // The last three columns are what the saved dictionary must hold. Revision 3 is set up without a
  // method yet is written with V2, while revision 2 gets no crypt filter, shown by the empty
  // method.
  const struct {
    int revision;
    const char* cfm;
    int v, lengthBits;
    const char* method;
  } table[] = {{2, "", 1, 40, ""},          {3, "", 2, 128, "V2"},       {4, "V2", 4, 128, "V2"},
               {4, "AESV2", 4, 128, "AESV2"}, {5, "", 5, 256, "AESV3"}, {6, "", 5, 256, "AESV3"}};
  for (const auto& row : table) {
    SCOPED_TRACE(std::to_string(row.revision) + row.cfm);
    Core::PDFFile file;
    auto id = IdOf(idBytes);
    CryptSystem cs(nullptr, id.get(), file);
    CryptParameters p;
    p.SetRevision(row.revision);
    p.SetCfm(Core::ToByteString(row.cfm));
    p.SetPermissions(-44);
    p.SetUserPassword(L"user");
    p.SetOwnerPassword(L"owner");
    cs.SetCryptParameters(p);
    EXPECT_FALSE(cs.IsSecured());  // pending until the save completes
    EXPECT_EQ(cs.GetCryptParameters().GetRevision(), row.revision);

    Core::PDFObjectLiteral s(std::string("Secret title"));
    // Encrypt already works with the pending handler although IsSecured() is false; the reader
    // further down proves it by decrypting this string.
    cs.Encrypt(s, 7, 0);
    TestStream stream(Core::ToByteString("stream data"), 8, 0);
    cs.Encrypt(stream, 8, 0);
    EXPECT_EQ(stream.state_, 1);
    EXPECT_NE(ToStdString(stream.Bytes()), "stream data");

    TestSaveTarget target;
    Core::CMemory_Output_Buffer out;
    // The nine header bytes keep the object away from offset 0, so the check below can step back
    // one byte to the newline. An object written straight after them has its newline at 9 and
    // starts at 10.
    out.Save("%PDF-1.7\n");
    cs.Save(out, target);
    const Core::PDFObjectDict* saved = target.Encrypt();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(NameOf(*saved, "Filter"), "Standard");
    EXPECT_EQ(IntOf(*saved, "R"), row.revision);
    EXPECT_EQ(IntOf(*saved, "V"), row.v);
    EXPECT_EQ(IntOf(*saved, "Length"), row.lengthBits);
    EXPECT_EQ(IntOf(*saved, "P"), -44);
    const auto* cf = saved->Find("CF");
    if (*row.method) {
      ASSERT_TRUE(cf && cf->GetType() == Core::PDF_Obj_Dict);
      const auto* stdcf = static_cast<const Core::PDFObjectDict*>(cf)->Find("StdCF");
      ASSERT_TRUE(stdcf && stdcf->GetType() == Core::PDF_Obj_Dict);
      const auto& f = *static_cast<const Core::PDFObjectDict*>(stdcf);
      EXPECT_EQ(NameOf(f, "CFM"), row.method);
      // The crypt filter's /Length counts bytes while the one in the main dictionary counts bits:
      // 128 there is 16 here.
      EXPECT_EQ(IntOf(f, "Length"), row.lengthBits / 8);
      EXPECT_EQ(NameOf(f, "AuthEvent"), "DocOpen");
      EXPECT_EQ(NameOf(*saved, "StmF"), "StdCF");
      EXPECT_EQ(NameOf(*saved, "StrF"), "StdCF");
    } else {
      EXPECT_EQ(cf, nullptr);
    }
    EXPECT_EQ(saved->Find("UE") != nullptr, row.revision >= 5);
    // Written at the recorded offset, after one newline.
    const std::string text = out.String();
    ASSERT_EQ(target.xref.size(), 1u);
    const auto [number, entry] = *target.xref.begin();
    // For object 20 this is a newline followed by "20 0 obj", compared from one byte before the
    // recorded offset.
    const std::string head = "\n" + std::to_string(number) + " 0 obj";
    EXPECT_EQ(text.substr(size_t(entry.first) - 1, head.size()), head);

    // A reader of the saved dictionary opens it with the user password.
    CryptSystem reader(saved, id.get(), file);
    // Has to run before the successful tries, because an unlocked CryptSystem accepts any user
    // password.
    EXPECT_FALSE(reader.AuthenticateUserPassword(L"owner"));
    EXPECT_TRUE(reader.AuthenticateOwnerPassword(L"owner"));
    ASSERT_TRUE(reader.AuthenticateUserPassword(L"user"));
    // The string was encrypted before Save ran, so Save must write the values of the very handler
    // that Encrypt used. A new key made during the save would leave objects already written
    // unreadable.
    reader.Decrypt(s, 7, 0);
    EXPECT_EQ(s.GetAsciiString(), "Secret title");
    reader.Decrypt(stream, 8, 0);
    EXPECT_EQ(ToStdString(stream.Bytes()), "stream data");

    cs.UpdateCryptAlgorithms();
    EXPECT_TRUE(cs.IsSecured());
  }
}

TEST_F(CryptSystemFiles, SavingWithoutChangesAndRemovingEncryption) {
  const FixtureCase* c = nullptr;
  for (const auto& x : cases)
    if (x.name == "r4aes-user") c = &x;
  ASSERT_TRUE(c);
  auto d = EncryptDictOf(*c);
  auto id = IdOf(c->id);
  CryptSystem cs(d.get(), id.get(), file);
  ASSERT_TRUE(cs.AuthenticateUserPassword(Wide(c->user)));
  // Made while the file is still encrypted and used at the very end, after the encryption is gone.
  auto filter = cs.MakeDecryptFilter(c->content.number, c->content.generation);

  // Unchanged: a new /Encrypt object with the same values replaces the old.
  TestSaveTarget target;
  // Object 5 plays the /Encrypt object of the opened file. Save must delete it and point the
  // trailer at its replacement.
  target.objects[5] = std::shared_ptr<Core::PDFObject>(d->Clone());
  target.trailer.Put("Encrypt", Core::PDFObjectReference(5, 0));
  Core::CMemory_Output_Buffer out;
  cs.Save(out, target);
  EXPECT_EQ(target.objects.count(5), 0u);
  const Core::PDFObjectDict* saved = target.Encrypt();
  ASSERT_NE(saved, nullptr);
  // The bytes are compared through the common string base class, so it does not matter whether
  // each side is a hex or a literal string.
  for (const char* key : {"U", "O"})
    EXPECT_EQ(ToHex(static_cast<const Core::PDFObjectString*>(saved->Find(key))->GetByteString()),
              ToHex(static_cast<const Core::PDFObjectString*>(d->Find(key))->GetByteString()));
  EXPECT_EQ(IntOf(*saved, "P"), c->permissions);

  // No passwords: the save goes out unencrypted, and /Encrypt is dropped.
  cs.SetCryptParameters(CryptParameters());
  Core::PDFObjectLiteral s(std::string("plain"));
  cs.Encrypt(s, 3, 0);
  EXPECT_EQ(s.GetAsciiString(), "plain");
  cs.Save(out, target);
  EXPECT_EQ(target.trailer.Find("Encrypt"), nullptr);
  cs.UpdateCryptAlgorithms();
  EXPECT_FALSE(cs.IsSecured());
  EXPECT_EQ(cs.MakeDecryptFilter(1, 0), nullptr);
  // A filter made before still holds the handler it was made with.
  EXPECT_EQ(ToHex(ThroughFilter(filter, c->content.stored)), ToHex(c->content.plain));

  // Refers to an object that is not in the target, so only the trailer entry can be removed; it
  // has to go all the same.
  target.trailer.Put("Encrypt", Core::PDFObjectReference(9, 0));
  cs.RemoveEncryption(target);
  EXPECT_EQ(target.trailer.Find("Encrypt"), nullptr);
}

TEST(CryptSystem, ClearMetadataStaysClearOnSaving) {
  Core::PDFFile file;
  for (bool encryptMetadata : {true, false}) {
    CryptSystem cs(nullptr, nullptr, file);
    CryptParameters p;
    p.SetRevision(6);
    p.SetEncryptMetadata(encryptMetadata);
    p.SetUserPassword(L"u");
    cs.SetCryptParameters(p);
    // Both streams carry the same bytes and differ in /Type and number, and only the Metadata one
    // may stay clear when the flag is off.
    TestStream meta(Core::ToByteString("<x:xmpmeta/>"), 6, 0, "Metadata");
    TestStream other(Core::ToByteString("<x:xmpmeta/>"), 7, 0, "XObject");
    cs.Encrypt(meta, 6, 0);
    cs.Encrypt(other, 7, 0);
    EXPECT_EQ(ToStdString(meta.Bytes()) == "<x:xmpmeta/>", !encryptMetadata);
    EXPECT_NE(ToStdString(other.Bytes()), "<x:xmpmeta/>");
    EXPECT_EQ(meta.state_, 1);
  }
}

TEST(CryptFilter, ReadsInRequestsAndEmptySource) {
  CryptParameters p;
  p.SetRevision(4);
  p.SetUserPassword(L"u");
  auto handler = CreateCryptAlgorithm(p, FromHex("00112233445566778899aabbccddeeff"));
  handler->ApplyCryptParameters();
  const ByteString plain(1000, 'r');
  uint8_t* enc = nullptr;
  int encLength = 0;
  // Encrypt allocates the result with new[] and leaves it to the caller. 1000 bytes become 1024:
  // 16 for the initialisation vector, then the data padded to 1008.
  handler->Encrypt(plain.data(), int(plain.size()), enc, encLength, 11, 0);
  const ByteString stored(enc, size_t(encLength));
  delete[] enc;

  Core::DecodeStream s(std::make_shared<Core::MemoryInputStream>(stored), std::make_shared<_CryptFilter>(handler, 11, 0));
  uint8_t buf[300];
  std::vector<uint64_t> reads;
  // The requests do not line up with AES blocks. 1000 bytes come out as three full reads of 300,
  // one of 100, and then 0 for the end.
  for (int k = 0; k < 5; ++k) reads.push_back(s.Read(buf, 300));
  EXPECT_EQ(reads, (std::vector<uint64_t>{300, 300, 300, 100, 0}));

  // An empty source is a plain end of data, not an error.
  Core::DecodeStream empty(std::make_shared<Core::MemoryInputStream>(ByteString()),
                           std::make_shared<_CryptFilter>(handler, 11, 0));
  EXPECT_EQ(empty.Read(buf, 300), 0u);
  // AES-128 data that is not whole blocks reads back unchanged.
  EXPECT_EQ(ToStdString(ThroughFilter(std::make_shared<_CryptFilter>(handler, 11, 0), ByteString(20, 'z'))),
            std::string(20, 'z'));
}
