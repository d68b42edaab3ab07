// Opening, saving and closing documents through the window's and the
// application's commands, over real main windows and documents on the
// offscreen platform; the prompt and the boxes are answered as a user would.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <thread>
#include <chrono>

#include "CommandTestSupport.h"
#include "StoreFixture.h"
#include "OpenFormats.h"
#include "SpinningProgress.h"
#include "WindowKitTestSupport.h"
#include "bl/BLDocument.h"
#include "commands-manager/CommandsStack.h"
#include "pk/Alert.h"
#include "pk/ClassRegistry.h"
#include "pk/PanelTestDriver.h"
#include "pk/Responder.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "task/TaskController.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui/AppDocuments.h"
#include "ui/MainWindowController.h"
#include "ui/ModuleKeepers.h"
#include "ui/ViewCommandState.h"
#include "ui/PasswordSheet.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not a failure, so a comparison of two
// results says nothing about whether the file exists.
[[maybe_unused]] std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A file whose cross-reference table points beside every object: it opens
// repaired, and so changed.
std::string RepairedPdf(const std::string& name) {
  std::string pdf = wkt::ColourPdf(300, 200, 0.8, 0.1, 0.1);
  // Ten spaces before the first object push everything after them along by ten bytes, while the
  // offsets written in the file stay as they were. The text "1 0 obj" has to be present: insert
  // throws when find comes back with npos.
  pdf.insert(pdf.find("1 0 obj"), "          ");
  return wkt::WriteFile(name, pdf);
}

// The texts of a window's labels and fields, one line each.
[[maybe_unused]] void CollectTexts(pk::View* view, std::string* out) {
  if (!view) return;
  // A parent's text comes before its children's, and each text is appended, so a string used for a
  // second window has to be cleared first.
  if (auto* field = dynamic_cast<pk::TextField*>(view)) *out += pk::UTF8(field->StringValue()) + "\n";
  for (const auto& sub : view->Subviews()) CollectTexts(sub.get(), out);
}

// Holds one real main window at a time. Open makes it and loads a document; TearDown takes it
// down. A test that opens several documents in a loop calls TearDown itself and sets controller to
// null before the next Open.
class DocumentCommands : public testing::Test {
 protected:
  void Open(const std::string& path) {
    controller = UI::MainWindowController::initWithProtocol(nullptr);
    controller->initialize();
    controller->getMainWindow()->MakeKeyAndOrderFront();
    // OpenDocument answers 0 on success. A failed ASSERT returns from this helper alone, not from
    // the test that called it.
    ASSERT_EQ(controller->OpenDocument(path), 0);
    pk::test::RunUntilIdle();
  }
  void TearDown() override {
    // Answers left in the queues would be given to the next test's boxes and panels, so they are
    // dropped even when no window was opened.
    pk::test::ClearModalAnswers();
    pk::test::ClearPanelAnswers();
    if (controller) {
      // The modified flag is cleared first, so the window goes down without unsaved edits to ask
      // about.
      if (View()->isDocumentModified()) View()->setDocumentModified(false);
      controller->deinitialize();
    }
  }

 public:
  // Public because the case tables' lambdas work through a DocumentCommands&. A test class derived
  // from this one may use protected members only through its own type, so those calls would not
  // compile.
  UI::PDFDocumentViewController* View() const { return controller->PDFViewController(); }
  UI::CommandManagerMac* Manager() const { return controller->getCommandManager(); }
  UI::CommandMac* Command(const char* name) const { return Manager()->CommandByClassName(SL::AtomOf(name)); }
  // The name must be one this window's manager has made a command for: Command answers null
  // otherwise, and the pointer is used unchecked.
  bool Enabled(const char* name) const { return Command(name)->IsEnabled(); }
  ui::Ref<ui::Object> Run(const char* name, void* param = nullptr) {
    return Manager()->ExecuteCommandByClassName(SL::AtomOf(name), param);
  }
  bool Modified() const { return View()->isDocumentModified(); }

  ui::Ref<UI::MainWindowController> controller;
};


template <class T>
using Ptr = SODetails::BasicServiceObjectPtr<T>;

[[maybe_unused]] bool QpdfClean(const std::string& path) {
  std::string out;
  // The output is searched as well as the exit status, so a file that qpdf reads with warnings,
  // such as one it has to repair, does not pass. Needs the qpdf tool on the machine.
  return pk::test::RunTool({"qpdf", "--check", path}, &out) == 0 && out.find("WARNING") == std::string::npos;
}

// A document manager that answers the open formats as told.
class FixtureDocManager : public SOImpl::CppBLDocManagerBase<FixtureDocManager> {
 public:
  // The answer and the length of the size query are given apart from the list, so that a test can
  // make them disagree with it.
  FixtureDocManager(std::wstring formats, int32_t sizeAnswer, uint32_t sizeLength)
      : formats_(std::move(formats)), sizeAnswer_(sizeAnswer), sizeLength_(sizeLength) {}
  int32_t GetOpenFormats(uint32_t, wchar_t* buffer, uint32_t capacity, uint32_t* length) {
    // The formats are fetched in two calls. A null buffer asks for the size and gets the two
    // prepared answers; the second call copies at most capacity characters, adds no terminator,
    // reports the count copied and answers 0.
    if (!buffer) {
      *length = sizeLength_;
      return sizeAnswer_;
    }
    const uint32_t n = std::min<uint32_t>(capacity, static_cast<uint32_t>(formats_.size()));
    std::copy(formats_.begin(), formats_.begin() + n, buffer);
    *length = n;
    return 0;
  }
  // The remaining calls answer 1 and leave their out parameters untouched; this fixture serves the
  // format query alone.
  int32_t CreateDocument(BLDocument**) { return 1; }
  int32_t NewDocument(BLDocument**) { return 1; }
  int32_t OpenDocument(const _BLDocManagerOpenDocumentCtx*) { return 1; }
  int32_t OpenDocumentEx(const _BLDocManagerOpenDocumentExCtx*) { return 1; }
  int32_t CloseDocument(bool, BLDocument*) { return 1; }
  int32_t InitRecentDocumentList() { return 1; }
  int32_t GetRecentDocumentList(BLRecentDocumentList**) { return 1; }
  int32_t GetOpenFilters(uint32_t, wchar_t*, uint32_t, uint32_t*) { return 1; }
  int32_t RegisterPDFCreatorFactory(BLPDFCreatorFactory*) { return 1; }
  int32_t UnregisterPDFCreatorFactory(BLPDFCreatorFactory*) { return 1; }
  int32_t IsSupportedFormat(const wchar_t*, bool*) { return 1; }
  int32_t IncreaseNewDocsIndex() { return 1; }
  int32_t GetNewDocsIndex(uint32_t*) { return 1; }

 private:
  std::wstring formats_;
  int32_t sizeAnswer_;
  uint32_t sizeLength_;
};

Ptr<BLDocManager> Manager(const std::wstring& formats, int32_t sizeAnswer, uint32_t sizeLength) {
  // Detach gives up the new object's reference and Attach takes it over without adding another, so
  // the returned pointer is the sole owner.
  return Ptr<BLDocManager>::Attach(static_cast<BLDocManager*>(
      FixtureDocManager::CreateInstance(formats, sizeAnswer, sizeLength).Detach()));
}

