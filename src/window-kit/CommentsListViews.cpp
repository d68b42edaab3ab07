// The comments list's outline view and its side-bar page. Builds run on
// threads the outline view owns and joins before it goes; a worker never
// waits for the main thread: everything it hands over goes through the
// invoker without waiting, and is dropped when the view went meanwhile.
#include <algorithm>
#include <cmath>
#include <limits>

#include "pk/RunLoop.h"
#include "support-proxy/atom_of.h"
#include "pk/Window.h"
#include "ui/CommentsListViews.h"
#include "ui/DocumentScrollView.h"
#include "ui/DocumentViewController.h"
#include "ui/LocalizedControls.h"
#include "ui/ModuleKeepers.h"
#include "ui/UIInvokerObject.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

constexpr const char* kSourceFile = "src/window-kit/CommentsListViews.cpp";
constexpr int32_t kNotInitialized = 2;
// Operation codes as the annotation event delivers them. A code without a name here, such as 3,
// reaches the default branch of _OnAnnotChanged and changes nothing in the list.
constexpr PDAnnotOperation kAnnotInserted = 0;
constexpr PDAnnotOperation kAnnotDeleted = 1;
constexpr PDAnnotOperation kAnnotChanged = 2;
constexpr PDAnnotOperation kAnnotChangedInModel = 4;
// Tested as a bit, not as a value: a locked state of 1 or 3 counts as locked, 0 or 2 does not.
constexpr unsigned kLockedBit = 1;
constexpr unsigned kFlexibleBottomMargin = 8;
constexpr float kHugeHeight = std::numeric_limits<float>::max();
// Actions are matched by comparing these strings, so a name set on a control or a menu item must
// also be known to RespondsToAction and TryToPerform of the view that handles it.
constexpr const char* kActionSelector = "_commentsListAction";
constexpr const char* kAddReplySelector = "addReply";
constexpr const char* kRemoveItemSelector = "removeItem";
constexpr const char* kButtonsSelector = "onPressbtnController:";
constexpr const char* kExpandCollapseSelector = "onPressExpandCollapseController:";

// Atomic because worker threads read it through _toMain while another thread may set it. As long
// as it is null, work meant for the main thread is dropped.
std::atomic<UIInvokerProtocol*> g_invoker{nullptr};

struct CommandAtoms {
  uint32_t navigate = SL::AtomOf("CommandNavigateToAnnotation");
  uint32_t remove = SL::AtomOf("CommandDeleteAnnot");
  uint32_t reply = SL::AtomOf("CommandAddReplyStickerNote");
  uint32_t resetPopUps = SL::AtomOf("CommandResetPopUps");
};
// A function-local static is built on first call, and by one thread only, so the atoms are ready
// even if something asks for them during static initialization.
const CommandAtoms& Commands() {
  static const CommandAtoms atoms;
  return atoms;
}
// Binding this reference makes the atoms when the module's statics are set up, so that the first
// command does not have to.
[[maybe_unused]] const CommandAtoms& kCommandsAtLoad = Commands();

// Carries the data source's notices to the outline view or the page. The
// owner clears `target` (under the source's observer lock, by removing the
// proxy) before it goes.
template <class Owner>
struct NoticeProxy : ui::Object {
  explicit NoticeProxy(const ui::Class* cls, Owner* owner) : ui::Object(cls), owner(owner) {}
  Owner* owner;
};

// The type string "v@:q" puts the receiver at 0, the selector at 1 and the number at 2. An
// argument without a value gives -1, which onUpdateProgress passes on as -1; a value of another
// type than int64_t makes any_cast throw.
int64_t IntArgument(ui::Invocation& invocation) {
  const std::any& value = invocation.GetArgument(2);
  return value.has_value() ? std::any_cast<int64_t>(value) : -1;
}

// Each segment as wide as its title needs, the control as wide as its
// segments: an even share of a fixed width cuts longer titles short.
void FitSegments(pk::SegmentedControl* control, double padding) {
  pk::TextAttributes attributes;
  attributes.font = control->GetFont();
  attributes.wrap = false;
  double total = 0;
  for (int i = 0; i < control->SegmentCount(); ++i) {
    // Rounded up so that a fraction of a point does not cut the title: a text 40.3 wide with a
    // padding of 12 needs 52.3 and gets 53. The total adds the rounded widths, so the control ends
    // where its last segment does.
    const double width = std::ceil(pk::MeasureText(control->Label(i), attributes).width + padding);
    control->SetWidth(width, i);
    total += width;
  }
  control->SetFrameSize({total, control->Frame().size.height});
}

// The indentation is read once and kept.
double SharedIndentation(const pk::OutlineView* outline) {
  static const double indentation = outline->IndentationPerLevel();
  return indentation;
}

}  // namespace

UIInvokerProtocol* GetGlobalInvoker() { return g_invoker.load(); }
void SetGlobalInvoker(UIInvokerProtocol* invoker) { g_invoker.store(invoker); }

// ---- CommentsListOutlineView ----

using OutlineProxy = NoticeProxy<CommentsListOutlineView>;

ui::Ref<CommentsListOutlineView> CommentsListOutlineView::Create(pk::Rect frame) {
  auto view = ui::Ref<CommentsListOutlineView>::Adopt(new CommentsListOutlineView(frame));
  auto column = ui::Ref<pk::TableColumn>::Adopt(new pk::TableColumn(kColumnIdentifier));
  // A panel made with no width still gets a usable column: a frame 0 wide takes the default column
  // width instead.
  column->SetWidth(std::max(frame.size.width, LeftSideBarOutlineView::kDefaultColumnWidth));
  view->AddTableColumn(column.get());
  view->SetOutlineTableColumn(column.get());
  view->SetHeaderView(nullptr);
  // The column follows the list's width: kept at the width the panel was
  // made with (a collapsed side bar's), it would cut the titles short.
  view->SetColumnAutoresizingStyle(pk::TableColumnAutoresizing::LastColumnOnly);
  view->SetIdentifier("commentsList");
  // The base version is named on purpose. This class's own initialize() already ran in the
  // constructor and would return at its guard, leaving the base part undone.
  view->LeftSideBarOutlineView::initialize();
  view->SetTarget(view.get());
  view->SetAction(ui::Selector(kActionSelector));
  return view;
}

CommentsListOutlineView::CommentsListOutlineView(pk::Rect frame) : LeftSideBarOutlineView(frame) {
  initialize();
  isListCreated_ = false;
}

// The order matters. Dropping alive_ makes main-thread work that is still queued do nothing. The
// observers go next, so that the source no longer reaches the proxy, whose owner pointer is about
// to dangle. The cancel flag is set before the join, so a running build can see it while we wait.
// The join must come before the members are destroyed: each worker locks conditionLock_ as its
// last step, and a std::thread destroyed while joinable ends the process.
CommentsListOutlineView::~CommentsListOutlineView() {
  alive_.reset();
  if (source_) {
    source_->removeObserver(noticeProxy_.get());
    source_->removeObserver(observer_.get());
    source_->setCancelUpdateItemsCommentsList(true);
    source_->forgetDocument();
  }
  _joinWorkers(true);
  _unsubscribeAnnotsEvents();
  source_.reset();
}

