// Context menus of document views: factories registered by menu atom with
// the "ContextMenuRegistration" service (one per process, in the window
// kit), each building a menu for the view that asks.
#pragma once

#include "ui/WindowKitApi.h"

#include <cstdint>
#include <string>

#include "pk/Menu.h"
#include "service-common/service_object.h"
#include "service-common/so_declare.h"
#include "ui/UiLocale.h"

namespace UI {

// Where a factory puts the menu it builds: *menu gets one reference, the
// caller's.
struct ContextMenuInstanceWrapper {
  pk::Menu** menu = nullptr;
};

// A factory's fixed structure; opaque to the registration.
struct _ContextMenuStructure;

}  // namespace UI

SO_INTERFACE_BEGIN(ContextMenuFactory)
// The view (untyped) and the wrapper of the caller's menu variable.
SO_METHOD(0, CreateCtxMenu, (void*, UI::ContextMenuInstanceWrapper*))
SO_METHOD(1, GetStructure, (UI::_ContextMenuStructure**))
SO_INTERFACE_END(ContextMenuFactory)

SO_CHECK_METHOD_POSITION(ContextMenuFactory, CreateCtxMenu, 0);
SO_CHECK_METHOD_POSITION(ContextMenuFactory, GetStructure, 1);

SO_INTERFACE_BEGIN(ContextMenuRegistration)
// A new weak reference to the atom's factory (the caller's), null when none.
SO_METHOD(0, GetFactory, (uint32_t, WeakServiceObject**))
// Replaces the atom's factory, holding one reference of the new one.
SO_METHOD(1, AddFactory, (uint32_t, ContextMenuFactory*))
SO_METHOD(2, RemoveFactory, (uint32_t))
SO_INTERFACE_END(ContextMenuRegistration)

SO_CHECK_METHOD_POSITION(ContextMenuRegistration, GetFactory, 0);
SO_CHECK_METHOD_POSITION(ContextMenuRegistration, AddFactory, 1);
SO_CHECK_METHOD_POSITION(ContextMenuRegistration, RemoveFactory, 2);

namespace UI {

// The factory registered under the atom; empty without the service or a
// factory.
WINDOW_KIT_API SODetails::BasicServiceObjectPtr<ContextMenuFactory> GetCtxtMenuFactory(uint32_t atom);

// An item of a context menu whose title is the text of a localisation key.
class WINDOW_KIT_API LocalizedMenuItem : public pk::MenuItem {
 public:
  // Titled with the key's text now (the key itself when it has none).
  static ui::Ref<LocalizedMenuItem> Create(const std::string& titleKey, const ui::Selector& action = {});
  const std::string& TitleKey() const { return key_; }
  // The title becomes the key's text in the interface language; a key
  // without text keeps the title the item has.
  void updateLocalizedTitle();
  ui::Ref<pk::MenuItem> Copy() const override;

 protected:
  LocalizedMenuItem() = default;
  ~LocalizedMenuItem() override;

 private:
  std::string key_;
};

// The class of the context menus the window kit's factories build; the
// scroll view localizes a menu each time before it pops it up.
class WINDOW_KIT_API _CtxMenuImpl : public pk::Menu, public LocalizeDelegate {
 public:
  static ui::Ref<_CtxMenuImpl> Create();
  // Re-titles every item that has a title key, sub-menus included.
  void localize() override;

 protected:
  _CtxMenuImpl() = default;
  ~_CtxMenuImpl() override;
};

}  // namespace UI
