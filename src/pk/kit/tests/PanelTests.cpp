// Open and save panels through the test driver's answers (the desktop's
// file dialog shows on Qt's offscreen platform), the document controller's
// open panel, and the about panel with its RTF credits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pk/Alert.h"
#include "pk/Controls.h"
#include "pk/PanelTestDriver.h"
#include "pk/Panels.h"
#include "pk/TestDriver.h"
#include "pk/TextEditing.h"
#include "pk/Window.h"

// Runs save, open and about panels to their end without a user. A test queues an answer with
// test::AnswerFilePanel, and test::AnswerAlert for a message, then shows the panel; the queued
// function acts on it while it is up. Answers have to be queued before the call that needs them,
// because a modal run returns only once something ends it. The fixture gives each test a fresh
// folder of small files, and its teardown fails a test that left an answer unused. The Rtf tests
// use neither: they feed strings to ReadRtf and compare the text and styles of the runs.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // LeakSanitizer looks this function up by name; each line is one pattern, and a leak whose stack
  // passes through a matching library is not reported.
  return "leak:libfontconfig.so\n";
}

using namespace pk;

namespace {

class Panels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The file dialog keeps its history in the settings: the tests' own.
    std::string tmpl = (std::filesystem::temp_directory_path() / "pk-panels-config-XXXXXX").string();
    // mkdtemp replaces the X's inside tmpl's own buffer and returns a pointer to it, so the buffer
    // must be writable, and config copies the name before tmpl goes out of scope.
    config = mkdtemp(tmpl.data());
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  static void TearDownTestSuite() { test::RunTool({"rm", "-rf", config}); }
  static inline std::string config;
  void SetUp() override {
    test::UseOffscreenPlatform();
    std::string tmpl = (std::filesystem::temp_directory_path() / "pk-panels-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    // Each name serves a case: B.PDF tests that letter case is ignored, c.txt has a type that is
    // not allowed, and old.pdf is there to be replaced. They hold a single "x", so acceptance
    // cannot depend on real PDF content.
    for (const char* name : {"a.pdf", "B.PDF", "c.txt", "old.pdf"}) std::ofstream(dir + "/" + name) << "x";
    mkdir((dir + "/sub").c_str(), 0700);
  }
  void TearDown() override {
    // The counts are read before the clearing below. A leftover answer means that an expected
    // panel or message never came up, and if it stayed queued it could answer the next test's
    // panel.
    EXPECT_EQ(test::PendingPanelAnswers(), 0);
    EXPECT_EQ(test::PendingModalAnswers(), 0);
    test::ClearPanelAnswers();
    test::ClearModalAnswers();
    test::RunTool({"rm", "-rf", dir});
  }
  std::string dir;
};

TEST_F(Panels, SavedNamesGainTheTypesExtensionOnlyWhenTheyLackIt) {
  struct Case {
    const char* typed;
    const char* saved;
  };
  // The extension is compared without regard to case, so "Name.PDF" stays as typed. Another
  // extension is not swapped out: "name.txt" becomes "name.txt.pdf".
  const Case cases[] = {{"name", "name.pdf"}, {"name.pdf", "name.pdf"}, {"Name.PDF", "Name.PDF"},
                        {"name.txt", "name.txt.pdf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto panel = SavePanel::Create();
    panel->SetAllowedFileTypes({"pdf"});
    panel->SetDirectory(dir);
    panel->SetNameFieldStringValue("preset");
    test::AnswerFilePanel([&](SavePanel* p) {
      EXPECT_TRUE(p->IsVisible());
      EXPECT_EQ(p->NameFieldStringValue(), "preset");
      p->SetNameFieldStringValue(c.typed);
      EXPECT_TRUE(p->Ok());
    });
    // The queued function runs inside this call, so the loop variable and the folder it captured
    // by reference are still alive.
    EXPECT_EQ(panel->RunModal(), kFileHandlingPanelOKButton);
    EXPECT_EQ(panel->Path(), dir + "/" + c.saved);
    EXPECT_FALSE(panel->IsVisible());
  }
}

TEST_F(Panels, CancelAnswersZeroAndNoPath) {
  auto panel = SavePanel::Create();
  panel->SetDirectory(dir);
  test::AnswerFilePanel([](SavePanel* p) {
    p->SetNameFieldStringValue("kept.pdf");
    p->Cancel();
  });
  EXPECT_EQ(panel->RunModal(), kFileHandlingPanelCancelButton);
  // A name was typed before the cancel, so the empty path shows that cancelling discards it.
  EXPECT_EQ(panel->Path(), "");
  auto open = OpenPanel::Create();
  open->SetDirectory(dir);
  // Answers take a SavePanel pointer for open panels too, as OpenPanel derives from it.
  test::AnswerFilePanel([](SavePanel* p) { p->Cancel(); });
  EXPECT_EQ(open->RunModal(), kFileHandlingPanelCancelButton);
  EXPECT_TRUE(open->Paths().empty());
}

// An existing file asks first: Cancel keeps the panel up, Replace saves.
TEST_F(Panels, AnExistingFileAsksBeforeItIsReplaced) {
  auto panel = SavePanel::Create();
  panel->SetAllowedFileTypes({"pdf"});
  panel->SetDirectory(dir);
  test::AnswerFilePanel([&](SavePanel* p) {
    p->SetNameFieldStringValue("old");
    // Queued before Ok(), since Ok() itself asks the question and returns only when it is
    // answered. The typed "old" matches no file, so being asked at all shows that ".pdf" is added
    // before the check for an existing file.
    test::AnswerAlert("already exists", "Cancel");
    EXPECT_FALSE(p->Ok());
    EXPECT_TRUE(p->IsVisible());
    test::AnswerAlert("already exists", "Replace");
    EXPECT_TRUE(p->Ok());
  });
  EXPECT_EQ(panel->RunModal(), kFileHandlingPanelOKButton);
  EXPECT_EQ(panel->Path(), dir + "/old.pdf");
}

TEST_F(Panels, BadNamesAndFoldersAreRefusedWithAMessage) {
  // These cover a path separator, the two special folder names, control characters (tab and 0x7F),
  // only spaces, and nothing at all. The \x7F stands last because a hex escape swallows any hex
  // digits that follow it.
  const char* names[] = {"a/b", "..", ".", "tab\there", "   ", "", "del\x7F"};
  auto panel = SavePanel::Create();
  panel->SetDirectory(dir);
  test::AnswerFilePanel([&](SavePanel* p) {
    for (const char* name : names) {
      SCOPED_TRACE(name);
      p->SetNameFieldStringValue(name);
      test::AnswerAlert("", "OK");
      EXPECT_FALSE(p->Ok());
      EXPECT_FALSE(p->Refusal().empty());
      // The count falls to 0 only if Ok() showed a message that used the answer. A silent refusal
      // would leave it queued for the next name.
      EXPECT_EQ(test::PendingModalAnswers(), 0) << "no message was shown";
    }
    // A folder that is not there, and the name of a folder.
    p->SetDirectory(dir + "/missing");
    p->SetNameFieldStringValue("x.pdf");
    test::AnswerAlert("", "OK");
    EXPECT_FALSE(p->Ok());
    // Back to the good folder, so that the next refusal can only come from "sub" being a folder
    // itself.
    p->SetDirectory(dir);
    p->SetNameFieldStringValue("sub");
    test::AnswerAlert("", "OK");
    EXPECT_FALSE(p->Ok());
    // Every Ok() above was refused and left the panel up, so the run needs this to end.
    p->Cancel();
  });
  EXPECT_EQ(panel->RunModal(), kFileHandlingPanelCancelButton);
}

TEST_F(Panels, AFolderWithoutWritePermissionIsRefused) {
  // Root writes into any folder of its own, but not into /proc.
  const std::string locked = geteuid() == 0 ? std::string("/proc") : dir + "/locked";
  if (geteuid() != 0) {
    // Mode 0500 lets the owner list and enter the folder but not create files in it. Root is not
    // held by these bits, hence the other path for it.
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
  }
  auto panel = SavePanel::Create();
  panel->SetDirectory(dir);
  test::AnswerFilePanel([&](SavePanel* p) {
    // Typed, so that the dialog itself never lists /proc.
    p->SetDirectory(locked);
    p->SetNameFieldStringValue("x.pdf");
    test::AnswerAlert("permission", "OK");
    EXPECT_FALSE(p->Ok());
    p->Cancel();
  });
  EXPECT_EQ(panel->RunModal(), kFileHandlingPanelCancelButton);
}

TEST_F(Panels, TheOpenPanelTakesOnlyWhatItAllows) {
  struct Case {
    std::vector<std::string> chosen;
    bool folders, multiple;
    bool accepted;
    size_t paths;
  };
  // Two files chosen with multiple selection off are not refused: the panel accepts and keeps the
  // first, hence one path. "sub" passes only where folders are allowed, and missing.pdf fails
  // although its extension is allowed.
  const Case cases[] = {
      {{"a.pdf"}, false, false, true, 1},          {{"B.PDF"}, false, false, true, 1},
      {{"c.txt"}, false, false, false, 0},         {{"sub"}, false, false, false, 0},
      {{"sub"}, true, false, true, 1},             {{"a.pdf", "B.PDF"}, false, true, true, 2},
      {{"a.pdf", "B.PDF"}, false, false, true, 1}, {{"missing.pdf"}, false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.front() + (c.multiple ? " multiple" : "") + (c.folders ? " folders" : ""));
    auto panel = OpenPanel::Create();
    panel->SetAllowedFileTypes({"pdf"});
    panel->SetCanChooseDirectories(c.folders);
    // Files and folders are switched as opposites, so each case allows exactly one kind.
    panel->SetCanChooseFiles(!c.folders);
    panel->SetAllowsMultipleSelection(c.multiple);
    panel->SetDirectory(dir);
    test::AnswerFilePanel([&](SavePanel* p) {
      auto* open = dynamic_cast<OpenPanel*>(p);
      // A fatal assertion leaves only the enclosing function, here the lambda, and needs it to
      // return void. The test body itself carries on.
      ASSERT_NE(open, nullptr);
      std::vector<std::string> full;
      for (const std::string& name : c.chosen) full.push_back(dir + "/" + name);
      open->SetChosenPaths(full);
      if (!c.accepted) test::AnswerAlert("", "OK");
      EXPECT_EQ(open->Ok(), c.accepted);
      // A refused Ok() keeps the panel up, so the cancel ends the run and gives the Cancel code
      // expected below.
      if (!c.accepted) open->Cancel();
    });
    EXPECT_EQ(panel->RunModal(), c.accepted ? kFileHandlingPanelOKButton : kFileHandlingPanelCancelButton);
    ASSERT_EQ(panel->Paths().size(), c.paths);
    if (c.paths) {
      EXPECT_EQ(panel->Path(), dir + "/" + c.chosen.front());
    }
  }
}

// A sheet's completion runs once, on the main thread, after the call
// returned; the show hook runs once for each panel shown.
TEST_F(Panels, ASheetCompletesOnceAndTheShowHookRunsOncePerPanel) {
  int shows = 0;
  // The hook holds a reference to the local counter, so it has to be removed before this test
  // returns.
  const int hook = SavePanel::AddShowHook([&](SavePanel*) { ++shows; });
  auto window = Window::Create({{100, 100}, {400, 300}});
  window->MakeKeyAndOrderFront();
  auto panel = SavePanel::Create();
  panel->SetDirectory(dir);
  panel->SetAllowedFileTypes({"pdf"});
  test::AnswerFilePanel([](SavePanel* p) {
    p->SetNameFieldStringValue("sheet");
    EXPECT_TRUE(p->Ok());
    // A second press changes nothing.
    EXPECT_FALSE(p->Ok());
  });
  // The completion writes to these after the Begin call has returned, so they must stay in scope
  // until the wait below has seen it run.
  int calls = 0, code = -1;
  bool onMain = false;
  panel->BeginSheetModalForWindow(window.get(), [&](int c) {
    ++calls;
    code = c;
    onMain = IsMainThread();
  });
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(test::ProcessUntil([&] { return calls > 0; }));
  // Gives a second, unwanted completion the chance to arrive. Without it the count of 1 would be
  // checked too early to prove "once".
  test::RunUntilIdle();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(code, kFileHandlingPanelOKButton);
  EXPECT_TRUE(onMain);
  EXPECT_EQ(panel->Path(), dir + "/sheet.pdf");
  EXPECT_EQ(shows, 1);
  test::AnswerFilePanel([](SavePanel* p) { p->Cancel(); });
  // The temporary panel lives until the end of the full expression, so it outlasts its run. The
  // hook was added through SavePanel, yet it counts this open panel too.
  EXPECT_EQ(OpenPanel::Create()->RunModal(), kFileHandlingPanelCancelButton);
  EXPECT_EQ(shows, 2);
  SavePanel::RemoveShowHook(hook);
  window->Close();
}

TEST_F(Panels, TheDocumentControllersPanelOpensSeveralDocuments) {
  // The types are set on the controller, not on the panel; the answer below checks that the panel
  // it makes has received them.
  DocumentController::Shared().SetDocumentTypes({"pdf"});
  test::AnswerFilePanel([&](SavePanel* p) {
    auto* open = dynamic_cast<OpenPanel*>(p);
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->AllowsMultipleSelection());
    EXPECT_FALSE(open->CanChooseDirectories());
    EXPECT_EQ(open->AllowedFileTypes(), std::vector<std::string>{"pdf"});
    open->SetChosenPaths({dir + "/a.pdf", dir + "/B.PDF"});
    open->Ok();
  });
  int calls = 0;
  std::vector<std::string> got;
  DocumentController::Shared().BeginOpenPanelWithCompletionHandler([&](int code, const std::vector<std::string>& paths) {
    ++calls;
    EXPECT_EQ(code, kFileHandlingPanelOKButton);
    got = paths;
  });
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(test::ProcessUntil([&] { return calls > 0; }));
  // Vector equality also compares order, so the paths must come back as they were chosen.
  EXPECT_EQ(got, (std::vector<std::string>{dir + "/a.pdf", dir + "/B.PDF"}));
}

TEST(Rtf, CreditsKeepTextParagraphsBoldAndItalic) {
  const std::string rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red0\\green0\\blue0;}{\\*\\generator x;}"
      "\\f0\\fs24 Plain {\\b Bold} and {\\i italic\\i0  back}\\par Caf\\'e9 \\u8364? \\{x\\}\\par}";
  const std::vector<RichRun> runs = ReadRtf(rtf);
  EXPECT_EQ(RichText(runs), u"Plain Bold and italic back\nCaf\u00e9 \u20ac {x}");
  bool sawBold = false, sawItalic = false;
  for (const RichRun& r : runs) {
    // The run's text must match exactly, so the flags also stay false if a styled word is split or
    // merged with its neighbours.
    if (r.text == u"Bold") sawBold = r.bold && !r.italic;
    if (r.text == u"italic") sawItalic = r.italic && !r.bold;
  }
  EXPECT_TRUE(sawBold);
  EXPECT_TRUE(sawItalic);
}

