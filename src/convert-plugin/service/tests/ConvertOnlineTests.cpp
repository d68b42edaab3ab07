// The conversion of a chosen file as the application runs it: the real
// conversion command, task, executer and progress manager against the
// loopback conversion server, with the user's answers (the consent box,
// the save panel) given by the test and the open command recording what it
// is asked to open.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ConvertProgress.h"
#include "LogicHostProvider.h"
#include "LoopbackServer.h"
#include "OnlineEnvironment.h"
#include "PDFCreatorPlugin.h"
#include "RunTool.h"
#include "bl/InitService.h"
#include "pk/PanelTestDriver.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "plugin-host/PluginEntry.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "ui-command-base/CommandBase.h"
#include "ui/AppDocuments.h"
#include "ui/BLUIGateway.h"
#include "ui/CommentsListViews.h"
#include "ui/LocalizedControls.h"
#include "ui/ModuleKeepers.h"
#include "ui/UIInvokerObject.h"

// The panels' fonts: fontconfig keeps its configuration to the end. The
// conversions' threads keep libxml2's and OpenSSL's state in thread
// storage, which the leak check scans here.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

using converter::UIOnlineConvertServiceManager;
using Logic = orlo_test::LogicHostProvider;
using orlo_test::LoopbackServer;
using orlo_test::OnlineEnvironment;
namespace fs = std::filesystem;

constexpr size_t kServedSize = 9 + 256 * 40 + 7;  // the server's converted file
constexpr int kLongWaitSteps = 3000;             // of 10 ms: the poll interval is 5 s

using SL::AtomOf;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What the user answers and what the program asked and opened.
struct User {
  int consent = kUIChoiceYes;
  std::vector<std::wstring> boxes;
  std::vector<std::string> opened;
  std::string chosen;  // what the recording chooser answers
  int checks = 0;
  int unaskedPanels = 0;  // panels the test gave no answer for, cancelled
};
User g_user;

class Connected : public UI::CommandBaseMac {
 public:
  using UI::CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    ++g_user.checks;
    ui::Ref<UI::PathString> yes = UI::PathString::Make("1");
    return ui::Ref<ui::Object>(yes.get());
  }
};

class RecordingChooser : public UI::CommandBaseMac {
 public:
  using UI::CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    std::string call = "none";
    if (const auto* list = dynamic_cast<const UI::ExtensionList*>(static_cast<ui::Object*>(param))) {
      call.clear();
      for (const std::string& t : list->Types()) call += (call.empty() ? "" : ",") + t;
    }
    chooserCalls.push_back(call);
    if (g_user.chosen.empty()) return {};
    ui::Ref<UI::PathString> path = UI::PathString::Make(g_user.chosen);
    return ui::Ref<ui::Object>(path.get());
  }
  static inline std::vector<std::string> chooserCalls;
};

// Main thread only, as the application's.
class RecordingOpen : public UI::CommandBaseMac {
 public:
  using UI::CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    EXPECT_TRUE(pk::IsMainThread());
    g_user.opened.push_back(param ? *static_cast<const std::string*>(param) : "(none)");
    return {};
  }
};

ORLO_COMMAND_CLASS(Connected, UI::CommandBaseMac);
ORLO_COMMAND_CLASS(RecordingChooser, UI::CommandBaseMac);
ORLO_COMMAND_CLASS(RecordingOpen, UI::CommandBaseMac);

