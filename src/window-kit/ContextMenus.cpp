// "ContextMenuRegistration": one factory per menu atom, held until it is
// removed or replaced. The view's own factory comes with the commands its
// items run.
#include "ui/ContextMenus.h"

#include <map>

#include "service-common/ServiceProviderClient.h"
#include "service-common/module_entry.h"
#include "pk/Foundation.h"
#include "service-common/so_result.h"
#include "ui/LocalizedControls.h"
#include "ui/WindowKitSupport.h"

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

namespace {

void LocalizeItems(pk::Menu* menu, int depth) {
  // Menus are trees: a sub-menu cannot hold its own parent, so the depth
  // only guards against a damaged one.
  constexpr int kDeepest = 64;
  if (!menu || depth > kDeepest) return;
  for (const auto& item : menu->Items()) {
    if (auto* localized = dynamic_cast<LocalizedMenuItem*>(item.get())) localized->updateLocalizedTitle();
    if (item->HasSubmenu()) LocalizeItems(item->Submenu(), depth + 1);
  }
}

}  // namespace

ui::Ref<LocalizedMenuItem> LocalizedMenuItem::Create(const std::string& titleKey, const ui::Selector& action) {
  auto item = ui::Ref<LocalizedMenuItem>::Adopt(new LocalizedMenuItem());
  item->key_ = titleKey;
  item->SetAction(action);
  try {
    item->SetTitle(WindowKitText(titleKey));
  } catch (const pk::Exception&) {
  }
  return item;
}

LocalizedMenuItem::~LocalizedMenuItem() = default;

void LocalizedMenuItem::updateLocalizedTitle() {
  if (key_.empty()) return;
  try {
    if (auto text = GetUiLocalizer()->localizingNameForKey(key_)) SetTitle(*text);
  } catch (const pk::Exception&) {
  }
}

ui::Ref<pk::MenuItem> LocalizedMenuItem::Copy() const {
  auto item = ui::Ref<LocalizedMenuItem>::Adopt(new LocalizedMenuItem());
  item->key_ = key_;
  item->SetTitle(Title());
  item->SetImage(GetImage());
  item->SetState(State());
  item->SetEnabled(IsEnabled());
  item->SetHidden(IsHidden());
  item->SetTag(Tag());
  item->SetTarget(Target());
  item->SetAction(Action());
  item->SetRepresentedObject(RepresentedObject());
  item->SetKeyEquivalent(KeyEquivalent());
  item->SetKeyEquivalentModifierMask(KeyEquivalentModifierMask());
  return ui::Ref<pk::MenuItem>(item.get());
}

ui::Ref<_CtxMenuImpl> _CtxMenuImpl::Create() { return ui::Ref<_CtxMenuImpl>::Adopt(new _CtxMenuImpl()); }
_CtxMenuImpl::~_CtxMenuImpl() = default;

void _CtxMenuImpl::localize() { LocalizeItems(this, 0); }

}  // namespace UI
