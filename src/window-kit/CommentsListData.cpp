// The comments list's rows and its data source. Builds run on background
// threads, one at a time; every change of the tree happens under the tree's
// lock, which the outline view's questions take too, so the main thread
// never reads a tree that a worker is changing. Rows a worker takes out of
// the tree are let go on the main thread: the outline view holds the rows it
// was given only once it has them, on that thread.
#include <string>
#include <vector>

#include "pk/RunLoop.h"

#include "ZUVI/TableClient.h"
#include "ui/CommentsListData.h"
#include "ui/DocumentViewController.h"
#include "ui/LocalizedControls.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

// Builds the tree of page rows and comment rows, answers the outline view from it and tells
// observers how a build proceeds. A full build or a one-page update takes the update lock, reads
// threads from the document, fills a page node that nobody else sees yet, and attaches it to the
// root under baseLock_. Document, tree, notification centre and cancel flag each have their own
// lock. Titles are composed from a caption key and stored content, so a language change rewrites
// them without reading the document again.
constexpr const char* kSourceFile = "src/window-kit/CommentsListData.cpp";
constexpr int32_t kNotInitialized = 2;
constexpr int32_t kBadParam = 3;

[[noreturn]] void Fail(int32_t code, const wchar_t* message, const char* function, int line) {
  throw ServiceObjectException(code, message, function, kSourceFile, uint32_t(line));
}

// Gives null both for a null item and for a row of another type, so callers need one check.
CommentsListNode* AsListNode(ui::Object* item) { return dynamic_cast<CommentsListNode*>(item); }

// Page indexes start at 0 and the shown numbers at 1: index 0 gives ": 1", which localizeTitle
// puts after the page caption.
std::u16string PageText(uint32_t pageIndex) { return WindowKitUtf16(": " + std::to_string(pageIndex + 1)); }

// Off the main thread the rows are handed to it to be let go there.
void ReleaseOnMainThread(std::vector<ui::Ref<BaseNode>> rows) {
  // On the main thread nothing needs posting; the rows go when this parameter is destroyed.
  if (rows.empty() || pk::IsMainThread()) return;
  pk::PostToMainThread([rows]() mutable { rows.clear(); });
}

// Must list the page image and each name that _NodeImageByAnnotType can return; _iconNamed gives
// null for a name that is absent.
const char* const kIconNames[] = {kCommentsListPageImage,           kCommentsListNoteImage,
                                  "comments-list-comment-highlight", "comments-list-comment-under",
                                  "comments-list-comment-strike",    "comments-list-comment-rectangle",
                                  "comments-list-comment-oval"};

}  // namespace

// ---- CommentsListNode ----

CommentsListNode::CommentsListNode() { setCurrentPage(kNoAnnotIndex); }

ui::Ref<CommentsListNode> CommentsListNode::init() { return ui::Ref<CommentsListNode>::Adopt(new CommentsListNode()); }

ui::Ref<CommentsListNode> CommentsListNode::initWithTitle(const std::u16string& title, pk::Image* icon,
                                                          uint32_t annotIndex, uint32_t page, pk::Rect aRect) {
  if (page == kNoAnnotIndex)
    Fail(kBadParam, L"Bad param", "-[CommentsListNode initWithTitle:icon:annotIndex:currentPage:aRect:]", __LINE__);
  auto node = init();
  node->setTitle(title);
  node->setIcon(icon);
  node->setCurrentPage(page);
  node->annotIndex_ = annotIndex;
  node->aRect_ = aRect;
  // The raw text is kept apart from the title, because localizeTitle rebuilds the title from it.
  // Without this copy a second call would put a caption in front of an already captioned title.
  node->content_ = title;
  return node;
}

// Sets the title to caption plus content, starting afresh on each call, so it may be repeated
// after a language change. A key without a translation leaves the content alone as the title; a
// missing localizer throws.
void CommentsListNode::localizeTitle() {
  if (!captionKey_) {
    setTitle(content_);
    return;
  }
  UiLocalizer* localizer = GetUiLocalizer();
  if (!localizer) Fail(kNotInitialized, L"Not initialized", "-[CommentsListNode localizeTitle]", __LINE__);
  setTitle(localizer->localizingNameForKey(*captionKey_).value_or(std::u16string()) + content_);
}

