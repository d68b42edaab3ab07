#include "support-proxy/locale/Translate.h"

#include <new>

#include "service-common/ServiceProviderClient.h"

namespace localization {

namespace translate_impl {

void ServiceProviderGetServiceStrategy::GetLocaleManagerService(LocaleManagerPtr& slot) {
  try {
    slot = SP::GetServiceAs<LocaleManager>("LocaleManager");
  } catch (const ServiceObjectException&) {
    slot.reset();
  }
}

template <class Strategy>
const _LocaleInfo* LocaleManagerServiceHolder<Strategy>::GetCurrentLocale() {
  LocaleManagerPtr* slot = Instance();
  if (!*slot) return nullptr;
  const _LocaleInfo* info = nullptr;
  try {
    (*slot)->GetCurrentLocale(&info);
  } catch (const ServiceObjectException&) {
    return nullptr;
  }
  return info;
}

template class LocaleManagerServiceHolder<ServiceProviderGetServiceStrategy>;

}  // namespace translate_impl

namespace {

template <class Call>
std::wstring Translated(const wchar_t* id, Call call) {
  if (!id) return std::wstring();
  const wchar_t* text = id;
  translate_impl::LocaleManagerPtr& service = *translate_impl::LocaleHolder::Instance();
  if (service) call(*service, &text);
  // The service's text is borrowed until the next switch or fallback.
  return text ? std::wstring(text) : std::wstring(id);
}

}  // namespace

std::wstring Translate(const wchar_t* id) {
  return Translated(id, [id](LocaleManager& m, const wchar_t** out) { m.TranslateW1(out, id); });
}

std::wstring Translate(const wchar_t* context, const wchar_t* id) {
  return Translated(id, [context, id](LocaleManager& m, const wchar_t** out) { m.TranslateW2(out, context, id); });
}

}  // namespace localization
