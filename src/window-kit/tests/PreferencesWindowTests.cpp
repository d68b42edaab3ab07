// The preferences window over the real localizer, locale service and
// settings, offscreen: its pop-ups and what choosing stores and runs in
// empty main windows, the language switch, the default application over
// desktop folders of the test's own, pages and saving.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "CommandTestSupport.h"
#include "WindowKitTestSupport.h"
#include "XdgFolders.h"
#include "pk/Foundation.h"
#include "pk/TestDriver.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/settings/settings.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui/CommandManagerMac.h"
#include "ui/LocalizedControls.h"
#include "ui/ModuleKeepers.h"
#include "ui/PreferencesWindow.h"
#include "ui/UiLocale.h"
#include "ui/ViewCommandState.h"

namespace {

// The options and the language this program saves go to a home of its own
// (the settings live under HOME), never the user's; set before main starts
// the library.
const bool kOwnHome = [] {
  // The lambda runs while the program's static objects are being set up, and the last argument of
  // setenv replaces a HOME that is already there.
  const std::string home = wkt::WorkFolder() + "/home";
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  return true;
}();

using UI::PreferencesWindowController;

// decltype(auto) hands on the reference that the dereference gives; plain auto would deduce a
// value, and a setting written to a copy would not reach the shared instance.
decltype(auto) Options() { return (*__TypeSettingOptions::Instance()); }

// The titles of a pop-up's items, separators left out.
std::vector<std::u16string> Titles(pk::PopUpButton* popUp) {
  // Positions in this list are not item indexes, because separators are dropped here but counted
  // by the pop-up: with one between every two items, the third title is at item 4. Use IndexOf to
  // get an index for choosing.
  std::vector<std::u16string> out;
  for (const pk::PopUpMenuItem& item : popUp->Items())
    if (!item.separator) out.push_back(item.title);
  return out;
}

int IndexOf(pk::PopUpButton* popUp, const std::u16string& title) { return popUp->IndexOfItemWithTitle(title); }


// A main window of the store: a real manager of recording commands.
struct FixtureWindow : UI::MainWindowControllerProtocol {
  // The window owns its manager from here to the destructor. getCommandManager only lends the
  // pointer, so nothing may use it after the window is gone.
  FixtureWindow() : manager(UI::CreateCommandManager()) { manager->InitializeWithContext(nullptr); }
  ~FixtureWindow() override { UI::ReleaseCommandManager(&manager); }
  UI::CommandManagerMac* getCommandManager() const override { return manager; }
  bool isDocumentLoaded() const override { return loaded; }
  UI::CommandManagerMac* manager;
  // This flag is the one thing the preferences can tell the two fixture windows apart by; the
  // fixture sets it for one of them.
  bool loaded = false;
};

// An id is simply the window's place in the vector: two windows have the ids 0 and 1, and id 2
// answers null.
struct FixtureStore : UI::MainWindowStoreProtocol {
  size_t windowCount() const override { return windows.size(); }
  std::vector<uint32_t> windowIdStore() const override {
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < windows.size(); ++i) ids.push_back(uint32_t(i));
    return ids;
  }
  UI::MainWindowControllerProtocol* windowControllerById(uint32_t id) const override {
    return id < windows.size() ? windows[id] : nullptr;
  }
  // Borrowed pointers: the fixture owns the windows and must take the store out of use before it
  // destroys them.
  std::vector<UI::MainWindowControllerProtocol*> windows;
};

// The single-page layout is not among the command set's own layouts: a
// recorder stands in for it.
constexpr const char* kRecordedCommand = "CommandSetSingleDocumentView";

