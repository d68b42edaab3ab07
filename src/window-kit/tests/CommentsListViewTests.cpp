// The comments list's page in an offscreen window beside a real document:
// stepping through the comments, what a click on a page row does, the
// context menus, the buttons' states, the progress bar of overlapping
// builds, the layout allowances and the height of wrapped rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "WindowKitTestSupport.h"
#include "pk/TestDriver.h"
#include "ui/CommentsListViews.h"
#include "ui/LocalizedControls.h"
#include "ui/UIInvokerObject.h"

namespace {

using UI::CommentsListNode;
using UI::CommentsListView;

struct Invoker {
  Invoker() : object(UI::CreateUIInvokerProtocol({})) { UI::SetGlobalInvoker(object); }
  ~Invoker() {
    UI::SetGlobalInvoker(nullptr);
    object->Release();
  }
  UI::UIInvokerProtocol* object;
};

std::string Note(const std::string& contents, const std::string& irt = "") {
  return "<< /Type /Annot /Subtype /Square /Rect [10 10 30 30] /Contents (" + contents + ")" +
         (irt.empty() ? "" : " /IRT " + irt + " /RT /Group") + " >>";
}

// Page 0: a comment (object 6) with one reply; page 1: a blank; page 2: two
// comments.
std::string ListPdf(const std::string& longText = "one") {
  return wkt::WritePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [6 0 R 7 0 R] >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [8 0 R 9 0 R] >>",
                        Note(longText), Note("reply", "6 0 R"), Note("three"), Note("four")});
}

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    pk::test::RunUntilIdle();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct Listed {
  static constexpr pk::Rect kPanelFrame{{0, 0}, {300, 500}};
  // `created`: the frame the panel is made with before it gets its place.
  explicit Listed(const std::string& bytes, pk::Rect created = kPanelFrame) : host({900, 600}) {
    const std::string path = wkt::WriteFile(
        ::testing::UnitTest::GetInstance()->current_test_info()->name() + std::string(".pdf"), bytes);
    EXPECT_EQ(host.render->OpenDocumentSync(path), 0);
    EXPECT_TRUE(host.Settle());
    page = CommentsListView::Create(created);
    page->setPdfViewController(host.controller.get());
    page->initialize();
    host.window->ContentView()->AddSubview(page.get());
    page->SetFrame(kPanelFrame);
    outline()->setCommentsListOutlineViewDataSourceWithPdfViewController(host.controller.get(), page.get());
    page->subscribeOnDocumentLockedStateChanged(host.controller->getDocumentWeak());
    outline()->performUpdateListDataTreeInBackground();
    EXPECT_TRUE(WaitFor([this] { return !outline()->inUpdateProgressing() && outline()->NumberOfRows() >= 2; }));
  }
  ~Listed() {
    page->clearContent();
    page->deinitialize();
    page->RemoveFromSuperview();
  }
  UI::CommentsListOutlineView* outline() const { return page->outlineView(); }
  CommentsListNode* Row(int row) const { return dynamic_cast<CommentsListNode*>(outline()->ItemAtRow(row)); }
  bool Enabled(int segment) const { return page->btnController()->IsEnabled(segment); }
  // Where a row's title is drawn, in the outline's coordinates.
  pk::Rect TextFrame(int row) const {
    auto* cell = dynamic_cast<UI::ImageAndTextCell*>(outline()->PreparedCellAtColumnRow(0, row));
    return cell ? cell->TextFrame(outline()->FrameOfCellAtColumnRow(0, row)) : pk::Rect{};
  }
  // The dark (text) pixels the window shows inside a rectangle of the
  // outline's.
  int InkIn(pk::Rect local) {
    int w = 0, h = 0;
    const std::vector<uint32_t> px = host.Grab(&w, &h);
    const double scale = host.window->BackingScaleFactor();
    const double height = host.window->ContentRect().size.height;
    const pk::Rect r = outline()->ConvertRectToView(local, nullptr);
    constexpr uint32_t kDark = 0x60;
    int ink = 0;
    for (int y = std::max(0, int((height - r.origin.y - r.size.height) * scale));
         y < std::min(h, int((height - r.origin.y) * scale)); ++y)
      for (int x = std::max(0, int(r.origin.x * scale)); x < std::min(w, int((r.origin.x + r.size.width) * scale)); ++x) {
        const uint32_t c = px[size_t(y) * size_t(w) + size_t(x)];
        if (((c >> 16) & 0xFF) < kDark && ((c >> 8) & 0xFF) < kDark && (c & 0xFF) < kDark) ++ink;
      }
    return ink;
  }

  Invoker invoker;
  wkt::Host host;
  ui::Ref<CommentsListView> page;
};

