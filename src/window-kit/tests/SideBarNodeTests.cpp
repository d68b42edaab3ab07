// The side panels' tree nodes (page order, replacement, depth positions,
// deep and wide trees), the progress bar's bounds, label and stop button,
// and the side panels' outline (flags, widening, highlight grabs) and its
// icon-and-text cell.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "notice-hub/NotificationCenter.h"
#include "pk/Graphics.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"
#include "ui/SideBarNodes.h"

// Qt's font database keeps fontconfig's patterns until the program ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // LeakSanitizer finds this hook by its exact name, hence the C linkage and the forced
  // visibility. Each returned line suppresses the leaks whose stack passes through a matching
  // module, so leaks outside fontconfig are still reported.
  return "leak:libfontconfig.so\n";
}

namespace {

// Lists the children's pages in child order. The cast is unchecked, so every child of the node
// passed in must be a BasePageNode; a plain BaseNode would be undefined behaviour.
std::vector<uint32_t> Pages(const UI::BaseNode& node) {
  std::vector<uint32_t> pages;
  for (const auto& c : node.children()) pages.push_back(static_cast<UI::BasePageNode*>(c.get())->currentPage());
  return pages;
}

TEST(SideBarNodes, PageNodesKeepPageOrderTheLaterOfEqualsFirstAndReplaceOne) {
  auto root = UI::BasePageNode::initWithTitle(u"root", nullptr, 0);
  std::vector<ui::Ref<UI::BasePageNode>> nodes;
  // Page 2 comes twice on purpose: nodes[1] and nodes[3] share it, and the one inserted later must
  // end up in front. The one-character title only works for pages 0 to 9.
  for (uint32_t page : {5u, 2u, 9u, 2u}) {
    nodes.push_back(UI::BasePageNode::initWithTitle(u"p" + std::u16string(1, char16_t('0' + page)), nullptr, page));
    root->insertChild(nodes.back().get());
  }
  EXPECT_EQ(Pages(*root), (std::vector<uint32_t>{2, 2, 5, 9}));
  EXPECT_EQ(root->childAtIndex(0), nodes[3].get());
  EXPECT_EQ(root->childAtIndex(1), nodes[1].get());
  EXPECT_EQ(nodes[3]->parent(), root.get());

  auto five = UI::BasePageNode::initWithTitle(u"new 5", nullptr, 5);
  // Replacing swaps the child on page 5 and leaves the order and the count alone. The old node
  // loses its parent but stays alive through the nodes vector, which is why it can still be asked
  // below.
  root->insertWithRaplecePageNode(five.get(), 5);
  EXPECT_EQ(Pages(*root), (std::vector<uint32_t>{2, 2, 5, 9}));
  EXPECT_EQ(root->getNodeByPageNumber(5), five.get());
  EXPECT_EQ(nodes[0]->parent(), nullptr);
  // A page nobody has is inserted in place; null inserts nothing.
  root->insertWithRaplecePageNode(UI::BasePageNode::initWithTitle(u"7", nullptr, 7).get(), 7);
  root->insertChild(nullptr);
  // Null still takes the page's old node out: after the insert of 7 the children were 2, 2, 5, 7,
  // 9, and the list expected next has no 9.
  root->insertWithRaplecePageNode(nullptr, 9);
  EXPECT_EQ(Pages(*root), (std::vector<uint32_t>{2, 2, 5, 7}));
  // The argument is a page number, not an index: index 2 would have removed page 5. Of the two
  // nodes on page 2 only one goes.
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
  // An index past the end appends, so c becomes the only child of second.
  second->insertChild(c.get(), 99);
  // Positions count the nodes below the given ancestor depth first, parents before children, from
  // 1: first 1, a 2, b 3, second 4, c 5. The ancestor itself and a null ancestor both give 0.
  EXPECT_EQ(first->positionInDepthRelativeToParent(root.get()), 1u);
  EXPECT_EQ(second->positionInDepthRelativeToParent(root.get()), 4u);
  EXPECT_EQ(b->positionInDepthRelativeToParent(root.get()), 3u);
  EXPECT_EQ(c->positionInDepthRelativeToParent(root.get()), 5u);
  EXPECT_EQ(root->positionInDepthRelativeToParent(root.get()), 0u);
  EXPECT_EQ(first->positionInDepthRelativeToParent(nullptr), 0u);
  // The node itself is not counted: first, a, b, second and c make 5.
  EXPECT_EQ(root->allDescendantsCount(), 5u);
  EXPECT_EQ(root->childAtIndex(2), nullptr);
  EXPECT_EQ(c->firstChild(), nullptr);
  EXPECT_TRUE(c->isLeaf());

  first->setIsSelected(true);
  a->setIsSelected(true);
  b->setIsSelected(true);
  EXPECT_EQ(root->selectedChild(), first.get());
  // Clears the flag through all levels below the node, a and its child b here, but leaves the
  // node's own flag as it was.
  UI::BaseNode::toUnselectChilds(first.get());
  EXPECT_TRUE(first->isSelected());
  EXPECT_FALSE(a->isSelected());
  EXPECT_FALSE(b->isSelected());

  root->removeChild(c.get());  // not a child: nothing
  EXPECT_EQ(root->childrenCount(), 2u);
  // Takes the whole tree apart, not just the top level: a loses its child b although neither is a
  // direct child of root. The local references keep both alive for the checks.
  root->removeAllChildren();
  EXPECT_EQ(root->childrenCount(), 0u);
  EXPECT_EQ(a->childrenCount(), 0u);
  EXPECT_EQ(b->parent(), nullptr);
}

// Counting, finding positions and taking apart must not recurse once per level or hold one stack
// frame per node, or a chain of this length would exhaust the stack.
TEST(SideBarNodes, AHundredThousandNodesDeepOrWideGoWithoutRunningOutOfStack) {
  constexpr int kNodes = 100000;
  auto root = UI::BaseNode::init();
  // A plain pointer is enough for walking down, since each parent holds its child. The reference
  // in last keeps the deepest node alive once the chain is gone.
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
  // The qualified call appends through BaseNode instead of searching for the page's place. The
  // pages rise from 0, so the list is in page order anyway when insertChild adds the last one.
  for (uint32_t i = 0; i < kNodes; ++i) wide->BaseNode::addChild(UI::BasePageNode::initWithTitle(u"", nullptr, i).get());
  wide->insertChild(UI::BasePageNode::initWithTitle(u"", nullptr, kNodes).get());
  EXPECT_EQ(wide->childrenCount(), size_t(kNodes) + 1);
}

struct StopObserver : ui::Object {
  static const ui::Class* Cls() {
    // Built on the first call and never deleted, so the class pointer held by the observers stays
    // valid until the program ends.
    static const ui::Class* cls = new ui::Class(
        "ProgressStopObserver", ui::Object::RootClass(),
        {{ui::Selector(UI::kOnProgressStopped), "v@:", [](ui::Object* self, ui::Invocation&) {
            // The cast relies on this class being given only to objects made by the StopObserver
            // constructor below.
            ++static_cast<StopObserver*>(self)->told;
          }}});
    return cls;
  }
  StopObserver() : ui::Object(Cls()) {}
  // Counts the stop notifications, so that a doubled one shows as well as a missing one.
  int told = 0;
};

TEST(ProgressBarView, BoundsLabelAndTheStopButton) {
  pk::test::UseOffscreenPlatform();
  auto bar = UI::ProgressBar::Create();
  EXPECT_FLOAT_EQ(bar->minWidth(), 40);
  EXPECT_EQ(bar->GetView()->Identifier(), "ProgressBar");
  ASSERT_NE(bar->stopProgressButton()->GetImage(), nullptr);
  // Compares pointers, so the button must show the very image object that a lookup by name
  // returns, not an equal copy.
  EXPECT_EQ(bar->stopProgressButton()->GetImage(),
            pk::Image::ImageNamed(pk::kImageNameStopProgressFreestandingTemplate).get());
  bar->_setProgressMinValue(0);
  bar->_setProgressMaxValue(10);
  const std::u16string half = u"Half", out = u"Out";
  bar->setProgressValue(5, &half);
  EXPECT_FLOAT_EQ(bar->_progressValue(), 5);
  EXPECT_EQ(bar->progressLabel()->StringValue(), u"Half");
  // With bounds 0 to 10, values just outside either end are refused and 5 stays. NaN fails every
  // ordered comparison, so a check written as "below minimum or above maximum" would let it
  // through.
  for (float bad : {11.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    bar->setProgressValue(bad, &out);
    EXPECT_FLOAT_EQ(bar->_progressValue(), 5) << bad;
  }
  // The label is set even when the value is refused: Half became Out although the value stayed 5.
  EXPECT_EQ(bar->progressLabel()->StringValue(), u"Out");
  // The upper bound itself is accepted, and a null label keeps the text that is there.
  bar->setProgressValue(10, nullptr);
  EXPECT_FLOAT_EQ(bar->_progressValue(), 10);
  EXPECT_EQ(bar->progressLabel()->StringValue(), u"Out");

  auto observer = ui::Ref<StopObserver>::Adopt(new StopObserver());
  bar->notificationCenter()->AddObserver(observer.get());
  bar->stopProgressButton()->PerformClick();
  EXPECT_EQ(observer->told, 1);
  // With the observer removed, a direct stopProgress must leave the count at 1.
  bar->notificationCenter()->RemoveObserver(observer.get());
  bar->stopProgress();
  EXPECT_EQ(observer->told, 1);
}

}  // namespace

// ---- The side panels' outline and its cell ----

namespace {

// Answers from a tree of nodes; the root is not shown.
struct NodeSource : pk::OutlineViewDataSource {
  ui::Ref<UI::BaseNode> root;
  // The outline asks about its top level with a null item, which is mapped to the hidden root
  // here. Any other item must be a BaseNode, as the cast is unchecked.
  UI::BaseNode* Of(ui::Object* item) const { return item ? static_cast<UI::BaseNode*>(item) : root.get(); }
  long NumberOfChildrenOfItem(pk::OutlineView*, ui::Object* item) override { return long(Of(item)->childrenCount()); }
  // Hands out a bare pointer; the tree owns the nodes and has to outlive the outline's use of
  // them.
  ui::Object* ChildOfItem(pk::OutlineView*, long i, ui::Object* item) override {
    return Of(item)->childAtIndex(size_t(i));
  }
  bool IsItemExpandable(pk::OutlineView*, ui::Object* item) override { return !Of(item)->isLeaf(); }
  std::u16string ObjectValueForTableColumnByItem(pk::OutlineView*, pk::TableColumn*, ui::Object* item) override {
    return Of(item)->title();
  }
};

// Half of the 300 point window, so shallow rows fit with room to spare while rows kDepth levels
// down do not.
constexpr double kColumnWidth = 150;
constexpr pk::Rect kOutlineWindow{{100, 100}, {300, 300}};
constexpr int kDepth = 30;

// Compares colours as packed integers, which avoids exact comparison of floating-point components.
// 0.2627 * 255 is about 67, or 0x43; likewise 0.5765 gives 0x93 and 0.8745 gives 0xDF, hence the
// 0xFF4393DF in the grab test.
uint32_t ToArgb(pk::Color c) { return c.ToARGB(); }

// Puts a LeftSideBarOutlineView over a node tree in a real offscreen window, so that tests can
// click rows, read the nodes' flags and look at drawn pixels. The tree is complete before the
// outline gets its data source.
struct OutlineFixture : ::testing::Test {
  void SetUp() override {
    pk::test::UseOffscreenPlatform();
    window = pk::Window::Create(kOutlineWindow);
    auto content = ui::Ref<pk::View>::Adopt(new pk::View({{0, 0}, kOutlineWindow.size}));
    window->SetContentView(content.get());
    source = std::make_shared<NodeSource>();
    // The root is kept as a BaseNode but made as a BasePageNode, which the cast in the loop below
    // depends on. The temporary releases its own reference, so the Ref built from the pointer
    // holds another.
    source->root = ui::Ref<UI::BaseNode>(UI::BasePageNode::initWithTitle(u"root", nullptr, 0).get());
    // Pages 1..3, the second with two children, the third a deep chain.
    for (uint32_t page = 1; page <= 3; ++page) {
      auto node = UI::BasePageNode::initWithTitle(u"Page " + std::u16string(1, char16_t(u'0' + page)), nullptr, page);
      static_cast<UI::BasePageNode*>(source->root.get())->insertChild(node.get());
      // pages[i] is the node of page i + 1.
      pages.push_back(node);
    }
    for (int i = 0; i < 2; ++i)
      pages[1]->insertChild(UI::BasePageNode::initWithTitle(u"Item", nullptr, 2).get());
    UI::BaseNode* at = pages[2].get();
    for (int i = 0; i < kDepth; ++i) {
      auto deeper = UI::BaseNode::initWithTitle(u"Deep", nullptr);
      // The parent's reference keeps the node alive after deeper goes out of scope, so at and
      // later deepest stay valid as long as the chain does.
      at->addChild(deeper.get());
      at = deeper.get();
    }
    deepest = at;
    outline = UI::LeftSideBarOutlineView::Create({{0, 0}, kOutlineWindow.size});
    auto column = ui::Ref<pk::TableColumn>::Adopt(new pk::TableColumn("title"));
    // The column is sized and added before initialize; its 150 is what tableColumnWidth is later
    // expected to report.
    column->SetWidth(kColumnWidth);
    outline->AddTableColumn(column.get());
    outline->initialize();
    outline->setDataSource(source);
    content->AddSubview(outline.get());
    window->MakeKeyAndOrderFront();
    // The outline needs the focus for the blue highlight; a key window alone gives the grey one,
    // as the grab test shows.
    window->MakeFirstResponder(outline.get());
    pk::test::RunUntilIdle();
  }
  void TearDown() override {
    window->Close();
    pk::test::RunUntilIdle();
  }
  // The point at x in the outline's own coordinates, halfway down the row, converted to window
  // coordinates, which is what clicks and GrabAt expect.
  pk::Point RowPoint(int row, double x) const {
    const pk::Rect r = outline->RectOfRow(row);
    return outline->ConvertPointToView({x, r.origin.y + r.size.height / 2}, nullptr);
  }
  // Reads one pixel of a freshly drawn window, taking one pixel per point. Grabbed rows count from
  // the top and points from the bottom: in a grab 300 high, y 290.5 becomes row 9. A point outside
  // gives 0, which matches no opaque colour.
  uint32_t GrabAt(pk::Point p) {
    window->Display();
    int w = 0, h = 0;
    const auto px = window->GrabPixels(&w, &h);
    const int x = int(p.x), y = int(h - p.y);
    return x >= 0 && y >= 0 && x < w && y < h ? px[size_t(y) * size_t(w) + size_t(x)] : 0u;
  }
  ui::Ref<pk::Window> window;
  std::shared_ptr<NodeSource> source;
  std::vector<ui::Ref<UI::BasePageNode>> pages;
  UI::BaseNode* deepest = nullptr;
  ui::Ref<UI::LeftSideBarOutlineView> outline;
};

TEST_F(OutlineFixture, TheSetUpIsTheSidePanelsOwn) {
  EXPECT_EQ(outline->OutlineDelegate(), outline.get());
  EXPECT_EQ(outline->GetFocusRingType(), pk::FocusRingType::None);
  EXPECT_EQ(outline->AutoresizingMask(), pk::kViewWidthSizable | pk::kViewHeightSizable);
  EXPECT_TRUE(outline->AutoresizesOutlineColumn());
  EXPECT_DOUBLE_EQ(outline->tableColumnWidth(), kColumnWidth);
  EXPECT_EQ(ToArgb(outline->highlightColor()), ToArgb({0.2627, 0.5765, 0.8745, 1}));
  EXPECT_EQ(ToArgb(outline->outOfFocusHighlightColor()), 0xFFAAAAAAu);
  // Without a column the width to keep is 100.
  EXPECT_DOUBLE_EQ(UI::LeftSideBarOutlineView::Create({{0, 0}, {10, 10}})->tableColumnWidth(), 100);
}

TEST_F(OutlineFixture, ClicksAndFoldsKeepTheNodesFlags) {
  pk::test::Click(window.get(), RowPoint(0, 60));
  EXPECT_TRUE(pages[0]->isSelected());
  outline->ExpandItem(pages[1].get());
  EXPECT_TRUE(pages[1]->isExpanded());
  // The child of page 2 is row 2; selecting it leaves page 1.
  pk::test::Click(window.get(), RowPoint(2, 80));
  EXPECT_FALSE(pages[0]->isSelected());
  UI::BaseNode* child = pages[1]->childAtIndex(0);
  EXPECT_TRUE(child->isSelected());
  // Folding page 2 clears the selected path below it.
  pages[1]->setIsSelected(true);
  outline->CollapseItem(pages[1].get());
  EXPECT_FALSE(pages[1]->isExpanded());
  EXPECT_FALSE(child->isSelected());
  EXPECT_TRUE(pages[1]->isSelected());
}

TEST_F(OutlineFixture, DeepRowsWidenTheColumnShallowOnesLeaveIt) {
  // Shallow rows fit: drawing them changes nothing.
  window->Display();
  pk::TableColumn* column = outline->OutlineTableColumn();
  const double before = column->MinWidth();
  EXPECT_LT(before, kColumnWidth + 1);
  // Opens the whole chain. Page 3 is row 2 and each Deep node adds one row, so the deepest lands
  // on row 32, at level 30.
  outline->ExpandItem(pages[2].get(), true);
  const int row = outline->RowForItem(deepest);
  ASSERT_GT(row, 0);
  ASSERT_EQ(outline->LevelForRow(row), kDepth);
  // The indentation of the row's level plus the kept column width. The check that follows needs
  // more than 5 points per level, or the row would fit into 300 and prove nothing.
  const double needed = kDepth * outline->IndentationPerLevel() + kColumnWidth;
  ASSERT_GT(needed, outline->Frame().size.width);
  outline->ScrollRowToVisible(row);
  // Preparing the cell is what widens the column, so the test asks for it directly and does not
  // depend on a draw.
  outline->PreparedCellAtColumnRow(0, row);
  EXPECT_DOUBLE_EQ(column->MinWidth(), needed);
  EXPECT_GE(column->Width(), needed);
  // Back to the width it was set up with, less one level.
  outline->resetTableColumnWidth();
  EXPECT_DOUBLE_EQ(column->Width(), kColumnWidth - outline->IndentationPerLevel());
  // Clearing the data source lets it go and empties the view.
  std::weak_ptr<NodeSource> weak = source;
  // With the fixture's own reference dropped, the weak pointer expires only if the outline has let
  // go too.
  source.reset();
  outline->clearDataSource();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(outline->NumberOfRows(), 0);
}

TEST_F(OutlineFixture, AGrabShowsTheFocusedAndTheUnfocusedHighlight) {
  pk::test::Click(window.get(), RowPoint(1, 60));
  ASSERT_EQ(outline->SelectedRow(), 1);
  // Right of the title, where only the highlight shows.
  const pk::Point selected = RowPoint(1, 140);
  const pk::Point unselected = RowPoint(0, 140);
  EXPECT_EQ(GrabAt(selected), 0xFF4393DFu);
  EXPECT_NE(GrabAt(unselected), 0xFF4393DFu);
  // The title of a selected node is white, of the others black.
  auto* cell = outline->PreparedCellAtColumnRow(0, 1);
  ASSERT_NE(dynamic_cast<UI::ImageAndTextCell*>(cell), nullptr);
  EXPECT_EQ(cell->TextColor(), pk::Color::White());
  EXPECT_DOUBLE_EQ(cell->GetFont()->PointSize(), 11);
  EXPECT_EQ(outline->PreparedCellAtColumnRow(0, 0)->TextColor(), pk::Color::Black());

  // Another window takes key and main: light grey.
  auto other = pk::Window::Create({{600, 100}, {100, 100}});
  other->MakeKeyAndOrderFront();
  pk::test::RunUntilIdle();
  ASSERT_FALSE(window->IsKeyWindow());
  EXPECT_EQ(GrabAt(selected), 0xFFAAAAAAu);
  other->Close();
  window->MakeKeyAndOrderFront();
  pk::test::RunUntilIdle();
  EXPECT_EQ(GrabAt(selected), 0xFF4393DFu);
  // Key and main, but the focus elsewhere: light grey too.
  window->MakeFirstResponder(nullptr);
  EXPECT_EQ(GrabAt(selected), 0xFFAAAAAAu);
}

TEST(ImageAndTextCellDrawing, TheIconAndTextPlacesAndACopy) {
  pk::test::UseOffscreenPlatform();
  auto icon = pk::Image::WithSize({12, 12});
  // Drawing goes into the image between LockFocus and UnlockFocus. The ASSERT stops the test if
  // there is no context to draw into.
  ASSERT_TRUE(icon->LockFocus());
  pk::GraphicsContext::Current()->SetFillColor({0, 1, 0, 1});
  pk::GraphicsContext::Current()->FillRect({{0, 0}, {12, 12}});
  icon->UnlockFocus();

  auto cell = UI::ImageAndTextCell::init();
  EXPECT_EQ(cell->image(), nullptr);
  EXPECT_DOUBLE_EQ(cell->GetFont()->PointSize(), UI::ImageAndTextCell::kSmallSystemFontSize);
  const pk::Rect frame{{10, 20}, {200, 24}};
  const pk::Rect plain = cell->TextFrame(frame);
  // Without an icon the text starts 9 points in and 2 up from the frame's origin: 10 + 9 = 19, 200
  // - 9 = 191, 20 + 2 = 22.
  EXPECT_EQ(plain.origin.x, 19);
  EXPECT_EQ(plain.size.width, 191);
  EXPECT_EQ(plain.origin.y, 22);
  cell->setImage(icon.get());
  const pk::Rect withIcon = cell->TextFrame(frame);
  // The icon moves the start to 36 and leaves a width of 174, so the right edge stays at 210, the
  // same as 19 + 191 without the icon.
  EXPECT_EQ(withIcon.origin.x, 10 + 4 + 12 + 10);
  EXPECT_EQ(withIcon.size.width, 200 - 4 - 22);

  // Drawn into an image: the background starts 4 points in, the icon 9
  // points in and 4 down.
  cell->setCustomBackgroundrColor({1, 0, 0, 1});
  cell->setDrawsCustomBackground(true);
  // The copy shares the image object and carries the background over. All the drawing below goes
  // through the copy, so it proves the copied state as well.
  auto copy = cell->copy();
  EXPECT_EQ(copy->image(), icon.get());
  EXPECT_TRUE(copy->drawsCustomBackground());
  EXPECT_EQ(ToArgb(*copy->customBackgroundColor()), 0xFFFF0000u);
  EXPECT_FALSE(copy->drawsBorder());

  auto target = pk::Image::WithSize({100, 40});
  ASSERT_TRUE(target->LockFocus());
  // White first, so that pixels the cell leaves alone can be told from its red background.
  pk::GraphicsContext::Current()->SetFillColor(pk::Color::White());
  pk::GraphicsContext::Current()->FillRect({{0, 0}, {100, 40}});
  copy->DrawWithFrame({{0, 0}, {100, 40}}, nullptr);
  target->UnlockFocus();
  const auto at = [&](double x, double y) {
    // Image pixels count from the top; points from the bottom.
    return target->PixelAt(int(x), target->PixelHeight() - 1 - int(y));
  };
  // x 2 lies left of the background, x 6 between background and icon, and x 15 within the icon's 9
  // to 21. x 7 at the icon's own height is still background.
  EXPECT_EQ(at(2, 30), 0xFFFFFFFFu);
  EXPECT_EQ(at(6, 30), 0xFFFF0000u);
  EXPECT_EQ(at(15, 10), 0xFF00FF00u);
  EXPECT_EQ(at(7, 10), 0xFFFF0000u);
}

}  // namespace