TEST(OpenFormats, PatternsBecomeExtensionsAndABadManagerIsNotInitialized) {
  const std::wstring list = L"*.pdf;*.wwf;;*.tif";
  auto good = Manager(list, UI::open_formats::kBufferTooSmall, static_cast<uint32_t>(list.size()));
  // The "*." is stripped, the empty pattern between the two semicolons is dropped, and the two
  // comic book types follow the manager's own. Three patterns thus give five extensions.
  EXPECT_EQ(UI::open_formats::AvailableExtensions(good.get()),
            (std::vector<std::string>{"pdf", "wwf", "tif", "cbr", "cbz"}));
  struct Bad {
    const char* what;
    Ptr<BLDocManager> manager;
  };
  // Each row breaks one condition: no object, a size query that does not answer kBufferTooSmall,
  // and one that does but reports a length of 0. All of them must end in the same exception, code
  // 2.
  const Bad bad[] = {{"no manager", {}},
                     {"the size query answers 0", Manager(list, 0, static_cast<uint32_t>(list.size()))},
                     {"buffer too small without a length", Manager(list, UI::open_formats::kBufferTooSmall, 0)}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    try {
      UI::open_formats::AvailableExtensions(b.manager.get());
      ADD_FAILURE() << "no exception";
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), 2);
      EXPECT_EQ(e.GetMessage(), L"Not initialized");
    }
  }
  // A list of 100,000 characters: every pattern, in order.
  std::wstring longList;
  while (longList.size() < 100000) longList += L"*.x" + std::to_wstring(longList.size()) + L";";
  // Each pattern is named after the list's length when it was added, so the names differ: "*.x0;"
  // has five characters, which makes the next one "*.x5;" and the one after it "*.x10;".
  auto many = Manager(longList, UI::open_formats::kBufferTooSmall, static_cast<uint32_t>(longList.size()));
  const std::vector<std::string> types = UI::open_formats::AvailableExtensions(many.get());
  ASSERT_GT(types.size(), 2u);
  EXPECT_EQ(types.front(), "x0");
  // The manager's types end before the last two entries, which are the comic book types.
  EXPECT_EQ(types[types.size() - 2], "cbr");
}

// The application delegate's document entry points as the commands meet
// them, recording what they are asked.
class FixtureDelegate : public pk::Responder, public pk::ApplicationDelegate, public UI::AppDocumentsOwner {
 public:
  // The commands pass a null path when they were run without a parameter; it is recorded as
  // "(ask)" to keep it apart from any path.
  ui::Object* openDocumentByPath(const std::string* path) override {
    opened.push_back(path ? *path : "(ask)");
    return nullptr;
  }
  ui::Object* openDocumentByPath(const std::string& path, bool isRecent) override {
    opened.push_back(path + (isRecent ? " (recent)" : ""));
    return nullptr;
  }
  // Answers from the open set, which a test fills directly; the openDocumentByPath calls do not
  // add to it.
  bool isFileOpened(const std::string& path) const override { return open.count(path) != 0; }
  pk::TerminateReply ApplicationShouldTerminate(pk::Application*) override {
    // Counts the request and cancels it, so a test can see that quitting was asked for without the
    // test program ending.
    ++terminations;
    return pk::TerminateReply::Cancel;
  }
  std::vector<std::string> opened;
  std::set<std::string> open;
  int terminations = 0;
};

// Puts a delegate in for one test.
class DelegateScope {
 public:
  // The old delegate is read before the new one goes in, and put back at the end of the scope.
  // Declare the delegate before the scope, so that it is still alive when it is taken out.
  explicit DelegateScope(pk::Responder* delegate) : before_(pk::Application::Shared()->Delegate()) {
    pk::Application::Shared()->SetDelegate(delegate);
  }
  ~DelegateScope() { pk::Application::Shared()->SetDelegate(before_); }

 private:
  pk::Responder* before_;
};

// Finds only commands that an earlier InitializeWithContext of the global manager has made, so the
// tests that come through here call that first.
ui::Ref<ui::Object> RunGlobal(const char* name, void* param = nullptr) {
  return UI::GetGlobalCommandManager()->ExecuteCommandByClassName(SL::AtomOf(name), param);
}

TEST(OpenCommands, TheForwardingCommandsReachTheDelegateAndTheAnswerStaysInTheCommand) {
  UI::CommandManagerMac* global = UI::GetGlobalCommandManager();
  ASSERT_NE(global, nullptr);
  // The application makes the global commands at start-up.
  global->InitializeWithContext(nullptr);
  std::string path = "/tmp/a b.pdf";
  EXPECT_FALSE(RunGlobal("CommandAppOpenDocumentByPath", &path).get()) << "no delegate: nothing opens";
  FixtureDelegate delegate;
  DelegateScope scope(&delegate);
  RunGlobal("CommandAppOpenDocumentByPath", &path);
  RunGlobal("CommandAppOpenDocumentByPath");
  RunGlobal("CommandAppOpenDocumentByPathIsRecentTrue", &path);
  // The null parameter arrives as "(ask)", and the third command goes through the overload that
  // carries the recent flag.
  EXPECT_EQ(delegate.opened, (std::vector<std::string>{path, "(ask)", path + " (recent)"}));

  delegate.open = {path};
  const ui::Ref<ui::Object> first = RunGlobal("CommandIsFileOpened", &path);
  const auto* answer = dynamic_cast<const UI::FlagAnswer*>(first.get());
  ASSERT_NE(answer, nullptr);
  // This points into the answer object the command keeps. The second run writes to the same place,
  // so the value read here changes from true to false; a caller has to read the flag before the
  // next run.
  const bool* flag = answer->Flag();
  EXPECT_TRUE(*flag);
  std::string other = "/tmp/other.pdf";
  const ui::Ref<ui::Object> second = RunGlobal("CommandIsFileOpened", &other);
  EXPECT_EQ(second.get(), first.get()) << "the same answer on every run";
  EXPECT_EQ(dynamic_cast<const UI::FlagAnswer*>(second.get())->Flag(), flag);
  EXPECT_FALSE(*flag) << "the last run's answer";
}

