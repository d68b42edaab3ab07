/*
 * Builds and runs a document window: a split view with tabbed side bars around the document area,
 * a toolbar, shared panels and a command manager. The constructor brings up the document view,
 * initialize places the views and starts the commands, and deinitialize closes the document before
 * it releases what the commands work on. Document events arrive through a Lifetime object that can
 * outlive the controller, and they update the title and the preview. A user's close passes through
 * WindowShouldClose, where a command decides whether the window may go.
 */
#include "ui/MainWindowController.h"
#include "ui/AttachmentsView.h"
#include "ui/CommentsListViews.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "pk/Alert.h"
#include "pk/Foundation.h"
#include "pk/RunLoop.h"
#include "pk/Toolbar.h"
#include "pk/Value.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui/LocalizedControls.h"
#include "ui/PanelSeparateWindow.h"
#include "ui/PasswordSheet.h"

namespace UI {

namespace {

template <class T>
using Ptr = SODetails::BasicServiceObjectPtr<T>;

constexpr const char* kSourceFile = __FILE__;
constexpr int kNotInitialized = 2;
// Up to this AppKit version the zoom button zooms and the controller flips the toolbar after a
// full-screen switch; above it the button switches full screen and no flip is made here.
constexpr double kLastKitWithOwnToolbarToggle = 1265;
constexpr double kCloseDelay = 0.0001;
constexpr pk::Rect kDefaultContent{{120, 80}, {900, 700}};
constexpr double kColourScale = 255.0;
constexpr const char* kMainWindowInterface = "MainWindowController";
constexpr const char* kCommentsListKey = "ButtonCommentsListCaption";
constexpr const char* kAttachmentsPanelKey = "ButtonAttachmentsCaption";
constexpr const wchar_t* kTitleSeparator = L" : ";
constexpr const char* kToggleFullScreenAction = "toggleFullScreen:";
constexpr const char* kPerformZoomAction = "performZoom:";

// The command classes the window runs, as atoms (made once).
struct CommandAtoms {
  uint32_t fullScreen = 0, saveAs = 0, save = 0, prepareAndClose = 0;
  static const CommandAtoms& Get() {
    static const CommandAtoms atoms = [] {
      CommandAtoms a;
      SLGetAtomFromString("CommandSetFullScreenDocumentView", &a.fullScreen);
      SLGetAtomFromString("CommandSaveAsDocument", &a.saveAs);
      SLGetAtomFromString("CommandSaveDocument", &a.save);
      SLGetAtomFromString("CommandPrepareAndTryToCloseDocument", &a.prepareAndClose);
      return a;
    }();
    return atoms;
  }
};

pk::Color Rgb255(double r, double g, double b) { return {r / kColourScale, g / kColourScale, b / kColourScale, 1}; }

uint32_t Argb(pk::Color c) { return c.ToARGB(); }

std::wstring ProductName() { return conv::details::utf2w_conv(ProductWindowTitle()).str(); }

bool IsTrue(const ui::Object* result) {
  // A null result, or one that is not a pk::Value, counts as false, so a close command that
  // returns nothing usable keeps the window open.
  const auto* value = dynamic_cast<const pk::Value*>(result);
  return value && value->NumberValue() != 0;
}

void RegisterInterface() {
  // The static initializer makes the registration happen once per process, however many
  // controllers are built. The interface gives the window a MainSplitView as its content view,
  // which the constructor relies on when it casts.
  static const bool registered = [] {
    pk::RegisterWindowInterface(kMainWindowInterface, [](pk::WindowController&) -> ui::Ref<pk::Window> {
      ui::Ref<MainWindow> window = MainWindow::Create(kDefaultContent);
      auto split = ui::Ref<MainSplitView>::Adopt(new MainSplitView({{0, 0}, kDefaultContent.size}));
      split->SetIdentifier("mainSplitView");
      split->SetAutoresizingMask(pk::kViewWidthSizable | pk::kViewHeightSizable);
      window->SetContentView(split.get());
      return ui::Ref<pk::Window>(window.get());
    });
    return true;
  }();
  (void)registered;
}

MainWindowController::AttachmentsViewMaker& InstalledAttachmentsViewMaker() {
  // Allocated once and not deleted, so the maker stays usable while other statics are being
  // destroyed at exit.
  static MainWindowController::AttachmentsViewMaker* const maker =
      new MainWindowController::AttachmentsViewMaker(&AttachmentsView::MakeForController);
  return *maker;
}

PanelsManagerProtocol* PanelsManagerOf(ui::Object* manager) { return dynamic_cast<PanelsManagerProtocol*>(manager); }

}  // namespace

MainWindowProtocol::~MainWindowProtocol() = default;

void MainWindowController::SetAttachmentsViewMaker(AttachmentsViewMaker maker) {
  // Takes effect for windows initialized afterwards. An empty maker turns the attachments panel
  // off, because SetUpAttachmentsPanel returns early on it.
  InstalledAttachmentsViewMaker() = std::move(maker);
}

// One attachments panel serves every main window: the first window makes
// it around its own view, the others hand theirs over as they become main.
void MainWindowController::SetUpAttachmentsPanel() {
  PanelsManagerProtocol* panels = PanelsManagerOf(GetPanelsManager());
  const AttachmentsViewMaker& maker = InstalledAttachmentsViewMaker();
  if (!panels || !maker) return;
  const PanelRect r = PanelsUIHelper::getRectAttachmentsPanel();
  const pk::Rect frame{{r.x, r.y}, {r.width, r.height}};
  // Made even when the shared panel already exists: this window needs its own view ready for
  // WindowDidBecomeMain to put into the panel.
  attachmentsView_ = maker(viewController_.get(), frame);
  if (!attachmentsView_) return;
  if (panels->isHasPanelForKey(kAttachmentsPanelKey)) return;
  ui::Ref<PanelSeparateWindowBase> panel = panels->createPanel(kAttachmentsPanelKey, frame);
  if (!panel || !panels->addPanel(panel.get(), kAttachmentsPanelKey)) return;
  panels->updatePanelWithSubView(kAttachmentsPanelKey, attachmentsView_.get());
}

// A closed window's list must not stay in the shared panel.
void MainWindowController::ReleaseAttachmentsPanelContent() {
  if (!attachmentsView_) return;
  // Only an AttachmentsView has this step; a view from another maker is just taken out of the
  // panel.
  if (auto* attachments = dynamic_cast<AttachmentsView*>(attachmentsView_.get())) attachments->deinitialize();
  attachmentsView_->RemoveFromSuperview();
  attachmentsView_ = nullptr;
}

// The render window's lifetime notices, passed on while the controller is
// up.
class MainWindowController::Lifetime : public IDocumentLifetimeController {
 public:
  explicit Lifetime(MainWindowController* owner) : owner_(owner) {}
  // The render window may still hold this object after the controller has gone. From here on its
  // notices find no owner and do nothing.
  void Drop() { owner_ = nullptr; }
  MainWindowController* Owner() const { return owner_; }

