// The update-check plug-in: its Help-menu item and toolbar button over a
// test's own bridge record, and the command's check with its message boxes
// against the loopback update service, the boxes answered by the kit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FakeToolbarRegistry.h"
#include "LoopbackServer.h"
#include "ScratchFolder.h"
#include "UpdateCheck.h"
#include "main-queue/MainQueue.h"
#include "menu-bar/MenuItems.h"
#include "pk/Controls.h"
#include "pk/TextEditing.h"
#include "pk/Menu.h"
#include "pk/Reachability.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"
#include "program-version/ProgramVersion.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/settings.h"
#include "ui/CommandManagerMac.h"
#include "ui/LocalizedControls.h"
#include "ui/ModuleKeepers.h"

// Qt's font database keeps fontconfig's patterns until the program ends;
// LeakSanitizer would report them at exit.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // LeakSanitizer looks this function up by name, hence the C linkage and default visibility, and
  // "used" keeps it although nothing here calls it. The rule covers leaks with that library in
  // their stack; others are still reported.
  return "leak:libfontconfig.so\n";
}

namespace fs = std::filesystem;
using update_check::CheckForUpdateContext;
using update_check::UpdateCheckPlugin;

namespace {

// The question mark and the ampersand are there on purpose of the exact comparison: a link split
// or rewritten on its way to the launcher would no longer match.
constexpr const char* kLink = "https://downloads.example.test/orlo/setup?v=2&lang=en";
constexpr const char* kCaption = "Orlo PDF";

class Environment : public ::testing::Environment {
 public:
  // Runs before the first test. HOME points into the scratch folder, so files kept under it stay
  // out of the real home, and the proxy variables go so that they cannot divert requests meant for
  // the loopback server.
  void SetUp() override {
    folder_ = std::make_unique<orlo_test::ScratchFolder>("update-check");
    ::setenv("HOME", folder_->path().c_str(), 1);
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy"})
      ::unsetenv(v);
    pk::test::UseOffscreenPlatform();
  }
  void TearDown() override { folder_.reset(); }
  static const fs::path& Folder() { return folder_->path(); }

 private:
  // Set between SetUp and TearDown only, so Folder() must not be used from static initializers.
  // The fixture's members may use it, as googletest builds each fixture after the environment is
  // set up.
  static inline std::unique_ptr<orlo_test::ScratchFolder> folder_;
};
// Registered during static initialization, before the tests are run. Googletest takes ownership of
// the object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// ---- Registration over a fake bridge ----

// A localizer whose texts are the English ones of a small table.
class Localizer : public UI::LocalizationProtocol {
 public:
  // Set to false, the Support key has no text, which lets a test reach the branch of _Reg2Menu
  // that gives up before looking at any title.
  bool supportHasText = true;
  std::string fromLanguageToLocalization(const std::string&) const override { return "English"; }
  std::string fromLocalizationToLanguage(const std::string&) const override { return "en"; }
  int32_t getLanguageLocaleID(const std::string&) const override { return 0; }
  void setCurrentLocalization(const std::string&) override {}
  std::optional<std::string> localizedCurrentLocalization() const override { return "English"; }
  std::optional<std::u16string> localizingNameForKey(const std::string& key) const override {
    if (key == "ButtonSupportCaption" && supportHasText) return u"Support";
    return std::nullopt;
  }
  std::u16string localizingNameForKeyOrKey(const std::string& key) const override {
    return localizingNameForKey(key).value_or(std::u16string(key.begin(), key.end()));
  }
  void useLocalizationFile(const std::string&) override {}
  int loadCount() const override { return 1; }
};

// A toolbar entry with sub-entries, which the shared fake lacks.
class GroupItem : public orlo_test::FakeToolbarItem {
 public:
  using FakeToolbarItem::FakeToolbarItem;
  std::vector<ui::Ref<orlo_test::FakeToolbarItem>> subs;
  unsigned long subItemCount() const override { return subs.size(); }
  UI::ToolbarRegItemProtocol* getSubItemByIndex(unsigned long i) const override { return subs.at(i).get(); }
  void insertSubItem(UI::ToolbarRegItemProtocol* item, unsigned long at) override {
    // An item of another type, or a position past the end, is ignored, and a test then sees the
    // missing entry in Keys(). A position equal to the size is valid and appends.
    auto* fake = dynamic_cast<orlo_test::FakeToolbarItem*>(item);
    if (!fake || at > subs.size()) return;
    // Adopt takes over a reference without adding one, so Retain supplies the one the vector will
    // hold. Without it the caller and the vector would both release the same reference.
    fake->Retain();
    subs.insert(subs.begin() + long(at), ui::Ref<orlo_test::FakeToolbarItem>::Adopt(fake));
  }
  void pushBackSubItem(UI::ToolbarRegItemProtocol* item) override { insertSubItem(item, subs.size()); }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    // An entry without a title key, as a separator is, shows as "-", so its position can still be
    // checked.
    for (const auto& s : subs) keys.push_back(s->context.localizedTitleKey ? s->context.localizedTitleKey : "-");
    return keys;
  }
};

