/*
 * Puts a check-for-updates command into the UI and reacts to what the check finds. InitPlugin
 * registers the command class, then adds a menu item and a toolbar button that both name it by the
 * same atom. A run passes the connection command and the endpoint test before it reaches the
 * updater, which reports to _CompletionHandler with a heap byte holding the interactive flag.
 * Those bytes stay listed in Pending() until a completion takes them. De-init withdraws the
 * command, ends the running checks and then frees the bytes left over, in that order.
 */
#include "UpdateCheck.h"

#include <dlfcn.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "menu-bar/MenuItems.h"
#include "pk/Foundation.h"
#include "pk/Menu.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/brand_proxy.h"
#include "support/HostServices.h"
#include "ui-command-base/CommandBase.h"
#include "ui/BLUIGateway.h"
#include "ui/LocalizedControls.h"
#include "ui/ModuleKeepers.h"
#include "update-service/UpdateService.h"
#include "updater/UpdateServiceController.h"
#include "ui-command-base/ToolbarItems.h"

namespace update_check {

namespace {

constexpr const char* kCommandName = "CommandCheckUpdates";
constexpr const char* kCaptionKey = "ButtonCheckForUpdatesCaption";
constexpr const char* kSupportKey = "ButtonSupportCaption";
constexpr const char* kHelpGroupKey = "PanelHelpCaption";
constexpr const char* kOfferKey = "NewUpdatesAvalibleCaption";
constexpr const char* kUpToDateKey = "CheckForUpdatesMessage";
constexpr const char* kFailedKey = "CheckForUpdatesFailedMessage";
constexpr const char* kNotConfiguredKey = "OnlineServiceNotConfiguredMessage";
constexpr const char* kImageName = "tb-update";
constexpr int32_t kNotInitialized = 2;

using SL::AtomOf;

uint32_t CommandAtom() {
  static const uint32_t atom = AtomOf(kCommandName);
  return atom;
}

const uint32_t atom_BLUIGateway = AtomOf("BLUIGateway");
const uint32_t atom_SLMacServices = AtomOf("SLMacServices");
const uint32_t atom_CommandCheckInternetConection = AtomOf("CommandCheckInternetConection");

// The contexts of checks started and not yet completed; main thread.
std::set<uint8_t*>& Pending() {
  // The set holds plain pointers and frees nothing itself. A byte leaves it through its
  // completion, a refused check or DropPendingContexts, and whoever takes it out deletes it.
  static std::set<uint8_t*> pending;
  return pending;
}

std::wstring Text(const char* key) {
  try {
    if (UI::UiLocalizer* localizer = UI::GetUiLocalizer())
      return conv::details::utf2w_conv(pk::UTF8(localizer->localizingNameForKey(key).value_or(u""))).str();
  } catch (const pk::Exception&) {
  }
  return {};
}

std::wstring ProductName() {
  try {
    const wchar_t* name = BrandProxy::Raw::GetProductName();
    return name ? name : L"";
  } catch (const ServiceObjectException&) {
    return {};
  }
}

// kUIChoiceNone comes back both without a gateway and when the gateway leaves choice unset, so a
// caller must compare with the answer it wants, as _CompletionHandler does with kUIChoiceYes.
UIChoice _ShowMessageBox(const std::wstring& text, UIAlertButtons buttons) {
  auto object = SP::GetService(atom_BLUIGateway);
  if (!object) return kUIChoiceNone;
  SODetails::BasicServiceObjectPtr<BLUIGateway> gateway(static_cast<BLUIGateway*>(object.get()));
  UIChoice choice = kUIChoiceNone;
  const std::wstring caption = ProductName();
  gateway->ShowMessageBox(text.c_str(), caption.c_str(), kUIAlertInformational, buttons, &choice);
  return choice;
}

// Unlike the message box, which gives way quietly, a missing service or shell throws here. The
// exception leaves through _CompletionHandler, whose unique_ptr still frees the context.
void OpenDownload(const char* link) {
  auto object = SP::GetService(atom_SLMacServices);
  if (!object) throw ServiceObjectException(kNotInitialized, L"Not initialized", __func__, __FILE__, __LINE__);
  SODetails::BasicServiceObjectPtr<SLMacServices> services(static_cast<SLMacServices*>(object.get()));
  SLShell* raw = nullptr;
  services->GetShell(&raw);
  auto shell = SODetails::BasicServiceObjectPtr<SLShell>::Attach(raw);
  if (!shell) throw ServiceObjectException(kNotInitialized, L"Not initialized", __func__, __FILE__, __LINE__);
  shell->OpenUrl(link);
}

class CommandCheckUpdates : public UI::CommandBaseMac {
 public:
  using UI::CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }

  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    const CheckForUpdateContext context =
        param ? *static_cast<const CheckForUpdateContext*>(param) : CheckForUpdateContext{1, 1};
    // The connection command shows its own message when given a parameter.
    void* report = context.interactive ? reinterpret_cast<void*>(uintptr_t{1}) : nullptr;
    // An empty result ends the command without a check. It also comes back when there is no global
    // manager, so that case stops here too.
    if (!_executeGlobalCommandByClassName(atom_CommandCheckInternetConection, report)) return {};
    _checkForUpdates(context);
    return {};
  }

