// The page-layout commands (single, continuous, facing, facing continuous)
// and the page-fit commands (actual size, no fit, fit page, fit width): on
// while their layout or fit is the window's.
#include "ViewMath.h"
#include "support-proxy/atom_of.h"
#include "ui-command-base/CommandBase.h"

namespace UI {

namespace {

// These numbers go to the controller's setPageViewType and are compared with its pageViewType and
// with the type in OnZoomChanged, so they must stay equal to the values the controller uses.
constexpr int kNoFit = 0;
constexpr int kFitPage = 1;
constexpr int kFitWidth = 2;
constexpr long kActualPercent = 100;

// Each generated class differs only in the layout atom it returns from _id. The static sits inside
// the method, so each class looks its own name up once, on the first call.
#define LAYOUT_COMMAND(Type, layoutName)                          \
  class Type : public CommandSetDocumentView {                    \
   public:                                                        \
    using CommandSetDocumentView::CommandSetDocumentView;         \
    uint32_t _id() const override {                               \
      static const uint32_t atom = SL::AtomOf(layoutName);        \
      return atom;                                                \
    }                                                             \
    void OnCommandExecutingFinished(CommandMac* finished) override { \
      CommandSetDocumentView::OnCommandExecutingFinished(finished); \
    }                                                             \
  };

LAYOUT_COMMAND(CommandSetSingleDocumentView, "Single")
LAYOUT_COMMAND(CommandSetContinuousDocumentView, "Continuous")
LAYOUT_COMMAND(CommandSetFacingDocumentView, "Facing")
LAYOUT_COMMAND(CommandSetFacingContinuousDocumentView, "FacingContinuous")

class CommandSetPageView : public CommandOnOffBaseMac {
 public:
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls = new ui::Class("CommandSetPageView", CommandOnOffBaseMac::BaseClass(), {});
    return cls;
  }
  using CommandOnOffBaseMac::CommandOnOffBaseMac;

  void Initialize() override {
    CommandOnOffBaseMac::Initialize();
    // Starts disabled; OnLayoutChanged enables it once a layout other than page-flip is reported.
    SetIsEnabled(false);
  }
  bool IsDominating() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    if (PDFDocumentViewController* controller = pdfViewControllerProtocol())
      controller->setPageViewType(pdfDocumentPageView_);
    // Set directly, without telling subscribers: they hear of it when OnCommandExecutingFinished
    // gets this same command. The state goes on even when there is no controller to take the fit.
    SetIsOnState(true);
    return {};
  }
  void _setPdfDocumentPageView(int type) { pdfDocumentPageView_ = type; }
  // After its own run the command only announces the state it already set. After another command's
  // run it reads the controller again: a fit-width command (2) that was on goes off once the
  // controller reports fit page (1). No controller counts as off.
  void OnCommandExecutingFinished(CommandMac* finished) override {
    if (finished == this) {
      NotifySubscribersOnStateChange(nullptr);
      return;
    }
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    SetOn(controller && pdfDocumentPageView_ == controller->pageViewType());
  }
  void OnLayoutChanged(uint32_t layout) override { SetIsEnabled(layout != PageFlipLayout()); }
  // Only the fit type decides here; the zoom factor is ignored.
  void OnZoomChanged(int32_t type, float) override { SetOn(pdfDocumentPageView_ == type); }

 protected:
  // Subscribers are told only of a real change, so repeated layout or zoom events with the same
  // result stay silent.
  void SetOn(bool on) {
    if (on == IsOnState()) return;
    SetIsOnState(on);
    NotifySubscribersOnStateChange(nullptr);
  }
  void CopyInto(CommandBaseMac& copy) const override {
    CommandOnOffBaseMac::CopyInto(copy);
    // Carries the fit over to the copy, which would otherwise keep the value it already had.
    if (auto* c = dynamic_cast<CommandSetPageView*>(&copy)) c->pdfDocumentPageView_ = pdfDocumentPageView_;
  }

 private:
  int pdfDocumentPageView_ = kNoFit;
};

// The fit is set in Initialize, not in the constructor; until then the command holds kNoFit.
#define PAGE_VIEW_COMMAND(Type, fit)                   \
  class Type : public CommandSetPageView {             \
   public:                                             \
    using CommandSetPageView::CommandSetPageView;      \
    void Initialize() override {                       \
      CommandSetPageView::Initialize();                \
      _setPdfDocumentPageView(fit);                    \
    }                                                  \
  };

PAGE_VIEW_COMMAND(CommandSetNonePageView, kNoFit)
PAGE_VIEW_COMMAND(CommandSetFitPageView, kFitPage)
PAGE_VIEW_COMMAND(CommandSetFitWidthPageView, kFitWidth)

// On only while the zoom is 100 %.
class CommandSetActualSizePageView : public CommandSetPageView {
 public:
  using CommandSetPageView::CommandSetPageView;
  void Initialize() override {
    CommandSetPageView::Initialize();
    // Shares its type with CommandSetNonePageView; the percentage check after a command finishes
    // tells the two apart.
    _setPdfDocumentPageView(kNoFit);
  }
  void OnCommandExecutingFinished(CommandMac* finished) override {
    CommandSetPageView::OnCommandExecutingFinished(finished);
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    if (!controller) return;
    const bool noFit = controller->pageViewType() == kNoFit;
    // The base call must come first, as it settles the state by type alone. With no fit and a
    // factor of 1.25, 125 is not 100 and the command goes off; 1.004 rounds to 100 and leaves it
    // on. With a fit active and the command already off, SetOn changes nothing.
    if (IsOnState() == noFit && PercentOf(controller->scaleFactor()) != kActualPercent) SetOn(false);
  }
};

ORLO_COMMAND_CLASS(CommandSetSingleDocumentView, CommandSetDocumentView);
ORLO_COMMAND_CLASS(CommandSetContinuousDocumentView, CommandSetDocumentView);
ORLO_COMMAND_CLASS(CommandSetFacingDocumentView, CommandSetDocumentView);
ORLO_COMMAND_CLASS(CommandSetFacingContinuousDocumentView, CommandSetDocumentView);
ORLO_COMMAND_CLASS(CommandSetNonePageView, CommandSetPageView);
ORLO_COMMAND_CLASS(CommandSetFitPageView, CommandSetPageView);
ORLO_COMMAND_CLASS(CommandSetFitWidthPageView, CommandSetPageView);
ORLO_COMMAND_CLASS(CommandSetActualSizePageView, CommandSetPageView);

}  // namespace

}  // namespace UI