void CommentsListOutlineView::initialize() {
  // Reached from the constructor and again for each new list. The guard keeps noticeProxy_ the
  // same object throughout, which matters because clearDataSource and the destructor remove
  // observers by that pointer.
  if (isSelfInitialize_) return;
  isSelfInitialize_ = true;
  _setInUpdateProgressingState(false);
  font_ = pk::Font::SystemFont(pk::kSmallSystemFontSize);
  _clearRemembered();
  // The finished notice reaches the view through a proxy that a worker may
  // hold after the view went: the proxy, not the view, is the observer.
  static const ui::Class* cls = [] {
    return new ui::Class(
        "CommentsListOutlineViewNotices", ui::Object::RootClass(),
        {{ui::Selector(kOnUpdateItemsCommentsListDataStarted), "v@:", [](ui::Object*, ui::Invocation&) {}},
         {ui::Selector(kOnUpdateItemsCommentsListDataFinished), "v@:",
          [](ui::Object* self, ui::Invocation&) { static_cast<OutlineProxy*>(self)->owner->_onFinished(); }},
         {ui::Selector(kOnReloadData), "v@:",
          [](ui::Object* self, ui::Invocation&) {
            CommentsListOutlineView* view = static_cast<OutlineProxy*>(self)->owner;
            view->_toMain([view] { view->_reloadData(); });
          }}},
        {CommentsListDataSourceDelegateProtocol()});
  }();
  noticeProxy_ = ui::Ref<ui::Object>::Adopt(new OutlineProxy(cls, this));
}

void CommentsListOutlineView::_onFinished() {
  // The flag changes under the lock that clearDataSource holds while it tests it. Without the
  // lock, the change could fall between that test and the start of the wait, and the wake-up would
  // be lost.
  std::lock_guard<std::mutex> hold(conditionLock_);
  inUpdateProgressing_.store(false);
  // The delegate hears the state on the main thread.
  _toMain([this] { _notifyDelegate(&CommentsListOutlineViewDelegate::commentsListOutlineViewDidChangeUpdateProgressingState); });
  condition_.notify_all();
}

// The notice carries no value: the delegate asks inUpdateProgressing() when it hears it. A notice
// queued from a worker therefore reports the state at delivery, which may be newer than the one
// that caused it.
void CommentsListOutlineView::_setInUpdateProgressingState(bool state) {
  inUpdateProgressing_.store(state);
  if (pk::IsMainThread())
    _notifyDelegate(&CommentsListOutlineViewDelegate::commentsListOutlineViewDidChangeUpdateProgressingState);
  else
    _toMain([this] { _notifyDelegate(&CommentsListOutlineViewDelegate::commentsListOutlineViewDidChangeUpdateProgressingState); });
}

void CommentsListOutlineView::_notifyDelegate(void (CommentsListOutlineViewDelegate::*notice)()) {
  if (delegate_) (delegate_->*notice)();
}

// The weak pointer is tested when the work runs, not when it is queued, so a closure may capture
// the raw view pointer. This holds as long as the view is destroyed on the thread the invoker runs
// the work on; otherwise the view could go between the test and the call. With no invoker set, the
// work is dropped.
void CommentsListOutlineView::_toMain(std::function<void()> fn) {
  UIInvokerProtocol* invoker = GetGlobalInvoker();
  if (!invoker) return;
  std::weak_ptr<int> alive = alive_;
  invoker->InvokeAsync([alive, fn = std::move(fn)] {
    if (alive.lock()) fn();
  });
}

// Finished threads are joined first, so the list does not grow with each update. The done flag is
// shared between the thread and its entry because the vector may move or erase entries while the
// thread still holds the flag.
void CommentsListOutlineView::_startWorker(std::function<void()> fn) {
  _joinWorkers(false);
  auto done = std::make_shared<std::atomic<bool>>(false);
  workers_.push_back({std::thread([this, fn = std::move(fn), done] {
                        fn();
                        // Setting the flag under the lock and then waking the waiter lets
                        // clearDataSource go on when a build ends without having sent its finished
                        // notice.
                        std::lock_guard<std::mutex> hold(conditionLock_);
                        done->store(true);
                        condition_.notify_all();
                      }),
                      done});
}