TEST(OpenCommands, ThePanelOffersTheManagersTypesAndSendsComicBooksToTheirImport) {
  UI::CommandManagerMac* global = UI::GetGlobalCommandManager();
  // A class name of its own: the store makes commands by class name, and
  // the import itself is registered under the command's.
  UI::RegisterCommandClass(cst::RecorderClass("RecordingComicBookImport"),
                           SL::AtomOf("CommandCreatePDFFromComicBookFile"), UI::kGlobalCommandManager);
  // Registration must come first: a manager makes commands from the classes known when it is
  // initialised. Initialising again adds a new set, and lookups by name then find the recorder.
  global->InitializeWithContext(nullptr);
  auto* comic = dynamic_cast<cst::Recorder*>(global->CommandByClassName(SL::AtomOf("CommandCreatePDFFromComicBookFile")));
  ASSERT_NE(comic, nullptr);
  std::vector<std::string> imported;
  comic->action = [&](cst::Recorder& r) { imported.push_back(*static_cast<const std::string*>(r.lastParam)); };
  // The recorder would outlive this test in the global manager, its action
  // pointing into this frame; the built-in import goes back in its place.
  struct RestoreImport {
    cst::Recorder* recorder;
    // Being a destructor, this also runs when an ASSERT leaves the test early. The action goes
    // first, because the manager keeps the earlier set and the recorder with it. The built-in
    // class can still be looked up by name, since the recorder's class has a name of its own. The
    // last initialisation makes the import that later lookups find.
    ~RestoreImport() {
      recorder->action = nullptr;
      const char* name = "CommandCreatePDFFromComicBookFile";
      UI::UnregisterCommandClass(SL::AtomOf(name));
      UI::RegisterCommandClass(pk::ClassRegistry::Shared().Lookup(name), SL::AtomOf(name), UI::kGlobalCommandManager);
      UI::GetGlobalCommandManager()->InitializeWithContext(nullptr);
    }
  } restore{comic};
  // The upper-case extension checks that archives are recognised whatever their case. Two bytes of
  // content are enough, because the recorder notes the path and does not read the file.
  const std::string book = wkt::WriteFile("Book.CBZ", "PK");
  const std::string pdf = cst::PagesPdf("chosen.pdf", 1);

  // Starts with a value no panel offers, so the empty list expected further down can only have
  // come from the panel.
  std::vector<std::string> offered = {"unset"};
  auto choose = [&](const std::string& path) {
    // The path is copied into the queued answer, which runs later, when the panel shows. Should
    // the panel refuse Ok, Cancel ends it, so the command's modal run returns either way.
    pk::test::AnswerFilePanel([&offered, path](pk::SavePanel* panel) {
      offered = panel->AllowedFileTypes();
      auto* open = dynamic_cast<pk::OpenPanel*>(panel);
      if (!open) return panel->Cancel();
      open->SetChosenPaths({path});
      if (!open->Ok()) panel->Cancel();
    });
  };
  // A string parameter restricts nothing; the archive goes to its import.
  choose(book);
  const ui::Ref<UI::PathString> some = UI::PathString::Make("not a list");
  // The result is null although a file was chosen: an archive goes to its import and is not handed
  // back to the caller.
  EXPECT_FALSE(RunGlobal("CommandChooseFileToOpen", some.get()).get());
  EXPECT_TRUE(offered.empty());
  EXPECT_EQ(imported, std::vector<std::string>{book});

  // No parameter: the document manager's types and the archives.
  choose(pdf);
  const ui::Ref<ui::Object> chosen = RunGlobal("CommandChooseFileToOpen");
  // Guards the indexing and the step back from the end below: two of the manager's types and the
  // two archive types make four.
  ASSERT_GE(offered.size(), 4u);
  EXPECT_EQ(offered[0], "pdf");
  EXPECT_EQ(offered[1], "wwf");
  EXPECT_EQ(std::vector<std::string>(offered.end() - 2, offered.end()), (std::vector<std::string>{"cbr", "cbz"}));
  const auto* path = dynamic_cast<const UI::PathString*>(chosen.get());
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->Path(), pdf);

  // A list restricts the panel to it; Cancel answers null.
  pk::test::AnswerFilePanel([&offered](pk::SavePanel* panel) {
    offered = panel->AllowedFileTypes();
    panel->Cancel();
  });
  const ui::Ref<UI::ExtensionList> only = UI::ExtensionList::Make({"pdf"});
  EXPECT_FALSE(RunGlobal("CommandChooseFileToOpen", only.get()).get());
  EXPECT_EQ(offered, std::vector<std::string>{"pdf"});
  // Each queued answer was used, so all three runs really showed a panel. The import count stays
  // at one, since neither the PDF nor the cancelled panel led to an import.
  EXPECT_EQ(pk::test::PendingPanelAnswers(), 0);
  EXPECT_EQ(imported.size(), 1u);
}

TEST(SpinningProgress, PlacesItsIndicatorAndRunsWithOrWithoutAWindow) {
  auto spinner = UI::SpinningProgress::Create();
  spinner->Indicator()->SetFrame({{0, 0}, {32, 32}});
  spinner->StartAnimationOnView(nullptr, {100, 50});
  // The point given is the indicator's centre: half of 32 is 16, so x is 100 - 16 = 84 and y is 50
  // - 16 = 34.
  EXPECT_EQ(spinner->Indicator()->Frame().origin.x, 84);
  EXPECT_EQ(spinner->Indicator()->Frame().origin.y, 34);
  EXPECT_TRUE(spinner->Indicator()->IsAnimating());
  spinner->StopAnimation();
  EXPECT_FALSE(spinner->Indicator()->IsAnimating());

  // Without a window: a zero frame, no parent, and the session runs until
  // the stop.
  bool ranInside = false;
  // Posted before the run starts, because RunModalForWindow does not return until the session is
  // stopped. The closure runs inside the session's loop and stops it; without it the test would
  // hang.
  pk::PostToMainThread([&] {
    ranInside = spinner->IsRunningModal() && pk::Application::Shared()->ModalWindow() == spinner->Overlay();
    EXPECT_EQ(spinner->Overlay()->ParentWindow(), nullptr);
    spinner->StopModal();
  });
  spinner->RunModalForWindow(nullptr, nullptr, {10, 10});
  EXPECT_TRUE(ranInside);
  EXPECT_FALSE(spinner->Overlay()->IsVisible());

  // A stop before any session only hides it, and the next run ends at once.
  auto idle = UI::SpinningProgress::Create();
  idle->StopModal();
  EXPECT_FALSE(idle->Overlay()->IsVisible());
  EXPECT_EQ(pk::Application::Shared()->ModalWindow(), nullptr);
  // The earlier stop ends this run, so nothing has to be posted to get out of it.
  idle->RunModalForWindow(nullptr, nullptr, {0, 0});
  EXPECT_FALSE(idle->IsRunningModal());
}

TEST(SpinningProgress, OverAWindowItBlocksTheWindowsInputUntilItStops) {
  ui::Ref<pk::Window> window = pk::Window::Create({{100, 100}, {400, 300}});
  window->MakeKeyAndOrderFront();
  pk::test::RunUntilIdle();
  auto spinner = UI::SpinningProgress::Create();
  unsigned beepsBefore = 0, beepsAfter = 0;
  bool attached = false;
  pk::Point centre{};
  pk::PostToMainThread([&] {
    attached = spinner->Overlay()->ParentWindow() == window.get() && spinner->Overlay()->IsVisible();
    const pk::Rect f = spinner->Indicator()->Frame();
    // Worked out from the indicator's frame while the session runs, to be compared with the point
    // (200, 150) passed to the run below.
    centre = {f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
    // The count belongs to the application and may already be above zero, so only the difference
    // around the key press means anything.
    beepsBefore = pk::Application::Shared()->BeepCount();
    pk::test::PressKey(window.get(), "us", 38);  // "a"
    beepsAfter = pk::Application::Shared()->BeepCount();
    spinner->StopModal();
  });
  spinner->RunModalForWindow(window.get(), window->ContentView(), {200, 150});
  EXPECT_TRUE(attached);
  EXPECT_EQ(centre.x, 200);
  EXPECT_EQ(centre.y, 150);
  EXPECT_GT(beepsAfter, beepsBefore) << "a key for the window is refused while the spinner runs";
  EXPECT_TRUE(window->ChildWindows().empty());
  EXPECT_FALSE(spinner->Overlay()->IsVisible());
  window->Close();
}

// Answers the next box of the product with OK, keeping its texts.
void AnswerBox(std::string* texts) {
  // Queued before the box shows and found by the window's title. The string must live until the
  // answer is used or cleared, since the closure writes through the pointer.
  pk::test::AnswerModal(UI::ProductWindowTitle(), [texts](pk::Window* w) {
    CollectTexts(w->ContentView(), texts);
    pk::test::PressButtonTitled(w, "OK");
  });
}

// A file-size limit for this process while it lives, SIGXFSZ ignored: a
// write past it fails instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    // The signal is ignored before the limit drops, and the destructor goes the other way round,
    // so at no moment does the low limit stand with the signal's default action, which ends the
    // process.
    old_ = signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, so the process can raise the soft one
    // again without special rights. The limit covers all files the process writes, so the scope
    // should enclose little more than the save itself.
    rlimit limit{bytes, before_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    signal(SIGXFSZ, old_);
  }

 private:
  rlimit before_{};
  sighandler_t old_ = SIG_DFL;
};