// Searches the whole reply tree below one page row, parents before their replies. The page row
// itself is not a candidate, and the "none" index is refused early because page rows carry it as
// their annotation index.
CommentsListNode* CommentsListNode::getChildAtPage(uint32_t page, uint32_t annotIndex) const {
  if (page == kNoAnnotIndex || annotIndex == kNoAnnotIndex) return nullptr;
  BaseNode* pageNode = getNodeByPageNumber(page);
  if (!pageNode) return nullptr;
  // Without recursion: reply chains may be thousands deep. The stack keeps
  // children in reverse so that the first child comes out first.
  std::vector<BaseNode*> pending;
  for (auto it = pageNode->children().rbegin(); it != pageNode->children().rend(); ++it) pending.push_back(it->get());
  while (!pending.empty()) {
    BaseNode* node = pending.back();
    pending.pop_back();
    auto* listNode = AsListNode(node);
    if (listNode && listNode->annotIndex() == annotIndex) return listNode;
    const auto& children = node->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(it->get());
  }
  return nullptr;
}

// ---- Protocols ----

const ui::Protocol* CommentsListDataSourceDelegateProtocol() {
  // In these signatures "v@:q" is a method taking one 64-bit integer and "v@:" one taking none;
  // _notify must be given an argument to match.
  static const ui::Protocol* const protocol = new ui::Protocol(
      "CommentsListDataSourceDelegate",
      {{ui::Selector(kOnUpdateItemsOnPage), "v@:q"},
       {ui::Selector(kOnUpdateItemsCommentsListDataStarted), "v@:"},
       {ui::Selector(kOnUpdateItemsCommentsListDataFinished), "v@:"}},
      {{ui::Selector(kOnReloadData), "v@:"}});
  return protocol;
}

const ui::Protocol* CommentsListProgressBarDelegateProtocol() {
  static const ui::Protocol* const protocol =
      new ui::Protocol("CommentsListProgressBarDelegate", {},
                       {{ui::Selector(kOnStartProgress), "v@:q"},
                        {ui::Selector(kOnUpdateProgress), "v@:q"},
                        {ui::Selector(kOnStopProgress), "v@:"}});
  return protocol;
}

// ---- CommentsListDataSource ----

CommentsListDataSource::CommentsListDataSource(PDFDocumentViewController* controller)
    : controller_(controller), root_(CommentsListNode::init()) {
  // The kit's own copy of the document model's tables; the builds that
  // read them run on threads started after this.
  if (!g_DocmodelHFT) ZUVI::InitializeTables();
  // Images are loaded once here, so builds on other threads need just a lookup in icons_.
  for (const char* name : kIconNames) icons_.emplace_back(name, pk::Image::ImageNamed(name));
  auto protocols = ui::Array::WithObjects({const_cast<ui::Protocol*>(CommentsListDataSourceDelegateProtocol()),
                                           const_cast<ui::Protocol*>(CommentsListProgressBarDelegateProtocol())});
  center_ = CreateNotificationCenterWithProtocols(protocols.get());
}

CommentsListDataSource::~CommentsListDataSource() {
  {
    std::lock_guard<std::mutex> hold(documentLock_);
    document_ = DocumentPtr();
  }
  root_ = ui::Ref<CommentsListNode>();
  ReleaseNotificationCenter(center_);
}

// A null controller gives a null source. Otherwise the document is fetched at once, and it stays
// empty if the controller has none loaded.
std::shared_ptr<CommentsListDataSource> CommentsListDataSource::initWithPdfViewController(
    PDFDocumentViewController* controller) {
  if (!controller) return {};
  std::shared_ptr<CommentsListDataSource> source(new CommentsListDataSource(controller));
  source->refreshDocument();
  return source;
}

std::shared_ptr<CommentsListDataSource> CommentsListDataSource::initWithDocument(DocumentPtr document) {
  std::shared_ptr<CommentsListDataSource> source(new CommentsListDataSource(nullptr));
  std::lock_guard<std::mutex> hold(source->documentLock_);
  source->document_ = std::move(document);
  return source;
}

void CommentsListDataSource::refreshDocument() {
  if (!controller_) return;
  // The controller is asked before documentLock_ is taken, so the lock covers nothing but the swap
  // of the pointer.
  DocumentPtr document = controller_->isDocumentLoaded() ? controller_->getDocumentWeak() : DocumentPtr();
  std::lock_guard<std::mutex> hold(documentLock_);
  document_ = std::move(document);
}