// With all false, only threads that have set their done flag are joined, so the wait is short;
// with all true, it lasts until the builds end. The caller must not hold conditionLock_, which a
// thread still needs for its last step.
void CommentsListOutlineView::_joinWorkers(bool all) {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (all || it->done->load()) {
      if (it->thread.joinable()) it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void CommentsListOutlineView::setCommentsListOutlineViewDataSourceWithPdfViewController(
    PDFDocumentViewController* controller, ui::Object* observer) {
  // A second call changes nothing until clearDataSource has reset isListCreated_; to show another
  // document, the old list has to be cleared first.
  if (isListCreated_) return;
  isListCreated_ = true;
  if (source_) clearDataSource();
  // Set again because clearDataSource has just put it back to false.
  isListCreated_ = true;
  initialize();
  _setInUpdateProgressingState(true);
  documentPtr_ = controller ? controller->getDocumentWeak() : SODetails::BasicServiceObjectPtr<BLDocument>();
  source_ = CommentsListDataSource::initWithPdfViewController(controller);
  if (!source_) {
    inUpdateProgressing_.store(false);
    return;
  }
  setDataSource(source_);
  // Held to the end of the method, so that the tree stays still from the registration of the
  // observers through the first reload. The lock is recursive for a reason: ReloadData can come
  // back to HeightOfRowByItem and PreparedCellAtColumnRow, which take it again on the same thread.
  std::lock_guard<std::recursive_mutex> hold(source_->accessToBaseLock());
  _subscribeAnnotsEventsWithPdfViewController(controller);
  SetTarget(this);
  SetAction(ui::Selector(kActionSelector));
  source_->addObserver(noticeProxy_.get());
  // When the page itself is passed, its progress proxy is registered in its place. observer_ keeps
  // a reference to what was really registered, because that is the pointer to be removed later. A
  // null observer is kept as null and not added.
  if (auto* page = dynamic_cast<CommentsListView*>(observer)) observer = page->progressObserver();
  observer_ = ui::Ref<ui::Object>(observer);
  if (observer) source_->addObserver(observer);
  ReloadData();
}

// Events may arrive on any thread. On the main thread they are handled at once, after a test of
// alive; from elsewhere they are queued through _toMain, which makes the same test itself. The
// queued call captures the wrapper by value instead of the raw annotation pointer.
void CommentsListOutlineView::_subscribeAnnotsEventsWithPdfViewController(PDFDocumentViewController* controller) {
  if (!controller) return;
  std::weak_ptr<int> alive = alive_;
  if (auto document = controller->getDocumentWeak()) {
    subscription_ = document->SubscribeEvent_OnAnnotChanged(
        [this, alive](PDAnnotOperation operation, unsigned page, _PDAnnotRec* annot) {
          const AnnotWrapper held(annot, false);
          if (pk::IsMainThread()) {
            if (alive.lock()) _OnAnnotChanged(operation, page, held.get());
            return;
          }
          _toMain([this, operation, page, held] { _OnAnnotChanged(operation, page, held.get()); });
        });
  }
  if (auto view = controller->getDocumentViewWeak()) {
    subscription2AnnotOnFocus_ =
        view->SubscribeEvent_OnInputHandleFocusAnnot([this, alive](unsigned page, _PDAnnotRec* annot) {
          const AnnotWrapper held(annot, false);
          if (pk::IsMainThread()) {
            if (alive.lock()) _selectedFocusAnnot(held.get(), page);
            return;
          }
          _toMain([this, page, held] { _selectedFocusAnnot(held.get(), page); });
        });
  }
}

void CommentsListOutlineView::_unsubscribeAnnotsEvents() {
  subscription_.reset();
  subscription2AnnotOnFocus_.reset();
}

// Must run on the thread that starts workers, since workers_ is read and changed there. The order
// is cancel, wait, then take apart: observers stay registered during the wait, so that the
// finished notice can end it, and the source is let go when no build is running for this view.
// Waiting here cannot lock up with a worker, because a worker hands its work over without waiting.
void CommentsListOutlineView::clearDataSource() {
  isListCreated_ = false;
  documentPtr_ = SODetails::BasicServiceObjectPtr<BLDocument>();
  resetTableColumnWidth();
  if (source_) {
    source_->setCancelUpdateItemsCommentsList(true);
    {
      std::unique_lock<std::mutex> hold(conditionLock_);
      // Only a build that runs is waited for: a list installed and never
      // built reports itself in progress too, and would wait forever.
      condition_.wait(hold, [this] {
        // With the progress flag set and no worker running, none_of is true and the wait ends at
        // once. With the flag set and one worker still busy, it goes on until _onFinished clears
        // the flag or the worker sets done.
        return !inUpdateProgressing_.load() ||
               std::none_of(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.done->load(); });
      });
    }
    if (source_) {
      _unsubscribeAnnotsEvents();
      source_->removeObserver(noticeProxy_.get());
      source_->removeObserver(observer_.get());
      observer_ = ui::Ref<ui::Object>();
      source_->forgetDocument();
      source_.reset();
      LeftSideBarOutlineView::clearDataSource();
    }
  }
  // Lets the next list be built: both update methods refuse to run while this is true.
  isUpdatedListDataTree_ = false;
}

// Builds the tree on the calling thread and returns when that is done;
// performUpdateListDataTreeInBackground is the one that uses a worker. Either builds once for each
// list, until clearDataSource resets the flag.
void CommentsListOutlineView::updateListDataTreeInBackground() {
  if (isUpdatedListDataTree_ || !source_) return;
  resetSelection();
  isUpdatedListDataTree_ = true;
  source_->updateListDataTree(true);
}

void CommentsListOutlineView::performUpdateListDataTreeInBackground() {
  if (isUpdatedListDataTree_ || !source_) return;
  // The controller is read here, on the main thread, for the build.
  source_->refreshDocument();
  // Set before the worker starts. Set afterwards, it could overwrite the false that a quick build
  // has already stored in _onFinished, and the list would look busy with nothing running.
  _setInUpdateProgressingState(true);
  resetSelection();
  isUpdatedListDataTree_ = true;
  // The worker captures its own reference to the source, so the source lives until the build
  // returns, even if the view has dropped source_ by then.
  _startWorker([source = source_] { source->updateListDataTree(true); });
}

// Updates the page on the calling thread and stores the progress flag without telling the
// delegate. onUpdateItemsOnPage does the same work on a worker and does tell it.
void CommentsListOutlineView::updateNodeOnPageInBackground(uint32_t pageIndex) {
  if (!source_) return;
  inUpdateProgressing_.store(true);
  source_->updateNodeOnPage(pageIndex);
}

void CommentsListOutlineView::onUpdateItemsOnPage(uint32_t pageIndex) {
  if (!source_) return;
  _setInUpdateProgressingState(true);
  _startWorker([source = source_, pageIndex] { source->updateNodeOnPage(pageIndex); });
}

void CommentsListOutlineView::startUpdateItemsOnPage(const pk::Notification& notice) {
  if (notice.Name() != kStartUpdateItemsOnPage || !notice.UserInfo()) return;
  // A notice without a page number is ignored, and so is a negative one, which the conversion to
  // uint32_t would turn into a huge page index.
  if (auto page = notice.UserInfo()->Integer("pageIndex"); page && *page >= 0) onUpdateItemsOnPage(uint32_t(*page));
}

void CommentsListOutlineView::needCancelUpdateItemsCommentsList(const pk::Notification& notice) {
  if (notice.Name() == kNeedCancelUpdateItemsCommentsList) cancelUpdateItemsCommentsList();
}

void CommentsListOutlineView::cancelUpdateItemsCommentsList() {
  if (!inUpdateProgressing_.load()) return;
  // The delegate hears of the cancel while inUpdateProgressing() is still true. Afterwards the
  // source is asked to cancel, and if it answers false, its cancel flag is set directly. The
  // worker is not joined here.
  _notifyDelegate(&CommentsListOutlineViewDelegate::commentsListOutlineViewDidCancelUpdateProgressing);
  if (source_ && !source_->cancelUpdateItemsCommentsList()) source_->setCancelUpdateItemsCommentsList(true);
  inUpdateProgressing_.store(false);
}

void CommentsListOutlineView::localize() {
  if (!source_) return;
  source_->localize();
  ReloadData();
}

void CommentsListOutlineView::onAnnotationContentChanged() {
  if (!source_) return;
  std::lock_guard<std::recursive_mutex> hold(source_->accessToBaseLock());
  source_->resetTitles();
  // A full reload, not just a redraw, because the height of a comment's row follows from its
  // title.
  ReloadData();
}

// The pair names the annotation that the next reload should select. kNoAnnotIndex stands for
// "none" in both halves, the page included, and _reloadData needs both to be set.
void CommentsListOutlineView::_clearRemembered() {
  addedAnnotIndex_.store(kNoAnnotIndex);
  addedAnnot2Page_.store(kNoAnnotIndex);
}

// An insert cannot select its row yet, as the tree has no node for it. So it remembers the place,
// say page 3 and index 5, and starts a rebuild of that page; when the source then asks for a
// reload, _reloadData finds the pair and selects the row. A delete forgets the pair, since the
// indexes it was taken from may no longer fit.
void CommentsListOutlineView::_OnAnnotChanged(PDAnnotOperation operation, uint32_t pageIndex, _PDAnnotRec* annot) {
  if (!source_) return;
  switch (operation) {
    case kAnnotInserted: {
      addedAnnot2Page_.store(pageIndex);
      addedAnnotIndex_.store(source_->getAnnotIndex(AnnotWrapper(annot, false), pageIndex));
      onUpdateItemsOnPage(pageIndex);
      break;
    }
    case kAnnotDeleted:
      _clearRemembered();
      DeselectAll();
      onUpdateItemsOnPage(pageIndex);
      break;
    case kAnnotChanged:
    case kAnnotChangedInModel: {
      bool retitled = false;
      try {
        // A true result means the new content could be set on the existing node, and a reload is
        // enough. On false, or when the source throws, the whole page is rebuilt, provided the
        // page index is a real one.
        retitled = source_->setContextForAnnot(annot, pageIndex);
      } catch (const ServiceObjectException&) {
      }
      if (retitled)
        ReloadData();
      else if (pageIndex != kNoAnnotIndex)
        onUpdateItemsOnPage(pageIndex);
      break;
    }
    default:
      break;
  }
}

CommentsListNode* CommentsListOutlineView::_nodeAtRow(int row) const {
  // dynamic_cast keeps a null item null, so callers need a single test both for a row without an
  // item and for an item of another type.
  return dynamic_cast<CommentsListNode*>(ItemAtRow(row));
}

// Brings the outline back in step with the tree: rows are reloaded first, then pages that the tree
// calls expanded are opened again where the outline shows them closed. The delegate is told only
// after that, so it sees the final rows.
void CommentsListOutlineView::_reloadData() {
  if (!source_) return;
  std::lock_guard<std::recursive_mutex> hold(source_->accessToBaseLock());
  ReloadData();
  const auto root = source_->rootNode();
  for (const auto& child : root->children())
    if (auto* page = dynamic_cast<CommentsListNode*>(child.get()); page && page->isExpanded() && !IsItemExpanded(page))
      ExpandItem(page, true);
  _notifyDelegate(&CommentsListOutlineViewDelegate::commentsListOutlineViewDidReloadData);
  const uint32_t index = addedAnnotIndex_.load(), page = addedAnnot2Page_.load();
  if (index != kNoAnnotIndex && page != kNoAnnotIndex) {
    const AnnotWrapper annot = source_->getAnnot(index, page);
    // Cleared before the selection is tried. _selectedFocusAnnot stores the pair again if it finds
    // the node, so a later reload selects the same comment again; if the lookup fails, the pair
    // stays empty and is not tried over and over.
    _clearRemembered();
    if (annot) _selectedFocusAnnot(annot.get(), page);
    // Queued instead of called, so that the navigation command runs after this reload is over and
    // the tree lock is released.
    _toMain([this] { _commentsListAction(); });
  }
}

void CommentsListOutlineView::_selectedFocusAnnot(_PDAnnotRec* annot, uint32_t pageIndex) {
  // No page or no annotation means that the focus was lost: the selection is dropped, and with it
  // the pair a reload would restore.
  if (pageIndex == kNoAnnotIndex || !annot) {
    _clearRemembered();
    DeselectAll();
    return;
  }
  if (!source_) return;
  const uint32_t index = source_->getAnnotIndex(AnnotWrapper(annot, false), pageIndex);
  if (index == kNoAnnotIndex) return;
  std::lock_guard<std::recursive_mutex> hold(source_->accessToBaseLock());
  const auto root = source_->rootNode();
  CommentsListNode* node = root->getChildAtPage(pageIndex, index);
  if (!node) return;
  addedAnnotIndex_.store(index);
  addedAnnot2Page_.store(pageIndex);
  // The page has to be open before the row is looked up, because a comment inside a closed page
  // has no row.
  if (BaseNode* page = root->getNodeByPageNumber(pageIndex); page && !IsItemExpanded(page)) ExpandItem(page, true);
  const int row = RowForItem(node);
  if (row < 0) return;
  SelectRow(row);
  ScrollRowToVisible(row);
}

CommandManagerMac* CommentsListOutlineView::_commandManager() const {
  PDFDocumentViewController* controller = source_ ? source_->pdfViewController() : nullptr;
  return controller ? GetCommandManagerForView(controller->getPDFDocumentView()) : nullptr;
}

void CommentsListOutlineView::_commentsListAction() {
  CommentsListNode* node = _nodeAtRow(SelectedRow());
  if (!node || !node->isMarkupAnnotationNode() || !source_ || !source_->pdfViewController()) return;
  CommandManagerMac* manager = _commandManager();
  if (!manager) return;
  // The context lives on the stack and is passed by address, so it is valid only until the call
  // returns; a command must not keep the pointer.
  AnnotCommandContext context{node->currentPage(), source_->getAnnot(node->annotIndex(), node->currentPage())};
  manager->ExecuteCommandByClassName(Commands().navigate, &context);
}

// Walks from the selected row, or from row 0 without a selection, until it meets a comment; page
// rows are stepped over. Closed items on the way are opened, so no comment is skipped. When the
// walk runs past either end, the node is null and the outline's selection stays as it was.
void CommentsListOutlineView::_selectItemWithStep(int step) {
  int row = std::max(0, SelectedRow());
  if (BaseNode* start = dynamic_cast<BaseNode*>(ItemAtRow(row))) start->setIsSelected(false);
  CommentsListNode* node = _nodeAtRow(row);
  while (true) {
    if (!node) return;
    if (IsExpandable(node) && !IsItemExpanded(node)) {
      ExpandItem(node);
      // Going up, an opened item must be entered from its end. Say row 6 is a closed page with 3
      // comments: they take rows 7 to 9 once it opens, so row becomes 6 + 3 + 1 = 10, and the step
      // of -1 lands on 9, the last of them.
      if (step < 0) row += int(node->childrenCount()) + 1;
    }
    row += step;
    node = _nodeAtRow(row);
    if (node && node->isMarkupAnnotationNode()) break;
  }
  SelectRow(row);
  node->setIsSelected(true);
  ScrollRowToVisible(row);
  _commentsListAction();
}

void CommentsListOutlineView::_resetPopupWindow() {
  if (CommandManagerMac* manager = _commandManager()) manager->ExecuteCommandByClassName(Commands().resetPopUps, nullptr);
}

void CommentsListOutlineView::_DeleteAnnot(CommentsListNode* node) {
  if (!node || !node->isMarkupAnnotationNode() || !source_) return;
  PDFDocumentViewController* controller = source_->pdfViewController();
  if (!controller || !controller->getDocumentWeak()) return;
  CommandManagerMac* manager = _commandManager();
  if (!manager) return;
  AnnotCommandContext context{node->currentPage(), source_->getAnnot(node->annotIndex(), node->currentPage())};
  manager->ExecuteCommandByClassName(Commands().remove, &context);
}

void CommentsListOutlineView::removeItem() {
  _resetPopupWindow();
  if (!source_) return;
  std::lock_guard<std::recursive_mutex> hold(source_->accessToBaseLock());
  const int row = SelectedRow();
  // The reference keeps the node alive after it leaves its page. Row and node are read before the
  // command runs, because the delete event it causes can come back through _OnAnnotChanged and
  // clear the selection.
  ui::Ref<CommentsListNode> node(_nodeAtRow(row));
  if (!node || !node->isMarkupAnnotationNode()) return;
  _DeleteAnnot(node.get());
  CommentsListNode* page = nullptr;
  // The page is the nearest row above that is no comment: with row 5 selected and comments in rows
  // 3 and 4, it is row 2. Replies are passed over in the same way.
  for (int r = row - 1; r >= 0 && !page; --r)
    if (CommentsListNode* above = _nodeAtRow(r); above && !above->isMarkupAnnotationNode()) page = above;
  if (page) {
    page->removeChild(node.get());
    // A page without comments is not shown, so it leaves the tree together with its last one.
    if (page->isLeaf()) source_->rootNode()->removeChild(page);
  }
  ReloadData();
  DeselectAll();
  _notifyDelegate(&CommentsListOutlineViewDelegate::commentsListOutlineViewItemDidRemove);
}

void CommentsListOutlineView::addReply() {
  _resetPopupWindow();
  if (!source_) return;
  std::lock_guard<std::recursive_mutex> hold(source_->accessToBaseLock());
  const int row = SelectedRow();
  CommentsListNode* node = _nodeAtRow(row);
  if (!node || !node->isMarkupAnnotationNode()) return;
  PDFDocumentViewController* controller = source_->pdfViewController();
  if (!controller || !controller->getDocumentWeak()) return;
  CommandManagerMac* manager = _commandManager();
  if (!manager) return;
  // Pages are at level 0, comments at level 1 and replies at level 2. A comment at level 1 thus
  // passes 1 and a reply passes 0. The position loses its fraction on the way to int32_t, so 100.7
  // becomes 100.
  constexpr int kReplyLevel = 2;
  const pk::Rect r = node->aRect();
  AddReplyStickerNoteParams params{node->currentPage(), source_->getAnnot(node->annotIndex(), node->currentPage()),
                                   LevelForRow(row) < kReplyLevel ? 1u : 0u, int32_t(r.origin.x), int32_t(r.origin.y)};
  manager->ExecuteCommandByClassName(Commands().reply, &params);
}

void CommentsListOutlineView::expandAll() {
  resetSelection();
  if (!source_) return;
  std::lock_guard<std::recursive_mutex> hold(source_->accessToBaseLock());
  // A null item stands for the root, so together with the true for children this covers the whole
  // tree.
  ExpandItem(nullptr, true);
}

void CommentsListOutlineView::collapseAll() {
  resetSelection();
  if (!source_) return;
  std::lock_guard<std::recursive_mutex> hold(source_->accessToBaseLock());
  CollapseItem(nullptr, true);
  ReloadData();
}

// May be called from any thread. Off the main thread the reset is queued, so the old selection can
// still be there when this returns.
void CommentsListOutlineView::resetSelection() {
  if (pk::IsMainThread()) {
    _resetSelectionOnMain();
    return;
  }
  _toMain([this] { _resetSelectionOnMain(); });
}

void CommentsListOutlineView::_resetSelectionOnMain() {
  PDFDocumentViewController* controller = source_ ? source_->pdfViewController() : nullptr;
  if (controller) {
    if (auto view = controller->getDocumentViewWeak()) {
      view->SetHighlight(nullptr);
      view->FocusAnnot(kNoAnnotIndex, nullptr);
    }
    _resetPopupWindow();
  }
  // Forgotten here too, or the next reload would bring back the selection that was just dropped.
  // The node's own flag is cleared before DeselectAll, because afterwards SelectedRow() no longer
  // leads to it.
  _clearRemembered();
  if (BaseNode* node = dynamic_cast<BaseNode*>(ItemAtRow(SelectedRow()))) node->setIsSelected(false);
  DeselectAll();
}

pk::Menu* CommentsListOutlineView::_defaultMenuForRow(int row) {
  CommentsListNode* node = row < 0 ? nullptr : _nodeAtRow(row);
  if (!node || !node->isMarkupAnnotationNode()) return nullptr;
  // The clicked row is selected first because addReply and removeItem work on the selected row,
  // not on the row the menu was opened for. The navigation is queued, so the menu does not wait
  // for it.
  SelectRow(row);
  _toMain([this] { _commentsListAction(); });
  UiLocalizer* localizer = GetUiLocalizer();
  if (!localizer)
    throw ServiceObjectException(kNotInitialized, L"Not initialized", "-[CommentsListOutlineView _defaultMenuForRow:]",
                                 kSourceFile, __LINE__);
  // menu_ owns the menu, so the returned pointer is good until the next menu is made or the view
  // goes. A caption without a translation becomes an empty title.
  menu_ = pk::Menu::Create(u"");
  menu_->AddItemWithTitle(localizer->localizingNameForKey("ButtonReplyCaption").value_or(u""),
                          ui::Selector(kAddReplySelector), u"");
  menu_->AddItemWithTitle(localizer->localizingNameForKey("ButtonDeleteCaption").value_or(u""),
                          ui::Selector(kRemoveItemSelector), u"");
  return menu_.get();
}

pk::Menu* CommentsListOutlineView::MenuForEvent(const pk::Event& e) {
  const pk::Point local = ConvertPointFromView(e.locationInWindow, nullptr);
  return _defaultMenuForRow(RowAtPoint(local));
}

void CommentsListOutlineView::MouseDown(const pk::Event& e) {
  _resetPopupWindow();
  const pk::Point local = ConvertPointFromView(e.locationInWindow, nullptr);
  // A click below the last row does not go to the base class; it clears the selection, the
  // highlight and the annotation focus, and does so only if something was selected.
  if (RowAtPoint(local) >= 0)
    LeftSideBarOutlineView::MouseDown(e);
  else if (SelectedRow() >= 0)
    resetSelection();
}

bool CommentsListOutlineView::RespondsToAction(const ui::Selector& action) const {
  // Keep this list the same as the one in TryToPerform: an action performed there but not reported
  // here would look unsupported to whoever asks first.
  const std::string& name = action.Name();
  return name == kActionSelector || name == kAddReplySelector || name == kRemoveItemSelector ||
         LeftSideBarOutlineView::RespondsToAction(action);
}

bool CommentsListOutlineView::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  const std::string& name = action.Name();
  if (name == kActionSelector) {
    _commentsListAction();
    return true;
  }
  if (name == kAddReplySelector) {
    addReply();
    return true;
  }
  if (name == kRemoveItemSelector) {
    removeItem();
    return true;
  }
  return LeftSideBarOutlineView::TryToPerform(action, sender);
}

