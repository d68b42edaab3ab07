// The element sequence: bounds, finding, removing, inserting and moving one
// step in painting order through nested marked content.
#include <gtest/gtest.h>

#include "content/MarkedContent.h"
#include "content/PageElementVisitor.h"
#include "content/TextObject.h"
#include "content/VectorImage.h"
#include "content/tests/ContentTestSupport.h"

namespace Core {
namespace {

using Ptr = std::shared_ptr<PageElement>;
using List = std::vector<Ptr>;

// Small trees of boxes, groups, text and marked points are built by hand, changed through the
// sequence, and compared with the expected lists by pointer. Box and Group supply the parts; the
// same shared pointers stay in the test's hands, so an element can be followed as it enters or
// leaves a group. The last test walks such a tree with a visitor that records what it meets.
std::shared_ptr<VectorImage> Box(float x, float y, float w, float h) {
  auto v = std::make_shared<VectorImage>(GraphicsParams());
  v->AddRectElement(x, y, w, h);
  v->m_PaintMode = PaintMode_Fill;
  return v;
}

std::shared_ptr<BMCElement> Group(List children) {
  auto g = std::make_shared<BMCElement>("G");
  g->m_Elements = std::move(children);
  return g;
}

// A marked point has no area, so alone it leaves the bound empty. The box 0..10 joined with the
// grouped one, 20..25 by 5..35, gives 0..25 by 0..35.
TEST(PageElementSequence, BoundIsTheUnionAndIgnoresMarkedPoints) {
  PageElementSequence s;
  s.m_Elements = {std::make_shared<MPElement>("A")};
  EXPECT_TRUE(s.Bound().IsEmpty());
  s.m_Elements.push_back(Box(0, 0, 10, 10));
  s.m_Elements.push_back(Group({Box(20, 5, 5, 30)}));
  const Math::Rectangle b = s.Bound();
  EXPECT_FLOAT_EQ(b.Left(), 0);
  EXPECT_FLOAT_EQ(b.Bottom(), 0);
  EXPECT_FLOAT_EQ(b.Right(), 25);
  EXPECT_FLOAT_EQ(b.Top(), 35);
}

TEST(PageElementSequence, FindRemoveInsert) {
  // The three boxes have the same geometry on purpose: b is not found while a is in the tree, so
  // the search goes by identity and not by equal content.
  auto a = Box(0, 0, 1, 1), b = Box(0, 0, 1, 1), x = Box(0, 0, 1, 1);
  auto g = Group({x});
  auto text = std::make_shared<TextObject>();
  text->m_Phrases.push_back(std::make_shared<CPhrase>());
  PageElementSequence s;
  s.m_Elements = {a, g, text};
  EXPECT_TRUE(s.HasElement(x));
  EXPECT_FALSE(s.HasElement(b));
  EXPECT_TRUE(s.Remove_Element(x));
  EXPECT_EQ(s.m_Elements.size(), 3u);  // the emptied group stays
  EXPECT_TRUE(g->m_Elements.empty());
  EXPECT_FALSE(s.Remove_Element(x));

  s.Insert_Element(b, 1);
  EXPECT_EQ(s.m_Elements, (List{a, b, g, text}));
  // An index past the end appends and a negative one inserts at the start, so callers need not
  // clamp. A null element is ignored, which leaves six.
  s.Insert_Element(x, 99);
  EXPECT_EQ(s.m_Elements.back(), x);
  auto first = Box(0, 0, 1, 1);
  s.Insert_Element(first, -5);
  EXPECT_EQ(s.m_Elements.front(), first);
  s.Insert_Element(nullptr, 0);
  EXPECT_EQ(s.m_Elements.size(), 6u);
}

// The end of the list is painted last and is therefore the front. A step moves the element past
// one neighbour, and true means such a step was made.
TEST(PageElementSequence, MoveToFrontAndBackThroughGroups) {
  auto a = Box(0, 0, 1, 1), b = Box(0, 0, 1, 1), x = Box(0, 0, 1, 1);
  {
    PageElementSequence s;
    s.m_Elements = {a, b};
    EXPECT_TRUE(s.MoveToFront(a));
    EXPECT_EQ(s.m_Elements, (List{b, a}));
    EXPECT_FALSE(s.MoveToFront(a));
    EXPECT_FALSE(s.MoveToBack(b));
    EXPECT_TRUE(s.MoveToBack(a));
    EXPECT_EQ(s.m_Elements, (List{a, b}));
  }
  {
    auto c = Group({x});
    PageElementSequence s;
    s.m_Elements = {a, c};
    // The next neighbour is a group, so a enters it and passes its first child in the same call,
    // ending after x.
    EXPECT_TRUE(s.MoveToFront(a));
    EXPECT_EQ(s.m_Elements, (List{c}));
    EXPECT_EQ(c->m_Elements, (List{x, a}));
  }
  {
    auto c = Group({x, a});
    PageElementSequence s;
    s.m_Elements = {c, b};
    // As the last child, a leaves the group and passes b in the same call, so it does not stop
    // between the two.
    EXPECT_TRUE(s.MoveToFront(a));
    EXPECT_EQ(s.m_Elements, (List{c, b, a}));
    EXPECT_EQ(c->m_Elements, (List{x}));
    EXPECT_FALSE(s.MoveToFront(a));
    // Back again: entering the group passes its last child in the same call,
    // leaving it at the start ends at the front of the root with false.
    EXPECT_TRUE(s.MoveToBack(a));
    EXPECT_EQ(s.m_Elements, (List{c, a, b}));
    EXPECT_TRUE(s.MoveToBack(a));
    EXPECT_EQ(s.m_Elements, (List{c, b}));
    EXPECT_EQ(c->m_Elements, (List{a, x}));
    // False does not mean that nothing changed: a has left the group and now stands before it, but
    // there was no further element to pass.
    EXPECT_FALSE(s.MoveToBack(a));
    EXPECT_EQ(s.m_Elements, (List{a, c, b}));
    EXPECT_EQ(c->m_Elements, (List{x}));
  }
  {
    // A container, an element not in the tree, an empty tree.
    auto c = Group({x});
    PageElementSequence s;
    s.m_Elements = {a, c, b};
    // Groups themselves are not moved, only the elements in them, and a refused call leaves the
    // list untouched.
    EXPECT_FALSE(s.MoveToFront(c));
    EXPECT_FALSE(s.MoveToBack(c));
    EXPECT_FALSE(s.MoveToFront(Box(0, 0, 1, 1)));
    EXPECT_FALSE(s.MoveToBack(Box(0, 0, 1, 1)));
    EXPECT_EQ(s.m_Elements, (List{a, c, b}));
    PageElementSequence empty;
    EXPECT_FALSE(empty.MoveToFront(a));
    EXPECT_FALSE(empty.MoveToBack(a));
  }
}

// Overriding some OnElement overloads would hide the rest, so the using line brings them back;
// without it the calls that pass a sequence would not compile.
struct Recorder : PageElementVisitor {
  using PageElementVisitor::OnElement;
  std::vector<std::string> seen;
  bool skipBdc = false;
  void OnElement(std::shared_ptr<CPhrase>) override { seen.push_back("phrase"); }
  void OnElement(std::shared_ptr<VectorImage>) override { seen.push_back("path"); }
  void OnElement(std::shared_ptr<BDCElement> e) override {
    seen.push_back("bdc");
    // The base version is what descends into the children, so leaving out this call skips the
    // whole group.
    if (!skipBdc) PageElementVisitor::OnElement(e);
  }
};

TEST(PageElementVisitor, WalksGroupsAndTextObjectsInOrder) {
  auto text = std::make_shared<TextObject>();
  text->m_Phrases = {std::make_shared<CPhrase>(), std::make_shared<CPhrase>()};
  auto bdc = std::make_shared<BDCElement>("Span", "P0");
  bdc->m_Elements = {Box(0, 0, 1, 1), text};
  auto root = std::make_shared<PageElementSequence>();
  // The plain group and the marked point have no override in the recorder, so they add no entry,
  // yet the box inside the group is still reached.
  root->m_Elements = {Group({Box(0, 0, 1, 1)}), bdc, std::make_shared<MPElement>("M")};
  Recorder r;
  r.OnElement(root);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"path", "bdc", "path", "phrase", "phrase"}));
  Recorder skip;
  skip.skipBdc = true;
  skip.OnElement(root);
  // With the BDC group skipped, its box and both phrases are missing, while the earlier sibling is
  // still recorded.
  EXPECT_EQ(skip.seen, (std::vector<std::string>{"path", "bdc"}));
  Recorder none;
  none.OnElement(std::make_shared<PageElementSequence>());
  EXPECT_TRUE(none.seen.empty());
}

}  // namespace
}  // namespace Core
