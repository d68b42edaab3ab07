// "UiBridge": the process's mailbox for the application's IUiBridge record,
// through which plug-ins and user-interface libraries reach the localizer,
// command registration, the main menu and the toolbar without linking the
// application. The service neither owns nor counts the record.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"
#include "ui/ToolbarRegistration.h"
#include "ui/UiLocale.h"

namespace pk {
class Menu;
}  // namespace pk

namespace ui {
class Class;
class Object;
}  // namespace ui

namespace UI {
enum CommandManagerIdType : int32_t;
}  // namespace UI

// Built and owned by the application; every word is pointer-sized. A menu
// function answers null while the main menu is not there.
struct IUiBridge {
  UI::LocalizationProtocol* localizerFacade = nullptr;
  void (*registerCommandClass)(const ui::Class* cls, unsigned int atom, UI::CommandManagerIdType type) = nullptr;
  pk::Menu* (*menuByAtom)(uint32_t atom) = nullptr;
  ui::Object* (*menuItemCreator)() = nullptr;
  ui::Object* (*menuCreator)() = nullptr;
  UI::GetToolbarRegistrationProtocolProc getToolbarRegistrationProtocol = nullptr;
  UI::CreateToolbarRegistrationItemProtocolProc createToolbarRegistrationItemProtocol = nullptr;
  UI::CreateToolbarRegistrationItemProtocolWithProc createToolbarRegistrationItemProtocolWith = nullptr;
};

inline constexpr std::size_t kIUiBridgeWords = 8;
static_assert(sizeof(IUiBridge) == kIUiBridgeWords * sizeof(void*));

SO_INTERFACE_BEGIN(UiBridge)
// 12 while a record is held (the first stays), 3 for null.
SO_METHOD(0, StartUiBridge, (IUiBridge*))
// Forgets the record, held or not.
SO_METHOD(1, DoneUiBridge, ())
// 3 for a null out pointer, 2 while no record is held.
SO_METHOD(2, GetIUiBridge, (IUiBridge**))
SO_INTERFACE_END(UiBridge)

SO_CHECK_METHOD_POSITION(UiBridge, StartUiBridge, 0);
SO_CHECK_METHOD_POSITION(UiBridge, DoneUiBridge, 1);
SO_CHECK_METHOD_POSITION(UiBridge, GetIUiBridge, 2);
