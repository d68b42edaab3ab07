// The commands that show and hide the panels listing a document's contents:
// the attachments panel (one floating panel shared by every main window,
// kept by the panels manager) and the comments list page of the left side
// tab bar. Each also keeps its panel's content in step with its window's
// document.
#include <boost/signals2/connection.hpp>

#include "pk/View.h"
#include "pk/Window.h"
#include "ui-command-base/CommandBase.h"
#include "ui/MainWindowController.h"
#include "ui/PanelContents.h"
#include "ui/PanelSeparateWindow.h"
#include "ui/ViewCommandState.h"

namespace UI {

namespace {

// The key is also the name under which the panels manager is asked for the panel, so it has to
// match the one the manager uses.
constexpr const char* kAttachmentsPanelKey = "ButtonAttachmentsCaption";
constexpr const char* kCommentsListPageKey = "ButtonCommentsListCaption";
constexpr int kLeftSideBar = 0;

// What the command last saw of its document. The mode goes from 0 to 1 when a loaded document is
// seen and from 1 to 2 when it is gone; OnCommandExecutingFinished then clears the content and
// puts it back to 0.
enum LoadDocumentMode : int { kNoDocumentSeen = 0, kDocumentLoaded = 1, kDocumentGone = 2 };

// Shared behaviour of a command that toggles a panel owned by the panels manager. A subclass
// supplies the key and the content hooks, while this class follows the document's loading and the
// change of current window. The panel is looked up at each use and never stored, so it may come
// and go between calls.
class CommandShowHidePanelBase : public CommandBaseRespondToController,
                                 public CommandOnOffMac,
                                 public PanelSeparateWindowBaseDelegate {
 public:
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls =
        new ui::Class("CommandShowHidePanelBase", CommandBaseRespondToController::BaseClass(), {});
    return cls;
  }
  using CommandBaseRespondToController::CommandBaseRespondToController;

  // A null context, or a manager of another type, leaves the command without a usable panel: it
  // then reads as off and executing it does nothing.
  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override {
    CommandBaseRespondToController::InitializeWithContext(context, parent);
    if (context) setPanelsManager(dynamic_cast<PanelsManagerProtocol*>(context->panelsManager));
    _loadDocumentMode = kNoDocumentSeen;
  }
  // The delegate is cleared only when it is still this command. Another window's command may have
  // taken the shared panel since, and must go on hearing it.
  void Deinitialize() override {
    _subscriptionOnCurrentWindowChanged.disconnect();
    // The shared panel outlives this window's commands.
    if (PanelSeparateWindowBase* panel = _getPanel())
      if (panel->panelSeparateWindowBaseDelegate() == this) panel->setPanelSeparateWindowBaseDelegate(nullptr);
    CommandBaseRespondToController::Deinitialize();
  }

  // The panel can be shown or hidden without a loaded document, so the command does not depend on
  // one.
  bool IsEnabled() const override { return true; }
  bool IsDominating() const override { return true; }
  bool IsOnOff() const override { return true; }

  void setPanelsManager(PanelsManagerProtocol* manager) { _panelsManager = manager; }
  void setPanelCaptionId(const std::string& key) { _panelCaptionId = key; }

  bool isShow() const {
    PanelSeparateWindowBase* panel = _getPanel();
    return panel && panel->isShown();
  }
  // The panel's own state: there is nothing to set.
  bool IsOnState() const override { return isShow(); }
  void SetIsOnState(bool) override {}

  // Nothing is recorded here about the new state. The panel reports it through showStateChange,
  // and isShow then asks the panel afresh.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    if (!_panelsManager || _panelCaptionId.empty()) return {};
    if (isShow())
      _panelsManager->hidePanel(_panelCaptionId);
    else
      _panelsManager->showPanel(_panelCaptionId);
    return {};
  }

