// Password-based keys of the standard security handler (ISO 32000-1, 7.6.3,
// algorithms 1 to 7) and RC4 encryption of strings and streams.
#pragma once

#include "security/CryptAlgorithm.h"

// Revision 2: 40-bit keys.
class CryptAlgorithmRC4BitCount40 : public CryptAlgorithm {
 public:
  CryptAlgorithmRC4BitCount40(const CryptParameters& parameters, const Core::ByteString& documentId);

  bool AuthenticateUserPassword(const std::wstring& password) override;
  bool AuthenticateOwnerPassword(const std::wstring& password) override;
  void Encrypt(const uint8_t* input, int inputLength, uint8_t*& output, int& outputLength,
               unsigned objectNumber, short generation) override;
  void Decrypt(const uint8_t* input, int inputLength, uint8_t*& output, int& outputLength,
               unsigned objectNumber, short generation) override;
  void ApplyCryptParameters() override;

  static const uint8_t m_PaddingString[32];

 protected:
  // Only for the subclasses, which set their own default key length.
  CryptAlgorithmRC4BitCount40(const CryptParameters& parameters, const Core::ByteString& documentId,
                              int defaultKeyLength);

  virtual bool AuthenticateUserPasswordInternal(const Core::ByteString& password);
  virtual bool AuthenticateOwnerPasswordInternal(const Core::ByteString& user, const Core::ByteString& owner);
  virtual Core::ByteString CreateUserValue(const Core::ByteString& password, const Core::ByteString& key);
  virtual Core::ByteString CreateOwnerValue(const Core::ByteString& user, const Core::ByteString& owner);
  virtual Core::ByteString CreateEncryptionKey(const Core::ByteString& password, const Core::ByteString& ownerValue);
  virtual Core::ByteString CreateEncryptionKeyInternal(const Core::ByteString& user, const Core::ByteString& owner);

  // The password cut to 32 bytes and filled up from the padding string.
  static Core::ByteString PadPassword(const Core::ByteString& password);
  // The MD5 input of the per-object key: file key, number, generation.
  Core::ByteString ObjectKeyMaterial(unsigned objectNumber, short generation) const;
  // Compares the first length bytes of a computed /U with the stored one.
  bool MatchesUserValue(const Core::ByteString& computed, size_t length) const;
  // Whether the padded or prepared password yields the stored /U over the
  // compared bytes; keeps the key it derived when asked to.
  bool IsUserPassword(const Core::ByteString& password, size_t compared, bool keepKey);

  int KeyLength() const { return m_Parameters.GetKeyLength(); }

  Core::ByteString m_DocumentId;
};

// Revision 3, and revision 4 with the crypt filter method V2: 40 to 128 bits.
class CryptAlgorithmRC4BitCountFrom40To128 : public CryptAlgorithmRC4BitCount40 {
 public:
  CryptAlgorithmRC4BitCountFrom40To128(const CryptParameters& parameters, const Core::ByteString& documentId);

 protected:
  bool AuthenticateUserPasswordInternal(const Core::ByteString& password) override;
  bool AuthenticateOwnerPasswordInternal(const Core::ByteString& user, const Core::ByteString& owner) override;
  Core::ByteString CreateUserValue(const Core::ByteString& password, const Core::ByteString& key) override;
  Core::ByteString CreateOwnerValue(const Core::ByteString& user, const Core::ByteString& owner) override;
  Core::ByteString CreateEncryptionKey(const Core::ByteString& password, const Core::ByteString& ownerValue) override;
  Core::ByteString CreateEncryptionKeyInternal(const Core::ByteString& user, const Core::ByteString& owner) override;
};

// Revision 4 with AESV2: the password and key algorithms of revision 3, AES-128
// with a key per object for the data.
class CryptAlgorithmAesBitCount128 : public CryptAlgorithmRC4BitCountFrom40To128 {
 public:
  CryptAlgorithmAesBitCount128(const CryptParameters& parameters, const Core::ByteString& documentId);

  void Encrypt(const uint8_t* input, int inputLength, uint8_t*& output, int& outputLength,
               unsigned objectNumber, short generation) override;
  void Decrypt(const uint8_t* input, int inputLength, uint8_t*& output, int& outputLength,
               unsigned objectNumber, short generation) override;

  Core::ByteString CreateObjectKey(unsigned objectNumber, short generation) const;
};
