// The brand and known-folders client, the settings defaults and the
// credential store.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fresh_process.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/brand_proxy.h"
#include "support-proxy/settings/credential_store.h"
#include "support-proxy/settings/settings.h"
#include "support-proxy/settings/settings_defaults.h"

namespace {

// Checks what the client side hands out for brand texts, known folders, computed settings defaults
// and stored credentials, mostly against literal expected values. The proxies keep what they have
// fetched and the provider's table belongs to the process, so a test that unregisters or replaces
// a service does so inside testenv::InFreshProcess and leaves the other tests their normal
// services. In such a test the order counts: a text fetched before the service goes is still
// served, one asked for later raises. The remaining tests share one process, so they clear or
// remove the settings and credentials they depend on.
std::wstring Home() { return std::filesystem::path(std::getenv("HOME")).wstring(); }

// Removes a service from the root provider's table.
void UnregisterAtRoot(const char* service, const char* module) {
  // ASSERT_* returns from the function it stands in, so this helper has to stay void.
  SP::GetService("Logger");  // the providers are loaded by a first lookup
  // RTLD_NOLOAD gives a handle only when the registry is already in the process, so the entry is
  // removed from the table in use and not from a newly loaded copy. Without the lookup above, the
  // handle could be null.
  void* h = dlopen((std::string(ORLO_STAGE_DIR) + "/Frameworks/root-registry.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(h, nullptr);
  auto unreg = reinterpret_cast<SPUnregServiceProc>(dlsym(h, "ServiceProviderUnregService"));
  ASSERT_NE(unreg, nullptr);
  EXPECT_EQ(unreg(service, service, module, "single"), 0);
  // Gives back only the reference that dlopen added; the registry stays loaded for the provider.
  dlclose(h);
}

TEST(BrandProxy, TextsComeFromTheServiceOnceAndStayCached) {
  testenv::InFreshProcess(testenv::Folder("brand-proxy-home"), [] {
    // Held by reference so that the address can be compared below: the same address on the second
    // call means one cached string, not an equal copy.
    const std::wstring& product = BrandProxy::GetProductName();
    EXPECT_EQ(product, L"Orlo PDF");
    EXPECT_EQ(&BrandProxy::GetProductName(), &product);
    EXPECT_EQ(BrandProxy::GetInternalProductName(), L"Orlo PDF");
    EXPECT_EQ(BrandProxy::GetDefaultSettingsRelativePath(), L"Orlo PDF");
    EXPECT_EQ(BrandProxy::GetBrandExecutableName(), L"BRAND");
    EXPECT_EQ(BrandProxy::GetBrandName(), L"Orlo");
    EXPECT_EQ(BrandProxy::GetBrandPublisher(), L"MARN SOFTWARE LIMITED");
    const wchar_t* raw = BrandProxy::Raw::GetProductName();
    auto brand = SP::GetServiceAs<Brand>("Brand");
    const wchar_t* served = nullptr;
    brand->GetProductName(&served);
    // Both sides are pointers, so this compares addresses: the raw getter passes on the service's
    // own string without copying it.
    EXPECT_EQ(raw, served);
    // Drops the test's own hold on the service before it is unregistered.
    brand.reset();

    // Without the service, what was fetched is still served; what was not
    // raises the provider's failure.
    UnregisterAtRoot("Brand", "brand.so");
    // Shows first that the service is really gone; otherwise the cached reads below would prove
    // nothing.
    EXPECT_EQ(testenv::Raised([] { SP::GetService("Brand"); }).GetCode(), 0x10008);
    EXPECT_EQ(BrandProxy::Raw::GetProductName(), raw);
    EXPECT_EQ(BrandProxy::GetProductName(), L"Orlo PDF");
    EXPECT_EQ(testenv::Raised([] { BrandProxy::Raw::GetCompanyName(); }).GetCode(), 0x10008);
    EXPECT_EQ(testenv::Raised([] { BrandProxy::GetLegalCopyright(); }).GetCode(), 0x10008);
  });
}

TEST(BrandProxy, ARecordWithoutASlotGivesTheValuesMessage) {
  testenv::InFreshProcess(testenv::Folder("short-records-home"), [] {
    const std::string fixture = "../tests/fixtures/short-records-fixture.so";
    // Has to come before the first BrandProxy or KnownFoldersProxy call in this process, since a
    // value that is already cached would hide the fixture.
    ASSERT_EQ(ServiceProviderRegService("Brand", "ShortBrand", fixture.c_str(), "single", 0), 0);
    ASSERT_EQ(ServiceProviderRegService("KnownFolders", "ShortKnownFolders", fixture.c_str(), "single", 0), 0);
    EXPECT_EQ(std::wstring(BrandProxy::Raw::GetCompanyName()), L"Short company");
    EXPECT_EQ(BrandProxy::GetLegalCopyright(), L"Short copyright");
    // Two rounds, because a failed fetch must not leave anything behind that the second call would
    // return as a value: both raise code 2 with the same message.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto e = testenv::Raised([] { BrandProxy::Raw::GetProductName(); });
      EXPECT_EQ(e.GetCode(), 2);
      EXPECT_EQ(e.GetMessage(), L"ProductName was not found in Brand service");
      EXPECT_EQ(e.GetFunction(), "GetProductName");
    }
    // The string getters report a missing slot in the same way as the raw ones, naming the text
    // that was asked for.
    EXPECT_EQ(testenv::Raised([] { BrandProxy::GetBrandExecutableName(); }).GetMessage(),
              L"BrandExecutableName was not found in Brand service");
    // A folder the record cannot deliver reads as empty, and stays so.
    EXPECT_EQ(std::wstring(KnownFoldersProxy::AppRootFolder()), L"");
    EXPECT_EQ(std::wstring(KnownFoldersProxy::AppRootFolder()), L"");
    EXPECT_EQ(std::wstring(KnownFoldersProxy::UserFolder()), L"/short/user");
    EXPECT_EQ(std::wstring(KnownFoldersProxy::TempFolder()), L"/short/temp");
  });
}

TEST(KnownFoldersProxy, FoldersOfTheService) {
  const std::wstring user = KnownFoldersProxy::UserFolder();
  EXPECT_EQ(user, Home() + L"/.orlopdf");
  EXPECT_EQ(KnownFoldersProxy::UserFolder(), KnownFoldersProxy::UserFolder());
  EXPECT_EQ(std::wstring(KnownFoldersProxy::UserLocalFolder()), user);
  EXPECT_EQ(std::wstring(KnownFoldersProxy::TempFolder()), user + L"/Temporary PDF Files");
  EXPECT_EQ(std::wstring(KnownFoldersProxy::DefaultUserFilesFolder()), Home() + L"/Documents/Orlo PDF Files");
  // Compared as paths, element by element, so a doubled separator between the parts makes no
  // difference.
  EXPECT_EQ(std::filesystem::path(KnownFoldersProxy::AppRootFolder()), std::filesystem::path(ORLO_STAGE_DIR) / "tests");
  // Asked twice to cover the first fetch and the repeat. Folder 0 gives the same path both times,
  // and folder 1 raises code 2 both times, so the failure is not remembered as a result.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(std::wstring(KnownFoldersProxy::SpecialFolder(0)), Home() + L"/Documents");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(testenv::Raised([] { KnownFoldersProxy::SpecialFolder(1); }).GetCode(), 2);
}

TEST(SettingsDefaults, PathsAndFlags) {
  EXPECT_EQ(GenerateDefaultPath(), std::wstring(KnownFoldersProxy::DefaultUserFilesFolder()));
  EXPECT_EQ(GenerateOnlineMappingPath(), Home() + L"/.orlopdf/OnlineServices");
  // The mapping folder must exist once its path has been asked for, while the printer file below
  // is only named and not created.
  EXPECT_TRUE(std::filesystem::is_directory(GenerateOnlineMappingPath()));
  EXPECT_EQ(GenerateDefaultPrinterConfigsPath(), Home() + L"/.orlopdf/printer/printer.json");
  EXPECT_FALSE(std::filesystem::exists(GenerateDefaultPrinterConfigsPath()));
  EXPECT_TRUE(IsAllowLoadUnsignedPlugins());
}

TEST(SettingsDefaults, PrinterConfigsPathIsEmptyWithoutKnownFolders) {
  testenv::InFreshProcess(testenv::Folder("no-known-folders-home"), [] {
    UnregisterAtRoot("KnownFolders", "brand.so");
    // A missing service gives an empty path here and no exception, unlike the brand getters.
    EXPECT_EQ(GenerateDefaultPrinterConfigsPath(), L"");
  });
}

TEST(SettingsDefaults, AutomaticUpdatesFollowTheApplicationWideValue) {
  auto options = Settings::AppSettings()->Options();
  // Starts without the node, so the first check covers a missing node and the one after CreateNode
  // a node without the value; both allow updates.
  options->DeleteNode();
  EXPECT_TRUE(GenerateAllowAutomaticUpdates());
  auto general = options->Node(L"General");
  general->CreateNode();
  EXPECT_TRUE(GenerateAllowAutomaticUpdates());
  general->ValueInt(L"Allow Automatic Updates", 0);
  EXPECT_FALSE(GenerateAllowAutomaticUpdates());
  general->ValueInt(L"Allow Automatic Updates", 1);
  EXPECT_TRUE(GenerateAllowAutomaticUpdates());
  // Stored with another type: the type check raises and updates stay allowed.
  general->DeleteValue(L"Allow Automatic Updates");
  // The text "0" would switch updates off if it were converted to a number, so the expected true
  // shows that it is not.
  general->ValueString(L"Allow Automatic Updates", L"0");
  EXPECT_TRUE(GenerateAllowAutomaticUpdates());
  // The user's tree does not count.
  options->DeleteNode();
  // The application tree was just deleted, so this 0 is the only stored value, and updates are
  // still allowed.
  Settings::UserSettings()->Options()->Node(L"General")->ValueInt(L"Allow Automatic Updates", 0);
  EXPECT_TRUE(GenerateAllowAutomaticUpdates());
}

TEST(CredentialStore, StoreReadReplaceRemove) {
  auto store = Credentials::CreateMemoryStore();
  EXPECT_FALSE(store->Read(L"proxy").has_value());
  EXPECT_TRUE(store->Store(L"proxy", L"s3cret"));
  EXPECT_EQ(store->Read(L"proxy"), std::optional<std::wstring>(L"s3cret"));
  store->Store(L"proxy", L"other");
  EXPECT_EQ(store->Read(L"proxy"), std::optional<std::wstring>(L"other"));
  // Remove tells whether there was an entry: true the first time, false once it is gone.
  EXPECT_TRUE(store->Remove(L"proxy"));
  EXPECT_FALSE(store->Remove(L"proxy"));
  EXPECT_FALSE(store->Read(L"proxy").has_value());
  store->Store(L"session", L"abc");
  store->Store(L"session", L"");  // an empty secret removes the entry
  EXPECT_FALSE(store->Read(L"session").has_value());
  // A store of its own shares nothing with the process's store.
  EXPECT_FALSE(Credentials::ProcessStore().Read(L"proxy").has_value());
}

TEST(CredentialStore, TheProcessStoreIsSharedThroughTheSingletonStorage) {
  Credentials::ICredentialStore& store = Credentials::ProcessStore();
  ASSERT_TRUE(store.Store(L"Online\\Session", L"token"));
  EXPECT_EQ(Credentials::ProcessStore().Read(L"Online\\Session"), std::optional<std::wstring>(L"token"));
  // The entries live in the storage block, not in this module's object.
  void* block = nullptr;
  // Packs four characters with the first in the lowest byte: 0x43, 0x72, 0x65 and 0x64 give
  // 0x64657243. It must match the id under which the store keeps its block.
  const uint32_t id = 'C' | ('r' << 8) | ('e' << 16) | (static_cast<uint32_t>('d') << 24);
  EXPECT_EQ(GetSingletonStaticData(id, 1, &block), 6);  // exists, with another size
  // This test runs in the shared process, so it takes its entry out again.
  EXPECT_TRUE(store.Remove(L"Online\\Session"));
  EXPECT_FALSE(store.Read(L"Online\\Session").has_value());
}

}  // namespace
