// The layout contract (positions, factories, registration items) and the
// layout tree.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bl/AutoReg.h"
#include "bl/BLDocumentView.h"
#include "pdview/LayoutTree.h"

namespace {

// A layout of the test's own: answers every operation with 0.
class TestLayout : public SOImpl::CppBLLayoutBase<TestLayout> {
 public:
  int32_t Initialize(BLDocument*, BLPageViewService*) { return 0; }
  int32_t ResizeView(const SLSizeI*) { return 0; }
  int32_t ProcessScrollEvent(BLScrollBarType, BLScrollEvent, int) { return 0; }
  int32_t GetFocusPage(unsigned int*) { return 0; }
  int32_t SetFocusPage(unsigned int) { return 0; }
  int32_t GoToPageRect(unsigned int, const SLRectF*, unsigned char) { return 0; }
  int32_t GoToPrevPage() { return 0; }
  int32_t GoToNextPage() { return 0; }
  int32_t GetVisibleRange(_BLPageRange*) { return 0; }
  int32_t IsUsingVisibleRangeNavigation(bool*) { return 0; }
  int32_t GetPageAtPoint(const SLPointI*, unsigned int*) { return 0; }
  int32_t MapPointToPage(unsigned int, const SLPointI*, SLPointF*) { return 0; }
  int32_t MapPointToDevice(unsigned int, const SLPointF*, SLPointI*) { return 0; }
  int32_t MapRectToPage(unsigned int, const SLRectI*, SLRectF*) { return 0; }
  int32_t MapRectToDevice(unsigned int, const SLRectF*, SLRectI*) { return 0; }
  int32_t ZoomTo(BLZoomType, float, const SLPointI*) { return 0; }
  int32_t SetPagesRotation(PDRotate) { return 0; }
  // Counts the calls that reach the implementation, so a test can tell a call the client side
  // refused from one that ran and answered 0.
  int32_t UpdatePages() {
    ++updates;
    return 0;
  }
  int32_t Draw(GRenderTarget*, unsigned char) { return 0; }
  int32_t PointerPressed(const SLPointI*) { return 0; }
  int32_t PointerReleased(const SLPointI*) { return 0; }
  int32_t PointerMoved(const SLPointI*) { return 0; }
  int32_t PointerWheel(const SLPointI*, float) { return 0; }
  // Lets a test raise the event on demand, since no operation of this layout fires one by itself.
  void FireZoom(BLZoomType type, float zoom) { SO_FIRE_EVENT(BLLayout, OnZoomChanged, type, zoom); }
  int updates = 0;
};

}  // namespace

// Both items register the same class under different names while statics are constructed, which
// within one source file follows the order of definition. The factory test expects Beta ahead of
// Alpha, so swapping these two lines breaks it.
ORLO_AUTOREG_LAYOUT(TestLayout, "TestLayoutAlpha")
ORLO_AUTOREG_ITEM(_AutoReg_BLLayout, Beta, "TestLayoutBeta", ::_AutoReg_BLLayout::MakeFactory<TestLayout>())

