// A main window's full-screen command.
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

ORLO_COMMAND_CLASS(CommandSetFullScreenDocumentView, CommandBaseRespondToController);

}  // namespace

}  // namespace UI
