#include "security/CryptAlgorithmAes256.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "aes256-crypto/Aes256CryptoTable.h"
#include "security/AesAlgorithm.h"
#include "security/AesData.h"
#include "util/LazyModule.h"

using Core::ByteString;

namespace {

constexpr size_t kMaxPasswordBytes = 127;

// The only key length AES-256 encryption has.
constexpr int kKeyBytes = 32;

// /U and /O: 32-byte hash, 8-byte validation salt, 8-byte key salt.
constexpr size_t kValueBytes = 48;

// The AES-256 crypto module's table. The module is opened at the first key or
// password hash rather than with the model: most processes never meet an
// AES-256 file, and the library starts itself as it loads. A failed open is
// not tried again, and fails every AES-256 key or hash of the process with
// the module's name rather than reading as a wrong password.
const Aes256Crypto::Table& Crypto() {
  static const Core::LazyModule module(Aes256Crypto::kModuleName, Aes256Crypto::kTableEntry);
  static const Aes256Crypto::Table* const table = module.GetTable<Aes256Crypto::Table>();
  if (!table)
    throw std::runtime_error(std::string("AES-256 encryption needs the module ") + Aes256Crypto::kModuleName +
                             ", which is missing or does not match this build");
  return *table;
}

// AES CBC over whole blocks; in and out may be the same.
void Cbc(bool encrypt, const uint8_t* key, size_t keyLength, const uint8_t* iv, const uint8_t* in, uint8_t* out,
         size_t length) {
  const Aes256Crypto::Table& crypto = Crypto();
  const auto run = encrypt ? crypto.cbc_encrypt : crypto.cbc_decrypt;
  if (!run(key, keyLength, iv, in, out, length)) throw std::runtime_error("AES-256 key or data of a wrong length");
}

// The 32-byte file key wrapped or unwrapped with AES-256 CBC, zero
// initialisation vector, no padding.
ByteString WrapKey(const ByteString& wrappingKey, const ByteString& data, bool encrypt) {
  ByteString out(data.size(), 0);
  const uint8_t iv[Aes256Crypto::kBlockBytes] = {};
  Cbc(encrypt, wrappingKey.data(), wrappingKey.size(), iv, data.data(), out.data(), data.size());
  return out;
}

size_t DigestInto(Aes256Crypto::DigestKind kind, uint8_t* out, const Aes256Crypto::Piece* pieces, size_t count) {
  const size_t length = Crypto().digest(kind, pieces, count, out);
  if (length == 0) throw std::runtime_error("AES-256 digest of an unknown kind");
  return length;
}

}  // namespace

CryptAlgorithmAes256Base::CryptAlgorithmAes256Base(const CryptParameters& parameters, PasswordHash hash)
    : CryptAlgorithm(parameters), m_Hash(hash) {
  // /Length only feeds the saved dictionary; AES-256 has one key length.
  m_Parameters.SetKeyLength(kKeyBytes);
}

ByteString CryptAlgorithmAes256Base::PreparePassword(const std::wstring& password) const {
  ByteString bytes = CryptAlgorithm::PreparePassword(password);
  if (bytes.size() > kMaxPasswordBytes) {
    WipeSecret(bytes.data() + kMaxPasswordBytes, bytes.size() - kMaxPasswordBytes);
    bytes.resize(kMaxPasswordBytes);
  }
  return bytes;
}

bool CryptAlgorithmAes256Base::AuthenticateUserPassword(const std::wstring& password) {
  ByteString prepared = PreparePassword(password);
  const bool ok = AuthenticateUserPasswordInternal(prepared);
  WipeSecret(prepared);
  if (ok) m_Parameters.SetUserPassword(password);
  return ok;
}

bool CryptAlgorithmAes256Base::AuthenticateOwnerPassword(const std::wstring& password) {
  ByteString prepared = PreparePassword(password);
  const bool ok = AuthenticateOwnerPasswordInternal(prepared);
  WipeSecret(prepared);
  if (ok) StoreOwnerPassword(password);
  return ok;
}

bool CryptAlgorithmAes256Base::AuthenticateUserPasswordInternal(const ByteString& password) {
  const ByteString u = m_Parameters.GetUserValue();
  const ByteString ue = m_Parameters.GetUserEValue();
  // The salts lie behind the hash; a shorter /U cannot be checked.
  if (u.size() < kValueBytes || ue.size() < 32) return false;
  ByteString hash = m_Hash(password, u.data() + 32, nullptr);
  const bool ok = std::memcmp(hash.data(), u.data(), 32) == 0;
  WipeSecret(hash);
  if (!ok) return false;
  ByteString intermediate = m_Hash(password, u.data() + 40, nullptr);
  SetEncryptionKey(WrapKey(intermediate, ue.substr(0, 32), false));
  WipeSecret(intermediate);
  MendPermissionsValue();
  return true;
}

