// The signing service's stores: the store file read when it is made and
// written when it goes, the system store, loading and enumerating.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "SignServiceImpl.h"
#include "support-proxy/conv.h"

namespace {

namespace fs = std::filesystem;
using namespace signing_test;

std::wstring W(const fs::path& p) { return conv::a2w(p.string()); }

// Home comes first: it points HOME at the test's folder before the service looks for its store
// file. Each call asks for a new instance, so one block of a test can pass stores to the next
// through the file.
Ptr<SigningLogicService> Service() {
  Home();
  auto made = signing::SignServiceImpl::CreateInstance();
  return Ptr<SigningLogicService>(static_cast<SigningLogicService*>(made.get()));
}

// Calls the function pointer in the slot itself, with the object as first argument, and returns
// its bare code; the client wrapper would turn a nonzero code into an exception.
template <class Slot, class... A>
int32_t Raw(const Ptr<SigningLogicService>& s, Slot SigningLogicService::*slot, A... args) {
  return (s.get()->*slot).slot(s.get(), args...);
}

// Collects the paths of an enumeration. It is handed over as the callback's context pointer, so it
// must outlive the call.
struct Walk {
  std::vector<std::wstring> paths;
  size_t stopAt = 0;  // 0: never
  static int Step(const wchar_t* path, SigningLogicCertificateStore* store, void* self) {
    auto* w = static_cast<Walk*>(self);
    EXPECT_NE(store, nullptr);
    w->paths.push_back(path);
    // The size is at least 1 after the push, so a stopAt of 0 never matches. With stopAt 1 the
    // first path already answers 5, a nonzero code that ends the enumeration.
    return w->paths.size() == w->stopAt ? 5 : 0;
  }
};

fs::path StoreFile() { return Home() / ".orlopdf" / "pkcs12_certificate_store.dat"; }

TEST(SignService, StoresAcrossServices) {
  const Fixtures& f = Made();
  fs::remove(StoreFile());
  {
    const auto service = Service();
    Walk none;
    EXPECT_EQ(service->EnumPkcs12CertificateStores(&Walk::Step, &none), 0);
    EXPECT_TRUE(none.paths.empty()) << "no store file, no stores";
    // A non-null start value, so that the check below proves the call wrote null. It is just an
    // address and is never used as a store.
    SigningLogicCertificateStore* system = reinterpret_cast<SigningLogicCertificateStore*>(&none);
    EXPECT_EQ(service->GetSystemCertificateStore(&system), 0);
    EXPECT_EQ(system, nullptr);

    // The same file twice is one entry.
    for (int round = 0; round < 2; ++round) {
      SigningLogicCertificateStore* raw = nullptr;
      ASSERT_EQ(service->LoadPkcs12CertificateStore(W(f.rsa.p12).c_str(), kPassword, &raw), 0);
      // Attach takes over the returned reference and the temporary drops it at once; the service
      // is still expected to list the file afterwards.
      ASSERT_TRUE(Ptr<SigningLogicCertificateStore>::Attach(raw));
    }
    SigningLogicCertificateStore* raw = nullptr;
    ASSERT_EQ(service->LoadPkcs12CertificateStore(W(f.ec.p12).c_str(), kPassword, &raw), 0);
    Ptr<SigningLogicCertificateStore>::Attach(raw);
    EXPECT_THROW(service->LoadPkcs12CertificateStore(W(f.rsa.legacyP12).c_str(), L"wrong", &raw),
                 ServiceObjectException);
    Walk all;
    EXPECT_EQ(service->EnumPkcs12CertificateStores(&Walk::Step, &all), 0);
    // Two loads of the RSA file and one of the EC file make two entries; the load with the wrong
    // password must add none.
    EXPECT_EQ(all.paths.size(), 2u);
    Walk stopping;
    stopping.stopAt = 1;
    // The raw slot: the client wrapper raises the callback's 5.
    EXPECT_EQ(Raw(service, &SigningLogicService::_EnumPkcs12CertificateStores, &Walk::Step, static_cast<void*>(&stopping)),
              5);
    EXPECT_EQ(stopping.paths.size(), 1u);
  }
  // Written when the service went, read by the next one.
  ASSERT_TRUE(fs::exists(StoreFile()));
  {
    const auto service = Service();
    Walk again;
    service->EnumPkcs12CertificateStores(&Walk::Step, &again);
    std::vector<std::wstring> expected = {W(f.rsa.p12), W(f.ec.p12)};
    // Paths are expected in sorted order, whatever order they were loaded in.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(again.paths, expected);
  }
  // A corrupt store file: the service starts empty and works.
  std::ofstream(StoreFile(), std::ios::trunc) << "{not json";
  {
    // The temporary stream above closed at the end of its statement, so the broken text is written
    // before this service reads it.
    const auto service = Service();
    Walk broken;
    EXPECT_EQ(service->EnumPkcs12CertificateStores(&Walk::Step, &broken), 0);
    EXPECT_TRUE(broken.paths.empty());
    SigningLogicCertificateStore* raw = nullptr;
    EXPECT_EQ(service->NewPkcs12CertificateStore(L"/tmp/new.p12", &raw), 0);
    EXPECT_TRUE(Ptr<SigningLogicCertificateStore>::Attach(raw));
  }
}

TEST(SignService, NullArguments) {
  const auto s = Service();
  using S = SigningLogicService;
  const wchar_t* none = nullptr;
  const SLRectF rect{0, 0, 10, 10};
  EXPECT_EQ(Raw(s, &S::_GetSystemCertificateStore, static_cast<SigningLogicCertificateStore**>(nullptr)), 3);
  EXPECT_EQ(Raw(s, &S::_NewPkcs12CertificateStore, none, static_cast<SigningLogicCertificateStore**>(nullptr)), 3);
  // The path is given here, so the 3 has to come from the missing password or the missing result
  // pointer.
  EXPECT_EQ(Raw(s, &S::_LoadPkcs12CertificateStore, L"/x.p12", none, static_cast<SigningLogicCertificateStore**>(nullptr)),
            3);
  EXPECT_EQ(Raw(s, &S::_EnumPkcs12CertificateStores, SigningLogicEnumStoresProc(nullptr), static_cast<void*>(nullptr)), 3);
  EXPECT_EQ(Raw(s, &S::_GetAppearanceFactory, static_cast<SigningLogicAppearanceFactory**>(nullptr)), 3);
  // rect is valid, so the 3 has to come from the missing view or the missing params.
  EXPECT_EQ(Raw(s, &S::_PlaceSignature, static_cast<BLDocumentView*>(nullptr), 0u, &rect,
                static_cast<const SigningLogicParams*>(nullptr)),
            3);
  EXPECT_EQ(Raw(s, &S::_FillInSignature, static_cast<BLDocumentView*>(nullptr), 0u, static_cast<_PDAnnotRec*>(nullptr),
                static_cast<const SigningLogicParams*>(nullptr)),
            3);
  EXPECT_EQ(Raw(s, &S::_ClearSignature, static_cast<BLDocument*>(nullptr), static_cast<_AFPDFieldRec*>(nullptr)), 3);
  EXPECT_EQ(Raw(s, &S::_RemoveSignature, static_cast<BLDocument*>(nullptr), static_cast<_AFPDFieldRec*>(nullptr)), 3);
}

}  // namespace
