// The bookmarks panel's model: a mirror of the document's outline as a tree
// of bookmark handles, the view nodes built from it (title, style, open
// state, an id per bookmark), and the way back from an id to the bookmark's
// action or destination.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "pk/Text.h"
#include "service-common/service_object.h"
#include "ui/SideBarNodes.h"

namespace UiDetail {

// A general tree: every node owns its value and its children. Nothing here
// recurses, so the depth of a tree is bounded only by memory.
template <class T>
class Tree {
 public:
  struct Node {
    Node* parent = nullptr;
    Node* next = nullptr;
    Node* previous = nullptr;
    Node* firstChild = nullptr;
    Node* lastChild = nullptr;
    T value;
  };

  explicit Tree(T rootValue) { root_.value = std::move(rootValue); }
  virtual ~Tree() { Clear(&root_); }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  Node* Root() { return &root_; }
  const Node* Root() const { return &root_; }

  static Node* InsertLastChild(Node* parent, const T& value) {
    auto* node = new Node;
    node->value = value;
    node->parent = parent;
    node->previous = parent->lastChild;
    if (parent->lastChild)
      parent->lastChild->next = node;
    else
      parent->firstChild = node;
    parent->lastChild = node;
    return node;
  }

  // Unlinks the node from its parent and siblings; its children stay.
  static void Extract(Node* node) {
    if (Node* parent = node->parent) {
      if (parent->firstChild == node) parent->firstChild = node->next;
      if (parent->lastChild == node) parent->lastChild = node->previous;
    }
    if (node->previous) node->previous->next = node->next;
    if (node->next) node->next->previous = node->previous;
    node->parent = node->next = node->previous = nullptr;
  }

  // Deletes every node below node, each value released with its node.
  static void Clear(Node* node) {
    std::vector<Node*> pending;
    for (Node* c = node->firstChild; c; c = c->next) pending.push_back(c);
    node->firstChild = node->lastChild = nullptr;
    while (!pending.empty()) {
      Node* n = pending.back();
      pending.pop_back();
      for (Node* c = n->firstChild; c; c = c->next) pending.push_back(c);
      delete n;
    }
  }

  static void DeleteNodeNodePtr(Node* node) {
    if (!node) return;
    Extract(node);
    Clear(node);
    delete node;
  }

 private:
  Node root_;
};

}  // namespace UiDetail

namespace UI {

using BookmarkHandle = ZUVI::_Detail::WrapperBase<_PDBookmarkRec*, ZUVI::_Detail::PDBookmarkTraits>;
using ActionHandle = ZUVI::_Detail::WrapperBase<_PDActionRec*, ZUVI::_Detail::PDActionTraits>;
using DestinationHandle = ZUVI::_Detail::WrapperBase<_PDDestRec*, ZUVI::_Detail::PDDestinationTraits>;

// What a bookmark's row is drawn with beyond the panel's defaults: either
// may be missing, then the default applies.
struct BookmarkTextAttributes {
  std::optional<pk::Color> foregroundColor;
  ui::Ref<pk::Font> font;
};

class BookmarksViewNode : public BaseNode {
 public:
  static ui::Ref<BookmarksViewNode> initWithTitle(const std::u16string& title, pk::Image* icon);
  // Same title, icon, uid, attributes and open flag; no children.
  ui::Ref<BookmarksViewNode> copy() const;

  const std::string& uid() const { return uid_; }
  void setUid(const std::string& uid) { uid_ = uid; }
  const std::shared_ptr<const BookmarkTextAttributes>& attrDictionary() const { return attributes_; }
  void setAttrDictionary(std::shared_ptr<const BookmarkTextAttributes> attributes) {
    attributes_ = std::move(attributes);
  }
  bool isExpanded() const { return expanded_; }
  void setIsExpanded(bool expanded) { expanded_ = expanded; }

 protected:
  BookmarksViewNode() = default;

