// The commands of the page-object menus: Delete hands the view's tool its
// "Delete", and the two stacking commands move the selected page object to
// the front or the back of its page as one undoable document command.
// Each is enabled while a page object is selected.
#include "ZUVI/Wrappers.h"
#include "bl/BLInputService.h"
#include "bl/BLTextSelection.h"
#include "bl/PageElementCommands.h"
#include "bl/detail/InsertLogicService.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "ui-command-base/CommandBase.h"

namespace UI {

namespace {

// The selection type that IsEnabled accepts as a selected page object.
const uint32_t kTransformAtom = SL::AtomOf("Transform");
const uint32_t kDeleteAtom = SL::AtomOf("Delete");
const uint32_t kToFrontAtom = SL::AtomOf("ToFrontElement");
const uint32_t kToBackAtom = SL::AtomOf("ToBackElement");

class CommandPageObjectBase : public CommandBaseRespondToController {
 public:
  // Built on the first call and kept for the life of the process. Calling the parent's BaseClass
  // inside the initializer makes sure the parent's description exists first.
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls =
        new ui::Class("CommandPageObjectBase", CommandBaseRespondToController::BaseClass(), {});
    return cls;
  }
  using CommandBaseRespondToController::CommandBaseRespondToController;

  // Worked out afresh on each call from the controller and the current selection, so there is no
  // stored flag to keep in step. Without a controller, a loaded document or a selection, or with a
  // selection of another type, the answer is false.
  bool IsEnabled() const override {
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    if (!controller || !controller->isDocumentLoaded()) return false;
    const auto selection = _getSelection();
    unsigned type = 0;
    if (selection) selection->GetType(&type);
    return selection && type == kTransformAtom;
  }
  // The selection passed in is ignored: subscribers are only told to ask again, and IsEnabled then
  // reads the current selection itself.
  void onSelectionChanged(const SODetails::BasicServiceObjectPtr<BLSelection>&) override {
    NotifySubscribersOnStateChange(nullptr);
  }
};

class CommandBlInputDelete : public CommandPageObjectBase {
 public:
  using CommandPageObjectBase::CommandPageObjectBase;
  // Changes nothing in the document directly: it sends a command event carrying the Delete atom,
  // as the Cut and Copy commands do with theirs. Without a controller nothing is sent.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    const BLInputEvent event{kBLInputCommand, kDeleteAtom, 0, 0, 0};
    if (PDFDocumentViewController* controller = pdfViewControllerProtocol()) controller->dispatchEvent(event);
    return {};
  }
};

class CommandObjectOrderBase : public CommandPageObjectBase {
 public:
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls = new ui::Class("CommandObjectOrderBase", CommandPageObjectBase::BaseClass(), {});
    return cls;
  }
  using CommandPageObjectBase::CommandPageObjectBase;
  // The atom of the document command that Do runs, and the only point in which the two stacking
  // commands differ.
  virtual uint32_t orderCommand() const = 0;
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    const auto document = _getDocumentPtr();
    const auto selection = _getSelection();
    const auto service = SP::GetServiceAs<InsertLogicService>("InsertLogicService");
    if (!document || !selection || !service) return {};
    unsigned page = 0;
    // Stays null if the service fills in no element; the wrapper then tests false and the command
    // ends before Do is reached.
    _PDEElementRec* raw = nullptr;
    service->GetSelectedElement(selection.get(), &page, &raw);
    const ZUVI::_Detail::WrapperBase<_PDEElementRec*, ZUVI::_Detail::PDEElementTraits> element(raw, true);
    if (!element) return {};
    // The record carries plain pointers, so document and element have to stay in scope until Do
    // returns.
    ElementPositionParams record{document.get(), page, element.get()};
    document->Do(orderCommand(), &record, nullptr);
    return {};
  }
};

class CommandBringObjectToFront : public CommandObjectOrderBase {
 public:
  using CommandObjectOrderBase::CommandObjectOrderBase;
  uint32_t orderCommand() const override { return kToFrontAtom; }
};

class CommandSendObjectToBack : public CommandObjectOrderBase {
 public:
  using CommandObjectOrderBase::CommandObjectOrderBase;
  uint32_t orderCommand() const override { return kToBackAtom; }
};

ORLO_COMMAND_CLASS(CommandBlInputDelete, CommandPageObjectBase);
ORLO_COMMAND_CLASS(CommandBringObjectToFront, CommandObjectOrderBase);
ORLO_COMMAND_CLASS(CommandSendObjectToBack, CommandObjectOrderBase);

}  // namespace

}  // namespace UI