bool CommentsListOutlineView::ShouldSelectItem(pk::OutlineView* outline, ui::Object* item) {
  auto* node = dynamic_cast<CommentsListNode*>(item);
  // Page rows cannot be selected; clicking one drops the current selection instead. Other code
  // relies on this when it treats a selected row as a comment.
  if (node && !node->isMarkupAnnotationNode()) {
    resetSelection();
    return false;
  }
  return LeftSideBarOutlineView::ShouldSelectItem(outline, item);
}

void CommentsListOutlineView::OutlineViewSelectionDidChange(pk::OutlineView*) {
  _notifyDelegate(&CommentsListOutlineViewDelegate::commentsListOutlineViewSelectionDidChange);
}
void CommentsListOutlineView::OutlineViewItemDidExpand(pk::OutlineView*, ui::Object*) {
  _notifyDelegate(&CommentsListOutlineViewDelegate::commentsListOutlineViewItemDidExpand);
}
void CommentsListOutlineView::OutlineViewItemDidCollapse(pk::OutlineView*, ui::Object*) {
  _notifyDelegate(&CommentsListOutlineViewDelegate::commentsListOutlineViewItemDidCollapse);
}

void CommentsListOutlineView::WillDisplayOutlineCell(pk::OutlineView*, pk::Cell* cell, pk::TableColumn*, ui::Object*) {
  if (!cell) return;
  cell->SetImage(pk::DisclosureImage(pk::kDisclosureRightImageName).get());
  cell->SetAlternateImage(pk::DisclosureImage(pk::kDisclosureDownImageName).get());
}

