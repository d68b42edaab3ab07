// File > Page Setup over the application's page-layout panel, in a program
// of its own: the printing system keeps its globals until the program ends.
#include <gtest/gtest.h>

#include "MenuBarTestSupport.h"
#include "menu-bar/MainAppMenu.h"
#include "pk/Printing.h"
#include "pk/Responder.h"

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libcups.so\n";
}

using cst::Atom;

namespace {

TEST(MainMenuPrinting, PageSetupRunsThePageLayoutPanelOfTheApplication) {
  mbt::TestLocalizer localizer;
  auto bar = UI::MainAppMenu::Create();
  bar->initializeOnlyOnce();
  pk::Menu* file = bar->getMenuByAtom(Atom("ApplicationMenu_File"));
  const int index = file->NumberOfItems() - 1;
  ASSERT_EQ(file->ItemAtIndex(index)->Action().Name(), "runPageLayout:");
  EXPECT_TRUE(pk::ValidateMenuItemAction(file->ItemAtIndex(index))) << "the application answers it";
  int shown = 0;
  const int hook = pk::PrintPanel::AddShowHook([&](pk::PrintPanel* panel) {
    ++shown;
    EXPECT_NE(panel->Choices(), nullptr);
    panel->Cancel();
  });
  EXPECT_TRUE(file->PerformActionForItemAtIndex(index));
  pk::PrintPanel::RemoveShowHook(hook);
  EXPECT_EQ(shown, 1);
  bar->deinitialize();
}

}  // namespace