class ConvertOnline : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pk::test::UseOffscreenPlatform();
    ASSERT_TRUE(Logic::Load()) << dlerror();
    UI::RegisterCommandClass(ConnectedClass(), AtomOf("CommandCheckInternetConection"), UI::kGlobalCommandManager);
    UI::RegisterCommandClass(RecordingChooserClass(), AtomOf("CommandChooseFileToOpen"), UI::kGlobalCommandManager);
    UI::RegisterCommandClass(RecordingOpenClass(), AtomOf("CommandAppOpenDocumentByPath"), UI::kGlobalCommandManager);
    UI::RegisterCommandClass(converter::CommandConvertFileToPDFOnlineClass(), AtomOf("CommandConvertFileToPDFOnline"),
                             UI::kGlobalCommandManager);
    UI::RegisterCommandClass(converter::CommandConvertFromWordToPDFOnlineClass(),
                             AtomOf("CommandConvertFromWordToPDFOnline"), UI::kGlobalCommandManager);
    UI::RegisterCommandClass(converter::CommandConvertFromAnyFileToPDFOnlineClass(),
                             AtomOf("CommandConvertFromAnyFileToPDFOnline"), UI::kGlobalCommandManager);
    ASSERT_NE(UI::GetGlobalCommandManager(), nullptr);
    UI::GetGlobalCommandManager()->InitializeWithContext(nullptr);
    invoker_ = UI::CreateUIInvokerProtocol({});
    UI::SetGlobalInvoker(invoker_);
    // Seen before the answers' own hook: a panel no answer waits for would
    // run for ever.
    pk::SavePanel::AddShowHook([](pk::SavePanel* panel) {
      if (pk::test::PendingPanelAnswers() > 0) return;
      ++g_user.unaskedPanels;
      ui::Ref<pk::SavePanel> hold(panel);
      pk::PostToMainThread([hold] { hold->Cancel(); });
    });
  }
  static void TearDownTestSuite() {
    UI::SetGlobalInvoker(nullptr);
    if (invoker_) invoker_->Release();
    invoker_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(server_.Started());
    folder_ = OnlineEnvironment::Folder() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_);
    OnlineEnvironment::SetDeployment(L"namespace_uri", "urn:orlo-test:services/");
    OnlineEnvironment::SetDeployment(L"convert_email", "convert@example.invalid");
    OnlineEnvironment::SetDeployment(L"ca_file", "");
    Use("standard", "complete-0");
    // Each test meets the consent question anew.
    Settings::UserSettings()->Node(L"OnlineServices")->ValueString(L"ConvertSendAnswers", L"");
    g_user = User();
    RecordingChooser::chooserCalls.clear();
    pk::test::ClearPanelAnswers();
    ASSERT_EQ(Logic::reg("BLInitCreator", "BLInitCreator", "creator-logic.so", "single", 0), 0);
    init_ = SP::GetServiceAs<InitService>("BLInitCreator");
    ASSERT_TRUE(init_);
    init_->Init();
    ASSERT_TRUE(UIOnlineConvertServiceManager::createSharedUIOnlineConvertServiceManager(
        {}, [](const std::wstring& text, int32_t, int32_t buttons) {
          g_user.boxes.push_back(text);
          return buttons == kUIButtonsYesNo ? g_user.consent : kUIChoiceOK;
        }));
  }
  void TearDown() override {
    EXPECT_EQ(g_user.unaskedPanels, 0);
    converter::CancelConversionsAndWait();
    converter::AllowConversionJobs();
    UIOnlineConvertServiceManager::releaseSharedUIOnlineConvertServiceManager();
    if (init_) init_->DeInit();
    init_.reset();
    Logic::unreg("BLInitCreator", "BLInitCreator", "creator-logic.so", "single");
  }

  void Use(const std::string& table, const std::string& script, const std::string& upload = "ok") {
    OnlineEnvironment::SetDeployment(L"convert_service", server_.Url("/convert/" + table + "/" + script));
    OnlineEnvironment::SetDeployment(L"convert_upload", server_.Url("/upload/" + upload));
  }
  fs::path Source(const std::string& name) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << "source of " << name << std::string(500, 'w');
    return path;
  }
  // The save panel's answer: the proposed name in `folder`, or Cancel.
  static void AnswerSave(const fs::path& folder, std::vector<std::string>* proposed = nullptr) {
    pk::test::AnswerFilePanel([folder, proposed](pk::SavePanel* panel) {
      if (proposed) proposed->push_back(panel->NameFieldStringValue());
      if (folder.empty()) return panel->Cancel();
      panel->SetDirectory(folder.string());
      EXPECT_TRUE(panel->Ok()) << panel->Refusal();
    });
  }
  // The Word command's run with `source` chosen; the main thread turns
  // until the conversion's jobs are done.
  void Convert(const fs::path& source) {
    g_user.chosen = source.string();
    UI::GetGlobalCommandManager()->ExecuteCommandByClassName(AtomOf("CommandConvertFromWordToPDFOnline"), nullptr);
    WaitUntil([] { return converter::RunningConversionJobs() == 0; });
  }
  static bool WaitUntil(const std::function<bool()>& done, int steps = kLongWaitSteps) {
    for (int i = 0; i < steps; ++i) {
      pk::test::RunUntilIdle();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  size_t Count(const std::string& needle) {
    size_t n = 0;
    for (const auto& r : server_.Requests())
      if (r.dump().find(needle) != std::string::npos) ++n;
    return n;
  }
  std::string UploadDigest() {
    for (const auto& r : server_.Requests())
      if (r.contains("upload")) return r["upload"]["sendfile"]["sha256"];
    return {};
  }

  static inline UI::UIInvokerProtocol* invoker_ = nullptr;
  LoopbackServer server_{OnlineEnvironment::Folder(), "convert-online"};
  fs::path folder_;
  SODetails::BasicServiceObjectPtr<InitService> init_;
};

TEST_F(ConvertOnline, TheUserAgreesChoosesThePlaceAndTheSavedPdfOpens) {
  const fs::path source = Source("Report.docx");
  const fs::path saved = folder_ / "out";
  fs::create_directories(saved);
  std::vector<std::string> proposed;
  AnswerSave(saved, &proposed);
  Convert(source);

  EXPECT_EQ(proposed, std::vector<std::string>{"Report"});
  EXPECT_EQ(g_user.opened, std::vector<std::string>{(saved / "Report.pdf").string()});
  EXPECT_EQ(Read(saved / "Report.pdf").size(), kServedSize);
  // The question names the server and the file.
  ASSERT_EQ(g_user.boxes.size(), 1u);
  EXPECT_NE(g_user.boxes[0].find(L"http://127.0.0.1:" + std::to_wstring(server_.Port())), std::wstring::npos);
  EXPECT_NE(g_user.boxes[0].find(L"Report.docx"), std::wstring::npos);
  const auto digest = orlo_test::RunTool("sha256sum " + orlo_test::Quote(source.string()));
  EXPECT_EQ(UploadDigest(), digest.output.substr(0, 64));

  // The yes is kept for the server: the next conversion asks nothing.
  g_user.boxes.clear();
  g_user.opened.clear();
  AnswerSave(folder_);
  Convert(Source("Second.doc"));
  EXPECT_TRUE(g_user.boxes.empty());
  EXPECT_EQ(g_user.opened, std::vector<std::string>{(folder_ / "Second.pdf").string()});
}

// Each way of not converting leaves no file and opens nothing.
TEST_F(ConvertOnline, NothingIsSavedOrOpenedWithoutTheUsersYesAndPlace) {
  struct Case {
    const char* what;
    int consent;
    bool answerPanel;
    const char* script;
    size_t uploads;
    size_t boxes;
  };
  const Case cases[] = {
      {"consent refused", kUIChoiceNo, false, "complete-0", 0, 1},
      {"save panel cancelled", kUIChoiceYes, true, "complete-0", 1, 1},
      // The server's failure reaches the user in the manager's box.
      {"server error", kUIChoiceYes, false, "error", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Use("standard", c.script);
    g_user.consent = c.consent;
    if (c.answerPanel) AnswerSave({});
    const size_t before = Count("\"upload\"");
    Convert(Source("Memo.docx"));
    EXPECT_EQ(Count("\"upload\"") - before, c.uploads);
    EXPECT_EQ(g_user.boxes.size(), c.boxes);
    EXPECT_TRUE(g_user.opened.empty());
    EXPECT_EQ(pk::test::PendingPanelAnswers(), 0);
    for (const auto& entry : fs::directory_iterator(folder_))
      EXPECT_NE(entry.path().extension(), ".pdf") << entry.path();
  }
}

// Conversions run at once on the global queue; each saves to the place its
// own panel gave and opens that.
TEST_F(ConvertOnline, TwoConversionsAtOnceSaveToTheirOwnPaths) {
  Use("standard", "complete-1");
  const fs::path first = folder_ / "first", second = folder_ / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  // The panels come one after the other on the main thread, in whichever
  // order; each answer goes by the name proposed.
  for (int i = 0; i < 2; ++i)
    pk::test::AnswerFilePanel([first, second](pk::SavePanel* panel) {
      panel->SetDirectory((panel->NameFieldStringValue() == "Alpha" ? first : second).string());
      EXPECT_TRUE(panel->Ok());
    });
  g_user.chosen = Source("Alpha.docx").string();
  UI::GetGlobalCommandManager()->ExecuteCommandByClassName(AtomOf("CommandConvertFromWordToPDFOnline"), nullptr);
  g_user.chosen = Source("Beta.docx").string();
  UI::GetGlobalCommandManager()->ExecuteCommandByClassName(AtomOf("CommandConvertFromWordToPDFOnline"), nullptr);
  ASSERT_TRUE(WaitUntil([] { return converter::RunningConversionJobs() == 0; }));
  std::vector<std::string> opened = g_user.opened;
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{(first / "Alpha.pdf").string(), (second / "Beta.pdf").string()}));
  EXPECT_EQ(Read(first / "Alpha.pdf").size(), kServedSize);
  EXPECT_EQ(Read(second / "Beta.pdf").size(), kServedSize);
}

