/*
 * Adds a page-flip view to a host application: a layout, the command that selects it, a menu item
 * and a toolbar button, entered in that order. The steps after the layout go through the host's
 * function table, the bridge; a non-zero code from one of them makes InitPlugin undo the earlier
 * steps through Withdraw and pass the code on. One atom, made from the command's name, ties the
 * parts together: the class is registered under it, and the item and the button carry it. An
 * object constructed without a bridge needs Startup to fetch one before InitPlugin can succeed.
 */
#include "flip-view-plugin/FlipViewPlugin.h"

#include <exception>

#include "bl/AutoReg.h"
#include "menu-bar/MenuItems.h"
#include "pk/Menu.h"
#include "support-proxy/atom_of.h"
#include "ui-command-base/CommandBase.h"
#include "ui/ToolbarRegistration.h"
#include "ui/ModuleKeepers.h"
#include "ui/UiBridgeClient.h"
#include "ui-command-base/ToolbarItems.h"

namespace {

constexpr const char* kCommandName = "CommandSet3DFlipperDocumentView";
constexpr const char* kLayoutName = "3DViewLayout";
constexpr const char* kItemClassName = "MenuItemWithCommandOnOff";
constexpr const char* kViewMenuName = "ApplicationMenu_View";
constexpr const char* kDocumentViewKey = "PanelDocumentViewCaption";
constexpr const char* kFacingContinuousKey = "ButtonFacingContinuousViewCaption";
constexpr const char* kTitleKey = "Button3DFlipperViewCaption";
constexpr const char* kImageName = "tb-view-3d";

using SL::AtomOf;

uint32_t CommandAtom() {
  static const uint32_t atom = AtomOf(kCommandName);
  return atom;
}

using LayoutItem = _AutoReg::FactoryItem<_AutoReg_BLLayout::Registrator>;
using LayoutRuntime = _AutoReg::Runtime<_AutoReg_BLLayout::Registrator>;

void RegisterLayouts() { LayoutRuntime::_Do(&LayoutItem::Register, false, true); }
void UnregisterLayouts() { LayoutRuntime::_Do(&LayoutItem::Unregister, true, false); }

}  // namespace

namespace UI {

// On while the window shows the page-flip layout.
class CommandSet3DFlipperDocumentView : public CommandSetDocumentView {
 public:
  using CommandSetDocumentView::CommandSetDocumentView;
  // This is the layout's atom, not the command's: the command turns on when a layout change
  // reports this atom and off for a different one.
  uint32_t _id() const override {
    static const uint32_t atom = AtomOf(kLayoutName);
    return atom;
  }
  bool IsDominating() const override { return true; }
  void OnCommandExecutingFinished(CommandMac* finished) override {
    CommandSetDocumentView::OnCommandExecutingFinished(finished);
  }
};

ORLO_COMMAND_CLASS(CommandSet3DFlipperDocumentView, CommandSetDocumentView);

}  // namespace UI

UI3DViewLayoutPlugin::UI3DViewLayoutPlugin(const PluginApi::CppPluginDescription& description, IUiBridge* bridge,
                                           UnregisterCommandClassProc unregisterCommandClass)
    : DescribedPlugin(kPluginType, description),
      m_Bridge(bridge),
      m_UnregisterCommandClass(unregisterCommandClass ? unregisterCommandClass : &UI::UnregisterCommandClass) {}

UI3DViewLayoutPlugin::~UI3DViewLayoutPlugin() = default;

// Replaces the bridge given to the constructor, which is null when the plug-in entry makes the
// object. A service exception is turned into its code and does not reach the caller.
int32_t UI3DViewLayoutPlugin::Startup() {
  try {
    m_Bridge = UI::GetIUiBridge();
  } catch (const ServiceObjectException& e) {
    return e.GetCode();
  }
  return m_Bridge ? PluginApi::kOk : UI::kFlipNoBridge;
}

int32_t UI3DViewLayoutPlugin::InitPlugin() {
  RegisterLayouts();
  // The host unloads the module after a failure: nothing entered so far
  // may stay behind it.
  if (!m_Bridge || !m_Bridge->registerCommandClass) {
    // The layout went in before the bridge was looked at, so even this first exit has something to
    // take back.
    Withdraw();
    return UI::kFlipNoBridge;
  }
  m_Bridge->registerCommandClass(UI::CommandSet3DFlipperDocumentViewClass(), CommandAtom(), UI::kWindowCommandManager);
  // Set only once the class is in; Withdraw and DeInitPlugin read it and clear it, so the class is
  // unregistered at most once.
  m_CommandRegistered = true;
  if (const int32_t menu = _Reg2Menu(); menu != UI::kFlipRegistered) {
    Withdraw();
    return menu;
  }
  if (const int32_t toolbar = _Reg2Toolbar(); toolbar != UI::kFlipRegistered) {
    Withdraw();
    return toolbar;
  }
  // The item stays in its menu for good.
  m_Submenu = nullptr;
  m_Item = nullptr;
  return UI::kFlipRegistered;
}