void CommentsListDataSource::forgetDocument() {
  // Declared before the guard, so it is destroyed after it: the document reference is let go once
  // documentLock_ is free.
  DocumentPtr gone;
  std::lock_guard<std::mutex> hold(documentLock_);
  std::swap(gone, document_);
}

// Returns a copy, so a caller keeps its reference while another thread refreshes or forgets the
// document.
CommentsListDataSource::DocumentPtr CommentsListDataSource::_documentRef() {
  std::lock_guard<std::mutex> hold(documentLock_);
  return document_;
}

// The pointer stays owned by icons_; null means the name was not among kIconNames.
pk::Image* CommentsListDataSource::_iconNamed(const std::string& name) const {
  for (const auto& [known, image] : icons_)
    if (known == name) return image.get();
  return nullptr;
}

long CommentsListDataSource::NumberOfChildrenOfItem(pk::OutlineView*, ui::Object* item) {
  std::lock_guard<std::recursive_mutex> hold(baseLock_);
  // The outline view passes a null item for the top level, which stands for root_. An item that is
  // not a tree node has 0 children.
  const BaseNode* node = item ? dynamic_cast<BaseNode*>(item) : root_.get();
  return node ? long(node->childrenCount()) : 0;
}

ui::Object* CommentsListDataSource::ChildOfItem(pk::OutlineView*, long index, ui::Object* item) {
  std::lock_guard<std::recursive_mutex> hold(baseLock_);
  const BaseNode* node = item ? dynamic_cast<BaseNode*>(item) : root_.get();
  // The sign is tested before the cast, since a negative index would turn into a huge size_t.
  return node && index >= 0 ? node->childAtIndex(size_t(index)) : nullptr;
}

bool CommentsListDataSource::IsItemExpandable(pk::OutlineView*, ui::Object* item) {
  std::lock_guard<std::recursive_mutex> hold(baseLock_);
  const auto* node = dynamic_cast<BaseNode*>(item);
  return node && !node->isLeaf();
}

std::u16string CommentsListDataSource::ObjectValueForTableColumnByItem(pk::OutlineView*, pk::TableColumn*,
                                                                       ui::Object* item) {
  std::lock_guard<std::recursive_mutex> hold(baseLock_);
  const auto* node = dynamic_cast<BaseNode*>(item);
  return node ? node->title() : std::u16string();
}

// The returned reference keeps this tree alive even after updateListDataTree puts a new root in
// its place.
ui::Ref<CommentsListNode> CommentsListDataSource::rootNode() const {
  std::lock_guard<std::recursive_mutex> hold(const_cast<std::recursive_mutex&>(baseLock_));
  return root_;
}

void CommentsListDataSource::addObserver(ui::Object* observer) {
  std::lock_guard<std::mutex> hold(centerLock_);
  center_->AddObserver(observer);
}

void CommentsListDataSource::removeObserver(ui::Object* observer) {
  std::lock_guard<std::mutex> hold(centerLock_);
  center_->RemoveObserver(observer);
}

bool CommentsListDataSource::_CancelUpdateItemsCommentsList() {
  std::lock_guard<std::mutex> hold(cancelLock_);
  return cancel_.load();
}

void CommentsListDataSource::_SetCancelUpdateItemsCommentsList(bool cancel) {
  std::lock_guard<std::mutex> hold(cancelLock_);
  cancel_.store(cancel);
}

void CommentsListDataSource::_notify(const ui::Protocol* protocol, const char* selector,
                                     std::optional<int64_t> argument) {
  ui::Ref<ui::Invocation> invocation = ui::Invocation::WithProtocol(protocol, ui::Selector(selector));
  if (!invocation) return;
  // Arguments 0 and 1 are the receiver and the selector, as in Objective-C, so the first real
  // argument has index 2.
  if (argument) invocation->SetArgument(*argument, 2);
  std::lock_guard<std::mutex> hold(centerLock_);
  center_->NotifyObserversWith(invocation.get(), protocol);
}

void CommentsListDataSource::_LockUpdateItemsComments() {
  // Sent before the wait for the lock, so observers hear of an update that is still queued behind
  // another.
  _notify(CommentsListDataSourceDelegateProtocol(), kOnUpdateItemsCommentsListDataStarted);
  updateLock_.lock();
  // Cleared once the lock is held, not earlier: a waiting update must not wipe out a cancel meant
  // for the one still running. For the same reason a cancel set during the wait does not carry
  // over to this update.
  setCancelUpdateItemsCommentsList(false);
}

