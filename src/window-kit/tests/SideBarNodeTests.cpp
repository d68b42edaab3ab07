// The side panels' tree nodes (page order, replacement, depth positions,
// deep and wide trees) and the progress bar's bounds, label and stop button.
#include <gtest/gtest.h>

#include <vector>

#include "notice-hub/NotificationCenter.h"
#include "pk/TestDriver.h"
#include "ui/SideBarNodes.h"

namespace {

std::vector<uint32_t> Pages(const UI::BaseNode& node) {
  std::vector<uint32_t> pages;
  for (const auto& c : node.children()) pages.push_back(static_cast<UI::BasePageNode*>(c.get())->currentPage());
  return pages;
}

TEST(SideBarNodes, PageNodesKeepPageOrderTheLaterOfEqualsFirstAndReplaceOne) {
  auto root = UI::BasePageNode::initWithTitle(u"root", nullptr, 0);
  std::vector<ui::Ref<UI::BasePageNode>> nodes;
  for (uint32_t page : {5u, 2u, 9u, 2u}) {
    nodes.push_back(UI::BasePageNode::initWithTitle(u"p" + std::u16string(1, char16_t('0' + page)), nullptr, page));
    root->insertChild(nodes.back().get());
  }
  EXPECT_EQ(Pages(*root), (std::vector<uint32_t>{2, 2, 5, 9}));
  EXPECT_EQ(root->childAtIndex(0), nodes[3].get());
  EXPECT_EQ(root->childAtIndex(1), nodes[1].get());
  EXPECT_EQ(nodes[3]->parent(), root.get());

  auto five = UI::BasePageNode::initWithTitle(u"new 5", nullptr, 5);
  root->insertWithRaplecePageNode(five.get(), 5);
  EXPECT_EQ(Pages(*root), (std::vector<uint32_t>{2, 2, 5, 9}));
  EXPECT_EQ(root->getNodeByPageNumber(5), five.get());
  EXPECT_EQ(nodes[0]->parent(), nullptr);
  // A page nobody has is inserted in place; null inserts nothing.
  root->insertWithRaplecePageNode(UI::BasePageNode::initWithTitle(u"7", nullptr, 7).get(), 7);
  root->insertChild(nullptr);
  root->insertWithRaplecePageNode(nullptr, 9);
  EXPECT_EQ(Pages(*root), (std::vector<uint32_t>{2, 2, 5, 7}));
  root->removePageNodeAt(2);
  EXPECT_EQ(Pages(*root), (std::vector<uint32_t>{2, 5, 7}));
  EXPECT_EQ(root->getNodeByPageNumber(4), nullptr);
  EXPECT_TRUE(root->hasChildWithTitle(u"new 5"));
  EXPECT_FALSE(root->hasChildWithTitle(u"p5"));
}

TEST(SideBarNodes, PositionsSelectionAndRemoval) {
  auto root = UI::BaseNode::init();
  auto first = UI::BaseNode::initWithTitle(u"first", nullptr);
  auto second = UI::BaseNode::initWithTitle(u"second", nullptr);
  auto a = UI::BaseNode::init(), b = UI::BaseNode::init(), c = UI::BaseNode::init();
  root->addChild(first.get());
  root->addChild(second.get());
  first->addChild(a.get());
  a->addChild(b.get());
  second->insertChild(c.get(), 99);
  EXPECT_EQ(first->positionInDepthRelativeToParent(root.get()), 1u);
  EXPECT_EQ(second->positionInDepthRelativeToParent(root.get()), 4u);
  EXPECT_EQ(b->positionInDepthRelativeToParent(root.get()), 3u);
  EXPECT_EQ(c->positionInDepthRelativeToParent(root.get()), 5u);
  EXPECT_EQ(root->positionInDepthRelativeToParent(root.get()), 0u);
  EXPECT_EQ(first->positionInDepthRelativeToParent(nullptr), 0u);
  EXPECT_EQ(root->allDescendantsCount(), 5u);
  EXPECT_EQ(root->childAtIndex(2), nullptr);
  EXPECT_EQ(c->firstChild(), nullptr);
  EXPECT_TRUE(c->isLeaf());

  first->setIsSelected(true);
  a->setIsSelected(true);
  b->setIsSelected(true);
  EXPECT_EQ(root->selectedChild(), first.get());
  UI::BaseNode::toUnselectChilds(first.get());
  EXPECT_TRUE(first->isSelected());
  EXPECT_FALSE(a->isSelected());
  EXPECT_FALSE(b->isSelected());

  root->removeChild(c.get());  // not a child: nothing
  EXPECT_EQ(root->childrenCount(), 2u);
  root->removeAllChildren();
  EXPECT_EQ(root->childrenCount(), 0u);
  EXPECT_EQ(a->childrenCount(), 0u);
  EXPECT_EQ(b->parent(), nullptr);
}

TEST(SideBarNodes, AHundredThousandNodesDeepOrWideGoWithoutRunningOutOfStack) {
  constexpr int kNodes = 100000;
  auto root = UI::BaseNode::init();
  UI::BaseNode* at = root.get();
  ui::Ref<UI::BaseNode> last;
  for (int i = 0; i < kNodes; ++i) {
    last = UI::BaseNode::init();
    at->addChild(last.get());
    at = last.get();
  }
  EXPECT_EQ(root->allDescendantsCount(), size_t(kNodes));
  EXPECT_EQ(last->positionInDepthRelativeToParent(root.get()), size_t(kNodes));
  root->removeAllChildren();
  EXPECT_EQ(last->parent(), nullptr);

  auto wide = UI::BasePageNode::initWithTitle(u"", nullptr, 0);
  for (uint32_t i = 0; i < kNodes; ++i) wide->BaseNode::addChild(UI::BasePageNode::initWithTitle(u"", nullptr, i).get());
  wide->insertChild(UI::BasePageNode::initWithTitle(u"", nullptr, kNodes).get());
  EXPECT_EQ(wide->childrenCount(), size_t(kNodes) + 1);
}

struct StopObserver : ui::Object {
  static const ui::Class* Cls() {
    static const ui::Class* cls = new ui::Class(
        "ProgressStopObserver", ui::Object::RootClass(),
        {{ui::Selector(UI::kOnProgressStopped), "v@:", [](ui::Object* self, ui::Invocation&) {
            ++static_cast<StopObserver*>(self)->told;
          }}});
    return cls;
  }
  StopObserver() : ui::Object(Cls()) {}
  int told = 0;
};

TEST(ProgressBarView, BoundsLabelAndTheStopButton) {
  pk::test::UseOffscreenPlatform();
  auto bar = UI::ProgressBar::Create();
  EXPECT_FLOAT_EQ(bar->minWidth(), 40);
  EXPECT_EQ(bar->GetView()->Identifier(), "ProgressBar");
  ASSERT_NE(bar->stopProgressButton()->GetImage(), nullptr);
  bar->_setProgressMinValue(0);
  bar->_setProgressMaxValue(10);
  const std::u16string half = u"Half", out = u"Out";
  bar->setProgressValue(5, &half);
  EXPECT_FLOAT_EQ(bar->_progressValue(), 5);
  EXPECT_EQ(bar->progressLabel()->StringValue(), u"Half");
  for (float bad : {11.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    bar->setProgressValue(bad, &out);
    EXPECT_FLOAT_EQ(bar->_progressValue(), 5) << bad;
  }
  EXPECT_EQ(bar->progressLabel()->StringValue(), u"Out");
  bar->setProgressValue(10, nullptr);
  EXPECT_FLOAT_EQ(bar->_progressValue(), 10);
  EXPECT_EQ(bar->progressLabel()->StringValue(), u"Out");

  auto observer = ui::Ref<StopObserver>::Adopt(new StopObserver());
  bar->notificationCenter()->AddObserver(observer.get());
  bar->stopProgressButton()->PerformClick();
  EXPECT_EQ(observer->told, 1);
  bar->notificationCenter()->RemoveObserver(observer.get());
  bar->stopProgress();
  EXPECT_EQ(observer->told, 1);
}

}  // namespace
