/*
 * Takes the program from launch to quit and keeps the menu bar tied to the command manager of the
 * current window. Launch brings up the core, the locale, the menu bar and the bridge record, then
 * initialize adds plug-ins, panels and the first window; a file handed over before the window
 * store exists waits in pending_. Opening a file runs through the address, already-open and
 * file-system checks before the store or the comic-book import gets it. Quitting closes the
 * windows one by one, and deinitialize then takes the parts down, with the core after everything
 * that still uses its services.
 */
#include "AppDelegate.h"

#include "ui/CommentsListViews.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "CommandLine.h"
#include "PluginHost.h"
#include "DesktopHelpers.h"
#include "menu-bar/MainAppMenu.h"
#include "StartupHooks.h"
#include "pk/Menu.h"
#include "pk/RunLoop.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/path_helper.h"
#include "support-proxy/settings/settings.h"
#include "support-proxy/typed-settings/Options.h"
#include "signal-service/Notifications.h"
#include "ui/BLUIGateway.h"
#include "ui/ModuleKeepers.h"
#include "ui/UIInvokerObject.h"
#include "ui/UiBridgeClient.h"
#include "ui/UiLocale.h"
#include "ui/iCloudHelper.h"
#include "ui/LocalizedControls.h"
#include "ui/WindowKitSupport.h"
#include "ui/DocumentViewController.h"
#include "notice-hub/NotificationCenter.h"
#include "pk/Event.h"
#include "pk/Foundation.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kNotInitialized = 2;
constexpr const char* kDelegateSource = __FILE__;
constexpr int kWrongPassword = 11;
constexpr const wchar_t* kProductNameWide = L"Orlo PDF";
constexpr const wchar_t* kDefaultLocale = L"en";
// Named by both RespondsToAction and TryToPerform, which have to agree on it: an action claimed by
// the first is expected to be run by the second.
constexpr const char* kOpenDocumentAction = "appOpenDocument:";

using SL::AtomOf;

// The class-name atoms of the commands the delegate runs.
const uint32_t atom_CommandChooseFileToOpen = AtomOf("CommandChooseFileToOpen");
const uint32_t atom_CommandCheckUpdates = AtomOf("CommandCheckUpdates");
const uint32_t atom_CommandAllowOrloAsDefaultToOpen = AtomOf("CommandAllowOrloAsDefaultToOpen");
const uint32_t atom_CommandCreatePDFFromComicBookFile = AtomOf("CommandCreatePDFFromComicBookFile");

// Comic-book archives ("cbz", "cbr" in any case) go to the comic-book
// import, as from the open panel: the desktop offers the program for them.
bool IsComicBookArchive(const std::string& path) {
  // The extension comes with its dot, so "Book.CBZ" gives ".CBZ" and then ".cbz". A file named
  // just ".cbz" has no extension by the library's rules and does not count as an archive.
  std::string ext = fs::path(path).extension().string();
  // The cast matters for names with bytes above 127: tolower is undefined for a negative char.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".cbz" || ext == ".cbr";
}

// The delegate the bridge's menu functions answer for.
AppDelegate* g_delegate = nullptr;

// A plain function, because the bridge record holds function pointers that carry no object;
// g_delegate stands in for it. Answers null when there is no delegate or no menu bar, so callers
// have to test the result. The two creator functions below follow the same rule.
pk::Menu* MenuByAtom(uint32_t atom) {
  UI::MainAppMenu* menu = g_delegate ? g_delegate->mainAppMenu() : nullptr;
  return menu ? menu->getMenuByAtom(atom) : nullptr;
}

ui::Object* MenuItemCreator() {
  UI::MainAppMenu* menu = g_delegate ? g_delegate->mainAppMenu() : nullptr;
  return menu ? menu->getMenuItemCreator() : nullptr;
}

ui::Object* MenuCreator() {
  UI::MainAppMenu* menu = g_delegate ? g_delegate->mainAppMenu() : nullptr;
  return menu ? menu->getMenuCreator() : nullptr;
}

// The handle starts as null, so a missing service and a service that fills nothing in look the
// same to the caller.
UI::LocalizationProtocol* Localizer() {
  auto service = UI::FindServiceAs<UiLocalizer>("UiLocalizer");
  UI::LocalizationProtocol* localizer = nullptr;
  if (service) service->GetObjectiveCObjectHandle(&localizer);
  return localizer;
}

