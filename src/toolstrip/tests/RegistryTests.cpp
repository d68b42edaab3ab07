// The registry: its built-in entries, insertion, lookup, what each type
// builds, and descriptions that are missing, odd or many.
#include <gtest/gtest.h>

#include <string>

#include "ToolstripTestSupport.h"
#include "WindowKitTestSupport.h"
#include "pk/WindowController.h"
#include "toolstrip/ToolbarItems.h"
#include "toolstrip/ToolbarRegistry.h"
#include "ui/PasswordSheet.h"

namespace {

using UI::ToolbarItemCreateCtx;
using UI::ToolbarReg;
using UI::ToolbarRegItem;

// Turns a null string into "<null>", because building a std::string from a null pointer is
// undefined. An entry without a tooltip can then be compared as text, and null stays distinct from
// an empty string.
std::string Str(const char* s) { return s ? s : "<null>"; }

// Gets from the protocol pointer to the concrete entry, through which the tests reach
// extendedContext(). The cast adds no reference, and gives null if the object is of another class.
UI::ToolbarRegItem* Entry(UI::ToolbarRegItemProtocol* p) { return dynamic_cast<UI::ToolbarRegItem*>(p); }

// Adopt takes over the reference createItem hands back, so the built object is released when the
// Ref leaves the test. Item types that watch a command are also deinitialized by the test first.
ui::Ref<ui::Object> Build(UI::ToolbarRegItemProtocol* entry, UI::CommandManagerMac* manager) {
  return ui::Ref<ui::Object>::Adopt(entry->createItem(manager));
}

// gtest makes a new fixture for each test, so entries inserted into this registry never reach the
// next one. Members are built from top to bottom and destroyed in reverse: the registry goes
// first, then the manager, then the localizer.
class Registry : public testing::Test {
 protected:
  // Runs once, ahead of the first test and so before any Manager member is built. The command
  // classes are shared by all tests of the suite.
  static void SetUpTestSuite() { tst::RegisterCommands(tst::BuiltInCommandNames()); }
  tst::Localizer localizer;
  tst::Manager window;
  // True asks for the built-in entries; a registry made with false starts empty.
  ui::Ref<ToolbarReg> registry = ToolbarReg::Make(true);
};

TEST_F(Registry, BuiltInEntriesInOrder) {
  // One expected top-level entry. A nullptr string here means the entry must hold a null pointer,
  // not an empty text; both sides go through Str to keep the two apart.
  struct Row {
    int type;
    const char* command;
    const char* identifier;
    const char* title;
    const char* tooltip;
    const char* image;
    // The number of direct sub-entries, checked against subItemCount(); entries that are not
    // groups have 0.
    unsigned long subs;
    bool flag;
  };
  const Row rows[] = {
      {10, nullptr, "PanelDocumentViewCaption", "PanelDocumentViewCaption", "PanelDocumentViewCaption",
       "tb-view-single", 4, true},
      {10, nullptr, "PanelPageViewCaption", "PanelPageViewCaption", "PanelPageViewCaption", "tb-actual-size", 3, true},
      {1, "CommandOpenDocument", "CommandOpenDocument", "MenuFileOpenDocumentCaption", "MainToolbarOpenButtomTooltip",
       "tb-open", 0, true},
      {1, "CommandSaveDocument", "CommandSaveDocument", "MenuFileSaveCaption", "MainToolbarSaveButtomTooltip",
       "tb-save", 0, true},
      {4, "CommandDocumentZoomed", "WindowZoom", "MenuWindowZoomCaption", nullptr, nullptr, 23, true},
      {1, "CommandShowHideAttachmentsSeparatePanel", "CommandShowHideAttachmentsSeparatePanel",
       "ButtonAttachmentsCaption", nullptr, "tb-attachments", 0, true},
      {2, nullptr, "PanelHelpCaption", "PanelHelpCaption", "PanelHelpCaption", "tb-help-main", 4, true},
      {1, "CommandShowHideCommentsListPanel", "CommandShowHideCommentsListPanel", "ToolbarCommentsListCaption",
       nullptr, "tb-comment-list", 0, true},
      {1, "CommandPreviousPage", "CommandPreviousPage", "ButtonPreviousCaption", nullptr, "tb-previous-page", 0, true},
      {1, "CommandNextPage", "CommandNextPage", "ButtonNextCaption", nullptr, "tb-next-page", 0, true},
      {8, "CommandGoToPage", "ButtonGoToPageCaption", "ButtonGoToPageCaption", nullptr, nullptr, 0, false},
      {1, "CommandShowHideRuler", "CommandShowHideRuler", "ToolbarRulerCaption", nullptr, "tb-view-rulers", 0, true},
      {1, "CommandZoomInDocument", "CommandZoomInDocument", "ButtonZoomInCaption", nullptr, "tb-zoom-in", 0, true},
      {1, "CommandZoomOutDocument", "CommandZoomOutDocument", "ButtonZoomOutCaption", nullptr, "tb-zoom-out", 0, true},
      {1, "CommandRotateViewLeft", "CommandRotateViewLeft", "ButtonLeftRotateCaption", nullptr, "tb-rotate-left", 0,
       true},
      {1, "CommandRotateViewRight", "CommandRotateViewRight", "ButtonRightRotateCaption", nullptr, "tb-rotate-right",
       0, true},
  };
  // Asserted rather than expected, since the loop below asks for every index up to the table's
  // size and getItemByIndex throws past the end. A shorter registry would otherwise end in an
  // exception instead of a clear count mismatch.
  ASSERT_EQ(registry->itemCount(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    // Adds the row's identifier to any failure inside the loop, which would otherwise show only
    // the differing values.
    SCOPED_TRACE(rows[i].identifier);
    UI::ToolbarRegItemProtocol* entry = registry->getItemByIndex(i);
    const ToolbarItemCreateCtx* c = entry->getContext();
    EXPECT_EQ(entry->getType(), rows[i].type);
    // A row without a command expects kNoCommandAtom. The null is tested first, so Atom is never
    // given a null name.
    EXPECT_EQ(c->commandClassName, rows[i].command ? cst::Atom(rows[i].command) : UI::kNoCommandAtom);
    EXPECT_EQ(Str(c->identifier), Str(rows[i].identifier));
    EXPECT_EQ(Str(c->localizedTitleKey), Str(rows[i].title));
    EXPECT_EQ(Str(c->localizedTooltipKey), Str(rows[i].tooltip));
    EXPECT_EQ(Str(c->imageName), Str(rows[i].image));
    EXPECT_EQ(c->flag, rows[i].flag);
    EXPECT_EQ(entry->subItemCount(), rows[i].subs);
  }
  // Row 10 is the go-to-page entry. The name of its controller class is read from the extended
  // context, hence the step through Entry to the concrete class.
  EXPECT_EQ(Str(Entry(registry->getItemByIndex(10))->extendedContext()->viewControllerClassName),
            "Go2PageController");
  // With 16 entries the valid indexes are 0 to 15, so index 16 is the first that must throw.
  // Insertion differs: there the count itself is a valid position.
  EXPECT_THROW(registry->getItemByIndex(registry->itemCount()), std::out_of_range);

  // The sub-entries other modules find by title key.
  struct Sub {
    // The first index picks the top-level entry, the second the place inside it: {6, 3} is the
    // last of the help group's four entries. Moving a built-in entry means changing these pairs as
    // well as the rows above.
    size_t group, index;
    const char* command;
    const char* identifier;
    const char* title;
    const char* image;
  };
  const Sub subs[] = {
      {0, 3, "CommandSetFacingContinuousDocumentView", "CommandSetFacingContinuousDocumentView",
       "ButtonFacingContinuousViewCaption", "tb-view-facing-cont"},
      {1, 2, "CommandSetFitWidthPageView", "CommandSetFitWidthPageView", "ButtonFitWidthViewCaption", "tb-fit-width"},
      {6, 0, "CommandSupport", "ButtonSupportCaption", "ButtonSupportCaption", "tb-support"},
      {6, 3, "CommandDisplayAboutBox", "ButtonAboutCaption", "ButtonAboutCaption", "tb-about"},
  };
  for (const Sub& s : subs) {
    SCOPED_TRACE(s.title);
    UI::ToolbarRegItemProtocol* sub = registry->getItemByIndex(s.group)->getSubItemByIndex(s.index);
    EXPECT_EQ(sub->getType(), UI::MenuItem);
    EXPECT_EQ(sub->getContext()->commandClassName, cst::Atom(s.command));
    // The expected texts in this table are never null, so only the entry's side needs Str.
    EXPECT_EQ(Str(sub->getContext()->identifier), s.identifier);
    EXPECT_EQ(Str(sub->getContext()->localizedTitleKey), s.title);
    EXPECT_EQ(Str(sub->getContext()->imageName), s.image);
  }
}

TEST_F(Registry, ZoomGroupHasPresetsSeparatorAndFitEntries) {
  // Index 4 is the WindowZoom row above. Its 23 sub-entries are 20 presets at 0 to 19, a separator
  // at 20 and the two fit entries at 21 and 22.
  UI::ToolbarRegItemProtocol* zoom = registry->getItemByIndex(4);
  const char* const presets[] = {"5 %",   "10 %",  "15 %",  "25 %",   "33 %",   "50 %",   "66 %",
                                 "75 %",  "88 %",  "100 %", "130 %",  "150 %",  "200 %",  "300 %",
                                 "400 %", "800 %", "1600 %", "2400 %", "3200 %", "6400 %"};
  for (size_t i = 0; i < std::size(presets); ++i) {
    const ToolbarItemCreateCtx* c = zoom->getSubItemByIndex(i)->getContext();
    EXPECT_EQ(Str(c->localizedTitleKey), presets[i]);
    // The parameter is an untyped pointer to the same text as the title, and this cast relies on
    // that. All presets share one command class, so the parameter is what tells "50 %" from "75
    // %".
    EXPECT_EQ(Str(static_cast<const char*>(c->parameter)), presets[i]);
    EXPECT_EQ(c->commandClassName, cst::Atom("CommandRangeZoomDocument"));
  }
  EXPECT_EQ(zoom->getSubItemByIndex(20)->getType(), UI::Separator);
  EXPECT_EQ(Str(zoom->getSubItemByIndex(21)->getContext()->identifier), "CommandSetFitPageView");
  EXPECT_EQ(Str(zoom->getSubItemByIndex(22)->getContext()->identifier), "CommandSetFitWidthPageView");
  // The entry with this same identifier in the page view group does carry an image,
  // "tb-fit-width"; the two descriptions are separate and can differ.
  EXPECT_EQ(zoom->getSubItemByIndex(22)->getContext()->imageName, nullptr);

  // Built: the title entry, then 23 entries with the separator in place.
  ui::Ref<ui::Object> built = Build(zoom, window.manager);
  auto* control = dynamic_cast<UI::ToolbarZoom*>(built.get());
  ASSERT_NE(control, nullptr);
  pk::Menu* menu = control->groupMenu();
  // The title entry takes place 0, so sub-entry i lands at i + 1: the separator moves from 20 to
  // 21 and the fit-width entry from 22 to 23, which gives 24 in all.
  ASSERT_EQ(menu->NumberOfItems(), 24);
  EXPECT_TRUE(menu->ItemAtIndex(21)->IsSeparatorItem());
  EXPECT_EQ(menu->ItemAtIndex(1)->Title(), u"5 %") << "a preset shows its own text";
  // Unlike a preset, this title is a key that has to go through the localizer, so it is compared
  // with the localized text.
  EXPECT_EQ(menu->ItemAtIndex(23)->Title(), tst::Text("ButtonFitWidthViewCaption"));
  control->deinitialize();
}

TEST_F(Registry, InsertionPositions) {
  ToolbarItemCreateCtx ctx;
  ctx.identifier = "Extra";
  const unsigned long count = registry->itemCount();
  auto last = ToolbarRegItem::initWithCtx(&ctx, UI::ImageItem);
  // The position equals the count, 16, which is allowed and appends; the entry is then found at
  // index 16.
  registry->insertItem(last.get(), count);
  ASSERT_EQ(registry->itemCount(), count + 1) << "at the count: appended";
  EXPECT_EQ(registry->getItemByIndex(count), last.get());
  auto beyond = ToolbarRegItem::initWithCtx(&ctx, UI::ImageItem);
  // The count is now 17 and the position 18. An insertion past the end is dropped silently,
  // without the exception that getItemByIndex throws for a bad index.
  registry->insertItem(beyond.get(), registry->itemCount() + 1);
  EXPECT_EQ(registry->itemCount(), count + 1) << "past the count: nothing";
  auto first = ToolbarRegItem::initWithCtx(&ctx, UI::ImageItem);
  // Inserting at 0 moves every other entry up by one, so the help group is now at 7 instead of 6.
  // That is why it is looked up by identifier below.
  registry->insertItem(first.get(), 0);
  EXPECT_EQ(registry->getItemByIndex(0), first.get());

  // Sub-entries: the same rule; the help group's "before support" insert.
  UI::ToolbarRegItemProtocol* help = registry->ItemWithIdentifier("PanelHelpCaption");
  auto update = ToolbarRegItem::initWithCtx(&ctx, UI::MenuItem);
  // The group had four entries, so this makes five and pushes the support entry from 0 to 1.
  help->insertSubItem(update.get(), 0);
  EXPECT_EQ(help->getSubItemByIndex(0), update.get());
  EXPECT_EQ(Str(help->getSubItemByIndex(1)->getContext()->localizedTitleKey), "ButtonSupportCaption");
  // Position 6 with five entries present is past the end, so the count stays at 5.
  help->insertSubItem(update.get(), help->subItemCount() + 1);
  EXPECT_EQ(help->subItemCount(), 5u);
  // A plain entry gets its sequence on its first insertion.
  auto plain = ToolbarRegItem::initWithCtx(&ctx, UI::ImageItem);
  // Before any insertion there is no sequence to index and the answer is null. Once one exists, a
  // bad index throws, as the last line of this test shows, so a caller has to be ready for both.
  EXPECT_EQ(plain->getSubItemByIndex(0), nullptr);
  // The same entry is now held by the help group and by this one; inserting it does not take it
  // away from its first parent.
  plain->pushBackSubItem(update.get());
  EXPECT_EQ(plain->subItemCount(), 1u);
  EXPECT_THROW(plain->getSubItemByIndex(1), std::out_of_range);
}

TEST_F(Registry, LookupFindsTheFirstTopLevelEntry) {
  ToolbarItemCreateCtx ctx;
  ctx.identifier = "CommandZoomInDocument";
  ctx.localizedTitleKey = "SecondZoomIn";
  // A second entry with a known identifier is accepted, not refused or merged. The Ref is a
  // temporary that ends with this statement, so the registry has to keep its own reference.
  registry->insertItem(ToolbarRegItem::initWithCtx(&ctx, UI::ImageItem).get(), registry->itemCount());
  EXPECT_EQ(Str(registry->ItemWithIdentifier("CommandZoomInDocument")->getContext()->localizedTitleKey),
            "ButtonZoomInCaption");
  EXPECT_EQ(registry->ItemWithIdentifier("CommandSetFacingDocumentView"), nullptr) << "nested entries are not found";
  EXPECT_EQ(registry->ItemWithIdentifier(""), nullptr);
}

TEST_F(Registry, SeparatorAndNullDescriptions) {
  ToolbarItemCreateCtx ctx;
  ctx.identifier = "Ignored";
  auto separator = ToolbarRegItem::initWithCtx(&ctx, UI::Separator);
  // For a separator the description is left out altogether: the identifier set above does not
  // arrive, and the command stays 0.
  EXPECT_EQ(separator->getContext()->commandClassName, 0u);
  EXPECT_EQ(separator->getContext()->identifier, nullptr);
  ui::Ref<ui::Object> line = Build(separator.get(), window.manager);
  ASSERT_TRUE(dynamic_cast<pk::MenuItem*>(line.get()));
  EXPECT_TRUE(static_cast<pk::MenuItem*>(line.get())->IsSeparatorItem());

  // A null description builds an item with nothing, disabled.
  for (UI::ToolbarItemTypes type : {UI::ImageItem, UI::ImageGroup, UI::Zoom, UI::MixedGroup, UI::CustomButtonView}) {
    // Only the type is known here. The entry still has a context of its own, with null fields, so
    // getContext() can be read without a null check.
    auto bare = ToolbarRegItem::initWithCtx(nullptr, type);
    EXPECT_EQ(bare->getContext()->identifier, nullptr);
    ui::Ref<ui::Object> built = Build(bare.get(), window.manager);
    auto* item = dynamic_cast<UI::ToolbarItemBase*>(built.get());
    ASSERT_NE(item, nullptr) << type;
    EXPECT_EQ(item->ItemIdentifier(), "");
    EXPECT_EQ(item->GetImage(), nullptr);
    // Done on each turn, before the Ref drops the item that was just built.
    item->deinitialize();
  }
  // Menu entries are checked apart from the types above because they build a ToolbarMenuItemBase,
  // a kind of pk::MenuItem, and not a ToolbarItemBase.
  auto bareEntry = ToolbarRegItem::initWithExtendedCtx(nullptr, UI::MenuItem);
  ui::Ref<ui::Object> entry = Build(bareEntry.get(), window.manager);
  ASSERT_TRUE(dynamic_cast<UI::ToolbarMenuItemBase*>(entry.get()));
  EXPECT_FALSE(static_cast<pk::MenuItem*>(entry.get())->IsEnabled());
}

TEST_F(Registry, TypesOutsideTheTableBuildNothing) {
  ToolbarItemCreateCtx ctx;
  ctx.identifier = "Odd";
  for (int type : {12, -1, 1000}) {
    // The cast lets any number through and the entry is made without complaint; the type matters
    // only when createItem is called.
    auto entry = ToolbarRegItem::initWithCtx(&ctx, UI::ToolbarItemTypes(type));
    // Called directly rather than through Build, as the expected result is null and there is no
    // reference to adopt. Code that builds items has to allow for this null.
    EXPECT_EQ(entry->createItem(window.manager), nullptr) << type;
  }
}

TEST_F(Registry, CustomViewTakesTheGoToPageControllersView) {
  UI::ToolbarItemCreateExtendedCtx ctx;
  ctx.commandClassName = cst::Atom("CommandGoToPage");
  ctx.identifier = "GoTo";
  // The controller is chosen by its class name as text, so the description needs no pointer to the
  // class itself.
  ctx.viewControllerClassName = UI::Go2PageController::kClassName;
  auto entry = ToolbarRegItem::initWithExtendedCtx(&ctx, UI::CustomButtonView);
  ui::Ref<ui::Object> built = Build(entry.get(), window.manager);
  auto* item = dynamic_cast<UI::ToolbarItemCustomButtonView*>(built.get());
  ASSERT_NE(item, nullptr);
  // This Ref keeps the controller alive on its own, so that it can still be asked for its command
  // after the item has been deinitialized.
  ui::Ref<UI::Go2PageController> controller(dynamic_cast<UI::Go2PageController*>(item->viewController()));
  ASSERT_TRUE(controller);
  EXPECT_EQ(item->GetView(), controller->GetView());
  EXPECT_EQ(controller->command(), window->CommandByClassName(cst::Atom("CommandGoToPage")));
  // Null is a valid argument here and is answered with false.
  EXPECT_FALSE(item->validateMenuItem(nullptr));
  item->deinitialize();
  EXPECT_EQ(controller->command(), nullptr) << "the controller let go of the command";

  // A class name without a class keeps the plain button.
  ctx.viewControllerClassName = "NoSuchController";
  auto missing = ToolbarRegItem::initWithExtendedCtx(&ctx, UI::CustomButtonView);
  ui::Ref<ui::Object> plain = Build(missing.get(), window.manager);
  EXPECT_NE(dynamic_cast<UI::ToolbarButton*>(static_cast<pk::ToolbarItem*>(plain.get())->GetView()), nullptr);
}

TEST_F(Registry, OddDescriptionsAndManyEntries) {
  // Strings are the entry's own: the caller's buffers may go.
  std::string longId(10000, 'x');
  std::string image = "tb-no-such-image";
  ToolbarItemCreateCtx ctx;
  ctx.commandClassName = cst::Atom("CommandNoSuchClass");
  ctx.identifier = longId.c_str();
  ctx.imageName = image.c_str();
  auto entry = ToolbarRegItem::initWithCtx(&ctx, UI::ImageItem);
  // The new text has the same length, so the string can reuse its buffer. An entry that had kept
  // the caller's pointer would now read 'y' instead of 'x'.
  longId.assign(10000, 'y');
  image = "gone";
  EXPECT_EQ(Str(entry->getContext()->identifier), std::string(10000, 'x'));
  ui::Ref<ui::Object> built = Build(entry.get(), window.manager);
  auto* item = dynamic_cast<UI::ToolbarImageItem*>(built.get());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetImage(), nullptr) << "a missing image gives none";
  // No class is registered under the name in the description, so the item is built without a
  // command and is disabled.
  EXPECT_EQ(item->itemCommand(), nullptr);
  EXPECT_FALSE(item->IsEnabled());
  // There is nothing to assert: the call has to return quietly although the item has no command.
  item->onAction();

  ctx.identifier = "";
  auto empty = ToolbarRegItem::initWithCtx(&ctx, UI::ImageItem);
  registry->insertItem(empty.get(), 0);
  EXPECT_EQ(registry->ItemWithIdentifier("")->getContext(), empty->getContext());

  for (int i = 0; i < 1000; ++i) {
    const std::string id = "Many" + std::to_string(i);
    // The id lives for one turn of the loop, so this pointer is valid only until the entry has
    // been made from it. ctx.imageName still points into image, which has to outlive the loop.
    ctx.identifier = id.c_str();
    registry->insertItem(ToolbarRegItem::initWithCtx(&ctx, UI::ImageItem).get(), registry->itemCount());
  }
  // The last of the thousand is found behind the built-in entries, and with its own text although
  // its id string is long gone.
  EXPECT_EQ(Str(registry->ItemWithIdentifier("Many999")->getContext()->identifier), "Many999");
}

TEST_F(Registry, TheProcessRegistryIsOne) {
  ToolbarReg* one = ToolbarReg::instance();
  EXPECT_EQ(one, ToolbarReg::instance());
  // The tests in this fixture insert only into their own registry, so the shared one still has its
  // 16 built-in entries. An insertion into the shared one would break this count for whatever runs
  // later.
  EXPECT_EQ(one->itemCount(), 16u);
}

}  // namespace