bool CryptAlgorithmAes256Base::AuthenticateOwnerPasswordInternal(const ByteString& password) {
  const ByteString u = m_Parameters.GetUserValue();
  const ByteString o = m_Parameters.GetOwnerValue();
  const ByteString oe = m_Parameters.GetOwnerEValue();
  // Without /OE the owner password proves itself but unlocks nothing, and a
  // reader left without a file key could not decrypt a single string.
  if (u.size() < kValueBytes || o.size() < kValueBytes || oe.size() < 32) return false;
  const ByteString userData = u.substr(0, kValueBytes);
  ByteString hash = m_Hash(password, o.data() + 32, &userData);
  const bool ok = std::memcmp(hash.data(), o.data(), 32) == 0;
  WipeSecret(hash);
  if (!ok) return false;
  ByteString intermediate = m_Hash(password, o.data() + 40, &userData);
  SetEncryptionKey(WrapKey(intermediate, oe.substr(0, 32), false));
  WipeSecret(intermediate);
  MendPermissionsValue();
  return true;
}

void CryptAlgorithmAes256Base::CreateUAndUEValues() {
  ByteString password = PreparePassword(m_Parameters.GetUserPassword());
  const ByteString salts = GenerateRandomString(16);
  ByteString u = m_Hash(password, salts.data(), nullptr);
  u += salts;
  SetEncryptionKey(GenerateRandomString(kKeyBytes));
  ByteString wrappingKey = m_Hash(password, salts.data() + 8, nullptr);
  m_Parameters.SetUserValue(u);
  m_Parameters.SetUserEValue(WrapKey(wrappingKey, m_Key, true));
  WipeSecret(wrappingKey);
  WipeSecret(password);
}

void CryptAlgorithmAes256Base::CreateOAndOEValues() {
  ByteString password = PreparePassword(m_Parameters.GetOwnerPassword());
  const ByteString salts = GenerateRandomString(16);
  const ByteString userData = m_Parameters.GetUserValue().substr(0, kValueBytes);
  ByteString o = m_Hash(password, salts.data(), &userData);
  o += salts;
  ByteString wrappingKey = m_Hash(password, salts.data() + 8, &userData);
  m_Parameters.SetOwnerValue(o);
  m_Parameters.SetOwnerEValue(WrapKey(wrappingKey, m_Key, true));
  WipeSecret(wrappingKey);
  WipeSecret(password);
}

void CryptAlgorithmAes256Base::CreatePermissionsValue() {
  uint8_t block[16];
  const uint32_t p = uint32_t(m_Parameters.GetPermissions());
  for (int k = 0; k < 4; ++k) block[k] = uint8_t(p >> (8 * k));
  std::memset(block + 4, 0xFF, 4);
  block[8] = m_Parameters.GetEncryptMetadata() ? 'T' : 'F';
  block[9] = 'a';
  block[10] = 'd';
  block[11] = 'b';
  std::memset(block + 12, 'x', 4);
  uint8_t out[16];
  AesAlgorithm aes;
  aes.SetParameters(256, 128);
  aes.StartEncryption(m_Key.data());
  aes.Encrypt(block, out, 1, AesAlgorithm::ECB);
  m_Parameters.SetPermissionsValue(ByteString(out, 16));
}

bool CryptAlgorithmAes256Base::PermissionsValueMatches() const {
  const ByteString perms = m_Parameters.GetPermissionsValue();
  if (perms.size() < 16 || m_Key.size() != size_t(kKeyBytes)) return false;
  uint8_t block[16];
  AesAlgorithm aes;
  aes.SetParameters(256, 128);
  aes.StartDecryption(m_Key.data());
  aes.Decrypt(perms.data(), block, 1, AesAlgorithm::ECB);
  const uint32_t p = uint32_t(m_Parameters.GetPermissions());
  bool same = std::memcmp(block + 9, "adb", 3) == 0 && block[8] == (m_Parameters.GetEncryptMetadata() ? 'T' : 'F');
  for (int k = 0; k < 4; ++k) same = same && block[k] == uint8_t(p >> (8 * k));
  WipeSecret(block, sizeof block);
  return same;
}