// Gives each test two main windows, one empty and one with a document loaded, so that a test can
// see that a choice reaches the empty one and leaves the other alone.
class Preferences : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kOwnHome);
    ASSERT_EQ(std::string(std::getenv("HOME")), wkt::WorkFolder() + "/home");
    // Both changes to the command classes come before the windows are made, since each window's
    // manager is initialized in its constructor and is asked for the recorder just below.
    UI::RegisterCommandClass(cst::RecorderClass(kRecordedCommand), SL::AtomOf(kRecordedCommand), UI::kWindowCommandManager);
    // TearDown does not register this class again, so it stays out for the tests that follow in
    // the same program.
    UI::UnregisterCommandClass(SL::AtomOf("CommandSet3DFlipperDocumentView"));
    empty = std::make_unique<FixtureWindow>();
    showing = std::make_unique<FixtureWindow>();
    showing->loaded = true;
    store.windows = {empty.get(), showing.get()};
    // The action captures the window by value, so each recorder counts under its own window. If
    // the lookup finds no recorder, nothing is counted and the check on the single-page layout
    // fails.
    for (FixtureWindow* w : {empty.get(), showing.get()})
      if (auto* r = dynamic_cast<cst::Recorder*>(w->manager->CommandByClassName(SL::AtomOf(kRecordedCommand))))
        r->action = [this, w](cst::Recorder&) { ++runs[w]; };
    UI::SetMainWindowStore(&store);
  }
  void TearDown() override {
    // The order matters: the controller goes first, while the store and the windows it may reach
    // still exist, then the store, then the windows with their recorders, and last the recorder's
    // class.
    PreferencesWindowController::releaseSharedController();
    UI::SetMainWindowStore(nullptr);
    showing.reset();
    empty.reset();
    UI::UnregisterCommandClass(SL::AtomOf(kRecordedCommand));
  }
  // Looks the text up in the language current at the call, so the same key gives a German caption
  // after a switch to German. A key without a text gives a question mark, which makes a comparison
  // fail instead of throwing.
  static std::u16string Text(const std::string& key) {
    return UI::GetUiLocalizer()->localizingNameForKey(key).value_or(u"?");
  }
  // The command ran in the window without a document alone: its check
  // mark shows there only (the recorder: it ran there only).
  bool RanOnlyInTheEmptyWindow(const char* name) const {
    // Converting to std::string compares the characters, not the addresses. An entry in runs
    // appears with a window's first run, so its presence alone tells that the command ran there.
    if (std::string(name) == kRecordedCommand) return runs.count(empty.get()) && !runs.count(showing.get());
    // The other commands are judged by their check marks. A command that is missing from either
    // window, or is not an on/off command, gives a null pointer and the answer false.
    auto* inEmpty = dynamic_cast<UI::CommandOnOffMac*>(empty->manager->CommandByClassName(SL::AtomOf(name)));
    auto* inShowing = dynamic_cast<UI::CommandOnOffMac*>(showing->manager->CommandByClassName(SL::AtomOf(name)));
    return inEmpty && inShowing && inEmpty->IsOnState() && !inShowing->IsOnState();
  }
  std::unique_ptr<FixtureWindow> empty, showing;
  FixtureStore store;
  // Keyed by window; a window in which the recorder never ran has no entry, rather than an entry
  // of 0.
  std::map<const FixtureWindow*, int> runs;
};

