/*
 * Supplies product texts and folder paths from two services, Brand and KnownFolders, as plain
 * pointers or, for Brand, also as wide strings. Each macro-generated getter owns a static atomic
 * cache and passes it, with a small lambda naming the service method, to a shared helper that asks
 * the service only while the cache is null. The two helpers treat a missing value differently:
 * Brand throws, KnownFolders falls back to an empty string.
 */
#include "support-proxy/atom_of.h"
#include "support-proxy/settings/brand_proxy.h"

#include <atomic>

#include "service-common/ServiceProviderClient.h"

namespace {

using SL::AtomOf;

uint32_t BrandAtom() {
  static const uint32_t atom = AtomOf("Brand");
  return atom;
}

// Set when the module is loaded; resolved again if the atom table was not
// reachable then.
std::atomic<uint32_t> g_known_folders_atom{AtomOf("KnownFolders")};

// Threads that arrive together may both look the atom up, and each stores its own result. A failed
// lookup stores kNoAtom again, so the next call retries.
uint32_t KnownFoldersAtom() {
  uint32_t atom = g_known_folders_atom.load(std::memory_order_acquire);
  if (atom == SL::kNoAtom) {
    atom = AtomOf("KnownFolders");
    g_known_folders_atom.store(atom, std::memory_order_release);
  }
  return atom;
}

using BrandCall = int32_t (*)(Brand*, const wchar_t**);

// The status returned by call is not examined; only a non-null value counts as success. The method
// and line come from the getter, so the exception names the getter and not this helper.
const wchar_t* FetchBrandValue(std::atomic<const wchar_t*>& cache, BrandCall call, const wchar_t* missing,
                               const char* method, uint32_t line) {
  if (const wchar_t* value = cache.load(std::memory_order_acquire)) return value;
  {
    SP::ServiceObjectPtr object = SP::GetService(BrandAtom());
    if (object) {
      const wchar_t* value = nullptr;
      call(static_cast<Brand*>(object.get()), &value);
      // Only a real value is cached, so after a failure the next call asks the service again.
      if (value) cache.store(value, std::memory_order_release);
    }
  }
  // Reading the cache again, rather than the local result, also picks up a value that another
  // thread stored meanwhile.
  const wchar_t* value = cache.load(std::memory_order_acquire);
  if (!value) throw ServiceObjectException(2, missing, method, __FILE__, line);
  return value;
}

SODetails::BasicServiceObjectPtr<KnownFolders> KnownFoldersService() {
  SP::ServiceObjectPtr object = SP::GetService(KnownFoldersAtom());
  if (!object)
    throw ServiceObjectException(2, L"Unable to get KnownFolders service", "known_folders_service", __FILE__, __LINE__);
  return SODetails::BasicServiceObjectPtr<KnownFolders>(static_cast<KnownFolders*>(object.get()));
}

using FolderCall = int32_t (*)(KnownFolders*, const wchar_t**);
constexpr wchar_t kEmpty[] = L"";

const wchar_t* LazyInitAndGet(std::atomic<const wchar_t*>& cache, FolderCall call) {
  if (const wchar_t* value = cache.load(std::memory_order_acquire)) return value;
  auto service = KnownFoldersService();
  const wchar_t* value = nullptr;
  call(service.get(), &value);
  // The empty string is cached like any other value, so a folder the service did not supply is not
  // asked for again. A missing service throws earlier and leaves the cache null.
  if (!value) value = kEmpty;
  cache.store(value, std::memory_order_release);
  return value;
}

}  // namespace

// Value is the name of the text; its functions and the service's method are Get<Value>.
#define BRAND_VALUE(Value)                                                                               \
  const wchar_t* BrandProxy::Raw::Get##Value() {                                                         \
    static std::atomic<const wchar_t*> cache{nullptr};                                                   \
    return FetchBrandValue(                                                                              \
        cache, [](Brand* b, const wchar_t** out) { return b->Get##Value(out); },                        \
        L"" #Value L" was not found in Brand service", "Get" #Value, __LINE__);                          \
  }                                                                                                      \
  const std::wstring& BrandProxy::Get##Value() {                                                         \
    static const std::wstring text(Raw::Get##Value());                                                   \
    return text;                                                                                         \
  }

// For this line the exception text becomes "CompanyName was not found in Brand service". If Raw
// throws, the static string in the wstring getter stays uninitialised and the next call tries
// again.
BRAND_VALUE(CompanyName)
BRAND_VALUE(BrandName)
BRAND_VALUE(ProductName)
BRAND_VALUE(InternalProductName)
BRAND_VALUE(LegalCopyright)
BRAND_VALUE(DefaultSettingsRelativePath)
BRAND_VALUE(BrandPublisher)
BRAND_VALUE(BrandExecutableName)

#define FOLDER(Name, Method)                                                                           \
  const wchar_t* KnownFoldersProxy::Name() {                                                           \
    static std::atomic<const wchar_t*> cache{nullptr};                                                 \
    return LazyInitAndGet(cache, [](KnownFolders* k, const wchar_t** out) { return k->Method(out); }); \
  }

FOLDER(AppRootFolder, GetApplicationRootPath)
FOLDER(UserFolder, GetUserDataPath)
FOLDER(UserLocalFolder, GetUserDataPath)
FOLDER(TempFolder, GetTempDirectoryPath)
FOLDER(DefaultUserFilesFolder, GetDefaultUserFilePath)

const wchar_t* KnownFoldersProxy::SpecialFolder(int id) {
  // The result depends on id, so nothing is cached and each call goes to the service. The caller
  // gets null when the service sets no path.
  auto service = KnownFoldersService();
  const wchar_t* value = nullptr;
  service->GetSpecialFolderPath(id, &value);
  return value;
}
