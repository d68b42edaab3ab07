// The service "SigningLogicService": the user's PKCS#12 stores, kept in the
// store file of the user data folder between runs, the appearance factory
// and the four signature operations.
#pragma once

#include <string>

#include "Pkcs12StoreManager.h"
#include "bl/SigningLogicService.h"

namespace signing {

// The file name of the store list in the user data folder.
inline constexpr const wchar_t* kStoreFileName = L"pkcs12_certificate_store.dat";

// This system has no store of its own: always empty.
Ptr<SigningLogicCertificateStore> CreateSystemSignCertificateStore();

class SignServiceImpl : public SOImpl::CppSigningLogicServiceBase<SignServiceImpl> {
 public:
  // Reads the store file; a missing or broken one leaves the list as far as
  // it was read.
  SignServiceImpl();
  // Writes the store file; a failure is dropped.
  ~SignServiceImpl();

  int32_t GetSystemCertificateStore(SigningLogicCertificateStore** out);
  int32_t NewPkcs12CertificateStore(const wchar_t* path, SigningLogicCertificateStore** out);
  int32_t LoadPkcs12CertificateStore(const wchar_t* path, const wchar_t* password, SigningLogicCertificateStore** out);
  int32_t EnumPkcs12CertificateStores(SigningLogicEnumStoresProc callback, void* context);
  int32_t GetAppearanceFactory(SigningLogicAppearanceFactory** out);
  int32_t PlaceSignature(BLDocumentView* view, unsigned pageIndex, const SLRectF* rect,
                         const SigningLogicParams* params);
  int32_t FillInSignature(BLDocumentView* view, unsigned pageIndex, _PDAnnotRec* widget,
                          const SigningLogicParams* params);
  int32_t ClearSignature(BLDocument* document, _AFPDFieldRec* field);
  int32_t RemoveSignature(BLDocument* document, _AFPDFieldRec* field);

 private:
  Ptr<SigningLogicCertificateStore> system_;
  Pkcs12StoreManager stores_;
};

// The store file's path: empty when the user data folder is not known.
std::wstring StoreFilePath();

}  // namespace signing
