// A small ordered tree of sibling chains (outline items, action chains) and
// the undoable edits of it. A node owns its children; nodes are handed out as
// plain pointers that stay valid until the node is deleted. No locks: users
// serialise access.
#pragma once

#include <vector>

#include "structure/edits/RollableAction.h"

namespace Core {

template <class T>
class Tree {
 public:
  struct Node {
    Node* parent = nullptr;
    Node* next = nullptr;
    Node* prev = nullptr;
    Node* first = nullptr;
    Node* last = nullptr;
    T value{};

    Node() = default;
    explicit Node(const T& v) : value(v) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() { Clear(); }

    // Unlinks the node from its parent and siblings; its children stay.
    Node* Extract() {
      if (prev) prev->next = next;
      else if (parent) parent->first = next;
      if (next) next->prev = prev;
      else if (parent) parent->last = prev;
      parent = next = prev = nullptr;
      return this;
    }

    // Deletes every child with its subtree, without recursion, so a tree as
    // deep as a damaged file makes it cannot exhaust the stack.
    void Clear() {
      std::vector<Node*> pending;
      for (Node* c = first; c; c = c->next) pending.push_back(c);
      first = last = nullptr;
      while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        for (Node* c = n->first; c; c = c->next) pending.push_back(c);
        n->first = n->last = n->parent = n->next = n->prev = nullptr;
        delete n;
      }
    }

    static void DeleteNodeNodePtr(Node* node) {
      if (!node) return;
      node->Extract();
      node->Clear();
      node->value = T();
      delete node;
    }
  };

  Tree() = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  virtual ~Tree() {
    m_Root.Clear();
    m_Root.value = T();
  }

  Node* GetRoot() { return &m_Root; }

  Node* InsertLastChild(Node* parent, const T& value) {
    if (!parent) return nullptr;
    Node* node = new Node(value);
    node->parent = parent;
    node->prev = parent->last;
    if (parent->last) parent->last->next = node;
    else parent->first = node;
    parent->last = node;
    return node;
  }

  // Links a detached node into ref's chain right after ref.
  Node* InsertAfter(Node* ref, Node* node) {
    if (!ref || !node || !ref->parent || ref == node) return nullptr;
    node->parent = ref->parent;
    node->prev = ref;
    node->next = ref->next;
    if (ref->next) ref->next->prev = node;
    else ref->parent->last = node;
    ref->next = node;
    return node;
  }

  Node* InsertBefore(Node* ref, Node* node) {
    if (!ref || !node || !ref->parent || ref == node) return nullptr;
    node->parent = ref->parent;
    node->next = ref;
    node->prev = ref->prev;
    if (ref->prev) ref->prev->next = node;
    else ref->parent->first = node;
    ref->prev = node;
    return node;
  }

  Node* MoveNodeAfter(Node* ref, Node* node) {
    if (!ref || !node || ref == node || !ref->parent) return nullptr;
    return InsertAfter(ref, node->Extract());
  }

  Node* MoveNodeBefore(Node* ref, Node* node) {
    if (!ref || !node || ref == node || !ref->parent) return nullptr;
    return InsertBefore(ref, node->Extract());
  }

  Node* MoveNodeFirstChild(Node* parent, Node* node) {
    if (!parent || !node || parent == node) return nullptr;
    node->Extract();
    if (parent->first) return InsertBefore(parent->first, node);
    node->parent = parent;
    parent->first = parent->last = node;
    return node;
  }

  Node m_Root;
};

// Inserts a new node (direction mark true) or removes an existing one (false).
// While the node is out of the tree the action owns it.
template <class T>
class TreeNodeAction : public RollableAction {
 public:
  using Node = typename Tree<T>::Node;

  // Insertion of a new node holding value under parent, after the sibling
  // after (first child when null).
  TreeNodeAction(Tree<T>* tree, Node* parent, Node* after, const T& value)
      : RollableAction(true, Default_Page_No), tree_(tree), parent_(parent), after_(after),
        node_(new Node(value)), owned_(true) {}

  // Removal of a node that is in the tree.
  TreeNodeAction(Tree<T>* tree, Node* node)
      : RollableAction(false, Default_Page_No), tree_(tree), node_(node), owned_(false) {}

  ~TreeNodeAction() override {
    if (owned_) Node::DeleteNodeNodePtr(node_);
  }

  void InsertNode() {
    Node* linked = nullptr;
    if (after_) {
      linked = tree_->InsertAfter(after_, node_);
    } else if (parent_ && node_) {
      linked = node_;
      node_->parent = parent_;
      node_->next = parent_->first;
      if (parent_->first) parent_->first->prev = node_;
      else parent_->last = node_;
      parent_->first = node_;
    }
    // A node that found no place stays with the action, so it is not lost.
    if (linked) owned_ = false;
  }

  void RemoveNode() {
    parent_ = node_->parent;
    after_ = node_->prev;
    node_->Extract();
    owned_ = true;
  }

  void Do(Document*) override { m_Forward ? InsertNode() : RemoveNode(); }
  void Undo(Document*) override { m_Forward ? RemoveNode() : InsertNode(); }

  Node* GetNode() const { return node_; }
  bool IsOwned() const { return owned_; }

 private:
  Tree<T>* tree_;
  Node* parent_ = nullptr;
  Node* after_ = nullptr;
  Node* node_;
  bool owned_;
};

// Moves a node behind after (or to be the first child of parent); running it
// again moves it back.
template <class T>
class MoveTreeNodeAction : public RollableAction {
 public:
  using Node = typename Tree<T>::Node;

  MoveTreeNodeAction(Tree<T>* tree, Node* parent, Node* after, Node* node)
      : RollableAction(true, Default_Page_No), tree_(tree), parent_(parent), after_(after), node_(node) {}

  void Execute() {
    Node* oldParent = node_->parent;
    Node* oldPrev = node_->prev;
    if (after_) tree_->MoveNodeAfter(after_, node_);
    else tree_->MoveNodeFirstChild(parent_, node_);
    parent_ = oldParent;
    after_ = oldPrev;
  }

  void Do(Document*) override { Execute(); }
  void Undo(Document*) override { Execute(); }

 private:
  Tree<T>* tree_;
  Node* parent_;
  Node* after_;
  Node* node_;
};

}  // namespace Core
