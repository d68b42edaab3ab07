#include "ui-locale-proxy/UiLocalizeListenerProxy.h"

#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"

namespace UI {

namespace {
[[maybe_unused]] const uint32_t kListenerAtom = [] {
  uint32_t atom = 0;
  SLGetAtomFromString("UiLocalizeListener", &atom);
  return atom;
}();
}  // namespace

std::unique_ptr<UiLocalizeListenerProxy> UiLocalizeListenerProxy::Create() {
  return CreateWith([] { return SP::GetServiceAs<UiLocalizeListener>("UiLocalizeListener"); });
}

std::unique_ptr<UiLocalizeListenerProxy> UiLocalizeListenerProxy::CreateWith(const Lookup& lookup) {
  std::unique_ptr<UiLocalizeListenerProxy> proxy(new UiLocalizeListenerProxy());
  proxy->service_ = lookup();
  if (!proxy->service_) return nullptr;
  LocalizeListenerProtocol* listener = nullptr;
  proxy->service_->GetObjectiveCObjectHandle(&listener);
  if (!listener) return nullptr;
  proxy->listener_ = listener;
  return proxy;
}

UiLocalizeListenerProxy::~UiLocalizeListenerProxy() {
  // The listener may outlive us briefly through other references of the
  // service object: it must not call a delegate that went.
  if (listener_) listener_->setLocalizationDelegate(nullptr);
}

}  // namespace UI