TEST_F(Preferences, LayoutFitAndUnitsPopUpsStoreTheirValuesAndUpdateEmptyWindows) {
  // These are set before the controller is first asked for, because the checks below expect its
  // pop-ups to show them from the start: no layout, fit page and millimetres.
  Options().Layout.ViewState.Value(4);
  Options().Layout.PageView.Value(1);
  Options().Layout.Units.Value(2);
  PreferencesWindowController* prefs = PreferencesWindowController::sharedController();
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(prefs, PreferencesWindowController::sharedController());

  // Without the 3D flip four layouts; a stored 4 selects nothing.
  pk::PopUpButton* layout = prefs->documentViewPopUp();
  EXPECT_EQ(Titles(layout), (std::vector<std::u16string>{Text("ButtonSingleViewCaption"),
                                                         Text("ButtonContinuousViewCaption"),
                                                         Text("ButtonFacingViewCaption"),
                                                         Text("ButtonFacingContinuousViewCaption")}));
  // Four titles and the three separators between them make seven.
  EXPECT_EQ(layout->NumberOfItems(), 7) << "a separator between every two items";
  EXPECT_EQ(layout->IndexOfSelectedItem(), -1);
  EXPECT_EQ(prefs->pageViewPopUp()->TitleOfSelectedItem(), Text("ButtonFitPageViewCaption"));
  EXPECT_EQ(prefs->measurementPopUp()->TitleOfSelectedItem(), Text("MeasurementUnitMillimetersCaption"));

  struct Choice {
    pk::PopUpButton* popUp;
    const char* key;
    int64_t stored;
    const char* command;  // checked in the empty window only; null: not seen
  };
  // The stored number is not the item's place: Continuous is listed before Facing, yet it stores 2
  // and Facing 1. Every row also differs from the value its option held before, so a choice that
  // stored nothing would be noticed.
  const Choice choices[] = {
      {layout, "ButtonFacingViewCaption", 1, "CommandSetFacingDocumentView"},
      {layout, "ButtonContinuousViewCaption", 2, "CommandSetContinuousDocumentView"},
      {layout, "ButtonFacingContinuousViewCaption", 3, "CommandSetFacingContinuousDocumentView"},
      {layout, "ButtonSingleViewCaption", 0, "CommandSetSingleDocumentView"},
      // The fit's check mark goes again with the zoom command run after it.
      {prefs->pageViewPopUp(), "ButtonFitWidthViewCaption", 2, nullptr},
      {prefs->pageViewPopUp(), "ButtonActualSizeViewCaption", 0, nullptr},
      {prefs->measurementPopUp(), "MeasurementUnitCentimetersCaption", 3, nullptr},
      {prefs->measurementPopUp(), "MeasurementUnitPointsCaption", 4, nullptr},
      {prefs->measurementPopUp(), "MeasurementUnitInchesCaption", 1, nullptr},
  };
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.key);
    // Without this, the run recorded for the single-page row would still be there for the fit
    // width row, which expects none.
    runs.clear();
    ASSERT_TRUE(c.popUp->ChooseItemAtIndex(IndexOf(c.popUp, Text(c.key))));
    // The pop-up of the row decides which option is read back.
    const int64_t stored = c.popUp == layout                  ? Options().Layout.ViewState.Value()
                           : c.popUp == prefs->pageViewPopUp() ? Options().Layout.PageView.Value()
                                                               : Options().Layout.Units.Value();
    EXPECT_EQ(stored, c.stored);
    if (c.command) {
      EXPECT_TRUE(RanOnlyInTheEmptyWindow(c.command));
    } else {
      EXPECT_TRUE(runs.empty());
    }
  }

  // A title of no key stores 0.
  for (pk::PopUpButton* popUp : {layout, prefs->measurementPopUp()}) {
    // The choice is matched by its title, not by its place, so a renamed first item is unknown.
    // The units stood at 1 after the last row, so their 0 comes from this choice.
    popUp->ItemAtIndex(0)->title = u"No such title";
    ASSERT_TRUE(popUp->ChooseItemAtIndex(0));
  }
  EXPECT_EQ(Options().Layout.ViewState.Value(), 0);
  EXPECT_EQ(Options().Layout.Units.Value(), 0);
}

