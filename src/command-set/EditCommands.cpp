// "Edit Objects": a check-marked toggle that keeps the edit tool on the
// window's view. Selecting objects pushes their tools over it, and clearing a
// selection drops every tool but the bottom one, so the edit tool is pushed
// again whenever the bottom tool comes back on top while the item is on: at
// once, so that a selection made right after the clearing sits over it and
// what its own tool leaves (Paste, a press beside it) reaches the edit tool.
#include <memory>

#include "logger/Logger.h"
#include "pk/RunLoop.h"
#include "support-proxy/atom_of.h"
#include "ui-command-base/CommandBase.h"

namespace UI {

namespace {

class CommandSetEditObjects : public CommandOnOffBaseMac {
 public:
  using CommandOnOffBaseMac::CommandOnOffBaseMac;

  void Initialize() override {
    CommandOnOffBaseMac::Initialize();
    SetIsEnabled(true);
  }
  void Deinitialize() override {
    toolSubscription_.Cleanup();
    CommandOnOffBaseMac::Deinitialize();
  }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    auto view = _getDocumentViewPtr();
    if (!view) return {};
    if (IsOnState()) {
      toolSubscription_.Cleanup();
      SetIsOnState(false);
      view->SetActiveTool(SL::AtomOf("Root"), nullptr);
    } else {
      // Without the editing modules the view has no edit tool to give; the
      // item then stays off rather than taking the window down.
      try {
        view->SetActiveTool(SL::AtomOf("Edit"), nullptr);
      } catch (const ServiceObjectException& e) {
        ORLO_LOG(1) << L"The edit tool was refused, code: " << e.GetCode();
        return {};
      }
      SetIsOnState(true);
      Follow(view);
    }
    NotifySubscribersOnStateChange(nullptr);
    return {};
  }
  void onDocumentClosed() override {
    toolSubscription_.Cleanup();
    if (IsOnState()) {
      SetIsOnState(false);
      NotifySubscribersOnStateChange(nullptr);
    }
    CommandOnOffBaseMac::onDocumentClosed();
  }

 private:
  // The view announces the top tool once it has changed its stack; from
  // another thread the edit tool goes back on through the main thread.
  void Follow(const SODetails::BasicServiceObjectPtr<BLDocumentView>& view) {
    toolSubscription_.Cleanup();
    std::weak_ptr<bool> alive = alive_;
    toolSubscription_ += view->SubscribeEvent_OnActiveToolChanged([this, alive](unsigned tool) {
      if (tool != SL::AtomOf("Root")) return;
      auto restore = [this, alive] {
        if (!alive.lock() || !IsOnState()) return;
        auto current = _getDocumentViewPtr();
        unsigned top = SL::kNoAtom;
        if (!current) return;
        current->GetActiveTool(&top);
        if (top != SL::AtomOf("Root")) return;
        try {
          current->SetActiveTool(SL::AtomOf("Edit"), nullptr);
        } catch (const ServiceObjectException& e) {
          ORLO_LOG(1) << L"The edit tool was refused, code: " << e.GetCode();
        }
      };
      if (pk::IsMainThread())
        restore();
      else
        pk::PostToMainThread(restore);
    });
  }

  SOEvent::Subscriptions toolSubscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

ORLO_COMMAND_CLASS(CommandSetEditObjects, CommandOnOffBaseMac);

}  // namespace

}  // namespace UI