void CommentsListDataSource::_UnlockUpdateItemsComments() {
  updateLock_.unlock();
  _notify(CommentsListDataSourceDelegateProtocol(), kOnUpdateItemsCommentsListDataFinished);
}

// Replaces the whole tree with an empty root and fills it page by page; with false it does
// nothing. The outline view can therefore see an empty or partly filled list while the build runs.
void CommentsListDataSource::updateListDataTree(bool rebuild) {
  if (!rebuild) return;
  std::vector<ui::Ref<BaseNode>> gone;
  {
    std::lock_guard<std::recursive_mutex> hold(baseLock_);
    // The old root is held here before root_ is overwritten, so its rows are not destroyed inside
    // the locked block.
    if (root_) gone.push_back(ui::Ref<BaseNode>(root_.get()));
    root_ = CommentsListNode::init();
  }
  ReleaseOnMainThread(std::move(gone));
  _CreateTree();
}

void CommentsListDataSource::_CreateTree() {
  // Whatever way the build ends, observers hear stop-progress, then the
  // lock goes and they hear finished.
  struct Closing {
    CommentsListDataSource* self;
    ~Closing() {
      self->_notify(CommentsListProgressBarDelegateProtocol(), kOnStopProgress);
      self->_UnlockUpdateItemsComments();
    }
  };
  _LockUpdateItemsComments();
  const Closing closing{this};
  try {
    // Scoped to the try block, so this build's reference to the document is gone by the time
    // Closing sends its notifications.
    const DocumentPtr document = _documentRef();
    unsigned count = 0;
    // The comma runs GetNumPages first and then tests the count it filled in. Leaving here skips
    // start-progress, yet stop-progress and finished are still sent.
    if (!document || (document->GetNumPages(&count), count == 0)) return;
    _notify(CommentsListProgressBarDelegateProtocol(), kOnStartProgress, int64_t(count));
    for (uint32_t page = 0; page < count; ++page) {
      _notify(CommentsListProgressBarDelegateProtocol(), kOnUpdateProgress, int64_t(page));
      // A forgotten document ends the build as a cancel does.
      if (cancelUpdateItemsCommentsList() || !_documentRef()) return;
      const auto threads = _CollectMarkupAnnotationFromPage(document, page);
      // Pages without threads get no row, so a row's position in the list is not its page index.
      if (!threads || threads->empty()) continue;
      ui::Ref<CommentsListNode> pageNode = _CreatePageNode(page);
      if (!pageNode) continue;
      // A cancel in the middle of a page drops that half-filled page; pages attached before it
      // stay in the list.
      if (_FillPageNode(pageNode.get(), *threads, page)) return;
      // The page node is attached when complete, so baseLock_ is held for one insertion rather
      // than for the reading of the page.
      _addChild(pageNode.get());
      _notify(CommentsListDataSourceDelegateProtocol(), kOnReloadData);
    }
  } catch (const ServiceObjectException&) {
    // The pages listed so far stay.
  }
}

// The "none" annotation index and the null rectangle mark the row as a page rather than a comment.
ui::Ref<CommentsListNode> CommentsListDataSource::_CreatePageNode(uint32_t pageIndex) {
  auto node = CommentsListNode::initWithTitle(PageText(pageIndex), _iconNamed(kCommentsListPageImage), kNoAnnotIndex,
                                              pageIndex, CommentsListNode::kNullRect);
  node->setLocalizingCaptionKey(std::string(kPageCaptionKey));
  node->localizeTitle();
  return node;
}

// Builds the row for one thread entry and, by calling itself, the rows of its replies beneath it.
// getAnnot swallows its own errors and returns an empty wrapper, but _GetAnnotContents then throws
// on that, so an entry that can't be opened ends the page being built.
ui::Ref<CommentsListNode> CommentsListDataSource::_CreateCommentsNode(uint32_t pageIndex,
                                                                      const MarkupAnnotationPresenter& thread) {
  const AnnotWrapper annot = getAnnot(thread.annotIndex, pageIndex);
  // The separator comes first so that the caption added by localizeTitle stands on a line of its
  // own above the text.
  std::u16string text(1, kLineSeparator);
  text += _GetAnnotContents(annot);
  const uint32_t subtype = _GetAnnotSubtypeAtom(annot);
  pk::Image* icon = _iconNamed(_NodeImageByAnnotType(subtype));
  auto node = CommentsListNode::initWithTitle(text, icon, thread.annotIndex, pageIndex, _GetAnnotRect(annot));
  if (!node) return node;
  // A reply gets the reply caption whatever its subtype, while its icon above still follows the
  // subtype.
  node->setLocalizingCaptionKey(_GetReplyTo(annot) ? std::string(kReplyCaptionKey) : _CaptionKeyByAnnotType(subtype));
  node->localizeTitle();
  for (const auto& reply : thread.replies)
    if (reply)
      if (auto child = _CreateCommentsNode(pageIndex, *reply)) node->addChild(child.get());
  return node;
}

