// "ContextMenuRegistration": one factory per menu atom, held until it is
// removed or replaced. The view's own factory comes with the commands its
// items run.
#include "ui/ContextMenus.h"

#include <map>

#include "service-common/ServiceProviderClient.h"
#include "service-common/module_entry.h"
#include "service-common/so_result.h"

namespace UI {

namespace {

template <class T>
using Ptr = SODetails::BasicServiceObjectPtr<T>;

class ContextMenuRegistrationImpl : public SOImpl::CppContextMenuRegistrationBase<ContextMenuRegistrationImpl> {
 public:
  int32_t GetFactory(uint32_t atom, WeakServiceObject** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = nullptr;
    auto it = factories_.find(atom);
    if (it == factories_.end()) return SOResult::kOk;
    ServiceObject* factory = it->second.get();
    if (factory->so_GetWeakReference) factory->so_GetWeakReference(factory, out);
    return SOResult::kOk;
  }
  int32_t AddFactory(uint32_t atom, ContextMenuFactory* factory) {
    if (!factory) return SOResult::kInvalidArgument;
    // The old one goes after the new one is held (they may be the same).
    Ptr<ContextMenuFactory> held(factory);
    factories_[atom] = std::move(held);
    return SOResult::kOk;
  }
  int32_t RemoveFactory(uint32_t atom) {
    factories_.erase(atom);
    return SOResult::kOk;
  }

 private:
  std::map<uint32_t, Ptr<ContextMenuFactory>> factories_;
};

SO_REGISTER_CLASS(ContextMenuRegistrationImpl, "ContextMenuRegistration");

}  // namespace

Ptr<ContextMenuFactory> GetCtxtMenuFactory(uint32_t atom) {
  auto registration = SP::GetServiceAs<ContextMenuRegistration>("ContextMenuRegistration");
  if (!registration) return {};
  WeakServiceObject* raw = nullptr;
  try {
    registration->GetFactory(atom, &raw);
  } catch (const ServiceObjectException&) {
    return {};
  }
  const auto weak = SODetails::ServiceObjectWeakReference::Attach(raw);
  Ptr<ServiceObject> factory = weak.Lock();
  return Ptr<ContextMenuFactory>(static_cast<ContextMenuFactory*>(factory.get()));
}

}  // namespace UI
