/*
 * Shows a document's bookmarks as an outline in the left side bar and hooks the panel into the
 * application's commands, View menu and toolbar. The command finds the panel by its caption id and
 * passes the document view controller down through the scroll view to the outline view, which has
 * its model wrapper build a node tree and gives that to a new data source. A click or the Return
 * key travels the other way, from the selected row to the wrapper. Start-up only returns a
 * registration state; it has to be stored through the setter before the create function hands out
 * panels. Those panels live in one process-wide map until they are released.
 */
#include "BookmarkPanel.h"

#include <cxxabi.h>

#include <algorithm>
#include <map>
#include <typeinfo>

#include "menu-bar/MenuItems.h"
#include "pk/Event.h"
#include "pk/Menu.h"
#include "pk/NotificationCenter.h"
#include "support-proxy/atom_of.h"
#include "ui/MainWindowController.h"
#include "ui/ToolbarRegistration.h"
#include "ui-command-base/ToolbarItems.h"

namespace UI {

namespace {

// The view sets this name as its action and compares against it in RespondsToAction and
// TryToPerform, so all three have to use the same constant.
constexpr const char* kBookmarkAction = "_bookmarkAction:";
constexpr pk::Rect kPanelFrame{{0, 0}, {300, 600}};
constexpr uint32_t kMenuMaskControlCommand = kMenuMaskControl | kMenuMaskCommand;
// The menu library's item base, by the name its type information carries:
// the type lives in that library alone.
constexpr const char* kLocalizedItemTypeName = "N2UI26MenuItemWithLocalizedTitleE";

using SL::AtomOf;

int32_t& State() {
  // Starts as not registered, so no panel or caption id is given out until a start-up result has
  // been stored.
  static int32_t state = kOutlineNoBridge;
  return state;
}

// The map's references keep panels alive for callers that hold only a plain pointer. The outer
// pointer is never deleted, so no panel destructor runs during static destruction at exit. The map
// itself exists only while there are panels.
std::unique_ptr<std::map<pk::View*, ui::Ref<BookmarkPanel>>>& Panels() {
  static auto* panels = new std::unique_ptr<std::map<pk::View*, ui::Ref<BookmarkPanel>>>();
  return *panels;
}

// Whether the object's type is the named class or derives from it along a
// single-inheritance chain, compared by name so that the class's own type
// information need not be here.
bool TypeIsOrDerivesFrom(const std::type_info& type, const char* name) {
  const std::type_info* at = &type;
  while (at) {
    // Compares the characters, not the pointers, since two libraries can each have their own copy
    // of a type's name.
    if (std::string_view(at->name()) == name) return true;
    // In the Itanium C++ ABI this record describes a class with one public, non-virtual base. A
    // class with no base, several bases or a virtual one has another record, so the cast gives
    // null and the walk ends with false. For an item class derived from the wanted one, the first
    // name differs, the step to the base matches and the result is true.
    const auto* single = dynamic_cast<const abi::__si_class_type_info*>(at);
    at = single ? single->__base_type : nullptr;
  }
  return false;
}

}  // namespace

std::string MenuItemLocalizedKey(pk::MenuItem* item) {
  // The null test has to come first, because typeid on a dereferenced null pointer throws. On a
  // real item typeid gives the dynamic type, and that check is what makes the static cast below
  // valid.
  if (!item || !TypeIsOrDerivesFrom(typeid(*item), kLocalizedItemTypeName)) return {};
  return static_cast<MenuItemWithLocalizedTitle*>(item)->localizedKey();
}

// ---- DocumentViewControllerLink ----

SODetails::BasicServiceObjectPtr<BLDocument> DocumentViewControllerLink::getDocumentWeak() const {
  // A link over a null controller answers with an empty pointer, and the two calls below do
  // nothing.
  return controller_ ? controller_->getDocumentWeak() : SODetails::BasicServiceObjectPtr<BLDocument>();
}
void DocumentViewControllerLink::executeAction(_PDActionRec* action) {
  if (controller_) controller_->executeAction(action);
}
void DocumentViewControllerLink::goToDestination(_PDDestRec* destination) {
  if (controller_) controller_->goToDestination(destination);
}

// ---- BookmarksDataSource ----

BookmarksDataSource::BookmarksDataSource() : root_(BookmarksViewNode::initWithTitle(u"", nullptr).get()) {}

BookmarksDataSource::~BookmarksDataSource() {
  // Without recursion: the nodes of a deep outline go one by one.
  if (root_) root_->removeAllChildren();
}

// Takes the old tree apart before letting it go, for the same reason as the destructor. The
// comparison matters when the root passed in is the one already held: without it the tree just
// built would be emptied.
void BookmarksDataSource::setRootNode(BaseNode* root) {
  if (root_ && root_.get() != root) root_->removeAllChildren();
  root_ = ui::Ref<BaseNode>(root);
}

long BookmarksDataSource::NumberOfChildrenOfItem(pk::OutlineView*, ui::Object* item) {
  // A null item means the invisible root. An object that is not a node gives null here and so has
  // no children.
  auto* node = item ? dynamic_cast<BaseNode*>(item) : root_.get();
  return node ? long(node->childrenCount()) : 0;
}

ui::Object* BookmarksDataSource::ChildOfItem(pk::OutlineView*, long index, ui::Object* item) {
  auto* node = item ? dynamic_cast<BaseNode*>(item) : root_.get();
  // The sign is tested before the conversion, where -1 would turn into a huge index. The upper
  // bound is left to childAtIndex.
  return node && index >= 0 ? node->childAtIndex(size_t(index)) : nullptr;
}

bool BookmarksDataSource::IsItemExpandable(pk::OutlineView*, ui::Object* item) {
  // Unlike the two methods above there is no fall-back to the root: null and foreign objects are
  // simply not expandable.
  auto* node = dynamic_cast<BaseNode*>(item);
  return node && !node->isLeaf();
}

std::u16string BookmarksDataSource::ObjectValueForTableColumnByItem(pk::OutlineView*, pk::TableColumn*,
                                                                    ui::Object* item) {
  auto* node = dynamic_cast<BaseNode*>(item);
  return node ? node->title() : std::u16string();
}

// ---- BookmarksOutlineView ----

ui::Ref<BookmarksOutlineView> BookmarksOutlineView::Create() {
  // The view comes back without a target. The owner has to call initialize() before clicks can
  // lead anywhere; BookmarkScrollView does so in its constructor.
  auto view = ui::Ref<BookmarksOutlineView>::Adopt(new BookmarksOutlineView());
  auto column = ui::Ref<pk::TableColumn>::Adopt(new pk::TableColumn(kColumnIdentifier));
  column->SetMinWidth(kColumnMinWidth);
  column->SetWidth(kColumnMinWidth);
  view->AddTableColumn(column.get());
  view->SetOutlineTableColumn(column.get());
  view->SetHeaderView(nullptr);
  view->SetAutoresizingMask(kResizingMask);
  view->SetIdentifier("bookmarks");
  return view;
}

BookmarksOutlineView::BookmarksOutlineView()
    : LeftSideBarOutlineView(pk::Rect{}), wraper_(std::make_shared<BookmarkTreeModelWraper>()) {}

// The base lets go of the data source without asking it again.
BookmarksOutlineView::~BookmarksOutlineView() {
  // bookmarkWraper() hands out shared ownership, so the wrapper may outlive this view. It is reset
  // here and not left to its own destructor.
  if (wraper_) wraper_->Reset();
}

void BookmarksOutlineView::initialize() {
  LeftSideBarOutlineView::initialize();
  SetAutoresizesOutlineColumn(true);
  // Being its own target, the view gets its row action back through TryToPerform.
  SetTarget(this);
  SetAction(ui::Selector(kBookmarkAction));
}

void BookmarksOutlineView::setBookmarksDataSourceFor(PDFDocumentViewController* controller) {
  // A null controller is passed on as null and still leads to a rebuild and a reload, so the view
  // does not go on showing the previous document.
  setBookmarksDataSourceWith(controller ? std::make_shared<DocumentViewControllerLink>(controller) : nullptr);
}

void BookmarksOutlineView::setBookmarksDataSourceWith(std::shared_ptr<BookmarkViewController> controller) {
  if (wraper_) {
    // SetDocument takes no argument, so the new controller has to be in place before it, and both
    // before the model is rebuilt.
    wraper_->setViewController(std::move(controller));
    wraper_->SetDocument();
    _setBookmarksDataSource();
  }
  ReloadData();
}

// Each call makes a new source, so rows of an earlier document are not mixed with the new ones.
// The local reference to the root keeps the tree alive to the end of the loop.
void BookmarksOutlineView::_setBookmarksDataSource() {
  auto source = std::make_shared<BookmarksDataSource>();
  ui::Ref<BaseNode> root = wraper_->RebuildModel(source->rootNode());
  source->setRootNode(root.get());
  // The base gets the same object; this typed copy is what bookmarksDataSource() returns.
  source_ = source;
  setDataSource(source);
  SetAction(ui::Selector(kBookmarkAction));
  // Looks at the root's direct children only. If A is open and its child A1 is open too,
  // ExpandItem is called for A and not for A1.
  for (size_t i = 0; i < root->childrenCount(); ++i) {
    auto* item = dynamic_cast<BookmarksViewNode*>(root->childAtIndex(i));
    if (item && item->isExpanded()) ExpandItem(item);
  }
}

void BookmarksOutlineView::clearContent() {
  // The base lets go of the source before the view does, since the source's destructor empties the
  // node tree. The reload comes last, when there are no rows left to ask for.
  clearDataSource();
  source_.reset();
  if (wraper_) wraper_->Reset();
  ReloadData();
}

pk::Cell* BookmarksOutlineView::PreparedCellAtColumnRow(int column, int row) {
  pk::Cell* cell = LeftSideBarOutlineView::PreparedCellAtColumnRow(column, row);
  auto* node = dynamic_cast<BookmarksViewNode*>(ItemAtRow(row));
  if (!cell || !node) return cell;
  // What the bookmark does not say keeps the panel's default: the system
  // font, white on the selection, the control text colour elsewhere.
  if (const auto& attributes = node->attrDictionary()) {
    // The two attributes are independent: a bookmark with only a colour keeps the default font.
    if (attributes->font) cell->SetFont(attributes->font.get());
    if (attributes->foregroundColor) cell->SetTextColor(*attributes->foregroundColor);
  }
  // Measured after the font is set, because the cell's width depends on it.
  tableColumnSetMinWidth(row, cell->CellSize().width, kLevelOffset);
  return cell;
}

void BookmarksOutlineView::KeyDown(const pk::Event& e) {
  if (e.keyCode == kReturnKeyCode) {
    // Return acts on the selected row just as a click does and is not passed to the base; other
    // keys are.
    _bookmarkAction();
    return;
  }
  LeftSideBarOutlineView::KeyDown(e);
}

// Has to accept the same names as TryToPerform, or an action would be announced and then not
// carried out, or the reverse.
bool BookmarksOutlineView::RespondsToAction(const ui::Selector& action) const {
  return action.Name() == kBookmarkAction || LeftSideBarOutlineView::RespondsToAction(action);
}

bool BookmarksOutlineView::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  if (action.Name() == kBookmarkAction) {
    _bookmarkAction();
    return true;
  }
  return LeftSideBarOutlineView::TryToPerform(action, sender);
}