// The password code wins over any message that came with it, then the message, then the bare
// number: code 5 with an empty message reads "the document could not be read (error 5)".
std::string Reason(int code, const std::wstring& message) {
  if (code == kWrongPassword) return "the password is not correct";
  if (!message.empty()) return conv::details::w2utf_conv(message).str();
  return "the document could not be read (error " + std::to_string(code) + ")";
}

// What the file system says about a path that cannot be a document; empty
// when it can be read as a file. The open does not wait: a named pipe with
// no writer would hold the program, and a device such as /dev/zero would be
// read without end.
std::string FileSystemReason(const std::string& path) {
  // O_NOCTTY keeps a terminal device from becoming the program's controlling terminal, and
  // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  // Saved before close, which may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (!known) return std::strerror(error);
  // A directory opens for reading without an error, so it has to be refused here, with the
  // system's own wording for it.
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  // Pipes, sockets and devices that got past the open stop here, before anything reads from them.
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  return {};
}

// A file given to the program must not vanish without a word: a box naming
// it and the reason, and the same line on standard error.
void ShowFailure(const std::string& path, const std::string& reason) {
  const std::string text = "The file \"" + path + "\" could not be opened: " + reason;
  // Written before the box is tried, so the reason is on record even when there is no gateway or
  // the box itself raises.
  UI::WriteError("OrloPDF: " + text + "\n");
  auto gateway = SP::GetServiceAs<BLUIGateway>("BLUIGateway");
  if (!gateway) return;
  const std::wstring wide = conv::details::utf2w_conv(text).str();
  UIChoice choice = kUIChoiceNone;
  try {
    gateway->ShowMessageBox(wide.c_str(), kProductNameWide, kUIAlertCritical, kUIButtonsOK, &choice);
  } catch (const ServiceObjectException&) {
  }
}

// Catches service errors only. Any other exception passes on to the RunReportingFailures around
// the caller, which during launch means that the launch fails.
void ReportingPluginErrors(const char* step, const std::function<void()>& call) {
  try {
    call();
  } catch (const ServiceObjectException& e) {
    UI::WriteError(std::string("OrloPDF: plug-ins (") + step + "): " + conv::details::w2utf_conv(e.GetMessage()).str() +
                   "\n");
  }
}

}  // namespace

// The store as the modules that do not link the window kit see it.
class AppDelegate::GatewayStore : public UI::MainWindowStoreProtocol {
 public:
  explicit GatewayStore(AppDelegate* owner) : owner_(owner) {}
  // Each call points the one window_ record at the store's current window. A pointer kept from an
  // earlier call therefore follows the window found by the latest call, not the one it was asked
  // for.
  UI::StoreWindow* currentWindow() override {
    UI::MainWindowControllersStore* store = owner_->Store();
    window_.controller = store ? store->CurrentWindow() : nullptr;
    return window_.controller ? &window_ : nullptr;
  }

 private:
  // One object plays three roles: the getters hand out this same object under another interface,
  // or null when the controller lacks that part. No separate objects need to be owned or freed.
  struct Window : UI::StoreWindow, UI::StoreDocumentViewController, UI::StoreCommandManager {
    UI::StoreDocumentViewController* getPDFDocumentViewController() override {
      return controller && controller->PDFViewController() ? this : nullptr;
    }
    UI::StoreCommandManager* getCommandManager() override {
      return controller && controller->getCommandManager() ? this : nullptr;
    }
    bool isDocumentLoaded() const override { return controller && controller->isDocumentLoaded(); }
    void executeCommandByClassName(uint32_t classAtom, void* param) override {
      // The manager is looked up at the time of the call; with no controller or no manager the
      // command is dropped silently.
      if (UI::CommandManagerMac* manager = controller ? controller->getCommandManager() : nullptr)
        manager->ExecuteCommandByClassName(classAtom, param);
    }
    UI::MainWindowController* controller = nullptr;
  };
  AppDelegate* owner_;
  Window window_;
};

AppDelegate::AppDelegate() : gatewayStore_(std::make_unique<GatewayStore>(this)) { g_delegate = this; }

// Runs after deinitialize or without it, as when a launch stopped half way. The cloud and window
// steps return at once when already done, and resetting an empty pointer does nothing. The windows
// go before the core they work on.
AppDelegate::~AppDelegate() {
  _deinitializeiCloud();
  CloseWindowStore();
  uiBridge_.reset();
  application_.reset();
  // Cleared only while it still names this object, so a delegate made later keeps its place.
  if (g_delegate == this) g_delegate = nullptr;
}

