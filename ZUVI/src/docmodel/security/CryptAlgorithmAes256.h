// AES-256 encryption of ISO 32000-2: revision 5 (passwords hashed with one
// SHA-256) and revision 6 (the iterated hash of algorithm 2.B).
#pragma once

#include "security/CryptAlgorithm.h"

// What both AES-256 revisions share: the layout of /U, /O, /UE, /OE and
// /Perms, the password checks and the data encryption. They differ only in
// the password hash.
class CryptAlgorithmAes256Base : public CryptAlgorithm {
 public:
  bool AuthenticateUserPassword(const std::wstring& password) override;
  bool AuthenticateOwnerPassword(const std::wstring& password) override;
  void Encrypt(const uint8_t* input, int inputLength, uint8_t*& output, int& outputLength,
               unsigned objectNumber, short generation) override;
  void Decrypt(const uint8_t* input, int inputLength, uint8_t*& output, int& outputLength,
               unsigned objectNumber, short generation) override;
  void ApplyCryptParameters() override;
  // UTF-8 cut to 127 bytes.
  Core::ByteString PreparePassword(const std::wstring& password) const override;

  // The 32-byte password hash over password, 8-byte salt and, for the owner
  // values, the 48 bytes of /U (null for the user values).
  using PasswordHash = Core::ByteString (*)(const Core::ByteString& password, const uint8_t* salt,
                                            const Core::ByteString* userData);

 protected:
  CryptAlgorithmAes256Base(const CryptParameters& parameters, PasswordHash hash);

  bool AuthenticateUserPasswordInternal(const Core::ByteString& password);
  bool AuthenticateOwnerPasswordInternal(const Core::ByteString& password);
  void CreateUAndUEValues();
  void CreateOAndOEValues();
  void CreatePermissionsValue();
  // Whether /Perms, decrypted with the file key, carries /P and
  // /EncryptMetadata; remade from them where it does not.
  bool PermissionsValueMatches() const;
  void MendPermissionsValue();

 private:
  PasswordHash m_Hash;
};

// Revision 5.
class CryptAlgorithmAesBitCount256 : public CryptAlgorithmAes256Base {
 public:
  explicit CryptAlgorithmAesBitCount256(const CryptParameters& parameters);

  static Core::ByteString Sha256Hash(const Core::ByteString& password, const uint8_t* salt,
                                     const Core::ByteString* userData);
};

// Revision 6.
class CryptAlgorithmAesBitCount256StrongHash : public CryptAlgorithmAes256Base {
 public:
  explicit CryptAlgorithmAesBitCount256StrongHash(const CryptParameters& parameters);

  static Core::ByteString _StrongHash(const Core::ByteString& password, const uint8_t* salt,
                                      const Core::ByteString* userData);
};
