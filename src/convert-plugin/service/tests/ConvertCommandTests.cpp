// The converting commands over the application's global manager, with
// recording commands in place of the connection check, the file chooser
// and the conversion: what each run asks, shows and hands over.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ConvertProgress.h"
#include "OnlineEnvironment.h"
#include "PDFCreatorPlugin.h"
#include "pk/RunLoop.h"
#include "plugin-host/PluginEntry.h"
#include "support-proxy/atom_of.h"
#include "ui-command-base/CommandBase.h"
#include "ui/AppDocuments.h"
#include "ui/LocalizedControls.h"
#include "ui/ModuleKeepers.h"

namespace {

using converter::UIOnlineConvertServiceManager;

using SL::AtomOf;

// What the recording commands were asked and answer.
struct Script {
  // When false, RecordingCheck answers an empty ref, which the converting commands take as no
  // connection.
  bool connected = true;
  std::string chosen;  // empty: the user chose nothing
  int checks = 0;
  std::vector<std::string> chooserCalls;  // "none" or the types joined by ","
  // Guards converted and convertThreads, which the conversion fills from another thread. The
  // fields above are read without it as soon as Run returns.
  std::mutex lock;
  std::vector<std::string> converted;
  std::vector<std::thread::id> convertThreads;
};
// Commands are registered by class, so a test holds no instance of them; it sets their answers and
// reads their records through this object.
Script g_script;

class RecordingCheck : public UI::CommandBaseMac {
 public:
  using UI::CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    ++g_script.checks;
    if (!g_script.connected) return {};
    ui::Ref<UI::PathString> answer = UI::PathString::Make("1");
    return ui::Ref<ui::Object>(answer.get());
  }
};

class RecordingChooser : public UI::CommandBaseMac {
 public:
  using UI::CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    std::string call = "none";
    // The parameter must be null or point to a ui::Object, since it arrives as void*. Null or
    // another type fails the cast and leaves "none", while an empty list would record "", so the
    // two stay distinct.
    if (const auto* list = dynamic_cast<const UI::ExtensionList*>(static_cast<ui::Object*>(param))) {
      call.clear();
      for (const std::string& t : list->Types()) call += (call.empty() ? "" : ",") + t;
    }
    g_script.chooserCalls.push_back(call);
    if (g_script.chosen.empty()) return {};
    ui::Ref<UI::PathString> path = UI::PathString::Make(g_script.chosen);
    return ui::Ref<ui::Object>(path.get());
  }
};

class RecordingConversion : public UI::CommandBaseMac {
 public:
  using UI::CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    std::lock_guard hold(g_script.lock);
    // The parameter is read as a plain std::string, not a ui::Object as in the chooser. The text
    // is copied during the call, so the record does not depend on the caller's string.
    g_script.converted.push_back(param ? *static_cast<const std::string*>(param) : "(none)");
    g_script.convertThreads.push_back(std::this_thread::get_id());
    return {};
  }
};

ORLO_COMMAND_CLASS(RecordingCheck, UI::CommandBaseMac);
ORLO_COMMAND_CLASS(RecordingChooser, UI::CommandBaseMac);
ORLO_COMMAND_CLASS(RecordingConversion, UI::CommandBaseMac);

std::vector<std::wstring> g_boxes;

class ConvertCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pk::RunLoop::Main();
    // The recording classes take the names under which the converting commands look up their
    // helpers. The atom comes from the spelling, so "Conection" has to stay as it is.
    UI::RegisterCommandClass(RecordingCheckClass(), AtomOf("CommandCheckInternetConection"), UI::kGlobalCommandManager);
    UI::RegisterCommandClass(RecordingChooserClass(), AtomOf("CommandChooseFileToOpen"), UI::kGlobalCommandManager);
    UI::RegisterCommandClass(RecordingConversionClass(), AtomOf("CommandConvertFileToPDFOnline"),
                             UI::kGlobalCommandManager);
    // From here on the real classes under test are registered; they reach the recording ones
    // through the same manager.
    UI::RegisterCommandClass(converter::CommandConvertFromWordToPDFOnlineClass(),
                             AtomOf("CommandConvertFromWordToPDFOnline"), UI::kGlobalCommandManager);
    UI::RegisterCommandClass(converter::CommandConvertFromExcelToPDFOnlineClass(),
                             AtomOf("CommandConvertFromExcelToPDFOnline"), UI::kGlobalCommandManager);
    UI::RegisterCommandClass(converter::CommandConvertFromAnyFileToPDFOnlineClass(),
                             AtomOf("CommandConvertFromAnyFileToPDFOnline"), UI::kGlobalCommandManager);
    ASSERT_NE(UI::GetGlobalCommandManager(), nullptr);
    UI::GetGlobalCommandManager()->InitializeWithContext(nullptr);
  }
  // Tests also call this by hand at the start of each case, so everything a run can change has to
  // be reset here. The lists are cleared without the lock, so no conversion may still be on its
  // way.
  void SetUp() override {
    g_script.connected = true;
    g_script.chosen.clear();
    g_script.checks = 0;
    g_script.chooserCalls.clear();
    g_script.converted.clear();
    g_script.convertThreads.clear();
    g_boxes.clear();
    // Only a non-empty address matters here: the check and the conversion are recorded, so nothing
    // connects to it. An empty one stops a command before the check.
    orlo_test::OnlineEnvironment::SetDeployment(L"convert_service", "https://127.0.0.1:1/convert");
    ASSERT_TRUE(UIOnlineConvertServiceManager::createSharedUIOnlineConvertServiceManager(
        {}, [](const std::wstring& text, int32_t, int32_t) {
          g_boxes.push_back(text);
          return 1;
        }));
  }
  void TearDown() override { UIOnlineConvertServiceManager::releaseSharedUIOnlineConvertServiceManager(); }

  static void Run(const char* name) { UI::GetGlobalCommandManager()->ExecuteCommandByClassName(AtomOf(name), nullptr); }
  // Expected texts come from the localizer the program uses, so the tests hold in whatever
  // language is active. Each UTF-16 unit becomes one wchar_t, which suits texts without surrogate
  // pairs; an unknown key gives an empty string.
  static std::wstring Text(const char* key) {
    const std::u16string t = UI::GetUiLocalizer()->localizingNameForKey(key).value_or(u"");
    return std::wstring(t.begin(), t.end());
  }
  // Polls for at most 500 x 10 ms, about 5 s, and returns silently when time runs out, so the
  // caller has to check the count itself.
  static void WaitForConversions(size_t n) {
    for (int i = 0; i < 500; ++i) {
      {
        // The inner block releases the lock before the sleep; held through it, it would keep the
        // conversion from recording.
        std::lock_guard hold(g_script.lock);
        if (g_script.converted.size() >= n) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

TEST_F(ConvertCommand, TheChooserGetsTheCommandsTypesAndTheChoiceGoesToTheConversionOffTheMainThread) {
  const struct {
    const char* command;
    const char* types;
  } cases[] = {{"CommandConvertFromWordToPDFOnline", "doc,docx,rtf"},
               {"CommandConvertFromExcelToPDFOnline", "xls,xlsx"},
               {"CommandConvertFromAnyFileToPDFOnline", "none"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    SetUp();
    // All three commands get the same .docx, the Excel one too: the chosen path is handed on
    // without a look at its extension.
    g_script.chosen = "/tmp/in/Report.docx";
    Run(c.command);
    EXPECT_EQ(g_script.checks, 1);
    EXPECT_EQ(g_script.chooserCalls, std::vector<std::string>{c.types});
    // Run returns before the conversion has necessarily started, so its record has to be awaited.
    // The wait comes before the lock because it takes the same non-recursive mutex.
    WaitForConversions(1);
    std::lock_guard hold(g_script.lock);
    EXPECT_EQ(g_script.converted, std::vector<std::string>{"/tmp/in/Report.docx"});
    ASSERT_EQ(g_script.convertThreads.size(), 1u);
    EXPECT_NE(g_script.convertThreads[0], std::this_thread::get_id());
    EXPECT_TRUE(g_boxes.empty());
  }
}

// Each refusal says why (or nothing) and goes no further.
TEST_F(ConvertCommand, ARunStopsBeforeTheChooserOrTheConversion) {
  struct Case {
    const char* what;
    const char* address;
    bool connected;
    bool withManager;
    int checks;
    size_t chooserCalls;
    std::vector<std::wstring> boxes;
  };
  // The counts show how far a run gets. Without an address even the check is skipped (0, 0);
  // without a connection the check ran but not the chooser (1, 0); with nothing chosen both ran
  // (1, 1) and no box appears.
  const std::vector<Case> cases = {
      {"no server address", "", true, true, 0, 0, {Text("OnlineServiceNotConfiguredMessage")}},
      {"no connection", "https://127.0.0.1:1/convert", false, true, 1, 0,
       {Text("InternetConnectionIsUnavailableMessage")}},
      {"no connection, no manager", "https://127.0.0.1:1/convert", false, false, 1, 0, {}},
      {"nothing chosen", "https://127.0.0.1:1/convert", true, true, 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Has to follow SetUp, which writes a usable address and sets connected to true.
    orlo_test::OnlineEnvironment::SetDeployment(L"convert_service", c.address);
    g_script.connected = c.connected;
    // Without the manager the lost connection still stops the run, but there is no box to say so.
    if (!c.withManager) UIOnlineConvertServiceManager::releaseSharedUIOnlineConvertServiceManager();
    Run("CommandConvertFromExcelToPDFOnline");
    EXPECT_EQ(g_script.checks, c.checks);
    EXPECT_EQ(g_script.chooserCalls.size(), c.chooserCalls);
    EXPECT_EQ(g_boxes, c.boxes);
    // A conversion would start on another thread, so its absence shows only after a pause; 50 ms
    // gives one started by mistake time to be recorded.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard hold(g_script.lock);
    EXPECT_TRUE(g_script.converted.empty());
    // In the case without a manager this is the second release, and TearDown adds another, so
    // releasing has to be harmless when none is left.
    UIOnlineConvertServiceManager::releaseSharedUIOnlineConvertServiceManager();
  }
}

}  // namespace

// The plug-in entry linked into this program is never entered.
std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() { return nullptr; }

// GoogleTest takes ownership of the environment and sets it up before the first suite, so the
// deployment values can be written by the time SetUp runs.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new orlo_test::OnlineEnvironment("convert-command-tests"));
  return RUN_ALL_TESTS();
}
