// The handlers of the standard security handler, one class per revision
// family. A handler holds its own copy of the parameters and, once a user
// password has been verified or new values made, the file encryption key.
#pragma once

#include <cstdint>
#include <string>

#include "util/ByteString.h"
#include "security/CryptParameters.h"

class CryptAlgorithm {
 public:
  explicit CryptAlgorithm(const CryptParameters& parameters);
  virtual ~CryptAlgorithm();
  CryptAlgorithm(const CryptAlgorithm&) = delete;
  CryptAlgorithm& operator=(const CryptAlgorithm&) = delete;

  CryptParameters GetCryptParameters() const { return m_Parameters; }

  // On success the handler holds the file key and keeps the password.
  virtual bool AuthenticateUserPassword(const std::wstring& password) = 0;
  // Never yields the file key, in any revision.
  virtual bool AuthenticateOwnerPassword(const std::wstring& password) = 0;

  // The output is allocated with new[] and released by the caller with
  // delete[]. When nothing is produced both outputs are left untouched.
  virtual void Encrypt(const uint8_t* input, int inputLength, uint8_t*& output, int& outputLength,
                       unsigned objectNumber, short generation) = 0;
  virtual void Decrypt(const uint8_t* input, int inputLength, uint8_t*& output, int& outputLength,
                       unsigned objectNumber, short generation) = 0;

  // New /O, /U (and /OE, /UE, /Perms) and a new file key from the passwords
  // and choices held in the parameters.
  virtual void ApplyCryptParameters() = 0;

  // The UTF-8 bytes of the password; each revision cuts them to its limit.
  virtual Core::ByteString PreparePassword(const std::wstring& password) const;

  // Bytes from the operating system's secure random source.
  Core::ByteString GenerateRandomString(int length) const;

  bool HasEncryptionKey() const { return !m_Key.empty(); }
  // The file encryption key; empty until a user password was verified.
  const Core::ByteString& GetEncryptionKey() const { return m_Key; }

 protected:
  // Throws when there is no key: data is never passed on as if it had been
  // decrypted or encrypted.
  void RequireKey() const;
  // Keeps the given password as owner password unless it is the user's.
  void StoreOwnerPassword(const std::wstring& password);
  void SetEncryptionKey(const Core::ByteString& key);

  CryptParameters m_Parameters;
  Core::ByteString m_Key;
};

// Overwrites a buffer that held a secret, in a way the compiler keeps.
void WipeSecret(void* data, size_t length);
void WipeSecret(Core::ByteString& secret);

// UTF-16 code units (one per wchar_t) to UTF-8; an unpaired surrogate becomes
// U+FFFD so that no character of a password is silently dropped.
Core::ByteString PasswordToUtf8(const std::wstring& password);