// Looks at the window from inside a running save, then checks that the flag and Save go off
// afterwards, and finally which saves of an unmodified document write a file.
TEST_F(DocumentCommands, SaveShowsTheSpinnerOverTheDocumentAreaAndFollowsTheModifiedFlag) {
  const std::string file = RepairedPdf("save-spinner.pdf");
  Open(file);
  EXPECT_TRUE(Modified()) << "a repaired file counts as changed";
  EXPECT_TRUE(Enabled("CommandSaveDocument"));
  EXPECT_TRUE(Enabled("CommandSaveAsDocument"));
  // The save clears the flag on its task's thread: the test holds the task
  // there and looks at the window meanwhile.
  pk::Window* window = controller->getMainWindow();
  struct Seen {
    bool overlay = false, saveEnabled = false, refused = false;
    pk::Point centre{}, wanted{};
  } seen;
  auto document = View()->getDocumentWeak();
  SOEvent::Subscriptions subscriptions;
  subscriptions += document->SubscribeEvent_OnModifiedStateChanged([&](bool modified) {
    // Lets through only the event that clears the flag and comes from the save's own thread; one
    // on the main thread would not show that the task is still at work.
    if (modified || pk::IsMainThread()) return;
    pk::RunOnMainThread([&] {
      const auto& children = window->ChildWindows();
      // Without exactly one child window the values stay false, and the expectations after the
      // save report it.
      if (children.size() != 1) return;
      pk::Window* overlay = children.front().get();
      seen.overlay = overlay->IsVisible() && pk::Application::Shared()->ModalWindow() == overlay;
      seen.saveEnabled = Enabled("CommandSaveDocument");
      pk::View* area = View()->getPDFDocumentView()->Superview();
      const pk::Rect f = area->Frame();
      // A frame is given in the superview's coordinates, so it is the superview that converts the
      // area's centre for the comparison with the indicator's.
      seen.wanted = area->Superview()->ConvertPointToView(
          {f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2}, nullptr);
      for (const auto& sub : overlay->ContentView()->Subviews()) {
        const pk::Rect r = sub->Frame();
        seen.centre = {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
      }
      const unsigned beeps = pk::Application::Shared()->BeepCount();
      pk::test::PressKey(window, "us", 38);
      seen.refused = pk::Application::Shared()->BeepCount() > beeps;
    });
  });
  Run("CommandSaveDocument");
  // Ended here, so the saves further down do not run the checks again or overwrite what was seen.
  subscriptions.Cleanup();
  EXPECT_TRUE(seen.overlay) << "the spinner shows modally over the window while the task runs";
  EXPECT_TRUE(seen.saveEnabled) << "the modified event leaves Save alone during the save";
  EXPECT_TRUE(seen.refused) << "the window takes no keys meanwhile";
  EXPECT_NEAR(seen.centre.x, seen.wanted.x, 1);
  EXPECT_NEAR(seen.centre.y, seen.wanted.y, 1);
  pk::test::RunUntilIdle();
  EXPECT_TRUE(window->ChildWindows().empty()) << "the spinner is gone";
  EXPECT_FALSE(Modified());
  EXPECT_FALSE(Enabled("CommandSaveDocument"));
  EXPECT_TRUE(QpdfClean(file));

  // Saving an unmodified document to its own path does nothing; to another
  // path it saves.
  const std::string bytes = Bytes(file);
  // Two ways to name the document's own path follow, no parameter and the path itself. An
  // unchanged write time shows that neither wrote the file, which equal bytes alone would not
  // prove.
  const auto stamp = fs::last_write_time(file);
  Run("CommandSaveDocument");
  std::string own = file;
  Run("CommandSaveDocument", &own);
  EXPECT_EQ(fs::last_write_time(file), stamp);
  std::string copy = wkt::WorkFolder() + "/save-spinner copy.pdf";
  // A copy left by an earlier run would pass the check below even if this save wrote nothing.
  fs::remove(copy);
  Run("CommandSaveDocument", &copy);
  EXPECT_TRUE(QpdfClean(copy));
  EXPECT_EQ(Bytes(file), bytes);
}

TEST_F(DocumentCommands, SaveAsWritesTheChosenNameAndTheWindowShowsIt) {
  Open(cst::PagesPdf("save-as-source.pdf", 2));
  ASSERT_FALSE(Modified());
  const std::string folder = wkt::WorkFolder();
  fs::remove(folder + "/copy.pdf");
  std::string proposed;
  pk::test::AnswerFilePanel([&](pk::SavePanel* panel) {
    proposed = panel->NameFieldStringValue();
    panel->SetDirectory(folder);
    // Typed without an extension: the file is expected as "copy.pdf", while the title shows plain
    // "copy".
    panel->SetNameFieldStringValue("copy");
    if (!panel->Ok()) panel->Cancel();
  });
  Run("CommandSaveAsDocument");
  pk::test::RunUntilIdle();
  EXPECT_EQ(proposed, "save-as-source.pdf");
  ASSERT_TRUE(fs::exists(folder + "/copy.pdf"));
  EXPECT_TRUE(QpdfClean(folder + "/copy.pdf"));
  EXPECT_EQ(controller->getMainWindow()->Title(), UI::ProductWindowTitle() + " : copy");
}

// Save As cancelled in its panel writes nothing anywhere and leaves the
// document changed, its window titled as before.
TEST_F(DocumentCommands, ASaveAsCancelledInItsPanelWritesNothing) {
  const std::string file = RepairedPdf("save-as-cancelled.pdf");
  Open(file);
  ASSERT_TRUE(Modified());
  const std::string bytes = Bytes(file);
  const std::string title = controller->getMainWindow()->Title();
  const std::string folder = wkt::WorkFolder() + "/cancelled";
  // Emptied first, since the proof that nothing was written is that the folder is still empty.
  fs::remove_all(folder);
  fs::create_directories(folder);
  bool asked = false;
  pk::test::AnswerFilePanel([&](pk::SavePanel* panel) {
    asked = true;
    // A folder and a name are filled in before the cancel, so that a save going ahead regardless
    // would have a place to write and would be noticed there.
    panel->SetDirectory(folder);
    panel->SetNameFieldStringValue("never written");
    panel->Cancel();
  });
  Run("CommandSaveAsDocument");
  pk::test::RunUntilIdle();
  EXPECT_TRUE(asked) << "the panel showed";
  EXPECT_TRUE(fs::is_empty(folder)) << "nothing was written in the chosen folder";
  EXPECT_EQ(Bytes(file), bytes) << "the document's file stays as it was";
  EXPECT_TRUE(Modified());
  EXPECT_TRUE(Enabled("CommandSaveDocument"));
  EXPECT_EQ(controller->getMainWindow()->Title(), title);
  EXPECT_TRUE(controller->getMainWindow()->ChildWindows().empty()) << "no spinner or box left";
}

// A save that cannot happen says so, naming the file, and the document
// stays changed with Save on: a folder that is not there, a file-size limit
// below the document's size, a name that is not UTF-8.
TEST_F(DocumentCommands, AFailedSaveIsReportedAndKeepsTheDocumentChanged) {
  const std::string file = RepairedPdf("save-fails.pdf");
  Open(file);
  const std::string bytes = Bytes(file);
  struct Case {
    const char* what;
    std::string destination;  // empty: the document's own path
    bool limit;
  };
  // A folder and a pipe are there too: both exist at the destination but are not regular files,
  // and the save has to report them like the other failures. The row with the limit saves to the
  // document's own path.
  const Case cases[] = {{"missing folder", wkt::WorkFolder() + "/no such folder/x.pdf", false},
                        {"file-size limit", "", true},
                        {"not UTF-8", wkt::WorkFolder() + "/bad\xff name.pdf", false},
                        {"a folder", wkt::WorkFolder(), false},
                        {"a pipe", wkt::WorkFolder() + "/save-fails.fifo", false}};
  // mkfifo fails when the name exists, so a pipe from an earlier run has to go first.
  fs::remove(wkt::WorkFolder() + "/save-fails.fifo");
  ASSERT_EQ(mkfifo((wkt::WorkFolder() + "/save-fails.fifo").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string texts;
    AnswerBox(&texts);
    {
      // Lives in a block of its own, so the limit is lifted before the box's texts and the files
      // are checked. At half the size, a document of 1,200 bytes may write 600, and the save
      // cannot finish.
      std::unique_ptr<FileSizeLimit> limit;
      if (c.limit) limit = std::make_unique<FileSizeLimit>(bytes.size() / 2);
      std::string destination = c.destination;
      Run("CommandSaveDocument", destination.empty() ? nullptr : &destination);
    }
    pk::test::RunUntilIdle();
    EXPECT_EQ(pk::test::PendingModalAnswers(), 0) << "a box showed";
    pk::test::ClearModalAnswers();
    const std::string named = c.destination.empty() ? file : c.destination;
    // The name with the byte 0xFF is not valid UTF-8 and cannot be expected in the box's text as
    // it stands; for that case only the sentence itself is checked.
    if (c.destination.find('\xff') == std::string::npos) {
      EXPECT_NE(texts.find(named), std::string::npos) << texts;
    }
    EXPECT_NE(texts.find("could not be saved"), std::string::npos) << texts;
    EXPECT_TRUE(Modified());
    EXPECT_TRUE(Enabled("CommandSaveDocument"));
    EXPECT_EQ(Bytes(file), bytes) << "the file stays as it was";
    EXPECT_TRUE(controller->getMainWindow()->ChildWindows().empty());
  }
}

// Names a shell or a careless split would take for something else are
// still the file's name; a path longer than the system takes fails in the
// box instead of writing elsewhere.
TEST_F(DocumentCommands, SaveToAnotherPathTakesOddNamesAndRefusesOverlongOnes) {
  Open(cst::PagesPdf("odd-names.pdf", 2));
  const std::string folder = wkt::WorkFolder();
  for (const std::string name : {"-leading dash.pdf", "new\nline.pdf", "quote\"and'star*.pdf"}) {
    SCOPED_TRACE(name);
    std::string destination = folder + "/" + name;
    fs::remove(destination);
    Run("CommandSaveDocument", &destination);
    pk::test::RunUntilIdle();
    EXPECT_TRUE(QpdfClean(destination));
  }
  // Each part adds 201 characters until the path has at least 4,096, the usual Linux limit for a
  // path. A single part of 200 stays below the usual limit of 255 for one name, so it is the whole
  // path that is too long.
  std::string longPath = folder + "/";
  while (longPath.size() < 4096) longPath += std::string(200, 'l') + "/";
  longPath += "x.pdf";
  std::string texts;
  AnswerBox(&texts);
  Run("CommandSaveDocument", &longPath);
  pk::test::RunUntilIdle();
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0) << "a box showed";
  EXPECT_NE(texts.find("could not be saved"), std::string::npos) << texts;
  EXPECT_TRUE(controller->getMainWindow()->ChildWindows().empty());
}

// How many of the window's pixels are near the colour (0xRRGGBB), after it
// drew what waits.
int PixelsNear(pk::Window* window, uint32_t rgb) {
  // Twenty rounds with a pause of 20 ms give drawing that finishes on other threads at least 400
  // ms to reach the window.
  for (int i = 0; i < 20; ++i) {
    pk::test::RunUntilIdle();
    window->DisplayIfNeeded();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int w = 0, h = 0;
  const std::vector<uint32_t> px = window->GrabPixels(&w, &h);
  // The shifts 16, 8 and 0 pick red, green and blue, and each may be off by up to 39. Against
  // 0xE61A1A a white pixel passes on red (255 to 230) but fails on green (255 to 26), so blank
  // paper is not counted.
  auto near = [](uint32_t a, uint32_t b, int shift) { return std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) < 40; };
  return int(std::count_if(px.begin(), px.end(), [&](uint32_t p) {
    const uint32_t c = wkt::Rgb(p);
    return near(c, rgb, 16) && near(c, rgb, 8) && near(c, rgb, 0);
  }));
}

// Another window's document saved onto this window's file: this window
// still draws its own pages, drawn anew at another zoom.
TEST_F(DocumentCommands, SavingOntoAFileOpenElsewhereLeavesThatWindowItsPages) {
  const std::string shown = wkt::WriteFile("open-elsewhere.pdf", wkt::ColourPdf(300, 200, 0.9, 0.1, 0.1));
  Open(shown);
  const std::string before = Bytes(shown);
  pk::Window* first = controller->getMainWindow();
  // The colours of the two test pages: 0.9 of 255 is about 230, or 0xE6, and 0.1 is about 26, or
  // 0x1A.
  constexpr uint32_t kRed = 0xE61A1A, kBlue = 0x1A1AE6;
  ASSERT_GT(PixelsNear(first, kRed), 1000);
  ui::Ref<UI::MainWindowController> other = UI::MainWindowController::initWithProtocol(nullptr);
  other->initialize();
  ASSERT_EQ(other->OpenDocument(wkt::WriteFile("saved-over.pdf", wkt::ColourPdf(300, 200, 0.1, 0.1, 0.9))), 0);
  pk::test::RunUntilIdle();
  std::string destination = shown;
  other->getCommandManager()->ExecuteCommandByClassName(SL::AtomOf("CommandSaveDocument"), &destination);
  pk::test::RunUntilIdle();
  other->deinitialize();
  ASSERT_TRUE(QpdfClean(shown));
  // The file really has to have changed, or the checks of the first window's pixels would prove
  // nothing.
  ASSERT_NE(Bytes(shown), before) << "the other document was saved over the file";
  first->MakeKeyAndOrderFront();
  Run("CommandZoomInDocument");
  EXPECT_GT(PixelsNear(first, kRed), 1000) << "the window's own page";
  EXPECT_LT(PixelsNear(first, kBlue), 100) << "not the page saved over its file";
}

TEST_F(DocumentCommands, ThePromptAnswersCancelDontSaveAndSave) {
  const std::string file = RepairedPdf("prompt.pdf");
  Open(file);
  const std::string bytes = Bytes(file);
  auto answer = [](const char* button) { pk::test::AnswerAlert(UI::ProductWindowTitle(), button); };
  // Gives -1 when the command answered null or something that is no number, so a missing answer
  // cannot pass for 0 or 1.
  auto number = [](const ui::Ref<ui::Object>& r) {
    const auto* v = dynamic_cast<const pk::Value*>(r.get());
    return v ? v->NumberValue() : -1;
  };
  answer("Cancel");
  EXPECT_EQ(number(Run("CommandSaveDocumentSheet")), 0);
  answer("Don't Save");
  // An answer of 1 means that the caller may go on, and 0 that it must stop. Don't Save goes on
  // but leaves the flag set: this command does not discard the edits itself.
  EXPECT_EQ(number(Run("CommandSaveDocumentSheet")), 1);
  EXPECT_EQ(Bytes(file), bytes);
  EXPECT_TRUE(Modified());
  answer("Save");
  EXPECT_EQ(number(Run("CommandSaveDocumentSheet")), 1);
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
  EXPECT_FALSE(Modified()) << "saved before the answer";
  EXPECT_TRUE(QpdfClean(file));
  EXPECT_EQ(number(Run("CommandSaveDocumentSheet")), 1) << "an unmodified document needs no prompt";
}

// The close chain: Cancel keeps the document, Don't Save closes it unsaved,
// Save saves and closes; the terminate flag asks the application to quit
// only once the document has closed; a Save that failed keeps it open.
TEST_F(DocumentCommands, ClosingAModifiedDocumentAsksFirst) {
  FixtureDelegate delegate;
  DelegateScope scope(&delegate);
  auto number = [](const ui::Ref<ui::Object>& r) {
    const auto* v = dynamic_cast<const pk::Value*>(r.get());
    return v ? v->NumberValue() : -1;
  };
  struct Case {
    const char* button;
    bool terminate;
    bool failSave;
    double answer;
    bool closed;
    bool saved;
  };
  // The flags after the button are terminate and failSave, then come the expected answer, closed
  // and saved. The last row asks to save and quit with a save that fails: the answer is 0, the
  // document stays open and unsaved, and no quit is requested although the flag is set.
  const Case cases[] = {{"Cancel", true, false, 0, false, false},
                        {"Don't Save", false, false, 1, true, false},
                        {"Don't Save", true, false, 1, true, false},
                        {"Save", true, false, 1, true, true},
                        {"Save", true, true, 0, false, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.terminate ? " terminate" : "") + (c.failSave ? " failing" : ""));
    const std::string file = RepairedPdf("close-" + std::to_string(n++) + ".pdf");
    Open(file);
    const std::string bytes = Bytes(file);
    delegate.terminations = 0;
    pk::test::AnswerAlert(UI::ProductWindowTitle(), c.button);
    std::string failure;
    // The failure box comes after the prompt, so its answer is queued second. In the other rows no
    // such answer is queued, and the check for pending answers then covers the prompt alone.
    if (c.failSave) AnswerBox(&failure);
    // A copy that is not const, because Run passes the flag on as a void*.
    bool terminate = c.terminate;
    double answer = -1;
    {
      std::unique_ptr<FileSizeLimit> limit;
      if (c.failSave) limit = std::make_unique<FileSizeLimit>(bytes.size() / 2);
      answer = number(Run("CommandPrepareAndTryToCloseDocument", &terminate));
    }
    pk::test::RunUntilIdle();
    EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
    pk::test::ClearModalAnswers();
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(!View()->isDocumentLoaded(), c.closed);
    // A quit is asked for only when both hold. The first row sets the flag but cancels, which
    // gives 0; the third sets it and closes, which gives 1.
    EXPECT_EQ(delegate.terminations, c.closed && c.terminate ? 1 : 0);
    if (c.saved) {
      EXPECT_TRUE(QpdfClean(file));
    }
    if (!c.saved) {
      EXPECT_EQ(Bytes(file), bytes);
    }
    if (c.failSave) {
      EXPECT_NE(failure.find(file), std::string::npos) << failure;
    }
    if (!c.closed) {
      EXPECT_TRUE(Modified());
    }
    // Done by hand for each round. With controller null, a later TearDown has no window left to
    // take down a second time.
    TearDown();
    controller = nullptr;
  }
  // An unmodified document closes without a prompt, and terminates when
  // asked to.
  Open(cst::PagesPdf("close-plain.pdf", 1));
  bool terminate = true;
  EXPECT_EQ(number(Run("CommandPrepareAndTryToCloseDocument", &terminate)), 1);
  EXPECT_FALSE(View()->isDocumentLoaded());
  EXPECT_EQ(delegate.terminations, 1);
  EXPECT_EQ(number(Run("CommandTryToCloseDocument")), 0) << "no document: nothing to close";
  // With nothing loaded the two commands answer differently: trying to close reports 0, while this
  // one reports 1, so a caller that waits for the close can go on.
  EXPECT_EQ(number(Run("CommandPrepareAndTryToCloseDocument")), 1);
}

