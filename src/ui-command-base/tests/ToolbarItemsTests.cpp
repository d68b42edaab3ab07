/*
 * Checks how an entry made through the bridge record reaches a toolbar registry or a group, and
 * who holds it afterwards. Each test sets the bridge's maker function, calls the insert helpers
 * and reads the fakes for position, description and reference count. The two success cases expect
 * a count of one once the maker's reference has been given back. The failure case expects an
 * untouched registry and group, and counts destroyed objects to see that a rejected one is
 * released.
 */
#include "ui-command-base/ToolbarItems.h"

#include <gtest/gtest.h>

#include <string>

#include "FakeToolbarRegistry.h"

namespace {

using orlo_test::FakeToolbarItem;
using orlo_test::FakeToolbarRegistry;

// Counts its own end, so that a test sees the maker's reference given back.
class Counted : public ui::Object {
 public:
  explicit Counted(int* ended) : ended_(ended) {}
  ~Counted() override { ++*ended_; }

 private:
  int* ended_;
};

// Global because the maker is a plain function pointer, which can't carry a counter of its own.
int g_ended = 0;
ui::Object* MakeNothing(UI::ToolbarItemTypes, const UI::ToolbarItemCreateCtx*) { return nullptr; }
ui::Object* MakeNoToolbarItem(UI::ToolbarItemTypes, const UI::ToolbarItemCreateCtx*) { return new Counted(&g_ended); }

// A group that records where its sub-entries went.
class Group : public FakeToolbarItem {
 public:
  Group() : FakeToolbarItem(UI::ImageGroup, UI::ToolbarItemCreateCtx{}) {}
  void insertSubItem(UI::ToolbarRegItemProtocol* item, unsigned long position) override {
    inserted = item;
    at = position;
    // Stands for the reference a group keeps: the count goes from 1 to 2 here and back to 1 when
    // the helper releases the maker's. Without it the entry would be gone before the test reads
    // it.
    dynamic_cast<ui::Object*>(item)->Retain();
  }
  UI::ToolbarRegItemProtocol* inserted = nullptr;
  unsigned long at = 0;
};

TEST(ToolbarItems, TheMadeEntryGoesWhereAskedWithItsDescriptionAndOnlyTheRegistryHoldsIt) {
  IUiBridge bridge;
  bridge.createToolbarRegistrationItemProtocol = &FakeToolbarItem::Create;
  auto registry = ui::Ref<FakeToolbarRegistry>::Adopt(new FakeToolbarRegistry());
  // Two neighbours make position 1 a real middle: the order afterwards must be first, made, last.
  registry->Add(UI::ImageItem, "first");
  registry->Add(UI::ImageItem, "last");
  const auto context = UI::CommandToolbarContext(42, "CommandThing", "ThingCaption", "ThingTip", "tb-thing");
  ASSERT_TRUE(UI::InsertToolbarItem(bridge, *registry, UI::ImageItemWithCmdOnOff, context, 1));
  ASSERT_EQ(registry->entries.size(), 3u);
  const FakeToolbarItem& made = *registry->entries[1];
  EXPECT_EQ(made.type, UI::ImageItemWithCmdOnOff);
  EXPECT_EQ(made.context.commandClassName, 42u);
  EXPECT_EQ(std::string(made.context.identifier), "CommandThing");
  EXPECT_EQ(std::string(made.context.localizedTitleKey), "ThingCaption");
  EXPECT_EQ(std::string(made.context.localizedTooltipKey), "ThingTip");
  EXPECT_EQ(std::string(made.context.imageName), "tb-thing");
  EXPECT_EQ(made.context.parameter, nullptr);
  EXPECT_TRUE(made.context.flag);
  EXPECT_EQ(made.RetainCount(), 1u);
  EXPECT_EQ(std::string(registry->entries[2]->context.identifier), "last");
}

TEST(ToolbarItems, ASubEntryGoesIntoItsGroup) {
  IUiBridge bridge;
  bridge.createToolbarRegistrationItemProtocol = &FakeToolbarItem::Create;
  auto group = ui::Ref<Group>::Adopt(new Group());
  const auto context = UI::CommandToolbarContext(7, "CommandSub", "SubCaption", nullptr, "tb-sub");
  ASSERT_TRUE(UI::InsertToolbarSubItem(bridge, *group, UI::MenuItem, context, 3));
  ASSERT_NE(group->inserted, nullptr);
  EXPECT_EQ(group->at, 3u);
  EXPECT_EQ(group->inserted->getType(), UI::MenuItem);
  auto* held = dynamic_cast<ui::Object*>(group->inserted);
  EXPECT_EQ(held->RetainCount(), 1u);
  // The group stores a bare pointer and releases nothing, so the test gives back the reference
  // taken in insertSubItem.
  held->Release();
}

TEST(ToolbarItems, WithoutAToolbarEntryNothingIsInsertedAndWhatWasMadeIsGivenBack) {
  auto registry = ui::Ref<FakeToolbarRegistry>::Adopt(new FakeToolbarRegistry());
  const auto context = UI::CommandToolbarContext(1, "CommandX", "X", nullptr, "tb-x");
  struct Case {
    const char* what;
    UI::CreateToolbarRegistrationItemProtocolProc maker;
  };
  for (const Case& c : {Case{"no maker", nullptr}, Case{"nothing made", &MakeNothing},
                        Case{"not a toolbar entry", &MakeNoToolbarItem}}) {
    SCOPED_TRACE(c.what);
    IUiBridge bridge;
    bridge.createToolbarRegistrationItemProtocol = c.maker;
    g_ended = 0;
    EXPECT_FALSE(UI::InsertToolbarItem(bridge, *registry, UI::ImageItem, context, 0));
    auto group = ui::Ref<Group>::Adopt(new Group());
    EXPECT_FALSE(UI::InsertToolbarSubItem(bridge, *group, UI::MenuItem, context, 0));
    EXPECT_TRUE(registry->entries.empty());
    EXPECT_EQ(group->inserted, nullptr);
    // Two for the wrong-typed object, one from each insert helper; the other makers create nothing
    // that could end.
    EXPECT_EQ(g_ended, c.maker == &MakeNoToolbarItem ? 2 : 0);
  }
}

}  // namespace
