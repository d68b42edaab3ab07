// Saving: Save writes the window's document to its own path or a given one
// as the document's "SaveDocument" task, with a modal spinner over the
// document area until the task has finished; Save As asks for the
// destination; the save prompt asks whether a modified document is to be
// saved before it goes. A save that does not happen, or fails, says so in a
// box naming the file: the user must never take an unsaved document for
// saved.
#include <atomic>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "SaveSupport.h"
#include "SpinningProgress.h"
#include "bl/EditLogicService.h"
#include "bl/OptimizedSaveSettings.h"
#include "bl/SaveDocumentTask.h"
#include "pk/Alert.h"
#include "pk/Panels.h"
#include "pk/Responder.h"
#include "pk/RunLoop.h"
#include "pk/Value.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/task.h"
#include "support-proxy/UserSupport.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/brand_proxy.h"
#include "task/Future.h"
#include "ui-command-base/CommandBase.h"
#include "ui/LocalizedControls.h"

namespace UI {

namespace {

template <class T>
using Ptr = SODetails::BasicServiceObjectPtr<T>;
namespace fs = std::filesystem;

constexpr int32_t kNotInitialized = 2;
constexpr const char* kSourceFile = __FILE__;
constexpr int kNoPrompt = 0x7fffffff;
constexpr double kHalf = 0.5;

using SL::AtomOf;

const uint32_t kSaveDocumentTask = AtomOf("SaveDocument");
const uint32_t kSaveDocumentCommand = AtomOf("CommandSaveDocument");
const uint32_t kResetPopUps = AtomOf("CommandResetPopUps");

ui::Ref<ui::Object> Answer(bool yes) { return ui::Ref<ui::Object>(pk::Value::WithNumber(yes ? 1 : 0).get()); }

std::string Utf8(const std::wstring& text) { return conv::details::w2utf_conv(text).str(); }

// Calls the function with the finished task, on the task's thread.
class SaveCompletion : public SOImpl::CppCompletionHandlerBase<SaveCompletion> {
 public:
  using Function = std::function<void(Task*)>;
  explicit SaveCompletion(Function f) : f_(std::move(f)) {}
  int32_t Completed(Task* task) {
    if (f_) f_(task);
    return SOResult::kOk;
  }

 private:
  Function f_;
};

// What the task's end says: empty when it saved.
std::string TaskFailure(Task* task) {
  if (!task) return save_support::NoReason();
  try {
    const int32_t code = task->HasError();
    if (code == static_cast<int32_t>(TaskCodes::kCancelled)) return save_support::CancelledReason();
    return {};
  } catch (const ServiceObjectException& e) {
    return save_support::ReasonOf(e.GetCode(), e.GetMessage());
  }
}

class CommandSaveDocument : public CommandBaseRespondToController, public save_support::SaveInProgress {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;
  bool IsSaving() const override { return saving_; }

  void Initialize() override {
    CommandBaseRespondToController::Initialize();
    SetIsDominating(true);
  }
  void Deinitialize() override {
    _reset();
    CommandBaseRespondToController::Deinitialize();
  }
  void SetIsEnabled(bool enabled) override {
    CommandBaseRespondToController::SetIsEnabled(enabled);
    NotifySubscribersOnStateChange(nullptr);
  }
  void OnCommandExecutingFinished(CommandMac*) override {}

  void onDocumentOpened(const SODetails::ServiceObjectWeakReference* reference) override {
    const auto object = reference ? reference->Lock() : SODetails::BasicServiceObjectPtr<ServiceObject>();
    Ptr<BLDocument> document(static_cast<BLDocument*>(object.get()));
    if (!document) document = _getDocumentPtr();
    if (!document) {
      SetIsEnabled(false);
      return;
    }
    std::weak_ptr<State> weak = state_;
    subscriptions_.Cleanup();
    try {
      // The event comes on the thread that changed the flag (a task thread
      // when a save clears it): the flag is taken at once, the menus are
      // told on the main thread.
      subscriptions_ += document->SubscribeEvent_OnModifiedStateChanged([this, weak](bool modified) {
        auto state = weak.lock();
        if (!state) return;
        state->modified = modified;
        pk::PostToMainThread([this, weak, modified] {
          if (weak.lock()) _onModifiedStateChanged(modified);
        });
      });
      // Edits mark the document changed below the event: Save follows each
      // change of the command stack too.
      subscriptions_ += document->SubscribeEvent_OnCommandsStackChanged([this, weak](unsigned, unsigned) {
        pk::PostToMainThread([this, weak] {
          if (weak.lock()) _onModifiedStateChanged(_readModified());
        });
      });
      bool modified = false;
      document->IsModified(&modified);
      state_->modified = modified;
    } catch (const ServiceObjectException&) {
      // A document that cannot say counts as changed: Save stays on.
      state_->modified = true;
    }
    SetIsEnabled(state_->modified);
  }
  void onDocumentClosed() override {
    _reset();
    SetIsEnabled(false);
  }

