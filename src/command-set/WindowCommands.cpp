// A main window's commands until their own modules come: full screen,
// closing (only an unmodified document closes until the window can ask
// about saving), and the two save commands' enabled flags.
#include <cstdio>

#include "pk/Responder.h"
#include "pk/Value.h"
#include "pk/Window.h"
#include "ui-command-base/CommandBase.h"

namespace UI {

namespace {

constexpr const char* kToggleFullScreenAction = "toggleFullScreen:";
constexpr double kYes = 1;
constexpr double kNo = 0;

ui::Ref<ui::Object> Answer(double value) { return ui::Ref<ui::Object>(pk::Value::WithNumber(value).get()); }

pk::Window* WindowOf(PDFDocumentViewController* controller) {
  PDFDocumentScrollView* view = controller ? controller->getPDFDocumentView() : nullptr;
  return view ? view->GetWindow() : nullptr;
}

// Answers yes once the window toggled full screen.
class CommandSetFullScreenDocumentView : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;
  void Initialize() override {
    CommandBaseRespondToController::Initialize();
    SetIsEnabled(true);
  }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    pk::Window* window = WindowOf(pdfViewControllerProtocol());
    if (!window || window->IsClosed()) return Answer(kNo);
    // The main window keeps its toolbar state across the change.
    if (!window->TryToPerform(ui::Selector(kToggleFullScreenAction), nullptr)) window->ToggleFullScreen();
    return Answer(kYes);
  }
};

// Save and save-as: only their enabled flags until the save commands come.
class SaveStandIn : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;
  void Initialize() override {
    CommandBaseRespondToController::Initialize();
    SetIsEnabled(true);
  }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override { return Answer(kNo); }
};
class CommandSaveDocument : public SaveStandIn {
 public:
  using SaveStandIn::SaveStandIn;
};
class CommandSaveAsDocument : public SaveStandIn {
 public:
  using SaveStandIn::SaveStandIn;
};

// The parameter: null, or a pk::Value whose non-zero number quits the
// application once the document closed. Answers yes when it closed.
class CommandPrepareAndTryToCloseDocument : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;
  void Initialize() override {
    CommandBaseRespondToController::Initialize();
    SetIsEnabled(true);
  }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    if (controller && controller->isDocumentLoaded()) {
      bool modified = false;
      if (auto document = controller->getDocumentWeak()) {
        try {
          document->IsModified(&modified);
        } catch (const ServiceObjectException&) {
          modified = true;
        }
      }
      if (modified) {
        // Closing now would lose the edits, and the window cannot ask
        // about saving yet: it stays open.
        std::fprintf(stderr, "OrloPDF: the document has unsaved changes; its window stays open\n");
        return Answer(kNo);
      }
      controller->closeDocumentSync();
    }
    const auto* flag = dynamic_cast<const pk::Value*>(static_cast<ui::Object*>(param));
    if (flag && flag->NumberValue() != 0) pk::Application::Shared()->Terminate();
    return Answer(kYes);
  }
};

ORLO_COMMAND_CLASS(CommandSetFullScreenDocumentView, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandSaveDocument, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandSaveAsDocument, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandPrepareAndTryToCloseDocument, CommandBaseRespondToController);

}  // namespace

}  // namespace UI