  void OnCommandExecutingFinished(CommandMac* finished) override {
    if (finished != this) return;
    // The earlier mode is kept because the check may change it. Content is filled only on the step
    // from 0 to 1, so running the command again with the same document loaded does not rebuild it
    // here.
    const int before = _loadDocumentMode;
    _checkDocumentLoadMode();
    if (_loadDocumentMode == kDocumentGone) {
      // Going back to 0 lets the next loaded document count as new and fill the panel again.
      _loadDocumentMode = kNoDocumentSeen;
      clearContent();
      if (pk::View* view = getView()) view->SetNeedsDisplay(true);
    } else if (before == kNoDocumentSeen && _loadDocumentMode == kDocumentLoaded) {
      updateContent();
    }
  }

  void onDocumentOpened(const SODetails::ServiceObjectWeakReference* document) override {
    CommandBaseRespondToController::onDocumentOpened(document);
    // Dropping the old connection first keeps a second opened document from leaving two listeners,
    // or one when there is no store.
    _subscriptionOnCurrentWindowChanged.disconnect();
    if (MainWindowStoreProtocol* store = GetMainWindowStore()) {
      // The callback holds only a weak token, so a notice that arrives while the command is being
      // destroyed is skipped instead of using a dead object.
      std::weak_ptr<bool> alive = alive_;
      _subscriptionOnCurrentWindowChanged = store->subscribeOnCurrentWindowChanged(
          [this, alive](MainWindowControllerProtocol* previous, MainWindowControllerProtocol* now) {
            if (alive.lock()) _onCurrentWindowChanged(previous, now);
          });
    }
  }
  void onDocumentClosed() override {
    CommandBaseRespondToController::onDocumentClosed();
    _subscriptionOnCurrentWindowChanged.disconnect();
  }

  // PanelSeparateWindowBaseDelegate.
  void showStateChange(bool) override { NotifySubscribersOnStateChange(nullptr); }

  void setPanelSeparateWindowBaseDelegate(PanelSeparateWindowBaseDelegate* delegate) {
    if (PanelSeparateWindowBase* panel = _getPanel()) panel->setPanelSeparateWindowBaseDelegate(delegate);
  }

 protected:
  // Asks whether the panel exists before fetching it, so callers get null for a panel that isn't
  // there and treat it as hidden.
  PanelSeparateWindowBase* _getPanel() const {
    if (_panelCaptionId.empty() || !_panelsManager || !_panelsManager->isHasPanelForKey(_panelCaptionId))
      return nullptr;
    return _panelsManager->getPanel(_panelCaptionId);
  }

  // Null at any step, such as a view not yet placed in a window, means that the command has no
  // window for now.
  pk::Window* _getWindow() const {
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    PDFDocumentScrollView* scroll = controller ? controller->getPDFDocumentView() : nullptr;
    return scroll ? scroll->GetWindow() : nullptr;
  }

  // The window controller of this command's window.
  pk::WindowDelegate* _getWindowController() const {
    pk::Window* window = _getWindow();
    return window ? dynamic_cast<pk::WindowDelegate*>(window->NextResponder()) : nullptr;
  }

  // The content of the shared panel, once it shows this window's view: a
  // window that is not main makes itself the panel's owner first.
  pk::View* getView() const {
    pk::Window* window = _getWindow();
    // A closed window stops here, before it could claim the shared panel from a window that is
    // still open.
    if (!window || window->IsClosed()) return nullptr;
    if (!window->IsMainWindow()) {
      pk::WindowDelegate* controller = _getWindowController();
      if (!controller) return nullptr;
      // This call may change which window the panel belongs to, so getView is more than a lookup
      // although it is const. Callers that react to window changes must expect to be entered again
      // from here.
      controller->WindowDidBecomeMain(window);
    }
    PanelSeparateWindowBase* panel = _getPanel();
    pk::View* content = panel ? panel->ContentView() : nullptr;
    if (!content || content->Subviews().empty()) return nullptr;
    // The panel's content is taken to be the first subview of its content view; the subclass
    // checks the type before using it.
    return content->Subviews().front().get();
  }

  // Moves at most one step per call. kDocumentGone is not left here, so the caller has to reset it
  // after clearing the panel.
  void _checkDocumentLoadMode() {
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    const bool loaded = controller && controller->isDocumentLoaded();
    if (_loadDocumentMode == kNoDocumentSeen && loaded)
      _loadDocumentMode = kDocumentLoaded;
    else if (_loadDocumentMode == kDocumentLoaded && !loaded)
      _loadDocumentMode = kDocumentGone;
  }