TEST_F(DocumentCommands, AfterACloseTheViewCommandsShowTheDefaultSettings) {
  auto& fit = __TypeSettingOptions::Instance()->Layout.PageView;
  // The settings are shared by the whole program, so the value is kept here and put back at the
  // end of the test.
  const auto before = fit.Value();
  fit.Value(0);
  Open(cst::PagesPdf("close-defaults.pdf", 2));
  Run("CommandSetFitPageView");
  cst::FixtureStore store;
  store.windows[1] = controller.get();
  cst::StoreScope scope(&store);
  // The default changes after the document was opened and its view set to fit the page. Fit Width
  // being on after the close can therefore come only from the setting, not from what the
  // document's view last had.
  fit.Value(2);
  Run("CommandCloseDocument");
  EXPECT_FALSE(View()->isDocumentLoaded());
  auto on = [this](const char* name) { return dynamic_cast<UI::CommandOnOffMac*>(Command(name))->IsOnState(); };
  EXPECT_TRUE(on("CommandSetFitWidthPageView"));
  EXPECT_FALSE(on("CommandSetFitPageView"));
  fit.Value(before);
}

TEST(CloseWindow, DisabledWithoutAMainWindow) {
  UI::CommandManagerMac* global = UI::GetGlobalCommandManager();
  global->InitializeWithContext(nullptr);
  // The store is global too; the one found here goes back in at the end.
  UI::MainWindowStoreProtocol* before = UI::GetMainWindowStore();
  UI::SetMainWindowStore(nullptr);
  UI::CommandMac* close = global->CommandByClassName(SL::AtomOf("CommandCloseWindow"));
  ASSERT_NE(close, nullptr);
  EXPECT_FALSE(close->IsEnabled());
  EXPECT_FALSE(RunGlobal("CommandCloseWindow").get());
  UI::SetMainWindowStore(before);
}

