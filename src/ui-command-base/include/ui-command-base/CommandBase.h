// What every command shares, compiled into each user-interface module that
// defines commands: the observers and flags (CommandBaseMac), the binding
// to one main window's document view controller with the document's
// lifetime and the document view's events (CommandBaseRespondToController),
// the on/off state of toggles (CommandOnOffBaseMac), the page-layout switch
// (CommandSetDocumentView) and the switch of a side tab bar page
// (CommandShowHideSideBarPanel).
//
// A command class is a ui::Class registered by name in pk's class registry
// (ORLO_COMMAND_CLASS below) and then with the command set under the atom of
// that name. Main thread only: view events that arrive on another thread are
// taken to the main thread first.
#pragma once

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "notice-hub/NotificationCenter.h"
#include "pk/ClassRegistry.h"
#include "service-common/so_event.h"
#include "ui/CommandManagerMac.h"
#include "ui/DocumentViewController.h"

struct BLSelection;

namespace UI {

class MainSplitView;
class SideTabBar;

class CommandBaseMac : public CommandMac {
 public:
  // The class every command class descends from.
  static const ui::Class* BaseClass();

  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override;
  void Initialize() override;
  void Deinitialize() override {}
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override { return {}; }
  void OnCommandExecutingFinished(CommandMac*) override {}
  void NotifySubscribersOnStateChange(ui::Object* value) override;
  void NotifySubscribersOnViewStateChange(ui::Object* value) override;
  bool IsOnOff() const override { return false; }
  CommandManagerMac* GetParentCommandManager() const override { return manager_; }
  ui::NotificationCenter* GetNotificationCenter() const override { return center_; }
  bool IsEnabled() const override { return enabled_; }
  void SetIsEnabled(bool enabled) override { enabled_ = enabled; }
  bool IsDominating() const override { return dominating_; }
  void SetIsDominating(bool dominating) override { dominating_ = dominating; }
  int32_t GetViewStateMode() const override { return viewStateMode_; }
  // A change of mode sends the observers a view-state notice.
  void SetViewStateMode(int32_t mode) override;
  ui::Ref<CommandMac> Copy() const override;

 explicit CommandBaseMac(const ui::Class* cls);

 protected:
  ~CommandBaseMac() override;
  // Gives a copy what a class adds; each override calls its base first.
  virtual void CopyInto(CommandBaseMac& copy) const;

 private:
  void Notify(const char* message, ui::Object* value);

  bool enabled_ = false;
  bool dominating_ = false;
  int32_t viewStateMode_ = kViewStateNormal;
  ui::NotificationCenter* center_ = nullptr;
  CommandManagerMac* manager_ = nullptr;
};

// The document lifetime notices arrive as messages of the class (only
// those it answers are sent); the document view's events as the calls below.
class CommandBaseRespondToController : public CommandBaseMac {
 public:
  static const ui::Class* BaseClass();

  // A null context leaves the command unbound.
  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override;
  void Deinitialize() override;

  // DocumentLifetimeControllerProtocol.
  virtual void onDocumentError(const ServiceObjectErrorInfo*) {}
  virtual void onDocumentPrepareToOpen() {}
  virtual void onDocumentOpened(const SODetails::ServiceObjectWeakReference* document);
  virtual void onPrepareToClose() {}
  virtual void onDocumentClosed();
  virtual void onDocumentSaved() {}

  // DocumentViewObserverProtocol.
  virtual void OnDocumentViewCreated() {}
  virtual void OnLayoutChanged(uint32_t) {}
  virtual void onSelectionChanged(const SODetails::BasicServiceObjectPtr<BLSelection>&) {}
  virtual void OnFocusPageChanged(uint32_t) {}
  virtual void OnVisibleRangeChanged(const _BLPageRange*) {}
  virtual void OnZoomChanged(int32_t, float) {}
  virtual void OnViewStateChanged(uint32_t) {}

  virtual void _executeAfterFirstPageLoaded() {}
  PDFDocumentViewController* pdfViewControllerProtocol() const { return controller_.get(); }

  SODetails::BasicServiceObjectPtr<BLDocument> _getDocumentPtr() const;
  SODetails::BasicServiceObjectPtr<BLDocumentView> _getDocumentViewPtr() const;
  bool _isBLDocLock() const;
  SODetails::BasicServiceObjectPtr<BLSelection> _getSelection() const;
  static bool _selectionIsEmpty(const SODetails::BasicServiceObjectPtr<BLSelection>& selection);
  bool _selectionExists() const;
  // ServiceObjectException "Not initialized" without a selection controller.
  void _clearSelection();
  void _setDetachDocumentLifetimeController(bool detach) { detach_ = detach; }
  bool IsAttachedToController() const { return attached_; }

 explicit CommandBaseRespondToController(const ui::Class* cls) : CommandBaseMac(cls) {}

 protected:
  ~CommandBaseRespondToController() override;
  void CopyInto(CommandBaseMac& copy) const override;

