// The holder of a locale-change listener, compiled into each library that
// re-titles itself: one "UiLocalizeListener" service object per holder,
// whose listener tells its delegate when the interface language changes.
#pragma once

#include <functional>
#include <memory>

#include "service-common/so_declare.h"
#include "ui/UiLocale.h"

namespace UI {

class UiLocalizeListenerProxy {
 public:
  using Lookup = std::function<SODetails::BasicServiceObjectPtr<UiLocalizeListener>()>;
  // Null when the service gives no listener object; a failed lookup's
  // ServiceObjectException passes to the caller.
  static std::unique_ptr<UiLocalizeListenerProxy> Create();
  // The same over another lookup (tests).
  static std::unique_ptr<UiLocalizeListenerProxy> CreateWith(const Lookup& lookup);
  // Not held for the caller; lives as long as the proxy.
  LocalizeListenerProtocol* localizeListener() const { return listener_; }

  ~UiLocalizeListenerProxy();

 private:
  UiLocalizeListenerProxy() = default;
  SODetails::BasicServiceObjectPtr<UiLocalizeListener> service_;
  LocalizeListenerProtocol* listener_ = nullptr;
};

}  // namespace UI