void BookmarksOutlineView::_bookmarkAction() {
  const int row = SelectedRow();
  // A negative row means that nothing is selected.
  if (row < 0 || !wraper_) return;
  wraper_->TreeItemClickInternal(dynamic_cast<BaseNode*>(ItemAtRow(row)));
}

// ---- BookmarkScrollView ----

ui::Ref<BookmarkScrollView> BookmarkScrollView::Create(pk::Rect frame) {
  return ui::Ref<BookmarkScrollView>::Adopt(new BookmarkScrollView(frame));
}

BookmarkScrollView::BookmarkScrollView(pk::Rect frame) : pk::ScrollView(frame), outline_(BookmarksOutlineView::Create()) {
  SetDocumentView(outline_.get());
  SetHasVerticalScroller(true);
  SetHasHorizontalScroller(true);
  SetAutoresizesSubviews(true);
  SetAutoresizingMask(LeftSideBarOutlineView::kResizingMask);
  // Only a starting size; fitOutline() sets the height later.
  outline_->SetFrame(kOutlineFrame);
  outline_->initialize();
}

void BookmarkScrollView::clearContent() {
  outline_->clearContent();
  fitOutline();
}
void BookmarkScrollView::updateContentFor(PDFDocumentViewController* controller) {
  outline_->setBookmarksDataSourceFor(controller);
  // Fits the outline to the new rows first, so that the scroll to the beginning works with the
  // final height.
  fitOutline();
  ScrollToBeginningOfDocument();
}