  static ui::Ref<ui::Object> _executeGlobalCommandByClassName(uint32_t atom, void* param) {
    UI::CommandManagerMac* global = UI::GetGlobalCommandManager();
    if (!global) return {};
    return global->ExecuteCommandByClassName(atom, param);
  }

  static void _checkForUpdates(const CheckForUpdateContext& context) {
    if (Service::Endpoint().empty()) {
      if (context.interactive) _ShowMessageBox(Text(kNotConfiguredKey), kUIButtonsOK);
      return;
    }
    auto updater = CreateUpdater();
    if (!updater) return;
    // The flag moves to the heap because context belongs to the caller's stack frame, which is
    // gone when an asynchronous completion arrives.
    auto user = std::make_unique<uint8_t>(context.interactive);
    // Listed before the call, since a synchronous check runs its completion inside it. Inserted
    // afterwards, the set would keep a pointer already freed and DropPendingContexts would delete
    // it again.
    Pending().insert(user.get());
    // If the call throws, the result of erase tells who holds the byte. With 1 no completion took
    // it, and user frees it on unwinding. With 0 the completion has freed it already, say before
    // an exception from OpenDownload, and user must let go of it to avoid a second delete.
    try {
      if (context.async) {
        updater->CheckForUpdatesAsync(_CompletionHandler, user.get());
      } else {
        updater->CheckForUpdatesSync(_CompletionHandler, user.get());
      }
    } catch (...) {
      // Refused: no completion comes for this context.
      if (Pending().erase(user.get()) == 0) user.release();
      throw;
    }
    // The completion owns it now (a synchronous one has freed it already).
    user.release();
  }
};