UI::MainWindowStoreProtocol* AppDelegate::mainWindowStore() { return store_ ? gatewayStore_.get() : nullptr; }

// Launch: each step that answers no ends the launch; the program then has
// no window and ends.
void AppDelegate::ApplicationWillFinishLaunching(pk::Application*) {
  // Has to come before the core is built: the document model's start makes the folder again and
  // then writes into it, so clearing it later would pull the folder from under the running model.
  _clearTempDirictory();
  // The order counts, and the first step that answers false keeps the later ones from running. The
  // locale is chosen before the menu bar is built, because the bar takes localized titles.
  if (!_initApplication() || !_initLocalizer() || !_initMainAppMenu()) {
    launchFailed_ = true;
    return;
  }
  _initUiBridge();
  if (!UI::RunReportingFailures("initialization", [this] { initialize(); })) {
    launchFailed_ = true;
    return;
  }
  launched_ = true;
  // Opens what arrived before the store existed, in order of arrival. store_ is set by now, so
  // ApplicationOpenFile does not queue these again, and the loop walks its own list whatever
  // happens to pending_.
  const std::vector<std::string> pending = std::move(pending_);
  pending_.clear();
  for (const std::string& file : pending) ApplicationOpenFile(nullptr, file);
}

void AppDelegate::ApplicationDidFinishLaunching(pk::Application*) {
  // Both questions below go through the global command manager, which is set up in initialize; a
  // failed launch may not have got that far.
  if (launchFailed_) return;
  _allowOrloAsDefaultToOpen();
  _allowAutomaticUpdates();
}

void AppDelegate::_clearTempDirictory() {
  try {
    const fs::path folder = conv::WideToPath(UI::Hooks().temporaryFolder());
    if (!folder.empty()) fs::remove_all(folder);
  } catch (...) {
    UI::WriteError("\n\nFailed to clear Temporary Directory :(\n\n");
  }
}

bool AppDelegate::_initApplication() {
  // Built in a local first: when the constructor throws, application_ is left as it was and the
  // failure is already written out.
  std::unique_ptr<UI::Application> core;
  const bool built = UI::RunReportingFailures("initialization", [&core] {
    core = std::make_unique<UI::Application>(UI::ProgressReporter(), UI::GraphicsRuntimeParameters{0, true});
  });
  return built && _resetApplication(std::move(core));
}

// Answers whether a core is in place afterwards, so passing null gives false even though the
// teardown went well; _deinitApplication turns that answer round.
bool AppDelegate::_resetApplication(std::unique_ptr<UI::Application> core) {
  // The member changes before the old core is destroyed, so code reached from that destructor
  // finds the new value, or null, and not a core that is half gone.
  std::swap(application_, core);
  // The old core goes down here: renderer, document model, clean-up.
  core.reset();
  return application_ != nullptr;
}

bool AppDelegate::_deinitApplication() {
  // Stays false when the teardown raises, because the assignment in the step is then never
  // reached.
  bool cleared = false;
  UI::RunReportingFailures("deinitialization", [this, &cleared] { cleared = !_resetApplication(nullptr); });
  return cleared;
}

bool AppDelegate::_initLocalizer() {
  auto root = UI::Hooks().userSettings();
  if (!root) {
    UI::WriteError("\n\nApplication initialization is failed. Reason: unable to get user settings object.\n\n");
    return false;
  }
  return UI::RunReportingFailures("initialization", [&root] {
    // Without a stored locale "en" is used and also written back, so the setting exists from the
    // first start on.
    std::wstring locale = kDefaultLocale;
    if (root->IsValueExists(L"locale"))
      locale = root->ValueString(L"locale");
    else
      root->ValueString(L"locale", locale);
    // A missing localizer does not fail the step; a missing settings object or an exception does.
    if (UI::LocalizationProtocol* localizer = Localizer())
      localizer->setCurrentLocalization(localizer->fromLanguageToLocalization(conv::details::w2utf_conv(locale).str()));
    root.reset();
  });
}

bool AppDelegate::_initMainAppMenu() {
  // A second call answers false, which the launch treats as a failure. The bar can be made again
  // only after _releaseMainAppMenu has cleared the member.
  if (mainAppMenu_) return false;
  mainAppMenu_ = UI::Hooks().createMenuBar();
  if (!mainAppMenu_) return false;
  mainAppMenu_->initializeOnlyOnce();
  pk::Application* app = pk::Application::Shared();
  app->SetMainMenu(mainAppMenu_);
  static const uint32_t editAtom = AtomOf("ApplicationMenu_Edit");
  static const uint32_t helpAtom = AtomOf("ApplicationMenu_Help");
  if (pk::Menu* edit = mainAppMenu_->getMenuByAtom(editAtom)) mainAppMenu_->updateLocalizedTitleOf(edit);
  if (pk::Menu* help = mainAppMenu_->getMenuByAtom(helpAtom)) app->SetHelpMenu(help);
  return true;
}

