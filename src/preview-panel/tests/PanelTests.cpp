// The panel's controller over real documents in an offscreen window: the
// layout of the column, visible cells, following the focus page, annotation
// and view-state changes, clicks, and the folder's life with the document.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DocumentPreview.h"
#include "PreviewTestSupport.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"
#include "support-proxy/conv.h"

namespace fs = std::filesystem;

namespace {

// Wide enough for a page of 200 and its border of 4, with (220 - 204) / 2 = 8 left on either side.
constexpr double kPanelWidth = 220;
constexpr double kPanelHeight = 400;

// Holds a document host, an offscreen window and the panel's controller. A test opens a document,
// finds cells by page number and pictures by page index, and redraws until the files it waits for
// are there.
class Panel : public testing::Test {
 protected:
  void Open(const std::vector<ptest::PageShape>& pages) { OpenFile(wkt::WriteFile("panel-pages.pdf", ptest::PagesPdf(pages))); }
  // The document must be open and settled before the controller is made over its renderer. The
  // preview gets its frame before the first layout, because cells are centred and the column sized
  // by its bounds.
  void OpenFile(const std::string& file) {
    file_ = file;
    host_ = std::make_unique<wkt::Host>();
    ASSERT_EQ(host_->render->OpenDocumentSync(file_), 0);
    ASSERT_TRUE(host_->Settle());
    window_ = pk::Window::Create({{700, 100}, {kPanelWidth, kPanelHeight}});
    auto content = ui::Ref<pk::View>::Adopt(new pk::View({{0, 0}, {kPanelWidth, kPanelHeight}}));
    window_->SetContentView(content.get());
    controller_ = DocumentPreviewController::Create(host_->render.get());
    preview_ = controller_->documentPreview();
    preview_->SetFrame({{0, 0}, {kPanelWidth, kPanelHeight}});
    content->AddSubview(preview_);
    window_->MakeKeyAndOrderFront();
    controller_->SetDocument(host_->render->GetDocumentWeak());
    // The layout tests take the column after this call as its first state and each further
    // updateContent as a refresh. One more call here would shift their numbers, for example the 18
    // above a short column.
    controller_->updateContent();
  }
  // The controller works on the host's renderer through a plain pointer, so it lets go of the
  // document and is released before the host is destroyed. The checks cover a test that ended
  // before everything was made.
  void TearDown() override {
    if (controller_) controller_->SetDocument({});
    controller_ = {};
    if (window_) window_->Close();
    window_ = {};
    host_.reset();
  }
  // Cell of page n (from 1).
  UI::BackgroundPageView* Cell(uint32_t n) {
    // Searched by number, because the list runs from the last page to the first and its positions
    // are not page numbers.
    for (UI::BackgroundPageView* cell : preview_->universalSubviews())
      if (cell->getPageNumber() == n) return cell;
    // Null tells that the page has no cell, which the deletion test relies on.
    return nullptr;
  }
  // Frames start at the bottom left and y grows upwards, so the upper edge is the origin plus the
  // height.
  double Top(UI::BackgroundPageView* cell) { return cell->Frame().origin.y + cell->Frame().size.height; }
  // Takes an index from 0, unlike Cell: Cell(1) and Png(0) are the same page. It needs the
  // builder, which exists only while a document is set.
  fs::path Png(uint32_t page) { return conv::WideToPath(controller_->pagePreviewBuilder()->BitmapPath(page)); }
  // Draws the window until the visible pages have their pictures.
  bool DrawUntil(const std::function<bool()>& done) {
    // A page asks for its picture when it is drawn, so the window is displayed again before each
    // look at the condition.
    return ptest::RunUntil([&] {
      window_->DisplayIfNeeded();
      return done();
    });
  }