void CryptAlgorithmAes256Base::MendPermissionsValue() {
  // /P and /EncryptMetadata are what the document is read by; a /Perms that
  // disagrees with them would be written again by every save and flagged by
  // every checker. Anyone holding the file key can make one that agrees, so
  // remaking it guards nothing less.
  if (!PermissionsValueMatches()) CreatePermissionsValue();
}

void CryptAlgorithmAes256Base::ApplyCryptParameters() {
  CreateUAndUEValues();
  CreateOAndOEValues();
  CreatePermissionsValue();
}

void CryptAlgorithmAes256Base::Encrypt(const uint8_t* input, int inputLength, uint8_t*& output,
                                       int& outputLength, unsigned, short) {
  if (inputLength <= 0) return;
  RequireKey();
  aesdata::Encrypt(m_Key, GenerateRandomString(16), input, inputLength, output, outputLength);
}

void CryptAlgorithmAes256Base::Decrypt(const uint8_t* input, int inputLength, uint8_t*& output,
                                       int& outputLength, unsigned, short) {
  if (inputLength <= 0) return;
  if (inputLength % 16 != 0)
    throw std::runtime_error("CryptAlgorithmAesBitCount256::Decrypt inputDataSize % 16 != 0");
  RequireKey();
  aesdata::Decrypt(m_Key, input, inputLength, output, outputLength);
}

// ---------------------------------------------------------------------------

CryptAlgorithmAesBitCount256::CryptAlgorithmAesBitCount256(const CryptParameters& parameters)
    : CryptAlgorithmAes256Base(parameters, &Sha256Hash) {}

ByteString CryptAlgorithmAesBitCount256::Sha256Hash(const ByteString& password, const uint8_t* salt,
                                                    const ByteString* userData) {
  const Aes256Crypto::Piece pieces[] = {{password.data(), password.size()},
                                         {salt, 8},
                                         {userData ? userData->data() : nullptr, userData ? userData->size() : 0}};
  ByteString out(32, 0);
  DigestInto(Aes256Crypto::kSha256, out.data(), pieces, std::size(pieces));
  return out;
}

// ---------------------------------------------------------------------------

CryptAlgorithmAesBitCount256StrongHash::CryptAlgorithmAesBitCount256StrongHash(const CryptParameters& parameters)
    : CryptAlgorithmAes256Base(parameters, &_StrongHash) {}

ByteString CryptAlgorithmAesBitCount256StrongHash::_StrongHash(const ByteString& password, const uint8_t* salt,
                                                               const ByteString* userData) {
  // Password (at most 127), K (at most 64) and user data (48), 64 times.
  constexpr size_t kReserved = 15360;
  std::unique_ptr<uint8_t[]> area(new uint8_t[kReserved]);
  uint8_t* block = area.get();
  uint8_t k[64];
  size_t kLength = 32;
  {
    ByteString first = CryptAlgorithmAesBitCount256::Sha256Hash(password, salt, userData);
    std::memcpy(k, first.data(), 32);
    WipeSecret(first);
  }
  const size_t userLength = userData ? userData->size() : 0;
  for (unsigned rounds = 1;; ++rounds) {
    const size_t unit = password.size() + kLength + userLength;
    uint8_t* p = block;
    std::memcpy(p, password.data(), password.size());
    std::memcpy(p + password.size(), k, kLength);
    if (userLength) std::memcpy(p + password.size() + kLength, userData->data(), userLength);
    for (int copy = 1; copy < 64; ++copy) std::memcpy(p + copy * unit, p, unit);
    const size_t total = 64 * unit;  // a multiple of 64, so whole blocks
    Cbc(true, k, 16, k + 16, block, block, total);
    unsigned sum = 0;
    for (int b = 0; b < 16; ++b) sum += block[b];
    constexpr Aes256Crypto::DigestKind kKinds[] = {Aes256Crypto::kSha256, Aes256Crypto::kSha384,
                                                   Aes256Crypto::kSha512};
    const Aes256Crypto::Piece whole{block, total};
    kLength = DigestInto(kKinds[sum % 3], k, &whole, 1);
    const unsigned last = block[total - 1];
    if (rounds >= 64 && last <= rounds - 32) break;
  }
  ByteString result(k, 32);
  WipeSecret(k, sizeof k);
  WipeSecret(block, kReserved);
  return result;
}