TEST_F(Preferences, TheLanguageSwitchesTheInterfaceOnlyWhenItChanges) {
  UI::LocalizationProtocol* localizer = nullptr;
  SP::GetServiceAs<UiLocalizer>("UiLocalizer")->GetObjectiveCObjectHandle(&localizer);
  ASSERT_NE(localizer, nullptr);
  auto root = Settings::UserSettings();
  // The stored locale and the localizer's current language are separate states; both are put to
  // English so that the test does not depend on what ran before.
  root->ValueString(L"locale", L"en");
  localizer->setCurrentLocalization("English");
  PreferencesWindowController* prefs = PreferencesWindowController::sharedController();
  pk::PopUpButton* language = prefs->languagePopUp();
  const std::vector<std::u16string> languages = {u"English", u"Fran\u00e7ais", u"Deutsch",
                                                 u"Espan\u00f5l", u"Italiano", u"\u65e5\u672c\u8a9e"};
  EXPECT_EQ(Titles(language), languages);
  for (const pk::PopUpMenuItem& item : language->Items()) {
    if (!item.separator) {
      EXPECT_NE(item.image.get(), nullptr) << pk::UTF8(item.title);
    }
  }
  EXPECT_EQ(language->TitleOfSelectedItem(), u"English");
  EXPECT_EQ(prefs->GetWindow()->Title(), "General");

  // From here the window that is already open must change its texts in place: title, check boxes,
  // pop-up items and toolbar labels.
  ASSERT_TRUE(language->ChooseItemAtIndex(IndexOf(language, u"Deutsch")));
  EXPECT_EQ(root->ValueString(L"locale"), L"de");
  EXPECT_EQ(localizer->localizedCurrentLocalization(), "Deutsch");
  EXPECT_EQ(prefs->GetWindow()->Title(), "Allgemein");
  EXPECT_EQ(prefs->openInFullScreenAtStartUpCheckBox()->Title(),
            Text("DefaultLayoutPanelCheckBoxOpenInFullScreenAtStartUpCaption"));
  EXPECT_EQ(Titles(prefs->documentViewPopUp()).front(), u"Einzelseite");
  EXPECT_EQ(prefs->GetWindow()->GetToolbar()->Items()[2]->Label(), u"Sprache");

  // The created boxes stay centred on the general page under their longer
  // title, one above the other.
  pk::Button* makeDefault = prefs->makeDefaultToOpenCheckBox();
  pk::Button* updates = prefs->allowAutoUpdatesCheckBox();
  // An equal left edge shows that the two boxes moved together. The y axis points up, so the box
  // at 75 stands above the one at 50.
  EXPECT_EQ(makeDefault->Frame().origin.x, updates->Frame().origin.x);
  EXPECT_EQ(makeDefault->Frame().origin.y, 75);
  EXPECT_EQ(updates->Frame().origin.y, 50);
  // A box centred under a title wider than the page would start left of 0.
  EXPECT_GE(makeDefault->Frame().origin.x, 0);

  // The stored language chosen again stops before anything is switched:
  // an interface left in another language stays so.
  localizer->setCurrentLocalization("Italiano");
  // The setting still holds de, as the line above changed the localizer alone, so this choice
  // counts as no change. The window keeps its German title too, which shows that it is the
  // controller's switch that renews the texts.
  ASSERT_TRUE(language->ChooseItemAtIndex(IndexOf(language, u"Deutsch")));
  EXPECT_EQ(localizer->localizedCurrentLocalization(), "Italiano");
  EXPECT_EQ(prefs->GetWindow()->Title(), "Allgemein");

  // English differs from the stored de, so this time the whole switch runs, whatever language the
  // localizer was left in.
  ASSERT_TRUE(language->ChooseItemAtIndex(IndexOf(language, u"English")));
  EXPECT_EQ(root->ValueString(L"locale"), L"en");
  EXPECT_EQ(localizer->localizedCurrentLocalization(), "English");
  EXPECT_EQ(prefs->GetWindow()->Title(), "General");
  EXPECT_EQ(Titles(prefs->documentViewPopUp()).front(), u"Single Page");
}