TEST(CommentsListView, SteppingExpandsAndSelectsComments) {
  Listed list(ListPdf());
  UI::CommentsListOutlineView* outline = list.outline();
  // The buttons with nothing selected.
  for (int s = 0; s < 4; ++s) EXPECT_FALSE(list.Enabled(s)) << s;
  // Page rows arrive collapsed from a full build.
  ASSERT_EQ(outline->NumberOfRows(), 2);
  outline->selectNext();
  ASSERT_EQ(outline->SelectedRow(), 1);
  EXPECT_EQ(list.Row(1)->annotIndex(), 0u);
  EXPECT_TRUE(list.Row(1)->isMarkupAnnotationNode());
  // The document as the window opened it holds its write lock: stepping
  // works, editing does not.
  list.page->commentsListOutlineViewSelectionDidChange();
  EXPECT_FALSE(list.Enabled(CommentsListView::kPreviousSegment));
  EXPECT_TRUE(list.Enabled(CommentsListView::kNextSegment));
  EXPECT_FALSE(list.Enabled(CommentsListView::kReplySegment));
  EXPECT_FALSE(list.Enabled(CommentsListView::kDeleteSegment));
  constexpr unsigned kWriteLock = 1;
  list.host.controller->getDocumentWeak()->UnlockDocument(kWriteLock);
  list.page->commentsListOutlineViewSelectionDidChange();
  EXPECT_TRUE(list.Enabled(CommentsListView::kReplySegment));
  EXPECT_TRUE(list.Enabled(CommentsListView::kDeleteSegment));
  // Back from a comment whose reply is collapsed: the reply.
  outline->selectPrevious();
  EXPECT_EQ(list.Row(outline->SelectedRow())->contentString(), u"\u2028reply");
  outline->selectPrevious();
  EXPECT_EQ(outline->SelectedRow(), 1);
  // Back from the first comment: nothing changes.
  outline->selectPrevious();
  EXPECT_EQ(outline->SelectedRow(), 1);
  // Forward through the reply and into the next page's collapsed row.
  outline->selectNext();
  EXPECT_EQ(list.Row(outline->SelectedRow())->contentString(), u"\u2028reply");
  outline->selectNext();
  EXPECT_EQ(list.Row(outline->SelectedRow())->contentString(), u"\u2028three");
  // Past the last comment nothing is selected anew.
  outline->selectNext();
  outline->selectNext();
  EXPECT_EQ(list.Row(outline->SelectedRow())->contentString(), u"\u2028four");
}

TEST(CommentsListView, PageRowsClearTheSelectionAndOfferNoMenu) {
  Listed list(ListPdf());
  UI::CommentsListOutlineView* outline = list.outline();
  outline->selectNext();
  ASSERT_EQ(outline->SelectedRow(), 1);
  EXPECT_FALSE(outline->ShouldSelectItem(outline, list.Row(0)));
  EXPECT_EQ(outline->SelectedRow(), -1);
  EXPECT_EQ(outline->_defaultMenuForRow(0), nullptr);
  EXPECT_EQ(outline->_defaultMenuForRow(-1), nullptr);
  pk::Menu* menu = outline->_defaultMenuForRow(1);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->NumberOfItems(), 2);
  EXPECT_EQ(menu->ItemAtIndex(0)->Title(), UI::LocalizedText("ButtonReplyCaption"));
  EXPECT_EQ(menu->ItemAtIndex(1)->Title(), UI::LocalizedText("ButtonDeleteCaption"));
  EXPECT_EQ(outline->SelectedRow(), 1) << "the menu's row is selected";
}

