// Translating at a call site: every module shares one reference to the
// "LocaleManager" service, kept in the process-wide singleton storage.
//
//   std::wstring text = localization::Translate(L"Save");
//   std::wstring menu = localization::Translate(L"Menu", L"Open");
#pragma once

#include <cstdint>
#include <string>

#include "service-common/service_object.h"
#include "support-proxy/AtomSingletonHolder.h"
#include "support-proxy/locale/LocaleManager.h"

namespace localization::translate_impl {

using LocaleManagerPtr = SODetails::BasicServiceObjectPtr<LocaleManager>;

struct ServiceProviderGetServiceStrategy {
  // Fills `slot` with the service; a failed lookup leaves it null.
  static void GetLocaleManagerService(LocaleManagerPtr& slot);
};

// The shared slot: one counted reference, null when the service could not
// be had when the slot was made.
template <class Strategy>
class LocaleManagerServiceHolder {
 public:
  static constexpr uint32_t kId = SLSingletonId('L', 'M', 'S', 'H');
  static constexpr uint32_t kSize = sizeof(LocaleManagerPtr);
  static_assert(sizeof(LocaleManagerPtr) == sizeof(void*));

  // The slot's address; raises std::runtime_error when the storage has none.
  static LocaleManagerPtr* Instance() {
    return static_cast<LocaleManagerPtr*>(AtomSingletonHolder<LocaleManagerServiceHolder>::Instance());
  }
  // The current locale's record; null without a service or a current locale.
  static const _LocaleInfo* GetCurrentLocale();

  static void _Construct(void* block) {
    if (!block) return;
    Strategy::GetLocaleManagerService(*new (block) LocaleManagerPtr());
  }
  // The reference stays: the service outlives any one module's use of it.
  static void _Destruct(void*) {}
};

using LocaleHolder = LocaleManagerServiceHolder<ServiceProviderGetServiceStrategy>;

extern template class LocaleManagerServiceHolder<ServiceProviderGetServiceStrategy>;

}  // namespace localization::translate_impl

namespace localization {

// Owned copies of the translation; the id itself without a service.
std::wstring Translate(const wchar_t* id);
std::wstring Translate(const wchar_t* context, const wchar_t* id);

}  // namespace localization