pk::Cell* CommentsListOutlineView::PreparedCellAtColumnRow(int column, int row) {
  std::unique_lock<std::recursive_mutex> hold;
  if (source_) hold = std::unique_lock<std::recursive_mutex>(source_->accessToBaseLock());
  CommentsListNode* node = _nodeAtRow(row);
  const bool selected = node && node->isSelected();
  // The flag is lowered around the base call, so that the base class prepares the cell as for an
  // unselected row, and put back right after. The selected look is added below and follows the
  // outline's own selection, not this flag.
  if (node) node->setIsSelected(false);
  pk::Cell* cell = LeftSideBarOutlineView::PreparedCellAtColumnRow(column, row);
  if (node) node->setIsSelected(selected);
  auto* custom = dynamic_cast<ImageAndTextCell*>(cell);
  if (!node || !cell) return cell;
  cell->SetFont(font_.get());
  cell->SetTextColor(kCellTextColor);
  // Comments wrap and page titles stay on one line. HeightOfRowByItem makes the same distinction,
  // and the two have to agree or the text would not fit its row.
  cell->SetWraps(node->isMarkupAnnotationNode());
  const bool highlighted = IsRowSelected(row);
  if (custom) {
    custom->setDrawsCustomBackground(highlighted);
    if (highlighted && node->isMarkupAnnotationNode()) {
      custom->setCustomBackgroundrColor(kCellCustomBackgroundColor);
      custom->setBorderColor(kCellBorderColor);
    }
  }
  return cell;
}

// Left empty so that the outline's standard highlight is not drawn; the background and border set
// in PreparedCellAtColumnRow mark the selected row.
void CommentsListOutlineView::HighlightSelectionInClipRect(pk::Rect) {}