  std::string file_;
  std::unique_ptr<wkt::Host> host_;
  ui::Ref<pk::Window> window_;
  ui::Ref<DocumentPreviewController> controller_;
  DocumentPreview* preview_ = nullptr;
};

TEST_F(Panel, PagesAreFittedIntoTheSquareAndCellsAddTheBorderAndLabel) {
  Open({{612, 792}, {792, 612}, {300, 300}});
  const double L = UI::_PageLableHeight();
  struct Case {
    uint32_t page;
    double pw, ph;
  } cases[] = {{1, 612 * 200.0 / 792, 200}, {2, 200, 612 * 200.0 / 792}, {3, 200, 200}};
  // The longer side is scaled to 200 and the other follows: 612 x 792 gives 612 * 200 / 792 =
  // 154.545 by 200. The 300 square has no longer side and fills 200 by 200.
  for (const Case& c : cases) {
    UI::BackgroundPageView* cell = Cell(c.page);
    ASSERT_NE(cell, nullptr);
    const pk::Rect page = cell->getPageView()->Frame();
    EXPECT_NEAR(page.size.width, c.pw, 1e-3) << c.page;
    EXPECT_NEAR(page.size.height, c.ph, 1e-3) << c.page;
    EXPECT_NEAR(cell->Frame().size.width, c.pw + 4, 1e-3);
    EXPECT_NEAR(cell->Frame().size.height, c.ph + 10 + L, 1e-3);
    // Each cell is centred by its own width: for page 1 that is (220 - 154.545 - 4) / 2, about
    // 30.73.
    EXPECT_NEAR(cell->Frame().origin.x, (kPanelWidth - c.pw - 4) / 2, 1e-3);
  }
  EXPECT_NEAR(Cell(1)->getPageView()->Frame().size.width, 154.545, 1e-3);
  // The last page comes first in the column's list, page 1 last (at the top).
  EXPECT_EQ(preview_->universalSubviews().front()->getPageNumber(), 3u);
  EXPECT_GT(Cell(1)->Frame().origin.y, Cell(3)->Frame().origin.y);
}

TEST_F(Panel, AShortColumnIsPushedUpAndARefreshLeavesEighteenAbove) {
  Open({{612, 792}});
  const double V = preview_->Bounds().size.height;
  // One cell is lower than the panel, so the content height is raised to the visible height
  // instead of following the cell.
  EXPECT_DOUBLE_EQ(preview_->getUniversalContentSize().height, V);
  EXPECT_NEAR(Top(Cell(1)), V, 1e-6);
  controller_->updateContent();
  EXPECT_NEAR(Top(Cell(1)), V - 18, 1e-6);
  EXPECT_DOUBLE_EQ(preview_->getUniversalContentSize().height, V);
}

TEST_F(Panel, ATallColumnStartsSixteenAboveTheBottomAndGrowsTwoOnRefresh) {
  Open(ptest::DistinctPages(8));
  const double height = preview_->getUniversalContentSize().height;
  EXPECT_GT(height, preview_->Bounds().size.height);
  EXPECT_DOUBLE_EQ(Cell(8)->Frame().origin.y, 16);
  EXPECT_NEAR(Top(Cell(1)), height, 1e-6);
  const pk::Rect before = Cell(1)->Frame();
  controller_->updateContent();
  // The content grows by 2 while the cells stay put, so the extra room appears above page 1.
  EXPECT_NEAR(preview_->getUniversalContentSize().height, height + 2, 1e-6);
  EXPECT_EQ(Cell(1)->Frame(), before);
  // The column shows its top: page 1 is visible, page 8 is not.
  EXPECT_TRUE(Cell(1)->getPageView()->IsVisible());
  EXPECT_FALSE(Cell(8)->getPageView()->IsVisible());
}

TEST_F(Panel, TheFocusPageScrollsOnlyWhenItsCellIsWhollyOutOfView) {
  Open(ptest::DistinctPages(8));
  const pk::Point top = preview_->_getUniversalContentOffset();
  // Page 2 is partly in view.
  ASSERT_TRUE(Cell(2)->getPageView()->IsVisible());
  // The argument is an index from 0, so 1 means page 2. The offset stays because part of that cell
  // shows, yet the active page still changes.
  controller_->_OnFocusPageChanged(1);
  EXPECT_EQ(preview_->_getUniversalContentOffset(), top);
  EXPECT_EQ(controller_->activePageIndex(), 1u);
  controller_->_OnFocusPageChanged(6);
  // The offset becomes the lower edge of the cell, which puts page 7 at the bottom of the visible
  // area.
  EXPECT_DOUBLE_EQ(preview_->_getUniversalContentOffset().y, Cell(7)->Frame().origin.y);
  EXPECT_TRUE(Cell(7)->getPageView()->IsVisible());
  EXPECT_FALSE(Cell(1)->getPageView()->IsVisible());
}

TEST_F(Panel, VisiblePagesGetPicturesAndAnnotationAndViewStateChangesDropThem) {
  Open(ptest::DistinctPages(8));
  ASSERT_TRUE(DrawUntil([&] { return fs::exists(Png(0)) && fs::exists(Png(1)); }));
  // Page 8 is out of view, so no picture was requested for it.
  EXPECT_FALSE(fs::exists(Png(7)));
  // Operation 3 leaves the picture.
  controller_->_OnAnnotChanged(UI::kAnnotOperationUntouched, 0);
  EXPECT_TRUE(fs::exists(Png(0)));
  // An annotation change that names no page drops no picture.
  controller_->_OnAnnotChanged(1, UI::kNoPage);
  EXPECT_TRUE(fs::exists(Png(0)));
  controller_->_OnAnnotChanged(1, 0);
  // Checked straight after the call with no drawing between, so the file must be gone by the time
  // the handler returns; the next draw makes it again.
  EXPECT_FALSE(fs::exists(Png(0)));
  EXPECT_TRUE(fs::exists(Png(1)));
  ASSERT_TRUE(DrawUntil([&] { return fs::exists(Png(0)); }));

  // Another view state drops every picture; only the visible pages come back.
  controller_->_OnViewStateChanged(1);
  EXPECT_FALSE(fs::exists(Png(0)));
  EXPECT_FALSE(fs::exists(Png(1)));
  ASSERT_TRUE(DrawUntil([&] { return fs::exists(Png(0)) && fs::exists(Png(1)); }));
  EXPECT_FALSE(fs::exists(Png(7)));
  // The state is 1 on entry and the loop begins with 0, so each of the 100 calls is a real change,
  // ending on 1. Pictures must still arrive after so many drops in a row.
  for (int i = 0; i < 100; ++i) controller_->_OnViewStateChanged(uint32_t(i % 2));
  ASSERT_TRUE(DrawUntil([&] { return fs::exists(Png(0)); }));
}

TEST_F(Panel, AnotherViewStateDrawsThePicturesWithoutTheAnnotations) {
  // The first page carries one drawn markup annotation of each kind.
  const std::string plain = wkt::WriteFile("panel-plain.pdf", ptest::PagesPdf(ptest::DistinctPages(2)));
  const std::string annotated = wkt::WorkFolder() + "/panel-annotated.pdf";
  // The paths are put in single quotes for the shell, so spaces in the work folder do no harm.
  const std::string add = std::string(ORLO_STAGE_BIN) + "/zuvi-dump annots --add-drawn '" + plain + "' '" +
                          annotated + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(add.c_str()), 0);
  OpenFile(annotated);
  // Works for both states because the change of state deletes the file first: when it exists
  // again, it is the new picture.
  const auto picture = [&](ptest::Picture* out) {
    return DrawUntil([&] { return fs::exists(Png(0)); }) && ptest::ReadPicture(Png(0).wstring(), out);
  };
  ptest::Picture normal;
  ASSERT_TRUE(picture(&normal));
  wkt::PpmImage drawn, bare;
  // The reference is rendered at the width the picture really has, once with annotations and once
  // without, so that the pictures can be compared pixel by pixel.
  ASSERT_TRUE(ptest::OracleRender(file_, 1, normal.width, true, &drawn));
  ASSERT_TRUE(ptest::OracleRender(file_, 1, normal.width, false, &bare));
  // The gap between the limits keeps a doubtful result from passing either way: a mean of 3 counts
  // neither as same nor as different.
  constexpr double kSame = 2.0, kApart = 4.0;
  EXPECT_LE(ptest::MeanDifferenceOverlap(normal, drawn), kSame);
  // The annotations show at this size, or the comparison below tells nothing.
  ASSERT_GT(ptest::MeanDifferenceOverlap(normal, bare), kApart);

