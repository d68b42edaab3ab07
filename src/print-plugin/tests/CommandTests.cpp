// The print command on main windows with real documents: which documents it
// prints, its printer's life, the draw flags, and runs through the print
// panel as a sheet whose choices carry over to the next run.
#include <gtest/gtest.h>

#include <filesystem>

#include "OrloTest.h"
#include "PrintTestSupport.h"
#include "WindowKitTestSupport.h"
#include "pk/PanelTestDriver.h"
#include "pk/Printing.h"
#include "pk/TestDriver.h"
#include "print-plugin/Printing.h"
#include "support-proxy/atom_of.h"

// Qt's font database keeps fontconfig's patterns, and the printing system
// its globals, until the program ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // LeakSanitizer finds this hook by its exact name, hence the C linkage and default visibility;
  // it takes one pattern per line.
  return "leak:libfontconfig.so\nleak:libcups.so\n";
}

namespace {

// Rounds of the loop a run may take (each waits for work a little).
constexpr int kLongestWait = 20000;

// The command class is registered once for the whole suite, while the shared print info and the
// queued panel answers are put back after each test, because the tests change both.
class PrintCommand : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Done before a test makes its window, so that Command can look the class up by this same atom
    // in the window's manager.
    UI::RegisterCommandClass(CommandPrintDocumentClass(), SL::AtomOf("CommandPrintDocument"),
                             UI::kWindowCommandManager);
  }
  static void TearDownTestSuite() { UI::UnregisterCommandClass(SL::AtomOf("CommandPrintDocument")); }
  void SetUp() override {
    // Kept as a copy: the runs below write a save path and a paper name straight into the shared
    // object, so a plain reference would change along with it.
    shared = pk::PrintInfo::SharedPrintInfo()->Copy();
    // No printers: the panel offers the file only.
    setenv("CUPS_SERVER", (wkt::WorkFolder() + "/no-cups.sock").c_str(), 1);
  }
  void TearDown() override {
    pk::PrintInfo::SetSharedPrintInfo(shared.get());
    // Drops an answer that no panel used, which would otherwise answer a panel of a later test.
    pk::test::ClearPanelAnswers();
  }
  CommandPrintDocument* Command(const ppt::Window& w) const {
    // Null when the manager has no such command or the object is of another class, so callers that
    // may meet this check the result.
    return dynamic_cast<CommandPrintDocument*>(w.Manager()->CommandByClassName(SL::AtomOf("CommandPrintDocument")));
  }
  ui::Ref<pk::PrintInfo> shared;
};

TEST_F(PrintCommand, WwfInAnyCaseIsRefusedAndOtherDocumentsArePrintable) {
  const std::string pdf = ppt::WritePages("doc.pdf", ppt::MixedPages());
  struct Case {
    const char* name;
    bool allowed;
  };
  // Only the last extension counts, in any case: copy.wwf.pdf ends in .pdf and is allowed.
  for (const Case c : {Case{"copy.WWF", false}, Case{"copy.wwf", false}, Case{"copy.Wwf", false},
                       Case{"copy.pdf", true}, Case{"copy.wwf.pdf", true}}) {
    SCOPED_TRACE(c.name);
    const std::string path = wkt::WorkFolder() + "/" + c.name;
    // Each case holds the same PDF bytes, so the name alone decides whether printing is allowed.
    std::filesystem::copy_file(pdf, path, std::filesystem::copy_options::overwrite_existing);
    ppt::Window w;
    CommandPrintDocument* command = Command(w);
    ASSERT_NE(command, nullptr);
    EXPECT_FALSE(command->IsEnabled());
    ASSERT_TRUE(w.Open(path));
    EXPECT_EQ(command->IsEnabled(), c.allowed);
    // Printer and context exist exactly while a printable document is open; a refused one gets
    // neither.
    EXPECT_EQ(command->Printer() != nullptr, c.allowed);
    EXPECT_EQ(bool(command->Context()), c.allowed);
    if (c.allowed) {
      EXPECT_EQ(command->Context()->flags.load(), UI::kPrintFlagsInitial);
    }
    w.View()->closeDocumentSync();
    pk::test::RunUntilIdle();
    EXPECT_FALSE(command->IsEnabled());
    EXPECT_EQ(command->Printer(), nullptr);
  }
  // An unsaved document (no reference, no path) may be printed.
  ppt::Window w;
  EXPECT_TRUE(Command(w)->_checkIsPrintAllowedForDocument(nullptr));
  const SODetails::ServiceObjectWeakReference none;
  EXPECT_TRUE(Command(w)->_checkIsPrintAllowedForDocument(&none));
}

