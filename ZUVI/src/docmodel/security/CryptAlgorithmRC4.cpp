#include "security/CryptAlgorithmRC4.h"

#include <cstring>

#include "security/AesData.h"
#include "security/MD5Algorithm.h"
#include "security/RC4Algorithm.h"

using Core::ByteString;

namespace {

// The handlers support keys of 1 to 16 bytes; /Length outside that range is
// brought into it so that no buffer is overrun.
int NormalisedKeyLength(int length, int defaultLength) {
  if (length <= 0) return defaultLength;
  return length > 16 ? 16 : length;
}

ByteString Md5(const ByteString& data) {
  uint8_t digest[16];
  Common::MD5Algorithm::CreateHash(data.data(), int(data.size()), digest);
  ByteString out(digest, 16);
  WipeSecret(digest, sizeof digest);
  return out;
}

// Fifty more rounds of MD5 over the first n bytes of the digest.
void Md5Rounds(uint8_t digest[16], int n) {
  for (int k = 0; k < 50; ++k) Common::MD5Algorithm::CreateHash(digest, n, digest);
}

ByteString Rc4(const ByteString& key, const ByteString& data) {
  ByteString out(data.size(), 0);
  RC4Algorithm::Apply(key.data(), int(key.size()), data.data(), out.data(), long(data.size()));
  return out;
}

ByteString XorKey(const ByteString& key, int i) {
  ByteString k = key;
  for (auto& b : k) b = uint8_t(b ^ i);
  return k;
}

void AppendPermissions(ByteString& out, int32_t p) {
  const uint32_t v = uint32_t(p);
  for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
}

}  // namespace