namespace {

TEST(LayoutContract, ASlotBeyondTheSizeWordAnswersOneWithoutACall) {
  auto object = TestLayout::CreateInstance();
  auto* layout = static_cast<BLLayout*>(object.get());
  auto* impl = static_cast<TestLayout*>(layout);
  // The size word is in bytes, one pointer per slot, so this pins the number of slots at 59. A
  // slot added to or dropped from the interface fails here first.
  EXPECT_EQ(layout->so_size, 59 * sizeof(void*));
  EXPECT_EQ(std::string(layout->so_name), "BLLayout");
  EXPECT_EQ(layout->UpdatePages(), 0);
  EXPECT_EQ(impl->updates, 1);
  // A record that ends before UpdatePages (position 26).
  const uint32_t full = layout->so_size;
  // Positions count from zero, so a size of 26 pointers ends exactly where the UpdatePages slot
  // begins: the largest size that still leaves it out. The other two sizes end well before it and
  // at nothing.
  for (uint32_t size : {uint32_t(26 * sizeof(void*)), uint32_t(10 * sizeof(void*)), uint32_t(0)}) {
    layout->so_size = size;
    EXPECT_EQ(layout->UpdatePages(), 1) << size;
  }
  // The full size has to be back before the next step; otherwise the 1 answered there would come
  // from the short record and not from the empty slot.
  layout->so_size = full;
  // An empty slot answers 1 too.
  auto slot = layout->_UpdatePages.slot;
  layout->_UpdatePages.slot = nullptr;
  EXPECT_EQ(layout->UpdatePages(), 1);
  layout->_UpdatePages.slot = slot;
  // Still the one call from the start: the three short sizes and the empty slot were answered
  // without entering the implementation.
  EXPECT_EQ(impl->updates, 1);

  // Events reach subscribers with their arguments, until the holder goes.
  std::vector<float> zooms;
  auto sub = layout->SubscribeEvent_OnZoomChanged([&](BLZoomType type, float zoom) {
    EXPECT_EQ(type, kBLZoomFitWidth);
    zooms.push_back(zoom);
  });
  ASSERT_TRUE(sub);
  impl->FireZoom(kBLZoomFitWidth, 1.5f);
  // Dropping the holder ends the subscription, so the 2.0 fired next must not be added to zooms.
  sub.reset();
  impl->FireZoom(kBLZoomFitWidth, 2.0f);
  EXPECT_EQ(zooms, std::vector<float>{1.5f});
}

TEST(LayoutContract, AFactoryMakesANewLayoutPerCallAndItemsInternTheirNameOnce) {
  auto& list = _AutoReg::FactoriesList<_AutoReg_BLLayout::Registrator>::Instance();
  // The item constructed last comes first.
  std::vector<std::string> names;
  for (auto* item = list.head; item; item = item->next) names.push_back(item->name);
  // The whole list is compared, so another layout registered in this test program would fail here
  // too.
  ASSERT_EQ(names, (std::vector<std::string>{"TestLayoutBeta", "TestLayoutAlpha"}));

  auto* item = list.head;
  ASSERT_TRUE(item->factory);
  EXPECT_EQ(std::string(item->factory->so_name), "BLLayoutFactory");
  EXPECT_EQ(item->factory->so_size, sizeof(void*));
  BLLayout* a = nullptr;
  BLLayout* b = nullptr;
  ASSERT_EQ(item->factory->CreateLayout(&a), 0);
  ASSERT_EQ(item->factory->CreateLayout(&b), 0);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b) << "independent layouts";
  // A new layout arrives with a single reference that belongs to the caller, which is why one
  // release each is enough below.
  EXPECT_EQ(a->so_RefCount(a), 1);
  a->so_Release(a);
  b->so_Release(b);
  try {
    // The client wrapper turns the factory's failure code for a null out pointer into an
    // exception, so the code is read from the message and not from a return value.
    item->factory->CreateLayout(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetMessage(), L"BLLayoutFactory::CreateLayout() failed, code: 3");
  }

  // The name is interned on the first GetID, not at registration. This check holds only while
  // nothing earlier in the process has asked this item for its id.
  EXPECT_EQ(item->id, SL::kNoAtom);
  const uint32_t id = item->GetID();
  uint32_t expected = SL::kNoAtom;
  SLGetAtomFromString("TestLayoutBeta", &expected);
  EXPECT_EQ(id, expected);
  EXPECT_EQ(item->id, id) << "cached";
  EXPECT_EQ(item->GetID(), id);
}

// The entry a page node points to: the layout reads width and height from it and writes x and y
// back. The -1s mark an entry that has not been placed yet.
struct Info {
  int x = -1, y = -1, width = 0, height = 0;
};

using pdview::_Layouts::PageLayoutNode;
using pdview::_Layouts::VertStripe;