void CommentsListOutlineView::DrawRow(int row, pk::Rect clip) {
  CommentsListNode* node = _nodeAtRow(row);
  // The fill for an open page is drawn before the base class draws the row, so the text lands on
  // top of it. Saving and restoring the graphics state keeps the fill colour from leaking into
  // later drawing.
  if (node && !node->isMarkupAnnotationNode() && node->isExpanded())
    if (pk::GraphicsContext* g = pk::GraphicsContext::Current()) {
      g->SaveGraphicsState();
      g->SetFillColor(highlightColor());
      g->FillRect(RectOfRow(row));
      g->RestoreGraphicsState();
    }
  LeftSideBarOutlineView::DrawRow(row, clip);
}

pk::Rect CommentsListOutlineView::FrameOfOutlineCellAtRow(int row) const {
  pk::Rect frame = LeftSideBarOutlineView::FrameOfOutlineCellAtRow(row);
  // An empty frame is passed on untouched; giving it a height would turn "no triangle" into a
  // frame that is half there.
  if (frame.size.width <= 0 || frame.size.height <= 0) return frame;
  frame.size.height = kDisclosureHeight;
  return frame;
}

double CommentsListOutlineView::HeightOfRowByItem(pk::OutlineView* outline, ui::Object* item) {
  auto* node = dynamic_cast<CommentsListNode*>(item);
  if (!node || !node->isMarkupAnnotationNode()) return RowHeight();
  // Title and icon are copied under the lock, because a build on a worker may change them. The
  // measuring, which is the slow part, then runs without holding up the build.
  std::u16string title;
  ui::Ref<pk::Image> icon;
  {
    std::unique_lock<std::recursive_mutex> hold;
    if (source_) hold = std::unique_lock<std::recursive_mutex>(source_->accessToBaseLock());
    title = node->title();
    icon = ui::Ref<pk::Image>(node->icon());
  }
  const pk::TableColumn* column = NumberOfColumns() > 0 ? OutlineTableColumn() : nullptr;
  const int level = std::max(0, LevelForItem(item));
  // The width the row's cell is drawn in: the column less the row's
  // indentation and its disclosure triangle. A wider guess gives a row too
  // short for the lines its title wraps to.
  const double indent = level * SharedIndentation(outline) + kOutlineCellWidth;
  // For example, take a column of 200, bounds of 220, level 1, an indentation of 16 and a triangle
  // of 14. The wider of 200 and 220 - 16 is 204, and less the indent of 30 it leaves 174 for the
  // text. The outer max keeps a very narrow list from giving a negative width.
  const double width =
      std::max(0.0, std::max(column ? column->Width() : 0.0, Bounds().size.width - level * SharedIndentation(outline)) -
                        indent);
  auto cell = ImageAndTextCell::init();
  cell->setImage(icon.get());
  cell->SetTitle(title);
  cell->SetFont(font_.get());
  cell->SetWraps(true);
  const pk::Size size = cell->CellSizeForBounds({{0, 0}, {width, kHugeHeight}});
  // At least 1, so that an empty title cannot give a row without height.
  return std::max(size.height, 1.0);
}

// ---- CommentsListView ----

using PanelProxy = NoticeProxy<CommentsListView>;

ui::Ref<CommentsListView> CommentsListView::Create(pk::Rect frame) {
  return ui::Ref<CommentsListView>::Adopt(new CommentsListView(frame));
}

CommentsListView::CommentsListView(pk::Rect frame) : pk::View(frame) {
  SetIdentifier("commentsListPanel");
  // The subviews are placed by hand in viewFrameDidChange; automatic resizing would move them a
  // second time.
  SetAutoresizesSubviews(false);
  SetAutoresizingMask(LeftSideBarOutlineView::kResizingMask);
  outline_ = CommentsListOutlineView::Create({{0, 0}, {std::max(0.0, frame.size.width - kSideMargins), 100}});
  scroll_ = ui::Ref<pk::ScrollView>::Adopt(new pk::ScrollView());
  scroll_->SetHasVerticalScroller(true);
  scroll_->SetDocumentView(outline_.get());
  AddSubview(scroll_.get());
  // The order of the captions sets the segment numbers and must match kReplySegment,
  // kDeleteSegment, kPreviousSegment and kNextSegment, which onPressbtnController switches on.
  const char* const buttonKeys[] = {"ButtonReplyCaption", "ButtonDeleteCaption", "ButtonPreviousCaption",
                                    "ButtonNextCaption"};
  buttons_ = ui::Ref<pk::SegmentedControl>::Adopt(
      new pk::SegmentedControl({{kSideMargins / 2, kStripBottom}, {0, kStripHeight}}));
  buttons_->SetSegmentCount(4);
  for (int i = 0; i < 4; ++i) buttons_->SetLabel(WindowKitText(buttonKeys[i]), i);
  FitSegments(buttons_.get(), kSegmentPadding);
  buttons_->SetIdentifier("commentsListButtons");
  buttons_->SetTarget(this);
  buttons_->SetAction(ui::Selector(kButtonsSelector));
  AddSubview(buttons_.get());
  expandCollapse_ = ui::Ref<pk::SegmentedControl>::Adopt(new pk::SegmentedControl(
      {{kSideMargins / 2, kStripBottom + kStripHeight + kStripGap}, {0, kStripHeight}}));
  expandCollapse_->SetSegmentCount(2);
  expandCollapse_->SetLabel(WindowKitText("ButtonExpandAllCaption"), kExpandAllSegment);
  expandCollapse_->SetLabel(WindowKitText("ButtonCollapseAllCaption"), kCollapseAllSegment);
  FitSegments(expandCollapse_.get(), kSegmentPadding);
  expandCollapse_->SetIdentifier("commentsListExpandCollapse");
  expandCollapse_->SetTarget(this);
  expandCollapse_->SetAction(ui::Selector(kExpandCollapseSelector));
  AddSubview(expandCollapse_.get());
  // Comes last because _fullListFrame reads the frames of both strips, and those have their final
  // size only after FitSegments.
  _placeList(_fullListFrame());
}

// Everything that holds a raw pointer to the page, its proxy or its outline is undone here: the
// notification blocks, the proxy at the source, at the progress bar and at the controller, and the
// outline's delegate, since others may still hold a reference to the outline. The controller is
// skipped if deinitialize() already let go of it.
CommentsListView::~CommentsListView() {
  alive_.reset();
  for (auto token : tokens_) pk::NotificationCenter::Default().RemoveObserver(token);
  if (outline_ && outline_->_commentsListDataSource() && noticeProxy_)
    outline_->_commentsListDataSource()->removeObserver(noticeProxy_.get());
  if (progressBar_ && progressBar_->notificationCenter() && noticeProxy_)
    progressBar_->notificationCenter()->RemoveObserver(noticeProxy_.get());
  if (outline_) outline_->setCommentsListOutlineViewDelegate(nullptr);
  if (pdfViewController_ && noticeProxy_) pdfViewController_->detachDocumentLifetimeController(noticeProxy_.get());
}

pk::Rect CommentsListView::_fullListFrame() const {
  const pk::Size size = Frame().size;
  const double buttons = buttons_ ? buttons_->Frame().size.height : 0;
  // The list starts above the upper strip, whatever the strips' heights.
  double bottom = kVerticalSpace / 2 + buttons;
  // The highest strip decides: one at 40 with a height of 24 and a gap of 4 puts the list's lower
  // edge at 68, unless the starting value above is larger.
  for (const pk::View* strip : {buttons_.get(), expandCollapse_.get()})
    if (strip) bottom = std::max(bottom, strip->Frame().origin.y + strip->Frame().size.height + kListGap);
  return {{kSideMargins / 2, bottom},
          {std::max(0.0, size.width - kSideMargins), std::max(0.0, size.height - kVerticalSpace - buttons)}};
}