const uint8_t CryptAlgorithmRC4BitCount40::m_PaddingString[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

CryptAlgorithmRC4BitCount40::CryptAlgorithmRC4BitCount40(const CryptParameters& parameters,
                                                         const ByteString& documentId)
    : CryptAlgorithmRC4BitCount40(parameters, documentId, 5) {}

CryptAlgorithmRC4BitCount40::CryptAlgorithmRC4BitCount40(const CryptParameters& parameters,
                                                         const ByteString& documentId, int defaultKeyLength)
    : CryptAlgorithm(parameters), m_DocumentId(documentId) {
  m_Parameters.SetKeyLength(NormalisedKeyLength(m_Parameters.GetKeyLength(), defaultKeyLength));
}

ByteString CryptAlgorithmRC4BitCount40::PadPassword(const ByteString& password) {
  ByteString out = password.substr(0, 32);
  out.append(m_PaddingString, 32 - out.size());
  return out;
}

bool CryptAlgorithmRC4BitCount40::MatchesUserValue(const ByteString& computed, size_t length) const {
  const ByteString stored = m_Parameters.GetUserValue();
  return computed.size() >= length && stored.size() >= length &&
         std::memcmp(computed.data(), stored.data(), length) == 0;
}

bool CryptAlgorithmRC4BitCount40::AuthenticateUserPassword(const std::wstring& password) {
  ByteString prepared = PreparePassword(password);
  const bool ok = AuthenticateUserPasswordInternal(prepared);
  WipeSecret(prepared);
  if (ok) m_Parameters.SetUserPassword(password);
  return ok;
}

bool CryptAlgorithmRC4BitCount40::AuthenticateOwnerPassword(const std::wstring& password) {
  ByteString user = PreparePassword(m_Parameters.GetUserPassword());
  ByteString owner = PreparePassword(password);
  const bool ok = AuthenticateOwnerPasswordInternal(user, owner);
  WipeSecret(user);
  WipeSecret(owner);
  if (ok) StoreOwnerPassword(password);
  return ok;
}

ByteString CryptAlgorithmRC4BitCount40::ObjectKeyMaterial(unsigned objectNumber, short generation) const {
  ByteString material = m_Key.substr(0, size_t(KeyLength()));
  material.push_back(uint8_t(objectNumber));
  material.push_back(uint8_t(objectNumber >> 8));
  material.push_back(uint8_t(objectNumber >> 16));
  material.push_back(uint8_t(uint16_t(generation)));
  material.push_back(uint8_t(uint16_t(generation) >> 8));
  return material;
}

void CryptAlgorithmRC4BitCount40::Encrypt(const uint8_t* input, int inputLength, uint8_t*& output,
                                          int& outputLength, unsigned objectNumber, short generation) {
  if (inputLength <= 0) return;
  RequireKey();
  ByteString material = ObjectKeyMaterial(objectNumber, generation);
  ByteString digest = Md5(material);
  const int keyLength = int(material.size()) < 16 ? int(material.size()) : 16;
  uint8_t* out = new uint8_t[size_t(inputLength)];
  RC4Algorithm::Apply(digest.data(), keyLength, input, out, inputLength);
  WipeSecret(material);
  WipeSecret(digest);
  output = out;
  outputLength = inputLength;
}

void CryptAlgorithmRC4BitCount40::Decrypt(const uint8_t* input, int inputLength, uint8_t*& output,
                                          int& outputLength, unsigned objectNumber, short generation) {
  Encrypt(input, inputLength, output, outputLength, objectNumber, generation);
}

void CryptAlgorithmRC4BitCount40::ApplyCryptParameters() {
  ByteString user = PreparePassword(m_Parameters.GetUserPassword());
  ByteString owner = PreparePassword(m_Parameters.GetOwnerPassword());
  const ByteString ownerValue = CreateOwnerValue(user, owner);
  m_Parameters.SetOwnerValue(ownerValue);
  SetEncryptionKey(CreateEncryptionKey(user, ownerValue));
  m_Parameters.SetUserValue(CreateUserValue(user, m_Key));
  WipeSecret(user);
  WipeSecret(owner);
}

ByteString CryptAlgorithmRC4BitCount40::CreateEncryptionKeyInternal(const ByteString& user, const ByteString& owner) {
  ByteString digest = Md5(PadPassword(owner.empty() ? user : owner));
  ByteString key = digest.substr(0, size_t(KeyLength()));
  WipeSecret(digest);
  return key;
}

ByteString CryptAlgorithmRC4BitCount40::CreateOwnerValue(const ByteString& user, const ByteString& owner) {
  ByteString key = CreateEncryptionKeyInternal(user, owner);
  ByteString value = Rc4(key, PadPassword(user));
  WipeSecret(key);
  return value;
}

ByteString CryptAlgorithmRC4BitCount40::CreateEncryptionKey(const ByteString& password, const ByteString& ownerValue) {
  ByteString input = PadPassword(password);
  input += ownerValue.substr(0, 32);
  AppendPermissions(input, m_Parameters.GetPermissions());
  input += m_DocumentId.substr(0, 16);
  ByteString digest = Md5(input);
  ByteString key = digest.substr(0, size_t(KeyLength()));
  WipeSecret(input);
  WipeSecret(digest);
  return key;
}

ByteString CryptAlgorithmRC4BitCount40::CreateUserValue(const ByteString&, const ByteString& key) {
  return Rc4(key, ByteString(m_PaddingString, 32));
}

bool CryptAlgorithmRC4BitCount40::IsUserPassword(const ByteString& password, size_t compared, bool keepKey) {
  ByteString key = CreateEncryptionKey(password, m_Parameters.GetOwnerValue());
  const bool ok = MatchesUserValue(CreateUserValue(password, key), compared);
  if (ok && keepKey) SetEncryptionKey(key);
  WipeSecret(key);
  return ok;
}

bool CryptAlgorithmRC4BitCount40::AuthenticateUserPasswordInternal(const ByteString& password) {
  return IsUserPassword(password, 32, true);
}

bool CryptAlgorithmRC4BitCount40::AuthenticateOwnerPasswordInternal(const ByteString& user, const ByteString& owner) {
  ByteString key = CreateEncryptionKeyInternal(user, owner);
  // /O holds the padded user password, encrypted with the owner's key.
  ByteString candidate = Rc4(key, m_Parameters.GetOwnerValue().substr(0, 32));
  // The user password recovered from /O unlocks the file: an open with the
  // owner password alone must be able to read it.
  const bool ok = IsUserPassword(candidate, 32, true);
  WipeSecret(key);
  WipeSecret(candidate);
  return ok;
}

// ---------------------------------------------------------------------------

CryptAlgorithmRC4BitCountFrom40To128::CryptAlgorithmRC4BitCountFrom40To128(const CryptParameters& parameters,
                                                                           const ByteString& documentId)
    : CryptAlgorithmRC4BitCount40(parameters, documentId, 16) {}

ByteString CryptAlgorithmRC4BitCountFrom40To128::CreateEncryptionKeyInternal(const ByteString& user,
                                                                             const ByteString& owner) {
  ByteString digest = Md5(PadPassword(owner.empty() ? user : owner));
  Md5Rounds(digest.data(), KeyLength());
  ByteString key = digest.substr(0, size_t(KeyLength()));
  WipeSecret(digest);
  return key;
}

ByteString CryptAlgorithmRC4BitCountFrom40To128::CreateOwnerValue(const ByteString& user, const ByteString& owner) {
  ByteString key = CreateEncryptionKeyInternal(user, owner);
  ByteString value = Rc4(key, PadPassword(user));
  for (int i = 1; i <= 19; ++i) value = Rc4(XorKey(key, i), value);
  WipeSecret(key);
  return value;
}

ByteString CryptAlgorithmRC4BitCountFrom40To128::CreateEncryptionKey(const ByteString& password,
                                                                     const ByteString& ownerValue) {
  ByteString input = PadPassword(password);
  input += ownerValue;
  AppendPermissions(input, m_Parameters.GetPermissions());
  input += m_DocumentId;
  if (m_Parameters.GetRevision() > 3 && !m_Parameters.GetEncryptMetadata()) input.append(4, 0xFF);
  ByteString digest = Md5(input);
  Md5Rounds(digest.data(), KeyLength());
  ByteString key = digest.substr(0, size_t(KeyLength()));
  WipeSecret(input);
  WipeSecret(digest);
  return key;
}

ByteString CryptAlgorithmRC4BitCountFrom40To128::CreateUserValue(const ByteString&, const ByteString& key) {
  ByteString value = Rc4(key, Md5(ByteString(m_PaddingString, 32) + m_DocumentId));
  for (int i = 1; i <= 19; ++i) value = Rc4(XorKey(key, i), value);
  value.append(m_PaddingString, 16);
  return value;
}

bool CryptAlgorithmRC4BitCountFrom40To128::AuthenticateUserPasswordInternal(const ByteString& password) {
  return IsUserPassword(password, 16, true);
}

bool CryptAlgorithmRC4BitCountFrom40To128::AuthenticateOwnerPasswordInternal(const ByteString& user,
                                                                             const ByteString& owner) {
  ByteString key = CreateEncryptionKeyInternal(user, owner);
  ByteString candidate = m_Parameters.GetOwnerValue().substr(0, 32);
  for (int i = 19; i >= 0; --i) candidate = Rc4(XorKey(key, i), candidate);
  const bool ok = IsUserPassword(candidate, 16, true);
  WipeSecret(key);
  WipeSecret(candidate);
  return ok;
}

// ---------------------------------------------------------------------------

CryptAlgorithmAesBitCount128::CryptAlgorithmAesBitCount128(const CryptParameters& parameters,
                                                           const ByteString& documentId)
    : CryptAlgorithmRC4BitCountFrom40To128(parameters, documentId) {}

ByteString CryptAlgorithmAesBitCount128::CreateObjectKey(unsigned objectNumber, short generation) const {
  ByteString material = ObjectKeyMaterial(objectNumber, generation);
  material += ByteString(reinterpret_cast<const uint8_t*>("sAlT"), 4);
  ByteString key = Md5(material);
  WipeSecret(material);
  return key;
}

void CryptAlgorithmAesBitCount128::Encrypt(const uint8_t* input, int inputLength, uint8_t*& output,
                                           int& outputLength, unsigned objectNumber, short generation) {
  if (inputLength < 1) return;
  RequireKey();
  ByteString key = CreateObjectKey(objectNumber, generation);
  aesdata::Encrypt(key, GenerateRandomString(16), input, inputLength, output, outputLength);
  WipeSecret(key);
}

void CryptAlgorithmAesBitCount128::Decrypt(const uint8_t* input, int inputLength, uint8_t*& output,
                                           int& outputLength, unsigned objectNumber, short generation) {
  if (inputLength <= 0) return;
  RequireKey();
  if (inputLength % 16 != 0) {
    // Not AES data at all: other readers pass such strings through unchanged.
    output = new uint8_t[size_t(inputLength)];
    std::memcpy(output, input, size_t(inputLength));
    outputLength = inputLength;
    return;
  }
  ByteString key = CreateObjectKey(objectNumber, generation);
  aesdata::Decrypt(key, input, inputLength, output, outputLength);
  WipeSecret(key);
}
