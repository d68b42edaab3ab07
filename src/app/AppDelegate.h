// The application object's delegate: the ordered start-up and shutdown,
// the document entry points, the store of main windows and the main menu
// kept bound to the command manager of the current main window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppCore.h"
#include "WindowStore.h"
#include "pk/Responder.h"
#include "ui/AppDocuments.h"
#include "ui/MainWindowController.h"
#include "ui/MainWindowStore.h"
#include "ui/UiBridge.h"

namespace UI {
class MainAppMenu;
class UIInvokerProtocol;
}  // namespace UI

class AppDelegate : public pk::Responder,
                    public pk::ApplicationDelegate,
                    public UI::MainWindowProtocol,
                    public UI::MainWindowStoreOwner,
                    public UI::AppDocumentsOwner {
 public:
  static constexpr int kExitOk = 0;
  static constexpr int kExitFailed = 1;

  AppDelegate();
  ~AppDelegate() override;

  // pk::ApplicationDelegate.
  void ApplicationWillFinishLaunching(pk::Application*) override;
  void ApplicationDidFinishLaunching(pk::Application*) override;
  // A path or file:// address, from the command line or a second start.
  bool ApplicationOpenFile(pk::Application*, const std::string& file) override;
  pk::TerminateReply ApplicationShouldTerminate(pk::Application*) override;
  void ApplicationWillTerminate(pk::Application*) override { deinitialize(); }

  // A launch step failed: the program has no window and ends.
  bool LaunchFailed() const { return launchFailed_; }
  // kExitFailed when the launch failed or a file given did not open.
  int ExitStatus() const { return launchFailed_ || fileFailed_ ? kExitFailed : kExitOk; }
  // Runs when the last window closed outside a quit; by default the
  // program ends.
  void SetLastWindowClosed(std::function<void()> handler) { lastWindowClosed_ = std::move(handler); }

  void initialize();
  void deinitialize();
  // initialize's window steps: a new store and its first window.
  void OpenWindowStore();
  // Lets the windows still open go (their commands first) and the store.
  void CloseWindowStore();

  // UI::MainWindowProtocol.
  void windowControllerWillClose(UI::MainWindowController* controller) override;
  void windowControllerDidBecomeMain(UI::MainWindowController* controller) override;
  // UI::MainWindowStoreOwner.
  UI::MainWindowStoreProtocol* mainWindowStore() override;

  UI::MainWindowControllersStore* Store() const { return store_.get(); }
  UI::MainAppMenu* mainAppMenu() const { return mainAppMenu_; }
  UI::UIInvokerProtocol* globalInvoker() const { return globalInvoker_; }
  // The record the interface modules reach through "UiBridge"; null before
  // launch built it.
  const IUiBridge* uiBridge() const { return uiBridge_.get(); }
  bool ShutDownInProgress() const { return shutDownInProccess_; }

  // Document entry points; null when nothing opened.
  UI::MainWindowController* appOpenDocumentByPath(const std::string& path, bool isRecent = false);
  bool appIsFileOpened(const std::string& path) const;
  // UI::AppDocumentsOwner: a null path asks the user with the open panel.
  ui::Object* openDocumentByPath(const std::string* path) override;
  ui::Object* openDocumentByPath(const std::string& path, bool isRecent) override;
  bool isFileOpened(const std::string& path) const override { return appIsFileOpened(path); }
  // The File menu's Open: the open panel, then the chosen file.
  UI::MainWindowController* appOpenDocument(ui::Object* sender);
  bool RespondsToAction(const ui::Selector& action) const override;
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;

  static void _clearTempDirictory();
  bool _initApplication();
  bool _deinitApplication();
  bool _initLocalizer();
  bool _initMainAppMenu();
  void _releaseMainAppMenu();
  void _initUiBridge();
  void _releaseUiBridge();
  bool _isMainCmdMan(UI::MainWindowController* controller) const;
  void _unsubscribeMainAppMenu();

  // The cloud document store: observed from launch to termination.
  void _initializeiCloud();
  void _deinitializeiCloud();
  void finishLoadUbiquityContainerIdentity(bool found);
  void _okActionSetUserWantToUsediCloud();
  // An open document stopped being present locally: asks to reopen it,
  // or says it was deleted and closes it.
  void needReopenFileAtURL(const std::string& url);

 private:
  class GatewayStore;
  bool _resetApplication(std::unique_ptr<UI::Application> core);
  void _initializeGlobalCommandmanager();
  void _allowAutomaticUpdates();
  void _allowOrloAsDefaultToOpen();
  void LastWindowClosed();
  std::string _selectFile2Open();

  std::unique_ptr<UI::Application> application_;
  std::unique_ptr<IUiBridge> uiBridge_;
  std::unique_ptr<UI::MainWindowControllersStore> store_;
  std::unique_ptr<GatewayStore> gatewayStore_;
  // Hears the cloud helper and data handler for the delegate.
  ui::Ref<ui::Object> cloudObserver_;
  UI::MainAppMenu* mainAppMenu_ = nullptr;
  bool shutDownInProccess_ = false;
  UI::UIInvokerProtocol* globalInvoker_ = nullptr;
  bool launchFailed_ = false;
  bool fileFailed_ = false;
  bool launched_ = false;
  // Files that arrived before the windows were there, opened after.
  std::vector<std::string> pending_;
  std::function<void()> lastWindowClosed_;
};
