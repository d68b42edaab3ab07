/*
 * Turns an /Encrypt dictionary into a handler and passes strings and streams through it on reading
 * and on saving. m_Current is the encryption of the file as opened, and Decrypt uses nothing else;
 * m_Pending, set by SetCryptParameters, takes over for Encrypt and Save until
 * UpdateCryptAlgorithms moves it into m_Current. A save therefore calls Encrypt and Save first and
 * UpdateCryptAlgorithms last, or objects still to be read would meet the wrong key. m_Lock guards
 * both pointers. It is not recursive, so the private helpers do not take it and count on the
 * public caller holding it.
 */
#include "security/CryptSystem.h"

#include <climits>
#include <cstdint>
#include <stdexcept>

#include "io/OutputBuffer.h"
#include "security/CryptAlgorithmFactory.h"
#include "security/CryptFilter.h"

using Core::ByteString;
using Core::PDFObject;
using Core::PDFObjectDict;

namespace {

[[noreturn]] void ThrowWrongStructure() { throw std::logic_error("Wrong encryption dictionary structure"); }

// Entries count only as direct objects of their kind.
const Core::PDFObjectString* FindString(const PDFObjectDict& d, const char* key) {
  const PDFObject* v = d.Find(key);
  return v && Core::PDFObjectString::Accepts(v->GetType()) ? static_cast<const Core::PDFObjectString*>(v) : nullptr;
}

// An absent key and an entry of another kind both give null. Optional entries such as /Length and
// /V are then simply ignored, while RequiredInt turns the same null into an exception.
const Core::PDFObjectInt* FindInt(const PDFObjectDict& d, const char* key) {
  const PDFObject* v = d.Find(key);
  return v && v->GetType() == Core::PDF_Obj_Int ? static_cast<const Core::PDFObjectInt*>(v) : nullptr;
}

// A required string of at least minimum bytes; keep bytes of it (0: all).
ByteString RequiredString(const PDFObjectDict& d, const char* key, size_t minimum, size_t keep) {
  const Core::PDFObjectString* s = FindString(d, key);
  // The size is checked before the cut: a /UE of 40 bytes passes and keeps its first 32, one of 31
  // bytes throws.
  if (!s || s->GetValue().size() < minimum) ThrowWrongStructure();
  ByteString bytes = s->GetByteString();
  return keep ? bytes.substr(0, keep) : bytes;
}

long long RequiredInt(const PDFObjectDict& d, const char* key) {
  const Core::PDFObjectInt* i = FindInt(d, key);
  if (!i) ThrowWrongStructure();
  return i->GetInt();
}

// Saturates instead of wrapping. A plain cast would turn 4294967300 into 4 and let it pass for
// revision 4; here it becomes INT32_MAX.
int ClampToInt(long long v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int(v);
}

// Encrypt leaves these objects as they are. Arrays are tested too because a flagged one would
// otherwise reach the throw for wrong kinds at the end of Encrypt.
bool IsSignaturePlaceholder(const PDFObject& o) {
  if (o.GetType() == Core::PDF_Obj_HexString)
    return static_cast<const Core::PDFObjectHexString&>(o).IsSignatureCheat();
  if (o.GetType() == Core::PDF_Obj_Array) return static_cast<const Core::PDFObjectArray&>(o).IsSignatureCheat();
  return false;
}

// The handler's output, released unless ownership is passed on.
struct HandlerOutput {
  uint8_t* data = nullptr;
  int length = 0;
  ~HandlerOutput() { delete[] data; }
  // Clears data so that the destructor frees nothing; the caller then owns the new[] buffer, which
  // is the form CryptStream::SetBuffer takes.
  char* Release() {
    char* p = reinterpret_cast<char*>(data);
    data = nullptr;
    return p;
  }
};

}  // namespace

// A missing dictionary counts as not being metadata, so such a stream is decrypted and encrypted
// like the others.
bool IsClearMetadataStream(const CryptParameters& parameters, const PDFObjectDict* streamDictionary) {
  if (parameters.GetEncryptMetadata() || !streamDictionary) return false;
  const PDFObject* type = streamDictionary->Find("Type");
  return type && type->GetType() == Core::PDF_Obj_Name &&
         static_cast<const Core::PDFObjectName*>(type)->GetName() == "Metadata";
}