  bool _firstPageWasLoadedOnce = false;

  // Kept with the view's own subscriptions: dropped when the document
  // closes or the command goes.
  void _addViewObserverSubscription(std::shared_ptr<SOEvent::SubscriptionBase> subscription);
  // Runs `fn` now on the main thread; from another thread it is posted to
  // the main queue and dropped if the command has gone by then.
  void _runOnMain(std::function<void()> fn);

 private:
  void _onDocumentViewCreated();
  void _subscribe4DocViewEvents();
  void Unbind();
  // Runs `fn` now on the main thread, else later there while the command
  // lives.
  template <class F>
  void OnMain(F fn);

  ui::Ref<PDFDocumentViewController> controller_;
  SOEvent::Subscriptions viewObserverSubscriptions_;
  boost::signals2::scoped_connection subscriberOnDocumentViewCreated_;
  bool detach_ = false;
  bool attached_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class CommandOnOffBaseMac : public CommandBaseRespondToController, public CommandOnOffMac {
 public:
  static const ui::Class* BaseClass();
  void Initialize() override;
  bool IsOnOff() const override { return true; }
  bool IsOnState() const override { return on_; }
  void SetIsOnState(bool on) override { on_ = on; }

  using CommandBaseRespondToController::CommandBaseRespondToController;

 protected:
  void CopyInto(CommandBaseMac& copy) const override;

 private:
  bool on_ = false;
};

class CommandSetDocumentView : public CommandOnOffBaseMac, public CommandSetDocumentViewMac {
 public:
  // The atom that stands for no layout.
  static constexpr uint32_t kNoLayout = 1;
  static const ui::Class* BaseClass();

  void Initialize() override;
  bool IsDominating() const override { return true; }
  uint32_t _id() const override { return kNoLayout; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override;
  void OnLayoutChanged(uint32_t layout) override;
  void OnCommandExecutingFinished(CommandMac* finished) override;

  using CommandOnOffBaseMac::CommandOnOffBaseMac;
};

class CommandShowHideSideBarPanel : public CommandBaseRespondToController {
 public:
  static const ui::Class* BaseClass();

  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override;
  void Initialize() override;
  // The window's manager gives its commands up as the window closes, after
  // the side tab bars have gone and before the split view goes with the
  // window: a run through a held reference, or one still queued, then
  // finds neither.
  void Deinitialize() override;
  bool IsEnabled() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override;
  void onDocumentOpened(const SODetails::ServiceObjectWeakReference* document) override;
  void onDocumentClosed() override;
  void OnDocumentViewCreated() override;

  bool isSideBarVisible() const;
  bool getIsPanelVisible() const;
  bool _isSelected() const;
  pk::View* _getPanelView() const;
  void setMainSplitView(MainSplitView* view) { splitView_ = view; }
  MainSplitView* getMainSplitView() const { return splitView_; }
  // Empty: the command only toggles the bar.
  void setSelectedSideBarId(const std::string& id) { selectedSideBarId_ = id; }
  const std::string& getSelectedSideBarId() const { return selectedSideBarId_; }
  void setSubViewId(int index) { subViewId_ = index; }
  int getSubViewId() const { return subViewId_; }
  // Takes the split view's side tab bar at the sub-view index.
  void setSideTabBarPanel();
  void setBaseSideTabBarPanel(SideTabBar* panel) { sideTabBarPanel_ = panel; }
  SideTabBar* getBaseSideTabBarPanel() const { return sideTabBarPanel_; }
  // ContentControllerProtocol: what a subclass shows of the document.
  virtual void updateContent() {}
  virtual void clearContent() {}

  using CommandBaseRespondToController::CommandBaseRespondToController;

 protected:
  void CopyInto(CommandBaseMac& copy) const override;

 private:
  MainSplitView* splitView_ = nullptr;
  SideTabBar* sideTabBarPanel_ = nullptr;
  std::string selectedSideBarId_;
  int subViewId_ = 0;
};

// Registers a command class by name with pk's class registry when the
// module loads: Type(const ui::Class*) makes its instances. Command classes
// are never destroyed: the global manager gives its commands up when the
// command set is unloaded, after the modules' statics have gone.
template <class Type>
const ui::Class* RegisterCommandType(const ui::Class* cls) {
  pk::ClassRegistry::Shared().Register(cls, [cls] { return ui::Ref<ui::Object>::Adopt(new Type(cls)); });
  return cls;
}

}  // namespace UI

#define ORLO_COMMAND_CLASS(Type, Base)                                                          \
  const ui::Class* Type##Class() {                                                              \
    static const ui::Class* const cls = new ui::Class(#Type, Base::BaseClass(), {});                                   \
    return cls;                                                                                \
  }                                                                                             \
  [[maybe_unused]] const ui::Class* const kRegistered##Type = ::UI::RegisterCommandType<Type>(Type##Class())