// The quit's stop: a conversion waiting for the server is cancelled and
// waited for; it asks nothing more, saves nothing, opens nothing, and no new
// one starts until the stop is lifted.
TEST_F(ConvertOnline, TheStopCancelsARunningConversionAndWaitsForIt) {
  Use("standard", "endless");
  g_user.chosen = Source("Long.docx").string();
  UI::GetGlobalCommandManager()->ExecuteCommandByClassName(AtomOf("CommandConvertFromWordToPDFOnline"), nullptr);
  ASSERT_TRUE(WaitUntil([this] { return Count("ConvertStatus") > 0; }));
  AnswerSave(folder_);
  const auto started = std::chrono::steady_clock::now();
  converter::CancelConversionsAndWait();
  EXPECT_EQ(converter::RunningConversionJobs(), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  pk::test::RunUntilIdle();
  EXPECT_TRUE(g_user.opened.empty());
  EXPECT_EQ(g_user.boxes.size(), 1u);  // the consent only: a cancel is no failure
  EXPECT_FALSE(fs::exists(folder_ / "Long.pdf"));

  const size_t uploads = Count("\"upload\"");
  Convert(Source("After.docx"));
  EXPECT_EQ(Count("\"upload\""), uploads);
  EXPECT_EQ(RecordingChooser::chooserCalls.size(), 2u);
}

// The any-file command's enabled query answers at once and has the
// server asked on the global queue; its types then reach the chooser. A
// server that cannot answer is asked again at the next query.
TEST_F(ConvertOnline, TheAnyFileTypesComeFromTheServerInTheBackground) {
  const uint32_t anyFile = AtomOf("CommandConvertFromAnyFileToPDFOnline");
  UI::CommandMac* command = UI::GetGlobalCommandManager()->CommandByClassName(anyFile);
  ASSERT_NE(command, nullptr);

  Use("no-data", "complete-0");
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(command->IsEnabled());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
  ASSERT_TRUE(WaitUntil([] { return converter::RunningConversionJobs() == 0; }));
  EXPECT_EQ(Count("ConvertExtensionSettings"), 1u);
  UI::GetGlobalCommandManager()->ExecuteCommandByClassName(anyFile, nullptr);
  EXPECT_EQ(RecordingChooser::chooserCalls, std::vector<std::string>{"none"});

  Use("standard", "complete-0");
  EXPECT_TRUE(command->IsEnabled());
  ASSERT_TRUE(WaitUntil([] { return converter::RunningConversionJobs() == 0; }));
  UI::GetGlobalCommandManager()->ExecuteCommandByClassName(anyFile, nullptr);
  ASSERT_EQ(RecordingChooser::chooserCalls.size(), 2u);
  EXPECT_EQ(RecordingChooser::chooserCalls[1], "doc,docx,rtf");
  // Once it has types it asks no more.
  const size_t tables = Count("ConvertExtensionSettings");
  EXPECT_TRUE(command->IsEnabled());
  ASSERT_TRUE(WaitUntil([] { return converter::RunningConversionJobs() == 0; }));
  EXPECT_EQ(Count("ConvertExtensionSettings"), tables);
}

}  // namespace

// The plug-in entry linked into this program is never entered.
std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() { return nullptr; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new OnlineEnvironment("convert-online-tests"));
  return RUN_ALL_TESTS();
}