  controller_->_OnViewStateChanged(1);
  ptest::Picture without;
  ASSERT_TRUE(picture(&without));
  EXPECT_LE(ptest::MeanDifferenceOverlap(without, bare), kSame);
  EXPECT_GT(ptest::MeanDifferenceOverlap(without, drawn), kApart);
}

TEST_F(Panel, DeletingPagesBuildsTheColumnAgainWithFreshPictures) {
  Open(ptest::DistinctPages(4));
  ASSERT_TRUE(DrawUntil([&] { return fs::exists(Png(0)) && fs::exists(Png(1)); }));
  // A file that cannot be opened reads as an empty string.
  const auto bytes = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes(Png(0));
  ASSERT_EQ(preview_->universalSubviews().size(), 4u);
  auto document = host_->render->GetDocumentWeak();
  ASSERT_TRUE(document);
  uint32_t first = 0;
  // A list of one page index, here 0. It points at the local `first`, which must stay alive during
  // the call.
  const _PDPageRange range{&first, 1};
  document->DeletePages(&range, nullptr, nullptr);
  pk::test::RunUntilIdle();
  // Three cells numbered 1 to 3, and page 1's picture drawn from the
  // page that is first now.
  ASSERT_EQ(preview_->universalSubviews().size(), 3u);
  EXPECT_NE(Cell(3), nullptr);
  EXPECT_EQ(Cell(4), nullptr);
  // Existence alone proves little: the file may be created but still empty, or be the old page's
  // picture. The pages differ from each other, so different bytes mean a new drawing.
  ASSERT_TRUE(DrawUntil([&] { return fs::exists(Png(0)) && !bytes(Png(0)).empty() && bytes(Png(0)) != before; }));
}