// A scroll view lays out its clip view and scrollers only when told: the
// clip left at the size it had would show none of the rows.
void CommentsListView::_placeList(pk::Rect frame) {
  // Kept from before the layout, because a reload measures every title again and is worth it only
  // when the width, and so the wrapping, has changed.
  const double width = outline_->Frame().size.width;
  scroll_->SetFrame(frame);
  scroll_->Tile();
  outline_->Tile();
  // Wrapped titles take as many lines as the new width gives them.
  if (outline_->Frame().size.width != width) outline_->ReloadData();
}

// Needs pdfViewController_ to be set and throws without it. As that test comes before initialized_
// is set, a failed call can be repeated once the controller is there.
void CommentsListView::initialize() {
  if (!pdfViewController_)
    throw ServiceObjectException(kNotInitialized, L"Not initialized", "-[CommentsListView initialize]", kSourceFile,
                                 __LINE__);
  if (initialized_) return;
  initialized_ = true;
  outline_->setCommentsListOutlineViewDelegate(this);
  static const ui::Class* cls = new ui::Class(
      "CommentsListViewNotices", ui::Object::RootClass(),
      {{ui::Selector(kOnStartProgress), "v@:q",
        [](ui::Object* self, ui::Invocation& inv) { static_cast<PanelProxy*>(self)->owner->onStartProgress(IntArgument(inv)); }},
       {ui::Selector(kOnUpdateProgress), "v@:q",
        [](ui::Object* self, ui::Invocation& inv) { static_cast<PanelProxy*>(self)->owner->onUpdateProgress(IntArgument(inv)); }},
       {ui::Selector(kOnStopProgress), "v@:",
        [](ui::Object* self, ui::Invocation&) { static_cast<PanelProxy*>(self)->owner->onStopProgress(); }},
       {ui::Selector(kOnProgressStopped), "v@:",
        [](ui::Object* self, ui::Invocation&) { static_cast<PanelProxy*>(self)->owner->onProgressStopped(); }},
       {ui::Selector("onDocumentClosed"), "v@:",
        [](ui::Object* self, ui::Invocation&) { static_cast<PanelProxy*>(self)->owner->onDocumentClosed(); }}},
      {CommentsListProgressBarDelegateProtocol(), ProgressBarDelegateProtocol()});
  noticeProxy_ = ui::Ref<ui::Object>::Adopt(new PanelProxy(cls, this));
  progressBar_ = ProgressBar::Create();
  progressBar_->initialize();
  if (pk::View* bar = progressBar_->GetView()) {
    bar->SetAutoresizingMask(0);
    bar->SetHidden(true);
  }
  progressBar_->_setProgressMinValue(0);
  if (progressBar_->notificationCenter()) progressBar_->notificationCenter()->AddObserver(noticeProxy_.get());
  // The blocks capture the raw pointer. That is sound because the page holds outline_ and the
  // destructor removes the tokens before the members go.
  CommentsListOutlineView* outline = outline_.get();
  auto& center = pk::NotificationCenter::Default();
  tokens_.push_back(center.AddObserver(kStartUpdateItemsOnPage, nullptr,
                                       [outline](const pk::Notification& n) { outline->startUpdateItemsOnPage(n); }));
  tokens_.push_back(center.AddObserver(kNeedCancelUpdateItemsCommentsList, nullptr, [outline](const pk::Notification& n) {
    outline->needCancelUpdateItemsCommentsList(n);
  }));
  // Without this the view would not post the notice that the next observer waits for. The observer
  // names this view as the sender, so frame changes of other views do not reach it.
  SetPostsFrameChangedNotifications(true);
  tokens_.push_back(center.AddObserver(pk::kViewFrameDidChangeNotification, this,
                                       [this](const pk::Notification&) { viewFrameDidChange(); }));
  showProgressCounter_ = 0;
  // The controls are enabled as a whole and then segment by segment disabled: there is no
  // selection yet for the one strip, and no built tree for the other.
  buttons_->SetEnabled(true);
  expandCollapse_->SetEnabled(true);
  _setEnabledReplyAndRemoveButtons(false);
  _setDisabledExpandAndCollapseButtons();
  _setDisabledPreviousAndNextButtons();
  pdfViewController_->attachDocumentLifetimeController(noticeProxy_.get());
}

// The controller is not held: the page lets go of it here, before the
// window's controller goes.
void CommentsListView::deinitialize() {
  subscription_.reset();
  if (pdfViewController_ && noticeProxy_) pdfViewController_->detachDocumentLifetimeController(noticeProxy_.get());
  pdfViewController_ = nullptr;
}

bool CommentsListView::isProgressBarShown() const {
  pk::View* bar = progressBar_ ? progressBar_->GetView() : nullptr;
  // All three must hold: the bar exists, is visible, and sits in this page and not in some other
  // view.
  return bar && !bar->IsHidden() && bar->Superview() == this;
}

void CommentsListView::onDocumentClosed() {
  _setDisabledExpandAndCollapseButtons();
  _setEnabledReplyAndRemoveButtons(false);
  _setDisabledPreviousAndNextButtons();
  documentPtr_ = SODetails::BasicServiceObjectPtr<BLDocument>();
}

void CommentsListView::subscribeOnDocumentLockedStateChanged(SODetails::BasicServiceObjectPtr<BLDocument> document) {
  documentPtr_ = document;
  if (documentPtr_) {
    // The state is read when the selection changes.
    subscription_ = documentPtr_->SubscribeEvent_OnLockedStateChanged([](unsigned) {});
  } else {
    subscription_.reset();
    _setEnabledReplyAndRemoveButtons(false);
  }
}

// Asks the document afresh on each call. No document, or one that throws when asked, counts as not
// writable, so reply and delete stay disabled in doubt.
bool CommentsListView::_isEnabledToWriteBLDocLockState() const {
  if (!documentPtr_) return false;
  unsigned state = 0;
  try {
    documentPtr_->GetLockedState(&state);
  } catch (const ServiceObjectException&) {
    return false;
  }
  return (state & kLockedBit) == 0;
}

void CommentsListView::clearContent() {
  outline_->clearDataSource();
  outline_->ReloadData();
}

void CommentsListView::onPressbtnController(pk::SegmentedControl* control) {
  // A null control, as when the sender is no segmented control, gives -1 and falls through to the
  // default, which does nothing.
  switch (control ? control->SelectedSegment() : -1) {
    case kReplySegment: outline_->addReply(); break;
    case kDeleteSegment: outline_->removeItem(); break;
    case kPreviousSegment: outline_->selectPrevious(); break;
    case kNextSegment: outline_->selectNext(); break;
    default: break;
  }
}

void CommentsListView::onPressExpandCollapseController(pk::SegmentedControl* control) {
  switch (control ? control->SelectedSegment() : -1) {
    case kExpandAllSegment: outline_->expandAll(); break;
    case kCollapseAllSegment: outline_->collapseAll(); break;
    default: break;
  }
}

bool CommentsListView::RespondsToAction(const ui::Selector& action) const {
  return action.Name() == kButtonsSelector || action.Name() == kExpandCollapseSelector ||
         pk::View::RespondsToAction(action);
}

bool CommentsListView::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  if (action.Name() == kButtonsSelector) {
    onPressbtnController(dynamic_cast<pk::SegmentedControl*>(sender));
    return true;
  }
  if (action.Name() == kExpandCollapseSelector) {
    onPressExpandCollapseController(dynamic_cast<pk::SegmentedControl*>(sender));
    return true;
  }
  return pk::View::TryToPerform(action, sender);
}