// Stands in for the UI in the registration tests. The lambdas in record capture nothing and find
// the object through current, so one Bridge at a time may be alive: a second would take over the
// calls, and its destructor would leave current null for the first.
struct Bridge {
  static inline Bridge* current = nullptr;
  Bridge() {
    current = this;
    record.localizerFacade = &localizer;
    record.registerCommandClass = [](const ui::Class*, unsigned atom, UI::CommandManagerIdType type) {
      current->registered.push_back({atom, type});
    };
    record.menuByAtom = [](uint32_t atom) -> pk::Menu* {
      // Help is null until Menu() has been called, and InitPlugin would then fail with 2, so a
      // test wanting another result has to fill the menu first.
      return atom == SL::AtomOf("ApplicationMenu_Help") ? current->help.get() : nullptr;
    };
    record.menuItemCreator = []() -> ui::Object* { return current->items.get(); };
    record.getToolbarRegistrationProtocol = []() -> ui::Object* { return current->registry.get(); };
    record.createToolbarRegistrationItemProtocol = [](UI::ToolbarItemTypes type,
                                                      const UI::ToolbarItemCreateCtx* ctx) -> ui::Object* {
      return orlo_test::FakeToolbarItem::Create(type, ctx);
    };
  }
  ~Bridge() { current = nullptr; }
  void Menu(const std::vector<std::u16string>& titles) {
    help = pk::Menu::Create(u"Help");
    for (const auto& t : titles) help->AddItemWithTitle(t, {}, u"");
  }
  // A Help group with sub-entries of these title keys ("" for a separator).
  GroupItem* Group(const std::vector<std::string>& keys, const char* groupKey = "PanelHelpCaption") {
    UI::ToolbarItemCreateCtx open;
    open.identifier = "Open";
    open.localizedTitleKey = "MenuFileOpenCaption";
    registry->entries.push_back(
        ui::Ref<orlo_test::FakeToolbarItem>::Adopt(new orlo_test::FakeToolbarItem(UI::ImageItem, open)));
    UI::ToolbarItemCreateCtx c;
    c.localizedTitleKey = groupKey;
    auto group = ui::Ref<GroupItem>::Adopt(new GroupItem(UI::ImageGroup, c));
    for (const auto& k : keys) {
      UI::ToolbarItemCreateCtx s;
      // The contexts take bare character pointers. A std::list does not move its elements as it
      // grows, so the pointers stay valid while more keys are added; short strings in a vector
      // would move with their buffers.
      s.localizedTitleKey = k.empty() ? nullptr : strings.emplace_back(k).c_str();
      group->subs.push_back(ui::Ref<orlo_test::FakeToolbarItem>::Adopt(
          new orlo_test::FakeToolbarItem(k.empty() ? UI::Separator : UI::MenuItem, s)));
    }
    GroupItem* raw = group.get();
    // This makes a second reference for the registry. The local one is released on return, and raw
    // stays valid through this one.
    registry->entries.push_back(ui::Ref<orlo_test::FakeToolbarItem>(raw));
    return raw;
  }
  std::vector<std::string> MenuKeys() const {
    std::vector<std::string> keys;
    for (int i = 0; i < help->NumberOfItems(); ++i) {
      // Items made by the creator are named by their localization key, while those added by Menu()
      // have none and fall back to their title. The expected lists therefore mix "Support" with
      // "ButtonCheckForUpdatesCaption".
      const std::string key = items->localizedKeyOfItem(help->ItemAtIndex(i));
      keys.push_back(key.empty() ? pk::UTF8(help->ItemAtIndex(i)->Title()) : key);
    }
    return keys;
  }