  // The parameter: null (the document's own path) or a const std::string*.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    // One save at a time: the document's tasks take one after the other,
    // and the running save's spinner holds the window.
    if (saving_) {
      pk::Application::Shared()->Beep();
      return {};
    }
    _isSave = true;
    std::wstring own;
    if (Ptr<BLDocument> document = _getDocumentPtr()) {
      const wchar_t* path = nullptr;
      try {
        document->GetFilePath(&path);
      } catch (const ServiceObjectException&) {
        path = nullptr;
      }
      if (path) own = path;
    }
    std::wstring destination = own;
    const auto* given = static_cast<const std::string*>(param);
    if (given) {
      // A name the wide path cannot carry would be saved somewhere else.
      if (!save_support::RoundTrips(*given)) {
        save_support::ReportFailure(*given, save_support::NotUtf8Reason());
        return {};
      }
      // A folder, a pipe or a device is never taken for the document: a
      // pipe without a reader would hold the save for good.
      std::error_code error;
      const fs::file_status status = fs::status(*given, error);
      if (!error && fs::exists(status) && !fs::is_regular_file(status)) {
        save_support::ReportFailure(*given, save_support::NotAFileReason());
        return {};
      }
      const std::wstring wide = conv::PathToWide(*given);
      if (wide != own) {
        _isSave = false;
        destination = wide;
      }
    }
    _dstFilePath = destination;
    bool started = false;
    try {
      started = _runSaveDocumentTask();
    } catch (const ServiceObjectException& e) {
      save_support::ReportFailure(Utf8(_dstFilePath), save_support::ReasonOf(e.GetCode(), e.GetMessage()));
      return {};
    }
    if (!started) return {};
    try {
      _runSnipperProgress();
    } catch (const ServiceObjectException&) {
      // No view: the save runs on without the spinner.
    }
    return {};
  }

 private:
  // Shared with the task's completion and the modified-state event, which
  // may outlive the command.
  struct State {
    std::atomic<bool> modified{false};
  };

  bool _runSaveDocumentTask() {
    Ptr<BLDocument> document = _getDocumentPtr();
    if (!document) return false;
    if (_isSave) {
      bool modified = false;
      document->IsModified(&modified);
      if (!modified) return false;
    }
    if (_dstFilePath.empty()) throw ServiceObjectException(kNotInitialized, L"Not initialized", "-[CommandSaveDocument _runSaveDocumentTask]", kSourceFile, __LINE__);
    SaveDocumentTaskParams params{document.get(), _dstFilePath.c_str(), nullptr, nullptr};
    _writeDocInfoIfNeed(document.get());
    std::weak_ptr<State> weak = state_;
    const std::string path = Utf8(_dstFilePath);
    auto handler = Ptr<CompletionHandler>::Attach(static_cast<CompletionHandler*>(
        SaveCompletion::CreateInstance([this, weak, path](Task* task) {
          const std::string failure = TaskFailure(task);
          pk::RunOnMainThread([this, weak, path, failure] {
            if (weak.lock()) _stopSnipperProgress(path, failure);
          });
        }).Detach()));
    saving_ = true;
    try {
      // The task copies the record before the call returns.
      document->ExecuteTaskAsyncWithCompletionHandler(kSaveDocumentTask, &params, handler.get(), nullptr);
    } catch (...) {
      saving_ = false;
      throw;
    }
    return true;
  }