void AppDelegate::_releaseMainAppMenu() {
  if (!mainAppMenu_) return;
  pk::Application* app = pk::Application::Shared();
  // The Help menu is looked up in the bar, so this has to happen while mainAppMenu_ is still set.
  // The application's links to the bar are cut only where they point to this one.
  if (app->HelpMenu() && app->HelpMenu() == mainAppMenu_->getMenuByAtom(AtomOf("ApplicationMenu_Help")))
    app->SetHelpMenu(nullptr);
  if (app->MainMenu() == mainAppMenu_) app->SetMainMenu(nullptr);
  // The member is cleared before the bar is released, so anything that tests mainAppMenu_ during
  // the release finds no bar.
  UI::MainAppMenu* menu = mainAppMenu_;
  mainAppMenu_ = nullptr;
  UI::Hooks().releaseMenuBar(menu);
}

// Only fills the record; initialize hands its address to the service. The service gets a raw
// pointer, so uiBridge_ has to keep the record alive until _releaseUiBridge has stopped the
// service.
void AppDelegate::_initUiBridge() {
  auto bridge = std::make_unique<IUiBridge>();
  bridge->localizerFacade = Localizer();
  bridge->registerCommandClass = &UI::RegisterCommandClass;
  bridge->menuByAtom = &MenuByAtom;
  bridge->menuItemCreator = &MenuItemCreator;
  bridge->menuCreator = &MenuCreator;
  bridge->getToolbarRegistrationProtocol = &UI::GetToolbarRegistrationProtocol;
  bridge->createToolbarRegistrationItemProtocol = &UI::CreateToolbarRegistrationItemProtocol;
  bridge->createToolbarRegistrationItemProtocolWith = &UI::CreateToolbarRegistrationItemProtocolWith;
  uiBridge_ = std::move(bridge);
}

void AppDelegate::_releaseUiBridge() {
  // Nothing reads the record once the service forgot it.
  try {
    UI::Hooks().stopUiBridge();
  } catch (const ServiceObjectException&) {
  }
  uiBridge_.reset();
}

void AppDelegate::initialize() {
  globalInvoker_ = UI::CreateUIInvokerProtocol(SODetails::BasicServiceObjectPtr<UIInvoker>());
  UI::SetGlobalInvoker(globalInvoker_);
  _initializeiCloud();
  if (uiBridge_) {
    const int32_t rc = UI::Hooks().startUiBridge(uiBridge_.get());
    // Leaves initialize with the service's own code; the caller writes the text out and marks the
    // launch as failed.
    if (rc != 0) throw ServiceObjectException(rc, L"", "-[AppDelegate initialize]", kDelegateSource, 501);
  }
  PluginHost host = _PluginHost();
  const wchar_t* folder = nullptr;
  host->GetDefaultPath(&folder);
  // Bounds the scan of a text this code does not own: wcsnlen stops after 1024 characters even
  // when no terminator turns up. Only whether the text is empty matters here.
  constexpr size_t kMostFolderChars = 1024;
  if (folder && wcsnlen(folder, kMostFolderChars) > 0) {
    // Plug-ins add to the program: one that fails, or a missing folder, is
    // said and the program starts without it.
    ReportingPluginErrors("load", [&] { host->LoadPlugins(folder, kAllPluginTypes); });
    ReportingPluginErrors("init", [&] { host->InitPlugins(); });
  }
  _initializeGlobalCommandmanager();
  UI::CreatePanelsManager();
  OpenWindowStore();
  // OpenWindowStore has just asked for the first window. Without one the user would have nothing
  // to work with, so the launch ends here.
  if (!store_ || store_->WindowCount() == 0)
    throw ServiceObjectException(kNotInitialized, L"Not initialized", "-[AppDelegate initialize]", kDelegateSource, 512);
  UI::BLInitCommentsPanelInputeHandlers();
  shutDownInProccess_ = false;
}

