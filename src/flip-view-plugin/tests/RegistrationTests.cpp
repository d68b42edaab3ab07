// The plug-in's registration with a bridge record of the test's own: the
// layout in the view service, the command class, the document-view
// submenu's item and the button after facing continuous; what a failing
// step leaves behind (nothing) and what de-init takes back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeUiBridge.h"
#include "bl/BLDocumentView.h"
#include "flip-view-plugin/FlipViewPlugin.h"
#include "menu-bar/MenuItems.h"
#include "pk/ClassRegistry.h"
#include "pk/Menu.h"
#include "service-common/ServiceProviderClient.h"
#include "ui-command-base/CommandBase.h"
#include "ui/ToolbarRegistration.h"

namespace {

using orlo_test::FakeToolbarItem;
using orlo_test::FakeUiBridge;
uint32_t AtomOf(const char* name) { return FakeUiBridge::AtomOf(name); }

constexpr int32_t kOk = 0, kNoBridge = 2, kNoFacingContinuous = 8;
const char* const kLayoutKeys[] = {"ButtonSingleViewCaption", "ButtonContinuousViewCaption", "ButtonFacingViewCaption",
                                   "ButtonFacingContinuousViewCaption"};

// Global because the plug-in takes a plain function pointer, which cannot carry a reference to a
// particular Fake. The Fake constructor empties it.
std::vector<uint32_t> g_unregistered;
void RecordUnregister(unsigned atom) { g_unregistered.push_back(atom); }

// A toolbar group that holds sub-entries, as the toolbar's document-view
// group does.
class FakeGroup : public FakeToolbarItem {
 public:
  using FakeToolbarItem::FakeToolbarItem;
  unsigned long subItemCount() const override { return subs.size(); }
  UI::ToolbarRegItemProtocol* getSubItemByIndex(unsigned long i) const override {
    // An empty group answers null for every index; a filled one throws from at() when the index is
    // out of range.
    return subs.empty() ? nullptr : subs.at(i).get();
  }
  void insertSubItem(UI::ToolbarRegItemProtocol* item, unsigned long at) override {
    auto* made = dynamic_cast<FakeToolbarItem*>(item);
    // An item of a foreign type or a position past the end is ignored without a report; a position
    // equal to the size appends.
    if (!made || at > subs.size()) return;
    // Adopt takes over a reference without adding one, so the group first takes its own and leaves
    // the caller's untouched.
    made->Retain();
    subs.insert(subs.begin() + long(at), ui::Ref<FakeToolbarItem>::Adopt(made));
  }
  std::vector<ui::Ref<FakeToolbarItem>> subs;
};

ui::Ref<FakeToolbarItem> Button(const char* titleKey) {
  UI::ToolbarItemCreateCtx c;
  c.localizedTitleKey = titleKey;
  return ui::Ref<FakeToolbarItem>::Adopt(new FakeToolbarItem(UI::MenuItem, c));
}

// The View menu with the document-view submenu of the four layout items
// (or none), and the toolbar with its document-view group of the given
// buttons (or none).
struct Fake : FakeUiBridge {
  // Base classes are constructed before members, so the menu made by FakeUiBridge exists when this
  // pointer is taken.
  pk::Menu* view = menu.get();
  pk::Menu* layouts = nullptr;
  FakeGroup* group = nullptr;