// Runs fn on the main thread once the document's save has written the
// objects of its new file and not yet its table (the task waits meanwhile):
// the new file beside the destination is then only partly written.
class DuringSave {
 public:
  DuringSave(const Ptr<BLDocument>& document, std::function<void()> fn) : fn_(std::move(fn)) {
    CommandsStack* raw = nullptr;
    document->GetCommandStack(&raw);
    // The getters hand over a reference through their out parameter, which Attach takes without
    // adding one. Stack and notification are kept as members, so both stay alive as long as the
    // subscription does.
    stack_ = Ptr<CommandsStack>::Attach(raw);
    ProgressNotification* progress = nullptr;
    stack_->GetProgressNotification(&progress);
    progress_ = Ptr<ProgressNotification>::Attach(progress);
    subscriptions_ += progress_->SubscribeEvent_OnProgressTextChanged([this](Task*, const wchar_t* text) {
      // The step is recognised by the exact progress text; if that wording changes, fn does not
      // run and Ran() stays false, which the tests check. The exchange comes last, so other texts
      // do not use up the one run, and a second matching event finds the flag already set.
      if (pk::IsMainThread() || !text || std::wstring(text) != L"Objects saved." || ran_.exchange(true)) return;
      pk::RunOnMainThread(fn_);
    });
  }
  // Unsubscribes in the body, before any member is destroyed. The callback uses this object, and
  // ran_, the last member declared, would be the first to go.
  ~DuringSave() { subscriptions_.Cleanup(); }
  bool Ran() const { return ran_; }