void AppDelegate::OpenWindowStore() {
  store_ = UI::CreateMainWindowControllersStore([this] { _unsubscribeMainAppMenu(); });
  // Failures of opens that run through the store are told to the user here, so callers such as
  // ApplicationOpenFile do not show a second box for them.
  store_->SetOpenFailureReporter([this](const std::string& path, int code, const std::wstring& message) {
    fileFailed_ = true;
    ShowFailure(path, Reason(code, message));
  });
  store_->CreateWindowController(this);
}

// Does nothing once the store is gone, so deinitialize and the destructor can both call it.
void AppDelegate::CloseWindowStore() {
  if (!store_) return;
  // Windows still open (a launch that stopped half way) let go of their
  // commands before the menu and the core go.
  for (uint32_t id : store_->WindowIds())
    if (UI::MainWindowController* c = store_->WindowControllerById(id); c && c->isInitialized()) c->deinitialize();
  store_.reset();
}

namespace {

// Index of the first real argument: in a "v@:@" call, 0 is the receiver and 1 the selector.
constexpr size_t kCloudArgument = 2;

// Forwards the two cloud notices the delegate answers.
class CloudObserver : public ui::Object {
 public:
  explicit CloudObserver(AppDelegate* delegate) : ui::Object(Cls()), delegate_(delegate) {}
  void Forget() { delegate_ = nullptr; }

 private:
  static const ui::Class* Cls() {
    // Made on first use and never deleted, so an observer still alive at exit keeps a valid class.
    static const ui::Class* const cls = new ui::Class(
        "AppDelegateCloudObserver", ui::Object::RootClass(),
        {{ui::Selector(UI::kFinishLoadUbiquityContainerIdentity), "v@:@",
          [](ui::Object* self, ui::Invocation& inv) {
            // The pointer form of any_cast gives null for a value of another type where the
            // reference form would throw; such a notice counts as "not found".
            const auto* found = std::any_cast<bool>(&inv.GetArgument(kCloudArgument));
            if (AppDelegate* d = static_cast<CloudObserver*>(self)->delegate_)
              d->finishLoadUbiquityContainerIdentity(found && *found);
          }},
         {ui::Selector(UI::kNeedReopenFileAtURL), "v@:@",
          [](ui::Object* self, ui::Invocation& inv) {
            const auto* url = std::any_cast<std::string>(&inv.GetArgument(kCloudArgument));
            if (AppDelegate* d = static_cast<CloudObserver*>(self)->delegate_) d->needReopenFileAtURL(url ? *url : "");
          }}},
        {UI::iCloudHelperDelegateProtocol(), UI::iCloudDataHandlerDelegateProtocol()});
    return cls;
  }
  AppDelegate* delegate_;
};

// Gives an empty text without a localizer, and treats an unknown key as an empty format. The
// formatting works on UTF-8, so the text is converted there and back.
std::u16string CloudText(const char* key, const std::string& fileName) {
  UI::UiLocalizer* localizer = UI::GetUiLocalizer();
  if (!localizer) return {};
  const std::u16string format = localizer->localizingNameForKey(key).value_or(u"");
  return UI::WindowKitUtf16(pk::Format(pk::UTF8(format), {fileName}));
}

}  // namespace

void AppDelegate::_initializeiCloud() {
  if (!UI::iCloudHelper::canUseiCloudhelper() || cloudObserver_) return;
  cloudObserver_ = ui::Ref<ui::Object>::Adopt(new CloudObserver(this));
  UI::iCloudHelper* helper = UI::iCloudHelper::sharediCloudHelperInstance();
  UI::iCloudDataHandler* handler = UI::iCloudDataHandler::sharediCloudDataHandlerInstance();
  helper->addObserver(handler);
  helper->addObserver(cloudObserver_.get());
  handler->notificationCenter()->AddObserver(cloudObserver_.get());
  // Comes last: the observers have to be registered before the load starts, or its answer could
  // arrive with nobody listening.
  helper->loadUbiquityContainerIdentity();
}

void AppDelegate::_deinitializeiCloud() {
  // cloudObserver_ marks whether the set-up ran, which makes the second call, from the destructor
  // after deinitialize, do nothing.
  if (!cloudObserver_) return;
  if (UI::iCloudHelper::canUseiCloudhelper() && !UI::iCloudHelper::sharediCloudHelperInstanceIsNULL()) {
    UI::iCloudHelper* helper = UI::iCloudHelper::sharediCloudHelperInstance();
    helper->stopQuery();
    helper->removeObserver(cloudObserver_.get());
    helper->removeObserver(UI::iCloudDataHandler::sharediCloudDataHandlerInstance());
    UI::iCloudHelper::releaseSharediCloudHelperInstance();
  }
  UI::iCloudDataHandler::sharediCloudDataHandlerInstance()->notificationCenter()->RemoveObserver(cloudObserver_.get());
  // A notice already on its way finds no delegate.
  static_cast<CloudObserver*>(cloudObserver_.get())->Forget();
  cloudObserver_ = {};
}