TEST_F(Panel, TheVisiblePicturesMatchTheOracleAtTheirSize) {
  Open(ptest::DistinctPages(4));
  ASSERT_TRUE(DrawUntil([&] { return fs::exists(Png(0)); }));
  ptest::Picture picture;
  ASSERT_TRUE(ptest::ReadPicture(Png(0).wstring(), &picture));
  // Asked for at the page view's size less its band and line, in pixels;
  // the page keeps its proportions inside that.
  const SLSizeI size = Cell(1)->getPageView()->GetSize();
  // The band and inner line take 8 on each side, 16 in all. The width is filled exactly, while the
  // height may come out smaller once the proportions are kept.
  EXPECT_EQ(picture.width, size.width - 16);
  EXPECT_LE(picture.height, size.height - 16);
  wkt::PpmImage oracle;
  ASSERT_TRUE(ptest::OracleThumbnail(file_, 1, size.width - 16, size.height - 16, &oracle));
  int most = 0;
  double mean = 0;
  ptest::Compare(picture, oracle, &most, &mean);
  // Only the mean is judged; the largest single difference is collected because Compare reports
  // both.
  EXPECT_LE(mean, 2.0);
}

TEST_F(Panel, AClickGoesToThePageAndClosingRemovesTheFolder) {
  Open(ptest::DistinctPages(8));
  const pk::Event click = pk::Event::MouseEvent(pk::EventType::LeftMouseDown, {0, 0}, 0, 0, nullptr, 1);
  Cell(3)->MouseDown(click);
  // The click's effect is read from the renderer, so the host has to settle first.
  ASSERT_TRUE(host_->Settle());
  EXPECT_EQ(host_->render->GetFocusPage(), 2u);
  // Copied before the document is taken away, because the builder that knows the path is gone
  // afterwards.
  const std::string folder = controller_->pagePreviewBuilder()->StoragePath();
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(fs::path(folder).filename().string().rfind("PageThumbnailFor_", 0), 0u);
  EXPECT_TRUE(fs::is_directory(folder));
  controller_->SetDocument({});
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(preview_->universalSubviews().empty());
  EXPECT_EQ(controller_->pagePreviewBuilder(), nullptr);
  // Without a document updates do nothing.
  controller_->updateContent();
  EXPECT_TRUE(preview_->universalSubviews().empty());
}

TEST_F(Panel, DegeneratePageBoxesGiveFiniteCells) {
  // A width of 0 could turn a scale into infinity or NaN, and 14400 by 1 shrinks to a height of
  // 200 / 14400, about 0.014. The ordinary page shows that its neighbours do not spoil it.
  Open({{0.0, 792}, {14400, 1}, {612, 792}});
  for (UI::BackgroundPageView* cell : preview_->universalSubviews()) {
    const pk::Rect f = cell->getPageView()->Frame();
    EXPECT_TRUE(std::isfinite(f.size.width) && std::isfinite(f.size.height) && std::isfinite(f.origin.y));
    EXPECT_LE(f.size.width, 200);
    EXPECT_LE(f.size.height, 200);
  }
}

}  // namespace

// The file has its own main because the environment must be installed before any test runs;
// GoogleTest takes its own flags out of the arguments first.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
