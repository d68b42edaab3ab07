/*
 * Calls on the signing service have their required arguments checked here and are then passed on:
 * stores go to the store manager, the appearance factory comes from a service lookup, and
 * signature work goes to the functions of the sign namespace. The list of PKCS#12 stores lives as
 * long as the service object: the constructor reads it in and the destructor writes it back, both
 * through the same path helper.
 */
#include "SignServiceImpl.h"

#include <openssl/evp.h>

#include <filesystem>

#include "SignOperations.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/settings/brand_proxy.h"

namespace signing {

namespace {

constexpr unsigned kNoPage = 0xFFFFFFFFu;

// Gives the caller a reference of its own. The parameter is taken by value, so handing out system_
// copies the pointer and the member keeps its object; Detach then lets go of the copy without
// releasing it. Callers take the result over with Attach.
template <class I>
I* HandOut(Ptr<I> object) {
  return object.Detach();
}

}  // namespace

Ptr<SigningLogicCertificateStore> CreateSystemSignCertificateStore() { return {}; }

std::wstring StoreFilePath() {
  const wchar_t* folder = KnownFoldersProxy::UserFolder();
  // Without this check an empty folder would give the bare file name, a path relative to the
  // working directory. Both callers take an empty result as a sign to skip the file.
  if (!folder || !*folder) return {};
  return (std::filesystem::path(folder) / kStoreFileName).wstring();
}

SignServiceImpl::SignServiceImpl() : system_(CreateSystemSignCertificateStore()) {
  // OpenSSL 3 loads its digests and algorithms itself; this only makes sure
  // they are there before the first store opens.
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
  try {
    const std::wstring file = StoreFilePath();
    if (!file.empty()) stores_.Load(file);
  } catch (...) {
    // A store file that cannot be read leaves the stores read so far.
  }
}

SignServiceImpl::~SignServiceImpl() {
  // A destructor is noexcept by default, so an exception leaving it would end the process.
  try {
    const std::wstring file = StoreFilePath();
    if (!file.empty()) stores_.Save(file);
  } catch (...) {
    // Destruction goes on: the old file stays as it was.
  }
}

int32_t SignServiceImpl::GetSystemCertificateStore(SigningLogicCertificateStore** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = HandOut(system_);
  return SOResult::kOk;
}

int32_t SignServiceImpl::NewPkcs12CertificateStore(const wchar_t* path, SigningLogicCertificateStore** out) {
  if (!path || !out) return SOResult::kInvalidArgument;
  *out = HandOut(stores_.NewStore(path));
  return SOResult::kOk;
}

int32_t SignServiceImpl::LoadPkcs12CertificateStore(const wchar_t* path, const wchar_t* password,
                                                    SigningLogicCertificateStore** out) {
  // Only null is refused: an empty password is passed on.
  if (!path || !password || !out) return SOResult::kInvalidArgument;
  *out = HandOut(stores_.LoadStore(path, password));
  return SOResult::kOk;
}

int32_t SignServiceImpl::EnumPkcs12CertificateStores(SigningLogicEnumStoresProc callback, void* context) {
  if (!callback) return SOResult::kInvalidArgument;
  return stores_.EnumStores(callback, context);
}

int32_t SignServiceImpl::GetAppearanceFactory(SigningLogicAppearanceFactory** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = HandOut(SP::GetServiceAs<SigningLogicAppearanceFactory>("SigningLogicAppearanceFactory"));
  return SOResult::kOk;
}

int32_t SignServiceImpl::PlaceSignature(BLDocumentView* view, unsigned pageIndex, const SLRectF* rect,
                                        const SigningLogicParams* params) {
  // Only the one reserved index is refused here; a page past the end is left to the sign function,
  // and so are null params.
  if (!view || pageIndex == kNoPage || !rect) return SOResult::kInvalidArgument;
  sign::PlaceSignature(Ptr<BLDocumentView>(view), pageIndex, rect, params);
  return SOResult::kOk;
}

int32_t SignServiceImpl::FillInSignature(BLDocumentView* view, unsigned pageIndex, _PDAnnotRec* widget,
                                         const SigningLogicParams* params) {
  if (!view || pageIndex == kNoPage || !widget) return SOResult::kInvalidArgument;
  // The false leaves the caller's reference with the caller, who still releases the widget
  // afterwards.
  sign::FillInSignature(Ptr<BLDocumentView>(view), pageIndex, sign::AnnotWrapper(widget, false), params);
  return SOResult::kOk;
}

int32_t SignServiceImpl::ClearSignature(BLDocument* document, _AFPDFieldRec* field) {
  if (!document || !field) return SOResult::kInvalidArgument;
  sign::ClearSignature(Ptr<BLDocument>(document), sign::FieldWrapper(field, false));
  return SOResult::kOk;
}

int32_t SignServiceImpl::RemoveSignature(BLDocument* document, _AFPDFieldRec* field) {
  if (!document || !field) return SOResult::kInvalidArgument;
  sign::RemoveSignature(Ptr<BLDocument>(document), sign::FieldWrapper(field, false));
  return SOResult::kOk;
}

}  // namespace signing
