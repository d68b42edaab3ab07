// Tools > Sign Document…: the signing sheet for the window's document; with
// a certificate chosen, the signature-creation tool on the window's view,
// which places the signature where the user clicks or drags. Cancel starts
// nothing.
#include "ViewMath.h"
#include "bl/SigningLogicService.h"
#include "logger/Logger.h"
#include "support-proxy/atom_of.h"
#include "ui-command-base/CommandBase.h"
#include "ui/LocalizedControls.h"
#include "ui/SignSheet.h"

namespace UI {

namespace {

class CommandSignDocument : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;

  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    if (!_getDocumentViewPtr() || SignSheet::IsRunning()) return {};
    const auto sheet = SignSheet::Create();
    if (!sheet) return {};
    const SignSheet::Choice choice = sheet->Run();
    if (!choice.certificate) return {};
    // The window may have gone while the sheet was up.
    const auto view = _getDocumentViewPtr();
    if (!view) return {};
    // The tool copies the record; the icon is left out.
    const SigningLogicParams params{choice.reason.c_str(), choice.certificate.get(), nullptr,
                                    static_cast<uint8_t>(choice.showNameAndDate ? 1 : 0)};
    try {
      view->SetActiveTool(SL::AtomOf("SignatureCreate"), const_cast<SigningLogicParams*>(&params));
    } catch (const ServiceObjectException& e) {
      ORLO_LOG(1) << L"The signature tool was refused, code: " << e.GetCode();
    }
    return {};
  }
};

ORLO_COMMAND_CLASS(CommandSignDocument, CommandBaseRespondToController);

}  // namespace

}  // namespace UI