  // Gathers what a save may stamp the document with, and writes none of it:
  // a step that fails abandons the save.
  void _writeDocInfoIfNeed(BLDocument* document) {
    bool modified = false;
    document->IsModified(&modified);
    if (!modified) return;
    _PDDocRec* handle = nullptr;
    document->GetPDDoc(&handle);
    if (!handle)
      throw ServiceObjectException(kNotInitialized, L"Not initialized", "-[CommandSaveDocument _writeDocInfoIfNeed:]",
                                   kSourceFile, __LINE__);
    PDDocInfo info{};
    document->GetInfo(&info);
    const wchar_t* product = BrandProxy::Raw::GetProductName();
    if (!product)
      throw ServiceObjectException(kNotInitialized, L"Not initialized", "-[CommandSaveDocument _writeDocInfoIfNeed:]",
                                   kSourceFile, __LINE__);
    if (UserSupport::GetCurrentUserNameW().empty())
      throw ServiceObjectException(kNotInitialized, L"Not initialized", "-[CommandSaveDocument _writeDocInfoIfNeed:]",
                                   kSourceFile, __LINE__);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    [[maybe_unused]] const long offsetFromUtc = local.tm_gmtoff;
  }

  void _runSnipperProgress() {
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    pk::View* view = controller ? static_cast<pk::View*>(controller->getPDFDocumentView()) : nullptr;
    if (!view) {
      saving_ = false;
      throw ServiceObjectException(kNotInitialized, L"Not initialized", "-[CommandSaveDocument _runSnipperProgress]",
                                   kSourceFile, __LINE__);
    }
    // The centre of the document area, in the window's coordinates.
    pk::View* area = view->Superview() ? view->Superview() : view;
    const pk::Rect frame = area->Frame();
    pk::Point point{frame.origin.x + frame.size.width * kHalf, frame.origin.y + frame.size.height * kHalf};
    if (pk::View* outer = area->Superview()) point = outer->ConvertPointToView(point, nullptr);
    // The task may have finished already: its stop is then waiting on the
    // main queue, and the spinner ends as soon as its session runs.
    if (!saving_) return;
    if (!_spinningProgress) _spinningProgress = SpinningProgress::Create();
    const ui::Ref<SpinningProgress> spinner = _spinningProgress;
    spinner->RunModalForWindow(view->GetWindow(), view, point);
  }

  void _stopSnipperProgress(const std::string& path, const std::string& failure) {
    saving_ = false;
    if (_spinningProgress) {
      const ui::Ref<SpinningProgress> spinner = std::move(_spinningProgress);
      spinner->StopModal();
    }
    const bool modified = _readModified();
    state_->modified = modified;
    SetIsEnabled(modified);
    if (!failure.empty()) save_support::ReportFailure(path, failure);
  }

  bool _readModified() const {
    bool modified = state_->modified;
    if (Ptr<BLDocument> document = _getDocumentPtr()) {
      try {
        document->IsModified(&modified);
      } catch (const ServiceObjectException&) {
      }
    }
    return modified;
  }

  void _onModifiedStateChanged(bool modified) {
    state_->modified = modified;
    // A running save keeps the flag as it is until it has ended.
    if (!saving_) SetIsEnabled(modified);
  }

  void _reset() {
    if (_spinningProgress) {
      const ui::Ref<SpinningProgress> spinner = std::move(_spinningProgress);
      spinner->StopModal();
    }
    subscriptions_.Cleanup();
    _isSave = true;
  }

  ui::Ref<SpinningProgress> _spinningProgress;
  std::wstring _dstFilePath;
  SOEvent::Subscriptions subscriptions_;
  bool _isSave = true;
  bool saving_ = false;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A save command that is enabled while its window holds a document, and
// tells its menu item and button at once when that changes.
class SaveWithDocumentCommand : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;
  void Initialize() override {
    CommandBaseRespondToController::Initialize();
    SetIsDominating(true);
  }
  void SetIsEnabled(bool enabled) override {
    CommandBaseRespondToController::SetIsEnabled(enabled);
    NotifySubscribersOnStateChange(nullptr);
  }
  void onDocumentOpened(const SODetails::ServiceObjectWeakReference*) override { SetIsEnabled(true); }
  void onDocumentClosed() override { SetIsEnabled(false); }
  void OnCommandExecutingFinished(CommandMac*) override {}
};

class CommandSaveAsDocument : public SaveWithDocumentCommand {
 public:
  using SaveWithDocumentCommand::SaveWithDocumentCommand;

  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    CommandManagerMac* manager = GetParentCommandManager();
    if (manager) manager->ExecuteCommandByClassName(kResetPopUps, nullptr);
    Ptr<BLDocument> document = _getDocumentPtr();
    const wchar_t* own = nullptr;
    if (document) {
      try {
        document->GetFilePath(&own);
      } catch (const ServiceObjectException&) {
        own = nullptr;
      }
    }
    if (!own || !*own) return {};
    const std::filesystem::path path = conv::WideToPath(own);
    auto panel = pk::SavePanel::Create();
    panel->SetCanCreateDirectories(true);
    panel->SetAllowedFileTypes({"pdf"});
    panel->SetDirectory(path.parent_path().string());
    panel->SetNameFieldStringValue(path.filename().string());
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    pk::Window* window = controller && controller->getPDFDocumentView() ? controller->getPDFDocumentView()->GetWindow()
                                                                        : nullptr;
    const ui::Ref<CommandSaveAsDocument> hold(this);
    const ui::Ref<pk::SavePanel> keep = panel;
    if (window && !window->IsClosed()) {
      panel->BeginSheetModalForWindow(window, [hold, keep](int answer) {
        if (answer == pk::kFileHandlingPanelOKButton) hold->_executeOnSaveOk(keep.get());
      });
    } else if (panel->RunModal() == pk::kFileHandlingPanelOKButton) {
      _executeOnSaveOk(panel.get());
    }
    return {};
  }

