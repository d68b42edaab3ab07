// Insert > Link: starts the link tool on the window's view. When the user
// has dragged a rectangle, a sheet asks for the web address; the link is
// made over the rectangle, without a border, and inserted as one undoable
// command. An empty or cancelled answer makes nothing.
#include <cctype>
#include <string>

#include "AppDialogs.h"
#include "ViewMath.h"
#include "ZUVI/Wrappers.h"
#include "bl/AnnotCommands.h"
#include "bl/LinkAnnotTool.h"
#include "logger/Logger.h"
#include "pk/Event.h"
#include "support-proxy/atom_of.h"
#include "ui-command-base/CommandBase.h"
#include "ui/LocalizedControls.h"

namespace UI {

namespace {

using ActionRef = ZUVI::_Detail::WrapperBase<_PDActionRec*, ZUVI::_Detail::PDActionTraits>;
using AnnotRef = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

constexpr int32_t kNothingMade = 1;
constexpr int32_t kMade = 0;
constexpr float kNoBorder = 0;

// A link opens what it names in whatever handles that scheme: only web
// and mail addresses are written, so that a link cannot run a program or
// open a local file.
bool IsWebAddress(const std::string& address) {
  for (const unsigned char c : address)
    if (c <= ' ' || c >= 0x7F) return false;
  std::string lower;
  for (const char c : address) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* scheme : {"http://", "https://", "mailto:"}) {
    const std::string s(scheme);
    if (lower.size() > s.size() && lower.compare(0, s.size(), s) == 0) return true;
  }
  return false;
}

int32_t MakeLink(WeakServiceObject*, BLDocument* document, uint32_t page, const SLRectF* rect) {
  if (!document || !rect) return kNothingMade;
  const std::u16string prompt = LocalizedText("LinkAddressPrompt"), start;
  const std::u16string answer = app_dialogs::AskText(&prompt, &start);
  if (answer.empty()) return kNothingMade;
  const std::string address = pk::UTF8(answer);
  if (!IsWebAddress(address)) {
    const std::u16string message = LocalizedText("LinkAddressInvalidMessage");
    app_dialogs::ShowMessage(&message);
    return kNothingMade;
  }
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  const _PDActionURIData uri{address.c_str(), static_cast<uint32_t>(address.size())};
  _PDActionRec* rawAction = nullptr;
  if (ZUVI_DOC(PDActionCreate)(doc, SL::AtomOf("URI"), &rawAction, &uri) != PDResultOK) return kNothingMade;
  const ActionRef action(rawAction, true);
  PDLinkAnnotCreateParams params{};
  params.rect = *rect;
  params.action = action.get();
  params.borderWidth = kNoBorder;
  _PDAnnotRec* rawAnnot = nullptr;
  if (ZUVI_DOC(PDAnnotCreate)(doc, SL::AtomOf("Link"), &params, &rawAnnot) != PDResultOK) return kNothingMade;
  const AnnotRef annot(rawAnnot, true);
  AnnotCommandParams record{document, page, annot.get()};
  try {
    document->Do(SL::AtomOf("Annot_Insert"), &record, nullptr);
  } catch (const ServiceObjectException& e) {
    ORLO_LOG(1) << L"The link was not inserted, code: " << e.GetCode();
    return kNothingMade;
  }
  return kMade;
}

class CommandAddLinkAnnot : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;

  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    const auto view = _getDocumentViewPtr();
    const auto document = _getDocumentPtr();
    if (!view || !document) return {};
    // Links are made for the document: the tool stops making them once it
    // is gone.
    const SODetails::ServiceObjectWeakReference owner(static_cast<ServiceObject*>(document.get()));
    AddLinkAnnotInitData data{owner.get(), &MakeLink};
    try {
      view->SetActiveTool(SL::AtomOf("AddLinkAnnot"), &data);
    } catch (const ServiceObjectException& e) {
      ORLO_LOG(1) << L"The link tool was refused, code: " << e.GetCode();
    }
    return {};
  }
};

ORLO_COMMAND_CLASS(CommandAddLinkAnnot, CommandBaseRespondToController);

}  // namespace

}  // namespace UI
