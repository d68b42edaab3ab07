// The command managers and the class store, with fixture command classes:
// which manager makes which commands, finish notices, foreign commands,
// failures, the manager of a view, and the store's end at exit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "CommandTestSupport.h"
#include "WindowKitTestSupport.h"
#include "pk/TestDriver.h"
#include "pk/WindowController.h"
#include "support-proxy/atom_of.h"
#include "ui/MainWindowController.h"
#include "ui/ModuleKeepers.h"

namespace {

using cst::Log;
using cst::RecorderClass;

// A window manager initialised without a window: fixture commands need
// none.
struct Manager {
  Manager() : manager(UI::CreateCommandManager()) {}
  ~Manager() { UI::ReleaseCommandManager(&manager); }
  UI::CommandManagerMac* operator->() const { return manager; }
  UI::CommandManagerMac* manager;
};

void Register(const std::string& name, UI::CommandManagerIdType type, bool dominating = false) {
  UI::RegisterCommandClass(RecorderClass(name, dominating), SL::AtomOf(name), type);
}

std::vector<std::string> Finished(const std::string& finished) {
  std::vector<std::string> out;
  for (const auto& line : Log())
    if (line.size() > finished.size() && line.ends_with(":finished " + finished)) out.push_back(line);
  return out;
}

TEST(CommandClassStore, RegistrationTable) {
  // A late class joins only managers initialised after it; a second
  // registration replaces class and kind; withdrawing leaves made
  // instances alone.
  Manager before;
  before->InitializeWithContext(nullptr);
  Register("FixtureLate", UI::kWindowCommandManager);
  Manager after;
  after->InitializeWithContext(nullptr);
  struct Row {
    const char* what;
    UI::CommandManagerMac* manager;
    const char* name;
    bool present;
  };
  const Row rows[] = {
      {"initialised before", before.manager, "FixtureLate", false},
      {"initialised after", after.manager, "FixtureLate", true},
      {"a built-in class", after.manager, "CommandZoomInDocument", true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(r.manager->CommandByClassName(SL::AtomOf(r.name)) != nullptr, r.present) << r.what;

  // Replaced by a global class under the same atom.
  UI::RegisterCommandClass(RecorderClass("FixtureLateReplacement"), SL::AtomOf("FixtureLate"), UI::kGlobalCommandManager);
  EXPECT_TRUE(UI::IsCommandClassRegistred(SL::AtomOf("FixtureLate")));
  Manager third;
  third->InitializeWithContext(nullptr);
  EXPECT_EQ(third->CommandByClassName(SL::AtomOf("FixtureLate")), nullptr) << "now a global class";

  UI::UnregisterCommandClass(SL::AtomOf("FixtureLate"));
  EXPECT_FALSE(UI::IsCommandClassRegistred(SL::AtomOf("FixtureLate")));
  EXPECT_NE(after->CommandByClassName(SL::AtomOf("FixtureLate")), nullptr) << "made instances stay";

  // Names no one registered, the empty name and the all-ones atom.
  for (uint32_t atom : {SL::AtomOf("FixtureNobody"), SL::AtomOf(""), UI::kNoCommandAtom}) {
    EXPECT_FALSE(UI::IsCommandClassRegistred(atom));
    EXPECT_EQ(after->CommandByClassName(atom), nullptr);
    EXPECT_FALSE(after->ExecuteCommandByClassName(atom, nullptr));
    EXPECT_FALSE(after->AddObserver(cst::Observer::Make(false).get(), atom));
  }
  UI::RegisterCommandClass(RecorderClass("FixtureAllOnes"), UI::kNoCommandAtom, UI::kWindowCommandManager);
  EXPECT_FALSE(UI::IsCommandClassRegistred(UI::kNoCommandAtom));
}

TEST(CommandManager, FinishNoticesGoToEveryCommandOfTheManagerInAtomOrder) {
  Register("FixtureDominating", UI::kWindowCommandManager, true);
  Register("FixtureQuiet", UI::kWindowCommandManager, false);
  Register("FixtureWitness", UI::kWindowCommandManager, false);
  Manager a, b;
  a->InitializeWithContext(nullptr);
  b->InitializeWithContext(nullptr);
  UI::CommandMac* dominating = a->CommandByClassName(SL::AtomOf("FixtureDominating"));
  ASSERT_NE(dominating, nullptr);

  // A non-dominating command tells nobody.
  Log().clear();
  EXPECT_TRUE(a->ExecuteCommandByClassName(SL::AtomOf("FixtureQuiet"), nullptr));
  EXPECT_EQ(Log(), std::vector<std::string>{"FixtureQuiet:run"});

  // A dominating one tells every command of its manager, itself included,
  // in ascending atom order, and none of the other manager.
  Log().clear();
  auto result = a->ExecuteCommand(dominating, nullptr);
  ASSERT_TRUE(result);
  EXPECT_EQ(dynamic_cast<pk::Value*>(result.get())->NumberValue(), 1);
  const auto told = Finished("FixtureDominating");
  size_t commandsOfA = 0;
  std::vector<std::pair<uint32_t, std::string>> expected;
  for (const auto& line : told) {
    const std::string name = line.substr(0, line.find(':'));
    expected.emplace_back(SL::AtomOf(name), line);
    ++commandsOfA;
  }
  // One notice per command of the manager: the built-in ones do not log,
  // so the fixtures' lines alone are counted, in atom order.
  std::vector<std::pair<uint32_t, std::string>> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(expected, sorted);
  EXPECT_EQ(commandsOfA, 3u);
  EXPECT_EQ(Log().front(), "FixtureDominating:run");

  // Another manager's command is not run.
  Log().clear();
  EXPECT_FALSE(b->ExecuteCommand(dominating, nullptr));
  EXPECT_FALSE(b->ExecuteCommand(nullptr, nullptr));
  EXPECT_TRUE(Log().empty());
  for (const char* name : {"FixtureDominating", "FixtureQuiet", "FixtureWitness"})
    UI::UnregisterCommandClass(SL::AtomOf(name));
}

TEST(CommandManager, ACommandsExceptionReachesTheCallerWithoutANotice) {
  Register("FixtureThrows", UI::kWindowCommandManager, true);
  Register("FixtureWatcher", UI::kWindowCommandManager);
  Manager m;
  m->InitializeWithContext(nullptr);
  auto* thrower = dynamic_cast<cst::Recorder*>(m->CommandByClassName(SL::AtomOf("FixtureThrows")));
  ASSERT_NE(thrower, nullptr);
  thrower->action = [](cst::Recorder&) { throw ServiceObjectException(3, L"Bad param", "fixture"); };
  Log().clear();
  try {
    m->ExecuteCommandByClassName(SL::AtomOf("FixtureThrows"), nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 3);
  }
  EXPECT_TRUE(Finished("FixtureThrows").empty());
  UI::UnregisterCommandClass(SL::AtomOf("FixtureThrows"));
  UI::UnregisterCommandClass(SL::AtomOf("FixtureWatcher"));
}

TEST(CommandManager, TheGlobalManagersCommandsGetNoContext) {
  Register("FixtureGlobal", UI::kGlobalCommandManager);
  UI::CommandManagerMac* global = UI::GetGlobalCommandManager();
  ASSERT_NE(global, nullptr);
  global->InitializeWithContext(nullptr);
  auto* command = dynamic_cast<cst::Recorder*>(global->CommandByClassName(SL::AtomOf("FixtureGlobal")));
  ASSERT_NE(command, nullptr);
  EXPECT_TRUE(command->sawContext);
  EXPECT_EQ(command->context, nullptr);
  EXPECT_EQ(command->GetParentCommandManager(), global);
  // Window classes are not the global manager's.
  EXPECT_EQ(global->CommandByClassName(SL::AtomOf("CommandZoomInDocument")), nullptr);
  UI::UnregisterCommandClass(SL::AtomOf("FixtureGlobal"));
}

TEST(CommandManager, ReleaseReleasesInAtomOrderAndLeavesTheReferenceNull) {
  Register("FixtureReleaseA", UI::kWindowCommandManager);
  Register("FixtureReleaseB", UI::kWindowCommandManager);
  UI::CommandManagerMac* m = UI::CreateCommandManager();
  m->InitializeWithContext(nullptr);
  Log().clear();
  UI::ReleaseCommandManager(&m);
  EXPECT_EQ(m, nullptr);
  std::vector<std::string> deinit;
  for (const auto& line : Log())
    if (line.ends_with(":deinitialize")) deinit.push_back(line);
  ASSERT_EQ(deinit.size(), 2u);
  EXPECT_LT(SL::AtomOf(deinit[0].substr(0, deinit[0].find(':'))), SL::AtomOf(deinit[1].substr(0, deinit[1].find(':'))));
  UI::ReleaseCommandManager(&m);
  EXPECT_EQ(m, nullptr);
  UI::ReleaseCommandManager(nullptr);
  UI::UnregisterCommandClass(SL::AtomOf("FixtureReleaseA"));
  UI::UnregisterCommandClass(SL::AtomOf("FixtureReleaseB"));
}

TEST(CommandManagerBadInput, ManyRegistrationsTwoInitialisationsAndRunsInsideNotices) {
  constexpr int kMany = 10000;
  for (int i = 0; i < kMany; ++i)
    UI::RegisterCommandClass(RecorderClass("FixtureMany"), SL::AtomOf("FixtureMany" + std::to_string(i)),
                             UI::kGlobalCommandManager);
  EXPECT_TRUE(UI::IsCommandClassRegistred(SL::AtomOf("FixtureMany9999")));
  for (int i = 0; i < kMany; ++i) UI::UnregisterCommandClass(SL::AtomOf("FixtureMany" + std::to_string(i)));
  EXPECT_FALSE(UI::IsCommandClassRegistred(SL::AtomOf("FixtureMany9999")));

  // Initialised twice: the second set answers, the first is given up with
  // the manager (the leak check sees to it).
  Register("FixtureTwice", UI::kWindowCommandManager, true);
  Manager m;
  m->InitializeWithContext(nullptr);
  UI::CommandMac* first = m->CommandByClassName(SL::AtomOf("FixtureTwice"));
  m->InitializeWithContext(nullptr);
  UI::CommandMac* second = m->CommandByClassName(SL::AtomOf("FixtureTwice"));
  EXPECT_NE(first, second);
  // The first set still belongs to the manager.
  Log().clear();
  EXPECT_TRUE(m->ExecuteCommand(first, nullptr));

  // A command that runs itself again inside its own run and inside its
  // own finish notice, once each.
  auto* twice = dynamic_cast<cst::Recorder*>(second);
  ASSERT_NE(twice, nullptr);
  int runs = 0, notices = 0;
  twice->action = [&](cst::Recorder& self) {
    if (++runs == 1) self.GetParentCommandManager()->ExecuteCommand(&self, nullptr);
  };
  twice->onFinished = [&](cst::Recorder& self) {
    if (++notices == 1) self.GetParentCommandManager()->ExecuteCommand(&self, nullptr);
  };
  Log().clear();
  EXPECT_TRUE(m->ExecuteCommand(second, nullptr));
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(notices, 3);
  twice->action = nullptr;
  twice->onFinished = nullptr;

  // An observer that removes itself while it is told.
  auto observer = cst::Observer::Make(false);
  auto other = cst::Observer::Make(false);
  ASSERT_TRUE(m->AddObserver(observer.get(), SL::AtomOf("FixtureTwice")));
  ASSERT_TRUE(m->AddObserver(other.get(), SL::AtomOf("FixtureTwice")));
  observer->onState = [&] { m->RemoveObserver(observer.get(), SL::AtomOf("FixtureTwice")); };
  second->NotifySubscribersOnStateChange(nullptr);
  second->NotifySubscribersOnStateChange(nullptr);
  EXPECT_EQ(observer->states.size(), 1u);
  EXPECT_EQ(other->states.size(), 2u);
  EXPECT_TRUE(m->RemoveObserver(other.get(), SL::AtomOf("FixtureTwice")));
  UI::UnregisterCommandClass(SL::AtomOf("FixtureTwice"));
}

// A plain window controller, not a main window's.
class PlainController : public pk::WindowController {
 public:
  PlainController() : pk::WindowController() {}
};

TEST(GetCommandManagerForView, OnlyAMainWindowsViewHasAManager) {
  EXPECT_EQ(UI::GetCommandManagerForView(nullptr), nullptr);
  auto loose = ui::Ref<pk::View>::Adopt(new pk::View(pk::Rect{{0, 0}, {10, 10}}));
  EXPECT_EQ(UI::GetCommandManagerForView(loose.get()), nullptr) << "no window";
  auto window = pk::Window::Create({{0, 0}, {100, 100}});
  window->ContentView()->AddSubview(loose.get());
  EXPECT_EQ(UI::GetCommandManagerForView(loose.get()), nullptr) << "no controller";
  auto plain = ui::Ref<PlainController>::Adopt(new PlainController());
  window->SetWindowController(plain.get());
  EXPECT_EQ(UI::GetCommandManagerForView(loose.get()), nullptr) << "not a main window controller";
  window->SetWindowController(nullptr);
  window->Close();

  auto main = UI::MainWindowController::initWithProtocol(nullptr);
  main->initialize();
  ASSERT_NE(main->getCommandManager(), nullptr);
  EXPECT_EQ(UI::GetCommandManagerForView(main->DocumentScrollView()), main->getCommandManager());
  main->deinitialize();
}

// The store is made on first use and gone at exit: a use after that is a
// logic error, not a crash.
TEST(CommandClassStoreDeathTest, AUseAfterExitIsADeadReference) {
  // Run afresh, so that the store is made inside the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kDead = 42, kOther = 43;
  EXPECT_EXIT(
      {
        // Registered before the store exists, so run after it is gone.
        std::atexit([] {
          try {
            UI::IsCommandClassRegistred(SL::AtomOf("CommandZoomInDocument"));
          } catch (const std::logic_error& e) {
            std::_Exit(std::string(e.what()) == "Dead Reference Detected" ? kDead : kOther);
          }
          std::_Exit(kOther);
        });
        UI::IsCommandClassRegistred(SL::AtomOf("CommandZoomInDocument"));
        std::exit(0);
      },
      testing::ExitedWithCode(kDead), "");
}

}  // namespace
