// The main window with stand-ins for every module it loads by name (a
// program of its own: loaded modules stay for the process).
#include <gtest/gtest.h>

#include "WindowKitTestSupport.h"
#include "pk/TestDriver.h"
#include "pk/Toolbar.h"
#include "ui/MainWindowController.h"

namespace {

// The test brings up one main window whose side bars and panels come from a folder of fixture
// modules. Those fixtures append each call they receive to their Identifier, so one string
// comparison checks which calls were made and in what order. The window then becomes main, opens a
// document and is taken down, and the same logs show what each step reached. The store is a
// delegate that ignores its notices.
struct Store : UI::MainWindowProtocol {
  void windowControllerWillClose(UI::MainWindowController*) override {}
  void windowControllerDidBecomeMain(UI::MainWindowController*) override {}
};

TEST(MainWindowModules, TheSideBarsGetThePanelsInOrderWithTheColours) {
  // Must come before initialize, which loads the modules from this folder.
  UI::SetModuleKeeperFolder(std::string(ORLO_STAGE_DIR) + "/tests/fixtures/ui-modules");
  Store store;
  auto c = UI::MainWindowController::initWithProtocol(&store);
  c->initialize();
  UI::SideTabBar* left = c->getLeftSideTabBar();
  UI::SideTabBar* right = c->getRightSideTabBar();
  ASSERT_TRUE(left && right);
  EXPECT_EQ(c->getMainSplitView()->getSubView(UI::MainSplitView::kLeft), left);
  EXPECT_EQ(c->getMainSplitView()->getSubView(UI::MainSplitView::kRight), right);
  EXPECT_TRUE(c->getMainSplitView()->IsSubviewCollapsed(left));
  EXPECT_TRUE(c->getMainSplitView()->IsSubviewCollapsed(right));
  // The shared start of both logs: initialisation first, then background, text and border colours,
  // before a panel is added.
  const std::string colours = "init;bg=FFE3E7ED;text=FF646970;border=FFC5CAD1";
  EXPECT_EQ(left->Identifier(), colours +
                                    ";add:FindPanelCaption=find;add:OutlinePanelCaption=outline"
                                    ";add:PreviewPanelCaption=preview;select:PreviewPanelCaption"
                                    ";add:RecentsPanelCaption=recents"
                                    ";add:ButtonCommentsListCaption=commentsListPanel;toolbars");
  // The window kit's own comments page, on the side bar's background.
  pk::View* comments = left->GetSideBarForId("ButtonCommentsListCaption");
  ASSERT_NE(comments, nullptr);
  EXPECT_EQ(comments->LayerBackgroundColor(), 0xFFE3E7EDu);
  // The review panel got the document area before it was added.
  EXPECT_EQ(right->Identifier(),
            colours + ";add:CommentsPanelCaption=review;controller;select:CommentsPanelCaption;toolbars");
  pk::View* review = right->GetSideBarForId("CommentsPanelCaption");
  ASSERT_NE(review, nullptr);
  EXPECT_EQ(review->LayerBackgroundColor(), 0xFFE3E7EDu);
  ASSERT_NE(c->toolbar(), nullptr);
  EXPECT_EQ(c->getMainWindow()->GetToolbar(), c->toolbar()->PlatformToolbar());
  c->WindowDidBecomeMain(c->getMainWindow());
  // Becoming main adds ";refresh" to what the panel had already logged when it was set up.
  EXPECT_EQ(review->Identifier(), "review;controller;refresh");

  // The preview panel follows the document.
  const std::string file = wkt::WriteFile("modules.pdf", wkt::ColourPdf(200, 200, 1, 0, 1));
  ASSERT_EQ(c->OpenDocument(file), 0);
  // The preview's ";doc" entry is read only after the loop has handled what opening the document
  // queued.
  pk::test::RunUntilIdle();
  pk::View* preview = left->GetSideBarForId("PreviewPanelCaption");
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->Identifier(), "preview;doc");

  // Holds a reference of its own, since the controller gives up the bar in deinitialize and the
  // log is still read afterwards.
  ui::Ref<UI::SideTabBar> keptLeft(left);
  c->deinitialize();
  EXPECT_EQ(c->getLeftSideTabBar(), nullptr);
  EXPECT_EQ(c->getMainWindow()->GetToolbar(), nullptr);
  EXPECT_NE(keptLeft->Identifier().find(";deinit"), std::string::npos);
  EXPECT_EQ(keptLeft->Superview(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Prepares the environment before a test runs; this program has its own main for that.
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