// The outline is as tall as its rows or the visible area, whichever is
// more, whatever the resizes before left it at.
void BookmarkScrollView::fitOutline() {
  // The outline's height depends on the visible area, so the scroll view is tiled first, then the
  // outline, and the scrollers are adjusted to the result.
  Tile();
  outline_->Tile();
  ReflectScrolledClipView();
}

// ---- BookmarkPanel ----

ui::Ref<BookmarkPanel> BookmarkPanel::Create(pk::Rect frame) {
  return ui::Ref<BookmarkPanel>::Adopt(new BookmarkPanel(frame));
}

BookmarkPanel::BookmarkPanel(pk::Rect frame) : pk::View(frame) {
  // The scroll view follows the panel through the frame notice alone, so
  // that a panel folded to no width keeps the layout it had.
  SetAutoresizesSubviews(false);
  SetAutoresizingMask(LeftSideBarOutlineView::kResizingMask);
  SetIdentifier("bookmarksPanel");
  scroll_ = BookmarkScrollView::Create(frame);
  // Needs scroll_ to be set. It replaces the frame just passed to Create, which was in the
  // coordinates of the panel's parent.
  _layoutSubView();
  scroll_->SetWantsLayer(true);
  scroll_->SetLayerBorder(kScrollBorderWidth, pk::Color::Named("darkGray").ToARGB());
  SetWantsLayer(true);
  SetLayerBackgroundColor(kBackground.ToARGB());
  AddSubview(scroll_.get());
  SetPostsFrameChangedNotifications(true);
  // The callback keeps a plain pointer to this panel, so the token has to be kept and the observer
  // removed in the destructor. It is called only because posting was switched on above.
  frameToken_ = pk::NotificationCenter::Default().AddObserver(pk::kViewFrameDidChangeNotification, this,
                                                              [this](const pk::Notification&) {
                                                                if (Frame().size.width != 0) _layoutSubView();
                                                              });
}