CryptSystem::CryptSystem(const PDFObjectDict* encrypt, const Core::PDFObjectArray* id, const Core::PDFFile&) {
  // Has to come before the handler is made, because CreateCryptAlgorithm passes m_DocumentId to
  // the factory.
  LoadUniqueDocumentId(id);
  // A dictionary with /EFF is read as if the document were not encrypted.
  if (encrypt && !encrypt->Find("EFF")) m_Current = CreateCryptAlgorithm(LoadDecryptParameters(*encrypt));
}

// Keeps only the first element of /ID. Without an array, with an empty one, or with a first
// element that is not a string, m_DocumentId stays empty and opening goes on.
void CryptSystem::LoadUniqueDocumentId(const Core::PDFObjectArray* id) {
  if (!id || id->Count() == 0) return;
  const PDFObject* first = id->Get(0);
  if (Core::PDFObjectString::Accepts(first->GetType()))
    m_DocumentId = static_cast<const Core::PDFObjectString*>(first)->GetByteString();
}

CryptParameters CryptSystem::LoadDecryptParameters(const PDFObjectDict& d) const {
  CryptParameters p;
  // /U and /O are kept whole, since revisions 5 and 6 store 48 bytes there, more than the 32
  // demanded of every revision.
  p.SetUserValue(RequiredString(d, "U", 32, 0));
  p.SetOwnerValue(RequiredString(d, "O", 32, 0));
  const long long revision = RequiredInt(d, "R");
  p.SetRevision(ClampToInt(revision));
  // /P is a 32-bit field; files write it signed or unsigned.
  p.SetPermissions(int32_t(uint32_t(uint64_t(RequiredInt(d, "P")))));
  // From revision 5 on the file key is stored wrapped in /UE and /OE instead of being derived from
  // the password, so these entries become mandatory.
  if (revision >= 5) {
    p.SetUserEValue(RequiredString(d, "UE", 32, 32));
    p.SetOwnerEValue(RequiredString(d, "OE", 32, 32));
    p.SetPermissionsValue(RequiredString(d, "Perms", 16, 16));
  }
  // Only a direct boolean false turns metadata encryption off; an absent entry or one of another
  // kind counts as true, the default of the format.
  const PDFObject* em = d.Find("EncryptMetadata");
  p.SetEncryptMetadata(!(em && em->GetType() == Core::PDF_Obj_Bool &&
                         !static_cast<const Core::PDFObjectBool*>(em)->GetValue()));
  // Follows /CF, /StdCF and /CFM one by one. A link that is absent or of another kind leaves the
  // method at the default of CryptParameters.
  const PDFObject* cf = d.Find("CF");
  if (cf && cf->GetType() == Core::PDF_Obj_Dict) {
    const PDFObject* standard = static_cast<const PDFObjectDict*>(cf)->Find("StdCF");
    if (standard && standard->GetType() == Core::PDF_Obj_Dict) {
      const PDFObject* cfm = static_cast<const PDFObjectDict*>(standard)->Find("CFM");
      if (cfm && cfm->GetType() == Core::PDF_Obj_Name)
        p.SetCfm(Core::ToByteString(static_cast<const Core::PDFObjectName*>(cfm)->GetName()));
    }
  }
  // The file counts bits and the parameters count bytes, so 128 becomes 16; SaveEncryption
  // multiplies by 8 on the way back. Without the entry the default length stays.
  if (const Core::PDFObjectInt* length = FindInt(d, "Length")) p.SetKeyLength(ClampToInt(length->GetInt() / 8));
  if (const Core::PDFObjectInt* v = FindInt(d, "V")) p.SetAlgorithm(ClampToInt(v->GetInt()));
  return p;
}

CryptSystem::Handler CryptSystem::CreateCryptAlgorithm(const CryptParameters& parameters) const {
  // The leading :: selects the factory function; the bare name would find this one-argument member
  // instead.
  return ::CreateCryptAlgorithm(parameters, m_DocumentId);
}