 private:
  std::function<void()> fn_;
  Ptr<CommandsStack> stack_;
  Ptr<ProgressNotification> progress_;
  SOEvent::Subscriptions subscriptions_;
  std::atomic<bool> ran_{false};
};

// The new files a save writes beside its destination before the rename.
std::vector<std::string> PartlyWritten(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  // Error codes take the place of exceptions, because the folder may be missing: then the loop
  // does not start and the list is empty.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().find(".save-") != std::string::npos) found.push_back(it->path().string());
  return found;
}

// Tries enough for a file watch or a timer to have reported.
constexpr int kPatience = 100;
// A full wait of kPatience pauses takes at least 2 seconds; the loops leave as soon as what they
// wait for has come.
void Pause() {
  pk::test::RunUntilIdle();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The document's file, or its whole folder, removed while the save writes:
// the file at the path afterwards is the whole saved document, or the save
// says it failed and the document stays changed; no partly written file is
// left behind.
TEST_F(DocumentCommands, TheFileRemovedDuringASaveEndsWholeOrReported) {
  struct Case {
    const char* what;
    bool folder;
  };
  for (const Case c : {Case{"the file", false}, Case{"its folder", true}}) {
    SCOPED_TRACE(c.what);
    const std::string folder = wkt::WorkFolder() + "/removed-" + std::to_string(c.folder);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string file = folder + "/removed during save.pdf";
    // The document gets a folder of its own, so removing that folder takes nothing else from the
    // work folder.
    fs::copy_file(RepairedPdf("removed-source.pdf"), file);
    Open(file);
    ASSERT_TRUE(Modified());
    std::string texts;
    AnswerBox(&texts);
    std::vector<std::string> partly;
    bool removed = false;
    {
      DuringSave during(View()->getDocumentWeak(), [&] {
        // Listed before the removal, which in the folder's case takes the partly written file away
        // as well.
        partly = PartlyWritten(folder);
        std::error_code ec;
        // Errors go into ec and leave removed false, to be checked after the save, so nothing is
        // thrown inside the callback that the save is waiting for.
        removed = c.folder ? fs::remove_all(folder, ec) > 0 : fs::remove(file, ec);
      });
      Run("CommandSaveDocument");
      EXPECT_TRUE(during.Ran());
    }
    pk::test::RunUntilIdle();
    EXPECT_TRUE(removed);
    EXPECT_EQ(partly.size(), 1u) << "the save was writing its new file beside the document";
    EXPECT_TRUE(controller->getMainWindow()->ChildWindows().empty()) << "the spinner is gone";
    EXPECT_TRUE(View()->isDocumentLoaded());
    // With only the file gone, the new file can still be renamed to the path, so the save
    // succeeds. With the folder gone there is nowhere to put it, so the save must report failure
    // and keep the edits.
    if (c.folder) {
      EXPECT_EQ(pk::test::PendingModalAnswers(), 0) << "the failure showed its box";
      EXPECT_NE(texts.find("could not be saved"), std::string::npos) << texts;
      EXPECT_TRUE(Modified()) << "the edits wait for another save";
      EXPECT_TRUE(Enabled("CommandSaveDocument"));
      EXPECT_FALSE(fs::exists(folder));
      // The window then tells that its file is gone and, once told so, asks
      // before it closes: Cancel keeps the edits.
      pk::Window* window = controller->getMainWindow();
      // The notice about the missing file comes some time after the save, so the window is watched
      // until a sheet appears or the patience runs out.
      for (int i = 0; i < kPatience && !window->AttachedSheet(); ++i) Pause();
      pk::Window* sheet = window->AttachedSheet();
      ASSERT_NE(sheet, nullptr);
      std::string asked;
      // Queued before OK is pressed on the sheet, since it is that button which leads to the
      // question about the changes.
      pk::test::AnswerModal(UI::ProductWindowTitle(), [&asked](pk::Window* w) {
        CollectTexts(w->ContentView(), &asked);
        pk::test::PressButtonTitled(w, "Cancel");
      });
      EXPECT_TRUE(pk::test::PressButtonTitled(sheet, "OK"));
      for (int i = 0; i < kPatience && pk::test::PendingModalAnswers() > 0; ++i) Pause();
      EXPECT_NE(asked.find("save the changes"), std::string::npos) << asked;
      EXPECT_FALSE(window->IsClosed());
      EXPECT_TRUE(Modified());
    } else {
      // Here the prepared answer must still be waiting: had a failure box shown, it would have
      // been used. It is cleared further down, before the next round.
      EXPECT_EQ(pk::test::PendingModalAnswers(), 1) << "no failure box: " << texts;
      EXPECT_FALSE(Modified());
      EXPECT_TRUE(QpdfClean(file)) << "the path holds the whole saved document";
      EXPECT_TRUE(PartlyWritten(folder).empty());
    }
    pk::test::ClearModalAnswers();
    TearDown();
    controller = nullptr;
  }
}

// An application delegate that quits as the program's does: every window
// is asked whether it may close. It never lets the process end.
class QuittingDelegate : public pk::Responder, public pk::ApplicationDelegate {
 public:
  explicit QuittingDelegate(UI::MainWindowController* window) : window_(window) {}
  pk::TerminateReply ApplicationShouldTerminate(pk::Application*) override {
    // Keeps the window's latest answer for the test to read; the reply stays Cancel whatever the
    // window says.
    agreed = window_->WindowShouldClose(window_->getMainWindow());
    return pk::TerminateReply::Cancel;
  }
  bool agreed = false;

 private:
  UI::MainWindowController* window_;
};

// The controller as the store's only and current window, and the program's
// delegate quitting through it, for as long as the scene lives.
struct OneWindowProgram {
  // The order of the members matters. Store and delegate come before the scopes that install them,
  // so on destruction the scopes put the former ones back while the objects they installed still
  // exist.
  explicit OneWindowProgram(UI::MainWindowController* window) : delegate(window) {
    store.windows[1] = window;
    store.current = window;
  }
  cst::FixtureStore store;
  cst::StoreScope scope{&store};
  QuittingDelegate delegate;
  DelegateScope delegateScope{&delegate};
};

// The window asked to close, the program to quit, or the document to save
// again while a save runs: the request is refused with a beep, nothing is
// asked or reported, and the save ends with the document saved in its open
// window; once the save is over, the same request goes through unasked.
TEST_F(DocumentCommands, ClosingQuittingOrSavingAgainWhileSavingIsRefusedUntilTheSaveEnds) {
  struct Case {
    const char* what;
    std::function<void(DocumentCommands&)> ask;
    bool closesWindow, closesDocument, quits;
  };
  // Each request is made twice, first during the save, where it must be refused, and then
  // afterwards, where the three flags apply. Quit, for instance, closes the document and gets the
  // window's consent, but the window stays, because the delegate cancels. Save changes nothing the
  // second time, as the document is no longer modified.
  const Case cases[] = {
      {"the close button", [](DocumentCommands& t) { t.controller->getMainWindow()->PerformClose(); }, true, true,
       false},
      {"Close Window", [](DocumentCommands&) { RunGlobal("CommandCloseWindow"); }, true, true, false},
      {"the Close item", [](DocumentCommands& t) { t.Run("CommandPrepareAndTryToCloseDocument"); }, false, true, false},
      {"Quit", [](DocumentCommands&) { pk::Application::Shared()->Terminate(); }, false, true, true},
      {"Save", [](DocumentCommands& t) { t.Run("CommandSaveDocument"); }, false, false, false},
  };
  // Close Window is a global command and is found only once the global manager has made its set.
  UI::GetGlobalCommandManager()->InitializeWithContext(nullptr);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = RepairedPdf("close-while-saving-" + std::to_string(n++) + ".pdf");
    Open(file);
    ASSERT_TRUE(Modified());
    OneWindowProgram program(controller.get());
    QuittingDelegate& delegate = program.delegate;
    // A prompt, had one shown, would drop the edits; a box would report a
    // second save.
    std::string shown;
    pk::test::AnswerModal(UI::ProductWindowTitle(), [&shown](pk::Window* w) {
      CollectTexts(w->ContentView(), &shown);
      // The press reports whether there was such a button, so one answer serves both the prompt
      // and a box that has just OK.
      if (!pk::test::PressButtonTitled(w, "Don't Save")) pk::test::PressButtonTitled(w, "OK");
    });
    pk::Window* window = controller->getMainWindow();
    struct Seen {
      bool open = false, loaded = false, refused = false;
    } seen;
    {
      DuringSave during(View()->getDocumentWeak(), [&] {
        // Counted right around the request, so a beep from anywhere else in the test does not pass
        // for the refusal.
        const unsigned beeps = pk::Application::Shared()->BeepCount();
        c.ask(*this);
        seen.refused = pk::Application::Shared()->BeepCount() > beeps;
        seen.open = !window->IsClosed();
        seen.loaded = View()->isDocumentLoaded();
      });
      Run("CommandSaveDocument");
      EXPECT_TRUE(during.Ran());
    }
    pk::test::RunUntilIdle();
    EXPECT_TRUE(seen.open) << "the window stays while its save runs";
    EXPECT_TRUE(seen.loaded);
    EXPECT_TRUE(seen.refused) << "the refusal beeps";
    EXPECT_FALSE(delegate.agreed) << "no quit";
    // An empty string shows that the prepared answer was not used, as it would have collected the
    // texts of whatever box appeared.
    EXPECT_EQ(shown, "") << "nothing asked or reported";
    pk::test::ClearModalAnswers();
    EXPECT_FALSE(window->IsClosed());
    ASSERT_TRUE(View()->isDocumentLoaded());
    EXPECT_FALSE(Modified());
    EXPECT_FALSE(Enabled("CommandSaveDocument"));
    EXPECT_TRUE(QpdfClean(file)) << "saved whole";
    EXPECT_TRUE(window->ChildWindows().empty()) << "the spinner is gone";

    // The save has cleared the modified flag by now, so the same request has no edits to ask about
    // and takes its normal course.
    c.ask(*this);
    pk::test::RunUntilIdle();
    EXPECT_EQ(window->IsClosed(), c.closesWindow);
    EXPECT_EQ(!View()->isDocumentLoaded(), c.closesDocument);
    EXPECT_EQ(delegate.agreed, c.quits);
    TearDown();
    controller = nullptr;
  }
}