 private:
  std::string uid_;
  std::shared_ptr<const BookmarkTextAttributes> attributes_;
  bool expanded_ = false;
};

inline constexpr uint32_t kBookmarkNoColor = 0xFF000000u;
inline constexpr int32_t kBookmarkItalicFlag = 1;
inline constexpr int32_t kBookmarkBoldFlag = 2;

class BookmarkTreeModel {
 public:
  using DescriptorTree = UiDetail::Tree<BookmarkHandle>;
  using TreeNode = DescriptorTree::Node;

  explicit BookmarkTreeModel(const SODetails::ServiceObjectWeakReference& document);

  // ServiceObjectException 2 "Not initialized" when the document is gone.
  SODetails::BasicServiceObjectPtr<BLDocument> GetDocument() const;
  void Reset();
  bool BuildBokmarksDescriptorsTree();
  // The subtree of bookmark and its following siblings, below node.
  bool BuildBokmarksDescriptorsTree(TreeNode* node, BookmarkHandle& bookmark);
  bool RebuildViewTree(BaseNode* viewRoot);
  bool RebuildViewTree(BaseNode* viewParent, TreeNode* node, uint32_t level);
  bool GetBookmarkTitle(const BookmarkHandle& bookmark, std::wstring& title) const;
  bool GetUniqueNodeID(std::wstring& id);
  std::shared_ptr<const BookmarkTextAttributes> GetBookmarkStyle(const BookmarkHandle& bookmark) const;
  bool BookmarkIsExpanded(const BookmarkHandle& bookmark) const;
  BookmarkHandle GetkDescriptorById(const std::wstring& id) const;
  bool SetkDescriptorById(const std::wstring& id, const BookmarkHandle& bookmark);
  ActionHandle GetActionById(const std::wstring& id) const;
  DestinationHandle GetDestinationById(const std::wstring& id) const;

  const std::shared_ptr<DescriptorTree>& tree() const { return tree_; }
  size_t mirroredCount() const { return nodesById_.size(); }

  static constexpr size_t kInitialBuckets = 11;

 private:
  // Builds one view node (title, id, style) for a tree node; null when a
  // read fails or the id is taken.
  ui::Ref<BookmarksViewNode> MakeViewNode(TreeNode* node);

  std::shared_ptr<DescriptorTree> tree_;
  std::unordered_map<std::wstring, TreeNode*> nodesById_;
  SODetails::ServiceObjectWeakReference document_;
  uint32_t nextId_ = 0;
};

// The three answers the model's owner needs of a main window's document
// view controller.
class BookmarkViewController {
 public:
  virtual ~BookmarkViewController() = default;
  virtual SODetails::BasicServiceObjectPtr<BLDocument> getDocumentWeak() const = 0;
  virtual void executeAction(_PDActionRec* action) = 0;
  virtual void goToDestination(_PDDestRec* destination) = 0;
};

class IBookmarksPanelCtxMenuActionExecutor {
 public:
  virtual ~IBookmarksPanelCtxMenuActionExecutor() = default;
  virtual uint32_t Execute(uint32_t action) = 0;
};

class BookmarkTreeModelWraper {
 public:
  // The panel has no context menu: nothing to run.
  class ActionExecutor : public IBookmarksPanelCtxMenuActionExecutor {
   public:
    uint32_t Execute(uint32_t) override { return 0; }
  };

  void setViewController(std::shared_ptr<BookmarkViewController> controller) { controller_ = std::move(controller); }
  const std::shared_ptr<BookmarkViewController>& viewController() const { return controller_; }
  void SetDocument();
  void CreateBookmarkTreeModel(const SODetails::BasicServiceObjectPtr<BLDocument>& document);
  void Reset();
  // Fills viewRoot; on a failed view build the root given back is a new
  // empty one, so that no half-built tree is shown.
  ui::Ref<BaseNode> RebuildModel(BaseNode* viewRoot);
  void TreeItemClickInternal(BaseNode* viewNode);

  const std::shared_ptr<BookmarkTreeModel>& model() const { return model_; }
  ActionExecutor& actionExecutor() { return executor_; }

 private:
  std::shared_ptr<BookmarkTreeModel> model_;
  std::shared_ptr<BookmarkViewController> controller_;
  ActionExecutor executor_;
};

}  // namespace UI