void AppDelegate::finishLoadUbiquityContainerIdentity(bool found) {
  if (found) _okActionSetUserWantToUsediCloud();
}

void AppDelegate::_okActionSetUserWantToUsediCloud() {
  UI::iCloudHelper::setUserPreferenceUsediCloud(true);
  UI::iCloudHelper* helper = UI::iCloudHelper::sharediCloudHelperInstance();
  helper->setUserWantToUseiCloud(true);
  helper->setupAndStartQuery();
}

void AppDelegate::needReopenFileAtURL(const std::string& url) {
  const std::string path = UI::PathFromFileUrl(url);
  if (path.empty() || !UI::GetUiLocalizer() || !store_) return;
  UI::MainWindowController* controller = store_->WindowControllerByFilePath(path, false);
  if (!controller) return;
  controller->ShowWindow();
  UI::CommandManagerMac* global = UI::GetGlobalCommandManager();
  if (!global) return;
  const std::string name = UI::LastPathComponent(path);
  // Held while the questions run: the window may close meanwhile.
  const ui::Ref<UI::MainWindowController> hold(controller);
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    std::u16string question = CloudText("AlertViewMessageReopenFileFromiCloud", name);
    const ui::Ref<ui::Object> answer =
        global->ExecuteCommandByClassName(SL::AtomOf("CommandShowCustomMessageBoxYesNoWindow"), &question);
    // The cast also gives null for a null answer, so a question that brought no value back is
    // taken as No and the document stays as it is.
    const auto* yes = dynamic_cast<const pk::Value*>(answer.get());
    if (!yes || yes->NumberValue() == 0) return;
    // The old document is closed before the command opens the file again; hold keeps the
    // controller valid although the question may have run for a long time.
    if (UI::PDFDocumentViewController* view = hold->PDFViewController()) view->closeDocumentSync();
    std::string reopen = url;
    global->ExecuteCommandByClassName(SL::AtomOf("CommandOpenDocumentFromiCloud"), &reopen);
    return;
  }
  std::u16string message = CloudText("AlertViewMessageFileBeenDeletedWhenItIsOpening", name);
  global->ExecuteCommandByClassName(SL::AtomOf("CommandShowCustomMessageBoxWindow"), &message);
  if (UI::PDFDocumentViewController* view = hold->PDFViewController()) view->closeDocumentSync();
}

void AppDelegate::_initializeGlobalCommandmanager() {
  UI::CommandManagerMac* global = UI::GetGlobalCommandManager();
  if (!global) return;
  global->InitializeWithContext(nullptr);
}

void AppDelegate::_allowOrloAsDefaultToOpen() {
  if (!__TypeSettingOptions::Instance()->General.ShowDlgAllowOrloAsDefaultToOpenPDF.Value()) return;
  if (UI::CommandManagerMac* global = UI::GetGlobalCommandManager())
    global->ExecuteCommandByClassName(atom_CommandAllowOrloAsDefaultToOpen, nullptr);
}

void AppDelegate::_allowAutomaticUpdates() {
  if (!__TypeSettingOptions::Instance()->General.AllowAutomaticUpdates.Value()) return;
  // Asked by the user's setting, not by the user: a quiet check.
  static unsigned char parameter[2] = {1, 0};
  if (UI::CommandManagerMac* global = UI::GetGlobalCommandManager())
    global->ExecuteCommandByClassName(atom_CommandCheckUpdates, parameter);
}

// Every window is asked, the current one first, then the others by id: a
// window that is not current would otherwise end with its edits unasked.
pk::TerminateReply AppDelegate::ApplicationShouldTerminate(pk::Application*) {
  // A window in the middle of its open (its password prompt runs) cannot
  // close under it: the quit waits for the user to finish the open.
  if (store_ && store_->OpenInProgress()) return pk::TerminateReply::Cancel;
  // While this is set, windowControllerWillClose neither moves the menu bar to the next window nor
  // calls LastWindowClosed, which would ask for a second quit in the middle of this one.
  shutDownInProccess_ = true;
  while (store_ && store_->WindowCount() > 0) {
    UI::MainWindowController* window = store_->CurrentWindow();
    if (!window) window = store_->WindowControllerById(store_->WindowIds().front());
    ui::Ref<UI::MainWindowController> hold(window);
    // Taken before the question, because a window that closes itself is no longer listed
    // afterwards. Finding the same controller under this id later means it agreed but is still
    // there.
    const uint32_t id = store_->IdOf(window);
    if (!window->WindowShouldClose(window->getMainWindow())) {
      // The quit is off and normal closing works again. Windows that closed earlier in the loop
      // stay closed.
      shutDownInProccess_ = false;
      return pk::TerminateReply::Cancel;
    }
    // A window that agreed and did not close itself goes now.
    if (store_->WindowControllerById(id) == window) windowControllerWillClose(window);
  }
  return pk::TerminateReply::Now;
}

