/*
 * Mirrors a PDF document's outline into a tree of bookmark handles, builds the panel's view nodes
 * from that mirror, and turns a clicked row back into an action or destination. The wrapper drives
 * it: SetDocument makes a model around a weak document reference, RebuildModel mirrors first and
 * builds the view second, and a click finds its bookmark through the id on the view node. The id
 * map points into the mirror, so the two are replaced or emptied together. Both walks keep an
 * explicit stack and stop at the first failed read.
 */
#include "BookmarkTreeModel.h"

#include <string>
#include <utility>

#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

constexpr const char kSourceFile[] = __FILE__;
constexpr uint32_t kGetDocumentLine = 45;
constexpr uint32_t kUnknownLength = 0xFFFFFFFFu;
constexpr uint32_t kAlphaByte = 0xFF000000u;
constexpr int kRedShift = 16;
constexpr int kGreenShift = 8;
constexpr uint32_t kByte = 0xFF;
constexpr double kByteScale = 255.0;
constexpr double kOpaque = 1.0;
constexpr const char* kStyleFontName = "Helvetica";

// Casts each wide character to one byte, which loses nothing for ids, made of the letter b and
// decimal digits. TreeItemClickInternal widens them back the same way.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

// ---- BookmarksViewNode ----

ui::Ref<BookmarksViewNode> BookmarksViewNode::initWithTitle(const std::u16string& title, pk::Image* icon) {
  auto node = ui::Ref<BookmarksViewNode>::Adopt(new BookmarksViewNode());
  node->setTitle(title);
  node->setIcon(icon);
  return node;
}

ui::Ref<BookmarksViewNode> BookmarksViewNode::copy() const {
  ui::Ref<BookmarksViewNode> made = initWithTitle(title(), icon());
  // With the same uid, a click on the copy finds the same bookmark. The attributes are shared
  // through the pointer, not cloned.
  made->uid_ = uid_;
  made->attributes_ = attributes_;
  made->expanded_ = expanded_;
  return made;
}

// ---- BookmarkTreeModel ----

BookmarkTreeModel::BookmarkTreeModel(const SODetails::ServiceObjectWeakReference& document)
    : nodesById_(kInitialBuckets), document_(document) {}

SODetails::BasicServiceObjectPtr<BLDocument> BookmarkTreeModel::GetDocument() const {
  SODetails::BasicServiceObjectPtr<ServiceObject> held = document_.Lock();
  if (!held)
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "GetDocument", kSourceFile,
                                 kGetDocumentLine);
  return SODetails::BasicServiceObjectPtr<BLDocument>(static_cast<BLDocument*>(held.get()));
}

void BookmarkTreeModel::Reset() {
  tree_.reset();
  nodesById_.clear();
  document_ = SODetails::ServiceObjectWeakReference();
  // Numbering from b0 again cannot clash, as the map was emptied above. With the document
  // reference gone too, a later build on this model returns false.
  nextId_ = 0;
}

bool BookmarkTreeModel::BuildBokmarksDescriptorsTree() {
  SODetails::BasicServiceObjectPtr<BLDocument> document;
  try {
    document = GetDocument();
  } catch (const ServiceObjectException&) {
    return false;
  }
  _PDDocRec* doc = nullptr;
  try {
    document->GetPDDoc(&doc);
  } catch (const ServiceObjectException&) {
    return false;
  }
  if (!doc) return false;
  _PDBookmarkRec* rawRoot = nullptr;
  if (ZUVI_DOC(PDBookmarkGetRoot)(doc, &rawRoot) != PDResultOK || !rawRoot) return false;
  const BookmarkHandle root(rawRoot, true);
  // The root's value is the outline's own root, which gets no view node. The map is emptied next
  // because its pointers lead into the replaced tree. nextId_ runs on: after b0 to b8 a second
  // build starts at b9, so a stale id finds nothing.
  tree_ = std::make_shared<DescriptorTree>(root);
  nodesById_.clear();
  _PDBookmarkRec* rawFirst = nullptr;
  if (ZUVI_DOC(PDBookmarkGetFirstChild)(root.get(), &rawFirst) != PDResultOK) return false;
  // For an outline without items this handle is empty, the walk ends at once and the build
  // succeeds with a bare root.
  BookmarkHandle first(rawFirst, true);
  return BuildBokmarksDescriptorsTree(tree_->Root(), first);
}