TEST(CommentsListView, ExpandAndCollapseFollowThePageRows) {
  Listed list(ListPdf());
  UI::CommentsListOutlineView* outline = list.outline();
  list.page->commentsListOutlineViewDidReloadData();
  EXPECT_TRUE(list.page->expandCollapseController()->IsEnabled(CommentsListView::kExpandAllSegment));
  EXPECT_FALSE(list.page->expandCollapseController()->IsEnabled(CommentsListView::kCollapseAllSegment));
  outline->expandAll();
  list.page->commentsListOutlineViewItemDidExpand();
  EXPECT_FALSE(list.page->expandCollapseController()->IsEnabled(CommentsListView::kExpandAllSegment));
  EXPECT_TRUE(list.page->expandCollapseController()->IsEnabled(CommentsListView::kCollapseAllSegment));
  outline->collapseAll();
  list.page->commentsListOutlineViewItemDidCollapse();
  EXPECT_TRUE(list.page->expandCollapseController()->IsEnabled(CommentsListView::kExpandAllSegment));
  EXPECT_FALSE(list.page->expandCollapseController()->IsEnabled(CommentsListView::kCollapseAllSegment));
}

TEST(CommentsListView, OverlappingBuildsKeepTheBarUntilBothStop) {
  Listed list(ListPdf());
  EXPECT_FALSE(list.page->isProgressBarShown());
  const pk::Rect full = list.page->commentsListView()->Frame();
  list.page->onStartProgress(3);
  list.page->onStartProgress(3);
  ASSERT_TRUE(WaitFor([&] { return list.page->showProgressCounter() == 2; }));
  EXPECT_TRUE(list.page->isProgressBarShown());
  EXPECT_EQ(list.page->commentsListView()->Frame().size.height,
            full.size.height - CommentsListView::kControlOffset - CommentsListView::kProgressBarAllowance);
  list.page->onStopProgress();
  ASSERT_TRUE(WaitFor([&] { return list.page->showProgressCounter() == 1; }));
  EXPECT_TRUE(list.page->isProgressBarShown());
  list.page->onStopProgress();
  ASSERT_TRUE(WaitFor([&] { return list.page->showProgressCounter() == 0; }));
  EXPECT_FALSE(list.page->isProgressBarShown());
  EXPECT_EQ(list.page->commentsListView()->Frame(), full);
}

TEST(CommentsListView, LayoutKeepsItsAllowancesAndIgnoresZeroWidth) {
  Listed list(ListPdf());
  const double buttons = list.page->btnController()->Frame().size.height;
  list.page->SetFrameSize({400, 700});
  list.page->viewFrameDidChange();
  EXPECT_EQ(list.page->commentsListView()->Frame().size,
            (pk::Size{400 - CommentsListView::kSideMargins, 700 - CommentsListView::kVerticalSpace - buttons}));
  const pk::Rect before = list.page->commentsListView()->Frame();
  list.page->SetFrameSize({0, 300});
  list.page->viewFrameDidChange();
  EXPECT_EQ(list.page->commentsListView()->Frame(), before);
}