TEST(Rtf, MalformedOrHugeInputIsPlainTextOrNothing) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  // Damage costs as little text as possible: surplus closing braces do not stop the reading, a
  // lone final backslash is dropped, and a bad hex escape loses only its \' and keeps "zz". The 5
  // MiB input (5 << 20 = 5,242,880 bytes) gives nothing although shorter plain text is returned
  // whole. The 100,000 nested groups would exhaust the stack of a reader that recursed deeply for
  // each brace.
  const Case cases[] = {
      {"just words", u"just words"},
      {"{\\rtf1 open {\\b never closed", u"open never closed"},
      {"{\\rtf1 a}}}}} b}", u"a b"},
      {"{\\rtf1 trailing \\", u"trailing "},
      {"{\\rtf1 bad \\'zz hex}", u"bad zz hex"},
      {std::string(5u << 20, 'x'), u""},
      {"{\\rtf1 " + std::string(100000, '{') + "deep" + std::string(100000, '}'), u"deep"},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters because a failing case would otherwise print megabytes.
    SCOPED_TRACE(c.bytes.substr(0, 40));
    EXPECT_EQ(RichText(ReadRtf(c.bytes)), c.text);
  }
}

TEST_F(Panels, TheAboutPanelShowsTheVersionAndTheCredits) {
  const std::string credits = dir + "/Credits.rtf";
  std::ofstream(credits) << "{\\rtf1 {\\b Thanks} to everyone.}";
  AboutPanel::Info info = AboutPanel::BundleInfo();
  EXPECT_EQ(info.version, Application::BundleVersion());
  EXPECT_FALSE(info.creditsPath.empty()) << "the staged credits are missing";
  // The bundled credits only had to exist; from here the test's own file is shown.
  info.creditsPath = credits;
  Window* w = AboutPanel::Show(info);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(AboutPanel::Current(), w);
  auto* version = dynamic_cast<TextField*>(test::Find(w, "about-version"));
  ASSERT_NE(version, nullptr);
  // A search, not an equality as for the name below, because the label may hold more than the bare
  // version.
  EXPECT_NE(UTF8(version->StringValue()).find(Application::BundleVersion()), std::string::npos);
  auto* name = dynamic_cast<TextField*>(test::Find(w, "about-name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(UTF8(name->StringValue()), Application::BundleName());
  EXPECT_NE(test::Find(w, "about-credits"), nullptr);
  // The credits are drawn: the window has dark pixels in their place.
  w->Display();
  int width = 0, height = 0;
  const auto px = w->GrabPixels(&width, &height);
  ASSERT_GT(width, 0);
  bool dark = false;
  // Takes bits 8 to 15, one colour channel, and calls a pixel dark below 64: 0xFF202020 gives 32
  // and counts, 0xFFFFFFFF gives 255 and does not.
  for (uint32_t p : px) dark = dark || ((p >> 8) & 0xFF) < 64;
  EXPECT_TRUE(dark);
  // Shown again, the same panel comes to the front.
  EXPECT_EQ(AboutPanel::Show(info), w);
  // Closing also clears Current(), so w is not used after this.
  w->Close();
  EXPECT_EQ(AboutPanel::Current(), nullptr);
}

}  // namespace