// Inserts in pre-order and moves from bookmark, so the caller's handle is spent. For A with child
// A1, followed by B, A's level already stands at B while A1 is mirrored on a level above it; when
// that level runs out, B is next. After a failure the nodes inserted so far stay below node.
bool BookmarkTreeModel::BuildBokmarksDescriptorsTree(TreeNode* node, BookmarkHandle& bookmark) {
  // Each level keeps the sibling it is at: an outline thousands of levels
  // deep costs memory, never the thread's stack.
  struct Level {
    TreeNode* parent;
    BookmarkHandle at;
  };
  std::vector<Level> levels;
  levels.push_back({node, std::move(bookmark)});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (!level.at) {
      levels.pop_back();
      continue;
    }
    TreeNode* made = DescriptorTree::InsertLastChild(level.parent, level.at);
    _PDBookmarkRec* rawChild = nullptr;
    if (ZUVI_DOC(PDBookmarkGetFirstChild)(level.at.get(), &rawChild) != PDResultOK) return false;
    BookmarkHandle child(rawChild, true);
    _PDBookmarkRec* rawNext = nullptr;
    if (ZUVI_DOC(PDBookmarkGetNext)(level.at.get(), &rawNext) != PDResultOK) return false;
    // Replaced only now, since both the child and the next sibling are read from the old handle.
    level.at = BookmarkHandle(rawNext, true);
    // The reference to level may move with the vector: it is not used after.
    if (child) levels.push_back({made, std::move(child)});
  }
  return true;
}

bool BookmarkTreeModel::RebuildViewTree(BaseNode* viewRoot) {
  if (!tree_ || !viewRoot) return false;
  if (!tree_->Root()->firstChild) return true;
  const bool built = RebuildViewTree(viewRoot, tree_->Root()->firstChild, 1);
  // Removes every child of viewRoot, including those it had before the call.
  if (!built) viewRoot->removeAllChildren();
  return built;
}

// The title is read before an id is drawn, so an unreadable title uses up no number.
ui::Ref<BookmarksViewNode> BookmarkTreeModel::MakeViewNode(TreeNode* node) {
  if (!node->value) return {};
  std::wstring title;
  if (!GetBookmarkTitle(node->value, title)) return {};
  std::wstring id;
  GetUniqueNodeID(id);
  if (!nodesById_.emplace(id, node).second) return {};
  ui::Ref<BookmarksViewNode> view = BookmarksViewNode::initWithTitle(WindowKitUtf16FromWide(title), nullptr);
  view->setUid(Narrow(id));
  view->setAttrDictionary(GetBookmarkStyle(node->value));
  view->setIsExpanded(node->firstChild ? BookmarkIsExpanded(node->value) : false);
  return view;
}

bool BookmarkTreeModel::RebuildViewTree(BaseNode* viewParent, TreeNode* node, uint32_t level) {
  // Pre-order with a stack of its own: ids run depth first, each node before
  // its children and its children before its next sibling. A failure
  // anywhere fails the whole walk, and the caller drops what was built.
  struct Level {
    BaseNode* parent;
    TreeNode* at;
    uint32_t depth;
  };
  std::vector<Level> levels;
  levels.push_back({viewParent, node, level});
  while (!levels.empty()) {
    Level& current = levels.back();
    if (!current.at) {
      levels.pop_back();
      continue;
    }
    TreeNode* at = current.at;
    BaseNode* parent = current.parent;
    const uint32_t depth = current.depth;
    // Steps to the next sibling before anything is pushed: a push may reallocate the vector and
    // leave current dangling, which is also why its fields are copied out first.
    current.at = at->next;
    ui::Ref<BookmarksViewNode> view = MakeViewNode(at);
    if (!view) return false;
    // The level pushed below holds a raw pointer, so the walk relies on the parent to keep the
    // node alive once view goes out of scope.
    parent->addChild(view.get());
    if (at->firstChild) levels.push_back({view.get(), at->firstChild, depth + 1});
  }
  return true;
}

bool BookmarkTreeModel::GetBookmarkTitle(const BookmarkHandle& bookmark, std::wstring& title) const {
  if (!bookmark) return false;
  uint32_t length = kUnknownLength;
  // Asks for the length without a buffer, which must be answered with PDResultBufferTooSmall. The
  // preset value exposes an answer that left the length unset; title is untouched until then.
  if (ZUVI_DOC(PDBookmarkGetTitle)(bookmark.get(), nullptr, 0, &length) != PDResultBufferTooSmall ||
      length == kUnknownLength)
    return false;
  title.assign(length, L'\0');
  return ZUVI_DOC(PDBookmarkGetTitle)(bookmark.get(), title.data(), length, &length) == PDResultOK;
}

bool BookmarkTreeModel::GetUniqueNodeID(std::wstring& id) {
  // Appends, so the caller passes an empty string: with nextId_ at 9, an empty id becomes "b9",
  // but "b8" would become "b8b9".
  id += L"b" + std::to_wstring(nextId_);
  ++nextId_;
  return true;
}