// Tells about the file as opened: a pending encryption does not count until UpdateCryptAlgorithms
// has run.
bool CryptSystem::IsSecured() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Current != nullptr;
}

CryptParameters CryptSystem::GetCryptParameters() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_Pending) return m_Pending->GetCryptParameters();
  if (m_Current) return m_Current->GetCryptParameters();
  return CryptParameters();
}

void CryptSystem::SetCryptParameters(const CryptParameters& parameters) {
  std::lock_guard<std::mutex> lock(m_Lock);
  // The new handler is complete before it is stored. If the factory or ApplyCryptParameters
  // throws, the earlier pending handler is still in place.
  Handler handler = CreateCryptAlgorithm(parameters);
  handler->ApplyCryptParameters();
  m_Pending = std::move(handler);
}

bool CryptSystem::AuthenticateUserPassword(const std::wstring& password) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!m_Current) return true;
  // The password that already succeeded (empty before any did): once
  // unlocked, the document stays unlocked whatever is typed next.
  if (m_Current->AuthenticateUserPassword(m_Current->GetCryptParameters().GetUserPassword())) return true;
  return m_Current->AuthenticateUserPassword(password);
}

bool CryptSystem::AuthenticateOwnerPassword(const std::wstring& password) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!m_Current) return true;
  // A copy, so that whatever one attempt changes in the handler does not alter the passwords of
  // the next. The known user password is tried as well, which succeeds where a file uses one
  // password for both roles; the typed one comes last.
  const CryptParameters stored = m_Current->GetCryptParameters();
  return m_Current->AuthenticateOwnerPassword(stored.GetOwnerPassword()) ||
         m_Current->AuthenticateOwnerPassword(stored.GetUserPassword()) ||
         m_Current->AuthenticateOwnerPassword(password);
}

void CryptSystem::Decrypt(PDFObject& object, int number, int generation) {
  std::lock_guard<std::mutex> lock(m_Lock);
  const auto kind = object.GetType();
  // Without encryption the stored bytes are already the plain ones, so a stream only needs its
  // state set.
  if (!m_Current) {
    if (kind == Core::PDF_Obj_Stream) static_cast<Core::CryptStream&>(object).SetBufferState(Core::CryptBuffer_Decrypted);
    return;
  }
  if (kind == Core::PDF_Obj_Stream) {
    // A stream supplies its own object and generation numbers; the number and generation arguments
    // serve strings only. Encrypt works the same way.
    DecryptStream(static_cast<Core::CryptStream&>(object));
  } else if (number != 0) {
    if (!Core::PDFObjectString::Accepts(kind)) throw std::logic_error("CryptSystem::Decrypt wrong object type");
    DecryptString(static_cast<Core::PDFObjectString&>(object), number, generation);
  }
}

void CryptSystem::DecryptString(Core::PDFObjectString& string, int number, int generation) {
  const Core::ByteVector& bytes = string.GetValue();
  if (bytes.empty()) return;
  HandlerOutput out;
  m_Current->Decrypt(bytes.data(), int(bytes.size()), out.data, out.length, unsigned(number), short(generation));
  // When the handler gives no buffer the string becomes empty, whereas EncryptString leaves its
  // string unchanged in that case.
  string.SetValue(reinterpret_cast<const char*>(out.data), out.data ? out.length : 0);
}

void CryptSystem::DecryptStream(Core::CryptStream& stream) {
  if (!IsClearMetadataStream(m_Current->GetCryptParameters(), stream.GetDict())) {
    HandlerOutput out;
    // Only std::runtime_error is turned into an empty stream. Other exceptions, std::logic_error
    // among them, go on to the caller before the buffer or the state is changed by this method.
    try {
      m_Current->Decrypt(reinterpret_cast<const uint8_t*>(stream.GetBuffer()), stream.GetBufferLength(), out.data,
                         out.length, stream.GetObjNum(), short(stream.GetGenNum()));
      // Taken before Release, which clears out.data; afterwards the length would always come out
      // as 0.
      const int length = out.data ? out.length : 0;
      stream.SetBuffer(out.Release(), length);
    } catch (const std::runtime_error&) {
      // AES-256 data that is not whole blocks: the stream reads as empty.
      stream.SetBuffer(nullptr, 0);
    }
  }
  stream.SetBufferState(Core::CryptBuffer_Decrypted);
}