// Each child is centred on the widest one and the spacing goes only between children. For portrait
// and landscape the width is 1056, so the first page sits at 6 + (1056 - 816) / 2 = 126, the
// second at 6 + 1056 + 6 = 1068 down, and the height is 1056 + 6 + 816 = 1878. An odd difference
// rounds down: (1056 - 817) / 2 gives 119.
TEST(LayoutTree, AStripeStacksCentredChildren) {
  struct Row {
    const char* what;
    int spacing;
    std::vector<SLSizeI> pages;
    SLPointI origin;
    SLSizeI size;
    std::vector<SLPointI> at;
  } rows[] = {
      {"none", 6, {}, {6, 6}, {0, 0}, {}},
      {"one", 6, {{816, 1056}}, {3, 4}, {816, 1056}, {{3, 4}}},
      {"portrait and landscape", 6, {{816, 1056}, {1056, 816}}, {6, 6}, {1056, 1878}, {{126, 6}, {6, 1068}}},
      {"odd difference", 0, {{817, 10}, {1056, 10}}, {0, 0}, {1056, 20}, {{119, 0}, {0, 10}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Sized in full before any node is made, because the nodes keep pointers to these elements and
    // a growing vector would move them.
    std::vector<Info> infos(r.pages.size());
    VertStripe stripe(r.spacing);
    for (size_t i = 0; i < r.pages.size(); ++i) {
      infos[i].width = r.pages[i].width;
      infos[i].height = r.pages[i].height;
      EXPECT_EQ(stripe.AppendChild(std::make_shared<PageLayoutNode<Info>>(&infos[i])), i);
    }
    stripe.UpdateLayout(r.origin);
    const SLSizeI size = stripe.GetSize();
    EXPECT_EQ(size.width, r.size.width);
    EXPECT_EQ(size.height, r.size.height);
    for (size_t i = 0; i < r.at.size(); ++i) {
      EXPECT_EQ(infos[i].x, r.at[i].x) << i;
      EXPECT_EQ(infos[i].y, r.at[i].y) << i;
      EXPECT_EQ(infos[i].width, r.pages[i].width) << "only the position changes";
    }
  }
}

TEST(LayoutTree, ASecondUpdateMovesNothingUntilAChildIsAppended) {
  Info first{-1, -1, 100, 50}, second{-1, -1, 200, 50};
  VertStripe stripe(10);
  stripe.AppendChild(std::make_shared<PageLayoutNode<Info>>(&first));
  stripe.UpdateLayout({0, 0});
  EXPECT_EQ(first.x, 0);
  // The stripe is already laid out, so even a different origin is ignored and the entry stays at
  // 0, 0.
  stripe.UpdateLayout({40, 40});
  EXPECT_EQ(first.x, 0);
  EXPECT_EQ(first.y, 0);
  // A leaf reports its entry's current size.
  first.height = 70;
  PageLayoutNode<Info> leaf(&first);
  EXPECT_EQ(leaf.GetSize().height, 70);
  EXPECT_EQ(stripe.AppendChild(std::make_shared<PageLayoutNode<Info>>(&second)), 1u);
  EXPECT_EQ(stripe.GetSize().height, 70 + 10 + 50) << "recomputed after the append";
  stripe.UpdateLayout({40, 40});
  // The append made the stripe due for layout again, so the new origin counts now: 40 + (200 -
  // 100) / 2 = 90. The second child starts below the first one's new height of 70 plus the spacing
  // of 10.
  EXPECT_EQ(first.x, 90);
  EXPECT_EQ(second.x, 40);
  EXPECT_EQ(second.y, 40 + 80);
  // Children whose heights pass int: the sums saturate.
  Info huge{-1, -1, 10, 0x7FFFFFF0};
  // Two heights of 0x7FFFFFF0 and a spacing of 100 add up to about twice the int range. The sum
  // has to stop at the largest int, as a wrapped one would give a negative height.
  VertStripe tall(100);
  tall.AppendChild(std::make_shared<PageLayoutNode<Info>>(&huge));
  tall.AppendChild(std::make_shared<PageLayoutNode<Info>>(&huge));
  EXPECT_EQ(tall.GetSize().height, 0x7FFFFFFF);
}

}  // namespace