 private:
  void _executeOnSaveOk(pk::SavePanel* panel) {
    const std::string chosen = panel->Path();
    if (chosen.empty()) return;
    if (CommandManagerMac* manager = GetParentCommandManager()) {
      std::string path = chosen;
      manager->ExecuteCommandByClassName(kSaveDocumentCommand, &path);
    }
  }
};

class CommandSaveDocumentSheet : public CommandBaseRespondToController, public save_support::SavePromptAnswer {
 public:
  bool LastAnswerWasSave() const override { return lastWasSave_; }
  using CommandBaseRespondToController::CommandBaseRespondToController;
  void Initialize() override {
    CommandBaseRespondToController::Initialize();
    _saveDialogResult = kNoPrompt;
  }
  void OnCommandExecutingFinished(CommandMac*) override {}

  // True when the caller may go on, false when the user cancelled; null
  // without a document or a localizer.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    if (!controller || !controller->isDocumentLoaded()) return {};
    if (!GetUiLocalizer()) return {};
    try {
      _clearSelection();
    } catch (const ServiceObjectException&) {
    }
    lastWasSave_ = false;
    if (!controller->isDocumentModified()) return Answer(true);
    _saveDialogResult = _showSaveSheet();
    // Only the two buttons that say so let the caller go on: a prompt that
    // was aborted keeps the document as Cancel does.
    bool goOn = false;
    if (_saveDialogResult == pk::kAlertFirstButtonReturn) {
      lastWasSave_ = true;
      _runSaveCmd();
      goOn = true;
    } else if (_saveDialogResult == pk::kAlertThirdButtonReturn) {
      goOn = true;
    }
    _saveDialogResult = kNoPrompt;
    return Answer(goOn);
  }

 private:
  int _showSaveSheet() {
    auto alert = pk::Alert::Create();
    alert->SetAlertStyle(pk::AlertStyle::Informational);
    alert->SetWindowTitle(ProductWindowTitle());
    alert->SetMessageText(LocalizedText("SaveSheetMessageText"));
    alert->AddButtonWithTitle(LocalizedText("SaveSheetButtonSaveCaption"));
    alert->AddButtonWithTitle(LocalizedText("SaveSheetButtonCancelCaption"));
    alert->AddButtonWithTitle(LocalizedText("SaveSheetButtonDoNotSaveCaption"));
    return alert->RunModal();
  }
  // Returns once the save has ended.
  void _runSaveCmd() {
    if (CommandManagerMac* manager = GetParentCommandManager())
      manager->ExecuteCommandByClassName(kSaveDocumentCommand, nullptr);
  }

  int _saveDialogResult = kNoPrompt;
  bool lastWasSave_ = false;
};