void AppDelegate::deinitialize() {
  UI::BLDoneCommentsPanelInputHandlers();
  // A plug-in that fails to stop does not keep the rest from ending.
  if (launched_)
    UI::RunReportingFailures("deinitialization", [] {
      PluginHost host = _PluginHost();
      ReportingPluginErrors("de-init", [&] { host->DeInitPlugins(); });
      ReportingPluginErrors("unload", [&] { host->UnloadPlugins(); });
    });
  UI::ReleasePanelsManager();
  _releaseUiBridge();
  // The windows go before the menu bar and the core, since they use the command managers and
  // documents those parts serve.
  CloseWindowStore();
  _releaseMainAppMenu();
  // The interface's own clean-up first: the task pool finishes its jobs and
  // the documents close while the model still runs.
  UI::Hooks().notify("UIAppIsCleaningUp");
  // The invoker holds a service object of a module the core's clean-up
  // unloads: it goes first.
  if (globalInvoker_) {
    UI::SetGlobalInvoker(nullptr);
    globalInvoker_->Release();
    globalInvoker_ = nullptr;
  }
  _deinitApplication();
  ReleaseLaunchServicesHelper();
  pk::Application* app = pk::Application::Shared();
  if (app->PresentationOptions() & pk::kPresentationFullScreen)
    app->SetPresentationOptions(app->PresentationOptions() & ~pk::kPresentationFullScreen);
  _deinitializeiCloud();
  // Waits until the core is down, because the document model may write into the folder until then.
  _clearTempDirictory();
  launched_ = false;
}

bool AppDelegate::_isMainCmdMan(UI::MainWindowController* controller) const {
  if (!mainAppMenu_ || !controller) return false;
  UI::MenuItemCreator* creator = mainAppMenu_->getMenuItemCreator();
  // The middle test keeps two missing managers from comparing as equal: a bar without a manager
  // belongs to no window.
  return creator && creator->getCommandManager() && creator->getCommandManager() == controller->getCommandManager();
}

void AppDelegate::_unsubscribeMainAppMenu() {
  if (mainAppMenu_ && mainAppMenu_->isSubscribed()) mainAppMenu_->unsubscribe();
}

void AppDelegate::windowControllerDidBecomeMain(UI::MainWindowController* controller) {
  // A window whose manager already drives the bar needs no change. Otherwise the bar is detached
  // from the old manager before it is attached to the new one.
  if (!store_ || _isMainCmdMan(controller)) return;
  store_->SetCurrentWindow(controller);
  _unsubscribeMainAppMenu();
  if (!shutDownInProccess_ && mainAppMenu_) mainAppMenu_->subscribeWithCommandManager(controller->getCommandManager());
}

void AppDelegate::windowControllerWillClose(UI::MainWindowController* controller) {
  if (!store_) return;
  // The store may drop its reference in the steps below, while the controller is still being used.
  ui::Ref<UI::MainWindowController> hold(controller);
  store_->RemoveWindowId(store_->IdOf(controller));
  store_->OnWindowWillClose(controller);
  store_->UpdateCurrentFromMainWindow();
  UI::MainWindowController* current = store_->CurrentWindow();
  if (current && !_isMainCmdMan(current) && mainAppMenu_ && !shutDownInProccess_)
    mainAppMenu_->subscribeWithCommandManager(current->getCommandManager());
  // Reached only by ordinary closing; during a quit the loop in ApplicationShouldTerminate ends
  // the program itself.
  if (store_->WindowCount() == 0 && !shutDownInProccess_) LastWindowClosed();
}

void AppDelegate::LastWindowClosed() {
  if (lastWindowClosed_) {
    lastWindowClosed_();
    return;
  }
  // Asked once the window's close has run through.
  pk::PostToMainThread([] { pk::Application::Shared()->Terminate(); });
}

