/*
 * Checks a page's text blocks, block geometry, element order, full transform and image collection
 * through the calls a user of the page makes. The tests that need a document load three-nested.pdf
 * into a TestDocument of their own and take pages with GetPage_DontLoad, so loading happens when a
 * test asks for it. The other two build blocks or elements by hand and open no file. Changes are
 * made in memory and read back from the same objects; nothing is saved.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DocumentTestSupport.h"
#include "SyntheticText.h"
#include "content/GraphicsParams.h"
#include "content/Images.h"
#include "content/MarkedContent.h"
#include "content/VectorImage.h"
#include "document/SequenceLocks.h"

using namespace Core;
using doctest::BlockSpec;
using doctest::Data;
using doctest::MakeBlock;
using doctest::SetPageText;
using doctest::TestDocument;

TEST(PageTextBlocks, ListOperations) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(0);
  EXPECT_FALSE(page->IsTextBlocksLoaded());
  page->Load();
  // Loading (what drawing needs) leaves the blocks to the first ask.
  EXPECT_FALSE(page->IsTextBlocksLoaded());
  // This count is the first ask, and asking builds the blocks. The two checks of
  // IsTextBlocksLoaded therefore have to come before it.
  ASSERT_EQ(page->GetTextBlocksCount(), 1);
  EXPECT_TRUE(page->IsTextBlocksLoaded());
  EXPECT_EQ(page->GetTextBlock(0)->GetText(), L"page 1\r\n");
  page->RemoveTextBlock(0);
  EXPECT_EQ(page->GetTextBlocksCount(), 0);

  BlockSpec spec;
  spec.paragraphs = {{{L"a"}}};
  // The three blocks have the same text but are separate objects. The list comparisons below
  // compare pointers, so they tell which block sits where.
  const auto a = MakeBlock(spec), b = MakeBlock(spec), c = MakeBlock(spec);
  page->InsertTextBlock(0, a);
  page->InsertTextBlock(1, c);
  // Inserting at 1 pushes c from 1 to 2, giving a, b, c.
  page->InsertTextBlock(1, b);
  // An index past the end appends. The same block may be listed twice: the result is a, b, c, c.
  page->InsertTextBlock(99, c);
  EXPECT_EQ(page->GetTextBlocks(), (std::vector<std::shared_ptr<TextBlock>>{a, b, c, c}));
  // Of four blocks, this removes the second c. Then -1 and 3, now equal to the count, are out of
  // range and remove nothing; unlike an insert, a removal doesn't fall back to the end.
  page->RemoveTextBlock(3);
  page->RemoveTextBlock(-1);
  page->RemoveTextBlock(3);
  EXPECT_EQ(page->GetTextBlocks(), (std::vector<std::shared_ptr<TextBlock>>{a, b, c}));
  EXPECT_EQ(page->GetTextBlock(1), b);
  EXPECT_EQ(page->GetTextBlock(3), nullptr);
  EXPECT_EQ(page->GetTextBlock(-1), nullptr);

  const auto bWord = b->GetParagraph(0).GetWord(0);
  EXPECT_EQ(page->FindTextBlock(bWord.GetWordPart(0).GetPhrase()), 1);
  EXPECT_EQ(page->FindTextBlock(bWord.GetSpace().GetPhrase()), 1) << "the space's phrase counts";
  // "Not found" is the count, here 3, and not -1, so callers have to compare with the count before
  // using the index.
  EXPECT_EQ(page->FindTextBlock(std::make_shared<CPhrase>()), 3) << "in no block: the block count";

  // Built anew from the content: the inserted blocks go, the page's own
  // comes back.
  page->UpdateTextBlocks();
  EXPECT_TRUE(page->IsTextBlocksLoaded());
  ASSERT_EQ(page->GetTextBlocksCount(), 1);
  EXPECT_EQ(page->GetTextBlock(0)->GetText(), L"page 1\r\n");

  SetPageText(doc, 0, {spec});
  // A block has to be there before unloading, or the zero afterwards would prove nothing.
  EXPECT_EQ(page->GetTextBlocksCount(), 1);
  page->Unload();
  EXPECT_FALSE(page->IsTextBlocksLoaded());
  EXPECT_EQ(page->GetTextBlocksCount(), 0) << "unloading drops the blocks";
}

TEST(PageTextBlocks, BlockGeometry) {
  // Text space is page space turned back by the block's angle, mirrored
  // in y for a mirrored block.
  struct Row {
    // In the mirrored quarter turn, text (1, 0) is first turned to (0, 1) and then mirrored to (0,
    // -1). Mirroring first would leave (1, 0) as it is and end at (0, 1), so this row fixes the
    // order.
    float angle;
    bool reflected;
    Math::Point text, page;
  };
  const Row rows[] = {
      {0, false, {3, 4}, {3, 4}},
      {90, false, {1, 0}, {0, 1}},
      {90, true, {1, 0}, {0, -1}},
      {180, false, {1, 2}, {-1, -2}},
      {0, true, {1, 2}, {1, -2}},
  };
  for (const Row& row : rows) {
    // The block's position (10, 100) doesn't enter the conversion: at angle 0, (3, 4) stays (3,
    // 4).
    TextBlock block(Math::Point(10, 100), 50, row.angle, row.reflected);
    EXPECT_EQ(block.TextToPage(row.text), row.page) << row.angle << row.reflected;
    EXPECT_EQ(block.PageToText(row.page), row.text) << row.angle << row.reflected;
  }
  TextBlock block(Math::Point(10, 100), 50, 0, false);
  TextParagraph::ParagraphInfo info;
  TextParagraph p(info);
  p.SetHeight(20);
  block.Add(p);
  // The block's point is its upper left corner and the paragraph's height extends it downwards:
  // the bottom is 100 - 20 = 80 and the right edge 10 + 50 = 60.
  const Math::Rectangle r = block.GetRect();
  EXPECT_EQ(r.Left(), 10);
  EXPECT_EQ(r.Bottom(), 80);
  EXPECT_EQ(r.Right(), 60);
  EXPECT_EQ(r.Top(), 100);
}

// The element list runs from back to front, so MoveToFront puts an element last and MoveToBack
// puts it first.
TEST(PageElements, MoveToFrontAndBack) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(0);
  page->Load();
  std::shared_ptr<PageElement> e0, e1, e2;
  {
    // The braces end the write lock before order() locks the same page for reading.
    SequenceWriteLock lock(*page);
    ASSERT_EQ(lock.GetSequence()->m_Elements.size(), 1u);
    e0 = lock.GetSequence()->m_Elements[0];
    e1 = std::make_shared<PageContentBytes>(ByteString());
    e2 = std::make_shared<PageContentBytes>(ByteString());
    lock.GetSequence()->m_Elements.push_back(e1);
    lock.GetSequence()->m_Elements.push_back(e2);
  }
  auto order = [&] {
    SequenceReadLock lock(*page);
    // The pointers are copied out, so the comparison needs no lock.
    std::vector<std::shared_ptr<PageElement>> out;
    for (size_t i = 0; i < lock.GetSequence()->m_Elements.size(); ++i) out.push_back(lock.GetSequence()->m_Elements[i]);
    return out;
  };
  using List = std::vector<std::shared_ptr<PageElement>>;
  page->MoveToFront(e0);
  EXPECT_EQ(order(), (List{e1, e2, e0}));
  page->MoveToBack(e2);
  EXPECT_EQ(order(), (List{e2, e1, e0}));
  page->MoveToBack(e2);
  // An element that isn't in the list must not be added by the move.
  page->MoveToFront(std::make_shared<PageContentBytes>(ByteString()));
  EXPECT_EQ(order(), (List{e2, e1, e0})) << "already at the back; an element from elsewhere";
}

TEST(PageGeometry, FullTransform) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
  auto upright = doc.GetPage_DontLoad(0);
  auto turned = doc.GetPage_DontLoad(1);
  turned->SetRotate(90);
  // Nothing sets the pixels per unit: the scales are zero.
  const Math::Matrix none = upright->GetFullTransform(100, 0, true);
  EXPECT_EQ(none.A(), 0.0f);
  EXPECT_EQ(none.D(), 0.0f);

  // The zoom is in percent and the rotation in degrees.
  struct Row {
    Page* page;
    Page::PixelsPerUnit pixels;
    float zoom;
    int rotation;
    bool withPageRotation;
    Math::Point in, out;
  };
  // The 612 x 792 page: y downwards from its top, scaled, turned by the
  // view rotation within the device box and zoomed; the page's own rotation
  // turns it clockwise first.
  const Row rows[] = {
      {upright.get(), {1, 1}, 100, 0, false, {0, 0}, {0, 792}},
      {upright.get(), {1, 1}, 100, 0, false, {612, 792}, {612, 0}},
      {upright.get(), {1, 1}, 200, 0, false, {0, 0}, {0, 1584}},
      {upright.get(), {1, 1}, 200, 0, false, {612, 792}, {1224, 0}},
      {upright.get(), {2, 1}, 100, 0, false, {612, 792}, {1224, 0}},
      {upright.get(), {2, 1}, 100, 0, false, {0, 0}, {0, 792}},
      {upright.get(), {1, 1}, 100, 90, false, {0, 792}, {0, 612}},
      {upright.get(), {1, 1}, 100, 90, false, {612, 0}, {792, 0}},
      {upright.get(), {1, 1}, 100, 90, false, {0, 0}, {792, 612}},
      {upright.get(), {1, 1}, 200, 90, false, {0, 0}, {1584, 1224}},
      {turned.get(), {1, 1}, 100, 0, true, {0, 0}, {0, 0}},
      {turned.get(), {1, 1}, 100, 0, true, {0, 792}, {792, 0}},
      {turned.get(), {1, 1}, 100, 0, true, {612, 0}, {0, 612}},
  };
  // For a view rotation of 90, (0, 0) first lands at (0, 792) in the upright box; the turn takes
  // (x, y) to (y, 612 - x), giving (792, 612), and a zoom of 200 doubles that to (1584, 1224). The
  // page's own 90 turns the other way, to (792 - y, x), so the same corner ends at (0, 0).
  for (const Row& row : rows) {
    // Set for every row, since the value stays on the page and a {2, 1} would otherwise reach the
    // rows after it.
    row.page->SetPixelsPerUnit(row.pixels);
    Math::Point p = row.in;
    row.page->GetFullTransform(row.zoom, row.rotation, row.withPageRotation).Apply(p);
    EXPECT_NEAR(p.x, row.out.x, 1e-3) << row.zoom << " " << row.rotation << " " << row.in.x << "," << row.in.y;
    EXPECT_NEAR(p.y, row.out.y, 1e-3) << row.zoom << " " << row.rotation << " " << row.in.x << "," << row.in.y;
  }
}

TEST(PageImages, CollectsImagesInPaintingOrderThroughNesting) {
  const GraphicsParams params;
  // The rasters share one name, so the result is checked by pointer.
  auto raster = [&] { return std::make_shared<RasterImage>("Im", nullptr, params); };
  const auto a = raster(), c = raster(), d = raster(), e = raster();
  const auto b = std::make_shared<InlineImage>(nullptr, params);
  auto marked = std::make_shared<BMCElement>("Span");
  marked->m_Elements.push_back(b);
  auto properties = std::make_shared<BDCElement>("Figure", "MC0");
  properties->m_Elements.push_back(std::make_shared<VectorImage>(params));
  properties->m_Elements.push_back(c);
  marked->m_Elements.push_back(properties);
  auto inner = std::make_shared<PageElementSequence>();
  inner->m_Elements.push_back(d);
  auto top = std::make_shared<PageElementSequence>();
  // Vector images and the tag are passed over, and so is the null entry, which must not end the
  // walk: e comes after it.
  top->m_Elements = {std::make_shared<VectorImage>(params), a, marked, std::make_shared<MPElement>("Tag"), inner,
                     nullptr, e};

  std::vector<std::shared_ptr<PageElement>> out{top};  // what the list held stays
  Page::GetImages(top, out);
  const std::vector<std::shared_ptr<PageElement>> expected{top, a, b, c, d, e};
  EXPECT_EQ(out, expected);

  // Deep marked content is walked without recursion.
  auto deep = std::make_shared<PageElementSequence>();
  // Keeps a reference to every level, so that clearing the links at the end frees the elements one
  // at a time.
  std::vector<std::shared_ptr<PageElementSequence>> levels{deep};
  for (int i = 0; i < 100000; ++i) {
    levels.push_back(std::make_shared<BMCElement>("Span"));
    // Links the new level into the one before it: on the first pass the size is 2, so index 0,
    // deep itself, receives it.
    levels[levels.size() - 2]->m_Elements.push_back(levels.back());
  }
  levels.back()->m_Elements.push_back(a);
  out.clear();
  Page::GetImages(deep, out);
  EXPECT_EQ(out, std::vector<std::shared_ptr<PageElement>>{a});
  // A null sequence adds nothing and leaves the list as it was.
  Page::GetImages(nullptr, out);
  EXPECT_EQ(out.size(), 1u);
  // Unlinked level by level: destroying the chain whole would recurse.
  for (auto& l : levels) l->m_Elements.clear();
}