BookmarkPanel::~BookmarkPanel() {
  if (frameToken_) pk::NotificationCenter::Default().RemoveObserver(frameToken_);
}

// The scroll view sits in the panel's own coordinates, the border inside
// each edge.
void BookmarkPanel::_layoutSubView() {
  const pk::Size size = Frame().size;
  // With the border of 20, a panel of 300 by 600 gives the scroll view the origin 20, 20 and the
  // size 260 by 560. A panel 30 wide would give -10, which is raised to 0.
  scroll_->SetFrame({{border_, border_}, {std::max(0.0, size.width - 2 * border_), std::max(0.0, size.height - 2 * border_)}});
  scroll_->fitOutline();
}

void BookmarkPanel::clearContent() { scroll_->clearContent(); }
void BookmarkPanel::updateContentFor(PDFDocumentViewController* controller) { scroll_->updateContentFor(controller); }

// ---- CommandShowHideBookmarksPanel ----

ORLO_COMMAND_CLASS(CommandShowHideBookmarksPanel, CommandShowHideSideBarPanel);

const ui::Class* CommandShowHideBookmarksPanel::BaseClass() { return CommandShowHideBookmarksPanelClass(); }

void CommandShowHideBookmarksPanel::InitializeWithContext(const CommandInitializeContext* context,
                                                          CommandManagerMac* parent) {
  CommandShowHideSideBarPanel::InitializeWithContext(context, parent);
  setSubViewId(MainSplitView::kLeft);
  setSideTabBarPanel();
  // The same id that bookmarkPanel() searches for.
  setSelectedSideBarId(kOutlinePanelCaptionId);
}

BookmarkPanel* CommandShowHideBookmarksPanel::bookmarkPanel() const {
  // Looked up afresh on each call, not cached. With no side bar, or another kind of view under the
  // id, the result is null and the content methods do nothing.
  SideTabBar* bar = getBaseSideTabBarPanel();
  return bar ? dynamic_cast<BookmarkPanel*>(bar->GetSideBarForId(kOutlinePanelCaptionId)) : nullptr;
}

void CommandShowHideBookmarksPanel::updateContent() {
  // Empties the old outline before the new controller is read.
  clearContent();
  if (BookmarkPanel* panel = bookmarkPanel()) panel->updateContentFor(pdfViewControllerProtocol());
}

void CommandShowHideBookmarksPanel::clearContent() {
  if (BookmarkPanel* panel = bookmarkPanel()) panel->clearContent();
}

// ---- The module ----