// A pending handler without a password means that the save removes the encryption, hence null even
// when m_Current is set. With nothing pending the file keeps its current encryption, which may
// also be null.
CryptSystem::Handler CryptSystem::SaveHandler() const {
  if (m_Pending) return m_Pending->GetCryptParameters().HasPassword() ? m_Pending : nullptr;
  return m_Current;
}

bool CryptSystem::EncryptsOnSave() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return SaveHandler() != nullptr;
}

void CryptSystem::Encrypt(PDFObject& object, int number, int generation) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (IsSignaturePlaceholder(object)) return;
  Handler handler = SaveHandler();
  // In a clear save objects of any kind pass through here; the check for wrong kinds is reached
  // only when there is a handler.
  if (!handler) return;
  const auto kind = object.GetType();
  if (Core::PDFObjectString::Accepts(kind))
    EncryptString(*handler, static_cast<Core::PDFObjectString&>(object), number, generation);
  else if (kind == Core::PDF_Obj_Stream)
    EncryptStream(*handler, static_cast<Core::CryptStream&>(object));
  else
    throw std::runtime_error("Wrong object for encrypt");
}

void CryptSystem::EncryptString(CryptAlgorithm& handler, Core::PDFObjectString& string, int number, int generation) {
  const Core::ByteVector& bytes = string.GetValue();
  if (bytes.empty()) return;
  HandlerOutput out;
  handler.Encrypt(bytes.data(), int(bytes.size()), out.data, out.length, unsigned(number), short(generation));
  if (out.data) string.SetValue(reinterpret_cast<const char*>(out.data), out.length);
}

void CryptSystem::EncryptStream(CryptAlgorithm& handler, Core::CryptStream& stream) {
  // Clear metadata and empty streams keep their bytes, yet still get the stored state below,
  // because for them the plain form is what goes into the file.
  if (!IsClearMetadataStream(handler.GetCryptParameters(), stream.GetDict()) && stream.GetBufferLength() > 0) {
    HandlerOutput out;
    handler.Encrypt(reinterpret_cast<const uint8_t*>(stream.GetBuffer()), stream.GetBufferLength(), out.data,
                    out.length, stream.GetObjNum(), short(stream.GetGenNum()));
    const int length = out.data ? out.length : 0;
    stream.SetBuffer(out.Release(), length);
  }
  stream.SetBufferState(Core::CryptBuffer_Stored);
}

std::shared_ptr<Core::DecodeFilter> CryptSystem::MakeDecryptFilter(unsigned int number, unsigned short generation,
                                                                   const PDFObjectDict* streamDictionary) {
  std::lock_guard<std::mutex> lock(m_Lock);
  // Looks at m_Current alone: the bytes being read are still under the old encryption while a new
  // one is pending.
  if (!m_Current || IsClearMetadataStream(m_Current->GetCryptParameters(), streamDictionary)) return nullptr;
  return std::make_shared<_CryptFilter>(m_Current, number, generation);
}

void CryptSystem::Save(Core::OutputBuffer& output, Core::CryptSaveTarget& file) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_Pending && !m_Pending->GetCryptParameters().HasPassword()) {
    // Remove hands the entry over to the caller, so it is deleted here; deleting null does nothing
    // when the trailer had no /Encrypt.
    delete file.GetTrailer().Remove("Encrypt");
    return;
  }
  Handler handler = m_Pending ? m_Pending : m_Current;
  if (handler) SaveEncryption(output, file, *handler);
}