  void KeepTrackOf(const std::wstring& path) override {
    tracked_ = _WideStringHash(path);
    tracking_ = true;
  }
  // The hash left over from an earlier path does not match once NoTrack has been called.
  bool ItI(uint32_t hash) override { return tracking_ && hash == tracked_; }
  void NoTrack() override { tracking_ = false; }
  void OnPrepareToOpen() override {}
  void OnOpend(Ptr<BLDocument> document) override {
    if (owner_) owner_->onDocumentOpened(std::move(document));
  }
  void OnPrepareToClose() override {}
  void OnClosed() override {
    if (owner_) owner_->onDocumentClosed();
  }
  void OnSaved() override {
    if (owner_) owner_->onDocumentSaved();
  }
  void OnError(const ServiceObjectErrorInfo&) override {}

 private:
  MainWindowController* owner_;
  uint32_t tracked_ = 0;
  bool tracking_ = false;
};

SideBarWidthLimits::~SideBarWidthLimits() = default;

MainSplitView::MainSplitView(pk::Rect frame) : pk::SplitView(frame) { initialize(); }
// The view is its own delegate, so the pointer is cleared before the base class is destroyed.
MainSplitView::~MainSplitView() { SetDelegate(nullptr); }

void MainSplitView::initialize() {
  SetDelegate(this);
  SetVertical(true);
}

void MainSplitView::setContentView(pk::View* view, int index) {
  // An index outside the three slots is ignored, while a null view empties its slot.
  if (index < 0 || index >= kSlots) return;
  if (view) {
    // Side bars start with no width and the centre gets the rest. In a split view 900 wide with a
    // divider of 1, the centre starts at x = 1 with width 899, and the right bar sits at x = 899
    // with width 0.
    const pk::Rect f = Frame();
    const double t = DividerThickness();
    const double w = f.size.width, h = f.size.height;
    switch (index) {
      case kLeft: view->SetFrame({{0, 0}, {0, h}}); break;
      case kCentre: view->SetFrame({{t, 0}, {std::max(0.0, w - t), h}}); break;
      default: view->SetFrame({{std::max(0.0, w - t), 0}, {0, h}}); break;
    }
    // A window resize changes only the document area; the right bar keeps
    // to the right edge.
    const unsigned mask = index == kLeft     ? pk::kViewHeightSizable | pk::kViewMaxXMargin
                          : index == kCentre ? pk::kViewWidthSizable | pk::kViewHeightSizable
                                             : pk::kViewHeightSizable | pk::kViewMinXMargin;
    view->SetAutoresizingMask(mask);
  }
  slots_[index] = ui::Ref<pk::View>(view);
  // Adds the views again in slot order, so left, centre and right keep their places in whatever
  // order the slots were filled. The divider numbers in the delegate methods depend on that order.
  Rebuild();
}

pk::View* MainSplitView::getSubView(int index) const {
  return index < 0 || index >= kSlots ? nullptr : slots_[index].get();
}

void MainSplitView::Rebuild() {
  // A copy that holds references: removing a view changes the list being walked, and a view must
  // not be destroyed halfway through the rebuild.
  std::vector<ui::Ref<pk::View>> old;
  for (const auto& sub : Subviews()) old.push_back(sub);
  for (auto& sub : old) sub->RemoveFromSuperview();
  // The panes keep the frames they were given: laying out a half-filled
  // view would hand a lone side bar the whole width.
  for (auto& slot : slots_)
    if (slot) AddSubview(slot.get());
}

const SideBarWidthLimits* MainSplitView::Limits(int index) const {
  pk::View* bar = getSubView(index);
  // A bar that does not implement SideBarWidthLimits has no limits, which the callers treat like
  // an empty slot.
  return bar ? dynamic_cast<const SideBarWidthLimits*>(bar) : nullptr;
}

// A limit that is not a number or below zero counts as none, so that a bar
// announcing garbage cannot pin or vanish a pane.
float MainSplitView::_getMinWidth(int index) const {
  const SideBarWidthLimits* limits = Limits(index);
  const float value = limits ? limits->minWidth() : SideBarWidthLimits::kNoMinWidth;
  return std::isfinite(value) && value >= 0 ? value : SideBarWidthLimits::kNoMinWidth;
}

float MainSplitView::_getMaxWidth(int index) const {
  const SideBarWidthLimits* limits = Limits(index);
  const float value = limits ? limits->maxWidth() : SideBarWidthLimits::kNoMaxWidth;
  return std::isfinite(value) && value >= 0 ? value : SideBarWidthLimits::kNoMaxWidth;
}

float* MainSplitView::RememberedWidth(int index) {
  // The centre has no remembered width. The null returned for it is what makes Collapse and
  // Uncollapse ignore the document area.
  return index == kLeft ? &lastLeftBarWidth_ : index == kRight ? &lastRightBarWidth_ : nullptr;
}

bool MainSplitView::isSideTabBarVisible(int index) const {
  if (index < 0 || index >= kSlots || !slots_[index]) return false;
  // A bar can be hidden or collapsed independently, and either one makes it count as not visible.
  return !slots_[index]->IsHidden() && !IsSubviewCollapsed(slots_[index].get());
}

// A bar's width as kept for when it comes back: at least its minimum.
static float WidthToRemember(const MainSplitView& split, const pk::View& bar, int index) {
  const float width = float(bar.Frame().size.width);
  // A bar still at its starting width of 0 with a minimum of 200 is remembered as 200, so it does
  // not come back invisible; one dragged to 260 is remembered as 260.
  const float minimum = split._getMinWidth(index);
  return minimum != SideBarWidthLimits::kNoMinWidth ? std::max(minimum, width) : width;
}

void MainSplitView::Collapse(int index) {
  pk::View* bar = getSubView(index);
  float* remembered = RememberedWidth(index);
  if (!bar || !remembered) return;
  *remembered = WidthToRemember(*this, *bar, index);
  // The width has to be remembered before this point, because the frame is set to zero width right
  // after.
  SetSubviewCollapsed(bar, true);
  bar->SetFrameSize({0, Frame().size.height});
  bar->SetHidden(true);
}

// The bar comes back at its remembered width on its own edge, the document
// area taking what lies between the bars.
void MainSplitView::Uncollapse(int index) {
  pk::View* bar = getSubView(index);
  float* remembered = RememberedWidth(index);
  if (!bar || !remembered) return;
  const float minimum = _getMinWidth(index);
  // The bar may announce a larger minimum now than when it was collapsed, so the remembered width
  // is raised to it.
  if (minimum != SideBarWidthLimits::kNoMinWidth && minimum > *remembered) *remembered = minimum;
  SetSubviewCollapsed(bar, false);
  const double t = DividerThickness();
  const double W = Frame().size.width, H = Frame().size.height;
  // The returning bar gets its remembered width, cut to what two dividers leave of the view. The
  // other bar counts only while visible, since a hidden one can still have a width in its frame.
  auto widthOf = [&](int slot) -> double {
    if (slot == index) return std::min<double>(*remembered, std::max(0.0, W - 2 * t));
    return isSideTabBarVisible(slot) ? slots_[slot]->Frame().size.width : 0;
  };
  const double left = slots_[kLeft] ? widthOf(kLeft) : 0;
  const double right = slots_[kRight] ? widthOf(kRight) : 0;
  double at = 0;
  // With a view 900 wide, a divider of 1, a left bar of 250 and the right bar hidden, the centre
  // starts at 251 and ends at 899, so it is 648 wide. The hidden right bar is placed at x = 900
  // with no width.
  if (slots_[kLeft]) {
    slots_[kLeft]->SetFrame({{0, 0}, {left, H}});
    at = left + t;
  }
  if (slots_[kCentre]) {
    const double rightEdge = slots_[kRight] ? W - right - t : W;
    slots_[kCentre]->SetFrame({{at, 0}, {std::max(0.0, rightEdge - at), H}});
  }
  if (slots_[kRight]) slots_[kRight]->SetFrame({{std::max(0.0, W - right), 0}, {right, H}});
  // Shown only after all frames are set, so the bar does not appear at its collapsed size.
  bar->SetHidden(false);
  bar->SetNeedsDisplay(true);
  SetNeedsDisplay(true);
}

void MainSplitView::toggleSideTabBar(int index) {
  // The centre and empty slots cannot be toggled.
  if ((index != kLeft && index != kRight) || !slots_[index]) return;
  if (IsSubviewCollapsed(slots_[index].get()) || slots_[index]->IsHidden())
    Uncollapse(index);
  else
    Collapse(index);
}

void MainSplitView::collapseSideBarPanels() {
  // SetUpSideBars ends with this call, so a new window starts with both bars closed. Unlike
  // Collapse, it leaves the frame widths alone and lets a single AdjustSubviews lay out the
  // result.
  for (int index : {kLeft, kRight}) {
    pk::View* bar = getSubView(index);
    if (!bar) continue;
    *RememberedWidth(index) = WidthToRemember(*this, *bar, index);
    if (!IsSubviewCollapsed(bar)) {
      SetSubviewCollapsed(bar, true);
      bar->SetHidden(true);
    }
  }
  AdjustSubviews();
}

bool MainSplitView::IsSlot(pk::SplitView* view, pk::View* subview, int index) const {
  // The null check matters because getSubView returns null for an empty slot, which a null subview
  // would otherwise match.
  return view == this && subview && subview == getSubView(index);
}

bool MainSplitView::SplitViewCanCollapseSubview(pk::SplitView* view, pk::View* subview) {
  return IsSlot(view, subview, kLeft) || IsSlot(view, subview, kRight);
}

bool MainSplitView::SplitViewShouldCollapseSubviewForDoubleClickOnDivider(pk::SplitView* view, pk::View* subview,
                                                                         int divider) {
  // Divider 0 lies beside the left bar and divider 1 beside the right one, so a double click
  // closes the bar next to the divider that was hit.
  return (divider == 0 && IsSlot(view, subview, kLeft)) || (divider == 1 && IsSlot(view, subview, kRight));
}

bool MainSplitView::SplitViewShouldAdjustSizeOfSubview(pk::SplitView* view, pk::View* subview) {
  // Side bars keep their width when the split view is resized and the document area takes up the
  // difference.
  return !SplitViewCanCollapseSubview(view, subview);
}

double MainSplitView::SplitViewConstrainMinCoordinate(pk::SplitView*, double proposed, int divider) {
  if (divider == 0) {
    const float minimum = _getMinWidth(kLeft);
    // The left bar begins at 0, so the position of divider 0 equals the bar's width and the limit
    // can be returned as it is.
    return minimum != SideBarWidthLimits::kNoMinWidth ? minimum : proposed;
  }
  if (divider == 1) {
    const float maximum = _getMaxWidth(kRight);
    // The right bar is widest when its divider is furthest left, so its maximum width sets the
    // lowest position. With a view 900 wide, a divider of 1 and a maximum of 300, divider 1 stops
    // at 599.
    return maximum != SideBarWidthLimits::kNoMaxWidth ? Bounds().size.width - DividerThickness() - maximum : proposed;
  }
  return proposed;
}

double MainSplitView::SplitViewConstrainMaxCoordinate(pk::SplitView*, double proposed, int divider) {
  if (divider == 0) {
    const float maximum = _getMaxWidth(kLeft);
    return maximum != SideBarWidthLimits::kNoMaxWidth ? maximum : proposed;
  }
  if (divider == 1) {
    const float minimum = _getMinWidth(kRight);
    // The proposed limit is moved left by the bar's minimum width: 899 with a minimum of 200
    // becomes 699.
    return minimum != SideBarWidthLimits::kNoMinWidth ? proposed - minimum : proposed;
  }
  return proposed;
}

bool MainWindowController::isDocumentLoaded() const { return viewController_ && viewController_->isDocumentLoaded(); }

pk::Color MainWindowController::SideBarBackground() { return Rgb255(227, 231, 237); }
pk::Color MainWindowController::SideBarText() { return Rgb255(100, 105, 112); }
pk::Color MainWindowController::SideBarBorder() { return Rgb255(197, 202, 209); }

ui::Ref<MainWindowController> MainWindowController::initWithProtocol(MainWindowProtocol* delegate) {
  return ui::Ref<MainWindowController>::Adopt(new MainWindowController(delegate));
}

// RegisterInterface runs within the argument for the base class, so the interface name is
// registered before the base constructor receives it.
MainWindowController::MainWindowController(MainWindowProtocol* delegate)
    : pk::WindowController((RegisterInterface(), kMainWindowInterface)), delegate_(delegate) {
  CommandAtoms::Get();
  // If either cast fails the member stays null, and initialize then returns without setting
  // anything up.
  window_ = ui::Ref<MainWindow>(dynamic_cast<MainWindow*>(GetWindow()));
  if (window_) splitView_ = ui::Ref<MainSplitView>(dynamic_cast<MainSplitView*>(window_->ContentView()));
  commandManager_ = CreateCommandManager();
  viewController_ = PDFDocumentViewController::Create({{0, 0}, kDefaultContent.size});
  // Brought up at once: the file watch below needs its render window.
  viewController_->initialize();
  scroll_ = ui::Ref<PDFDocumentScrollView>(viewController_->getPDFDocumentView());
  scroll_->SetIdentifier("documentView");
  render_ = viewController_->RenderWindow();
  lifetime_ = std::make_shared<Lifetime>(this);
  // The handler holds only a weak reference, so it does not keep the Lifetime object alive. A call
  // after the controller has gone finds either no object or no owner.
  std::weak_ptr<Lifetime> weak = lifetime_;
  render_->SetFileGoneHandler([weak](const std::string&) {
    auto lifetime = weak.lock();
    if (!lifetime || !lifetime->Owner()) return;
    // onHostFileRemoveOrRename throws when there is no document or window to act on. The exception
    // ends here as a line on stderr and does not reach the render window's code.
    try {
      lifetime->Owner()->onHostFileRemoveOrRename();
    } catch (const ServiceObjectException& e) {
      std::fprintf(stderr, "OrloPDF: %s\n", conv::details::w2utf_conv(e.GetMessage()).str().c_str());
    }
  });
}

MainWindowController::~MainWindowController() {
  // A controller destroyed without an explicit deinitialize still goes through the full teardown,
  // which needs the view controller that is dropped below.
  if (initialized_) deinitialize();
  if (lifetime_) lifetime_->Drop();
  // deinitialize sets this pointer to null, so the release here applies to a controller that was
  // never initialized.
  if (commandManager_) ReleaseCommandManager(&commandManager_);
  if (viewController_) viewController_->deinitialize();
  render_.reset();
  viewController_ = nullptr;
  if (window_ && !window_->IsClosed()) {
    // Cleared before Close, so that no delegate call reaches a controller that is already being
    // destroyed.
    window_->SetDelegate(nullptr);
    window_->Close();
  }
}

void MainWindowController::initialize() {
  // Calling it again while initialized does nothing; after deinitialize the flag is down again.
  if (initialized_ || !window_ || !splitView_) return;
  window_->SetAcceptsMouseMovedEvents(true);
  window_->SetWindowController(this);
  window_->SetDelegate(this);
  window_->SetZoomButtonAction(ui::Selector(
      std::floor(pk::kAppKitVersionNumber) > kLastKitWithOwnToolbarToggle ? kToggleFullScreenAction
                                                                          : kPerformZoomAction));
  if (!inspector_) inspector_ = CreateInspectorPanel(commandManager_);
  SetUpAttachmentsPanel();

  left_ = CreateSideTabs({});
  centre_ = ui::Ref<pk::View>::Adopt(new pk::View(pk::Rect{}));
  centre_->SetIdentifier("documentArea");
  // The document area takes what the window gains or loses.
  centre_->SetAutoresizingMask(pk::kViewWidthSizable | pk::kViewHeightSizable);
  right_ = CreateSideTabs({});
  // The slots are filled while both side bars are still empty; SetUpSideBars adds their panels
  // once they are in the split view.
  splitView_->setContentView(left_, MainSplitView::kLeft);
  splitView_->setContentView(centre_.get(), MainSplitView::kCentre);
  splitView_->setContentView(right_, MainSplitView::kRight);
  centre_->SetAutoresizesSubviews(true);
  centre_->AddSubview(scroll_.get());
  // The centre got its size from setContentView just above. Before that its bounds were the empty
  // rectangle it was created with, and the document view would have been given no area.
  scroll_->SetFrame(centre_->Bounds());
  scroll_->SetAutoresizingMask(pk::kViewWidthSizable | pk::kViewHeightSizable);

  render_->AttachDocumentLifetimeController(lifetime_);
  // The toolbar and the side bars are made before the command manager starts, because the context
  // below passes it the toolbar, and commands may look for panels inside the split view.
  toolbar_ = CreateToolstrip();
  SetUpSideBars();

  if (commandManager_) {
    CommandInitializeContext context;
    context.pdfViewController = viewController_.get();
    context.mainSplitView = splitView_.get();
    context.toolbar = toolbar_;
    context.propertyInspectorFormController = inspector_;
    context.panelsManager = GetPanelsManager();
    context.reserved = false;
    commandManager_->InitializeWithContext(&context);
  }
  // The rotate panel finds its document view through the window, so it
  // starts once it is placed there.
  if (const char* turnKey = right_ ? GetTurnPanelCaptionID() : nullptr)
    if (pk::View* turn = right_->GetSideBarForId(turnKey)) {
      try {
        turn->TryToPerform(ui::Selector("initialize"), nullptr);
      } catch (const ServiceObjectException&) {
        // A window without a document view: the panel stays disabled.
      }
    }
  if (toolbar_) {
    // The toolbar gets the command manager only after InitializeWithContext has run.
    toolbar_->InitializeWithCommandManager(commandManager_);
    window_->SetToolbar(toolbar_->PlatformToolbar());
    toolbar_->DisabledToolbarMenuItems();
  }
  // Taken after the toolbar is attached, because without one the window would be recorded as
  // having its bar hidden.
  window_->setToggledToolbarStates();
  SetWindowTitle(nullptr, false);
  // The full-screen mode kept in the settings is restored through the command, not by calling the
  // window directly.
  if (__TypeSettingOptions::Instance()->Layout.Fullscreen.Value() && commandManager_)
    commandManager_->ExecuteCommandByClassName(CommandAtoms::Get().fullScreen, nullptr);
  // Lets RemoveFullScreenAtClosing run again, as it acts only once until this flag is reset.
  closed_ = false;
  const pk::Rect stored = MainWindow::PreZoomRect();
  // The rectangle is shared by all main windows: if a zoom in another one saved it, this window
  // opens with that frame. In full screen the frame is left alone.
  if (!window_->isFullScreenMode() && stored.size.width > 0 && stored.size.height > 0) window_->SetFrame(stored, true);
  initialized_ = true;
}

void MainWindowController::SetUpSideBars() {
  for (SideTabBar* bar : {left_, right_}) {
    if (!bar) continue;
    bar->Initialize();
    bar->SetBackgroundColor(SideBarBackground());
    bar->SetTextColor(SideBarText());
    bar->SetBorderColor(SideBarBorder());
  }
  if (left_) {
    // A panel without a caption key has no place: it goes back at once.
    auto add = [this](pk::View* panel, const char* key, void (*release)(pk::View*)) {
      if (panel && key)
        left_->AddSideBar(panel, key);
      else if (panel && release)
        release(panel);
    };
    add(CreateFindPanel(), GetFindPanelCaptionID(), &ReleaseFindPanel);
    add(CreateOutlinePanel(), GetOutlinePanelCaptionID(), &ReleaseOutlinePanel);
    preview_ = CreateDocumentPreviewPanelController(render_.get());
    const char* previewKey = GetDocumentPreviewPanelCaptionID();
    if (preview_ && previewKey) {
      // No release function is passed, since this view comes from preview_, and deinitialize
      // releases that controller as a whole.
      add(preview_->GetDocumentPreviewSource(), previewKey, nullptr);
      left_->SelectSideBar(previewKey);
    }
    add(CreateRecentsPanel(), GetRecentsPanelCaptionID(), &ReleaseRecentsPanel);
    if (!commentsList_) {
      auto page = CommentsListView::Create(left_->Bounds());
      page->setPdfViewController(viewController_.get());
      page->initialize();
      // Held by a reference of the controller's own, so the page needs no release function when it
      // is added to the bar.
      commentsList_ = ui::Ref<pk::View>(page.get());
    }
    if (commentsList_) {
      commentsList_->SetWantsLayer(true);
      commentsList_->SetLayerBackgroundColor(Argb(SideBarBackground()));
      add(commentsList_.get(), kCommentsListKey, nullptr);
    }
    // Called after the last panel has been added to the left bar.
    left_->InitializeToolbars();
  }
  if (right_) {
    pk::View* review = CreateCommentsPanel();
    const char* key = GetCommentsPanelCaptionID();
    // Without a caption key deinitialize could not find the panel in the bar again, so it is
    // released at once.
    if (review && !key) ReleaseCommentsPanel(review);
    if (review && key) {
      // The review panel is given the render window here, whereas the comments list above gets the
      // view controller.
      if (auto* panel = dynamic_cast<ReviewPanel*>(review)) panel->SetPdfViewController(render_.get());
      review->SetWantsLayer(true);
      review->SetLayerBackgroundColor(Argb(SideBarBackground()));
      right_->AddSideBar(review, key);
      right_->SelectSideBar(key);
    }
    // The rotate panel goes below the review panel; the review panel stays
    // the one shown.
    RegisterTurnPanelCommands();
    pk::View* turn = CreateTurnPanel();
    const char* turnKey = GetTurnPanelCaptionID();
    if (turn && !turnKey) ReleaseTurnPanel(turn);
    if (turn && turnKey) {
      turn->SetWantsLayer(true);
      turn->SetLayerBackgroundColor(Argb(SideBarBackground()));
      right_->AddSideBar(turn, turnKey);
      // Selected again after the rotate panel has been added, in case adding a panel changes the
      // selection.
      if (key && review) right_->SelectSideBar(key);
    }
    right_->InitializeToolbars();
  }
  // The tabs chosen above stay selected in the closed bars and are what the user sees on opening
  // them.
  splitView_->collapseSideBarPanels();
}

void MainWindowController::deinitialize() {
  if (!initialized_) return;
  // Done while the window and its delegate are still in place, because it may have to leave full
  // screen and then stores the mode.
  RemoveFullScreenAtClosing();
  // Closed while the side bars and panels are still there: the commands
  // that follow the close empty them.
  if (viewController_) viewController_->closeDocumentSync();
  if (inspector_) ReleaseInspectorPanel(inspector_);
  inspector_ = nullptr;
  if (left_) {
    auto drop = [this](const char* key, void (*release)(pk::View*)) {
      if (!key) return;
      // The controller keeps no pointers to these panels and finds them through the bar by key.
      // That is why they are released before the bar itself is taken down.
      if (pk::View* panel = left_->GetSideBarForId(key)) release(panel);
    };
    drop(GetFindPanelCaptionID(), &ReleaseFindPanel);
    drop(GetOutlinePanelCaptionID(), &ReleaseOutlinePanel);
    drop(GetRecentsPanelCaptionID(), &ReleaseRecentsPanel);
  }
  if (auto* page = dynamic_cast<CommentsListView*>(commentsList_.get())) page->deinitialize();
  // Released only after the document has closed, so that onDocumentClosed can still empty the
  // preview.
  if (preview_) ReleaseDocumentPreviewPanelController(&preview_);
  preview_ = nullptr;
  if (right_) {
    const char* key = GetCommentsPanelCaptionID();
    if (pk::View* review = key ? right_->GetSideBarForId(key) : nullptr) ReleaseCommentsPanel(review);
    const char* turnKey = GetTurnPanelCaptionID();
    if (pk::View* turn = turnKey ? right_->GetSideBarForId(turnKey) : nullptr) ReleaseTurnPanel(turn);
  }
  for (SideTabBar** bar : {&left_, &right_}) {
    if (!*bar) continue;
    (*bar)->Deinitialize();
    // The slot is emptied before the bar is released, so the split view is not left with a view
    // that is gone. On the second pass left_ is already null, so the comparison picks the right
    // slot.
    splitView_->setContentView(nullptr, *bar == left_ ? MainSplitView::kLeft : MainSplitView::kRight);
    ReleaseSideTabs(*bar);
    *bar = nullptr;
  }
  ReleaseAttachmentsPanelContent();
  pathChanged_.reset();
  if (toolbar_) {
    // The window lets go of the platform toolbar before the object that provides it is released.
    if (window_) window_->SetToolbar(nullptr);
    toolbar_->Deinitialize();
    ReleaseToolstrip(&toolbar_);
    toolbar_ = nullptr;
  }
  // Released after the inspector and the toolbar, both of which were given this manager.
  if (commandManager_) ReleaseCommandManager(&commandManager_);
  commandManager_ = nullptr;
  // Comes after closeDocumentSync, so the notices of that close could still reach the controller;
  // later ones are dropped.
  if (lifetime_) lifetime_->Drop();
  if (window_ && !window_->IsClosed()) {
    window_->SetDelegate(nullptr);
    window_->Close();
  }
  initialized_ = false;
}

int MainWindowController::OpenDocument(const std::string& path) { return viewController_->openDocumentSync(path); }

void MainWindowController::updateViewStateMode() { viewController_->updateViewStateMode(commandManager_); }

void MainWindowController::SetWindowTitle(BLDocument* document, bool closing) {
  std::wstring title = ProductName();
  Ptr<BLDocument> current;
  // With no document passed in, the one now shown is used, but only on the main thread and not
  // during a close. Otherwise the title is the product name alone.
  if (!document && !closing && pk::IsMainThread() && render_ && render_->IsDocumenOpen()) {
    // current keeps the document alive while the raw pointer is used below.
    current = render_->GetDocumentWeak();
    document = current.get();
  }
  if (document) {
    const wchar_t* text = nullptr;
    try {
      // A document that fails to give its title is treated as having none, and the window shows
      // just the product name.
      document->GetTitle(&text);
    } catch (const ServiceObjectException&) {
      text = nullptr;
    }
    std::wstring name = text ? text : L"";
    // A save names the document after its file, extension and all; the
    // window names it after the file's stem, as when it opened.
    const wchar_t* path = nullptr;
    try {
      document->GetFilePath(&path);
    } catch (const ServiceObjectException&) {
      path = nullptr;
    }
    if (path && *path && !name.empty()) {
      const std::filesystem::path file = conv::WideToPath(path);
      // Only an exact match with the file name is shortened: for report.pdf the title "report.pdf"
      // becomes "report", while "Annual report" stays as it is.
      if (conv::PathToWide(file.filename()) == name) name = conv::PathToWide(file.stem());
    }
    if (!name.empty()) title += kTitleSeparator + name;
  }
  ui::Ref<MainWindow> window = window_;
  if (!window) return;
  std::string utf8 = conv::details::w2utf_conv(title).str();
  // The closure owns the window and the finished text, so it does not depend on the controller if
  // it runs later. The window may have closed by then, hence the check.
  auto apply = [window, utf8] {
    if (!window->IsClosed()) window->SetTitle(utf8);
  };
  if (pk::IsMainThread())
    apply();
  else
    pk::RunOnMainThread(apply);
}

void MainWindowController::onDocumentOpened(Ptr<BLDocument> document) {
  // Comes before the null check, so an empty document also replaces the one in the preview.
  if (preview_) preview_->SetDocument(document);
  SetWindowTitle(document.get(), false);
  if (!document) return;
  std::weak_ptr<Lifetime> weak = lifetime_;
  auto retitle = [weak](const wchar_t*) {
    // The save that moves the file may run on a worker: the title is set
    // on the main thread, later, for the document then shown.
    pk::PostToMainThread([weak] {
      auto lifetime = weak.lock();
      if (lifetime && lifetime->Owner()) lifetime->Owner()->SetWindowTitle(nullptr, false);
    });
  };
  try {
    // Assigning the new subscription drops the one for the previous document. If subscribing fails
    // there is none, and the title then changes only on open, save and close.
    pathChanged_ = document->SubscribeEvent_OnPathChanged(retitle);
  } catch (const ServiceObjectException&) {
    pathChanged_.reset();
  }
}

void MainWindowController::onDocumentClosed() {
  if (preview_) preview_->SetDocument(Ptr<BLDocument>());
  // The closing flag stops SetWindowTitle from picking up a document the render window may still
  // hold.
  SetWindowTitle(nullptr, true);
  pathChanged_.reset();
}

// A save can give the document another name, so the title is worked out again from the document
// now shown.
void MainWindowController::onDocumentSaved() { SetWindowTitle(nullptr, false); }

void MainWindowController::needAllowCommandSaveAs() {
  // The document is marked as modified even when there is no command manager to switch the
  // commands.
  if (auto document = render_->GetDocumentWeak()) document->SetModified(true);
  if (!commandManager_) return;
  // Save As is enabled and Save disabled, so that the changes can go only to a file the user
  // picks. A command the manager does not know is skipped.
  if (CommandMac* saveAs = commandManager_->CommandByClassName(CommandAtoms::Get().saveAs)) saveAs->SetIsEnabled(true);
  if (CommandMac* save = commandManager_->CommandByClassName(CommandAtoms::Get().save)) save->SetIsEnabled(false);
}

void MainWindowController::onHostFileRemoveOrRename() {
  Ptr<BLDocument> document = render_ ? render_->GetDocumentWeak() : Ptr<BLDocument>();
  _PDDocRec* handle = nullptr;
  if (document) document->GetPDDoc(&handle);
  // Both parts are needed: an empty document pointer and a document without an open handle are
  // reported alike. The file-gone handler set in the constructor catches this and prints it.
  if (!document || !handle)
    throw ServiceObjectException(kNotInitialized, L"Not initialized", "_SetModified", kSourceFile, __LINE__);
  // The modified flag and the edits stay: another program removing or
  // replacing the file must not throw unsaved work away, so the close that
  // follows keeps an edited window open.
  if (!window_ || window_->IsClosed())
    throw ServiceObjectException(kNotInitialized, L"Not initialized", "_SourceFileHasBeenDeletedAllert", kSourceFile,
                                 __LINE__);
  if (!GetUiLocalizer())
    throw ServiceObjectException(kNotInitialized, L"Not initialized", "_SourceFileHasBeenDeletedAllert", kSourceFile,
                                 __LINE__);
  auto alert = pk::Alert::Create();
  alert->SetWindowTitle(ProductWindowTitle());
  alert->AddButtonWithTitle(LocalizedText("ButtonOKCaption"));
  alert->SetMessageText(LocalizedText("SourceFileHasBeenDeletedMessage"));
  // The closures keep the window alive until the user has answered the sheet and the timer has
  // fired.
  ui::Ref<MainWindow> window = window_;
  alert->BeginSheetModalForWindow(window_.get(), [window](int) {
    // The close waits for a timer so that the sheet's completion handler has returned first.
    // PerformClose then takes the ordinary route, on which WindowShouldClose can still refuse.
    pk::Timer::Schedule(kCloseDelay, false, [window](pk::Timer&) {
      if (!window->IsClosed()) window->PerformClose();
    });
  });
}

bool MainWindowController::WindowShouldClose(pk::Window*) {
  // Without the manager the close command cannot be asked, so the window stays open.
  if (!commandManager_) return false;
  // The command or the delegate may drop the last outside reference to this controller; the local
  // one keeps it alive until the method returns.
  ui::Ref<MainWindowController> hold(this);
  const ui::Ref<ui::Object> result =
      commandManager_->ExecuteCommandByClassName(CommandAtoms::Get().prepareAndClose, nullptr);
  if (!IsTrue(result.get())) return false;
  // Reached only once the close is agreed, so a refused close leaves the window in full screen.
  // The mode is stored before the delegate hears of the close, since it may take the controller
  // down.
  RemoveFullScreenAtClosing();
  if (delegate_) delegate_->windowControllerWillClose(this);
  return true;
}

void MainWindowController::WindowWillClose(pk::Window*) {}

void MainWindowController::RemoveFullScreenAtClosing() {
  // Both WindowShouldClose and deinitialize come here, and the flag makes the second call do
  // nothing.
  if (closed_ || !window_) return;
  if (window_->isFullScreenMode()) {
    // Left quietly: the window is going.
    window_->SetDelegate(nullptr);
    window_->ToggleFullScreen();
    // Put back because the controller is still in use after this, and deinitialize clears the
    // delegate itself.
    window_->SetDelegate(this);
  }
  closed_ = true;
  // Saved after the switch, so the setting takes the mode the window is in at this moment.
  SaveFullScreenPreference();
}

void MainWindowController::SaveFullScreenPreference() {
  if (!window_) return;
  auto& setting = __TypeSettingOptions::Instance()->Layout.Fullscreen;
  const bool now = window_->isFullScreenMode();
  // Written only when the value differs, so becoming the main window does not touch the setting
  // each time.
  if (setting.Value() != now) setting.Value(now);
}

void MainWindowController::WindowDidBecomeMain(pk::Window*) {
  SaveFullScreenPreference();
  // No superview means that this window's view is not in the shared panel, for example because
  // another window's view took its place; a view already there is left alone.
  if (attachmentsView_ && attachmentsView_->Superview() == nullptr)
    if (PanelsManagerProtocol* panels = PanelsManagerOf(GetPanelsManager()))
      panels->updatePanelWithSubView(kAttachmentsPanelKey, attachmentsView_.get());
  if (delegate_) delegate_->windowControllerDidBecomeMain(this);
  if (right_) {
    const char* key = GetCommentsPanelCaptionID();
    // A missing caption key gives a null view, and the cast turns both that and a view of another
    // type into null, so the refresh is skipped.
    if (auto* review = dynamic_cast<ReviewPanel*>(key ? right_->GetSideBarForId(key) : nullptr))
      review->RefreshNSColorPanel();
  }
}

void MainWindowController::WindowDidEnterFullScreen(pk::Window*) {
  // The toolbar is flipped only after the switch has finished, using what
  // MainWindow::toggleFullScreen decided beforehand.
  if (std::floor(pk::kAppKitVersionNumber) <= kLastKitWithOwnToolbarToggle && window_)
    window_->toggleToolbarShownIfNeed();
}

void MainWindowController::WindowDidExitFullScreen(pk::Window*) {
  // Leaving mirrors entering: the flag was worked out anew for this switch, so the bar returns to
  // its state outside full screen.
  if (std::floor(pk::kAppKitVersionNumber) <= kLastKitWithOwnToolbarToggle && window_)
    window_->toggleToolbarShownIfNeed();
}

unsigned MainWindowController::WindowWillUseFullScreenPresentationOptions(pk::Window*, unsigned) {
  // The options proposed by the system are ignored and the same fixed set is returned each time.
  return kFullScreenPresentationOptions;
}

pk::Rect MainWindowController::WindowWillPositionSheet(pk::Window*, pk::Window* sheet, pk::Rect rect) {
  pk::Toolbar* platform = toolbar_ ? toolbar_->PlatformToolbar() : nullptr;
  // Only the toolbar's own customization sheet is moved. Others, such as the alert for a deleted
  // file, keep the proposed rectangle.
  if (platform && sheet && sheet == platform->CustomizationSheet()) return toolbar_->PositionCustomizationSheet(rect);
  return rect;
}

}  // namespace UI
