/*
 * Checks a tree of linked nodes, the actions that insert, remove and move its nodes, and a lock
 * that one thread may take repeatedly. The tree tests change nodes directly or through Do and
 * Undo, then compare the children's names, written as text, with the expected order; the helpers
 * that write the text also check the links between nodes. Values count their own destruction,
 * which shows who owned a node when a tree or an action went away. Actions therefore often live in
 * an inner block, and the count is read after it closes. The lock is probed from other threads,
 * since its own thread would not block.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "structure/edits/CriticalSection.h"
#include "structure/edits/RollableAction.h"
#include "structure/edits/Tree.h"

using namespace Core;

namespace {

// Counts how often values are released.
struct Item {
  explicit Item(std::string n, int* released) : name(std::move(n)), releases(released) {}
  ~Item() { ++*releases; }
  std::string name;
  // Not owned; the counter must outlive every Item that points to it.
  int* releases;
};

using Value = std::shared_ptr<Item>;
using ItemTree = Tree<Value>;
using Node = ItemTree::Node;

struct Fixture {
  // Declared before the tree and so outlives it: destroying the tree still releases Items, and
  // each of them writes here.
  int released = 0;
  ItemTree tree;
  Value Make(const std::string& name) { return std::make_shared<Item>(name, &released); }
  Node* Add(Node* parent, const std::string& name) { return tree.InsertLastChild(parent, Make(name)); }
};

// The children of a node as "a b c", checking every link on the way.
std::string Children(const Node* parent) {
  std::string out;
  const Node* prev = nullptr;
  for (const Node* c = parent->first; c; prev = c, c = c->next) {
    EXPECT_EQ(c->parent, parent);
    EXPECT_EQ(c->prev, prev);
    if (!out.empty()) out += ' ';
    out += c->value ? c->value->name : "?";
  }
  // For a node without children the loop leaves prev null, so last must be null too.
  EXPECT_EQ(parent->last, prev);
  return out;
}

// The whole tree in a bracketed form: a(b c) d.
std::string Shape(const Node* parent) {
  std::string out;
  for (const Node* c = parent->first; c; c = c->next) {
    if (!out.empty()) out += ' ';
    // Needs a value in every node below the parent, whereas Children writes "?" for a missing one.
    out += c->value->name;
    if (c->first) {
      out += '(';
      out += Shape(c);
      out += ')';
    }
  }
  // Called for its link checks alone. Through the recursion they reach every node that has
  // children.
  Children(parent);
  return out;
}

}  // namespace

TEST(Tree, InsertExtractAndChainEnds) {
  Fixture f;
  Node* root = f.tree.GetRoot();
  // Without a parent no node is made, and the value offered is released at once; that is the 1
  // counted at the end.
  EXPECT_EQ(f.tree.InsertLastChild(nullptr, f.Make("x")), nullptr);
  Node* a = f.Add(root, "a");
  EXPECT_EQ(root->first, a);
  EXPECT_EQ(root->last, a);
  // Takes the node out without deleting it. The pointer stays valid, and the same node goes back
  // in after b below.
  a->Extract();
  EXPECT_EQ(root->first, nullptr);
  EXPECT_EQ(root->last, nullptr);
  EXPECT_EQ(a->parent, nullptr);

  Node* b = f.Add(root, "b");
  EXPECT_EQ(f.tree.InsertAfter(b, a), a);  // after the last child
  EXPECT_EQ(root->last, a);
  Node* c = new Node(f.Make("c"));
  EXPECT_EQ(f.tree.InsertBefore(b, c), c);  // before the first child
  EXPECT_EQ(root->first, c);
  EXPECT_EQ(Children(root), "c b a");
  Node* d = new Node(f.Make("d"));
  f.tree.InsertAfter(c, d);
  EXPECT_EQ(Children(root), "c d b a");
  EXPECT_EQ(f.tree.InsertAfter(nullptr, d), nullptr);
  EXPECT_EQ(f.tree.InsertBefore(c, nullptr), nullptr);

  // The first argument is the place and the second the node that moves: c leaves the front of "c d
  // b a" and lands after a.
  f.tree.MoveNodeAfter(a, c);
  EXPECT_EQ(Children(root), "d b a c");
  f.tree.MoveNodeBefore(d, a);
  EXPECT_EQ(Children(root), "a d b c");
  Node* child = f.Add(b, "x");
  // The moved node goes before the children already there, so c comes ahead of x.
  f.tree.MoveNodeFirstChild(b, c);
  EXPECT_EQ(Shape(root), "a d b(c x)");
  f.tree.MoveNodeFirstChild(d, child);
  EXPECT_EQ(Shape(root), "a d(x) b(c)");
  EXPECT_EQ(f.tree.MoveNodeAfter(nullptr, a), nullptr);
  // A node cannot become its own child; the refused moves return null and leave the shape as it
  // was.
  EXPECT_EQ(f.tree.MoveNodeFirstChild(a, a), nullptr);
  EXPECT_EQ(f.tree.MoveNodeAfter(root, a), nullptr);  // the root has no chain
  EXPECT_EQ(Shape(root), "a d(x) b(c)");
  EXPECT_EQ(f.released, 1);  // only the value offered without a parent
}

TEST(Tree, DeletingASubtreeReleasesEachValueOnce) {
  Fixture f;
  Node* root = f.tree.GetRoot();
  Node* a = f.Add(root, "a");
  f.Add(root, "b");
  Node* a1 = f.Add(a, "a1");
  f.Add(a1, "a11");
  f.Add(a1, "a12");
  f.Add(a, "a2");
  // A second owner of the value: deleting the node drops only the node's share, so this Item
  // outlives its node.
  Value shared = a1->value;
  Node::DeleteNodeNodePtr(a);
  EXPECT_EQ(Children(root), "b");
  EXPECT_EQ(f.released, 4);  // a, a11, a12, a2; a1 is still held here
  shared.reset();
  EXPECT_EQ(f.released, 5);
  Node::DeleteNodeNodePtr(nullptr);

  Node* b = root->first;
  f.Add(b, "b1");
  // Deletes the children but keeps the node itself, so only b1 adds to the count.
  b->Clear();
  EXPECT_EQ(f.released, 6);
  EXPECT_EQ(Children(root), "b");
  EXPECT_EQ(b->first, nullptr);
}

TEST(Tree, DestroyingTheTreeReleasesEverything) {
  int released = 0;
  {
    ItemTree tree;
    tree.GetRoot()->value = std::make_shared<Item>("root", &released);
    Node* n = tree.GetRoot();
    // Each node becomes the child of the one before, a chain 100000 deep. Destruction that called
    // itself once per level could run out of stack here.
    for (int i = 0; i < 100000; ++i) n = tree.InsertLastChild(n, std::make_shared<Item>("n", &released));
    tree.InsertLastChild(tree.GetRoot(), std::make_shared<Item>("s", &released));
  }
  // The 100000 nodes of the chain, the root's own value and the sibling "s".
  EXPECT_EQ(released, 100002);
}

TEST(TreeNodeAction, DeletesItsNodeOnlyWhileItOwnsIt) {
  Fixture f;
  Node* root = f.tree.GetRoot();
  Node* a = f.Add(root, "a");
  f.Add(root, "c");
  {
    // The arguments after the tree are the parent, the sibling to follow and the value. A null
    // sibling, as in the next block, means the front.
    TreeNodeAction<Value> insert(&f.tree, root, a, f.Make("b"));
    EXPECT_TRUE(insert.m_Forward);
    EXPECT_EQ(insert.m_PageNo, -1);
    insert.Do(nullptr);
    EXPECT_EQ(Children(root), "a b c");
    EXPECT_FALSE(insert.IsOwned());
  }
  EXPECT_EQ(Children(root), "a b c");  // done, then destroyed: the node stays
  EXPECT_EQ(f.released, 0);
  {
    TreeNodeAction<Value> insert(&f.tree, root, nullptr, f.Make("first"));
    insert.Do(nullptr);
    EXPECT_EQ(Children(root), "first a b c");
    // Undo takes the node out and hands it back to the action, which then deletes it at the end of
    // the block.
    insert.Undo(nullptr);
    EXPECT_EQ(Children(root), "a b c");
    EXPECT_TRUE(insert.IsOwned());
  }
  EXPECT_EQ(f.released, 1);  // undone, then destroyed: the node goes with it
  {
    // Neither done nor undone: the action owns its node from the start and releases it.
    TreeNodeAction<Value> never(&f.tree, root, nullptr, f.Make("never"));
  }
  EXPECT_EQ(f.released, 2);
  {
    // Nowhere to go: the node stays with the action instead of being lost.
    TreeNodeAction<Value> lost(&f.tree, nullptr, nullptr, f.Make("nowhere"));
    lost.Do(nullptr);
    EXPECT_TRUE(lost.IsOwned());
  }
  EXPECT_EQ(f.released, 3);
}

TEST(TreeNodeAction, RemovalUndonePutsTheNodeBack) {
  Fixture f;
  Node* root = f.tree.GetRoot();
  Node* a = f.Add(root, "a");
  Node* b = f.Add(root, "b");
  f.Add(b, "b1");
  f.Add(root, "c");
  {
    // Given only a node, the action removes it. The node's place has to be remembered, since Undo
    // puts b back between a and c with b1 still below it.
    TreeNodeAction<Value> remove(&f.tree, b);
    EXPECT_FALSE(remove.m_Forward);
    remove.Do(nullptr);
    EXPECT_EQ(Shape(root), "a c");
    remove.Undo(nullptr);
    EXPECT_EQ(Shape(root), "a b(b1) c");
    remove.Do(nullptr);
    remove.Undo(nullptr);
    EXPECT_EQ(Shape(root), "a b(b1) c");
  }
  EXPECT_EQ(f.released, 0);
  {
    TreeNodeAction<Value> removeFirst(&f.tree, a);
    removeFirst.Do(nullptr);
    EXPECT_EQ(Shape(root), "b(b1) c");
    removeFirst.Undo(nullptr);
    EXPECT_EQ(Shape(root), "a b(b1) c");  // back as first child
  }
  {
    // Done and not undone, so the action owns b when the block ends and deletes it together with
    // b1.
    TreeNodeAction<Value> removeForGood(&f.tree, b);
    removeForGood.Do(nullptr);
  }
  EXPECT_EQ(Shape(root), "a c");
  EXPECT_EQ(f.released, 2);  // b and b1, once each

  TreeNodeAction<Value> data(&f.tree, a);
  EXPECT_EQ(data.GetUndoData().pageNo, -1);
  EXPECT_EQ(data.GetRedoData().point, Math::Point(-9999.0f, -9999.0f));
}

TEST(MoveTreeNodeAction, DoneAndUndoneLeavesTheTreeAsItWas) {
  Fixture f;
  Node* root = f.tree.GetRoot();
  Node* a = f.Add(root, "a");
  Node* b = f.Add(root, "b");
  Node* c = f.Add(root, "c");
  Node* c1 = f.Add(c, "c1");
  const std::string before = Shape(root);

  // The arguments after the tree are the new parent, the sibling to follow and the node to move.
  MoveTreeNodeAction<Value> toEnd(&f.tree, root, c, a);
  toEnd.Do(nullptr);
  EXPECT_EQ(Shape(root), "b c(c1) a");
  toEnd.Undo(nullptr);
  EXPECT_EQ(Shape(root), before);
  toEnd.Do(nullptr);
  toEnd.Undo(nullptr);
  EXPECT_EQ(Shape(root), before);

  // Moves b two levels down, under a node that had no children; Undo has to find both the old
  // parent and the old place after a.
  MoveTreeNodeAction<Value> intoChild(&f.tree, c1, nullptr, b);
  intoChild.Do(nullptr);
  EXPECT_EQ(Shape(root), "a c(c1(b))");
  intoChild.Undo(nullptr);
  EXPECT_EQ(Shape(root), before);

  MoveTreeNodeAction<Value> firstToFirst(&f.tree, root, nullptr, c);
  firstToFirst.Do(nullptr);
  EXPECT_EQ(Shape(root), "c(c1) a b");
  firstToFirst.Undo(nullptr);
  EXPECT_EQ(Shape(root), before);
  EXPECT_TRUE(firstToFirst.m_Forward);
  EXPECT_EQ(firstToFirst.GetUndoData().pageNo, -1);
  // A move passes no ownership: nothing is released while the three actions are still alive.
  EXPECT_EQ(f.released, 0);
}

TEST(CriticalSection, RecursiveAndReleasedOnEveryPath) {
  CriticalSection section;
  std::atomic<bool> acquired{false};
  // Declared outside the locked block, because it can be joined only after the outer Locker is
  // gone; a join inside would wait forever.
  std::thread other;
  {
    CriticalSection::Locker outer(section);
    {
      CriticalSection::Locker inner(section);  // the same thread does not block
      other = std::thread([&] {
        CriticalSection::Locker l(section);
        acquired = true;
      });
      // Gives the other thread time to reach the lock. If it starts late, the check below still
      // holds.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(acquired.load());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired.load());  // one Locker is still alive
  }
  other.join();
  EXPECT_TRUE(acquired.load());

  try {
    CriticalSection::Locker l(section);
    throw std::runtime_error("passes");
  } catch (const std::runtime_error&) {
  }
  bool free = false;
  // A thread of its own is needed: this one could enter again even if the exception had left the
  // section locked.
  std::thread probe([&] {
    CriticalSection::Locker l(section);
    free = true;
  });
  probe.join();
  EXPECT_TRUE(free);
}