// The rows show through the scroll view once the page has its size: its
// clip view covers the list's area and the first rows lie inside it.
TEST(CommentsListView, TheRowsShowInTheListsAreaAfterAResize) {
  Listed list(ListPdf());
  for (const pk::Size size : {pk::Size{400, 700}, pk::Size{260, 420}}) {
    list.page->SetFrameSize(size);
    list.page->viewFrameDidChange();
    pk::ScrollView* scroll = list.page->commentsListView();
    const pk::ClipView* clip = scroll->ContentView();
    EXPECT_EQ(clip->Frame().size, scroll->ContentSize()) << size.width;
    const pk::Rect visible = clip->DocumentVisibleRect();
    for (int row = 0; row < list.outline()->NumberOfRows(); ++row) {
      const pk::Rect r = list.outline()->RectOfRow(row);
      EXPECT_TRUE(r.origin.y >= visible.origin.y && r.origin.y + r.size.height <= visible.origin.y + visible.size.height)
          << "row " << row << " at " << r.origin.y << " outside " << visible.origin.y << "+" << visible.size.height;
    }
    EXPECT_GE(list.outline()->Frame().size.width, clip->Frame().size.width);
  }
}

TEST(CommentsListView, AThreeLineTitleGivesAThreeLineRow) {
  Listed list(ListPdf("first line\\nsecond line\\nthird line"));
  UI::CommentsListOutlineView* outline = list.outline();
  outline->expandAll();
  CommentsListNode* comment = list.Row(1);
  ASSERT_TRUE(comment && comment->isMarkupAnnotationNode());
  CommentsListNode* single = list.Row(3);
  ASSERT_TRUE(single);
  const double one = outline->HeightOfRowByItem(outline, single);
  const double three = outline->HeightOfRowByItem(outline, comment);
  // The caption line, then the contents' three lines after the separator.
  EXPECT_GT(three, 1.8 * one);
  EXPECT_EQ(outline->HeightOfRowByItem(outline, list.Row(0)), outline->RowHeight());
  EXPECT_EQ(outline->FrameOfOutlineCellAtRow(0).size.height, UI::CommentsListOutlineView::kDisclosureHeight);
}

TEST(CommentsListView, ACloseDuringABuildEmptiesTheList) {
  Listed list(ListPdf());
  list.page->clearContent();
  EXPECT_EQ(list.outline()->NumberOfRows(), 0);
  EXPECT_FALSE(list.outline()->isListCreated());
  // Installable again.
  list.outline()->setCommentsListOutlineViewDataSourceWithPdfViewController(list.host.controller.get(), list.page.get());
  list.outline()->performUpdateListDataTreeInBackground();
  list.page->clearContent();
  EXPECT_FALSE(list.outline()->inUpdateProgressing());
  EXPECT_EQ(list.outline()->NumberOfRows(), 0);
}

// A selection made after the list was drawn repaints the two rows it
// touches; the window repaints all of itself, so every row must still show
// its title: the page rows, the reply and the comments alike.
TEST(CommentsListView, EveryRowKeepsItsTitleAfterTheSelectionChanges) {
  Listed list(ListPdf());
  UI::CommentsListOutlineView* outline = list.outline();
  outline->expandAll();
  ASSERT_EQ(outline->NumberOfRows(), 6);
  for (int row = 0; row < outline->NumberOfRows(); ++row) EXPECT_GT(list.InkIn(list.TextFrame(row)), 0) << row;
  for (const int selected : {1, 4}) {
    outline->SelectRow(selected);
    for (int row = 0; row < outline->NumberOfRows(); ++row)
      EXPECT_GT(list.InkIn(list.TextFrame(row)), 0) << "row " << row << " with row " << selected << " selected";
  }
}

// Made while the side bar is collapsed and placed afterwards, as the main
// window does: the column follows the list's width, so a title the list
// has room for is not cut at the width the panel was made with.
TEST(CommentsListView, ATitleTheListHasRoomForIsDrawnWhole) {
  Listed list(ListPdf("First comment"), {});
  UI::CommentsListOutlineView* outline = list.outline();
  outline->expandAll();
  const ui::Ref<pk::Font> font = pk::Font::SystemFont(pk::kSmallSystemFontSize);
  pk::TextAttributes attributes;
  attributes.font = font.get();
  attributes.wrap = false;
  const double needed = pk::MeasureText(u"First comment", attributes).width;
  for (const pk::Size size : {pk::Size{300, 500}, pk::Size{400, 500}}) {
    list.page->SetFrameSize(size);
    list.page->viewFrameDidChange();
    const pk::Rect text = list.TextFrame(1);
    EXPECT_GE(text.size.width, needed) << size.width;
    // The column reaches the list's right edge, no further.
    const pk::Rect cell = outline->FrameOfCellAtColumnRow(0, 1);
    EXPECT_NEAR(cell.origin.x + cell.size.width, outline->Bounds().size.width, outline->IntercellSpacing().width)
        << size.width;
    // The text's last letters show: ink in its right half.
    const double half = needed / 2;
    EXPECT_GT(list.InkIn({{text.origin.x + half, text.origin.y}, {half, text.size.height}}), 0) << size.width;
  }
}