TEST_F(PrintCommand, ViewStatesAddTheirDrawFlags) {
  ppt::Window w;
  ASSERT_TRUE(w.Open(ppt::WritePages("flags.pdf", ppt::MixedPages())));
  CommandPrintDocument* command = Command(w);
  // The bits add up and are not replaced: state 0 leaves 1, state 1 makes 1 + 8 = 9, and state 2
  // keeps the 8 and makes 25.
  command->OnViewStateChanged(0);
  EXPECT_EQ(command->Context()->flags.load(), 1u);
  command->OnViewStateChanged(1);
  EXPECT_EQ(command->Context()->flags.load(), 1u + 8u);
  command->OnViewStateChanged(2);
  EXPECT_EQ(command->Context()->flags.load(), 1u + 8u + 16u);
}

// A printer without a context is not made; one made keeps nothing until
// its first run.
TEST_F(PrintCommand, APrinterNeedsAContext) {
  EXPECT_EQ(CreateDocumentPrinter(nullptr), nullptr);
  // Its window callback is an empty function as well, and calling one throws, so the printer has
  // to cope with having none.
  auto context = std::make_shared<UI::DocumentPrinterContext>();
  DocumentPrinter* printer = CreateDocumentPrinter(context);
  ASSERT_NE(printer, nullptr);
  EXPECT_FALSE(printer->Impl()->KeptPrintSettings());
  // No window: nothing runs.
  printer->startPrinting();
  EXPECT_FALSE(printer->Impl()->running);
  ReleaseDocumentPrinter(printer);
  EXPECT_EQ(printer, nullptr);
}