void UI3DViewLayoutPlugin::Withdraw() {
  // Each record is tested before its undo, so this serves every failing step: after a toolbar
  // failure the item, the class and the layout go, after a missing bridge only the layout.
  if (m_Submenu && m_Item) m_Submenu->RemoveItem(m_Item);
  m_Submenu = nullptr;
  m_Item = nullptr;
  if (m_CommandRegistered) m_UnregisterCommandClass(CommandAtom());
  m_CommandRegistered = false;
  try {
    UnregisterLayouts();
  } catch (const std::exception&) {
    // The failure that brought us here is the one to report.
  }
}

// The menu item and the toolbar button stay, bound to no command.
int32_t UI3DViewLayoutPlugin::DeInitPlugin() {
  try {
    UnregisterLayouts();
  } catch (const std::exception&) {
  }
  if (m_CommandRegistered) m_UnregisterCommandClass(CommandAtom());
  m_CommandRegistered = false;
  return PluginApi::kOk;
}

int32_t UI3DViewLayoutPlugin::_Reg2Menu() {
  if (!m_Bridge || !m_Bridge->menuByAtom || !m_Bridge->menuItemCreator) return UI::kFlipNoBridge;
  pk::Menu* view = m_Bridge->menuByAtom(AtomOf(kViewMenuName));
  if (!view) return UI::kFlipNoBridge;
  // The creator comes from menu-bar.so: its calls go through the virtual
  // table.
  auto* creator = static_cast<UI::MenuItemCreator*>(m_Bridge->menuItemCreator());
  if (!creator) return UI::kFlipNoBridge;
  static const uint32_t itemClass = AtomOf(kItemClassName);
  for (int i = 0; i < view->NumberOfItems(); ++i) {
    pk::MenuItem* entry = view->ItemAtIndex(i);
    // Entries are matched by their localization key and not by the shown title, so the search
    // works in whatever language the menu has.
    if (creator->localizedKeyOfItem(entry) != kDocumentViewKey) continue;
    // The creator builds the class set last, so this has to come before createMenuItemWith.
    creator->setClassMenuItemByAtom(itemClass);
    pk::Menu* layouts = entry->Submenu();
    if (!layouts) continue;
    ui::Ref<pk::MenuItem> item = creator->createMenuItemWith(kTitleKey, CommandAtom());
    if (!item) return UI::kFlipNoBridge;
    layouts->AddItem(item.get());
    // Both pointers are borrowed: the local reference ends with this block, and from then on the
    // submenu keeps the item alive.
    m_Submenu = layouts;
    m_Item = item.get();
    return UI::kFlipRegistered;
  }
  // No matching entry with a submenu counts as success: InitPlugin goes on to the toolbar, and
  // m_Item stays null.
  return UI::kFlipRegistered;
}

int32_t UI3DViewLayoutPlugin::_Reg2Toolbar() {
  if (!m_Bridge || !m_Bridge->getToolbarRegistrationProtocol || !m_Bridge->createToolbarRegistrationItemProtocol)
    return UI::kFlipNoBridge;
  auto* registry = dynamic_cast<UI::ToolbarRegProtocol*>(m_Bridge->getToolbarRegistrationProtocol());
  if (!registry) return UI::kFlipNoBridge;
  UI::ToolbarRegItemProtocol* group = nullptr;
  for (unsigned long i = 0; i < registry->itemCount() && !group; ++i) {
    UI::ToolbarRegItemProtocol* entry = registry->getItemByIndex(i);
    const UI::ToolbarItemCreateCtx* context = entry ? entry->getContext() : nullptr;
    // The identifier is tested for null first because a std::string must not be built from a null
    // pointer.
    if (entry && entry->getType() == UI::SwitchImageGroup && context && context->identifier &&
        std::string(context->identifier) == kDocumentViewKey)
      group = entry;
  }
  if (!group) return UI::kFlipNoFacingContinuousButton;
  unsigned long after = 0;
  bool found = false;
  for (unsigned long i = 0; i < group->subItemCount() && !found; ++i) {
    const UI::ToolbarRegItemProtocol* button = group->getSubItemByIndex(i);
    const UI::ToolbarItemCreateCtx* context = button ? button->getContext() : nullptr;
    if (context && context->localizedTitleKey && std::string(context->localizedTitleKey) == kFacingContinuousKey) {
      // The new button goes one place behind the match: with facing continuous at index 3 of four
      // buttons, `after` is 4, the end of the group.
      after = i + 1;
      found = true;
    }
  }
  if (!found) return UI::kFlipNoFacingContinuousButton;

  const UI::ToolbarItemCreateCtx button =
      UI::CommandToolbarContext(CommandAtom(), kCommandName, kTitleKey, nullptr, kImageName);
  // The insertion is the last step that can fail, which is why Withdraw has no button to remove.
  if (!UI::InsertToolbarSubItem(*m_Bridge, *group, UI::MenuItem, button, after)) return UI::kFlipNoBridge;
  return UI::kFlipRegistered;
}
