/*
 * Implements the chain of base classes for commands, from plain state and notices up to commands
 * that follow a document and switch its layout or a side bar panel. InitializeWithContext stores
 * the controller and registers the command for the document's lifetime messages, which enable or
 * disable it and end in notices to its observers. Once a document view exists, its events are
 * subscribed to and handled on the main thread. Deinitialize and the destructor both undo the
 * registration. The Initialize and CopyInto overrides here call their base first, then set their
 * own state.
 */
#include "ui-command-base/CommandBase.h"

#include <any>

#include "ZUVI/CharIterator.h"
#include "bl/BLTextSelection.h"
#include "pk/RunLoop.h"
#include "pk/Value.h"
#include "ui/MainWindowController.h"
#include "ui/ModuleKeepers.h"

namespace UI {

namespace {

constexpr const char* kSourceFile = "src/ui-command-base/CommandBase.cpp";
constexpr int32_t kNotInitialized = 2;
constexpr uint32_t kLockedBit = 1;
constexpr const char* kGetIsPanelVisible = "getIsPanelVisible";

using Ptr = SODetails::BasicServiceObjectPtr<BLDocument>;

// A lifetime message of a command's class: runs the command's call with
// the message's argument.
template <class Arg>
Arg ArgumentOf(ui::Invocation& invocation) {
  // Arguments 0 and 1 are the receiver and the selector, as in Objective-C, so a message's own
  // first argument has index 2. Notify writes to the same index.
  const std::any& a = invocation.GetArgument(2);
  // any_cast matches the exact type, const included: a sender that stores a pointer to non-const
  // yields null here. Arg must be a pointer type for that null to be returned.
  const Arg* value = std::any_cast<Arg>(&a);
  return value ? *value : nullptr;
}

CommandBaseRespondToController* Self(ui::Object* self) { return dynamic_cast<CommandBaseRespondToController*>(self); }

// Built once on first use. The type strings are Objective-C encodings: "v@:^v" returns nothing and
// takes receiver, selector and one pointer, while "v@:" has no argument beyond the first two. A
// receiver of another class ignores the message.
const std::vector<ui::Method>& LifetimeMethods() {
  static const std::vector<ui::Method> methods = {
      {ui::Selector(kOnDocumentError), "v@:^v",
       [](ui::Object* self, ui::Invocation& i) {
         if (auto* c = Self(self)) c->onDocumentError(ArgumentOf<const ServiceObjectErrorInfo*>(i));
       }},
      {ui::Selector(kOnDocumentPrepareToOpen), "v@:",
       [](ui::Object* self, ui::Invocation&) {
         if (auto* c = Self(self)) c->onDocumentPrepareToOpen();
       }},
      {ui::Selector(kOnDocumentOpened), "v@:^v",
       [](ui::Object* self, ui::Invocation& i) {
         if (auto* c = Self(self)) c->onDocumentOpened(ArgumentOf<const SODetails::ServiceObjectWeakReference*>(i));
       }},
      {ui::Selector(kOnPrepareToClose), "v@:",
       [](ui::Object* self, ui::Invocation&) {
         if (auto* c = Self(self)) c->onPrepareToClose();
       }},
      {ui::Selector(kOnDocumentClosed), "v@:",
       [](ui::Object* self, ui::Invocation&) {
         if (auto* c = Self(self)) c->onDocumentClosed();
       }},
      {ui::Selector(kOnDocumentSaved), "v@:",
       [](ui::Object* self, ui::Invocation&) {
         if (auto* c = Self(self)) c->onDocumentSaved();
       }},
  };
  return methods;
}

}  // namespace

// ---- CommandBaseMac ----

const ui::Class* CommandBaseMac::BaseClass() {
  // Created on the first call and never deleted, so pointers to the class stay valid until the
  // process ends.
  static const ui::Class* const cls = new ui::Class(
      "CommandBaseMac", ui::Object::RootClass(),
      {{ui::Selector("initialize"), "v@:",
        [](ui::Object* self, ui::Invocation&) {
          if (auto* c = dynamic_cast<CommandMac*>(self)) c->Initialize();
        }},
       {ui::Selector(kCommandDeinitialize), "v@:",
        [](ui::Object* self, ui::Invocation&) {
          if (auto* c = dynamic_cast<CommandMac*>(self)) c->Deinitialize();
        }}});
  return cls;
}

CommandBaseMac::CommandBaseMac(const ui::Class* cls) : CommandMac(cls) {
  const ui::Protocol* delegate = CommandBaseMacDelegateProtocol();
  auto protocols = ui::Array::WithObjects({const_cast<ui::Protocol*>(delegate)});
  center_ = CreateNotificationCenterWithProtocols(protocols.get());
}

CommandBaseMac::~CommandBaseMac() { ReleaseNotificationCenter(center_); }

void CommandBaseMac::InitializeWithContext(const CommandInitializeContext*, CommandManagerMac* parent) {
  manager_ = parent;
  viewStateMode_ = kViewStateNormal;
}

void CommandBaseMac::Initialize() {
  enabled_ = false;
  dominating_ = false;
  viewStateMode_ = kViewStateNormal;
}

void CommandBaseMac::Notify(const char* message, ui::Object* value) {
  if (!center_) return;
  const ui::Protocol* delegate = CommandBaseMacDelegateProtocol();
  auto invocation = ui::Invocation::WithProtocol(delegate, ui::Selector(message));
  if (!invocation) return;
  invocation->SetArgument(value, 2);
  // The command lives through its own notice even when an observer lets
  // the last other reference go.
  ui::Ref<ui::Object> hold(this);
  center_->NotifyObserversWith(invocation.get(), delegate);
}

void CommandBaseMac::NotifySubscribersOnStateChange(ui::Object* value) { Notify(kOnCommandStateChanged, value); }

void CommandBaseMac::NotifySubscribersOnViewStateChange(ui::Object* value) {
  Notify(kOnViewStateCommandStateChanged, value);
}

void CommandBaseMac::SetViewStateMode(int32_t mode) {
  const bool changed = mode != viewStateMode_;
  // Stored before the notice, so an observer that reads the mode back sees the new one. Setting
  // the same mode again sends nothing.
  viewStateMode_ = mode;
  if (changed) NotifySubscribersOnViewStateChange(pk::Value::WithNumber(mode).get());
}

// Goes by the name of the object's actual class, so a derived command yields its own kind, and
// CopyInto then fills in the state. The result is empty when the registry gives no CommandBaseMac.
// A copy has no controller until it gets its own InitializeWithContext.
ui::Ref<CommandMac> CommandBaseMac::Copy() const {
  ui::Ref<ui::Object> made = pk::ClassRegistry::Shared().Create(GetClass()->Name());
  auto* copy = dynamic_cast<CommandBaseMac*>(made.get());
  if (!copy) return {};
  CopyInto(*copy);
  return ui::Ref<CommandMac>(copy);
}

// The observers, the manager and the view state mode stay behind: a copy has its own notification
// center and tells nobody of the original's observers.
void CommandBaseMac::CopyInto(CommandBaseMac& copy) const {
  copy.enabled_ = enabled_;
  copy.dominating_ = dominating_;
}

// ---- CommandBaseRespondToController ----

const ui::Class* CommandBaseRespondToController::BaseClass() {
  static const ui::Class* const cls = new ui::Class("CommandBaseRespondToController", CommandBaseMac::BaseClass(), LifetimeMethods());
  return cls;
}

CommandBaseRespondToController::~CommandBaseRespondToController() { Unbind(); }

void CommandBaseRespondToController::InitializeWithContext(const CommandInitializeContext* context,
                                                           CommandManagerMac* parent) {
  // Without a context nothing happens at all: no manager is stored and Initialize does not run.
  if (!context) return;
  CommandBaseMac::InitializeWithContext(context, parent);
  controller_ = context->pdfViewController;
  // CopyInto marks copies as detached, so they do not join the controller's list and get no open
  // or close messages from it.
  if (!detach_ && controller_) {
    controller_->attachDocumentLifetimeController(this);
    attached_ = true;
  }
  // The default must precede Initialize, where a derived class may change it:
  // CommandShowHideSideBarPanel sets it to true there, and the reverse order would undo that.
  SetIsDominating(false);
  Initialize();
}

void CommandBaseRespondToController::Deinitialize() {
  CommandBaseMac::Deinitialize();
  Unbind();
}

// The controller keeps no reference on its lifetime observers: a command
// that goes must leave its list, or a later open would reach freed memory.
void CommandBaseRespondToController::Unbind() {
  viewObserverSubscriptions_.Cleanup();
  subscriberOnDocumentViewCreated_.disconnect();
  if (attached_ && controller_) controller_->detachDocumentLifetimeController(this);
  // Unbind runs again from the destructor after a Deinitialize; the cleared flag keeps it from
  // detaching twice.
  attached_ = false;
}

void CommandBaseRespondToController::CopyInto(CommandBaseMac& copy) const {
  CommandBaseMac::CopyInto(copy);
  if (auto* c = dynamic_cast<CommandBaseRespondToController*>(&copy)) c->_setDetachDocumentLifetimeController(true);
}

void CommandBaseRespondToController::onDocumentOpened(const SODetails::ServiceObjectWeakReference*) {
  if (controller_) {
    // The callback holds a weak token beside the bare this, so a view created after the command
    // has gone finds the token expired and touches nothing.
    std::weak_ptr<bool> alive = alive_;
    subscriberOnDocumentViewCreated_ = controller_->subscribe2OnDocumentViewCreated([this, alive] {
      if (alive.lock()) _onDocumentViewCreated();
    });
  }
  SetIsEnabled(true);
  NotifySubscribersOnStateChange(nullptr);
}

void CommandBaseRespondToController::_onDocumentViewCreated() {
  _subscribe4DocViewEvents();
  OnDocumentViewCreated();
  // Ends the subscription after the first view of an opening. Otherwise a further view would add a
  // second set of event subscriptions to the first.
  subscriberOnDocumentViewCreated_.disconnect();
}

template <class F>
void CommandBaseRespondToController::OnMain(F fn) {
  // On the main thread fn has finished when the event returns. From a worker it runs after the
  // event has returned, so whatever fn needs must be captured by value.
  if (pk::IsMainThread()) {
    fn();
    return;
  }
  // Commands are the main thread's: an event fired on a worker waits for
  // it, and is dropped if the command has gone by then.
  std::weak_ptr<bool> alive = alive_;
  pk::PostToMainThread([alive, fn] {
    if (alive.lock()) fn();
  });
}

// What a derived class adds here is dropped together with the view events, on close as well as in
// Unbind.
void CommandBaseRespondToController::_addViewObserverSubscription(
    std::shared_ptr<SOEvent::SubscriptionBase> subscription) {
  viewObserverSubscriptions_ += std::move(subscription);
}

// OnMain is a template defined in this source file; this form with a std::function can be called
// from other source files.
void CommandBaseRespondToController::_runOnMain(std::function<void()> fn) { OnMain(std::move(fn)); }

void CommandBaseRespondToController::_subscribe4DocViewEvents() {
  auto view = _getDocumentViewPtr();
  if (!view) return;
  auto& subs = viewObserverSubscriptions_;
  subs += view->SubscribeEvent_OnLayoutChanged([this](unsigned layout) { OnMain([this, layout] { OnLayoutChanged(layout); }); });
  subs += view->SubscribeEvent_OnSelectionChanged([this](BLSelection* selection) {
    // Acquired for the call, released after it.
    SODetails::BasicServiceObjectPtr<BLSelection> held(selection);
    OnMain([this, held] { onSelectionChanged(held); });
  });
  subs += view->SubscribeEvent_OnFocusPageChanged([this](unsigned page) { OnMain([this, page] { OnFocusPageChanged(page); }); });
  subs += view->SubscribeEvent_OnVisibleRangeChanged([this](const _BLPageRange* range) {
    if (!range) return;
    const _BLPageRange copy = *range;
    OnMain([this, copy] { OnVisibleRangeChanged(&copy); });
  });
  subs += view->SubscribeEvent_OnZoomChanged([this](BLZoomType type, float zoom) {
    OnMain([this, type, zoom] { OnZoomChanged(type, zoom); });
  });
  subs += view->SubscribeEvent_OnViewStateChanged([this](unsigned state) { OnMain([this, state] { OnViewStateChanged(state); }); });
}

// The command stays on the controller's list, so the next document opened reaches it again and
// enables it.
void CommandBaseRespondToController::onDocumentClosed() {
  viewObserverSubscriptions_.Cleanup();
  SetIsEnabled(false);
  NotifySubscribersOnStateChange(nullptr);
}

SODetails::BasicServiceObjectPtr<BLDocument> CommandBaseRespondToController::_getDocumentPtr() const {
  return controller_ ? controller_->getDocumentWeak() : Ptr();
}

SODetails::BasicServiceObjectPtr<BLDocumentView> CommandBaseRespondToController::_getDocumentViewPtr() const {
  return controller_ ? controller_->getDocumentViewWeak() : SODetails::BasicServiceObjectPtr<BLDocumentView>();
}

// No document counts as locked, so a caller that edits only when unlocked stops there too. Other
// bits are ignored: a state of 3 is locked, a state of 2 is not.
bool CommandBaseRespondToController::_isBLDocLock() const {
  auto document = _getDocumentPtr();
  if (!document) return true;
  unsigned state = 0;
  document->GetLockedState(&state);
  return (state & kLockedBit) != 0;
}

SODetails::BasicServiceObjectPtr<BLSelection> CommandBaseRespondToController::_getSelection() const {
  IPfdViewSelectionController* selections = controller_ ? controller_->getPfdViewSelectionController() : nullptr;
  return selections ? selections->GetSelection() : SODetails::BasicServiceObjectPtr<BLSelection>();
}

bool CommandBaseRespondToController::_selectionIsEmpty(const SODetails::BasicServiceObjectPtr<BLSelection>& selection) {
  if (!selection) return true;
  void* data = nullptr;
  selection->GetSelectionData(&data);
  // The data comes as an untyped pointer and is read as a ZUVI::CharRange, so the selection passed
  // in must be one that holds such a range. Missing data counts as empty.
  return !data || static_cast<const ZUVI::CharRange*>(data)->empty();
}

bool CommandBaseRespondToController::_selectionExists() const { return !_selectionIsEmpty(_getSelection()); }

// Unlike the getters, which answer empty without a controller, this throws when there is no
// selection controller to clear.
void CommandBaseRespondToController::_clearSelection() {
  IPfdViewSelectionController* selections = controller_ ? controller_->getPfdViewSelectionController() : nullptr;
  if (!selections)
    throw ServiceObjectException(kNotInitialized, L"Not initialized", "-[CommandBaseRespondToController _clearSelection]",
                                 kSourceFile, __LINE__);
  selections->ResetSelection();
  selections->SetHighlight(nullptr);
}

// ---- CommandOnOffBaseMac ----

const ui::Class* CommandOnOffBaseMac::BaseClass() {
  static const ui::Class* const cls = new ui::Class("CommandOnOffBaseMac", CommandBaseRespondToController::BaseClass(), {});
  return cls;
}

void CommandOnOffBaseMac::Initialize() {
  CommandBaseRespondToController::Initialize();
  on_ = false;
}

void CommandOnOffBaseMac::CopyInto(CommandBaseMac& copy) const {
  CommandBaseRespondToController::CopyInto(copy);
  if (auto* c = dynamic_cast<CommandOnOffBaseMac*>(&copy)) c->on_ = on_;
}

// ---- CommandSetDocumentView ----

const ui::Class* CommandSetDocumentView::BaseClass() {
  static const ui::Class* const cls = new ui::Class("CommandSetDocumentView", CommandOnOffBaseMac::BaseClass(), {});
  return cls;
}

void CommandSetDocumentView::Initialize() {
  CommandOnOffBaseMac::Initialize();
  SetIsEnabled(false);
}

ui::Ref<ui::Object> CommandSetDocumentView::ExecuteCommandWithParam(void*) {
  const uint32_t layout = _id();
  // The command's id is the layout it sets. Without one, the on state stays as it is.
  if (layout == kNoLayout) return {};
  PDFDocumentViewController* controller = pdfViewControllerProtocol();
  if (controller && controller->getViewLayout() != layout) {
    PDFDocumentScrollView* scroll = controller->getPDFDocumentView();
    if (!scroll)
      throw ServiceObjectException(kNotInitialized, L"Not initialized", "_CachedScrollDataScope", kSourceFile, __LINE__);
    // The scroll bars move once, after the new layout has settled.
    struct Scope {
      // Leaves the cached scope also when setViewLayout throws. It is built after the enter call,
      // so a failed enter is not followed by a leave.
      PDFDocumentScrollView* view;
      ~Scope() { view->leavCachedScrollDataScope(); }
    };
    scroll->enterCachedScrollDataScope();
    Scope scope{scroll};
    controller->setViewLayout(layout);
  }
  // Also reached when the layout was already right or there is no controller. No notice is sent
  // here; OnCommandExecutingFinished sends it when called with this command.
  SetIsOnState(true);
  return {};
}

void CommandSetDocumentView::OnLayoutChanged(uint32_t layout) {
  const bool on = _id() == layout;
  // Observers hear of a flip, not of each layout event. On a change from layout 1 to 2, the
  // command for 1 goes off, the one for 2 goes on, and one for 3 stays silent.
  if (on != IsOnState()) {
    SetIsOnState(on);
    NotifySubscribersOnStateChange(nullptr);
  }
  CommandOnOffBaseMac::OnLayoutChanged(layout);
}

void CommandSetDocumentView::OnCommandExecutingFinished(CommandMac* finished) {
  // ExecuteCommandWithParam has changed the state without a notice, so this command's own run is
  // announced without comparing. After another command's run the state is compared with the
  // controller's layout first; no controller means off.
  if (finished == this) {
    NotifySubscribersOnStateChange(nullptr);
    return;
  }
  PDFDocumentViewController* controller = pdfViewControllerProtocol();
  const bool on = controller && _id() == controller->getViewLayout();
  if (on == IsOnState()) return;
  SetIsOnState(on);
  NotifySubscribersOnStateChange(nullptr);
}

// ---- CommandShowHideSideBarPanel ----

// Menu items and toolbar items of other modules know only the command's
// class, so they ask the panel's state by message.
const ui::Class* CommandShowHideSideBarPanel::BaseClass() {
  static const ui::Class* const cls = new ui::Class(
      "CommandShowHideSideBarPanel", CommandBaseRespondToController::BaseClass(),
      {{ui::Selector(kGetIsPanelVisible), "B@:", [](ui::Object* self, ui::Invocation& invocation) {
          const auto* c = dynamic_cast<const CommandShowHideSideBarPanel*>(self);
          invocation.SetReturnValue(c != nullptr && c->getIsPanelVisible());
        }}});
  return cls;
}

void CommandShowHideSideBarPanel::InitializeWithContext(const CommandInitializeContext* context,
                                                        CommandManagerMac* parent) {
  // The base call already runs Initialize, at which point splitView_ is not yet set from this
  // context: an Initialize override must not rely on it.
  CommandBaseRespondToController::InitializeWithContext(context, parent);
  if (context) splitView_ = context->mainSplitView;
}

void CommandShowHideSideBarPanel::Initialize() {
  CommandBaseRespondToController::Initialize();
  SetIsDominating(true);
}

void CommandShowHideSideBarPanel::Deinitialize() {
  CommandBaseRespondToController::Deinitialize();
  splitView_ = nullptr;
  sideTabBarPanel_ = nullptr;
}

bool CommandShowHideSideBarPanel::isSideBarVisible() const {
  return splitView_ && splitView_->isSideTabBarVisible(subViewId_);
}

// With a page id and a panel there are three cases. The bar is open on another page: switch to
// this one and leave the bar open. It is open on this page: the toggle closes it. It is closed:
// select the page first, so that the toggle opens the bar on it. Without an id or a panel the bar
// is just toggled.
ui::Ref<ui::Object> CommandShowHideSideBarPanel::ExecuteCommandWithParam(void*) {
  if (!splitView_) return {};
  if (!selectedSideBarId_.empty() && sideTabBarPanel_) {
    if (isSideBarVisible()) {
      if (sideTabBarPanel_->GetSelectedSideBarId() != selectedSideBarId_) {
        sideTabBarPanel_->SelectSideBar(selectedSideBarId_);
        return {};
      }
    } else {
      sideTabBarPanel_->SelectSideBar(selectedSideBarId_);
    }
  }
  splitView_->toggleSideTabBar(subViewId_);
  return {};
}

pk::View* CommandShowHideSideBarPanel::_getPanelView() const {
  return sideTabBarPanel_ && !selectedSideBarId_.empty() ? sideTabBarPanel_->GetSideBarForId(selectedSideBarId_)
                                                         : nullptr;
}

bool CommandShowHideSideBarPanel::getIsPanelVisible() const {
  pk::View* page = _getPanelView();
  // A page can exist without being placed in a view; it then counts as hidden even while the bar
  // is open.
  if (!page || !page->Superview()) return false;
  return isSideBarVisible();
}

bool CommandShowHideSideBarPanel::_isSelected() const {
  return sideTabBarPanel_ && sideTabBarPanel_->GetSelectedSideBarId() == selectedSideBarId_;
}

// Needs splitView_ and subViewId_ set beforehand. The panel is null when the subview found is not
// a SideTabBar, and the methods that use it then fall back to null, false or a plain toggle.
void CommandShowHideSideBarPanel::setSideTabBarPanel() {
  sideTabBarPanel_ = splitView_ ? dynamic_cast<SideTabBar*>(splitView_->getSubView(subViewId_)) : nullptr;
}

void CommandShowHideSideBarPanel::onDocumentOpened(const SODetails::ServiceObjectWeakReference* document) {
  CommandBaseRespondToController::onDocumentOpened(document);
  NotifySubscribersOnStateChange(nullptr);
}

void CommandShowHideSideBarPanel::OnDocumentViewCreated() {
  updateContent();
  CommandBaseRespondToController::OnDocumentViewCreated();
}

void CommandShowHideSideBarPanel::onDocumentClosed() {
  CommandBaseRespondToController::onDocumentClosed();
  // The base has already sent a notice while the content was still there; the one below follows
  // the clearing, so observers can query the emptied state.
  clearContent();
  NotifySubscribersOnStateChange(nullptr);
}

// The copy can find its panel at once, without waiting for a context, while the base keeps it
// detached from the lifetime messages. A target of another class gets just what the bases copy.
void CommandShowHideSideBarPanel::CopyInto(CommandBaseMac& copy) const {
  CommandBaseRespondToController::CopyInto(copy);
  auto* c = dynamic_cast<CommandShowHideSideBarPanel*>(&copy);
  if (!c) return;
  c->splitView_ = splitView_;
  c->subViewId_ = subViewId_;
  c->selectedSideBarId_ = selectedSideBarId_;
  c->setSideTabBarPanel();
  c->sideTabBarPanel_ = sideTabBarPanel_;
}

}  // namespace UI