  virtual void _onCurrentWindowChanged(MainWindowControllerProtocol*, MainWindowControllerProtocol*) {}
  virtual void updateContent() {}
  virtual void clearContent() {}

  PanelsManagerProtocol* _panelsManager = nullptr;
  std::string _panelCaptionId;
  boost::signals2::scoped_connection _subscriptionOnCurrentWindowChanged;
  int _loadDocumentMode = kNoDocumentSeen;

 private:
  // Declared after the connection and so destroyed before it: by the time the connection is being
  // cut, the callback's token has already expired.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Keeps the one shared attachments panel showing the document of the window in use. Each window
// has its own command, so the work lies in deciding which of them may fill the panel and in not
// starting an update inside another.
class CommandShowHideAttachmentsSeparatePanel : public CommandShowHidePanelBase {
 public:
  using CommandShowHidePanelBase::CommandShowHidePanelBase;

  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override {
    CommandShowHidePanelBase::InitializeWithContext(context, parent);
    // The key must be set before the delegate, because _getPanel finds nothing while the key is
    // empty and the delegate would silently not be set.
    setPanelCaptionId(kAttachmentsPanelKey);
    setPanelSeparateWindowBaseDelegate(this);
    _updateInProccess = false;
  }

  void onDocumentOpened(const SODetails::ServiceObjectWeakReference* document) override {
    CommandShowHidePanelBase::onDocumentOpened(document);
    // A hidden panel is not filled at opening. The base call comes first, so the window listener
    // is already in place when the content is built.
    if (!_updateInProccess && isShow() && document) _updateContent(*document);
  }
  void onDocumentClosed() override {
    CommandShowHidePanelBase::onDocumentClosed();
    clearContent();
  }

 protected:
  void updateContent() override {
    if (_updateInProccess) return;
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    // The document pointer is held in a local until the update returns, while the view is handed
    // only a weak reference.
    auto document = controller ? controller->getDocumentWeak() : SODetails::BasicServiceObjectPtr<BLDocument>();
    _updateContent(SODetails::ServiceObjectWeakReference(static_cast<ServiceObject*>(document.get())));
  }
  void clearContent() override { _clearContent(getView()); }

  // Only the current window's command hears the shared panel: every
  // window's command is told of the change, and the last to take the panel
  // would otherwise win whichever window is current.
  void _onCurrentWindowChanged(MainWindowControllerProtocol*, MainWindowControllerProtocol* now) override {
    // Both sides are brought to the same interface type before comparing, since pointers to
    // different bases of one object can differ in address.
    if (!now || dynamic_cast<pk::WindowDelegate*>(now) != _getWindowController()) return;
    setPanelSeparateWindowBaseDelegate(this);
    // Taking over as delegate happens even during an update; only the refill is left out, because
    // the running update already does it.
    if (_updateInProccess) return;
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    if (!controller || !controller->isDocumentLoaded()) return;
    updateContent();
  }

 private:
  void _updateContent(const SODetails::ServiceObjectWeakReference& document) {
    // The flag is set before getView, which may announce this window as main. A window change
    // coming back from that would otherwise call updateContent and start a nested update.
    _updateInProccess = true;
    pk::View* view = getView();
    // The same view is cleared and then filled, so rows of the previous document don't stay beside
    // the new ones. It is fetched once, which avoids claiming the panel a second time.
    _clearContent(view);
    _updateContent(view, document);
    _updateInProccess = false;
  }
  static void _clearContent(pk::View* view) {
    // A null view, or one of another kind, fails the cast and is left alone, so callers needn't
    // check what getView returned.
    if (auto* attachments = dynamic_cast<AttachmentsContentView*>(view)) attachments->clearContent();
  }
  static void _updateContent(pk::View* view, const SODetails::ServiceObjectWeakReference& document) {
    if (auto* attachments = dynamic_cast<AttachmentsContentView*>(view)) {
      const SODetails::ServiceObjectWeakReference copy(document);
      attachments->updateContentFor(copy);
    }
  }