// The command's class and code stay mapped to the end of the process once
// the class is known: the class registry keeps them.
void KeepModuleLoaded() {
  // dladdr finds this module's path from the address of a function in it. RTLD_NOLOAD loads
  // nothing new but lets RTLD_NODELETE be set on the module already loaded, so a later dlclose
  // does not unmap it.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&KeepModuleLoaded), &info) && info.dli_fname)
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

const ui::Class* CommandCheckUpdatesClass() {
  static const ui::Class* const cls = UI::RegisterCommandType<CommandCheckUpdates>(
      new ui::Class(kCommandName, UI::CommandBaseMac::BaseClass(), {}));
  return cls;
}

void _CompletionHandler(const UpdateInfo* info, void* userContext) {
  if (!userContext) return;
  std::unique_ptr<uint8_t> user(static_cast<uint8_t*>(userContext));
  // Taken out of the set before a box is shown, so that DropPendingContexts cannot delete the byte
  // this unique_ptr already owns.
  Pending().erase(user.get());
  const bool interactive = *user != 0;
  if (!info) {
    // The service gave no answer: the user who asked is told so, not that
    // he is up to date.
    if (interactive) _ShowMessageBox(Text(kFailedKey), kUIButtonsOK);
    return;
  }
  if (info->newVersionAvailable) {
    if (!info->downloadLink || info->downloadLinkLength == 0) return;
    const std::string link(info->downloadLink, info->downloadLinkLength);
    if (!UpdateServiceController::IsOfferableLink(link)) return;
    // The offer does not depend on interactive: an automatic check keeps quiet about failures and
    // about being up to date, but still asks here.
    if (_ShowMessageBox(Text(kOfferKey), kUIButtonsYesNo) == kUIChoiceYes) OpenDownload(link.c_str());
    return;
  }
  if (interactive) _ShowMessageBox(Text(kUpToDateKey), kUIButtonsOK);
}

void DropPendingContexts() {
  for (uint8_t* context : Pending()) delete context;
  Pending().clear();
}

int32_t UpdateCheckPlugin::InitPlugin() {
  try {
    int32_t rc = _RegCommands();
    if (rc == kRegistered) rc = _Reg2Menu();
    if (rc == kRegistered) rc = _Reg2Toolbar();
    if (rc != kRegistered) Withdraw();
    return rc;
  } catch (const ServiceObjectException& e) {
    Withdraw();
    return e.GetCode();
  } catch (const std::exception&) {
    Withdraw();
    return kFailed;
  }
}

int32_t UpdateCheckPlugin::DeInitPlugin() {
  Withdraw();
  // Comes after Withdraw, so the command is gone before the checks are ended, and before the
  // dropping, since a completion arriving later would read a freed byte.
  updater::EndRunningChecks();
  DropPendingContexts();
  return kRegistered;
}

void UpdateCheckPlugin::Withdraw() {
  // After a failed InitPlugin, DeInitPlugin comes here a second time, and the flag makes that call
  // do nothing.
  if (!commandRegistered_) return;
  UI::UnregisterCommandClass(CommandAtom());
  commandRegistered_ = false;
}

int32_t UpdateCheckPlugin::_RegCommands() {
  if (!bridge_ || !bridge_->registerCommandClass) return kNoBridge;
  KeepModuleLoaded();
  bridge_->registerCommandClass(CommandCheckUpdatesClass(), CommandAtom(), UI::kGlobalCommandManager);
  commandRegistered_ = true;
  return kRegistered;
}

int32_t UpdateCheckPlugin::_Reg2Menu() {
  if (!bridge_ || !bridge_->menuByAtom || !bridge_->menuItemCreator || !bridge_->localizerFacade) return kNoBridge;
  pk::Menu* help = bridge_->menuByAtom(AtomOf("ApplicationMenu_Help"));
  if (!help) return kNoBridge;
  const std::optional<std::u16string> support = bridge_->localizerFacade->localizingNameForKey(kSupportKey);
  if (help->NumberOfItems() == 0) return kNoPlace;
  // Without a text for the key no item is Support (an empty title is a
  // separator's, not Support's).
  if (!support || support->empty()) return kNoPlace;
  // The first match wins. With the titles User Guide and Support, at becomes 1 and the new item
  // goes in at 2, the end of the menu.
  int at = -1;
  for (int i = 0; i < help->NumberOfItems() && at < 0; ++i) {
    pk::MenuItem* item = help->ItemAtIndex(i);
    if (!item) return kNoBridge;
    if (item->Title() == *support) at = i;
  }
  if (at < 0) return kNoPlace;
  // The creator comes from menu-bar.so: its calls go through the virtual
  // table.
  auto* creator = static_cast<UI::MenuItemCreator*>(bridge_->menuItemCreator());
  if (!creator) return kNoBridge;
  static const uint32_t itemClass = AtomOf("MenuItemWithCommand");
  creator->setClassMenuItemByAtom(itemClass);
  ui::Ref<pk::MenuItem> item = creator->createMenuItemWith(kCaptionKey, CommandAtom());
  if (!item) return kNoBridge;
  help->InsertItem(item.get(), at + 1);
  return kRegistered;
}

int32_t UpdateCheckPlugin::_Reg2Toolbar() {
  if (!bridge_ || !bridge_->getToolbarRegistrationProtocol || !bridge_->createToolbarRegistrationItemProtocol)
    return kNoBridge;
  auto* registry = dynamic_cast<UI::ToolbarRegProtocol*>(bridge_->getToolbarRegistrationProtocol());
  if (!registry) return kNoBridge;
  if (registry->itemCount() == 0) return kNoPlace;
  UI::ToolbarRegItemProtocol* group = nullptr;
  for (unsigned long i = 0; i < registry->itemCount() && !group; ++i) {
    UI::ToolbarRegItemProtocol* entry = registry->getItemByIndex(i);
    if (!entry) return kNoBridge;
    const UI::ToolbarItemCreateCtx* context = entry->getContext();
    if (entry->getType() == UI::ImageGroup && context && context->localizedTitleKey &&
        std::string(context->localizedTitleKey) == kHelpGroupKey)
      group = entry;
  }
  if (!group) return kNoPlace;
  for (unsigned long i = 0; i < group->subItemCount(); ++i) {
    UI::ToolbarRegItemProtocol* sub = group->getSubItemByIndex(i);
    if (!sub) return kNoBridge;
    const UI::ToolbarItemCreateCtx* context = sub->getContext();
    if (!context || !context->localizedTitleKey || std::string(context->localizedTitleKey) != kSupportKey) continue;
    const UI::ToolbarItemCreateCtx button =
        UI::CommandToolbarContext(CommandAtom(), kCaptionKey, kCaptionKey, nullptr, kImageName);
    // Inserting at i moves Support to i + 1: with Support at 2, the button takes 2 and Support
    // becomes 3. The return right after is needed, because the loop would otherwise meet Support
    // again and insert another button.
    if (!UI::InsertToolbarSubItem(*bridge_, *group, UI::MenuItem, button, i)) return kNoBridge;
    return kRegistered;
  }
  // A Help group without Support is no failure: no button.
  return kRegistered;
}

}  // namespace update_check