// A save that failed leaves nothing that holds the window: the program's
// quit and the window's close ask about the edits again, as before the save,
// and go through once answered.
TEST_F(DocumentCommands, AfterAFailedSaveTheWindowClosesAndTheProgramQuitsAgain) {
  struct Case {
    const char* what;
    // Answers what it shows before the failure box, which the test answers.
    std::function<void(DocumentCommands&, const std::string& file, std::string* failure)> fail;
  };
  // The three failures take different ways: another destination, the document's own path, and a
  // save started from inside the close chain. What follows must be the same for all of them.
  const Case cases[] = {
      {"Save to a missing folder",
       [](DocumentCommands& t, const std::string&, std::string* failure) {
         AnswerBox(failure);
         std::string missing = wkt::WorkFolder() + "/no such folder/x.pdf";
         t.Run("CommandSaveDocument", &missing);
       }},
      {"Save cut short by the file-size limit",
       [](DocumentCommands& t, const std::string& file, std::string* failure) {
         AnswerBox(failure);
         // The size is read before the limit takes hold, and the limit ends with the lambda, once
         // the save has returned.
         FileSizeLimit limit(Bytes(file).size() / 2);
         t.Run("CommandSaveDocument");
       }},
      {"the prompt's Save cut short",
       [](DocumentCommands& t, const std::string& file, std::string* failure) {
         // The prompt shows first and the failure box after it, so the answers are queued in that
         // order.
         pk::test::AnswerAlert(UI::ProductWindowTitle(), "Save");
         AnswerBox(failure);
         FileSizeLimit limit(Bytes(file).size() / 2);
         t.Run("CommandPrepareAndTryToCloseDocument");
       }},
  };
  UI::GetGlobalCommandManager()->InitializeWithContext(nullptr);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = RepairedPdf("after-failed-save-" + std::to_string(n++) + ".pdf");
    Open(file);
    OneWindowProgram program(controller.get());
    QuittingDelegate& delegate = program.delegate;
    std::string failure;
    c.fail(*this, file, &failure);
    pk::test::RunUntilIdle();
    // These have to hold before the real checks start: the save failed, its box was answered, and
    // there are still edits to ask about.
    ASSERT_EQ(pk::test::PendingModalAnswers(), 0);
    ASSERT_NE(failure.find("could not be saved"), std::string::npos) << failure;
    ASSERT_TRUE(Modified());
    pk::Window* window = controller->getMainWindow();
    // Compared at the end with the count then: no new beep means that neither Quit nor the close
    // button was refused, as they would be during a save.
    const unsigned beeps = pk::Application::Shared()->BeepCount();
    const auto ask = [](const char* button, std::string* asked) {
      pk::test::AnswerModal(UI::ProductWindowTitle(), [button, asked](pk::Window* w) {
        CollectTexts(w->ContentView(), asked);
        pk::test::PressButtonTitled(w, button);
      });
    };

    std::string asked;
    ask("Cancel", &asked);
    // The delegate passes the request to the window, which asks about the edits. Cancel makes it
    // decline, so window and edits are still there for the close button below.
    pk::Application::Shared()->Terminate();
    pk::test::RunUntilIdle();
    EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
    EXPECT_NE(asked.find("save the changes"), std::string::npos) << "Quit asks: " << asked;
    EXPECT_FALSE(delegate.agreed) << "cancelled";
    EXPECT_FALSE(window->IsClosed());

    // The texts are appended, so those of the first prompt would otherwise satisfy the check meant
    // for the second.
    asked.clear();
    ask("Don't Save", &asked);
    window->PerformClose();
    pk::test::RunUntilIdle();
    EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
    EXPECT_NE(asked.find("save the changes"), std::string::npos) << "the close button asks: " << asked;
    EXPECT_TRUE(window->IsClosed());
    EXPECT_EQ(pk::Application::Shared()->BeepCount(), beeps) << "nothing refused";
    pk::test::ClearModalAnswers();
    TearDown();
    controller = nullptr;
  }
}

}  // namespace