// Builds a fresh dictionary, puts it in the trailer in place of the old one and writes it as an
// indirect object. Its strings do not go through Encrypt, because a reader needs them in the clear
// before it can have a key.
void CryptSystem::SaveEncryption(Core::OutputBuffer& output, Core::CryptSaveTarget& file,
                                 const CryptAlgorithm& handler) const {
  const CryptParameters p = handler.GetCryptParameters();
  const int type = p.GetCryptAlgorithmType();
  const int n = p.GetKeyLength();
  auto dict = std::make_shared<PDFObjectDict>();
  dict->Put("Filter", Core::PDFObjectName("Standard"));
  dict->Put("U", Core::PDFObjectLiteral(p.GetUserValue()));
  dict->Put("O", Core::PDFObjectLiteral(p.GetOwnerValue()));
  dict->Put("P", Core::PDFObjectInt(p.GetPermissions()));
  // In bits here, but in bytes in the /StdCF filter below: a key length of 16 gives 128 and 16.
  dict->Put("Length", Core::PDFObjectInt(n * 8));
  dict->Put("R", Core::PDFObjectInt(p.GetRevision()));
  dict->Put("EncryptMetadata", Core::PDFObjectBool(p.GetEncryptMetadata()));
  int v;
  switch (type) {
    case CryptParameters::RC4BitCount40: v = 1; break;
    // Revision 4 is only defined with version 4 and its crypt filters.
    case CryptParameters::RC4BitCountFrom40To128:
      // Revision 4 gives 4 whatever the algorithm number says. Otherwise that number is kept, and
      // 0 is replaced by 2, so revision 3 with no algorithm set is written as version 2.
      v = p.GetRevision() == 4 ? 4 : (p.GetAlgorithm() ? p.GetAlgorithm() : 2);
      break;
    case CryptParameters::AesBitCount128: v = 4; break;
    default: v = 5; break;
  }
  dict->Put("V", Core::PDFObjectInt(v));
  // Depends on the AES-256 types coming last in the enumeration; they are also the ones that take
  // the default branch above.
  if (type >= CryptParameters::AesBitCount256) {
    dict->Put("UE", Core::PDFObjectLiteral(p.GetUserEValue()));
    dict->Put("OE", Core::PDFObjectLiteral(p.GetOwnerEValue()));
    dict->Put("Perms", Core::PDFObjectLiteral(p.GetPermissionsValue()));
  }
  if (type != CryptParameters::RC4BitCount40) {
    auto* filter = new PDFObjectDict();
    filter->Put("Length", Core::PDFObjectInt(n));
    filter->Put("AuthEvent", Core::PDFObjectName("DocOpen"));
    const char* method = type == CryptParameters::RC4BitCountFrom40To128 ? "V2"
                         : type == CryptParameters::AesBitCount128     ? "AESV2"
                                                                       : "AESV3";
    filter->Put("CFM", Core::PDFObjectName(method));
    auto* filters = new PDFObjectDict();
    filters->Put_Opt("StdCF", filter);
    dict->Put_Opt("CF", filters);
    dict->Put("StmF", Core::PDFObjectName("StdCF"));
    dict->Put("StrF", Core::PDFObjectName("StdCF"));
  }

  PDFObjectDict& trailer = file.GetTrailer();
  if (PDFObject* old = trailer.Remove("Encrypt")) {
    // An indirect /Encrypt leaves its dictionary behind as an object of its own, which has to
    // leave the table too. A direct one is gone once old is deleted.
    if (old->GetType() == Core::PDF_Obj_Reference) file.DeleteObject(static_cast<Core::PDFObjectReference*>(old)->GetNumber());
    delete old;
  }
  const Core::PDFObjectReference ref = file.AddObject(dict);
  trailer.Put("Encrypt", ref);

  // The line break goes out before the position is read, so the recorded offset is the first byte
  // of the object. Nothing may be written between RecordXrefEntry and the Save that follows it.
  output.Save('\n');
  file.RecordXrefEntry(ref.GetNumber(), output.Get_Curr_Pos(), ref.GetGeneration());
  Core::PDFObjectIndirect(ref.GetNumber(), ref.GetGeneration(), dict).Save(&output);
}

void CryptSystem::UpdateCryptAlgorithms() {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!m_Pending) return;
  // A pending handler without a password leaves m_Current null: the document is unsecured from
  // here on and Decrypt passes its objects through.
  m_Current = m_Pending->GetCryptParameters().HasPassword() ? m_Pending : nullptr;
  m_Pending.reset();
}

// Touches neither handler, so it needs no lock, and later calls to Encrypt still use the same
// handler as before.
void CryptSystem::RemoveEncryption(Core::CryptSaveTarget& file) const { delete file.GetTrailer().Remove("Encrypt"); }
