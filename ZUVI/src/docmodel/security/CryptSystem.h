// The standard security handler of one open PDF file: reads the /Encrypt
// dictionary, checks passwords, decrypts strings and streams as objects are
// read, and encrypts them with the current or a pending encryption when the
// file is saved. Permissions are reported through GetCryptParameters, never
// enforced here.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "objects/PDFObject.h"
#include "security/CryptAlgorithm.h"
#include "security/CryptParameters.h"
#include "security/CryptStandIns.h"

namespace Core {
class DecodeFilter;
class OutputBuffer;
class PDFFile;
}  // namespace Core

class CryptSystem {
 public:
  // The /Encrypt dictionary and the /ID array, each null when absent. Throws
  // std::logic_error for a dictionary it cannot use.
  CryptSystem(const Core::PDFObjectDict* encrypt, const Core::PDFObjectArray* id, const Core::PDFFile& file);

  bool IsSecured() const;
  // A copy of the pending parameters, else the current ones, else defaults.
  CryptParameters GetCryptParameters() const;
  // Makes new values for the next save; the current handler stays as it is.
  void SetCryptParameters(const CryptParameters& parameters);

  bool AuthenticateUserPassword(const std::wstring& password);
  bool AuthenticateOwnerPassword(const std::wstring& password);

  void Decrypt(Core::PDFObject& object, int number, int generation);
  void Encrypt(Core::PDFObject& object, int number, int generation);
  // Whether Encrypt changes anything: false when the save writes in the clear.
  bool EncryptsOnSave() const;

  // The decryption stage for a stream read through the decode chain; null
  // when nothing is to be decrypted. With the stream's dictionary, a metadata
  // stream that the file keeps in the clear gets none.
  std::shared_ptr<Core::DecodeFilter> MakeDecryptFilter(unsigned int number, unsigned short generation,
                                                        const Core::PDFObjectDict* streamDictionary = nullptr);

  // Writes the /Encrypt dictionary of the save, or drops /Encrypt from the
  // trailer when the save removes the encryption.
  void Save(Core::OutputBuffer& output, Core::CryptSaveTarget& file) const;
  // After a completed save: the pending encryption becomes the current one.
  void UpdateCryptAlgorithms();
  void RemoveEncryption(Core::CryptSaveTarget& file) const;

 private:
  using Handler = std::shared_ptr<CryptAlgorithm>;

  void LoadUniqueDocumentId(const Core::PDFObjectArray* id);
  CryptParameters LoadDecryptParameters(const Core::PDFObjectDict& encrypt) const;
  Handler CreateCryptAlgorithm(const CryptParameters& parameters) const;
  // The handler a save encrypts with; null when the save is not encrypted.
  Handler SaveHandler() const;
  void SaveEncryption(Core::OutputBuffer& output, Core::CryptSaveTarget& file, const CryptAlgorithm& handler) const;
  void EncryptString(CryptAlgorithm& handler, Core::PDFObjectString& string, int number, int generation);
  void EncryptStream(CryptAlgorithm& handler, Core::CryptStream& stream);
  void DecryptString(Core::PDFObjectString& string, int number, int generation);
  void DecryptStream(Core::CryptStream& stream);

  Handler m_Current;
  Handler m_Pending;
  Core::ByteString m_DocumentId;
  mutable std::mutex m_Lock;
};

// A metadata stream of a file whose /EncryptMetadata is false stays in the
// clear, on reading and on saving.
bool IsClearMetadataStream(const CryptParameters& parameters, const Core::PDFObjectDict* streamDictionary);
