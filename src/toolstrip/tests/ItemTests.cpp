// The buttons, groups, zoom control and menu entries over a window manager
// of recording commands.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ToolstripTestSupport.h"
#include "pk/Value.h"
#include "toolstrip/ToolbarItems.h"
#include "toolstrip/ToolbarRegistry.h"

namespace {

using UI::ToolbarItemCreateCtx;

// Builds a description for tests that make an item directly instead of through the registry. A
// null command becomes the no-command atom; title and image may stay null. The struct takes the
// pointers as given, so callers pass literals, which outlive every item made from them.
ToolbarItemCreateCtx Ctx(const char* command, const char* identifier, const char* title = nullptr,
                         const char* image = nullptr) {
  ToolbarItemCreateCtx c;
  c.commandClassName = command ? cst::Atom(command) : UI::kNoCommandAtom;
  c.identifier = identifier;
  c.localizedTitleKey = title;
  c.imageName = image;
  return c;
}

// Makes the item through its registry entry, as a toolbar would, and casts it to the expected
// class. The identifier must name a top-level entry, because the lookup does not find nested ones.
// An item of another class gives an empty reference, which is why callers assert on the result
// before using it.
template <class T>
ui::Ref<T> Built(UI::ToolbarReg* registry, const char* identifier, UI::CommandManagerMac* manager) {
  // Adopt takes over the reference that createItem hands out. The typed reference returned below
  // adds its own, so the item survives when this one goes at the end of the function.
  ui::Ref<ui::Object> made = ui::Ref<ui::Object>::Adopt(registry->ItemWithIdentifier(identifier)->createItem(manager));
  return ui::Ref<T>(dynamic_cast<T*>(made.get()));
}

// Each test gets a fresh localizer, window manager and registry, constructed in that order and
// destroyed in reverse. Items held in a test body go before any of them.
class Items : public testing::Test {
 protected:
  // Runs once, before the first fixture is constructed, so the command classes are already
  // registered when a window manager is made.
  static void SetUpTestSuite() { tst::RegisterCommands(tst::BuiltInCommandNames()); }
  // Runs after the members below are constructed, so whatever their construction logged is dropped
  // too.
  void SetUp() override { cst::Log().clear(); }
  tst::Localizer localizer;
  tst::Manager window;
  // A registry of the test's own with the built-in entries, so that nothing here touches the one
  // the process shares.
  ui::Ref<UI::ToolbarReg> registry = UI::ToolbarReg::Make(true);
};

TEST_F(Items, ImageItemFollowsAndRunsItsCommand) {
  auto item = Built<UI::ToolbarImageItem>(registry.get(), "CommandNextPage", window.manager);
  ASSERT_TRUE(item);
  tst::Command* next = window.Get("CommandNextPage");
  EXPECT_EQ(item->itemCommand(), next);
  EXPECT_FALSE(item->IsEnabled()) << "the command starts disabled";
  EXPECT_EQ(item->Label(), tst::Text("ButtonNextCaption"));
  EXPECT_EQ(item->MenuFormRepresentation()->Title(), tst::Text("ButtonNextCaption"));
  ASSERT_NE(item->GetImage(), nullptr) << "the staged tb-next-page image";

  // The notice travels from the command's notification centre through the item's peer to the item,
  // which enables both itself and the control in its view.
  next->Tell(true);
  EXPECT_TRUE(item->IsEnabled());
  EXPECT_TRUE(static_cast<pk::Control*>(item->GetView())->IsEnabled());
  static_cast<pk::Button*>(item->GetView())->PerformClick();
  EXPECT_EQ(next->params, std::vector<std::string>{"<none>"});

  // The platform's validation cannot enable what the command disables.
  next->Tell(false);
  // setEnabled is capped by the stored activated flag, which the last notice cleared, so the
  // request has no effect.
  item->setEnabled(true);
  EXPECT_FALSE(item->IsEnabled());
  item->Validate();
  EXPECT_FALSE(item->IsEnabled());
  EXPECT_FALSE(item->ValidateToolbarItem(item.get()));
  next->Tell(true);
  // The platform may still disable an item its command allows. The activated flag stays true
  // meanwhile, so the next setEnabled(true) works without a new notice.
  item->setEnabled(false);
  EXPECT_FALSE(item->IsEnabled());
  item->setEnabled(true);
  EXPECT_TRUE(item->IsEnabled());

  // Let go: no more notices, no more runs.
  item->deinitialize();
  EXPECT_EQ(item->itemCommand(), nullptr);
  EXPECT_FALSE(next->GetNotificationCenter()->HasObserver(item->peer()));
  // With the command released, onAction has nothing to run; the count of 1 is the click made
  // earlier.
  item->onAction();
  EXPECT_EQ(next->params.size(), 1u);
}

TEST_F(Items, ToolbarButtonIsAlways28By24) {
  // An empty frame, a larger one away from the origin and one with a negative size: all must end
  // as 28 by 24 at 0, 0.
  for (pk::Rect frame : {pk::Rect{}, pk::Rect{{5, 6}, {100, 90}}, pk::Rect{{-1, -1}, {-5, 0}}}) {
    auto button = ui::Ref<UI::ToolbarButton>::Adopt(new UI::ToolbarButton(frame));
    EXPECT_EQ(button->Frame().origin.x, 0);
    EXPECT_EQ(button->Frame().origin.y, 0);
    EXPECT_EQ(button->Frame().size.width, 28);
    EXPECT_EQ(button->Frame().size.height, 24);
    EXPECT_EQ(button->Type(), pk::ButtonType::MomentaryChange);
    EXPECT_EQ(button->Bezel(), pk::BezelStyle::TexturedSquare);
    EXPECT_EQ(button->GetImagePosition(), pk::ImagePosition::ImageOnly);
    EXPECT_FALSE(button->IsEnabled());
  }
}

TEST_F(Items, OnOffItemTakesTheOnImageAndFollowsTheState) {
  tst::Command* ruler = window.Get("CommandShowHideRuler");
  // Set before the item is built and without a notice, so the on state checked below can only come
  // from the constructor reading the command.
  ruler->on = true;
  const auto ctx = Ctx("CommandShowHideRuler", "Ruler", "ToolbarRulerCaption", "tb-view-rulers");
  auto item = ui::Ref<UI::ToolbarImageItemWithCmdOnOff>::Adopt(new UI::ToolbarImageItemWithCmdOnOff(ctx, window.manager));
  auto* button = static_cast<pk::Button*>(item->GetView());
  EXPECT_EQ(button->Type(), pk::ButtonType::Toggle);
  EXPECT_EQ(button->Bezel(), pk::BezelStyle::Recessed);
  // The alternate image's name is the image name with "-on" appended: "tb-view-rulers" gives
  // "tb-view-rulers-on".
  EXPECT_EQ(button->AlternateImage(), pk::Image::ImageNamed("tb-view-rulers-on").get());
  // Two missing images would compare equal as null pointers, so the image itself has to be checked
  // as well.
  ASSERT_NE(button->AlternateImage(), nullptr);
  EXPECT_EQ(button->State(), pk::kOnState);
  // Changing the flag alone reaches nobody; the button follows when the notice makes the item read
  // the state again.
  ruler->on = false;
  ruler->Tell(true);
  EXPECT_EQ(button->State(), pk::kOffState);
  EXPECT_TRUE(item->IsEnabled());
}

TEST_F(Items, ShowHideItemFlipsItsLabel) {
  tst::Command* panel = window.Get("CommandShowHideCommentsListPanel");
  // The title key is a format. Filled with "Show" it gives ToolbarShowComments, the item's title
  // key, and filled with "Hide" it gives ToolbarHideComments, used while the command is on.
  const auto ctx = Ctx("CommandShowHideCommentsListPanel", "Comments", "Toolbar%@Comments");
  auto item = ui::Ref<UI::ToolbarImageItemShowHideWithCmdOnOff>::Adopt(
      new UI::ToolbarImageItemShowHideWithCmdOnOff(ctx, window.manager));
  EXPECT_EQ(item->localizedTitleKey(), "ToolbarShowComments");
  EXPECT_EQ(item->hideLocalizedTitleKey(), "ToolbarHideComments");
  EXPECT_EQ(item->Label(), tst::Text("ToolbarShowComments"));
  panel->on = true;
  panel->Tell(true);
  EXPECT_EQ(item->Label(), tst::Text("ToolbarHideComments"));

  // Without a specifier the one key shows in both states; a key without
  // text leaves the label.
  const auto plain = Ctx("CommandShowHideCommentsListPanel", "Comments", "CommentsCaption");
  auto same = ui::Ref<UI::ToolbarImageItemShowHideWithCmdOnOff>::Adopt(
      new UI::ToolbarImageItemShowHideWithCmdOnOff(plain, window.manager));
  EXPECT_EQ(same->Label(), tst::Text("CommentsCaption"));
  panel->on = false;
  panel->Tell(true);
  EXPECT_EQ(same->Label(), tst::Text("CommentsCaption"));
  // The doubled percent sign becomes a single one and does not count as a specifier. So %s takes
  // the "x" and the later %@ stays as text.
  EXPECT_EQ(UI::ToolbarFormatKey("A%%B%sC%@", "x"), "A%BxC%@") << "only the first specifier is filled";
}

TEST_F(Items, ZoomControlTextAndCheckMarks) {
  auto zoom = Built<UI::ToolbarZoom>(registry.get(), "WindowZoom", window.manager);
  ASSERT_TRUE(zoom);
  tst::Command* zoomed = window.Get("CommandDocumentZoomed");
  EXPECT_EQ(zoom->itemCommand(), zoomed);
  EXPECT_EQ(zoom->button()->Title(), u"100%") << "until the first notice";
  EXPECT_EQ(zoom->button()->cell().controlSizeMode(), UI::ToolbarPopUpButtonCell::kAlwaysRegular);
  EXPECT_EQ(zoom->button()->Frame().size.width, UI::ToolbarZoom::kWidth);
  pk::Menu* menu = zoom->groupMenu();
  // Collects the titles of the checked presets. The loop starts at 1 because entry 0 is the
  // pull-down's title entry, and entries without a parameter are skipped because only presets
  // carry one.
  auto checked = [&] {
    std::vector<std::u16string> on;
    for (int i = 1; i < menu->NumberOfItems(); ++i)
      if (auto* e = dynamic_cast<UI::ToolbarMenuItemBase*>(menu->ItemAtIndex(i)); e && e->parameter() &&
                                                                                  e->State() == pk::kMenuItemStateOn)
        on.push_back(e->Title());
    return on;
  };
  struct Case {
    double value;
    bool hasValue, fitPage, fitWidth;
    std::u16string text;
    std::vector<std::u16string> on;
  };
  // The fit flags win over the number: 150 with fitWidth shows the caption and checks no preset,
  // though 150 is one. 120 shows as text but matches no preset. A missing value, NaN and values
  // outside the int range read as 0. 6400.7 is cut to 6400 and so checks the last preset.
  const Case cases[] = {
      {150, true, false, false, u"150 %", {u"150 %"}},
      {150, true, false, true, tst::Text("ButtonFitWidthViewCaption"), {}},
      {100, true, true, false, tst::Text("ButtonFitPageViewCaption"), {}},
      {120, true, false, false, u"120 %", {}},
      {0, false, false, false, u"0 %", {}},
      {std::nan(""), true, false, false, u"0 %", {}},
      {1e300, true, false, false, u"0 %", {}},
      {-std::numeric_limits<double>::infinity(), true, false, false, u"0 %", {}},
      {6400.7, true, false, false, u"6400 %", {u"6400 %"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The fit flags are read from the command when the notice arrives, so they have to be set
    // before Tell.
    zoomed->fitPage = c.fitPage;
    zoomed->fitWidth = c.fitWidth;
    // The temporary number lives until the end of this full statement, so the raw pointer stays
    // valid while the observers are told.
    zoomed->Tell(true, c.hasValue ? pk::Value::WithNumber(c.value).get() : nullptr);
    EXPECT_EQ(zoom->button()->Title(), c.text);
    EXPECT_EQ(checked(), c.on);
    EXPECT_TRUE(zoom->IsEnabled());
  }

  // Choosing a preset runs the range command with the preset's text.
  window.Get("CommandRangeZoomDocument")->Tell(true);
  // The menu is not opened here, so the entry has not re-read its command's state and is enabled
  // by hand. Entry 12 is the 150 % preset.
  menu->ItemAtIndex(12)->SetEnabled(true);
  ASSERT_TRUE(menu->PerformActionForItemAtIndex(12));
  EXPECT_EQ(window.Get("CommandRangeZoomDocument")->params, std::vector<std::string>{"150 %"});

  zoomed->Tell(false);
  EXPECT_FALSE(zoom->IsEnabled());
  zoom->deinitialize();
  EXPECT_FALSE(zoomed->GetNotificationCenter()->HasObserver(zoom->peer()));
  EXPECT_EQ(menu->NumberOfItems(), 0) << "the entries went with the control";
}

TEST_F(Items, DocumentViewGroupShowsTheLayoutInForce) {
  auto group = Built<UI::ToolbarSwitchImageGroup>(registry.get(), "PanelDocumentViewCaption", window.manager);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->button()->GetImage(), pk::Image::ImageNamed("tb-view-single").get());
  EXPECT_EQ(group->ToolTip(), pk::UTF8(tst::Text("PanelDocumentViewCaption")));
  EXPECT_EQ(group->button()->ToolTip(), group->ToolTip()) << "the view carries the tooltip too";
  tst::Command* single = window.Get("CommandSetSingleDocumentView");
  tst::Command* facing = window.Get("CommandSetFacingDocumentView");
  single->onOff = facing->onOff = true;
  single->on = false;
  facing->on = true;
  // The layout that is on reports first and the one that is off second. The image must stay on
  // facing, which shows that a notice from an entry that is off does not replace it.
  facing->Tell(true);
  single->Tell(true);
  EXPECT_EQ(group->button()->GetImage(), pk::Image::ImageNamed("tb-view-facing").get());
  EXPECT_EQ(group->groupMenu()->ItemAtIndex(3)->State(), pk::kMenuItemStateOn);
  // Entry 0 is the pull-down's title entry and carries the same image as the button; the facing
  // layout's own entry is number 3.
  EXPECT_EQ(group->groupMenu()->ItemAtIndex(0)->GetImage(), pk::Image::ImageNamed("tb-view-facing").get());
  group->deinitialize();
}

TEST_F(Items, OpeningAGroupRefreshesItsEntries) {
  auto help = Built<UI::ToolbarImageGroup>(registry.get(), "PanelHelpCaption", window.manager);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->button()->Frame().size.width, UI::ToolbarImageGroup::kWidth);
  pk::Menu* menu = help->groupMenu();
  // The title entry and four commands. Asserted, because the indexes used below depend on it.
  ASSERT_EQ(menu->NumberOfItems(), 5);
  EXPECT_EQ(menu->ItemAtIndex(1)->Title(), tst::Text("ButtonSupportCaption"));
  EXPECT_FALSE(menu->ItemAtIndex(1)->IsEnabled());
  // A plain command's notice does not reach the entry; opening does.
  window.Get("CommandSupport")->Tell(true);
  EXPECT_FALSE(menu->ItemAtIndex(1)->IsEnabled());
  menu->WillOpen();
  EXPECT_TRUE(menu->ItemAtIndex(1)->IsEnabled());
  menu->DidClose();
  ASSERT_TRUE(menu->PerformActionForItemAtIndex(1));
  EXPECT_EQ(window.Get("CommandSupport")->params.size(), 1u);
  help->deinitialize();
}

TEST_F(Items, ControlSizeModes) {
  // Made without a control, so the cell has to keep its mode and size with a null control pointer.
  UI::ToolbarPopUpButtonCell cell;
  EXPECT_EQ(cell.controlSizeMode(), UI::ToolbarPopUpButtonCell::kPassThrough);
  cell.setControlSize(pk::ControlSize::Mini);
  EXPECT_EQ(cell.controlSize(), pk::ControlSize::Mini);
  cell.setControlSizeMode(UI::ToolbarPopUpButtonCell::kAlwaysSmall);
  for (pk::ControlSize asked : {pk::ControlSize::Regular, pk::ControlSize::Mini, pk::ControlSize::Small}) {
    cell.setControlSize(asked);
    EXPECT_EQ(cell.controlSize(), pk::ControlSize::Small);
  }
  cell.setControlSizeMode(UI::ToolbarPopUpButtonCell::kAlwaysRegular);
  cell.setControlSize(pk::ControlSize::Mini);
  EXPECT_EQ(cell.controlSize(), pk::ControlSize::Regular);
  // 3 is none of the named modes. The Regular expected below is left over from the previous step,
  // which shows that the request for Mini was dropped and not stored.
  cell.setControlSizeMode(3);
  cell.setControlSize(pk::ControlSize::Mini);
  EXPECT_EQ(cell.controlSize(), pk::ControlSize::Regular) << "other modes ignore the request";
}

TEST_F(Items, MenuEntryCopiesDoNotObserve) {
  tst::Command* facing = window.Get("CommandSetFacingDocumentView");
  // Set before Create, because the entry subscribes while it is being made.
  facing->onOff = true;
  auto ctx = Ctx("CommandSetFacingDocumentView", "Facing", "ButtonFacingViewCaption", "tb-view-facing");
  auto entry = UI::ToolbarMenuItemBase::Create(ctx, window.manager);
  // The copy keeps the command, the title and the concrete class but has a peer of its own and no
  // subscription. Copies therefore add no observers to the command's centre.
  ui::Ref<pk::MenuItem> copy = entry->Copy();
  auto* entryCopy = dynamic_cast<UI::ToolbarMenuItemBase*>(copy.get());
  ASSERT_NE(entryCopy, nullptr);
  EXPECT_EQ(entryCopy->itemCommand(), facing);
  EXPECT_FALSE(entryCopy->isSubscribed());
  EXPECT_TRUE(entry->isSubscribed());
  EXPECT_EQ(entryCopy->Title(), tst::Text("ButtonFacingViewCaption"));
  EXPECT_NE(entryCopy->Target(), entry->Target()) << "the copy is its own target";
  facing->Tell(true);
  EXPECT_TRUE(entry->IsEnabled());
  EXPECT_FALSE(entryCopy->IsEnabled()) << "only the original heard the notice";
  // The copy heard no notice and is still disabled, so it is enabled by hand before it is run.
  copy->SetEnabled(true);
  EXPECT_TRUE(pk::ValidateMenuItemAction(copy.get()) || !copy->Target());
  ASSERT_NE(copy->Target(), nullptr);
  // Sent to the copy's own target, this still reaches the shared command, which records one run.
  pk::SendAction(copy->Action(), copy->Target(), copy.get());
  EXPECT_EQ(facing->params.size(), 1u);
}

TEST_F(Items, ShowHideEntryTitles) {
  tst::Command* panel = window.Get("CommandShowHideAttachmentsSeparatePanel");
  auto ctx = Ctx("CommandShowHideAttachmentsSeparatePanel", "Attach", "Menu%@Attachments");
  auto entry = UI::ToolbarItemShowHideWithCmdOnOff::Create(ctx, window.manager);
  EXPECT_EQ(entry->Title(), tst::Text("MenuShowAttachments"));
  panel->on = true;
  // No notice is sent: updateState reads the command directly and refills the key, turning
  // MenuShowAttachments into MenuHideAttachments.
  entry->updateState();
  EXPECT_EQ(entry->Title(), tst::Text("MenuHideAttachments"));
}

TEST_F(Items, WithoutAManagerGroupsAndEntriesHaveNoCommand) {
  // With a null manager only the global one is searched, and it has none of these commands. The
  // control and its entries are still built, but disabled and without a command or parameter.
  auto zoom = Built<UI::ToolbarZoom>(registry.get(), "WindowZoom", nullptr);
  ASSERT_TRUE(zoom);
  EXPECT_EQ(zoom->itemCommand(), nullptr);
  auto* preset = dynamic_cast<UI::ToolbarMenuItemBase*>(zoom->groupMenu()->ItemAtIndex(1));
  ASSERT_NE(preset, nullptr);
  EXPECT_EQ(preset->itemCommand(), nullptr);
  EXPECT_EQ(preset->parameter(), nullptr);
  EXPECT_FALSE(preset->IsEnabled());
  zoom->deinitialize();
}

// A command that drives a mixed group: its centre declares the protocol.
class Driver : public tst::Command {
 public:
  // The protocol is declared on the centre at construction, so it is there before any mixed group
  // looks for it. The cast is needed because the array takes non-const objects.
  explicit Driver(const ui::Class* cls) : tst::Command(cls) {
    GetNotificationCenter()->AddProtocols(
        ui::Array::WithObjects({const_cast<ui::Protocol*>(UI::ToolbarMixedGroupItemDelegateProtocol())}).get());
  }
  // Equals kShowsButton, so a mixed group made over this command starts with its button part.
  int viewType = 1;
  // Answers getCurrentItemViewType. The result goes back through the invocation, as an int to
  // match the leading "i" of the registered signature.
  static void CurrentType(ui::Object* self, ui::Invocation& invocation) {
    invocation.SetReturnValue(static_cast<Driver*>(self)->viewType);
  }
  // The stored type changes first, so an observer that asks for it during the notice gets the new
  // value.
  void Switch(int type) {
    viewType = type;
    auto invocation = ui::Invocation::WithProtocol(UI::ToolbarMixedGroupItemDelegateProtocol(),
                                                   ui::Selector(UI::kChangeGroupItemViewEventHandler));
    ui::Ref<pk::Value> value = pk::Value::WithNumber(type);
    // Places 0 and 1 of an invocation are the receiver and the selector, so the first real
    // argument is number 2. The local reference keeps the number alive until the notice has been
    // delivered.
    invocation->SetArgument(static_cast<ui::Object*>(value.get()), 2);
    GetNotificationCenter()->NotifyObserversWith(invocation.get(), UI::ToolbarMixedGroupItemDelegateProtocol());
  }
};

TEST_F(Items, MixedGroupShowsThePartItsCommandChooses) {
  // A function-local static, so the class is registered once per process even when the test is
  // repeated.
  static const ui::Class* const cls = [] {
    auto* c = new ui::Class("TestMixedDriver", UI::CommandBaseMac::BaseClass(),
                            {{ui::Selector("getCurrentItemViewType"), "i@:", &Driver::CurrentType}});
    pk::ClassRegistry::Shared().Register(c, [c] { return ui::Ref<ui::Object>::Adopt(new Driver(c)); });
    // A mixed group's command is the application's, never a window's.
    UI::RegisterCommandClass(c, cst::Atom("CommandMixedDriver"), UI::kGlobalCommandManager);
    // Comes after both registrations, so the class is known by the time the manager sets itself up
    // and the lookup below can find its command.
    UI::GetGlobalCommandManager()->InitializeWithContext(nullptr);
    return c;
  }();
  (void)cls;
  tst::Manager own;
  auto* driver = dynamic_cast<Driver*>(UI::GetGlobalCommandManager()->CommandByClassName(cst::Atom("CommandMixedDriver")));
  ASSERT_NE(driver, nullptr);

  // The mixed group's own description names no command. It gets its driver from the button part,
  // whose description below is the only one naming CommandMixedDriver.
  auto mixedCtx = Ctx(nullptr, "OnlineServicesMixedGroup", "MixedCaption");
  auto entry = UI::ToolbarRegItem::initWithCtx(&mixedCtx, UI::MixedGroup);
  auto buttonCtx = Ctx("CommandMixedDriver", "MixedButton", "MixedButtonCaption", "tb-open");
  auto groupCtx = Ctx(nullptr, "MixedGroupPart", "MixedGroupCaption", "tb-save");
  auto menuCtx = Ctx("CommandOpenDocument", "MixedEntry", "MixedEntryCaption");
  // The temporary reference ends with this statement; the entry keeps its own in its list of
  // sub-items.
  entry->pushBackSubItem(UI::ToolbarRegItem::initWithCtx(&buttonCtx, UI::ImageItem).get());
  entry->pushBackSubItem(UI::ToolbarRegItem::initWithCtx(&groupCtx, UI::ImageGroup).get());
  entry->pushBackSubItem(UI::ToolbarRegItem::initWithCtx(&menuCtx, UI::MenuItem).get());
  ui::Ref<ui::Object> made = ui::Ref<ui::Object>::Adopt(entry->createItem(own.manager));
  auto* mixed = dynamic_cast<UI::ToolbarMixedGroupItem*>(made.get());
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(mixed->getCurrentItemViewType(), UI::ToolbarMixedGroupItem::kShowsButton);
  EXPECT_EQ(mixed->GetView(), mixed->toolbarImageItem()->GetView());
  EXPECT_EQ(mixed->Label(), tst::Text("MixedButtonCaption"));
  EXPECT_EQ(mixed->toolbarImageGroup()->groupMenu()->NumberOfItems(), 2) << "the title entry and the menu entry";
  driver->Switch(UI::ToolbarMixedGroupItem::kShowsGroup);
  EXPECT_EQ(mixed->GetView(), mixed->toolbarImageGroup()->GetView());
  EXPECT_EQ(mixed->Label(), tst::Text("MixedGroupCaption"));
  // 7 is neither part: it is stored as the current type while the part last shown stays in view.
  mixed->changeGroupItemView(7);
  EXPECT_EQ(mixed->GetView(), mixed->toolbarImageGroup()->GetView()) << "another value changes nothing shown";
  // A null number is ignored and not read as 0. The group is already showing, so only the stored 7
  // can tell the two apart.
  mixed->changeGroupItemViewEventHandler(nullptr);
  EXPECT_EQ(mixed->getCurrentItemViewType(), 7);
  mixed->deinitialize();
  EXPECT_FALSE(driver->GetNotificationCenter()->HasObserver(mixed->peer()));

  // Without the protocol the group shows.
  auto plainEntry = UI::ToolbarRegItem::initWithCtx(&mixedCtx, UI::MixedGroup);
  // This command's centre does not declare the protocol, so there is no driver to ask and the
  // group part is the starting view.
  auto plainButton = Ctx("CommandOpenDocument", "MixedButton", "MixedButtonCaption");
  plainEntry->pushBackSubItem(UI::ToolbarRegItem::initWithCtx(&plainButton, UI::ImageItem).get());
  plainEntry->pushBackSubItem(UI::ToolbarRegItem::initWithCtx(&groupCtx, UI::ImageGroup).get());
  ui::Ref<ui::Object> other = ui::Ref<ui::Object>::Adopt(plainEntry->createItem(own.manager));
  auto* group = static_cast<UI::ToolbarMixedGroupItem*>(other.get());
  EXPECT_EQ(group->getCurrentItemViewType(), UI::ToolbarMixedGroupItem::kShowsGroup);
  EXPECT_EQ(group->GetView(), group->toolbarImageGroup()->GetView());
  group->deinitialize();
}

TEST_F(Items, AManagerReleasedBeforeItsItemsLeavesThemSafe) {
  // Held by a raw pointer so that the test decides when the manager goes, which is before the
  // items made from it.
  auto* own = new tst::Manager();
  auto next = Built<UI::ToolbarImageItem>(registry.get(), "CommandNextPage", own->manager);
  auto zoom = Built<UI::ToolbarZoom>(registry.get(), "WindowZoom", own->manager);
  auto help = Built<UI::ToolbarImageGroup>(registry.get(), "PanelHelpCaption", own->manager);
  delete own;
  // Each deinitialize still has to unsubscribe from its commands. That works because the items,
  // and the entries in the two menus, hold references that keep the commands alive after their
  // manager.
  next->deinitialize();
  zoom->deinitialize();
  help->deinitialize();
  EXPECT_EQ(next->itemCommand(), nullptr);
}

}  // namespace
