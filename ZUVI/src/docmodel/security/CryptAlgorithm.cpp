/*
 * Holds what the handlers share: keeping and wiping the file key, drawing random bytes and turning
 * passwords into UTF-8. Replacing or destroying a key overwrites its bytes first. Failures to get
 * randomness or a missing key are thrown, so callers cannot go on with weak or absent key
 * material.
 */
#include "security/CryptAlgorithm.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

CryptAlgorithm::CryptAlgorithm(const CryptParameters& parameters) : m_Parameters(parameters) {}

CryptAlgorithm::~CryptAlgorithm() { WipeSecret(m_Key); }

Core::ByteString CryptAlgorithm::PreparePassword(const std::wstring& password) const {
  return PasswordToUtf8(password);
}

Core::ByteString CryptAlgorithm::GenerateRandomString(int length) const {
  Core::ByteString out(length > 0 ? size_t(length) : 0, 0);
  size_t done = 0;
  while (done < out.size()) {
    // May deliver fewer bytes than requested, so the loop continues from the count already filled.
    const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Never fall back to a predictable source for keys and salts.
      throw std::runtime_error("The secure random source is not available");
    }
    done += size_t(got);
  }
  return out;
}

void CryptAlgorithm::RequireKey() const {
  if (m_Key.empty()) throw std::logic_error("The document has not been unlocked with its user password");
}

void CryptAlgorithm::StoreOwnerPassword(const std::wstring& password) {
  if (password != m_Parameters.GetUserPassword()) m_Parameters.SetOwnerPassword(password);
}

void CryptAlgorithm::SetEncryptionKey(const Core::ByteString& key) {
  // Must come before the assignment, which could otherwise release the old buffer with the key
  // still in it. The argument must not refer to m_Key itself, since it would be emptied here.
  WipeSecret(m_Key);
  m_Key = key;
}

void WipeSecret(void* data, size_t length) {
  if (!data || !length) return;
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  while (length--) *p++ = 0;
}

void WipeSecret(Core::ByteString& secret) {
  // Wiping has to precede clear(), after which the size would be zero.
  WipeSecret(secret.data(), secret.size());
  secret.clear();
}

namespace {
// Picks the shortest form for c: 0x20AC falls in the three-byte range and becomes E2 82 AC.
void AppendUtf8(Core::ByteString& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(uint8_t(c));
  } else if (c < 0x800) {
    out.push_back(uint8_t(0xC0 | (c >> 6)));
    out.push_back(uint8_t(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(uint8_t(0xE0 | (c >> 12)));
    out.push_back(uint8_t(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(uint8_t(0x80 | (c & 0x3F)));
  } else {
    out.push_back(uint8_t(0xF0 | (c >> 18)));
    out.push_back(uint8_t(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(uint8_t(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(uint8_t(0x80 | (c & 0x3F)));
  }
}
}  // namespace

Core::ByteString PasswordToUtf8(const std::wstring& password) {
  Core::ByteString out;
  for (size_t k = 0; k < password.size(); ++k) {
    uint32_t c = uint32_t(password[k]);
    if (c >= 0xD800 && c <= 0xDBFF && k + 1 < password.size()) {
      const uint32_t low = uint32_t(password[k + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra increment skips
        // the low half.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++k;
      }
    }
    // Also catches values beyond the Unicode range, which a wide wchar_t can hold.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}
