// The keepers' functions against the stand-in modules: each forwards to its
// module's export, and a missing export or module fails that function alone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "ui/ModuleKeepers.h"

namespace {

const std::string kFixtures = std::string(ORLO_STAGE_DIR) + "/tests/fixtures/ui-modules";

std::string NameOf(const ui::Object* o) { return o ? o->GetClass()->Name() : "null"; }

TEST(ModuleKeepers, TheNewFunctionsForwardAndAMissingExportFailsAlone) {
  UI::SetModuleKeeperFolder(kFixtures);

  // The panel manager: made, found, released.
  EXPECT_EQ(UI::GetPanelsManager(), nullptr);
  ui::Object* manager = UI::CreatePanelsManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(UI::GetPanelsManager(), manager);
  EXPECT_EQ(UI::CreatePanelsManager(), manager);
  UI::ReleasePanelsManager();
  EXPECT_EQ(UI::GetPanelsManager(), nullptr);

  // The comments panel's input handlers reach the module's own counter.
  UI::BLInitCommentsPanelInputeHandlers();
  void* comments = dlopen((kFixtures + "/comments-panel.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(comments, nullptr) << "the keeper loaded the stand-in";
  auto* count = static_cast<int*>(dlsym(comments, "gInputHandlers"));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(*count, 1);
  UI::BLInitCommentsPanelInputeHandlers();
  UI::BLDoneCommentsPanelInputHandlers();
  EXPECT_EQ(*count, 1);
  UI::BLDoneCommentsPanelInputHandlers();
  EXPECT_EQ(*count, 0);
  dlclose(comments);

  // The toolbar registry and its items; the stand-in lacks the extended
  // export, which fails alone.
  EXPECT_EQ(NameOf(UI::GetToolbarRegistrationProtocol()), "2:registry");
  UI::ToolbarItemCreateCtx ctx;
  ctx.identifier = "CommandPrintDocument";
  ui::Object* item = UI::CreateToolbarRegistrationItemProtocol(UI::ImageItem, &ctx);
  EXPECT_EQ(NameOf(item), "1:CommandPrintDocument");
  if (item) item->Release();
  ui::Object* bare = UI::CreateToolbarRegistrationItemProtocol(UI::Separator, nullptr);
  EXPECT_EQ(NameOf(bare), "5:-");
  if (bare) bare->Release();
  UI::ToolbarItemCreateExtendedCtx extended;
  EXPECT_EQ(UI::CreateToolbarRegistrationItemProtocolWith(UI::CustomButtonView, &extended), nullptr);
  EXPECT_NE(UI::GetToolbarRegistrationProtocol(), nullptr) << "the module's other exports still answer";

  // A module that is not delivered: every function takes its failure path.
  EXPECT_EQ(UI::CreateInspectorPanel(nullptr), nullptr);
  UI::ReleaseInspectorPanel(nullptr);
}

}  // namespace