TEST_F(Preferences, PagesSwitchFromTheToolbarAndOnlyClosingSavesTheOptions) {
  // Value changes the option in memory and Save writes it to the settings; together they give a
  // known saved value of 1 to compare with later.
  Options().Layout.Units.Value(1);
  Options().Save();
  PreferencesWindowController* prefs = PreferencesWindowController::sharedController();
  pk::Window* window = prefs->GetWindow();
  prefs->showWindow(nullptr);
  // Shown whole, centred across the screen rather than at its corner (the
  // frame's border aside).
  constexpr double kBorderSlack = 4;
  const pk::Rect screen = window->VisibleFrame(), shown = window->Frame();
  // Half of the width left over goes on each side: on a screen 1000 wide, a window 600 wide starts
  // 200 from the screen's left edge.
  EXPECT_NEAR(shown.origin.x, screen.origin.x + (screen.size.width - shown.size.width) / 2, kBorderSlack);
  EXPECT_GE(shown.origin.y, screen.origin.y);
  EXPECT_LE(shown.origin.y + shown.size.height, screen.origin.y + screen.size.height);
  pk::Toolbar* toolbar = window->GetToolbar();
  ASSERT_NE(toolbar, nullptr);
  ASSERT_EQ(toolbar->Items().size(), 3u);
  EXPECT_EQ(toolbar->SelectedItemIdentifier(), toolbar->Items()[0]->ItemIdentifier());
  // The page shows whole below the toolbar (to the pixel the bar's height
  // is rounded to).
  constexpr double kPixelSlack = 1;
  EXPECT_NEAR(window->ContentView()->Frame().size.height, prefs->generalView()->Frame().size.height, kPixelSlack);

  pk::PopUpButton* units = prefs->measurementPopUp();
  ASSERT_TRUE(units->ChooseItemAtIndex(IndexOf(units, Text("MeasurementUnitPointsCaption"))));
  // Reads the settings themselves and not the options object, so it sees only what was saved. A
  // missing value gives -1, which no unit stores.
  auto stored = [] {
    auto layout = Settings::UserSettings()->Node(L"Options")->Node(L"Layout");
    return layout->IsValueExists(L"Units") ? layout->ValueInt(L"Units") : -1;
  };
  EXPECT_EQ(stored(), 1);

  struct Page {
    size_t item;
    pk::View* view;
    const char* title;
  };
  // General is open at the start, so it comes last and every step really changes the page. The
  // titles are English literals, so the interface must be in English here.
  for (const Page& p : {Page{1, prefs->defaultView(), "Defaults"}, Page{2, prefs->languageView(), "Language"},
                        Page{0, prefs->generalView(), "General"}}) {
    SCOPED_TRACE(p.title);
    // Taken anew for every page, as each one may change the window's height.
    const pk::Rect before = window->Frame();
    ASSERT_TRUE(toolbar->Items()[p.item]->PerformAction());
    EXPECT_EQ(window->Title(), p.title);
    // Exactly one subview means that the former page was taken out and not just covered.
    ASSERT_EQ(window->ContentView()->Subviews().size(), 1u);
    EXPECT_EQ(window->ContentView()->Subviews()[0].get(), p.view);
    EXPECT_NEAR(window->ContentView()->Frame().size.height, p.view->Frame().size.height, kPixelSlack);
    // The origin is the bottom edge, so it has to move when the height changes: with the bottom at
    // 100 and a height of 300, a window shrunk to 200 must start at 200 to keep its top at 400.
    EXPECT_DOUBLE_EQ(window->Frame().origin.y + window->Frame().size.height, before.origin.y + before.size.height)
        << "the top edge stays";
    EXPECT_EQ(toolbar->SelectedItemIdentifier(), toolbar->Items()[p.item]->ItemIdentifier());
  }
  EXPECT_EQ(stored(), 1) << "switching pages saves nothing";
  window->PerformClose();
  // 4 is points, chosen above and until now held only in memory.
  EXPECT_EQ(stored(), 4);
  EXPECT_FALSE(window->IsVisible());
  // Opened again, the same controller shows the same window where the
  // user left it.
  window->SetFrameOrigin({shown.origin.x + 10, shown.origin.y + 10});
  UI::PreferencesWindowSharedController()->showWindow(nullptr);
  EXPECT_EQ(UI::PreferencesWindowSharedController(), prefs);
  EXPECT_TRUE(window->IsVisible());
  // The shift by 10 tells a kept position from a window centred again on showing.
  EXPECT_EQ(window->Frame().origin.x, shown.origin.x + 10);
}

