// Context menus of document views: factories registered by menu atom with
// the "ContextMenuRegistration" service (one per process, in the window
// kit), each building a menu for the view that asks.
#pragma once

#include "ui/WindowKitApi.h"

#include <cstdint>

#include "service-common/service_object.h"
#include "service-common/so_declare.h"

namespace pk {
class Menu;
}  // namespace pk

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

}  // namespace UI
