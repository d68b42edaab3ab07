// The commands of the image and clipping-path menus: Crop Image enters the
// crop of the selected image, Edit Clipping Path and Done enter and leave
// clipping-path editing, and Delete Clipping Path hands the clip edit tool
// its "Delete".
#include "bl/BLInputService.h"
#include "bl/BLTextSelection.h"
#include "bl/detail/InsertLogicService.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "ui-command-base/CommandBase.h"

namespace UI {

namespace {

const uint32_t kTransformAtom = SL::AtomOf("Transform");
const uint32_t kClipCreateAtom = SL::AtomOf("ClipCreate");
const uint32_t kClipEditAtom = SL::AtomOf("ClipEdit");
const uint32_t kDeleteAtom = SL::AtomOf("Delete");

SODetails::BasicServiceObjectPtr<InsertLogicService> Inserting() {
  return SP::GetServiceAs<InsertLogicService>("InsertLogicService");
}

class CommandClipCropBase : public CommandBaseRespondToController {
 public:
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls =
        new ui::Class("CommandClipCropBase", CommandBaseRespondToController::BaseClass(), {});
    return cls;
  }
  using CommandBaseRespondToController::CommandBaseRespondToController;

  void onSelectionChanged(const SODetails::BasicServiceObjectPtr<BLSelection>&) override {
    NotifySubscribersOnStateChange(nullptr);
  }

 protected:
  // The name of the view's selection; 0 without a loaded document or a
  // selection.
  uint32_t SelectionType() const {
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    if (!controller || !controller->isDocumentLoaded()) return 0;
    const auto selection = _getSelection();
    unsigned type = 0;
    if (selection) selection->GetType(&type);
    return type;
  }
};

class CommandToggleImageCropMode : public CommandClipCropBase {
 public:
  using CommandClipCropBase::CommandClipCropBase;
  bool IsEnabled() const override {
    if (SelectionType() != kTransformAtom) return false;
    const auto service = Inserting();
    const auto selection = _getSelection();
    bool can = false;
    try {
      if (service && selection) service->CanEnterImageCropMode(selection.get(), &can);
    } catch (const ServiceObjectException&) {
      return false;
    }
    return can;
  }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    const auto view = _getDocumentViewPtr();
    const auto service = Inserting();
    if (!view || !service || !IsEnabled()) return {};
    // A refused mode change leaves the view as it was; a menu item has no
    // one to tell.
    try {
      service->ToggleImageCropMode(view.get());
    } catch (const ServiceObjectException&) {
    }
    return {};
  }
};

class CommandToggleClipEditMode : public CommandClipCropBase {
 public:
  using CommandClipCropBase::CommandClipCropBase;
  bool IsEnabled() const override {
    const uint32_t type = SelectionType();
    return type != 0 && (type == kTransformAtom || type == kClipCreateAtom || type == kClipEditAtom);
  }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    const auto view = _getDocumentViewPtr();
    const auto service = Inserting();
    if (!view || !service || !IsEnabled()) return {};
    try {
      service->ToggleClipEditMode(view.get());
    } catch (const ServiceObjectException&) {
    }
    return {};
  }
};

class CommandDeleteClippingPath : public CommandClipCropBase {
 public:
  using CommandClipCropBase::CommandClipCropBase;
  bool IsEnabled() const override { return SelectionType() == kClipEditAtom; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    const BLInputEvent event{kBLInputCommand, kDeleteAtom, 0, 0, 0};
    if (!IsEnabled()) return {};
    if (PDFDocumentViewController* controller = pdfViewControllerProtocol()) controller->dispatchEvent(event);
    return {};
  }
};

ORLO_COMMAND_CLASS(CommandToggleImageCropMode, CommandClipCropBase);
ORLO_COMMAND_CLASS(CommandToggleClipEditMode, CommandClipCropBase);
ORLO_COMMAND_CLASS(CommandDeleteClippingPath, CommandClipCropBase);

}  // namespace

}  // namespace UI