  bool _updateInProccess = false;
};

// Shows and hides the comments list page of the side bar. The page belongs to its window, so there
// is no shared owner to settle; the care goes into creating the list once and refreshing its tree
// when it is needed.
class CommandShowHideCommentsListPanel : public CommandShowHideSideBarPanel {
 public:
  using CommandShowHideSideBarPanel::CommandShowHideSideBarPanel;

  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override {
    CommandShowHideSideBarPanel::InitializeWithContext(context, parent);
    setSubViewId(kLeftSideBar);
    setSideTabBarPanel();
    setSelectedSideBarId(kCommentsListPageKey);
  }

  // As with the attachments panel, the command stays usable without a loaded document; executing
  // it then skips the list and only runs the side bar's own part.
  bool IsEnabled() const override { return true; }

  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    if (controller && controller->isDocumentLoaded()) {
      // The list gets its data source before the tree update is asked for, and both come before
      // the side bar command runs.
      _createCommentsList();
      _updateListDataTree();
    }
    CommandShowHideSideBarPanel::ExecuteCommandWithParam(param);
    // Visibility and selection are read after the base command, so they describe the state it
    // leaves. The list's action is skipped when the command has just hidden the page.
    if (isSideBarVisible() && _isSelected())
      if (CommentsListOutlineViewProtocol* outline = _outlineView()) outline->_commentsListAction();
    return {};
  }

  void onDocumentOpened(const SODetails::ServiceObjectWeakReference* document) override {
    if (CommentsListViewProtocol* page = _page()) {
      SODetails::BasicServiceObjectPtr<BLDocument> opened;
      if (document) {
        // A null reference, or one whose document has already gone, leaves the pointer empty. That
        // is the same value onDocumentClosed passes to the page.
        const auto object = document->Lock();
        opened = SODetails::BasicServiceObjectPtr<BLDocument>(static_cast<BLDocument*>(object.get()));
      }
      page->subscribeOnDocumentLockedStateChanged(opened);
    }
    CommandShowHideSideBarPanel::onDocumentOpened(document);
  }
  void onDocumentClosed() override {
    // The page is given an empty document before the base class handles the closing, so it no
    // longer follows the lock state of the old one.
    if (CommentsListViewProtocol* page = _page()) page->subscribeOnDocumentLockedStateChanged({});
    CommandShowHideSideBarPanel::onDocumentClosed();
  }

  void updateContent() override {
    // The data source is prepared even while another page is selected, but the tree is built only
    // for the selected page. Executing the command later asks for the tree again.
    _createCommentsList();
    if (_isSelected()) _updateListDataTree();
  }
  void clearContent() override {
    if (CommentsListViewProtocol* page = _page()) page->clearContent();
  }

 private:
  // The page is looked up at each use, and null means the side bar has no comments page at
  // present; callers then skip their work.
  CommentsListViewProtocol* _page() const { return dynamic_cast<CommentsListViewProtocol*>(_getPanelView()); }
  CommentsListOutlineViewProtocol* _outlineView() const {
    CommentsListViewProtocol* page = _page();
    return page ? page->commentsListOutlineView() : nullptr;
  }

  // The data source is set once per list, never under a running build.
  void _createCommentsList() {
    CommentsListOutlineViewProtocol* outline = _outlineView();
    // With no outline, a build in progress or a list already created, this does nothing, so
    // callers can run it before every refresh without checking.
    if (!outline || outline->inUpdateProgressing() || outline->isListCreated()) return;
    outline->setCommentsListOutlineViewDataSourceWithPdfViewController(pdfViewControllerProtocol(),
                                                                      dynamic_cast<ui::Object*>(_getPanelView()));
  }
  void _updateListDataTree() {
    // The call only asks for the update, so code after it must not count on the tree being
    // complete.
    if (CommentsListOutlineViewProtocol* outline = _outlineView()) outline->performUpdateListDataTreeInBackground();
  }
};

// Each line pairs a command with its direct base class, so a change of base has to be made here as
// well.
ORLO_COMMAND_CLASS(CommandShowHideAttachmentsSeparatePanel, CommandShowHidePanelBase);
ORLO_COMMAND_CLASS(CommandShowHideCommentsListPanel, CommandShowHideSideBarPanel);

}  // namespace

}  // namespace UI