// Both button strips hold their titles, lie inside the panel and below the
// list without touching it or each other, at the panel's first size and
// after resizes.
TEST(CommentsListView, TheButtonStripsFitTheirTitlesAndStayClearOfTheList) {
  Listed list(ListPdf());
  pk::SegmentedControl* strips[] = {list.page->btnController(), list.page->expandCollapseController()};
  for (const pk::Size size : {pk::Size{300, 500}, pk::Size{260, 420}, pk::Size{400, 700}}) {
    list.page->SetFrameSize(size);
    list.page->viewFrameDidChange();
    const pk::Rect listFrame = list.page->commentsListView()->Frame();
    for (pk::SegmentedControl* strip : strips) {
      pk::TextAttributes attributes;
      attributes.font = strip->GetFont();
      attributes.wrap = false;
      for (int s = 0; s < strip->SegmentCount(); ++s)
        EXPECT_LE(pk::MeasureText(strip->Label(s), attributes).width, strip->SegmentRect(s).size.width)
            << strip->Identifier() << " segment " << s << " at width " << size.width;
      const pk::Rect f = strip->Frame();
      EXPECT_LE(f.origin.x + f.size.width, size.width) << strip->Identifier();
      EXPECT_LE(f.origin.y + f.size.height, listFrame.origin.y) << strip->Identifier() << " at height " << size.height;
    }
    const pk::Rect lower = strips[0]->Frame(), upper = strips[1]->Frame();
    EXPECT_LE(lower.origin.y + lower.size.height, upper.origin.y);
  }
}

// A title too long for one line wraps within its cell, its last line
// shows inside its row, and the row follows the list's width: fewer lines
// in a wider list.
TEST(CommentsListView, ALongTitleWrapsWithinItsRowAtEachWidth) {
  Listed list(ListPdf("A much longer comment that needs more than one line in the list"), {});
  UI::CommentsListOutlineView* outline = list.outline();
  outline->expandAll();
  const ui::Ref<pk::Font> font = pk::Font::SystemFont(pk::kSmallSystemFontSize);
  pk::TextAttributes attributes;
  attributes.font = font.get();
  attributes.wrap = true;
  const double line = pk::MeasureText(u"X", attributes).height;
  double heights[2] = {};
  int i = 0;
  for (const pk::Size size : {pk::Size{300, 500}, pk::Size{700, 500}}) {
    list.page->SetFrameSize(size);
    list.page->viewFrameDidChange();
    const pk::Rect row = outline->RectOfRow(1);
    const pk::Rect text = list.TextFrame(1);
    const double wrapped = pk::MeasureText(list.Row(1)->title(), attributes, text.size.width).height;
    EXPECT_LE(text.origin.y + wrapped, row.origin.y + row.size.height + 1) << size.width;
    // Only what lies inside the row: below it the next row's title shows.
    const double top = text.origin.y + wrapped - line;
    const double band = std::min(line, row.origin.y + row.size.height - top);
    EXPECT_GT(band > 0 ? list.InkIn({{text.origin.x, top}, {text.size.width, band}}) : 0, 0)
        << "the last line at width " << size.width;
    heights[i++] = row.size.height;
  }
  EXPECT_LT(heights[1], heights[0]);
}

}  // namespace