// File > Save Reduced Size…: a quality level from a pop-up, then the
// destination from the save panel; the document is written there by the
// "SaveDocument" task with the optimized-save settings of that level.
class CommandSaveReducedSize : public SaveWithDocumentCommand {
 public:
  using SaveWithDocumentCommand::SaveWithDocumentCommand;

  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    Ptr<BLDocument> document = _getDocumentPtr();
    if (!document) return {};
    const int level = _askQuality();
    if (level < 0) return {};
    const wchar_t* own = nullptr;
    try {
      document->GetFilePath(&own);
    } catch (const ServiceObjectException&) {
      own = nullptr;
    }
    auto panel = pk::SavePanel::Create();
    panel->SetCanCreateDirectories(true);
    panel->SetAllowedFileTypes({"pdf"});
    if (own && *own) {
      const std::filesystem::path path = conv::WideToPath(own);
      panel->SetDirectory(path.parent_path().string());
      panel->SetNameFieldStringValue(path.stem().string() + "-reduced.pdf");
    }
    if (panel->RunModal() != pk::kFileHandlingPanelOKButton || panel->Path().empty()) return {};
    _save(document, panel->Path(), static_cast<PDOptSaveQuality>(level));
    return {};
  }

 private:
  static constexpr int kLevels = 5;

  // The chosen level, -1 after Cancel.
  int _askQuality() {
    auto alert = pk::Alert::Create();
    alert->SetAlertStyle(pk::AlertStyle::Informational);
    alert->SetWindowTitle(ProductWindowTitle());
    alert->SetMessageText(LocalizedText("ReducedSizeMessageText"));
    alert->SetInformativeText(LocalizedText("ReducedSizeInformativeText"));
    auto popUp = ui::Ref<pk::PopUpButton>::Adopt(new pk::PopUpButton(pk::Rect{{0, 0}, {kPopUpWidth, kPopUpHeight}}));
    for (int level = 0; level < kLevels; ++level)
      popUp->AddItemWithTitle(LocalizedText("ReducedSizeQuality" + std::to_string(level)));
    popUp->SetAccessibilityLabel(LocalizedText("ReducedSizeQualityLabel"));
    alert->SetAccessoryView(popUp.get());
    alert->AddButtonWithTitle(LocalizedText("ReducedSizeSaveButtonCaption"));
    alert->AddButtonWithTitle(LocalizedText("ReducedSizeCancelButtonCaption"));
    if (alert->RunModal() != pk::kAlertFirstButtonReturn) return -1;
    const int chosen = popUp->IndexOfSelectedItem();
    return chosen >= 0 && chosen < kLevels ? chosen : -1;
  }

  static void _save(const Ptr<BLDocument>& document, const std::string& path, PDOptSaveQuality level) {
    if (!save_support::RoundTrips(path)) {
      save_support::ReportFailure(path, save_support::NotUtf8Reason());
      return;
    }
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!error && fs::exists(status) && !fs::is_regular_file(status)) {
      save_support::ReportFailure(path, save_support::NotAFileReason());
      return;
    }
    PDOptSaveSettings settings{0, 0, 0};
    try {
      const auto service = SP::GetServiceAs<EditLogicService>("EditLogicService");
      if (!service) {
        save_support::ReportFailure(path, save_support::NoReason());
        return;
      }
      BLOptimizedSaveSettingsManager* raw = nullptr;
      service->GetOptimizedSaveSettingsManager(&raw);
      const auto manager = Ptr<BLOptimizedSaveSettingsManager>::Attach(raw);
      if (!manager) {
        save_support::ReportFailure(path, save_support::NoReason());
        return;
      }
      manager->SetByQuality(level);
      manager->GetData(&settings);
      const std::wstring wide = conv::PathToWide(path);
      SaveDocumentTaskParams params{document.get(), wide.c_str(), nullptr, &settings};
      auto handler = Ptr<CompletionHandler>::Attach(static_cast<CompletionHandler*>(
          SaveCompletion::CreateInstance([path](Task* task) {
            const std::string failure = TaskFailure(task);
            if (!failure.empty())
              pk::RunOnMainThread([path, failure] { save_support::ReportFailure(path, failure); });
          }).Detach()));
      // The task copies the record before the call returns.
      document->ExecuteTaskAsyncWithCompletionHandler(kSaveDocumentTask, &params, handler.get(), nullptr);
    } catch (const ServiceObjectException& e) {
      save_support::ReportFailure(path, save_support::ReasonOf(e.GetCode(), e.GetMessage()));
    }
  }

  static constexpr double kPopUpWidth = 420;
  static constexpr double kPopUpHeight = 26;
};

ORLO_COMMAND_CLASS(CommandSaveDocument, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandSaveAsDocument, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandSaveDocumentSheet, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandSaveReducedSize, CommandBaseRespondToController);

}  // namespace

}  // namespace UI
