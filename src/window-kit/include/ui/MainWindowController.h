// A document's main window: MainWindow (the window class: the older
// systems' zoom and the toolbar's shown state across full screen) and
// MainWindowController, which builds the window around the document area
// (a three-pane split view with the side tab bars), keeps the title in step
// with the document, carries the full-screen preference, runs the close
// chain through its command manager and handles the document's file going
// away on disk.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pk/ScrollViews.h"
#include "pk/Window.h"
#include "pk/WindowController.h"
#include "service-common/so_event.h"
#include "ui/DocumentScrollView.h"
#include "ui/DocumentViewController.h"
#include "ui/ModuleKeepers.h"
#include "ui/PageRenderWindow.h"
#include "ui/WindowKitApi.h"

namespace UI {

class MainWindowController;

// The application's window store, told of each controller's close and
// activation.
class WINDOW_KIT_API MainWindowProtocol {
 public:
  virtual ~MainWindowProtocol();
  virtual void windowControllerWillClose(MainWindowController* controller) = 0;
  virtual void windowControllerDidBecomeMain(MainWindowController* controller) = 0;
};

// The main window's three panes, side by side: 0 the left side bar, 1 the
// document area, 2 the right side bar. The view is its own delegate: only
// the side bars fold, each within the limits it announces, and a window
// resize changes only the document area. An empty slot takes no room.
class WINDOW_KIT_API MainSplitView : public pk::SplitView, public pk::SplitViewDelegate {
 public:
  static constexpr int kLeft = 0;
  static constexpr int kCentre = 1;
  static constexpr int kRight = 2;
  static constexpr int kSlots = 3;

  explicit MainSplitView(pk::Rect frame = {});
  void initialize();
  void deinitialize() {}
  // Gives the view its starting frame for the slot and puts it in; a null
  // view empties the slot; an index outside 0..2 does nothing.
  void setContentView(pk::View* view, int index);
  pk::View* getSubView(int index) const;
  // Folds both side bars away, remembering their widths.
  void collapseSideBarPanels();
  // Whether the side bar at a slot (0 left, 2 right) is shown; toggling
  // folds it away or brings it back at its remembered width (at least its
  // minimum). Other slots do nothing. An empty slot is never visible.
  bool isSideTabBarVisible(int index) const;
  bool isLeftBarVisible() const { return isSideTabBarVisible(kLeft); }
  bool isRightBarVisible() const { return isSideTabBarVisible(kRight); }
  void toggleSideTabBar(int index);
  // The width a bar had when it was last folded away.
  float lastLeftBarWidth() const { return lastLeftBarWidth_; }
  float lastRightBarWidth() const { return lastRightBarWidth_; }
  // A slot's announced limits, or the no-limit values.
  float _getMinWidth(int index) const;
  float _getMaxWidth(int index) const;

  bool SplitViewCanCollapseSubview(pk::SplitView* view, pk::View* subview) override;
  bool SplitViewShouldCollapseSubviewForDoubleClickOnDivider(pk::SplitView* view, pk::View* subview,
                                                             int divider) override;
  bool SplitViewShouldAdjustSizeOfSubview(pk::SplitView* view, pk::View* subview) override;
  double SplitViewConstrainMinCoordinate(pk::SplitView* view, double proposed, int divider) override;
  double SplitViewConstrainMaxCoordinate(pk::SplitView* view, double proposed, int divider) override;
  bool SplitViewShouldHideDividerAtIndex(pk::SplitView*, int) override { return false; }

 protected:
  ~MainSplitView() override;

 private:
  void Rebuild();
  bool IsSlot(pk::SplitView* view, pk::View* subview, int index) const;
  const SideBarWidthLimits* Limits(int index) const;
  float* RememberedWidth(int index);
  void Collapse(int index);
  void Uncollapse(int index);
  ui::Ref<pk::View> slots_[kSlots];
  float lastLeftBarWidth_ = 0;
  float lastRightBarWidth_ = 0;
};

class WINDOW_KIT_API MainWindow : public pk::Window {
 public:
  static ui::Ref<MainWindow> Create(pk::Rect contentRect);

  // The frame a window had before the older systems' zoom, shared by every
  // main window; the empty rectangle when none.
  static pk::Rect PreZoomRect();
  static void SetPreZoomRect(pk::Rect rect);

  // The frame equals the screen's visible frame.
  bool _isZoomed() const;
  void performZoom(ui::Object* sender);
  // Whether any open main window is still zoomed.
  static bool _isLeftZoomedWindow();
  void toggleFullScreen(ui::Object* sender);
  void toggleToolbarShown(ui::Object* sender);
  void setToggledToolbarStates();
  bool isFullScreenMode() const;
  void toggleToolbarShownIfNeed();

  // The zoom button's action.
  const ui::Selector& ZoomButtonAction() const { return zoomAction_; }
  void SetZoomButtonAction(const ui::Selector& action) { zoomAction_ = action; }
  bool ToolbarToggled() const { return toolbarToggled_; }
  bool ToolbarToggleNeeded() const { return toolbarToggleNeeded_; }

