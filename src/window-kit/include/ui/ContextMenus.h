// Context menus of document views: factories registered by menu atom with
// the "ContextMenuRegistration" service (one per process, in the window
// kit), each building a menu for the view that asks.
#pragma once

#include "ui/WindowKitApi.h"

#include <cstdint>
#include <string>
#include <vector>

#include "pk/Menu.h"
#include "service-common/service_object.h"
#include "service-common/so_declare.h"
#include "service-common/so_result.h"
#include "ui/UiLocale.h"

namespace UI {

// Where a factory puts the menu it builds: *menu gets one reference, the
// caller's.
struct ContextMenuInstanceWrapper {
  pk::Menu** menu = nullptr;
};

// One entry of a factory's menu: a command item (kind 0, or 1 with an
// image), a separator (2); a factory's items of any other kind are left out
// of its menus, children and all.
struct ContextMenuStructureItem {
  static constexpr int32_t kCommand = 0;
  static constexpr int32_t kCommandWithImage = 1;
  static constexpr int32_t kSeparator = 2;

  uint32_t commandAtom = 0;
  // Carried with the item; a menu is built without them.
  std::string name;
  std::string titleKey;
  std::string imageName;
  // The bit of the operations word the view passes with the menu that
  // this item needs to be enabled; 0 for an item that needs none. The
  // built item carries it as its tag.
  int32_t extra = 0;
  int32_t kind = kCommand;
  std::vector<ContextMenuStructureItem> children;
};

// A factory's fixed structure, in menu order; opaque to the registration.
struct _ContextMenuStructure {
  std::vector<ContextMenuStructureItem> items;
};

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

// Registers the factory under the atom (replacing the one there) and
// removes it; false without the registration service or for a null factory.
WINDOW_KIT_API bool RegCtxMenuFactory(uint32_t atom, ContextMenuFactory* factory);
WINDOW_KIT_API bool UnregtxMenuFactory(uint32_t atom);

// Builds a menu of `structure` for `view` (a pk::View) into the wrapper's
// variable: 3 for a null view or wrapper, 2 for a view of no main window or
// without the main menu's creators, else 0.
WINDOW_KIT_API int32_t _BuildCtxMenu(const _ContextMenuStructure& structure, void* view,
                                     ContextMenuInstanceWrapper* wrapper);

// A factory of a fixed structure, filled once by `Impl::_Ctor`, building
// menus of the window kit's class; modules derive their factories from it.
template <class Impl>
class CtxMenuFactoryImplBase : public SOImpl::CppContextMenuFactoryBase<Impl> {
 public:
  CtxMenuFactoryImplBase() { Impl::_Ctor(structure_); }
  int32_t CreateCtxMenu(void* view, ContextMenuInstanceWrapper* wrapper) {
    return _BuildCtxMenu(structure_, view, wrapper);
  }
  int32_t GetStructure(_ContextMenuStructure** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = &structure_;
    return SOResult::kOk;
  }

 private:
  _ContextMenuStructure structure_;
};

// The class of the context menus the window kit's factories build; the
// scroll view localizes a menu each time before it pops it up.
class WINDOW_KIT_API _CtxMenuImpl : public pk::Menu, public LocalizeDelegate {
 public:
  static ui::Ref<_CtxMenuImpl> Create();
  // Re-titles the menu and every item of the main menu's classes,
  // sub-menus included.
  void localize() override;
  // Before the menu shows: each item is enabled as its command allows and
  // only while its operation bit, when it has one, is in `operations`.
  // The menu's own items are set here, not again when it opens.
  void allowOperations(uint32_t operations);

 protected:
  _CtxMenuImpl() = default;
  ~_CtxMenuImpl() override;
};

}  // namespace UI
