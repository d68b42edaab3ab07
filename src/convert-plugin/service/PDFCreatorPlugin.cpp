/*
 * Connects the PDF-creation commands to the host's interface at start and takes them back at stop.
 * InitPlugin starts the shell, then RegisterCommandSetImpl registers the command classes, adds a
 * submenu to the File menu and a group to the toolbar; the shared progress manager comes last. The
 * first step to fail ends the chain with its code. Two tables drive the work, tied together by
 * command names turned into atoms. The plug-in copies back whether commands were registered, since
 * that decides if there is anything to withdraw.
 */
#include "PDFCreatorPlugin.h"

#include <string>

#include "ConvertProgress.h"
#include "ImageFilesToPdf.h"
#include "OnlineConvertWindow.h"
#include "menu-bar/MenuItems.h"
#include "pk/ClassRegistry.h"
#include "pk/Menu.h"
#include "support-proxy/atom_of.h"
#include "ui-command-base/ToolbarItems.h"
#include "ui/ModuleKeepers.h"
#include "ui/ToolbarRegistration.h"
#include "ui/UiBridgeClient.h"

namespace converter {

namespace {

// Fills the command slot of the toolbar group's record, since the group itself runs no command.
constexpr uint32_t kNoAtom = 0xFFFFFFFFu;
constexpr const char* kFileMenuName = "ApplicationMenu_File";
constexpr const char* kUpdatingMenuClassName = "MenuWithUpdatingItems";
constexpr const char* kCommandItemClassName = "MenuItemWithCommand";
constexpr const char* kTitleItemClassName = "MenuItemWithLocalizedTitle";
constexpr const char* kRecentKey = "MenuFileOpenRecentCaption";
constexpr const char* kCreateKey = "MenuCreatePDFFromCaption";
constexpr const char* kCreateImage = "tb-create-main";

using SL::AtomOf;

// One row makes both a menu item and a toolbar item. Its command also needs a row in kClasses, or
// its atom would be bound to no class by this plug-in.
struct Entry {
  const char* command;
  const char* menuKey;
  const char* buttonKey;
  const char* image;
};

// The submenu's and the group's entries, in their order.
const Entry kEntries[] = {
    {"CommandConvertFromAnyFileToPDFOnline", "MenuCreatePDFFromAnyFileCaption", "ButtonCreatePDFFromAnyFileCaption",
     "tb-create-from-any"},
    {"CommandConvertFromWordToPDFOnline", "ButtonCreatePDFFromWordFileCaption", "ButtonCreatePDFFromWordFileCaption",
     "tb-create-from-word"},
    {"CommandConvertFromExcelToPDFOnline", "ButtonCreatePDFFromExcelFileCaption",
     "ButtonCreatePDFFromExcelFileCaption", "tb-create-from-exel"},
    {"CommandConvertFromPowerPointToPDFOnline", "ButtonCreatePDFFromPowerPointFileCaption",
     "ButtonCreatePDFFromPowerPointFileCaption", "tb-create-from-pp"},
    {"CommandCreatePDFFromImageFiles", "MenuCreatePDFFromImageFilesCaption", "MenuCreatePDFFromImageFilesCaption",
     "tb-create-from-image"},
};

// Holds the function that yields the class, not the class itself, so no class is asked for until
// _RegCommands runs.
struct Registration {
  const char* name;
  const ui::Class* (*cls)();
};

// CommandSetAtoms keeps this order and _RegCommands pairs the two by index. The last command is
// registered without a menu or toolbar entry in kEntries.
const Registration kClasses[] = {
    {"CommandCreatePDFFromImageFiles", &ImageCommandClass},
    {"CommandConvertFromWordToPDFOnline", &CommandConvertFromWordToPDFOnlineClass},
    {"CommandConvertFromExcelToPDFOnline", &CommandConvertFromExcelToPDFOnlineClass},
    {"CommandConvertFromPowerPointToPDFOnline", &CommandConvertFromPowerPointToPDFOnlineClass},
    {"CommandConvertFromAnyFileToPDFOnline", &CommandConvertFromAnyFileToPDFOnlineClass},
    {"CommandConvertFileToPDFOnline", &CommandConvertFileToPDFOnlineClass},
};

// The toolbar's item; the caller owns the reference it was made with.
UI::ToolbarRegItemProtocol* MakeToolbarItem(IUiBridge& bridge, UI::ToolbarItemTypes type,
                                            const UI::ToolbarItemCreateCtx& record, ui::Object** made) {
  *made = bridge.createToolbarRegistrationItemProtocol(type, &record);
  auto* item = dynamic_cast<UI::ToolbarRegItemProtocol*>(*made);
  // An object of the wrong type is released and cleared here, so a caller that gets null has
  // nothing to release.
  if (!item && *made) {
    (*made)->Release();
    *made = nullptr;
  }
  return item;
}

}  // namespace

const std::vector<uint32_t>& CommandSetAtoms() {
  // Worked out once, so that registering and withdrawing go through the same atoms.
  static const std::vector<uint32_t> atoms = [] {
    std::vector<uint32_t> made;
    for (const Registration& r : kClasses) made.push_back(AtomOf(r.name));
    return made;
  }();
  return atoms;
}

int32_t RegisterCommandSetImpl::InitRegisterCommandSet() {
  // A bridge passed in is used as it is; only without one is the shared bridge looked up, and a
  // failed lookup ends as kNoBridge instead of an exception.
  if (!m_Bridge) {
    try {
      m_Bridge = UI::GetIUiBridge();
    } catch (const ServiceObjectException&) {
      m_Bridge = nullptr;
    }
  }
  if (!m_Bridge) return kNoBridge;
  if (const int32_t rc = _RegCommands(); rc != kRegistered) return rc;
  if (const int32_t rc = _Reg2Menu(); rc != kRegistered) return rc;
  return _Reg2Toolbar();
}

int32_t RegisterCommandSetImpl::_RegCommands() {
  // The bridge's functions are members that can be unset, so each registration step tests those it
  // needs before calling them.
  if (!m_Bridge || !m_Bridge->registerCommandClass) return kNoBridge;
  const std::vector<uint32_t>& atoms = CommandSetAtoms();
  for (size_t i = 0; i < atoms.size(); ++i)
    m_Bridge->registerCommandClass(kClasses[i].cls(), atoms[i], UI::kGlobalCommandManager);
  // Stays true if the menu or toolbar step fails afterwards, which tells the plug-in that it has
  // commands to withdraw.
  m_CommandsRegistered = true;
  return kRegistered;
}

int32_t RegisterCommandSetImpl::_Reg2Menu() {
  if (!m_Bridge || !m_Bridge->menuByAtom || !m_Bridge->menuItemCreator) return kNoBridge;
  static const uint32_t commandItemClass = AtomOf(kCommandItemClassName);
  static const uint32_t titleItemClass = AtomOf(kTitleItemClassName);
  pk::Menu* file = m_Bridge->menuByAtom(AtomOf(kFileMenuName));
  // The creator comes from menu-bar.so: its calls go through the virtual
  // table.
  auto* creator = static_cast<UI::MenuItemCreator*>(m_Bridge->menuItemCreator());
  if (!file || !creator) return kNoBridge;
  // This reference owns the submenu while it is being filled; on an early return the submenu goes
  // with it.
  ui::Ref<ui::Object> made = pk::ClassRegistry::Shared().Create(kUpdatingMenuClassName);
  auto* submenu = dynamic_cast<pk::Menu*>(made.get());
  if (!submenu) return kNoBridge;

  // The creator remembers the item class for the items made next, so it is set before the entries
  // and changed again before the parent item.
  creator->setClassMenuItemByAtom(commandItemClass);
  for (const Entry& e : kEntries) {
    ui::Ref<pk::MenuItem> item = creator->createMenuItemWith(e.menuKey, AtomOf(e.command));
    if (item) submenu->AddItem(item.get());
  }

  int recent = -1;
  for (int i = 0; i < file->NumberOfItems() && recent < 0; ++i)
    if (creator->localizedKeyOfItem(file->ItemAtIndex(i)) == kRecentKey) recent = i;
  // The File menu has not been touched yet, so returning here leaves it unchanged.
  if (recent < 0) return kNoRecentItem;

  creator->setClassMenuItemByAtom(titleItemClass);
  ui::Ref<pk::MenuItem> parent = creator->createMenuItemWithLocalizedTitle(kCreateKey);
  if (!parent) return kNoBridge;
  parent->SetSubmenu(submenu);
  // The separator has to go in first, because the parent's index counts on it. With the
  // recent-files item at 4, the separator takes 5 and the parent 6, and whatever followed moves
  // down by two; if 4 was the last index, both are simply appended.
  file->InsertItem(pk::MenuItem::SeparatorItem().get(), recent + 1);
  file->InsertItem(parent.get(), recent + 2);
  return kRegistered;
}

int32_t RegisterCommandSetImpl::_Reg2Toolbar() {
  if (!m_Bridge || !m_Bridge->getToolbarRegistrationProtocol || !m_Bridge->createToolbarRegistrationItemProtocol)
    return kNoBridge;
  auto* registry = dynamic_cast<UI::ToolbarRegProtocol*>(m_Bridge->getToolbarRegistrationProtocol());
  if (!registry) return kNoBridge;

  const UI::ToolbarItemCreateCtx groupRecord =
      UI::CommandToolbarContext(kNoAtom, kCreateKey, kCreateKey, kCreateKey, kCreateImage);
  ui::Object* groupObject = nullptr;
  UI::ToolbarRegItemProtocol* group = MakeToolbarItem(*m_Bridge, UI::ImageGroup, groupRecord, &groupObject);
  // Without the group there is nowhere to put the entries, so this ends the step, whereas a single
  // entry that cannot be made is skipped below.
  if (!group) return kNoBridge;

  for (const Entry& e : kEntries) {
    const UI::ToolbarItemCreateCtx record =
        UI::CommandToolbarContext(AtomOf(e.command), e.buttonKey, e.buttonKey, nullptr, e.image);
    ui::Object* itemObject = nullptr;
    UI::ToolbarRegItemProtocol* item = MakeToolbarItem(*m_Bridge, UI::MenuItem, record, &itemObject);
    if (!item) continue;
    // The group keeps a reference of its own.
    group->pushBackSubItem(item);
    itemObject->Release();
  }
  // Places the group just before the last item: with 5 items it goes in at 4 and the old last one
  // moves to 5. An empty registry is handled apart, because 0 - 1 would wrap around in an unsigned
  // count.
  const unsigned long count = registry->itemCount();
  registry->insertItem(group, count == 0 ? 0 : count - 1);
  // Gives up the reference the group was made with; from here on the registry is relied on to keep
  // it.
  groupObject->Release();
  return kRegistered;
}

PDFCreatorPlugin::PDFCreatorPlugin(const PluginApi::CppPluginDescription& description,
                                   std::vector<PluginEntry::ShellModule> modules, IUiBridge* bridge,
                                   UnregisterCommandClassProc unregisterCommandClass)
    : FeatureShell(description, std::move(modules)),
      m_Bridge(bridge),
      m_UnregisterCommandClass(unregisterCommandClass ? unregisterCommandClass : &UI::UnregisterCommandClass) {}

int32_t PDFCreatorPlugin::InitPlugin() {
  const int32_t shell = FeatureShell::Init();
  // Nothing has been registered at this point, so a shell failure needs no undoing.
  if (shell != kRegistered) return shell;
  IUiBridge* bridge = m_Bridge;
  if (!bridge) {
    try {
      bridge = UI::GetIUiBridge();
    } catch (const ServiceObjectException&) {
      bridge = nullptr;
    }
  }
  // Without the user interface (a tool, a test of the services) there is
  // no command manager to give the commands to, and nobody to convert for:
  // the plug-in's services still start. Nor is there a main queue being
  // run, which a progress manager would make every task wait for.
  if (!bridge) return kRegistered;
  RegisterCommandSetImpl registration(bridge);
  int32_t rc = registration.InitRegisterCommandSet();
  // Copied whatever the result, because the registration object is local and a menu or toolbar
  // failure comes after the commands are already in place.
  m_CommandsRegistered = registration.CommandsRegistered();
  // The manager is made only once registration has succeeded; from then on it calls this module's
  // function to make its windows.
  if (rc == kRegistered && !UIOnlineConvertServiceManager::createSharedUIOnlineConvertServiceManager(&MakeOnlineConvertWindow))
    rc = kNoProgressManager;
  // The host unloads the module after a failed init: the global manager
  // must not be left making objects whose code is gone.
  if (rc != kRegistered) WithdrawCommands();
  return rc;
}

void PDFCreatorPlugin::WithdrawCommands() {
  // The flag makes a repeated call harmless: a stop that follows a failed start finds it already
  // cleared.
  if (!m_CommandsRegistered) return;
  for (uint32_t atom : CommandSetAtoms()) m_UnregisterCommandClass(atom);
  m_CommandsRegistered = false;
}

// The menu items and the toolbar group stay, bound to no command.
int32_t PDFCreatorPlugin::DeInitPlugin() {
  // The running conversions end while their progress windows, and this
  // module's code, are still there.
  CancelConversionsAndWait();
  // The rest undoes the start in reverse order: first the manager, then the commands, then the
  // shell.
  UIOnlineConvertServiceManager::releaseSharedUIOnlineConvertServiceManager();
  WithdrawCommands();
  return FeatureShell::DeInit();
}

}  // namespace converter
