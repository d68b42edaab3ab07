// Closing: the Close item and the window's close button start with
// CommandPrepareAndTryToCloseDocument; a modified document goes on through
// the save prompt before CommandCloseDocument closes it, so that no edit is
// dropped without the user's word. CommandCloseWindow closes the current
// main window as its close button would.
#include "SaveSupport.h"
#include "pk/NotificationCenter.h"
#include "pk/Responder.h"
#include "pk/RunLoop.h"
#include "pk/Value.h"
#include "pk/Window.h"
#include "support-proxy/atom_of.h"
#include "ui-command-base/CommandBase.h"
#include "ui/ModuleKeepers.h"
#include "ui/ViewCommandState.h"

namespace UI {

namespace {

using SL::AtomOf;

const uint32_t kTryToCloseDocument = AtomOf("CommandTryToCloseDocument");
const uint32_t kCloseDocument = AtomOf("CommandCloseDocument");
const uint32_t kSaveDocumentSheet = AtomOf("CommandSaveDocumentSheet");
const uint32_t kCloseWindow = AtomOf("CommandCloseWindow");
const uint32_t kSaveDocument = AtomOf("CommandSaveDocument");
constexpr const char* kNeedCancelUpdateItemsCommentsList = "NeedCancelUpdateItemsCommentsList";

ui::Ref<ui::Object> Answer(bool yes) { return ui::Ref<ui::Object>(pk::Value::WithNumber(yes ? 1 : 0).get()); }

bool FlagOf(void* param) { return param && *static_cast<const bool*>(param); }

const pk::Value* NumberOf(const ui::Object* result) { return dynamic_cast<const pk::Value*>(result); }

void ResetSelectionOf(CommandBaseRespondToController& command) {
  try {
    command._clearSelection();
  } catch (const ServiceObjectException&) {
  }
}

// Close Window follows whether a main window is open: its menu item hears
// of it once the store has taken the window in or let it go.
void RefreshCloseWindow() {
  pk::PostToMainThread([] {
    CommandManagerMac* global = GetGlobalCommandManager();
    if (CommandMac* command = global ? global->CommandByClassName(kCloseWindow) : nullptr)
      command->NotifySubscribersOnStateChange(nullptr);
  });
}

// The parameter of both: a bool* (terminate once closed) or null.
class CommandPrepareAndTryToCloseDocument : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;
  // One of these comes and goes with each main window.
  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override {
    CommandBaseRespondToController::InitializeWithContext(context, parent);
    RefreshCloseWindow();
  }
  void Deinitialize() override {
    CommandBaseRespondToController::Deinitialize();
    RefreshCloseWindow();
  }
  void Initialize() override {
    SetIsEnabled(false);
    SetIsDominating(true);
  }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    _shouldTerminateApp = FlagOf(param);
    ResetSelectionOf(*this);
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    CommandManagerMac* manager = GetParentCommandManager();
    // A close asked while the document saves (its close button, a quit)
    // would prompt about edits the save is writing, or drop the document
    // under it: refused, as the save's spinner refuses all input.
    const auto* save =
        manager ? dynamic_cast<const save_support::SaveInProgress*>(manager->CommandByClassName(kSaveDocument))
                : nullptr;
    if (save && save->IsSaving()) {
      pk::Application::Shared()->Beep();
      return Answer(false);
    }
    if (controller && controller->isDocumentLoaded()) {
      // The comments list stops its updates before the document goes.
      pk::NotificationCenter::Default().Post(kNeedCancelUpdateItemsCommentsList, nullptr);
      if (controller->isDocumentModified())
        return manager ? manager->ExecuteCommandByClassName(kTryToCloseDocument, &_shouldTerminateApp)
                       : ui::Ref<ui::Object>();
      if (manager) manager->ExecuteCommandByClassName(kCloseDocument, nullptr);
      if (_shouldTerminateApp) pk::Application::Shared()->Terminate();
    }
    return Answer(true);
  }

 private:
  bool _shouldTerminateApp = false;
};

class CommandTryToCloseDocument : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;
  void Initialize() override {
    SetIsEnabled(true);
    SetIsDominating(true);
  }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    _shouldTerminateApp = FlagOf(param);
    ResetSelectionOf(*this);
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    CommandManagerMac* manager = GetParentCommandManager();
    if (!controller || !controller->isDocumentLoaded() || !manager) return Answer(false);
    const ui::Ref<ui::Object> prompt = manager->ExecuteCommandByClassName(kSaveDocumentSheet, nullptr);
    const pk::Value* answer = NumberOf(prompt.get());
    if (!answer) return {};
    if (answer->NumberValue() == 0) return Answer(false);
    // A Save that did not save leaves the document modified: closing now
    // would lose the edits, so it stays open.
    const auto* sheet = dynamic_cast<const save_support::SavePromptAnswer*>(manager->CommandByClassName(kSaveDocumentSheet));
    if (sheet && sheet->LastAnswerWasSave() && controller->isDocumentLoaded() && controller->isDocumentModified())
      return Answer(false);
    const ui::Ref<CommandTryToCloseDocument> hold(this);
    pk::RunOnMainThread([this] { _closeDocument(); });
    return Answer(true);
  }

 private:
  void _closeDocument() {
    SetIsEnabled(false);
    if (CommandManagerMac* manager = GetParentCommandManager()) manager->ExecuteCommandByClassName(kCloseDocument, nullptr);
    if (_shouldTerminateApp) pk::Application::Shared()->Terminate();
  }

  bool _shouldTerminateApp = false;
};

class CommandCloseDocument : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;
  void Initialize() override {
    SetIsEnabled(false);
    SetIsDominating(true);
  }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    if (PDFDocumentViewController* controller = pdfViewControllerProtocol()) controller->closeDocumentSync();
    return {};
  }
  // The window's view commands go back to what the default settings give.
  void OnCommandExecutingFinished(CommandMac* finished) override {
    if (finished != this) return;
    MainWindowStoreProtocol* store = GetMainWindowStore();
    if (!store || store->windowCount() == 0) return;
    for (uint32_t id : store->windowIdStore()) {
      MainWindowControllerProtocol* window = store->windowControllerById(id);
      if (!window || window->PDFViewController() != pdfViewControllerProtocol()) continue;
      _UpdatePageViewCmdStateDefault(window);
      _UpdateDocViewCmdStateDefault(window);
      _UpdateDocZoomCmdStateDefault(window);
      return;
    }
  }
};

class CommandCloseWindow : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return CurrentWindow() != nullptr; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    MainWindowControllerProtocol* current = CurrentWindow();
    PDFDocumentViewController* controller = current ? current->PDFViewController() : nullptr;
    PDFDocumentScrollView* view = controller ? controller->getPDFDocumentView() : nullptr;
    pk::Window* window = view ? view->GetWindow() : nullptr;
    if (window && !window->IsClosed()) window->PerformClose();
    return {};
  }

 private:
  static MainWindowControllerProtocol* CurrentWindow() {
    MainWindowStoreProtocol* store = GetMainWindowStore();
    return store ? store->currentWindow() : nullptr;
  }
};

ORLO_COMMAND_CLASS(CommandPrepareAndTryToCloseDocument, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandTryToCloseDocument, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandCloseDocument, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandCloseWindow, CommandBaseMac);

}  // namespace

}  // namespace UI
