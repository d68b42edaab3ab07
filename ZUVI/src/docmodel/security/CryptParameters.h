// Everything the standard security handler knows about one encryption: the
// passwords, the values of the /Encrypt dictionary and the algorithm choices.
#pragma once

#include <cstdint>
#include <string>

#include "util/ByteString.h"

class CryptParameters {
 public:
  enum CryptAlgorithmType {
    RC4BitCount40 = 0,
    RC4BitCountFrom40To128 = 1,
    AesBitCount128 = 2,
    AesBitCount256 = 3,
    AesBitCount256StrongHash = 4,
  };

  CryptParameters() = default;

  std::wstring GetUserPassword() const { return m_UserPassword; }
  void SetUserPassword(const std::wstring& v) { m_UserPassword = v; }
  std::wstring GetOwnerPassword() const { return m_OwnerPassword; }
  void SetOwnerPassword(const std::wstring& v) { m_OwnerPassword = v; }

  Core::ByteString GetUserValue() const { return m_UserValue; }
  void SetUserValue(const Core::ByteString& v) { m_UserValue = v; }
  Core::ByteString GetOwnerValue() const { return m_OwnerValue; }
  void SetOwnerValue(const Core::ByteString& v) { m_OwnerValue = v; }
  Core::ByteString GetUserEValue() const { return m_UserEValue; }
  void SetUserEValue(const Core::ByteString& v) { m_UserEValue = v; }
  Core::ByteString GetOwnerEValue() const { return m_OwnerEValue; }
  void SetOwnerEValue(const Core::ByteString& v) { m_OwnerEValue = v; }
  Core::ByteString GetPermissionsValue() const { return m_PermissionsValue; }
  void SetPermissionsValue(const Core::ByteString& v) { m_PermissionsValue = v; }
  Core::ByteString GetCfm() const { return m_Cfm; }
  void SetCfm(const Core::ByteString& v) { m_Cfm = v; }

  int GetRevision() const { return m_Revision; }
  void SetRevision(int v) { m_Revision = v; }
  int32_t GetPermissions() const { return m_Permissions; }
  void SetPermissions(int32_t v) { m_Permissions = v; }
  bool GetEncryptMetadata() const { return m_EncryptMetadata; }
  void SetEncryptMetadata(bool v) { m_EncryptMetadata = v; }
  int GetKeyLength() const { return m_KeyLength; }
  void SetKeyLength(int v) { m_KeyLength = v; }
  int GetAlgorithm() const { return m_Algorithm; }
  void SetAlgorithm(int v) { m_Algorithm = v; }

  // No password at all is the request to save without encryption.
  bool HasPassword() const { return !m_UserPassword.empty() || !m_OwnerPassword.empty(); }

  // Throws std::logic_error "Unsupported CryptAlgorithm type" outside revisions 2 to 6.
  CryptAlgorithmType GetCryptAlgorithmType() const;
  // Sets the revision alone; the crypt filter method stays.
  void SetCryptAlgorithmType(CryptAlgorithmType type);

 private:
  std::wstring m_UserPassword;
  std::wstring m_OwnerPassword;
  Core::ByteString m_UserValue;
  Core::ByteString m_OwnerValue;
  Core::ByteString m_UserEValue;
  Core::ByteString m_OwnerEValue;
  Core::ByteString m_PermissionsValue;
  Core::ByteString m_Cfm;
  int m_Revision = 4;
  // Every permission but assembling the document (bit 11).
  int32_t m_Permissions = -1028;
  bool m_EncryptMetadata = true;
  int m_KeyLength = 0;
  int m_Algorithm = 0;
};