std::shared_ptr<const BookmarkTextAttributes> BookmarkTreeModel::GetBookmarkStyle(
    const BookmarkHandle& bookmark) const {
  auto attributes = std::make_shared<BookmarkTextAttributes>();
  uint32_t colour = kBookmarkNoColor;
  if (ZUVI_DOC(PDBookmarkGetTextColor)(bookmark.get(), &colour) == PDResultOK && colour != kBookmarkNoColor) {
    // The top byte is inverted into an alpha and then replaced: only the
    // red, green and blue bytes count, and the colour is opaque.
    const uint32_t c = colour ^ kAlphaByte;
    // For 0x00FF0000 the xor gives 0xFFFF0000; shifting and masking yield 0xFF, 0 and 0, which
    // scale to red 1.0, green 0.0 and blue 0.0.
    attributes->foregroundColor = pk::Color{((c >> kRedShift) & kByte) / kByteScale,
                                            ((c >> kGreenShift) & kByte) / kByteScale, (c & kByte) / kByteScale,
                                            kOpaque};
  }
  int32_t flags = 0;
  if (ZUVI_DOC(PDBookmarkGetTextStyle)(bookmark.get(), &flags) == PDResultOK && flags != 0) {
    if (ui::Ref<pk::Font> base = pk::Font::WithName(kStyleFontName, ImageAndTextCell::kSmallSystemFontSize)) {
      unsigned traits = base->Traits();
      if (flags & kBookmarkItalicFlag) traits |= pk::kItalicFontMask;
      if (flags & kBookmarkBoldFlag) traits |= pk::kBoldFontMask;
      attributes->font = base->WithTraits(traits);
    }
  }
  return attributes;
}

bool BookmarkTreeModel::BookmarkIsExpanded(const BookmarkHandle& bookmark) const {
  uint8_t expanded = 0;
  // A failed read counts as closed and, unlike a failed title, does not stop the view build.
  return ZUVI_DOC(PDBookmarkIsExpanded)(bookmark.get(), &expanded) == PDResultOK && expanded != 0;
}

BookmarkHandle BookmarkTreeModel::GetkDescriptorById(const std::wstring& id) const {
  auto it = nodesById_.find(id);
  return it == nodesById_.end() ? BookmarkHandle() : it->second->value;
}

bool BookmarkTreeModel::SetkDescriptorById(const std::wstring& id, const BookmarkHandle& bookmark) {
  auto it = nodesById_.find(id);
  if (it == nodesById_.end()) return false;
  // Only the mirror changes; a view node already built keeps its title and style.
  it->second->value = bookmark;
  return true;
}

ActionHandle BookmarkTreeModel::GetActionById(const std::wstring& id) const {
  const BookmarkHandle bookmark = GetkDescriptorById(id);
  if (!bookmark) return {};
  _PDActionRec* action = nullptr;
  if (ZUVI_DOC(PDBookmarkGetActions)(bookmark.get(), &action) != PDResultOK) return {};
  return ActionHandle(action, true);
}

DestinationHandle BookmarkTreeModel::GetDestinationById(const std::wstring& id) const {
  const BookmarkHandle bookmark = GetkDescriptorById(id);
  if (!bookmark) return {};
  _PDDestRec* destination = nullptr;
  if (ZUVI_DOC(PDBookmarkGetDest)(bookmark.get(), &destination) != PDResultOK) return {};
  return DestinationHandle(destination, true);
}

// ---- BookmarkTreeModelWraper ----

void BookmarkTreeModelWraper::SetDocument() {
  // Comes before the controller check, so without a controller the old model is still dropped.
  Reset();
  if (!controller_) return;
  SODetails::BasicServiceObjectPtr<BLDocument> document;
  try {
    document = controller_->getDocumentWeak();
  } catch (const ServiceObjectException&) {
    // A window whose document went: an empty model.
  }
  // A null document still gets a model, but with an empty reference, so RebuildModel hands back
  // its root unfilled.
  CreateBookmarkTreeModel(document);
}

void BookmarkTreeModelWraper::CreateBookmarkTreeModel(const SODetails::BasicServiceObjectPtr<BLDocument>& document) {
  const SODetails::ServiceObjectWeakReference weak =
      document ? SODetails::ServiceObjectWeakReference(static_cast<ServiceObject*>(document.get()))
               : SODetails::ServiceObjectWeakReference();
  model_ = std::make_shared<BookmarkTreeModel>(weak);
}

void BookmarkTreeModelWraper::Reset() {
  if (!model_) return;
  // Others may share the model through model(), so it is emptied before this hold is dropped.
  model_->Reset();
  model_.reset();
}

ui::Ref<BaseNode> BookmarkTreeModelWraper::RebuildModel(BaseNode* viewRoot) {
  ui::Ref<BaseNode> root(viewRoot);
  // With no model or a failed mirror the caller's own root comes back untouched.
  if (!model_ || !model_->BuildBokmarksDescriptorsTree()) return root;
  if (model_->RebuildViewTree(viewRoot)) return root;
  return ui::Ref<BaseNode>(BookmarksViewNode::initWithTitle(u"", nullptr).get());
}

void BookmarkTreeModelWraper::TreeItemClickInternal(BaseNode* viewNode) {
  auto* node = dynamic_cast<BookmarksViewNode*>(viewNode);
  if (!node || node->uid().empty() || !model_ || !controller_) return;
  const std::wstring id(node->uid().begin(), node->uid().end());
  // An action wins over a destination, which is then not even looked up. The raw pointer passed on
  // is borrowed from a handle that lives only as long as this statement.
  if (const ActionHandle action = model_->GetActionById(id)) {
    controller_->executeAction(action.get());
    return;
  }
  if (const DestinationHandle destination = model_->GetDestinationById(id))
    controller_->goToDestination(destination.get());
}

}  // namespace UI
