// The real open dialog on an X server of the test's own (Xvfb, openbox):
// xdotool types a path into it and Return makes the run answer OK with it;
// the print dialog taken with Return gives its choices to the print info.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pk/Graphics.h"
#include "pk/Panels.h"
#include "pk/Printing.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "pk/View.h"

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

using namespace pk;

namespace {

class PanelsOnX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No scheduler: the print dialog offers the PDF file only. The file
    // dialog keeps its history in settings of the tests' own.
    setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    std::string tmpl = (std::filesystem::temp_directory_path() / "pk-x11-config-XXXXXX").string();
    config = mkdtemp(tmpl.data());
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    server = new test::XServer();
    if (!server->StartKit()) {
      startError = server->Error();
      delete server;
      server = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
    test::RunTool({"rm", "-rf", config});
  }
  static inline std::string config;
  void SetUp() override {
    ASSERT_NE(server, nullptr) << "no X server: " << startError;
    ASSERT_EQ(test::RunTool({"setxkbmap", "-display", server->Display(), "us"}), 0);
    std::string tmpl = (std::filesystem::temp_directory_path() / "pk-open-x11-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
  }
  void TearDown() override { test::RunTool({"rm", "-rf", dir}); }
  static inline test::XServer* server = nullptr;
  static inline std::string startError;
  std::string dir;
};

TEST_F(PanelsOnX11, APathTypedIntoTheOpenDialogIsChosen) {
  const std::string typed = dir + "/typed.pdf";
  std::ofstream(typed) << "x";
  std::ofstream(dir + "/other.pdf") << "x";
  auto panel = OpenPanel::Create();
  panel->SetTitle("pk-open-x11");
  panel->SetAllowedFileTypes({"pdf"});
  panel->SetDirectory(dir);
  std::thread typist;
  std::atomic<int> typedStatus{-1};
  std::atomic<bool> finished{false};
  const int hook = SavePanel::AddShowHook([&](SavePanel*) {
    typist = std::thread([&] {
      const int found = test::RunTool({"timeout", test::kWindowSearchSeconds, "xdotool", "search", "--sync", "--name", "pk-open-x11", "windowactivate",
                                       "--sync"});
      // The dialog settles (its list filled, the name field focused) first.
      usleep(500000);
      const int wrote = test::RunTool({"xdotool", "type", "--delay", "30", typed});
      usleep(300000);
      typedStatus = found | wrote;
      // A completion list may take a Return before the field does.
      for (int i = 0; i < 5 && !finished; ++i) {
        test::RunTool({"xdotool", "key", "Return"});
        usleep(800000);
      }
    });
  });
  // A dialog that never takes the keys ends the test instead of hanging it.
  constexpr double kGiveUpSeconds = 30;
  ui::Ref<Timer> giveUp = Timer::Schedule(kGiveUpSeconds, false, [&](Timer&) { panel->Cancel(); }, kCommonModes);
  const int code = panel->RunModal();
  finished = true;
  giveUp->Invalidate();
  if (typist.joinable()) typist.join();
  SavePanel::RemoveShowHook(hook);
  EXPECT_EQ(typedStatus, 0);
  EXPECT_EQ(code, kFileHandlingPanelOKButton);
  EXPECT_EQ(panel->Path(), typed);
  ASSERT_EQ(panel->Paths().size(), 1u);
}

// The desktop's print dialog, taken with Return as it opens: its printer
// (a PDF file where there is no printer), paper and copies come back into
// the print info, and the job prints with them.
TEST_F(PanelsOnX11, ThePrintDialogsChoicesComeBackIntoThePrintInfo) {
  class Page : public View {
   public:
    Page() : View({{0, 0}, {100, 100}}) {}
    void DrawRect(const Rect&) override {
      GraphicsContext::Current()->SetFillColor(Color::Black());
      GraphicsContext::Current()->FillRect({{0, 0}, {50, 50}});
    }
  };
  auto view = ui::Ref<Page>::Adopt(new Page());
  auto info = PrintInfo::Create();
  ASSERT_TRUE(info->SetPaperName("A4"));
  info->SetOrientation(PaperOrientation::Landscape);
  info->SetSavePath(dir + "/printed.pdf");
  info->SetCopies(1);
  auto op = PrintOperation::PrintOperationWithView(view.get(), info.get());
  op->GetPrintPanel()->SetOptions(0x2003F);
  std::thread presser;
  std::atomic<bool> finished{false};
  const int hook = PrintPanel::AddShowHook([&](PrintPanel*) {
    presser = std::thread([&] {
      test::RunTool({"timeout", test::kWindowSearchSeconds, "xdotool", "search", "--sync", "--name", "^Print$", "windowactivate", "--sync"});
      usleep(300000);
      if (!finished) test::RunTool({"xdotool", "key", "Return"});
    });
  });
  constexpr double kGiveUpSeconds = 30;
  ui::Ref<Timer> giveUp = Timer::Schedule(
      kGiveUpSeconds, false, [&](Timer&) { op->GetPrintPanel()->Cancel(); }, kCommonModes);
  const bool ok = op->RunOperation();
  finished = true;
  giveUp->Invalidate();
  if (presser.joinable()) presser.join();
  PrintPanel::RemoveShowHook(hook);
  ASSERT_TRUE(ok) << op->Error();
  EXPECT_EQ(info->PrinterName(), "");
  EXPECT_EQ(info->SavePath(), dir + "/printed.pdf");
  EXPECT_EQ(info->PaperName(), "A4");
  EXPECT_EQ(info->Orientation(), PaperOrientation::Landscape);
  EXPECT_DOUBLE_EQ(info->ScalingFactor(), 1);
  std::string out;
  ASSERT_EQ(test::RunTool({"pdfinfo", dir + "/printed.pdf"}, &out), 0);
  EXPECT_NE(out.find("841.89 x 595.28"), std::string::npos) << out;
}

// The desktop's page setup, taken with Return: the paper and orientation
// it showed come back into the shared print info.
TEST_F(PanelsOnX11, ThePageSetupDialogKeepsItsPaperInTheSharedInfo) {
  auto shared = PrintInfo::Create();
  ASSERT_TRUE(shared->SetPaperName("A5"));
  shared->SetOrientation(PaperOrientation::Landscape);
  shared->SetCopies(3);
  PrintInfo::SetSharedPrintInfo(shared.get());
  std::thread presser;
  std::atomic<bool> finished{false};
  const int hook = PrintPanel::AddShowHook([&](PrintPanel*) {
    presser = std::thread([&] {
      test::RunTool({"timeout", test::kWindowSearchSeconds, "xdotool", "search", "--sync", "--name", "^Page Setup$", "windowactivate", "--sync"});
      usleep(300000);
      if (!finished) test::RunTool({"xdotool", "key", "Return"});
    });
  });
  auto layout = PageLayout::Create();
  constexpr double kGiveUpSeconds = 30;
  ui::Ref<Timer> giveUp = Timer::Schedule(
      kGiveUpSeconds, false, [&](Timer&) { if (layout->Panel()) layout->Panel()->Cancel(); }, kCommonModes);
  const int code = layout->RunModalWithPrintInfo();
  finished = true;
  giveUp->Invalidate();
  if (presser.joinable()) presser.join();
  PrintPanel::RemoveShowHook(hook);
  EXPECT_EQ(code, kPrintPanelOK);
  EXPECT_EQ(PrintInfo::SharedPrintInfo()->PaperName(), "A5");
  EXPECT_EQ(PrintInfo::SharedPrintInfo()->Orientation(), PaperOrientation::Landscape);
  EXPECT_EQ(PrintInfo::SharedPrintInfo()->Copies(), 3);
  PrintInfo::SetSharedPrintInfo(nullptr);
}

}  // namespace