// Returns true if it was cancelled. The flag is read before each thread, so a thread once begun is
// finished with all its replies.
bool CommentsListDataSource::_FillPageNode(CommentsListNode* pageNode, const MarkupAnnotationThreads& threads,
                                           uint32_t pageIndex) {
  for (const MarkupAnnotationPresenter& thread : threads) {
    if (cancelUpdateItemsCommentsList()) return true;
    if (auto node = _CreateCommentsNode(pageIndex, thread)) pageNode->addChild(node.get());
  }
  return false;
}

// Rebuilds the row of one page after a change, under the same update lock as a full build. An
// exception while reading leaves before the tree is touched, so the old row stays as it was.
void CommentsListDataSource::updateNodeOnPage(uint32_t pageIndex) {
  _LockUpdateItemsComments();
  struct Closing {
    CommentsListDataSource* self;
    ~Closing() { self->_UnlockUpdateItemsComments(); }
  } const closing{this};
  try {
    const DocumentPtr document = _documentRef();
    unsigned count = 0;
    if (!document) return;
    document->GetNumPages(&count);
    if (pageIndex >= count || cancelUpdateItemsCommentsList()) return;
    const auto threads = _CollectMarkupAnnotationFromPage(document, pageIndex);
    // The page has lost its last comment, so its row is taken away instead of being replaced by an
    // empty one.
    if (!threads || threads->empty()) {
      _removePageNodeAt(pageIndex);
      _notify(CommentsListDataSourceDelegateProtocol(), kOnReloadData);
      return;
    }
    ui::Ref<CommentsListNode> pageNode = _CreatePageNode(pageIndex);
    // The new node replaces a row the user may have open, so it starts expanded.
    pageNode->setIsExpanded(true);
    // A cancel stops the filling only: the rows made so far are shown.
    _FillPageNode(pageNode.get(), *threads, pageIndex);
    _insertWithRaplecePageNode(pageNode.get(), pageIndex);
    _notify(CommentsListDataSourceDelegateProtocol(), kOnReloadData);
  } catch (const ServiceObjectException&) {
  }
}

void CommentsListDataSource::_addChild(CommentsListNode* pageNode) {
  std::lock_guard<std::recursive_mutex> hold(baseLock_);
  root_->addChild(pageNode);
}

void CommentsListDataSource::_removePageNodeAt(uint32_t pageIndex) {
  std::vector<ui::Ref<BaseNode>> rows;
  {
    std::lock_guard<std::recursive_mutex> hold(baseLock_);
    // Copies the references to all page rows before the change. Whichever row the root lets go of
    // stays alive until baseLock_ is free and can then be handed to the main thread.
    rows = root_->children();
    root_->removePageNodeAt(pageIndex);
  }
  ReleaseOnMainThread(std::move(rows));
}

void CommentsListDataSource::_insertWithRaplecePageNode(CommentsListNode* pageNode, uint32_t pageIndex) {
  std::vector<ui::Ref<BaseNode>> rows;
  {
    std::lock_guard<std::recursive_mutex> hold(baseLock_);
    // As in _removePageNodeAt, these references keep a replaced row alive past the lock.
    rows = root_->children();
    root_->insertWithRaplecePageNode(pageNode, pageIndex);
  }
  ReleaseOnMainThread(std::move(rows));
}