  // Builds a View menu of exactly three entries, the ruler item, a separator and the document-view
  // item, with or without a submenu. The tests count on that three to show that nothing was added
  // at the wrong level.
  Fake(bool withSubmenu, std::vector<const char*> buttons, bool withGroup = true)
      : FakeUiBridge("ApplicationMenu_View", u"View") {
    items->setClassMenuItem("MenuItemWithLocalizedTitle");
    view->AddItem(items->createMenuItemWithLocalizedTitle("MenuShowRulerCaption").get());
    view->AddItem(pk::MenuItem::SeparatorItem().get());
    ui::Ref<pk::MenuItem> documentView = items->createMenuItemWithLocalizedTitle("PanelDocumentViewCaption");
    if (withSubmenu) {
      submenu = pk::Menu::Create(u"");
      items->setClassMenuItem("MenuItemWithCommandOnOff");
      // The title key doubles as the command name here; the tests need only four distinct,
      // recognizable items.
      for (const char* key : kLayoutKeys) submenu->AddItem(items->createMenuItemWith(key, AtomOf(key)).get());
      documentView->SetSubmenu(submenu.get());
      layouts = submenu.get();
    }
    view->AddItem(documentView.get());
    // An unrelated entry stands ahead of the group, so the plug-in's search has to pass over
    // something of another type.
    AddToolbarItem(UI::ImageItem, "CommandOpenDocument");
    if (withGroup) {
      UI::ToolbarItemCreateCtx c;
      c.identifier = "PanelDocumentViewCaption";
      group = new FakeGroup(UI::SwitchImageGroup, c);
      for (const char* key : buttons) group->subs.push_back(Button(key));
      // The registry takes over the only reference; `group` is a plain alias, valid as long as the
      // entry stays in the registry.
      registry->entries.push_back(ui::Ref<FakeToolbarItem>::Adopt(group));
    }
    // Each new Fake starts the record of unregistered atoms afresh, so it has to be made before
    // the plug-in under test runs.
    g_unregistered.clear();
  }
  // The command classes still entered: registered, not taken back.
  std::vector<uint32_t> CommandClasses() const {
    std::vector<uint32_t> left = registered;
    // std::erase drops every equal atom, so one unregistration cancels repeated registrations of
    // the same command.
    for (uint32_t atom : g_unregistered) std::erase(left, atom);
    return left;
  }
  ui::Ref<pk::Menu> submenu;
};

const std::vector<const char*> kAllButtons(std::begin(kLayoutKeys), std::end(kLayoutKeys));

const PluginApi::CppPluginDescription& Description() {
  static const PluginApi::CppPluginDescription d(L"Flip View Plugin", L"about", L"legal");
  return d;
}

// Whether the view service makes the page-flip layout.
bool LayoutRegistered() {
  // Asks the real view service to make the layout instead of looking into its tables. A missing
  // service fails the test through EXPECT_TRUE and also answers false.
  auto views = SP::GetServiceAs<BLViewService>("BLViewService");
  EXPECT_TRUE(views);
  if (!views) return false;
  BLLayout* made = nullptr;
  int32_t result = 0;
  try {
    // A refusal may come back as a result code or as an exception; both end up in `result`, and
    // only 0 together with a non-null layout counts as registered.
    result = views->CreateLayout(AtomOf("3DViewLayout"), &made);
  } catch (const ServiceObjectException& e) {
    result = e.GetCode();
  }
  // The probe owns the layout it had made and gives it back, so repeated checks leave no layouts
  // behind.
  if (made) made->so_Release(made);
  return result == kOk && made;
}

TEST(FlipViewRegistration, TheItemEndsTheSubmenuAndTheButtonFollowsFacingContinuous) {
  struct Case {
    std::vector<const char*> buttons;
    size_t buttonAt;
  };
  // In the first case facing continuous is last, at index 3, and the new button is appended at 4.
  // In the second it is first, so the button lands at 1 and pushes "Other" to 2, which shows that
  // the position follows the match and not the end.
  const Case cases[] = {{kAllButtons, 4}, {{"ButtonFacingContinuousViewCaption", "Other"}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buttonAt);
    Fake fake(true, c.buttons);
    UI3DViewLayoutPlugin plugin(Description(), &fake.bridge, &RecordUnregister);
    EXPECT_EQ(plugin.InitPlugin(), kOk);
    EXPECT_EQ(fake.registered, std::vector<uint32_t>{AtomOf("CommandSet3DFlipperDocumentView")});
    EXPECT_EQ(fake.managerTypes, std::vector<UI::CommandManagerIdType>{UI::kWindowCommandManager});
    EXPECT_TRUE(LayoutRegistered());

    // Four layout items from the Fake plus the new one, which therefore sits at index 4.
    ASSERT_EQ(fake.layouts->NumberOfItems(), 5);
    pk::MenuItem* item = fake.layouts->ItemAtIndex(4);
    EXPECT_EQ(fake.items->localizedKeyOfItem(item), "Button3DFlipperViewCaption");
    auto* onOff = dynamic_cast<UI::MenuItemWithCommandOnOff*>(item);
    ASSERT_NE(onOff, nullptr);
    EXPECT_EQ(onOff->commandClassName(), AtomOf("CommandSet3DFlipperDocumentView"));
    EXPECT_TRUE(item->KeyEquivalent().empty());
    // The top level keeps its three entries: the item belongs in the submenu.
    EXPECT_EQ(fake.view->NumberOfItems(), 3);

    ASSERT_EQ(fake.group->subs.size(), c.buttons.size() + 1);
    const auto& button = fake.group->subs[c.buttonAt];
    EXPECT_EQ(button->type, UI::MenuItem);
    EXPECT_EQ(button->context.commandClassName, AtomOf("CommandSet3DFlipperDocumentView"));
    EXPECT_STREQ(button->context.identifier, "CommandSet3DFlipperDocumentView");
    EXPECT_STREQ(button->context.localizedTitleKey, "Button3DFlipperViewCaption");
    EXPECT_EQ(button->context.localizedTooltipKey, nullptr);
    EXPECT_STREQ(button->context.imageName, "tb-view-3d");
    EXPECT_EQ(button->context.parameter, nullptr);
    EXPECT_TRUE(button->context.flag);

    // De-init takes back the layout and the command class; the item and
    // the button stay.
    EXPECT_EQ(plugin.DeInitPlugin(), kOk);
    EXPECT_FALSE(LayoutRegistered());
    EXPECT_TRUE(fake.CommandClasses().empty());
    EXPECT_EQ(fake.layouts->NumberOfItems(), 5);
    EXPECT_EQ(fake.group->subs.size(), c.buttons.size() + 1);
  }
}

// Each failing step answers its code and leaves nothing of the plug-in's
// behind: no layout, no command class, no menu item.
TEST(FlipViewRegistration, AFailingStepWithdrawsWhatCameBefore) {
  struct Case {
    const char* what;
    std::vector<const char*> buttons;
    bool withGroup;
    // Applied after the Fake is built and before the plug-in runs, so each case breaks one thing
    // in an otherwise working host.
    std::function<void(Fake&)> spoil;
    int32_t result;
    // False only for the case without registerCommandClass, where InitPlugin leaves before its
    // command step; the other failures come after the class has gone in and must take it out
    // again.
    bool commandWasRegistered;
  };
  const std::vector<Case> cases = {
      {"no facing continuous", {"ButtonSingleViewCaption", "ButtonFacingViewCaption"}, true, [](Fake&) {},
       kNoFacingContinuous, true},
      {"an empty group", {}, true, [](Fake&) {}, kNoFacingContinuous, true},
      {"no group", {}, false, [](Fake&) {}, kNoFacingContinuous, true},
      {"no toolbar entries", kAllButtons, true, [](Fake& f) {
         // Clearing the entries destroys the group, so the alias has to be reset with it; the
         // checks below skip a null group.
         f.registry->entries.clear();
         f.group = nullptr;
       }, kNoFacingContinuous,
       true},
      {"no registry", kAllButtons, true, [](Fake& f) { f.withRegistry = false; }, kNoBridge, true},
      {"no toolbar item creation", kAllButtons, true,
       [](Fake& f) { f.bridge.createToolbarRegistrationItemProtocol = nullptr; }, kNoBridge, true},
      {"no View menu", kAllButtons, true, [](Fake& f) { f.bridge.menuByAtom = [](uint32_t) -> pk::Menu* { return nullptr; }; },
       kNoBridge, true},
      {"no menu-item creator", kAllButtons, true, [](Fake& f) { f.bridge.menuItemCreator = nullptr; }, kNoBridge, true},
      {"no command registration", kAllButtons, true, [](Fake& f) { f.bridge.registerCommandClass = nullptr; },
       kNoBridge, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fake fake(true, c.buttons, c.withGroup);
    c.spoil(fake);
    // Counted after the spoiling, so that the later comparison shows only what the plug-in did.
    const size_t buttons = fake.group ? fake.group->subs.size() : 0;
    UI3DViewLayoutPlugin plugin(Description(), &fake.bridge, &RecordUnregister);
    EXPECT_EQ(plugin.InitPlugin(), c.result);
    EXPECT_EQ(fake.registered.size(), c.commandWasRegistered ? 1u : 0u);
    EXPECT_TRUE(fake.CommandClasses().empty());
    EXPECT_FALSE(LayoutRegistered());
    // Toolbar failures happen when the item is already in the submenu, so four here means that it
    // was removed again; for menu failures it was never added.
    EXPECT_EQ(fake.layouts->NumberOfItems(), 4);
    if (fake.group) {
      EXPECT_EQ(fake.group->subs.size(), buttons);
    }
    // Nothing is left to take back twice.
    g_unregistered.clear();
    // The failed InitPlugin has already cleared its flag, so DeInitPlugin must answer 0 without a
    // second call to the unregister function.
    EXPECT_EQ(plugin.DeInitPlugin(), kOk);
    EXPECT_TRUE(g_unregistered.empty());
  }
  // Without any bridge.
  UI3DViewLayoutPlugin plugin(Description(), nullptr, &RecordUnregister);
  // With a null bridge the layout is still entered first and then withdrawn, which the next check
  // confirms.
  EXPECT_EQ(plugin.InitPlugin(), kNoBridge);
  EXPECT_FALSE(LayoutRegistered());
}

TEST(FlipViewRegistration, WithoutTheSubmenuNoItemIsAddedAndTheButtonStillIs) {
  Fake fake(false, kAllButtons);
  UI3DViewLayoutPlugin plugin(Description(), &fake.bridge, &RecordUnregister);
  // Called directly to show that a document-view entry without a submenu answers 0, the same as a
  // successful registration.
  EXPECT_EQ(plugin._Reg2Menu(), kOk);
  EXPECT_EQ(fake.view->NumberOfItems(), 3);
  EXPECT_EQ(plugin.InitPlugin(), kOk);
  EXPECT_EQ(fake.view->NumberOfItems(), 3);
  // The missing submenu does not hold back the toolbar: four buttons plus the new one.
  EXPECT_EQ(fake.group->subs.size(), 5u);
  EXPECT_EQ(plugin.DeInitPlugin(), kOk);
}

TEST(FlipViewRegistration, DeInitBeforeInitDoesNothing) {
  Fake fake(true, kAllButtons);
  UI3DViewLayoutPlugin plugin(Description(), &fake.bridge, &RecordUnregister);
  EXPECT_EQ(plugin.DeInitPlugin(), kOk);
  // The command flag starts out false, so the unregister function is not called for a class that
  // never went in.
  EXPECT_TRUE(g_unregistered.empty());
  EXPECT_FALSE(LayoutRegistered());
  EXPECT_EQ(fake.layouts->NumberOfItems(), 4);
}

TEST(FlipViewCommand, IsOnExactlyWhileTheLayoutIsThePageFlip) {
  // Made by name through the class registry, so the test also covers the command class being
  // entered under that name.
  ui::Ref<ui::Object> made = pk::ClassRegistry::Shared().Create("CommandSet3DFlipperDocumentView");
  auto* command = dynamic_cast<UI::CommandSetDocumentView*>(made.get());
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->_id(), AtomOf("3DViewLayout"));
  EXPECT_TRUE(command->IsDominating());
  const struct {
    const char* layout;
    // The page-flip layout appears twice with another one after each, so the state has to switch
    // on, off, on again and off again.
    bool on;
  } steps[] = {{"3DViewLayout", true}, {"Continuous", false}, {"3DViewLayout", true}, {"FacingContinuous", false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.layout);
    command->OnLayoutChanged(AtomOf(step.layout));
    EXPECT_EQ(command->IsOnState(), step.on);
  }
}

}  // namespace

// The plug-in entry linked into this program is never entered: the test
// makes its plug-in objects itself.
std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() { return nullptr; }
