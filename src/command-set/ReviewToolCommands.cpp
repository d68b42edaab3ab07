// The Insert menu's review tools: each item makes its tool the active tool
// of the window's document view. A tool that no module has registered is
// refused by the view; the item then does nothing and the refusal is logged.
#include "ViewMath.h"
#include "logger/Logger.h"
#include "ui-command-base/CommandBase.h"

namespace UI {

namespace {

// The pencil's pen: opaque red.
constexpr uint32_t kPencilColour = 0xFFFF0000u;

class CommandSetReviewTool : public CommandBaseRespondToController {
 public:
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls =
        new ui::Class("CommandSetReviewTool", CommandBaseRespondToController::BaseClass(), {});
    return cls;
  }
  using CommandBaseRespondToController::CommandBaseRespondToController;

  // Enabled while a document is open, as the base sets it.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    const auto view = _getDocumentViewPtr();
    if (!view) return {};
    try {
      view->SetActiveTool(LayoutAtom(ToolName()), ToolData());
    } catch (const ServiceObjectException& e) {
      ORLO_LOG(1) << L"The tool " << ToolName() << L" was refused, code: " << e.GetCode();
    }
    return {};
  }

 protected:
  virtual const char* ToolName() const { return ""; }
  virtual void* ToolData() { return nullptr; }
};

class CommandAddNoteAnnot : public CommandSetReviewTool {
 public:
  using CommandSetReviewTool::CommandSetReviewTool;

 protected:
  const char* ToolName() const override { return "AddTextAnnot"; }
};

class CommandAddPencilAnnot : public CommandSetReviewTool {
 public:
  using CommandSetReviewTool::CommandSetReviewTool;

 protected:
  const char* ToolName() const override { return "AddPencilAnnot"; }
  // The tool copies the colour when it starts.
  void* ToolData() override { return &colour_; }

 private:
  uint32_t colour_ = kPencilColour;
};

ORLO_COMMAND_CLASS(CommandAddNoteAnnot, CommandSetReviewTool);
ORLO_COMMAND_CLASS(CommandAddPencilAnnot, CommandSetReviewTool);

}  // namespace

}  // namespace UI
