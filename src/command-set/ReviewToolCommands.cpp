// The Insert menu's review tools: each item makes its tool the active tool
// of the window's document view. A tool that no module has registered is
// refused by the view; the item then does nothing and the refusal is logged.
// The shape items start the shape tool with their kind; the form-field items
// start the creation tool of their kind, each pick a new activation.
#include <string>

#include "ViewMath.h"
#include "bl/AnnotService.h"
#include "bl/FormFieldTools.h"
#include "logger/Logger.h"
#include "support-proxy/atom_of.h"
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
      // The view keeps a tool that is already active, so a tool started
      // again with other data (another shape) starts from the hand.
      if (RestartsFromHand()) {
        unsigned active = 0;
        view->GetActiveTool(&active);
        if (active == SL::AtomOf(ToolName())) view->SetActiveTool(SL::AtomOf("Hand"), nullptr);
      }
      view->SetActiveTool(SL::AtomOf(ToolName()), ToolData());
    } catch (const ServiceObjectException& e) {
      ORLO_LOG(1) << L"The tool " << ToolName() << L" was refused, code: " << e.GetCode();
    }
    return {};
  }

 protected:
  virtual const char* ToolName() const { return ""; }
  virtual void* ToolData() { return nullptr; }
  virtual bool RestartsFromHand() const { return false; }
};

class CommandAddNoteAnnot : public CommandSetReviewTool {
 public:
  using CommandSetReviewTool::CommandSetReviewTool;

 protected:
  const char* ToolName() const override { return "AddTextAnnot"; }
};

// Insert > Stamp's items: the tool is started with the chosen stamp of the
// stamp library, whose identifier the item hands over.
class CommandAddStampAnnot : public CommandSetReviewTool {
 public:
  using CommandSetReviewTool::CommandSetReviewTool;

  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    if (!param) return {};
    stamp_ = *static_cast<const uint32_t*>(param);
    return CommandSetReviewTool::ExecuteCommandWithParam(param);
  }

 protected:
  const char* ToolName() const override { return "AddStampAnnot"; }
  void* ToolData() override { return &stamp_; }
  // Another stamp chosen while the tool is active starts it anew.
  bool RestartsFromHand() const override { return true; }

 private:
  uint32_t stamp_ = kBLNoStampId;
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

// One item per shape kind; the tool is started with the kind's atom.
class CommandAddShapeAnnot : public CommandSetReviewTool {
 public:
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls = new ui::Class("CommandAddShapeAnnot", CommandSetReviewTool::BaseClass(), {});
    return cls;
  }
  using CommandSetReviewTool::CommandSetReviewTool;

 protected:
  const char* ToolName() const override { return "AddShapeAnnot"; }
  void* ToolData() override {
    kind_ = SL::AtomOf(Kind());
    return &kind_;
  }
  bool RestartsFromHand() const override { return true; }
  virtual const char* Kind() const = 0;

 private:
  uint32_t kind_ = 0;
};

#define ORLO_SHAPE_COMMAND(Name)                                           \
  class CommandAddShape##Name : public CommandAddShapeAnnot {              \
   public:                                                                 \
    using CommandAddShapeAnnot::CommandAddShapeAnnot;                      \
                                                                           \
   protected:                                                              \
    const char* Kind() const override { return #Name; }                    \
  };                                                                       \
  ORLO_COMMAND_CLASS(CommandAddShape##Name, CommandAddShapeAnnot)

ORLO_SHAPE_COMMAND(Square);
ORLO_SHAPE_COMMAND(Circle);
ORLO_SHAPE_COMMAND(IsoscelesTriangle);
ORLO_SHAPE_COMMAND(BlockArrow);
ORLO_SHAPE_COMMAND(Brace);
ORLO_SHAPE_COMMAND(Multiply);
ORLO_SHAPE_COMMAND(Explosion);
ORLO_SHAPE_COMMAND(Star);
ORLO_SHAPE_COMMAND(Line);
ORLO_SHAPE_COMMAND(Arrow);
ORLO_SHAPE_COMMAND(DoubleArrow);

#undef ORLO_SHAPE_COMMAND

// No Part gives the e-mail and submit buttons a dialog: the e-mail button
// starts with five empty values, the submit button with an empty address.
class CommandAddFormField : public CommandSetReviewTool {
 public:
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls = new ui::Class("CommandAddFormField", CommandSetReviewTool::BaseClass(), {});
    return cls;
  }
  using CommandSetReviewTool::CommandSetReviewTool;

 protected:
  // A radio group picked again starts a new group.
  bool RestartsFromHand() const override { return true; }
};

#define ORLO_FORM_FIELD_COMMAND(Name, Tool, Data)                         \
  class CommandAddFormField##Name : public CommandAddFormField {          \
   public:                                                                \
    using CommandAddFormField::CommandAddFormField;                       \
                                                                          \
   protected:                                                             \
    const char* ToolName() const override { return Tool; }                \
    void* ToolData() override { return Data; }                            \
  };                                                                      \
  ORLO_COMMAND_CLASS(CommandAddFormField##Name, CommandAddFormField)

EmailButtonCreateParams g_NoMailValues;
std::wstring g_NoSubmitAddress;

ORLO_FORM_FIELD_COMMAND(TextField, "TextFieldCreate", nullptr);
ORLO_FORM_FIELD_COMMAND(CheckBox, "CheckBoxCreate", nullptr);
ORLO_FORM_FIELD_COMMAND(RadioButton, "RadioGroupCreate", nullptr);
ORLO_FORM_FIELD_COMMAND(ComboBox, "ComboBoxCreate", nullptr);
ORLO_FORM_FIELD_COMMAND(ListBox, "ListBoxCreate", nullptr);
ORLO_FORM_FIELD_COMMAND(PushButton, "PushButtonCreate", nullptr);
ORLO_FORM_FIELD_COMMAND(PrintButton, "PrintButtonCreate", nullptr);
ORLO_FORM_FIELD_COMMAND(EmailButton, "EmailButtonCreate", &g_NoMailValues);
ORLO_FORM_FIELD_COMMAND(SubmitButton, "SubmitButtonCreate", g_NoSubmitAddress.data());

#undef ORLO_FORM_FIELD_COMMAND

ORLO_COMMAND_CLASS(CommandAddNoteAnnot, CommandSetReviewTool);
ORLO_COMMAND_CLASS(CommandAddPencilAnnot, CommandSetReviewTool);
ORLO_COMMAND_CLASS(CommandAddStampAnnot, CommandSetReviewTool);

}  // namespace

}  // namespace UI