int32_t InitializeOutlinePanelModule(IUiBridge* bridge) {
  // Registers the command, then the menu item, then the toolbar item. A failure returns at once
  // and does not undo the earlier steps, so the command can be registered although the result is
  // not kOutlineRegistered. The caller stores the result; this function does not.
  if (!bridge || !bridge->registerCommandClass) return kOutlineNoBridge;
  const uint32_t command = AtomOf(kBookmarksCommandName);
  bridge->registerCommandClass(CommandShowHideBookmarksPanelClass(), command, kWindowCommandManager);
  if (!bridge->menuByAtom || !bridge->menuItemCreator) return kOutlineNoBridge;
  pk::Menu* view = bridge->menuByAtom(AtomOf("ApplicationMenu_View"));
  // The creator comes from menu-bar.so: its calls go through the virtual
  // table.
  auto* items = static_cast<MenuItemCreator*>(bridge->menuItemCreator());
  if (!view || !items) return kOutlineNoBridge;
  int ruler = -1;
  for (int i = 0; i < view->NumberOfItems() && ruler < 0; ++i)
    if (MenuItemLocalizedKey(view->ItemAtIndex(i)) == kRulerItemKey) ruler = i;
  if (ruler < 0) return kOutlineNoPlace;
  // Has to come before createMenuItemWith, since the cast of the new item below relies on this
  // class.
  items->setClassMenuItemByAtom(AtomOf("MenuItemShowHideWithCommandOnOff"));
  // The modifier mask is a setting of the creator itself, so it is saved and put back; otherwise
  // items made later would also get Control and Command.
  const uint32_t mask = items->keyEquivalentModifierMask();
  items->setKeyEquivalentModifierMask(kMenuMaskControlCommand);
  ui::Ref<pk::MenuItem> toggle = items->createMenuItemWith(u"1", "MenuShowBookmarksCaption", command);
  items->setKeyEquivalentModifierMask(mask);
  // Without an item the menu stays as it is and the toolbar part still runs.
  if (toggle) {
    // The creator made an item of the class it was given.
    auto* showHide = static_cast<MenuItemShowHideWithCommandOnOff*>(toggle.get());
    showHide->setShowlLocalizedKey("MenuShowBookmarksCaption", "MenuHideBookmarksCaption");
    showHide->updateTitle();
    // Directly below the ruler item: with the ruler at index 4 the new item goes to 5.
    view->InsertItem(toggle.get(), ruler + 1);
  }

  if (!bridge->getToolbarRegistrationProtocol || !bridge->createToolbarRegistrationItemProtocol)
    return kOutlineNoBridge;
  auto* registry = dynamic_cast<ToolbarRegProtocol*>(bridge->getToolbarRegistrationProtocol());
  if (!registry) return kOutlineNoBridge;
  if (registry->itemCount() == 0) return kOutlineNoPlace;
  for (unsigned long i = 0; i < registry->itemCount(); ++i) {
    const ToolbarRegItemProtocol* entry = registry->getItemByIndex(i);
    if (!entry) return kOutlineNoBridge;
    const ToolbarItemCreateCtx* context = entry->getContext();
    // The null tests come before the std::string is built, which must not be given a null pointer.
    if (entry->getType() != ImageItem || !context || !context->identifier ||
        std::string(context->identifier) != kSearchButtonIdentifier)
      continue;
    const ToolbarItemCreateCtx bookmarks = CommandToolbarContext(
        command, kBookmarksCommandName, kOutlinePanelCaptionId, kOutlinePanelCaptionId, "tb-bookmarks");
    // Uses the search button's own index. The function returns straight after, so the loop does
    // not go on over a registry that has changed.
    if (!InsertToolbarItem(*bridge, *registry, ImageItem, bookmarks, i)) return kOutlineNoBridge;
    return kOutlineRegistered;
  }
  return kOutlineNoPlace;
}

int32_t OutlinePanelRegistrationState() { return State(); }
// Also switches creation, release and the caption id on or off: all three work only in the
// registered state.
void SetOutlinePanelRegistrationState(int32_t state) { State() = state; }

pk::View* CreateOutlinePanelView() {
  if (State() != kOutlineRegistered) return nullptr;
  auto& panels = Panels();
  if (!panels) panels = std::make_unique<std::map<pk::View*, ui::Ref<BookmarkPanel>>>();
  // Each call makes a new panel. The caller gets a borrowed pointer, and the map holds the
  // reference until ReleaseOutlinePanelView.
  ui::Ref<BookmarkPanel> panel = BookmarkPanel::Create(kPanelFrame);
  pk::View* view = panel.get();
  (*panels)[view] = panel;
  return view;
}

void ReleaseOutlinePanelView(pk::View* view) {
  auto& panels = Panels();
  if (State() != kOutlineRegistered || !view || !panels) return;
  // Found by address without touching the object, so an unknown pointer, or one already released,
  // is ignored.
  auto it = panels->find(view);
  if (it == panels->end()) return;
  // Keeps the panel alive past the erase so that its content can still be cleared.
  ui::Ref<BookmarkPanel> panel = it->second;
  panels->erase(it);
  panel->clearContent();
  if (panels->empty()) panels.reset();
}

const char* OutlinePanelCaptionId() { return State() == kOutlineRegistered ? kOutlinePanelCaptionId : nullptr; }

std::size_t LiveOutlinePanels() {
  auto& panels = Panels();
  // Counts the panels not yet released; a released one that a parent view still holds is not
  // included.
  return panels ? panels->size() : 0;
}

}  // namespace UI