void CommentsListView::commentsListOutlineViewSelectionDidChange() {
  const int r = outline_->SelectedRow();
  const int rows = outline_->NumberOfRows();
  // Row 0 is the first page's title, so row 1 is the first comment and has nothing before it. At
  // the other end, with 8 rows, row 6 still has a next one, but row 7 does not. The lock state is
  // asked for only when a row is selected.
  constexpr int kFirstCommentRow = 1;
  buttons_->SetEnabled(r != -1 && r != kFirstCommentRow, kPreviousSegment);
  buttons_->SetEnabled(r != -1 && r < rows - 1, kNextSegment);
  _setEnabledReplyAndRemoveButtons(r != -1 && _isEnabledToWriteBLDocLockState());
}

void CommentsListView::commentsListOutlineViewDidChangeUpdateProgressingState() {
  // The page's own copy of the state. onUpdateProgress tests it to drop page numbers that arrive
  // when no build is under way.
  updateProgressing_ = outline_->inUpdateProgressing() ? kUpdating : kNotUpdating;
}

void CommentsListView::_checkEnabledExpandAndCollapseControls() {
  const auto& source = outline_->_commentsListDataSource();
  const auto root = source ? source->rootNode() : ui::Ref<CommentsListNode>();
  if (!root || root->childrenCount() == 0) {
    _setDisabledExpandAndCollapseButtons();
    return;
  }
  // Both may be true at once: with three pages of which one is closed, both buttons are enabled;
  // with all of them open, only the collapse button is. A page that has no row in the outline is
  // left out of the count.
  bool anyCollapsed = false, anyExpanded = false;
  for (const auto& page : root->children()) {
    if (outline_->RowForItem(page.get()) < 0) continue;
    (outline_->IsItemExpanded(page.get()) ? anyExpanded : anyCollapsed) = true;
  }
  expandCollapse_->SetEnabled(anyCollapsed, kExpandAllSegment);
  expandCollapse_->SetEnabled(anyExpanded, kCollapseAllSegment);
}

void CommentsListView::_setEnabledReplyAndRemoveButtons(bool enabled) {
  buttons_->SetEnabled(enabled, kReplySegment);
  buttons_->SetEnabled(enabled, kDeleteSegment);
}
void CommentsListView::_setDisabledPreviousAndNextButtons() {
  buttons_->SetEnabled(false, kNextSegment);
  buttons_->SetEnabled(false, kPreviousSegment);
}
void CommentsListView::_setDisabledExpandAndCollapseButtons() {
  expandCollapse_->SetEnabled(false, kExpandAllSegment);
  expandCollapse_->SetEnabled(false, kCollapseAllSegment);
}

void CommentsListView::_toMain(std::function<void()> fn) {
  UIInvokerProtocol* invoker = GetGlobalInvoker();
  if (!invoker) return;
  std::weak_ptr<int> alive = alive_;
  invoker->InvokeAsync([alive, fn = std::move(fn)] {
    if (alive.lock()) fn();
  });
}

void CommentsListView::onStartProgress(int64_t pages) {
  _toMain([this, pages] {
    // Counts builds that overlap. Two starts give 2, the first stop leaves 1 and the bar stays,
    // the second brings 0 and the bar goes.
    ++showProgressCounter_;
    progressBar_->_setProgressMaxValue(float(pages));
    _showProgressBar();
  });
}

void CommentsListView::onUpdateProgress(int64_t pageIndex) {
  if (updateProgressing_.load() != kUpdating) return;
  // The source counts pages from 0 and the label from 1, so index 0 shows as 1. A negative index
  // stays -1.
  const int n = pageIndex < 0 ? -1 : int(pageIndex + 1);
  _toMain([this, n] {
    // Tested a second time because the build may have ended while this waited in the queue.
    if (updateProgressing_.load() == kUpdating) _updateProgressBar(n);
  });
}

void CommentsListView::onStopProgress() {
  _toMain([this] {
    // The test keeps a stop without a matching start from taking the counter below 0, which would
    // keep _hideProgressBar from ever seeing 0 again.
    if (showProgressCounter_ > 0) --showProgressCounter_;
    _hideProgressBar();
    _checkEnabledExpandAndCollapseControls();
  });
}

void CommentsListView::_showProgressBar() {
  // The mutex is not recursive, so nothing called while it is held may come back to the methods
  // that show, update or hide the bar.
  std::lock_guard<std::mutex> hold(accessToProgressBar_);
  pk::View* bar = progressBar_->GetView();
  // A bar already visible is left alone. Going on would shorten the list again for each further
  // build that starts.
  if (!bar || !bar->IsHidden()) return;
  AddSubview(bar);
  const pk::Rect list = scroll_->Frame();
  bar->SetFrameOrigin({list.origin.x, list.size.height - kProgressBarDrop});
  bar->SetAutoresizingMask(kFlexibleBottomMargin);
  _resetProgressBarSize();
  bar->SetHidden(false);
  _placeList({list.origin, {list.size.width, std::max(0.0, list.size.height - kControlOffset - kProgressBarAllowance)}});
}

void CommentsListView::_resetProgressBarSize() {
  pk::View* bar = progressBar_ ? progressBar_->GetView() : nullptr;
  if (!bar) return;
  // The bar follows the list's width but does not go below its own minimum: with a minimum of 150,
  // a list of 200 gives 200 and a list of 120 gives 150, each plus the extra width.
  const double width = std::max(double(progressBar_->minWidth()), scroll_->Frame().size.width) + kProgressBarExtraWidth;
  bar->SetFrameSize({width, bar->Frame().size.height});
}

void CommentsListView::_updateProgressBar(int n) {
  std::lock_guard<std::mutex> hold(accessToProgressBar_);
  if (!isProgressBarShown()) return;
  const std::u16string caption = WindowKitText("LabelSearchProgressBarSearchingPageOfTotalCaption");
  // The slash in the caption marks where the page number goes. "Page/of" with page 3 and a maximum
  // of 12 becomes "Page 3 of 12"; a caption without a slash has both numbers put after it.
  const size_t slash = caption.find(u'/');
  const std::u16string before = slash == std::u16string::npos ? caption : caption.substr(0, slash);
  const std::u16string after = slash == std::u16string::npos ? u"" : caption.substr(slash + 1);
  const std::u16string label = before + u" " + WindowKitUtf16(std::to_string(n)) + u" " + after + u" " +
                               WindowKitUtf16(std::to_string(int(progressBar_->_progressMaxValue())));
  progressBar_->setProgressValue(float(n), &label);
}

void CommentsListView::_hideProgressBar() {
  std::lock_guard<std::mutex> hold(accessToProgressBar_);
  if (showProgressCounter_ != 0 || !isProgressBarShown()) return;
  // Gives the list back the height that _showProgressBar took. The bar leaves the view tree but
  // still belongs to progressBar_, so the next start can add it again.
  _placeList(_fullListFrame());
  pk::View* bar = progressBar_->GetView();
  bar->SetHidden(true);
  bar->RemoveFromSuperview();
}

void CommentsListView::viewFrameDidChange() {
  // A side bar collapsed to no width keeps its last layout; laying out for 0 would squeeze the
  // column and measure every title again for nothing.
  if (Frame().size.width == 0) return;
  _resetProgressBarSize();
  pk::Rect list = _fullListFrame();
  // The same cut as in _showProgressBar. If the two differed, the list would jump on the first
  // resize while the bar is up.
  if (isProgressBarShown()) list.size.height = std::max(0.0, list.size.height - kControlOffset - kProgressBarAllowance);
  _placeList(list);
}

}  // namespace UI