// Returns kNoAnnotIndex for an empty annotation, a page out of range and each
// ServiceObjectException, so callers test one value and need no handler.
uint32_t CommentsListDataSource::getAnnotIndex(const AnnotWrapper& annot, uint32_t pageIndex) {
  if (!annot) return kNoAnnotIndex;
  try {
    const DocumentPtr document = _documentRef();
    if (!document)
      Fail(kNotInitialized, L"Not initialized", "-[CommentsListDataSource getAnnotIndex:pageIndex:]", __LINE__);
    unsigned count = 0;
    document->GetNumPages(&count);
    if (pageIndex >= count) return kNoAnnotIndex;
    _PDPageRec* raw = nullptr;
    document->GetPage(pageIndex, &raw);
    const ZUVI::Page page(raw, true);
    if (!page) Fail(kNotInitialized, L"Not initialized", "-[CommentsListDataSource getAnnotIndex:pageIndex:]", __LINE__);
    return _GetAnnotationIndex(page, annot);
  } catch (const ServiceObjectException&) {
    return kNoAnnotIndex;
  }
}

// The counterpart of getAnnotIndex: failures of the document model come back as an empty wrapper,
// and the caller must test it before use.
AnnotWrapper CommentsListDataSource::getAnnot(uint32_t annotIndex, uint32_t pageIndex) {
  try {
    const DocumentPtr document = _documentRef();
    if (!document) Fail(kNotInitialized, L"Not initialized", "-[CommentsListDataSource getAnnot:onPage:]", __LINE__);
    if (annotIndex == kNoAnnotIndex || pageIndex == kNoAnnotIndex) return {};
    unsigned count = 0;
    document->GetNumPages(&count);
    if (pageIndex >= count) return {};
    _PDPageRec* raw = nullptr;
    document->GetPage(pageIndex, &raw);
    const ZUVI::Page page(raw, true);
    if (!page) return {};
    return _GetAnnotation(page, annotIndex);
  } catch (const ServiceObjectException&) {
    return {};
  }
}

bool CommentsListDataSource::setContextForAnnot(_PDAnnotRec* annot, uint32_t pageIndex) {
  // Held to the end because node is a plain pointer into the tree, and a worker could otherwise
  // take the row out. The lookup below takes documentLock_ while this lock is held, so code that
  // holds documentLock_ must not ask for baseLock_.
  std::lock_guard<std::recursive_mutex> hold(baseLock_);
  const AnnotWrapper held(annot, false);
  const uint32_t index = getAnnotIndex(held, pageIndex);
  // An index of "none" finds no row, so a null annotation returns false here before its contents
  // are read.
  CommentsListNode* node = root_->getChildAtPage(pageIndex, index);
  if (!node) return false;
  std::u16string text(1, kLineSeparator);
  text += _GetAnnotContents(held);
  // The content is stored without a caption; localizeTitle adds it from the key the row already
  // has.
  node->setContentString(text);
  node->localizeTitle();
  return true;
}

void CommentsListDataSource::_localizeTitles(BaseNode* node) {
  // Without recursion, children in order before the next sibling.
  std::vector<BaseNode*> pending;
  // Starts at the children, so the node passed in keeps its title; localize passes the root, which
  // is not a visible row. Children are pushed in reverse so that the first one is popped first.
  for (auto it = node->children().rbegin(); it != node->children().rend(); ++it) pending.push_back(it->get());
  while (!pending.empty()) {
    BaseNode* child = pending.back();
    pending.pop_back();
    if (auto* listNode = AsListNode(child)) listNode->localizeTitle();
    for (auto it = child->children().rbegin(); it != child->children().rend(); ++it) pending.push_back(it->get());
  }
}

// Unlike _localizeTitles, this visits the given node too and rewrites comment rows alone, leaving
// page rows as they are.
void CommentsListDataSource::_UpdateTitleNode(BaseNode* node) {
  if (!node) return;
  std::vector<BaseNode*> pending{node};
  while (!pending.empty()) {
    BaseNode* current = pending.back();
    pending.pop_back();
    if (auto* listNode = AsListNode(current); listNode && listNode->isMarkupAnnotationNode()) listNode->localizeTitle();
    std::vector<BaseNode*> children;
    for (size_t i = 0; i < current->childrenCount(); ++i) {
      BaseNode* child = current->childAtIndex(i);
      // A null child ends the list for this node; the children gathered before it are still
      // visited.
      if (!child) break;
      children.push_back(child);
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
}

void CommentsListDataSource::localize() {
  std::lock_guard<std::recursive_mutex> hold(baseLock_);
  _localizeTitles(root_.get());
}

// Recomposes the comment titles from their stored content under the tree's lock; the document is
// not read.
void CommentsListDataSource::resetTitles() {
  std::lock_guard<std::recursive_mutex> hold(baseLock_);
  _UpdateTitleNode(root_.get());
}

}  // namespace UI