bool AppDelegate::ApplicationOpenFile(pk::Application*, const std::string& file) {
  if (!store_) {
    // A queued file is answered with false although it is opened later, at the end of the launch.
    // After a failed launch it is dropped, since no store will come.
    if (!launchFailed_) pending_.push_back(file);
    return false;
  }
  std::string local;
  std::string addressReason;
  if (!app::LocalPathOf(file, &local, &addressReason)) {
    fileFailed_ = true;
    ShowFailure(file, addressReason);
    return false;
  }
  std::error_code ec;
  const fs::path absolute = fs::absolute(local, ec);
  // Gives one spelling per path, so the search for an open window matches: "docs/../a.pdf" started
  // from "/home/u" becomes "/home/u/a.pdf". Symbolic links are not resolved. When no absolute path
  // can be had, the text is used as given.
  const std::string path = ec ? local : absolute.lexically_normal().string();
  if (store_->WindowControllerByFilePath(path, true)) return true;
  // Checked before either the store or the comic-book import sees the path, so neither is handed a
  // directory, a pipe or a device.
  const std::string fileReason = FileSystemReason(path);
  if (!fileReason.empty()) {
    fileFailed_ = true;
    ShowFailure(local, fileReason);
    return false;
  }
  if (IsComicBookArchive(path)) {
    // The import tells the user itself when the archive cannot be read.
    UI::CommandManagerMac* global = UI::GetGlobalCommandManager();
    try {
      if (global) global->ExecuteCommandByClassName(atom_CommandCreatePDFFromComicBookFile, const_cast<std::string*>(&path));
    } catch (const ServiceObjectException& e) {
      // The document is open; only its place in the recent list is missing.
      UI::WriteError("OrloPDF: " + path + ": " + conv::details::w2utf_conv(e.GetMessage()).str() + "\n");
    }
    return true;
  }
  int code = UI::MainWindowControllersStore::kOpened;
  UI::MainWindowController* used = store_->OpenDocumentInWindow(path, this, false, &code);
  // Only the flag is set here; the box comes from the reporter installed in OpenWindowStore.
  if (code != UI::MainWindowControllersStore::kOpened) fileFailed_ = true;
  return used && code == UI::MainWindowControllersStore::kOpened;
}

UI::MainWindowController* AppDelegate::appOpenDocumentByPath(const std::string& path, bool isRecent) {
  // The empty path is the ordinary result of a file panel that was closed without a choice, so it
  // opens nothing and is no error.
  if (!store_ || path.empty()) return nullptr;
  return store_->OpenDocumentInWindow(path, this, isRecent);
}

ui::Object* AppDelegate::openDocumentByPath(const std::string* path) {
  // A null pointer means "ask the user", while an empty text does not bring up the panel and opens
  // nothing.
  const std::string chosen = path ? *path : _selectFile2Open();
  return appOpenDocumentByPath(chosen, false);
}

ui::Object* AppDelegate::openDocumentByPath(const std::string& path, bool isRecent) {
  return appOpenDocumentByPath(path, isRecent);
}

std::string AppDelegate::_selectFile2Open() {
  UI::CommandManagerMac* global = UI::GetGlobalCommandManager();
  if (!global) return {};
  ui::Ref<ui::Object> chosen;
  // The panel's failure (no document manager) is said, and nothing opens.
  UI::RunReportingFailures("open", [&] { chosen = global->ExecuteCommandByClassName(atom_CommandChooseFileToOpen, nullptr); });
  // Covers a cancelled panel, a failed command and a result of another type alike: all of them end
  // as an empty path.
  const auto* path = dynamic_cast<const UI::PathString*>(chosen.get());
  return path ? path->Path() : std::string();
}

UI::MainWindowController* AppDelegate::appOpenDocument(ui::Object*) {
  const std::string path = _selectFile2Open();
  return path.empty() ? nullptr : appOpenDocumentByPath(path, false);
}

bool AppDelegate::RespondsToAction(const ui::Selector& action) const {
  return action == ui::Selector(kOpenDocumentAction) || pk::Responder::RespondsToAction(action);
}

bool AppDelegate::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  if (action == ui::Selector(kOpenDocumentAction)) {
    // The action counts as handled even when the user chose no file, so it is not passed on to the
    // base class.
    appOpenDocument(sender);
    return true;
  }
  return pk::Responder::TryToPerform(action, sender);
}

bool AppDelegate::appIsFileOpened(const std::string& path) const { return store_ && store_->IsFileOpened(path); }