  Localizer localizer;
  std::vector<std::pair<uint32_t, UI::CommandManagerIdType>> registered;
  ui::Ref<pk::Menu> help;
  ui::Ref<UI::MenuItemCreator> items = ui::Ref<UI::MenuItemCreator>::Adopt(new UI::MenuItemCreator());
  ui::Ref<orlo_test::FakeToolbarRegistry> registry =
      ui::Ref<orlo_test::FakeToolbarRegistry>::Adopt(new orlo_test::FakeToolbarRegistry());
  std::list<std::string> strings;
  IUiBridge record;
};

// Each case gives a menu and a group before and after registration. In the second, Support is at 1
// in the menu, so the item lands at 2, the end; in the group Support is at 2, so the button takes
// 2 and Support moves to 3.
TEST(UpdateCheckRegistration, ItemAfterSupportButtonBeforeIt) {
  struct Case {
    std::vector<std::u16string> menu;
    std::vector<std::string> menuAfter;
    std::vector<std::string> group;
    std::vector<std::string> groupAfter;
  } cases[] = {
      {{u"Support", u"User Guide", u"Feedback"},
       {"Support", "ButtonCheckForUpdatesCaption", "User Guide", "Feedback"},
       {"ButtonSupportCaption", "ButtonUserGuideCaption"},
       {"ButtonCheckForUpdatesCaption", "ButtonSupportCaption", "ButtonUserGuideCaption"}},
      // Support last in the menu; after a separator in the group.
      {{u"User Guide", u"Support"},
       {"User Guide", "Support", "ButtonCheckForUpdatesCaption"},
       {"", "ButtonUserGuideCaption", "ButtonSupportCaption"},
       {"-", "ButtonUserGuideCaption", "ButtonCheckForUpdatesCaption", "ButtonSupportCaption"}},
      // No Support button in the group: no failure and no button.
      {{u"Support"}, {"Support", "ButtonCheckForUpdatesCaption"}, {"ButtonAboutCaption"}, {"ButtonAboutCaption"}},
      {{u"Support"}, {"Support", "ButtonCheckForUpdatesCaption"}, {}, {}},
  };
  for (const auto& c : cases) {
    Bridge bridge;
    bridge.Menu(c.menu);
    GroupItem* group = bridge.Group(c.group);
    // Declared after bridge and so destroyed before it, because the plug-in keeps a bare pointer
    // to the record.
    UpdateCheckPlugin plugin(&bridge.record);
    ASSERT_EQ(plugin.InitPlugin(), 0);
    ASSERT_EQ(bridge.registered.size(), 1u);
    EXPECT_EQ(bridge.registered[0].first, SL::AtomOf("CommandCheckUpdates"));
    EXPECT_EQ(bridge.registered[0].second, UI::kGlobalCommandManager);
    EXPECT_EQ(bridge.MenuKeys(), c.menuAfter);
    EXPECT_EQ(group->Keys(), c.groupAfter);
    // Looks at the inserted button alone. The caption key serves as both identifier and title,
    // while tooltip and parameter stay null. In the cases without a Support entry the loop finds
    // no button and checks nothing.
    for (const auto& sub : group->subs) {
      const char* key = sub->context.localizedTitleKey;
      if (!key || std::string(key) != "ButtonCheckForUpdatesCaption") continue;
      EXPECT_EQ(sub->type, UI::MenuItem);
      EXPECT_EQ(sub->context.commandClassName, SL::AtomOf("CommandCheckUpdates"));
      EXPECT_STREQ(sub->context.identifier, "ButtonCheckForUpdatesCaption");
      EXPECT_EQ(sub->context.localizedTooltipKey, nullptr);
      EXPECT_STREQ(sub->context.imageName, "tb-update");
      EXPECT_EQ(sub->context.parameter, nullptr);
      EXPECT_TRUE(sub->context.flag);
    }
    EXPECT_EQ(plugin.DeInitPlugin(), 0);
  }
}

