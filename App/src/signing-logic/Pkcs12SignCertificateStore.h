// A store standing for one PKCS#12 file: the file's path and the holder's
// names of its certificate. Neither the key nor the password is kept; the
// certificate that signs is read from the file anew under the caller's
// password each time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SignCertificateInfo.h"
#include "bl/SigningLogicCertificate.h"

namespace signing {

class Pkcs12SignCertificateStore : public SOImpl::CppSigningLogicCertificateStoreBase<Pkcs12SignCertificateStore> {
 public:
  Pkcs12SignCertificateStore(std::wstring path, Ptr<SigningLogicCertificateInfo> info);

  int32_t NewCertificate(const void* authorization, const SigningLogicCertificateCreateParams* params);
  int32_t GetNumCertificates(uint32_t* count);
  int32_t GetCertificateInfo(uint32_t index, SigningLogicCertificateInfo** out);
  int32_t GetCertificate(uint32_t index, const void* authorization, SigningLogicCertificate** out);

  const std::wstring& Path() const { return path_; }

  // Opens the file with the password and keeps its certificate's names;
  // raises the import's result when the file does not open.
  void _Authorize(const wchar_t* password);

 private:
  const std::wstring path_;
  Ptr<SigningLogicCertificateInfo> info_;
};

// A store without a certificate.
Ptr<SigningLogicCertificateStore> NewPkcs12SignCertificateStore(const std::wstring& path);
// A store of the file's certificate; raises ServiceObjectException (8, 11 or
// 19, "PKCS12 Store has failed to load PFX") when it cannot be opened.
Ptr<SigningLogicCertificateStore> LoadPkcs12SignCertificateStore(const std::wstring& path, const wchar_t* password);
// A store holding the first record of the list, without opening the file.
Ptr<SigningLogicCertificateStore> MakePkcs12SignCertificateStore(
    const std::wstring& path, const std::vector<Ptr<SigningLogicCertificateInfo>>& infos);

// The certificate and key of a PKCS#12 file: 0; 8 when the file cannot be
// opened, 19 when it is not PKCS#12 DER or lacks a certificate or a key, 11
// when the password does not open it.
int32_t ImportSignCertificateFromPkcs12(const std::wstring& path, const wchar_t* password,
                                        Ptr<SigningLogicCertificate>* out);

// The Base64 form of the file's MD5 digest with its line feed (25
// characters); false for a file that cannot be read.
bool _CalculateFileHash(const std::wstring& path, std::wstring* hash);
bool _CheckFileHash(const std::wstring& path, const std::wstring& expected);

}  // namespace signing