  bool RespondsToAction(const ui::Selector& action) const override;
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;

 protected:
  MainWindow();
  ~MainWindow() override;

 private:
  bool ToolbarVisible() const;
  bool toolbarToggled_ = false;
  bool toolbarToggleNeeded_ = false;
  ui::Selector zoomAction_;
};

class WINDOW_KIT_API MainWindowController : public pk::WindowController,
                                            public pk::WindowDelegate,
                                            public MainWindowControllerProtocol {
 public:
  // The side bars' colours (sRGB, alpha 1).
  static pk::Color SideBarBackground();
  static pk::Color SideBarText();
  static pk::Color SideBarBorder();
  // What the full-screen presentation asks for: auto-hidden dock, menu
  // bar and toolbar, full screen.
  static constexpr unsigned kFullScreenPresentationOptions = 3078;

  static ui::Ref<MainWindowController> initWithProtocol(MainWindowProtocol* delegate);

  // Makes a window's attachments view over its document view controller,
  // in the frame given, initialised. The shared attachments panel holds
  // the main window's view; with no maker installed, or a maker that
  // answers null, windows have no attachments panel.
  using AttachmentsViewMaker = std::function<ui::Ref<pk::View>(PDFDocumentViewController*, pk::Rect)>;
  static void SetAttachmentsViewMaker(AttachmentsViewMaker maker);
  pk::View* attachmentsView() const { return attachmentsView_.get(); }

  void initialize();
  void deinitialize();
  bool isInitialized() const { return initialized_; }

  // The document area: its render window and the scroll view showing it.
  const std::shared_ptr<PageRenderWindow>& getPDFDocumentViewController() const { return render_; }
  PDFDocumentScrollView* DocumentScrollView() const { return scroll_.get(); }
  PDFDocumentViewController* PDFViewController() const override { return viewController_.get(); }
  // Gives the window's commands the document view's view-state mode.
  void updateViewStateMode();
  SideTabBar* getLeftSideTabBar() const { return left_; }
  SideTabBar* getRightSideTabBar() const { return right_; }
  CommandManagerMac* getCommandManager() const override { return commandManager_; }
  bool isDocumentLoaded() const override;
  MainSplitView* getMainSplitView() const { return splitView_.get(); }
  MainWindow* getMainWindow() const { return window_.get(); }
  Toolstrip* toolbar() const { return toolbar_; }
  ui::Object* PropertyInspector() const { return inspector_; }

  // Opens a document in the window's document area (the render window's
  // result code).
  int OpenDocument(const std::string& path);

  // The document can only be saved under another name now.
  void needAllowCommandSaveAs();
  // The document's file was removed or renamed on disk: an alert sheet
  // says so, then the window closes. ServiceObjectException when there is
  // no document or no localizer.
  void onHostFileRemoveOrRename();
  // Sets the title for a document (null: the current one unless closing).
  void SetWindowTitle(BLDocument* document, bool closing);

  // pk::WindowDelegate.
  bool WindowShouldClose(pk::Window*) override;
  void WindowWillClose(pk::Window*) override;
  void WindowDidBecomeMain(pk::Window*) override;
  void WindowDidEnterFullScreen(pk::Window*) override;
  void WindowDidExitFullScreen(pk::Window*) override;
  unsigned WindowWillUseFullScreenPresentationOptions(pk::Window*, unsigned proposed) override;
  pk::Rect WindowWillPositionSheet(pk::Window*, pk::Window* sheet, pk::Rect rect) override;

  // Document lifetime (told by the render window).
  void onDocumentOpened(SODetails::BasicServiceObjectPtr<BLDocument> document);
  void onDocumentClosed();
  void onDocumentSaved();

 protected:
  explicit MainWindowController(MainWindowProtocol* delegate);
  ~MainWindowController() override;

 private:
  class Lifetime;
  void SetUpSideBars();
  void SetUpAttachmentsPanel();
  void ReleaseAttachmentsPanelContent();
  void RemoveFullScreenAtClosing();
  void SaveFullScreenPreference();

  MainWindowProtocol* delegate_ = nullptr;
  ui::Ref<MainWindow> window_;
  ui::Ref<MainSplitView> splitView_;
  SideTabBar* left_ = nullptr;
  SideTabBar* right_ = nullptr;
  ui::Ref<pk::View> centre_;
  ui::Ref<PDFDocumentViewController> viewController_;
  ui::Ref<PDFDocumentScrollView> scroll_;
  std::shared_ptr<PageRenderWindow> render_;
  std::shared_ptr<Lifetime> lifetime_;
  CommandManagerMac* commandManager_ = nullptr;
  Toolstrip* toolbar_ = nullptr;
  ui::Object* inspector_ = nullptr;
  DocumentPreviewController* preview_ = nullptr;
  ui::Ref<pk::View> commentsList_;
  ui::Ref<pk::View> attachmentsView_;
  std::shared_ptr<SOEvent::SubscriptionBase> pathChanged_;
  bool closed_ = false;
  bool initialized_ = false;
};

}  // namespace UI