TEST_F(PrintCommand, ARunsChoicesCarryOverWhilePaperAndOrientationFollowTheSharedInfo) {
  if (!ppt::HaveTools()) ORLO_SKIP_OR_FAIL("poppler-utils is missing");
  ppt::Window w;
  ASSERT_TRUE(w.Open(ppt::WritePages("runs.pdf", ppt::MixedPages())));
  CommandPrintDocument* command = Command(w);
  const std::string out = wkt::WorkFolder() + "/runs-out.pdf";
  // A file left from before would end the wait for this run's output at once.
  std::filesystem::remove(out);
  pk::PrintInfo::SharedPrintInfo()->SetSavePath(out);
  pk::PrintInfo::SharedPrintInfo()->SetPaperName("Letter");

  int panels = 0;
  unsigned options = 0;
  int copiesShown = 0;
  ui::Ref<pk::PrintInfo> seen = pk::PrintInfo::Create();
  const int hook = pk::PrintPanel::AddShowHook([&](pk::PrintPanel* panel) {
    ++panels;
    options = panel->Options();
    copiesShown = panel->Choices()->Copies();
    // Copied by value while the panel is being shown, since the answer below changes the panel's
    // own choices: the hook still sees 1 copy although the answer sets 2.
    seen->SetValuesFrom(*panel->Choices());
  });
  // The user takes two copies on A4 across.
  pk::test::AnswerPrintPanel([](pk::PrintPanel* panel) {
    panel->Choices()->SetCopies(2);
    panel->Choices()->SetPaperName("A4");
    panel->Choices()->SetOrientation(pk::PaperOrientation::Landscape);
    panel->Ok();
  });
  command->ExecuteCommandWithParam(nullptr);
  // Chosen again while the sheet is up: nothing more happens.
  command->ExecuteCommandWithParam(nullptr);
  ASSERT_TRUE(pk::test::ProcessUntil([&] { return std::filesystem::exists(out); }, kLongestWait));
  // The file can appear before the run has ended, so its pages are read only once the printer is
  // no longer running.
  ASSERT_TRUE(pk::test::ProcessUntil([&] { return !command->Printer()->Impl()->running; }, kLongestWait));
  pk::test::RunUntilIdle();
  EXPECT_EQ(panels, 1);
  EXPECT_EQ(options, UI::kPrintPanelOptions);
  EXPECT_EQ(copiesShown, 1);
  EXPECT_EQ(seen->LeftMargin(), 0);
  EXPECT_EQ(seen->TopMargin(), 0);
  const ppt::Info printed = ppt::ReadInfo(out);
  // Two copies were chosen, yet the file holds the three pages once; the count of copies is
  // checked on the kept settings below.
  EXPECT_EQ(printed.pages, 3);
  ASSERT_FALSE(printed.sizes.empty());
  // The long side of A4, 297 mm / 25.4 × 72 = 841.89 points, is the width only when the page lies
  // across; upright it would be about 595.
  EXPECT_NEAR(printed.sizes[0].first, 841.89, 1);
  ui::Ref<pk::PrintInfo> kept = command->Printer()->Impl()->KeptPrintSettings();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->Copies(), 2);

  // The next run starts with two copies on the shared Letter, upright.
  std::filesystem::remove(out);
  pk::test::AnswerPrintPanel([](pk::PrintPanel* panel) { panel->Cancel(); });
  command->ExecuteCommandWithParam(nullptr);
  // The printer is also idle when no run has begun, so the panel count is what shows that the
  // second run took place.
  ASSERT_TRUE(pk::test::ProcessUntil([&] { return panels == 2 && !command->Printer()->Impl()->running; },
                                     kLongestWait));
  pk::test::RunUntilIdle();
  // The copies come from the kept settings, while the A4 and landscape of the first run give way
  // to the shared info.
  EXPECT_EQ(copiesShown, 2);
  EXPECT_EQ(seen->PaperName(), "Letter");
  EXPECT_EQ(seen->Orientation(), pk::PaperOrientation::Portrait);
  EXPECT_FALSE(std::filesystem::exists(out));
  pk::PrintPanel::RemoveShowHook(hook);
}

TEST_F(PrintCommand, ClosingTheDocumentDuringARunLeavesACompleteFileOrNone) {
  ppt::Window w;
  ASSERT_TRUE(w.Open(ppt::WritePages("closing.pdf", ppt::MixedPages())));
  CommandPrintDocument* command = Command(w);
  const std::string out = wkt::WorkFolder() + "/closing-out.pdf";
  std::filesystem::remove(out);
  pk::PrintInfo::SharedPrintInfo()->SetSavePath(out);
  bool answered = false;
  pk::test::AnswerPrintPanel([&](pk::PrintPanel* panel) {
    answered = true;
    panel->Ok();
  });
  // Closing the document makes the command let go of its printer; this reference keeps it alive so
  // that its running flag can still be read below.
  ui::Ref<DocumentPrinter> printer(command->Printer());
  command->ExecuteCommandWithParam(nullptr);
  // Closed before the test itself turns the loop, so the run has to finish without its document.
  w.View()->closeDocumentSync();
  EXPECT_EQ(command->Printer(), nullptr);
  ASSERT_TRUE(pk::test::ProcessUntil([&] { return answered && !printer->Impl()->running; }, kLongestWait));
  pk::test::RunUntilIdle();
  // Either outcome is accepted: no file at all, or one that the tool can read and that has pages.
  if (std::filesystem::exists(out) && ppt::HaveTools()) {
    EXPECT_GT(ppt::ReadInfo(out).pages, 0);
  }
}

}  // namespace
