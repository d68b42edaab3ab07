// Turning the view of every page a quarter turn either way, and the rulers'
// toggle. Neither changes the document: both act on the window's document
// view only.
#include "support-proxy/atoms.h"
#include "ui-command-base/CommandBase.h"

namespace UI {

namespace {

constexpr unsigned kFullTurn = 360;
constexpr unsigned kNoTurn = 0;
constexpr unsigned kLeftTurn = 270;
constexpr unsigned kRightTurn = 90;

class CommandRotateViewBase : public CommandBaseRespondToController {
 public:
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls =
        new ui::Class("CommandRotateViewBase", CommandBaseRespondToController::BaseClass(), {});
    return cls;
  }
  using CommandBaseRespondToController::CommandBaseRespondToController;

  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    auto view = _getDocumentViewPtr();
    if (!view) return {};
    _resetPopupWindow();
    PDRotate rotation = 0;
    view->GetPagesRotation(&rotation);
    // A view that ever answered a value off the quarter turns still lands
    // on one of the four.
    const unsigned current = unsigned(((rotation % PDRotate(kFullTurn)) + PDRotate(kFullTurn)) % PDRotate(kFullTurn));
    view->SetPagesRotation(PDRotate((current + _rotationAngle()) % kFullTurn));
    return {};
  }

 protected:
  virtual unsigned _rotationAngle() const { return kNoTurn; }

 private:
  // A pop-up such as a note editor may hold the keyboard: the document
  // window takes it back so that the next key reaches the turned view.
  void _resetPopupWindow() {
    static const uint32_t resetPopUps = [] {
      uint32_t atom = 0;
      SLGetAtomFromString("CommandResetPopUps", &atom);
      return atom;
    }();
    if (CommandManagerMac* manager = GetParentCommandManager())
      manager->ExecuteCommandByClassName(resetPopUps, nullptr);
  }
};

class CommandRotateViewLeft : public CommandRotateViewBase {
 public:
  using CommandRotateViewBase::CommandRotateViewBase;

 protected:
  unsigned _rotationAngle() const override { return kLeftTurn; }
};

class CommandRotateViewRight : public CommandRotateViewBase {
 public:
  using CommandRotateViewBase::CommandRotateViewBase;

 protected:
  unsigned _rotationAngle() const override { return kRightTurn; }
};

// The check mark is taken from the view once per document; a run always
// toggles the view's own state, so rulers switched elsewhere are not
// switched on twice.
class CommandShowHideRuler : public CommandOnOffBaseMac {
 public:
  using CommandOnOffBaseMac::CommandOnOffBaseMac;

  bool IsDominating() const override { return false; }

  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    auto view = _getDocumentViewPtr();
    if (!view) return {};
    SetIsOnState(!_isRulersEnabled());
    view->SetRulersEnabled(IsOnState());
    return {};
  }

  void OnDocumentViewCreated() override {
    _synchronizeState();
    CommandOnOffBaseMac::OnDocumentViewCreated();
  }

  void onDocumentClosed() override {
    CommandOnOffBaseMac::onDocumentClosed();
    SetIsOnState(false);
    _isSynchronizedWithDocumentViewRulersEnabledState = false;
    SetIsEnabled(false);
    NotifySubscribersOnStateChange(nullptr);
  }

 protected:
  void CopyInto(CommandBaseMac& copy) const override {
    CommandOnOffBaseMac::CopyInto(copy);
    if (auto* c = dynamic_cast<CommandShowHideRuler*>(&copy))
      c->_isSynchronizedWithDocumentViewRulersEnabledState = _isSynchronizedWithDocumentViewRulersEnabledState;
  }

 private:
  bool _isRulersEnabled() const {
    auto view = _getDocumentViewPtr();
    bool on = false;
    if (view) view->IsRulersEnabled(&on);
    return on;
  }

  void _synchronizeState() {
    if (_isSynchronizedWithDocumentViewRulersEnabledState) return;
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    if (!controller || !controller->isDocumentLoaded()) return;
    SetIsOnState(_isRulersEnabled());
    _isSynchronizedWithDocumentViewRulersEnabledState = true;
  }

  bool _isSynchronizedWithDocumentViewRulersEnabledState = false;
};

ORLO_COMMAND_CLASS(CommandRotateViewLeft, CommandRotateViewBase);
ORLO_COMMAND_CLASS(CommandRotateViewRight, CommandRotateViewBase);
ORLO_COMMAND_CLASS(CommandShowHideRuler, CommandOnOffBaseMac);

}  // namespace

}  // namespace UI