class PreferencesDefaultApplication : public Preferences {
 protected:
  void SetUp() override {
    Preferences::SetUp();
    // The folders must be ready before a test asks for the controller, because opening it already
    // records the current default application.
    folders = std::make_unique<wkt::XdgFolders>("wk-prefs-xdg");
    folders->AddApplication("orlo-test-viewer", "Viewer");
    wkt::XdgFolders::Write(folders->config / "mimeapps.list",
                           "[Default Applications]\napplication/pdf=orlo-test-viewer.desktop\n");
    // The options object is shared by all tests of the program, so both values are reset here.
    Options().General.AllowOrloAsDefaultToOpenPDF.Value(false);
    Options().General.PreviousAPPAsDefaultToOpenPDF.Value(L"");
  }
  void TearDown() override {
    // The controller is released while the test's folders still exist; they go only afterwards.
    Preferences::TearDown();
    folders.reset();
  }
  std::unique_ptr<wkt::XdgFolders> folders;
};

TEST_F(PreferencesDefaultApplication, TurningItOffGivesPdfBackToTheRecordedApplicationOrThePreview) {
  PreferencesWindowController* prefs = PreferencesWindowController::sharedController();
  // Opening records the former default.
  EXPECT_EQ(Options().General.PreviousAPPAsDefaultToOpenPDF.Value(), L"orlo-test-viewer");
  pk::Button* box = prefs->makeDefaultToOpenCheckBox();
  EXPECT_EQ(box->State(), pk::kOffState);
  // Opening the preferences only takes note of the default and does not change it.
  EXPECT_EQ(wkt::XdgFolders::XdgDefault("application/pdf"), "orlo-test-viewer.desktop");

  box->PerformClick();
  EXPECT_TRUE(Options().General.AllowOrloAsDefaultToOpenPDF.Value());
  EXPECT_EQ(wkt::XdgFolders::XdgDefault("application/pdf"), "orlopdf.desktop");
  // Turning the box on must keep the record, since it names the application that gets PDF back. It
  // is held without the .desktop ending that the desktop's own answer carries.
  EXPECT_EQ(Options().General.PreviousAPPAsDefaultToOpenPDF.Value(), L"orlo-test-viewer");
  box->PerformClick();
  EXPECT_FALSE(Options().General.AllowOrloAsDefaultToOpenPDF.Value());
  EXPECT_EQ(wkt::XdgFolders::XdgDefault("application/pdf"), "orlo-test-viewer.desktop");

  // Nothing recorded: the platform's own preview takes PDF back, and our
  // line goes.
  box->PerformClick();
  // The steps below mean nothing unless PDF is ours at this point, so a failure stops the test.
  ASSERT_EQ(wkt::XdgFolders::XdgDefault("application/pdf"), "orlopdf.desktop");
  // Cleared only after the box is on, so that turning it off finds no application to go back to.
  Options().General.PreviousAPPAsDefaultToOpenPDF.Value(L"");
  box->PerformClick();
  // Which preview answers depends on the machine, so the test only asks that it is not ours.
  EXPECT_NE(wkt::XdgFolders::XdgDefault("application/pdf"), "orlopdf.desktop");
  EXPECT_EQ(wkt::XdgFolders::Read(folders->config / "mimeapps.list").find("orlopdf.desktop"), std::string::npos);
  // Off while another application is the default changes nothing.
  const std::string before = wkt::XdgFolders::Read(folders->config / "mimeapps.list");
  // Called directly, because the box is already off and a click would turn it on. The file is
  // compared as a whole, so even a rewritten line would show.
  prefs->_changeMakeDefaultOrloToOpenPDF(false);
  EXPECT_EQ(wkt::XdgFolders::Read(folders->config / "mimeapps.list"), before);
}

}  // namespace