TEST(UpdateCheckRegistration, FailuresAndTheirCodes) {
  {
    // No Support item, or no text for its key: 8, the toolbar untouched.
    for (bool text : {true, false}) {
      Bridge bridge;
      bridge.localizer.supportHasText = text;
      // Without a text the menu holds an item with an empty title as well. Were the missing text
      // treated as an empty string, that item would match and the new one would go in after it.
      bridge.Menu(text ? std::vector<std::u16string>{u"User Guide"} : std::vector<std::u16string>{u"Support", u""});
      GroupItem* group = bridge.Group({"ButtonSupportCaption"});
      UpdateCheckPlugin plugin(&bridge.record);
      EXPECT_EQ(plugin.InitPlugin(), 8) << text;
      // The counts are those from before the call, 1 and 2: a failed search inserts nothing. The
      // group keeps its single entry because InitPlugin stops before the toolbar step.
      EXPECT_EQ(bridge.help->NumberOfItems(), text ? 1 : 2);
      EXPECT_EQ(group->subs.size(), 1u);
    }
  }
  {
    Bridge bridge;
    bridge.Menu({});
    EXPECT_EQ(UpdateCheckPlugin(&bridge.record).InitPlugin(), 8) << "an empty Help menu";
  }
  {
    Bridge bridge;
    bridge.Menu({u"Support"});
    // The group does contain a Support entry, but under another title key. The search goes by the
    // group's own key, so no place is found.
    bridge.Group({"ButtonSupportCaption"}, "PanelViewCaption");
    EXPECT_EQ(UpdateCheckPlugin(&bridge.record).InitPlugin(), 8) << "no Help group";
  }
  {
    Bridge bridge;
    bridge.Menu({u"Support"});
    EXPECT_EQ(UpdateCheckPlugin(&bridge.record).InitPlugin(), 8) << "an empty toolbar";
  }
  // Each entry spoils one part of a working bridge. Number 0 stops in _RegCommands, 1 to 3 and 6
  // in _Reg2Menu, 4 and 5 in _Reg2Toolbar, and all of them give 2.
  const std::vector<std::function<void(IUiBridge&)>> missing = {
      [](IUiBridge& b) { b.registerCommandClass = nullptr; },
      [](IUiBridge& b) { b.menuByAtom = nullptr; },
      [](IUiBridge& b) { b.menuItemCreator = nullptr; },
      [](IUiBridge& b) { b.localizerFacade = nullptr; },
      [](IUiBridge& b) { b.getToolbarRegistrationProtocol = nullptr; },
      [](IUiBridge& b) { b.createToolbarRegistrationItemProtocol = nullptr; },
      [](IUiBridge& b) { b.menuByAtom = [](uint32_t) -> pk::Menu* { return nullptr; }; },
  };
  for (size_t i = 0; i < missing.size(); ++i) {
    Bridge bridge;
    bridge.Menu({u"Support"});
    bridge.Group({"ButtonSupportCaption"});
    missing[i](bridge.record);
    EXPECT_EQ(UpdateCheckPlugin(&bridge.record).InitPlugin(), 2) << i;
  }
  // The null test in _RegCommands comes before the first use of the pointer, so a null record
  // gives the same code as an incomplete one.
  EXPECT_EQ(UpdateCheckPlugin(nullptr).InitPlugin(), 2);
}

// ---- The command's check ----

// The texts of the alerts shown, answered with the given buttons in order.
struct Alerts {
  std::vector<std::string> texts;
  // Has to be called before the code that opens the box, since the answer is given while the box
  // is up. The callback keeps this pointer, so the answers left over must be cleared before the
  // object goes.
  void Answer(const std::string& button) {
    pk::test::AnswerModal(kCaption, [this, button](pk::Window* w) {
      auto* message = dynamic_cast<pk::TextField*>(pk::test::Find(w, "alert-message"));
      // A box without a message field is recorded as "?", so it still counts and fails the
      // comparison instead of going unnoticed.
      texts.push_back(message ? pk::UTF8(message->StringValue()) : "?");
      pk::test::PressButtonTitled(w, button);
    });
  }
};

// Expected texts come from the same localizer the plug-in asks, so the tests do not depend on the
// wording.
std::string English(const char* key) {
  UI::UiLocalizer* localizer = UI::GetUiLocalizer();
  return localizer ? pk::UTF8(localizer->localizingNameForKey(key).value_or(u"")) : "";
}

class CommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Before the global manager makes its commands.
    UI::RegisterCommandClass(update_check::CommandCheckUpdatesClass(), SL::AtomOf("CommandCheckUpdates"),
                             UI::kGlobalCommandManager);
    ASSERT_NE(UI::GetGlobalCommandManager(), nullptr);
    UI::GetGlobalCommandManager()->InitializeWithContext(nullptr);
  }
  void SetUp() override {
    ASSERT_TRUE(server_.Started());
    Deployment(L"namespace_uri", "urn:orlo-test:services/");
    // Fixes the running version, so that a served "2.2" is newer and "2.1" is the same.
    program_version::Replace("2.1");
    // The probe reads online_ at each call, so a test can go offline midway. It captures the
    // fixture, which is why TearDown has to take it away again.
    pk::SetReachabilityProbe([this] { return online_; });
    opened_ = Environment::Folder() / "opened.txt";
    fs::remove(opened_);
    const fs::path launcher = Environment::Folder() / "launcher";
    // The script prints each argument on its own line, so a link split in two would show as two
    // lines. It writes to a temporary name and renames it at the end, so a reader waiting for the
    // file does not find it half written.
    std::ofstream(launcher) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << opened_.string() << ".tmp\"\nmv \""
                            << opened_.string() << ".tmp\" \"" << opened_.string() << "\"\n";
    fs::permissions(launcher, fs::perms::owner_all);
    ::setenv("ORLO_SHELL_LAUNCHER", launcher.c_str(), 1);
  }
  void TearDown() override {
    // Answers not used up hold a pointer to this fixture's alerts_ and could otherwise be taken by
    // a box in the next test.
    pk::test::ClearModalAnswers();
    pk::SetReachabilityProbe(nullptr);
    ::unsetenv("ORLO_SHELL_LAUNCHER");
    program_version::Replace(std::nullopt);
  }
  static void Deployment(const std::wstring& key, const std::string& value) {
    Settings::AppSettings()->Node(L"Deployment")->ValueString(key, conv::a2w(value));
  }
  void Serve(const std::string& version, const std::string& link) {
    Deployment(L"update_service", server_.Url("/update/" + version + "/" + link));
  }
  // Runs the command and then the loop until the check's completion ran.
  void Run(std::optional<CheckForUpdateContext> context, bool asks = true) {
    // Counted before the command runs, because a synchronous check has made its request by the
    // time the call returns.
    const size_t before = server_.Requests().size();
    UI::GetGlobalCommandManager()->ExecuteCommandByClassName(SL::AtomOf("CommandCheckUpdates"),
                                                             context ? &*context : nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The completion comes through the main queue after the answer.
    while (asks && std::chrono::steady_clock::now() < deadline && server_.Requests().size() == before)
      pk::test::RunUntilIdle();
    // At least 50 times 10 ms, half a second, for the completion to come through. With asks false
    // this is the whole wait, and it gives an unwanted box time to appear. A request that does not
    // come within 20 seconds is not reported here; the caller's expectations show it.
    for (int i = 0; i < 50; ++i) {
      pk::test::RunUntilIdle();
      MainQueueRunDue();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::string Opened() {
    // Waits up to about 2 seconds, since the launcher is a process of its own. If the file does
    // not appear, the result is an empty string, which differs from any expected link.
    for (int i = 0; i < 200 && !fs::exists(opened_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(opened_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Googletest makes a new fixture for each test, so the list of requests starts empty every time.
  orlo_test::LoopbackServer server_{Environment::Folder(), "update"};
  bool online_ = true;
  fs::path opened_;
  Alerts alerts_;
};

TEST_F(CommandTest, ANewerVersionIsOfferedAndYesOpensItsLinkExactly) {
  Serve("2.2", "link");
  // No parameter means asynchronous and interactive; {1, 0} is an automatic check, which must
  // still make the offer; {0, 1} runs synchronously, with its completion inside the call.
  for (auto context : {std::optional<CheckForUpdateContext>(), std::optional(CheckForUpdateContext{1, 0}),
                       std::optional(CheckForUpdateContext{0, 1})}) {
    fs::remove(opened_);
    alerts_.texts.clear();
    alerts_.Answer("Yes");
    Run(context);
    EXPECT_EQ(alerts_.texts, std::vector<std::string>{English("NewUpdatesAvalibleCaption")});
    // The newline is the script's. Equality shows that the link arrived as one argument, with
    // nothing added or escaped.
    EXPECT_EQ(Opened(), std::string(kLink) + "\n");
  }
  alerts_.texts.clear();
  fs::remove(opened_);
  alerts_.Answer("No");
  Run(std::nullopt);
  EXPECT_EQ(alerts_.texts.size(), 1u);
  // Time for a launcher started by mistake to write its file, without which the next check could
  // pass too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(opened_));
}

// Each answer is tried twice, once interactively, where one box with the given text is expected,
// and once automatically, where none is. For "fake" and "js" the requested version 2.2 is above
// the running 2.1, yet the user is told that he is up to date and gets no offer.
TEST_F(CommandTest, WhatAnInteractiveCheckTellsAndAnAutomaticOneKeepsQuiet) {
  struct Case {
    const char* version;
    const char* link;
    const char* key;  // the interactive check's text; none for no box
  } cases[] = {
      {"2.1", "link", "CheckForUpdatesMessage"},
      {"2.2", "fault", "CheckForUpdatesFailedMessage"},
      {"2.2", "nodata", "CheckForUpdatesFailedMessage"},
      {"2.2", "fake", "CheckForUpdatesMessage"},
      {"2.2", "js", "CheckForUpdatesMessage"},
      {"2.2", "empty", "CheckForUpdatesFailedMessage"},
  };
  for (const auto& c : cases) {
    Serve(c.version, c.link);
    alerts_.texts.clear();
    alerts_.Answer("OK");
    Run(std::nullopt);
    EXPECT_EQ(alerts_.texts, std::vector<std::string>{English(c.key)}) << c.version << "/" << c.link;
    pk::test::ClearModalAnswers();
    alerts_.texts.clear();
    // An answer is made ready although no box is expected: an unwanted one is then recorded and
    // closed, where it would otherwise wait for a user.
    alerts_.Answer("OK");
    Run(CheckForUpdateContext{1, 0});
    EXPECT_TRUE(alerts_.texts.empty()) << c.version << "/" << c.link;
    pk::test::ClearModalAnswers();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(opened_));
}

TEST_F(CommandTest, NoConnectionOrNoServiceStopsBeforeAnyRequest) {
  Serve("2.2", "link");
  online_ = false;
  alerts_.Answer("OK");
  // With asks false, Run does not wait for a request; expecting one here would use up the whole 20
  // seconds.
  Run(std::nullopt, false);
  EXPECT_EQ(alerts_.texts, std::vector<std::string>{English("InternetConnectionIsUnavailableMessage")});
  pk::test::ClearModalAnswers();
  alerts_.texts.clear();
  alerts_.Answer("OK");
  Run(CheckForUpdateContext{1, 0}, false);
  EXPECT_TRUE(alerts_.texts.empty());
  // Back online, so that the next runs get past the connection command and reach the test of the
  // empty endpoint.
  online_ = true;
  pk::test::ClearModalAnswers();

  Deployment(L"update_service", "");
  alerts_.Answer("OK");
  Run(std::nullopt, false);
  EXPECT_EQ(alerts_.texts, std::vector<std::string>{English("OnlineServiceNotConfiguredMessage")});
  pk::test::ClearModalAnswers();
  alerts_.texts.clear();
  alerts_.Answer("OK");
  Run(CheckForUpdateContext{1, 0}, false);
  EXPECT_TRUE(alerts_.texts.empty());
  // Covers all four runs above, interactive and automatic, since the server belongs to this test
  // alone.
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(CommandTest, DeInitEndsAWaitingCheckAndWithdrawsTheCommand) {
  Bridge bridge;
  bridge.Menu({u"Support"});
  bridge.Group({"ButtonSupportCaption"});
  // The recording lambda is replaced by a real registration; otherwise the last check, that the
  // command is no longer registered, would say nothing about the withdrawal.
  bridge.record.registerCommandClass = [](const ui::Class* cls, unsigned atom, UI::CommandManagerIdType type) {
    UI::RegisterCommandClass(cls, atom, type);
  };
  UpdateCheckPlugin plugin(&bridge.record);
  ASSERT_EQ(plugin.InitPlugin(), 0);
  Serve("2.2", "stall");
  alerts_.Answer("Yes");
  // The null parameter makes the check asynchronous, so the call returns while the answer is
  // outstanding and DeInitPlugin meets a check still running.
  UI::GetGlobalCommandManager()->ExecuteCommandByClassName(SL::AtomOf("CommandCheckUpdates"), nullptr);
  EXPECT_EQ(plugin.DeInitPlugin(), 0);
  // Longer than the server's stall: a completion not dropped would show.
  for (int i = 0; i < 500; ++i) {
    // The loop takes at least 500 times 10 ms, 5 seconds. Both the window events and the main
    // queue are run, so a late completion would get its chance, and the "Yes" prepared above would
    // make it open the link.
    pk::test::RunUntilIdle();
    MainQueueRunDue();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(alerts_.texts.empty());
  EXPECT_FALSE(fs::exists(opened_));
  EXPECT_FALSE(UI::IsCommandClassRegistred(SL::AtomOf("CommandCheckUpdates")));
}

}  // namespace
