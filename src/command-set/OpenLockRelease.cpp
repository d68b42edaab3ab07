// The window locks every document it opens (lock kind 1) until the review
// panel, once the document view exists, releases that lock through its edit
// button; the annotation commands refuse to change a locked document. A
// window without the review panel module would keep its documents locked for
// good, so this per-window command releases the lock in the panel's place,
// and only while the panel's module is absent (its command classes are not
// registered).
#include "support-proxy/atom_of.h"
#include "ui-command-base/CommandBase.h"

extern "C" bool IsCommandClassRegistred(unsigned int atom);

namespace UI {

namespace {

constexpr unsigned kOpenLock = 1;

// Registered by the review panel module when it loads.
const uint32_t kReviewPanelCommandAtom = SL::AtomOf("CommandShowHideAnnotations");

class CommandReleaseOpenLock : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;

  void onDocumentOpened(const SODetails::ServiceObjectWeakReference* document) override {
    CommandBaseRespondToController::onDocumentOpened(document);
    released_ = false;
  }

  void OnDocumentViewCreated() override {
    CommandBaseRespondToController::OnDocumentViewCreated();
    if (released_ || IsCommandClassRegistred(kReviewPanelCommandAtom)) return;
    const auto document = _getDocumentPtr();
    if (!document) return;
    unsigned state = 0;
    document->GetLockedState(&state);
    if ((state & kOpenLock) == 0) return;
    document->UnlockDocument(kOpenLock);
    released_ = true;
  }

 private:
  bool released_ = false;
};

ORLO_COMMAND_CLASS(CommandReleaseOpenLock, CommandBaseRespondToController);

}  // namespace

}  // namespace UI
