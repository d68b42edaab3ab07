// The application commands, the message boxes and the comic-book import
// over the global manager: archives turned into PDFs by the conversion
// plug-in's command and opened in main windows, the failure message, the
// web pages through a recording shell, the default-application prompt in
// temporary XDG folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "ComicArchives.h"
#include "CommandTestSupport.h"
#include "ImageFilesToPdf.h"
#include "WindowKitTestSupport.h"
#include "bl/BLService.h"
#include "bl/DocManager.h"
#include "bl/RecentDocumentList.h"
#include "pk/ClassRegistry.h"
#include "pk/Controls.h"
#include "pk/TextEditing.h"
#include "pk/PanelTestDriver.h"
#include "pk/Panels.h"
#include "pk/Reachability.h"
#include "pk/TestDriver.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/path_helper.h"
#include "support-proxy/settings/settings.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui/AppCommandParams.h"
#include "ui/MainWindowController.h"
#include "ui/ModuleKeepers.h"
#include "ui/PageRenderWindow.h"
#include "ui/ViewCommandState.h"

namespace fs = std::filesystem;

namespace {

using orlo_test::ArchiveEntry;

UI::CommandManagerMac* Global() { return UI::GetGlobalCommandManager(); }

// The parameter goes through untyped, so its real type has to be the one the named command reads:
// a std::string for the archive import, an int for the network check, a ShowMessageBoxParams for
// the gateway box.
ui::Ref<ui::Object> RunGlobal(const char* name, void* param = nullptr) {
  return Global()->ExecuteCommandByClassName(SL::AtomOf(name), param);
}

// Every text field's text in the window, one per line.
std::string WindowText(pk::View* view) {
  // A view's own text comes before that of its subviews, depth first. A null view gives an empty
  // string, so a window without a content view needs no check by the caller.
  std::string out;
  if (!view) return out;
  if (auto* field = dynamic_cast<pk::TextField*>(view)) out += pk::UTF8(field->StringValue()) + "\n";
  for (const auto& sub : view->Subviews()) out += WindowText(sub.get());
  return out;
}

// Answers the next modal window or alert with the button of that title,
// keeping its texts.
void AnswerKeeping(std::string* text, const std::string& button) {
  // The answer is queued here and runs later, when the command puts up its window. The string
  // behind the pointer must therefore outlive that command, and the call has to come before
  // RunGlobal.
  pk::test::AnswerModal("", [text, button](pk::Window* w) {
    *text = w->Title() + "\n" + WindowText(w->ContentView());
    // The texts are taken before the press, while the window is still up, and serve as the failure
    // output when no button has that title.
    EXPECT_TRUE(pk::test::PressButtonTitled(w, button)) << *text;
  });
}

// ---- The windows the fixture open command opens ----

std::vector<ui::Ref<UI::MainWindowController>>& Windows() {
  // Allocated once and never freed, so no destructor releases window controllers at program exit.
  // FixtureOpen adds to the list, FixtureStore searches it and the ComicImport tear-down empties
  // it.
  static auto* windows = new std::vector<ui::Ref<UI::MainWindowController>>();
  return *windows;
}
std::vector<std::string>& OpenedPaths() {
  static auto* paths = new std::vector<std::string>();
  return *paths;
}

// Gives the path of the document the window shows, or an empty string when the window has no
// document view controller. FixtureStore compares it with the path it is asked for.
std::string PathOf(UI::MainWindowController* c) {
  const auto& render = c->getPDFDocumentViewController();
  return render ? conv::details::w2utf_conv(render->GetFilePath()).str() : std::string();
}

// Opens the path it is given (a const std::string*) in a new main window,
// as the application's open does.
class FixtureOpen : public UI::CommandBaseMac {
 public:
  using UI::CommandBaseMac::CommandBaseMac;
  // Stands in for the application's open command. The path is noted before the document is opened,
  // so OpenedPaths counts the requests, while Windows holds just the documents that did open.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    const auto* path = static_cast<const std::string*>(param);
    if (!path) return {};
    OpenedPaths().push_back(*path);
    ui::Ref<UI::MainWindowController> c = UI::MainWindowController::initWithProtocol(nullptr);
    c->initialize();
    // Any result but 0 is a failure. The controller is shut down here because it never reaches
    // Windows, and the tear-down deinitializes only what is in that list.
    if (c->OpenDocument(*path) != 0) {
      c->deinitialize();
      return {};
    }
    pk::test::RunUntilIdle();
    Windows().push_back(c);
    return ui::Ref<ui::Object>(c.get());
  }
};

const ui::Class* FixtureOpenClass() {
  // Made on the first call and kept, so the two command names the suite registers share a single
  // class object.
  static const ui::Class* const cls = [] {
    // A name of its own: the store makes its commands by class name, and the
    // program's open command is registered under the command's.
    auto* made = new ui::Class("FixtureOpenDocumentByPath", UI::CommandBaseMac::BaseClass(), {});
    // The registry gets a maker that captures the class pointer by value, so each FixtureOpen is
    // built with the class it was registered for.
    pk::ClassRegistry::Shared().Register(made, [made] { return ui::Ref<ui::Object>::Adopt(new FixtureOpen(made)); });
    return made;
  }();
  return cls;
}

// The store the import asks for a window that shows the PDF already.
class FixtureStore : public UI::MainWindowStoreProtocol {
 public:
  // The store keeps no windows of its own: it answers from the shared Windows list, so a window
  // opened through FixtureOpen is found by the next import.
  size_t windowCount() const override { return Windows().size(); }
  // An id is simply the index in Windows: two open windows have the ids 0 and 1. The ids hold only
  // as long as the list is not changed.
  std::vector<uint32_t> windowIdStore() const override {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < Windows().size(); ++i) ids.push_back(i);
    return ids;
  }
  UI::MainWindowControllerProtocol* windowControllerById(uint32_t id) const override {
    // An id past the end gives null instead of reading outside the list.
    return id < Windows().size() ? Windows()[id].get() : nullptr;
  }
  // The search compares full paths and returns the first match. The pointer stays owned by
  // Windows, and null tells the caller that no window shows that file.
  UI::MainWindowControllerProtocol* windowControllerByFilePath(const std::string& path, bool show) override {
    for (const auto& c : Windows())
      if (PathOf(c.get()) == path) {
        // Nothing is really brought to the front; the request is counted, which lets a test tell a
        // raised window from one opened anew.
        if (show) ++raised;
        return c.get();
      }
    return nullptr;
  }
  int raised = 0;
};

// Returns what the tool printed and drops its exit status, so a caller learns of a failure only
// from the text.
std::string Tool(const std::vector<std::string>& argv) {
  std::string out;
  pk::test::RunTool(argv, &out);
  return out;
}

// "W x H" of each page, as pdfinfo gives them.
std::vector<std::string> PageSizes(const std::string& pdf) {
  std::vector<std::string> sizes;
  // With a page range pdfinfo prints a size line for each page instead of one for the document.
  // Pages after the hundredth would not be listed.
  std::istringstream in(Tool({"pdfinfo", "-f", "1", "-l", "100", pdf}));
  std::string line;
  while (std::getline(in, line)) {
    // "Page    1 size: 10 x 20 pts" passes. "Pages: 3" and the rotation lines also start with
    // "Page" but have no "size:", so they are skipped.
    if (line.rfind("Page", 0) != 0 || line.find("size:") == std::string::npos) continue;
    // The 5 steps over "size:". From " 10 x 20 pts" the three words read are 10, x and 20, which
    // become "10x20"; the unit is left unread.
    std::istringstream words(line.substr(line.find("size:") + 5));
    std::string w, x, h;
    words >> w >> x >> h;
    sizes.push_back(w + "x" + h);
  }
  return sizes;
}

// "W x H" of each image, as pdfimages lists them.
std::vector<std::string> ImageSizes(const std::string& pdf) {
  std::vector<std::string> sizes;
  std::istringstream in(Tool({"pdfimages", "-list", pdf}));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    // The columns are page, number, type, width and height. The header fails the digit test and
    // the dashed rule has a single word. Soft masks are listed as "smask", so they are not counted
    // as images. The length test must come first, as it guards the indexing.
    if (w.size() > 4 && std::isdigit(static_cast<unsigned char>(w[0][0])) && w[2] == "image")
      sizes.push_back(w[3] + "x" + w[4]);
  }
  return sizes;
}

SODetails::BasicServiceObjectPtr<BLDocManager> DocManager() {
  auto hub = SP::GetServiceAs<BLService>("BLService");
  BLDocManager* rawManager = nullptr;
  hub->GetDocManager(&rawManager);
  return SODetails::BasicServiceObjectPtr<BLDocManager>::Attach(rawManager);
}

// Gives the path of the newest entry as the list orders them, that is item 0, or an empty string
// when the list is empty.
std::wstring RecentFirst() {
  BLRecentDocumentList* rawList = nullptr;
  DocManager()->GetRecentDocumentList(&rawList);
  auto list = SODetails::BasicServiceObjectPtr<BLRecentDocumentList>::Attach(rawList);
  uint32_t count = 0;
  list->GetCount(&count);
  if (count == 0) return L"";
  _RecentItem item{};
  list->GetItem(0, &item);
  // Built from pointer and length, so the path need not end in a null character.
  return std::wstring(item.path, item.pathLength);
}

// The picture fixtures of the graphics library, with their reference
// decoding (8-bit RGBA) beside each.
std::string PictureFixture(const std::string& name) {
  return std::string(ORLO_SOURCE_DIR) + "/Graphics/source/Graphics/tests/data/" + name;
}

// Reads bytes unchanged, without newline conversion. A file that cannot be opened gives an empty
// string, so callers check the size or compare contents.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the import with the real conversion command but the fixture's open command and window
// store. The command classes are swapped once for the suite, while the store, the folder and the
// opened windows belong to a single test.
class ComicImport : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The classes must be registered before the manager is initialized below, because it is then
    // that the manager takes up its commands. Both open commands, with and without the recent
    // flag, lead to FixtureOpen, so either one is recorded.
    UI::RegisterCommandClass(converter::ImageCommandClass(), SL::AtomOf("CommandCreatePDFFromImageFiles"),
                             UI::kGlobalCommandManager);
    UI::RegisterCommandClass(FixtureOpenClass(), SL::AtomOf("CommandAppOpenDocumentByPathIsRecentTrue"),
                             UI::kGlobalCommandManager);
    UI::RegisterCommandClass(FixtureOpenClass(), SL::AtomOf("CommandAppOpenDocumentByPath"), UI::kGlobalCommandManager);
    Global()->InitializeWithContext(nullptr);
    // The recent-documents panel makes the list at start; here the test.
    try {
      // A service exception is swallowed, so the suite goes on with whatever list the manager
      // holds.
      DocManager()->InitRecentDocumentList();
    } catch (const ServiceObjectException&) {
    }
  }
  // Undoes the set-up in the same order: names out, built-in open classes back in, then the
  // manager initialized again so it stops using the fixture class. The image command is
  // unregistered and not put back.
  static void TearDownTestSuite() {
    UI::UnregisterCommandClass(SL::AtomOf("CommandCreatePDFFromImageFiles"));
    UI::UnregisterCommandClass(SL::AtomOf("CommandAppOpenDocumentByPathIsRecentTrue"));
    UI::UnregisterCommandClass(SL::AtomOf("CommandAppOpenDocumentByPath"));
    // The built-in classes go back under their names for the suites after this.
    for (const char* name : {"CommandAppOpenDocumentByPathIsRecentTrue", "CommandAppOpenDocumentByPath"})
      UI::RegisterCommandClass(pk::ClassRegistry::Shared().Lookup(name), SL::AtomOf(name), UI::kGlobalCommandManager);
    Global()->InitializeWithContext(nullptr);
  }
  void SetUp() override {
    // The global store points into this fixture object, so TearDown has to clear it before the
    // object is destroyed.
    UI::SetMainWindowStore(&store);
    OpenedPaths().clear();
    // A new number for each test, as in comics-1 and comics-2, keeps archive paths apart. Since
    // the extraction folder is named after a hash of the path, two tests that both use "Book.cbz"
    // would get different folders too.
    folder = fs::path(wkt::WorkFolder()) / ("comics-" + std::to_string(++serial));
    fs::create_directories(folder);
  }
  void TearDown() override {
    // The store goes first, so nothing can look up a window while the windows are being shut down.
    // The controllers are deinitialized while Windows still holds them, and only then released.
    UI::SetMainWindowStore(nullptr);
    for (auto& c : Windows()) c->deinitialize();
    Windows().clear();
    pk::test::ClearModalAnswers();
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the tear-down; an
    // archive that was never unpacked simply has no folder.
    for (const std::string& archive : made) fs::remove_all(Extraction(archive), ec);
  }
  std::string Zip(const std::string& name, const std::vector<ArchiveEntry>& entries) {
    const std::string path = (folder / name).string();
    // Noted before writing, so the tear-down also covers an archive whose writing or import fails.
    made.push_back(path);
    EXPECT_TRUE(orlo_test::WriteZip(path, entries));
    return path;
  }
  std::string Rar(const std::string& name, const std::vector<ArchiveEntry>& entries) {
    const std::string path = (folder / name).string();
    made.push_back(path);
    EXPECT_TRUE(orlo_test::WriteRar(path, entries));
    return path;
  }
  // Works out the folder the import unpacks into: the temporary directory plus the decimal hash of
  // the archive's wide path. The tests use it to find the finished PDF, so it has to match the
  // import's own naming exactly.
  static fs::path Extraction(const std::string& archive) {
    return conv::WideToPath(PathHelper::GetTemporaryDirectory()) /
           std::to_string(UI::_WideStringHash(conv::details::utf2w_conv(archive).str()));
  }
  // The text of the failure message the import shows for the archive.
  std::string FailureText(const std::string& archive) {
    std::string text;
    // Queued before the command runs, since the command waits in the message box until it is
    // answered.
    AnswerKeeping(&text, "OK");
    // A copy, because the archive is const here and the command takes a pointer to non-const data.
    std::string param = archive;
    RunGlobal("CommandCreatePDFFromComicBookFile", &param);
    // The queued answer is used up only if a box appeared. If none did, the answer is dropped
    // below so it cannot press a button in a later box.
    EXPECT_EQ(pk::test::PendingModalAnswers(), 0) << "no message for " << archive;
    pk::test::ClearModalAnswers();
    return text;
  }

  FixtureStore store;
  fs::path folder;
  // Their extraction folders go with the test.
  std::vector<std::string> made;
  static inline int serial = 0;
};

// Each picture has a size of its own, so the page sizes of a PDF tell which pictures are in it and
// in what order: 10x20 is red, 30x40 green, 50x60 blue.
const std::string kRed = orlo_test::PngBytes(10, 20, 0xFF0000);
const std::string kGreen = orlo_test::PngBytes(30, 40, 0x00FF00);
const std::string kBlue = orlo_test::PngBytes(50, 60, 0x0000FF);

TEST_F(ComicImport, PagesComeInNaturalOrderAsBigAsTheirPixelsAndTheRecentListKeepsTheArchive) {
  // The entries are stored out of order. Plain text order would put 10.png before 2.png; natural
  // order gives 1, 2, 10 and so the sizes 10x20, 30x40, 50x60. The text file and the empty PNG add
  // no page.
  const std::string archive = Zip("Book.cbz", {{"Book/10.png", kBlue},
                                               {"Book/notes.txt", "not an image"},
                                               {"Book/2.png", kGreen},
                                               {"Book/1.png", kRed},
                                               {"Book/empty.png", ""}});
  std::string param = archive;
  // The command returns an empty object even on success, so the outcome is read from OpenedPaths
  // and the PDF itself.
  EXPECT_FALSE(RunGlobal("CommandCreatePDFFromComicBookFile", &param));
  const std::string pdf = (Extraction(archive) / "Book.pdf").string();
  // An assertion, not an expectation, because the lines below read this PDF and index the first
  // window.
  ASSERT_EQ(OpenedPaths(), std::vector<std::string>{pdf});
  EXPECT_EQ(PageSizes(pdf), (std::vector<std::string>{"10x20", "30x40", "50x60"}));
  EXPECT_EQ(ImageSizes(pdf), (std::vector<std::string>{"10x20", "30x40", "50x60"}));
  EXPECT_EQ(Tool({"qpdf", "--check", pdf}).find("WARNING"), std::string::npos);
  ASSERT_EQ(Windows().size(), 1u);
  // Asked of the window's own command manager, not the global one, as the state belongs to the
  // document in that window.
  UI::CommandMac* saveAs = Windows()[0]->getCommandManager()->CommandByClassName(SL::AtomOf("CommandSaveAsDocument"));
  ASSERT_NE(saveAs, nullptr);
  EXPECT_EQ(saveAs->GetViewStateMode(), 0) << "a converted archive is not saved under a name";
  EXPECT_EQ(RecentFirst(), conv::details::utf2w_conv(archive).str());

  // The same archive again only raises its window.
  RunGlobal("CommandCreatePDFFromComicBookFile", &param);
  // The path count stays at 1, so the open command did not run a second time; the raise came
  // through the store, which found the window by the path of the PDF.
  EXPECT_EQ(OpenedPaths().size(), 1u);
  EXPECT_EQ(store.raised, 1);
  EXPECT_EQ(Windows().size(), 1u);
}

TEST_F(ComicImport, RarArchivesInAnyCaseAndSubfoldersComeFlat) {
  // The extension is in capitals and two entries share the name 01.png. Folders are dropped on
  // unpacking, so red from a/ overwrites green from b/, leaving 01.png at 10x20 and 02.png at
  // 50x60.
  const std::string archive =
      Rar("Story.CBR", {{"Story/b/01.png", kGreen}, {"Story/a/01.png", kRed}, {"Story/02.png", kBlue}});
  std::string param = archive;
  RunGlobal("CommandCreatePDFFromComicBookFile", &param);
  const std::string pdf = (Extraction(archive) / "Story.pdf").string();
  ASSERT_EQ(OpenedPaths(), std::vector<std::string>{pdf});
  // a/01.png came later and replaced b/01.png.
  EXPECT_EQ(PageSizes(pdf), (std::vector<std::string>{"10x20", "50x60"}));
}

TEST_F(ComicImport, UnreadableArchivesGiveTheFailureMessageAndOpenNothing) {
  // An extension the import does not convert. The message has to name the archive and carry the
  // error number.
  const std::string other = (folder / "story.cb7").string();
  std::ofstream(other, std::ios::binary) << "7z";
  std::string text = FailureText(other);
  EXPECT_NE(text.find(other), std::string::npos) << text;
  EXPECT_NE(text.find("131076"), std::string::npos) << text;

  const std::string damaged = (folder / "Damaged.cbz").string();
  // Begins with the signature of a ZIP entry and breaks off, so the type looks right and the
  // failure comes from reading the contents.
  std::ofstream(damaged, std::ios::binary) << "PK\x03\x04 cut short";
  EXPECT_NE(FailureText(damaged).find(damaged), std::string::npos);

  // Sound archives but for the last field of the entry, which the archives that convert leave
  // unset. Both formats must end in the same error number.
  const std::string locked = Zip("Locked.cbz", {{"1.png", kRed, 0, true}});
  EXPECT_NE(FailureText(locked).find("131076"), std::string::npos);
  const std::string lockedRar = Rar("Locked.cbr", {{"1.png", kRed, 0, true}});
  EXPECT_NE(FailureText(lockedRar).find("131076"), std::string::npos);

  // Past the entry limit: the message, and nothing unpacked stays.
  std::vector<ArchiveEntry> many = {{"0.png", kRed}};
  // The loop adds 10000 text entries to the one picture, 10001 in all. The picture is there so
  // that the archive would have a page to show if the limit did not stop it.
  for (int i = 1; i <= 10000; ++i) many.push_back({std::to_string(i) + ".txt", "x"});
  const std::string crowd = Rar("Crowd.cbr", many);
  EXPECT_NE(FailureText(crowd).find(crowd), std::string::npos);
  EXPECT_FALSE(fs::exists(Extraction(crowd) / "Crowd"));

  // A path longer than the system takes.
  const std::string longPath = (folder / (std::string(4096, 'l') + ".cbz")).string();
  EXPECT_NE(FailureText(longPath).find("131076"), std::string::npos);

  // FixtureOpen notes a path before trying it, so an empty list means that none of these archives
  // even led to an attempt to open something.
  EXPECT_TRUE(OpenedPaths().empty());
  // No archive at all: nothing, not even a message.
  RunGlobal("CommandCreatePDFFromComicBookFile", nullptr);
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
}

TEST_F(ComicImport, AnArchiveWithoutImagesOpensNothingAndSaysNothing) {
  // One entry has no image extension, the other has one but does not decode. Neither makes a page,
  // so no PDF is written and nothing is passed to the open command.
  const std::string archive = Zip("Text.cbz", {{"readme.txt", "words"}, {"cover.png", "not a png"}});
  std::string param = archive;
  RunGlobal("CommandCreatePDFFromComicBookFile", &param);
  EXPECT_TRUE(OpenedPaths().empty());
  EXPECT_FALSE(fs::exists(Extraction(archive) / "Text.pdf"));
}

TEST_F(ComicImport, GifAndJpeg2000PagesBecomePagesOfTheirSize) {
  // The numbers in the names fix the page order, so each size can be matched to its picture: 48x48
  // for the first, 4x2 for the other two. The animated GIF makes one page, not one for each frame.
  const std::string archive = Zip("Scans.cbz", {{"Scans/1.jp2", ReadWhole(PictureFixture("jp2-noise.jp2"))},
                                                {"Scans/2.gif", ReadWhole(PictureFixture("gif-animated.gif"))},
                                                {"Scans/3.j2k", ReadWhole(PictureFixture("j2k-rgb.j2k"))}});
  std::string param = archive;
  RunGlobal("CommandCreatePDFFromComicBookFile", &param);
  const std::string pdf = (Extraction(archive) / "Scans.pdf").string();
  ASSERT_EQ(OpenedPaths(), std::vector<std::string>{pdf});
  EXPECT_EQ(PageSizes(pdf), (std::vector<std::string>{"48x48", "4x2", "4x2"}));
  EXPECT_EQ(ImageSizes(pdf), (std::vector<std::string>{"48x48", "4x2", "4x2"}));
}

TEST_F(ComicImport, WithoutARequestTheUserChoosesTheImagesAndWhereThePdfGoes) {
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream((folder / name).string(), std::ios::binary) << bytes;
    return (folder / name).string();
  };
  const std::string one = write("one.png", orlo_test::PngBytes(1, 1, 0x808080));
  const std::string bad = write("bad.png", "\x89PNG broken");
  const std::string wide = write("wide.png", orlo_test::PngBytes(300, 7, 0x123456));
  std::vector<std::string> offered, saveTypes;
  std::string proposed;
  // Queues the answer to one open panel. An empty list stands for a user who cancels.
  auto chooseImages = [&](std::vector<std::string> paths) {
    // The answer runs after this lambda has returned, so the paths are captured by value. The
    // offered types are written through a reference to a variable of the test, which is still
    // alive then.
    pk::test::AnswerFilePanel([&offered, paths](pk::SavePanel* panel) {
      offered = panel->AllowedFileTypes();
      auto* open = dynamic_cast<pk::OpenPanel*>(panel);
      if (!open || paths.empty()) return panel->Cancel();
      open->SetChosenPaths(paths);
      // If the panel refuses the choice it is cancelled, so the command is not left waiting in it.
      if (!open->Ok()) panel->Cancel();
    });
  };
  // GONE: the folder is removed once the panel took it, so the write fails.
  auto saveAs = [&](const fs::path& dir, const std::string& name, bool gone = false) {
    // The three parameters are copied because they are gone by the time the panel opens; the rest
    // is captured by reference and belongs to the test body.
    pk::test::AnswerFilePanel([&, dir, name, gone](pk::SavePanel* panel) {
      saveTypes = panel->AllowedFileTypes();
      // Read before the name is replaced below, so this is the name the command itself suggested.
      proposed = panel->NameFieldStringValue();
      // An empty name means the user cancels. An open panel appearing where the save panel is due
      // is cancelled as well, so answers queued out of step cannot write a file.
      if (dynamic_cast<pk::OpenPanel*>(panel) || name.empty()) return panel->Cancel();
      panel->SetDirectory(dir.string());
      panel->SetNameFieldStringValue(name);
      if (!panel->Ok()) return panel->Cancel();
      if (gone) fs::remove_all(dir);
    });
  };

  // Answers are used in the order they are queued, and the command asks for the images before the
  // place to save, so the open panel's answer has to come first.
  chooseImages({one, bad, wide});
  saveAs(folder, "Made.pdf");
  RunGlobal("CommandCreatePDFFromImageFiles", nullptr);
  EXPECT_EQ(pk::test::PendingPanelAnswers(), 0);
  // JPEG 2000 is not offered in this panel, although such pages are converted when they come from
  // an archive.
  EXPECT_EQ(offered, (std::vector<std::string>{"png", "jpg", "jpeg", "bmp", "gif", "tif", "tiff"}));
  EXPECT_EQ(saveTypes, std::vector<std::string>{"pdf"});
  // The suggestion is the first chosen image's name without its extension.
  EXPECT_EQ(proposed, "one");
  const std::string made = (folder / "Made.pdf").string();
  ASSERT_EQ(OpenedPaths(), std::vector<std::string>{made});
  // Three files were chosen and two pages came out: the broken PNG is passed over without stopping
  // the others.
  EXPECT_EQ(PageSizes(made), (std::vector<std::string>{"1x1", "300x7"}));

  // Cancelled in either panel: nothing written, nothing opened.
  chooseImages({});
  // Only the open panel has an answer queued here. Cancelling it must end the command before it
  // gets to a save panel.
  RunGlobal("CommandCreatePDFFromImageFiles", nullptr);
  chooseImages({wide});
  saveAs(folder, "");
  RunGlobal("CommandCreatePDFFromImageFiles", nullptr);
  // Zero means the second run did reach its save panel, and the name it proposed, checked next,
  // comes from that run.
  EXPECT_EQ(pk::test::PendingPanelAnswers(), 0);
  EXPECT_EQ(proposed, "wide");
  // Only files that are no images: the save panel does not even ask.
  chooseImages({bad});
  saveAs(folder, "Nothing.pdf");
  RunGlobal("CommandCreatePDFFromImageFiles", nullptr);
  EXPECT_FALSE(fs::exists(folder / "Nothing.pdf"));
  // The save panel's answer is still waiting, which shows the panel never opened. It has to be
  // cleared, or the next run's open panel would take it.
  EXPECT_EQ(pk::test::PendingPanelAnswers(), 1);
  pk::test::ClearPanelAnswers();
  // Still the one path from Made.pdf; neither the cancelled runs nor the one without images added
  // to it.
  EXPECT_EQ(OpenedPaths().size(), 1u);

  // A PDF that could not be written is not opened: the box names its path.
  const fs::path gone = folder / "gone";
  fs::create_directories(gone);
  chooseImages({one});
  // The folder exists while the panel checks it and is removed right after, so the failure comes
  // at the writing and not at the choice.
  saveAs(gone, "Lost.pdf", true);
  std::string text;
  AnswerKeeping(&text, "OK");
  RunGlobal("CommandCreatePDFFromImageFiles", nullptr);
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0) << "no message for the lost PDF";
  EXPECT_NE(text.find((gone / "Lost.pdf").string()), std::string::npos) << text;
  EXPECT_EQ(OpenedPaths().size(), 1u);
}

TEST(ImageFilesToPdf, OnePagePerImageThatLoadsAndNoneWithoutImages) {
  const fs::path dir = fs::path(wkt::WorkFolder()) / "images";
  fs::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream((dir / name).string(), std::ios::binary) << bytes;
    return (dir / name).string();
  };
  const std::string one = write("one.png", orlo_test::PngBytes(1, 1, 0x808080));
  const std::string bad = write("bad.png", "\x89PNG broken");
  const std::string wide = write("wide.png", orlo_test::PngBytes(300, 7, 0x123456));
  const std::string pdf = (dir / "out.pdf").string();
  // Two of the four files load, so the call succeeds with two pages. An image that is broken or
  // missing is left out and is no failure as long as another one loads.
  ASSERT_TRUE(converter::WriteImagesPdf(pdf, {one, bad, (dir / "missing.png").string(), wide}));
  EXPECT_EQ(PageSizes(pdf), (std::vector<std::string>{"1x1", "300x7"}));
  // With no image that loads the result is false and no file is left behind.
  EXPECT_FALSE(converter::WriteImagesPdf((dir / "none.pdf").string(), {bad}));
  EXPECT_FALSE(fs::exists(dir / "none.pdf"));
  // The image is good but the target folder does not exist, so false also stands for a PDF that
  // could not be written.
  EXPECT_FALSE(converter::WriteImagesPdf((dir / "no-folder" / "x.pdf").string(), {one}));
}

// The samples of a PPM or PGM file, with its size and samples a pixel.
std::string Netpbm(const std::string& path, int& width, int& height, int& channels) {
  // A missing file reads as empty, so the header fields fail to parse, the channel count becomes 0
  // and the result is empty.
  std::istringstream in(ReadWhole(path));
  std::string magic;
  int maxValue = 0;
  in >> magic >> width >> height >> maxValue;
  // Takes exactly the one whitespace byte that ends the header. Skipping whitespace in general
  // would also eat samples whose value happens to be that of a space or newline.
  in.get();
  channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
  // A maximum of 255 means one byte a sample, which the callers' indexing relies on. Any other
  // depth gives an empty string even though the channel count is set.
  if (!channels || maxValue != 255) return {};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ImageFilesToPdf, GifAndJpeg2000PicturesArePagesOfTheirPixelsAndDamagedOnesAreLeftOut) {
  const fs::path dir = fs::path(wkt::WorkFolder()) / "pictures";
  fs::create_directories(dir);
  const std::vector<std::string> pictures = {"gif-transparent.gif", "gif-animated.gif", "gif-offset.gif",
                                             "jp2-rgba.jp2",        "j2k-rgb.j2k",      "jp2-gray.jp2"};
  // Cut short, each fails to load and makes no page.
  auto cut = [&](const std::string& name) {
    const std::string bytes = ReadWhole(PictureFixture(name));
    const std::string path = (dir / ("cut-" + name)).string();
    // Half of the bytes are kept, so the file still begins as a real picture and breaks off in the
    // middle.
    std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    return path;
  };
  // The damaged files are put first. If either made a page, all later pages would shift and the
  // page numbers below, which are the index plus 1, would no longer fit their pictures.
  std::vector<std::string> files = {cut("gif-interlaced.gif"), cut("jp2-noise.jp2")};
  for (const std::string& name : pictures) files.push_back(PictureFixture(name));
  const std::string pdf = (dir / "pictures.pdf").string();
  ASSERT_TRUE(converter::WriteImagesPdf(pdf, files));
  EXPECT_EQ(PageSizes(pdf), std::vector<std::string>(pictures.size(), "4x2"));
  EXPECT_EQ(ImageSizes(pdf).front(), "4x2");
  EXPECT_EQ(Tool({"qpdf", "--check", pdf}).find("WARNING"), std::string::npos);
  // Each page's image holds the picture's colours, and its soft mask the
  // picture's opacity, exactly where the picture has any transparency.
  // (Drawn, the images are smoothed: they ask to be interpolated.)
  constexpr int kTolerance = 1, kW = 4, kH = 2;
  for (size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(pictures[i]);
    const std::string page = std::to_string(i + 1);
    const std::string prefix = (dir / ("page-" + page)).string();
    // Without a format option pdfimages writes PPM or PGM files, numbered from the prefix: -000 is
    // the page's picture and -001 its soft mask when there is one.
    Tool({"pdfimages", "-f", page, "-l", page, pdf, prefix});
    int width = 0, height = 0, channels = 0;
    const std::string colours = Netpbm(prefix + "-000.ppm", width, height, channels);
    ASSERT_EQ(channels, 3);
    ASSERT_EQ(width, kW);
    ASSERT_EQ(height, kH);
    ASSERT_EQ(colours.size(), size_t(kW * kH * 3));
    const std::string rgba = ReadWhole(PictureFixture(pictures[i]) + ".rgba");
    // The size is checked before indexing: 4 x 2 pixels of four bytes are 32 bytes.
    ASSERT_EQ(rgba.size(), size_t(kW * kH * 4));
    std::string alphas;
    // Opacity is the last of the four bytes, so pixel 0 has it at byte 3 and pixel 1 at byte 7.
    for (size_t p = 0; p < size_t(kW * kH); ++p) alphas += rgba[p * 4 + 3];
    std::string mask;
    // One value other than 255 is enough to need a mask.
    if (alphas.find_first_not_of('\xFF') != std::string::npos) {
      const std::string maskFile = prefix + "-001.ppm";
      // The mask may come out as a colour or as a grey file, so whichever exists is read, and the
      // channel count is overwritten with that of the mask.
      const std::string samples = Netpbm(fs::exists(maskFile) ? maskFile : prefix + "-001.pgm", width, height, channels);
      ASSERT_GT(channels, 0) << "no soft mask";
      ASSERT_EQ(samples.size(), size_t(kW * kH * channels));
      // Takes the first sample of each pixel, stepping by 3 in a colour file and by 1 in a grey
      // one. The mask is then compared exactly, without the tolerance given to colours.
      for (size_t p = 0; p < size_t(kW * kH); ++p) mask += samples[p * size_t(channels)];
      EXPECT_EQ(mask, alphas);
    } else {
      EXPECT_FALSE(fs::exists(prefix + "-001.ppm") || fs::exists(prefix + "-001.pgm")) << "a mask of an opaque picture";
    }
    for (size_t p = 0; p < size_t(kW * kH); ++p) {
      if (rgba[p * 4 + 3] == 0) continue;  // no colour under full transparency
      // The extracted picture has three bytes a pixel and the reference four, hence the different
      // strides: pixel 2 starts at byte 6 in one and byte 8 in the other. The casts keep values
      // above 127 from counting as negative where char is signed.
      for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(uint8_t(colours[p * 3 + c]), uint8_t(rgba[p * 4 + c]), kTolerance)
            << "pixel " << p << " channel " << c;
    }
  }
}

TEST(ImageFilesToPdf, APictureOverTheDecodedPixelBoundIsAPageOfEveryOtherPixel) {
  const fs::path dir = fs::path(wkt::WorkFolder()) / "large-picture";
  fs::create_directories(dir);
  // 8193 x 8193 is just over 2^26 pixels: every second row and column.
  const std::string picture = (dir / "large.png").string();
  // 8193 squared is 67125249, against 67108864 for 2^26, which is 8192 squared. One row and one
  // column more are thus enough to pass the bound.
  ASSERT_EQ(pk::test::RunTool({"convert", "-size", "8193x8193", "xc:#336699", "-depth", "8", "PNG24:" + picture}), 0);
  const std::string pdf = (dir / "large.pdf").string();
  ASSERT_TRUE(converter::WriteImagesPdf(pdf, {picture}));
  // Keeping columns 0, 2, 4 up to 8192 leaves 4097 of the 8193, and the same for rows. The page
  // shrinks along with the picture.
  EXPECT_EQ(PageSizes(pdf), std::vector<std::string>{"4097x4097"});
  EXPECT_EQ(ImageSizes(pdf), std::vector<std::string>{"4097x4097"});
  fs::remove_all(dir);
}

// ---- Message boxes ----

class MessageBoxes : public testing::Test {
 protected:
  // Initialized anew for each test, so a command's state from one test does not carry over to the
  // next.
  void SetUp() override { Global()->InitializeWithContext(nullptr); }
  void TearDown() override { pk::test::ClearModalAnswers(); }
};

TEST_F(MessageBoxes, TheGatewayBoxAnswersOnlyWhereAskedAndAMillionCharactersShow) {
  // Starts at a value the first box has no button for, so kUIChoiceYes can only come from the
  // command writing the answer.
  UIChoice choice = kUIChoiceCancel;
  std::string text;
  AnswerKeeping(&text, "Yes");
  UI::ShowMessageBoxParams ask{L"Go on?", kUIAlertWarning, kUIButtonsYesNo, &choice};
  RunGlobal("CommandShowMessageBox", &ask);
  EXPECT_EQ(choice, kUIChoiceYes);
  EXPECT_NE(text.find("Go on?"), std::string::npos) << text;

  AnswerKeeping(&text, "OK");
  // The answer pointer is null: the box must still appear and the command must not write through
  // it.
  UI::ShowMessageBoxParams tell{L"Done.", kUIAlertInformational, kUIButtonsOK, nullptr};
  RunGlobal("CommandShowMessageBox", &tell);
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0) << "shown without an answer pointer";

  // The gateway refuses a text this long: nothing shows and the answer is
  // none.
  const std::wstring big(1 << 20, L'x');
  // 1 << 20 is 1048576 characters. The parameters hold a bare pointer into the string, which
  // therefore has to stay alive until the command returns. No answer is queued, as no box is
  // expected.
  UI::ShowMessageBoxParams large{big.c_str(), kUIAlertCritical, kUIButtonsOK, &choice};
  RunGlobal("CommandShowMessageBox", &large);
  EXPECT_EQ(choice, kUIChoiceNone);

  // Nothing to show: nothing shown, nothing written.
  choice = kUIChoiceCancel;
  // A missing text leaves the answer variable untouched, unlike the refused text above, which sets
  // it to none. The variable was reset first so the two cases can be told apart.
  UI::ShowMessageBoxParams empty{nullptr, kUIAlertCritical, kUIButtonsOK, &choice};
  RunGlobal("CommandShowMessageBox", &empty);
  RunGlobal("CommandShowMessageBox", nullptr);
  EXPECT_EQ(choice, kUIChoiceCancel);
}

// Gives -1 for an empty answer or one that is no number, so a missing answer is not mistaken for
// 0, which stands for No.
double Number(const ui::Ref<ui::Object>& answer) {
  const auto* value = dynamic_cast<const pk::Value*>(answer.get());
  return value ? value->NumberValue() : -1;
}

TEST_F(MessageBoxes, TheCustomWindowsAnswerTheirButtons) {
  const std::u16string question = u"Replace the file?";
  for (const auto& [press, yes] : {std::pair{"Yes", 1.0}, std::pair{"No", 0.0}}) {
    std::string text;
    AnswerKeeping(&text, press);
    // This command takes a UTF-16 string, not the wide string of the gateway box. The cast only
    // removes const, because RunGlobal takes a plain void pointer.
    EXPECT_EQ(Number(RunGlobal("CommandShowCustomMessageBoxYesNoWindow", const_cast<std::u16string*>(&question))), yes);
    EXPECT_NE(text.find("Replace the file?"), std::string::npos) << text;
  }
  // Without a question the answer is the same 0 as for No, and no answer is queued because no
  // window is due.
  EXPECT_EQ(Number(RunGlobal("CommandShowCustomMessageBoxYesNoWindow", nullptr)), 0);

  std::string text;
  AnswerKeeping(&text, "OK");
  const std::u16string note = u"Saved.";
  RunGlobal("CommandShowCustomMessageBoxWindow", const_cast<std::u16string*>(&note));
  EXPECT_NE(text.find("Saved."), std::string::npos);
  RunGlobal("CommandShowCustomMessageBoxWindow", nullptr);
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0);

  auto entered = [](const ui::Ref<ui::Object>& answer) {
    const auto* d = dynamic_cast<const pk::Dictionary*>(answer.get());
    return d && d->Text("text") ? *d->Text("text") : std::string("<none>");
  };
  // "message" is the question and "value" the text the field starts with. Nothing is typed, so OK
  // returns "Chapter 1" as it was, while Cancel returns an empty text and not the starting value.
  auto request = pk::Dictionary::Create();
  request->Set("message", std::string("Name?"));
  request->Set("value", std::string("Chapter 1"));
  for (const auto& [press, expected] : {std::pair{"OK", "Chapter 1"}, std::pair{"Cancel", ""}}) {
    AnswerKeeping(&text, press);
    EXPECT_EQ(entered(RunGlobal("CommandShowCustomMessageBoxWithTextField", request.get())), expected);
    EXPECT_NE(text.find("Name?"), std::string::npos) << text;
  }
  EXPECT_EQ(entered(RunGlobal("CommandShowCustomMessageBoxWithTextField", nullptr)), "");
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
}

TEST_F(MessageBoxes, TheNetworkCheckTellsTheUserOnlyWhenAsked) {
  // The probe is global and replaces the real network check, so the result does not depend on the
  // machine. It is taken out again at the end of the test.
  pk::SetReachabilityProbe([] { return false; });
  EXPECT_FALSE(RunGlobal("CommandCheckInternetConection", nullptr));
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
  std::string text;
  AnswerKeeping(&text, "OK");
  // The parameter is a pointer to an int; with a non-zero value the command may show its message.
  // A null pointer means a silent check.
  int tell = 1;
  // Offline the command returns an empty object, not a 0. Online it returns the number 1, with or
  // without the request to tell the user.
  EXPECT_FALSE(RunGlobal("CommandCheckInternetConection", &tell));
  EXPECT_NE(text.find("No internet connection is available."), std::string::npos) << text;
  pk::SetReachabilityProbe([] { return true; });
  EXPECT_EQ(Number(RunGlobal("CommandCheckInternetConection", &tell)), 1);
  EXPECT_EQ(Number(RunGlobal("CommandCheckInternetConection", nullptr)), 1);
  pk::SetReachabilityProbe({});
}

TEST_F(MessageBoxes, ResetPopUpsMakesTheMainWindowKeyAgain) {
  ui::Ref<UI::MainWindowController> c = UI::MainWindowController::initWithProtocol(nullptr);
  c->initialize();
  pk::Window* main = c->getMainWindow();
  main->MakeKeyAndOrderFront();
  pk::test::RunUntilIdle();
  // Checked first, so that the lost key status below is known to come from the panel.
  ASSERT_TRUE(main->IsMainWindow());
  auto popUp = pk::Panel::Create({{0, 0}, {100, 100}}, pk::kTitledWindowMask);
  popUp->MakeKeyAndOrderFront();
  pk::test::RunUntilIdle();
  ASSERT_FALSE(main->IsKeyWindow());
  // Run through the window's own manager, since the command has to know which main window to make
  // key.
  c->getCommandManager()->ExecuteCommandByClassName(SL::AtomOf("CommandResetPopUps"), nullptr);
  // Window focus may change through events, so these are handled before the state is read.
  pk::test::RunUntilIdle();
  EXPECT_TRUE(main->IsKeyWindow());
  popUp->Close();
  c->deinitialize();
}

// ---- Web pages ----

class WebPages : public testing::Test {
 protected:
  // Puts a small script in the place of the system's launcher. It appends its first argument to a
  // record file, so no browser starts and the tests can read which addresses were opened.
  void SetUp() override {
    record = fs::path(wkt::WorkFolder()) / "opened.txt";
    // The record is only ever appended to, so lines of an earlier test would otherwise be counted.
    fs::remove(record);
    launcher = fs::path(wkt::WorkFolder()) / "record-open";
    // The doubled backslash leaves \n for the shell's own printf, which then ends each address
    // with a newline. The record's path is written into the script in single quotes.
    std::ofstream(launcher) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
    fs::permissions(launcher, fs::perms::owner_all);
    ::setenv("ORLO_SHELL_LAUNCHER", launcher.c_str(), 1);
    Global()->InitializeWithContext(nullptr);
  }
  void TearDown() override {
    ::unsetenv("ORLO_SHELL_LAUNCHER");
    // The locale is a user setting that outlives the fixture, so it is put back to English.
    SetLocale(L"en");
  }
  static void SetLocale(const std::wstring& locale) { Settings::UserSettings()->ValueString(L"locale", locale); }
  // The addresses opened so far, waiting for the launcher's line.
  std::vector<std::string> Opened(size_t expected) {
    std::vector<std::string> lines;
    // Looks up to 500 times with 10 ms between, about five seconds in all. When the time is up the
    // lines found so far are returned, and the caller's comparison fails showing them.
    for (int i = 0; i < 500 && lines.size() < expected; ++i) {
      // The file is read from its start in each round, so the lines of the round before must be
      // dropped or they would count twice.
      lines.clear();
      std::ifstream in(record);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() < expected) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }
  fs::path record, launcher;
};

TEST_F(WebPages, FeedbackFollowsTheLanguageAndTheOtherPagesAreFixed) {
  // French and German have feedback pages of their own; Japanese, an empty locale and an unknown
  // one fall back to the address without a language.
  const std::pair<const wchar_t*, const char*> cases[] = {
      {L"fr", "https://www.orlopdf.org/fr/feedback/"}, {L"de", "https://www.orlopdf.org/de/feedback/"},
      {L"ja", "https://www.orlopdf.org/feedback/"},    {L"", "https://www.orlopdf.org/feedback/"},
      {L"xx", "https://www.orlopdf.org/feedback/"}};
  std::vector<std::string> expected;
  for (const auto& [locale, address] : cases) {
    SetLocale(locale);
    // The record grows over the whole test, so the full list is compared each time: after "de" it
    // must hold the French and the German address, in that order.
    RunGlobal("CommandFeedback");
    expected.push_back(address);
    EXPECT_EQ(Opened(expected.size()), expected) << conv::details::w2utf_conv(locale).str();
  }
  // Each page opens through a launcher process of its own, so two opened at
  // once may reach the record in either order: each is awaited in turn.
  RunGlobal("CommandSupport");
  expected.push_back("https://www.orlopdf.org/support/");
  EXPECT_EQ(Opened(expected.size()), expected);
  RunGlobal("CommandDisplayUserGuide");
  expected.push_back("https://www.orlopdf.org/help/linux/");
  EXPECT_EQ(Opened(expected.size()), expected);
}

TEST_F(WebPages, TheAboutPanelShowsTheNameVersionLineCopyrightAndCredits) {
  SetLocale(L"de");
  RunGlobal("CommandDisplayAboutBox");
  // The panel is not modal: the command returns with it still open, so it is fetched here and
  // needs no queued answer.
  pk::Window* about = pk::AboutPanel::Current();
  ASSERT_NE(about, nullptr);
  const std::string text = WindowText(about->ContentView());
  EXPECT_NE(text.find(pk::Application::BundleName()), std::string::npos) << text;
  EXPECT_NE(text.find("Version " + pk::AboutPanel::BundleInfo().shortVersion), std::string::npos) << text;
  EXPECT_NE(text.find("Copyright"), std::string::npos) << text;
  EXPECT_NE(pk::test::Find(about, "about-credits"), nullptr) << "the German credits";
  about->Close();
}

// ---- The default application ----

class DefaultApplication : public testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own configuration and data folders, xdg-1, xdg-2 and so on, so changing
    // the default application touches the fixture's files and not the user's.
    root = fs::path(wkt::WorkFolder()) / ("xdg-" + std::to_string(++serial));
    fs::remove_all(root);
    config = root / "config";
    fs::create_directories(config);
    fs::create_directories(root / "data/applications");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "etc").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    // Both entries declare the PDF type, so either can be set as its default; one stands for this
    // application and the other for a different viewer.
    for (const char* entry : {"orlopdf.desktop", "org.example.Viewer.desktop"})
      Write(root / "data/applications" / entry, "[Desktop Entry]\nType=Application\nName=X\nExec=orlopdf %f\n"
                                                "MimeType=application/pdf;\n");
    // A program that does nothing, put on the PATH below so the entry's Exec line names something
    // that exists.
    Write(root / "bin/orlopdf", "#!/bin/sh\nexit 0\n");
    fs::permissions(root / "bin/orlopdf", fs::perms::owner_all);
    // Copied into a string, because the pointer from getenv may no longer hold the old value once
    // PATH is set.
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", ((root / "bin").string() + ":" + oldPath).c_str(), 1);
    General().ShowDlgAllowOrloAsDefaultToOpenPDF.Value(true);
    General().AllowOrloAsDefaultToOpenPDF.Value(false);
    General().PreviousAPPAsDefaultToOpenPDF.Value(L"");
    // Comes after the options are set, as the command's enabled state is taken from them when the
    // manager is initialized.
    Global()->InitializeWithContext(nullptr);
  }
  void TearDown() override {
    ::setenv("PATH", oldPath.c_str(), 1);
    pk::test::ClearModalAnswers();
    // The options are one instance shared by the whole program, so they are left with the prompt
    // off and saved in that state.
    General().ShowDlgAllowOrloAsDefaultToOpenPDF.Value(false);
    __TypeSettingOptions::Instance()->Save();
  }
  static __TypeSettingOptions::__TypeGroupGeneral& General() { return __TypeSettingOptions::Instance()->General; }
  static void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // Asks xdg-mime itself and not the file, so the answer is what the desktop would use. The line
  // end is trimmed, and no default gives an empty string.
  std::string XdgDefault() {
    std::string out = Tool({"xdg-mime", "query", "default", "application/pdf"});
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  void ViewerIsDefault() { Write(config / "mimeapps.list", "[Default Applications]\napplication/pdf=org.example.Viewer.desktop\n"); }
  UI::CommandMac* Command() { return Global()->CommandByClassName(SL::AtomOf("CommandAllowOrloAsDefaultToOpen")); }
  void Run() { RunGlobal("CommandAllowOrloAsDefaultToOpen"); }

  fs::path root, config;
  std::string oldPath;
  static inline int serial = 0;
};

TEST_F(DefaultApplication, AlreadyTheDefaultShowsNothingAndRecordsIt) {
  Write(config / "mimeapps.list", "[Default Applications]\napplication/pdf=orlopdf.desktop\n");
  General().PreviousAPPAsDefaultToOpenPDF.Value(L"org.example.Viewer");
  Run();
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
  EXPECT_TRUE(General().AllowOrloAsDefaultToOpenPDF.Value());
  // A remembered application is forgotten once ours is found to be the default already, without
  // any prompt.
  EXPECT_EQ(General().PreviousAPPAsDefaultToOpenPDF.Value(), L"");
  EXPECT_TRUE(Command()->IsEnabled());
}

TEST_F(DefaultApplication, YesMakesUsTheDefaultAndRemembersTheOneBefore) {
  ViewerIsDefault();
  std::string shown;
  AnswerKeeping(&shown, "Yes");
  Run();
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
  EXPECT_EQ(XdgDefault(), "orlopdf.desktop");
  // The name is remembered without its ".desktop" ending, unlike the entry that xdg-mime reports.
  EXPECT_EQ(General().PreviousAPPAsDefaultToOpenPDF.Value(), L"org.example.Viewer");
  EXPECT_TRUE(General().AllowOrloAsDefaultToOpenPDF.Value());
  EXPECT_TRUE(Command()->IsEnabled());
}

TEST_F(DefaultApplication, NoWithDoNotAskAgainChangesNothingAndStaysOffAfterARestart) {
  ViewerIsDefault();
  pk::test::AnswerModal("", [](pk::Window* w) {
    // The box has to be ticked before No is pressed, since No ends the prompt.
    EXPECT_TRUE(pk::test::PressButtonTitled(w, "Do not ask again"));
    EXPECT_TRUE(pk::test::PressButtonTitled(w, "No"));
  });
  Run();
  EXPECT_EQ(XdgDefault(), "org.example.Viewer.desktop");
  EXPECT_FALSE(Command()->IsEnabled());
  EXPECT_FALSE(General().ShowDlgAllowOrloAsDefaultToOpenPDF.Value());
  // The saved options read back, and a new manager's command starts off.
  General().ShowDlgAllowOrloAsDefaultToOpenPDF.Value(true);
  // The value was just set to true in memory only, so reading false afterwards shows that the
  // command had saved its change.
  __TypeSettingOptions::Instance()->Load();
  EXPECT_FALSE(General().ShowDlgAllowOrloAsDefaultToOpenPDF.Value());
  Global()->InitializeWithContext(nullptr);
  EXPECT_FALSE(Command()->IsEnabled());
  // Run although the command is disabled; no answer is queued, as no prompt may appear.
  Run();
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0) << "not offered again";
}

TEST_F(DefaultApplication, ClosedUnansweredChangesNothing) {
  ViewerIsDefault();
  pk::test::AnswerModal("", [](pk::Window* w) { w->PerformClose(); });
  Run();
  EXPECT_EQ(XdgDefault(), "org.example.Viewer.desktop");
  // Closing is not the same as No with the box ticked: the prompt stays allowed and the command
  // enabled, so the question can come again.
  EXPECT_TRUE(General().ShowDlgAllowOrloAsDefaultToOpenPDF.Value());
  EXPECT_FALSE(General().AllowOrloAsDefaultToOpenPDF.Value());
  EXPECT_TRUE(Command()->IsEnabled());
}

TEST_F(DefaultApplication, NoGivesTheTypeBackToTheRememberedOrTheDesktopsOwn) {
  // We became the default while the prompt was up; No gives the type back.
  for (const std::wstring& previous : {std::wstring(L"org.example.Viewer"), std::wstring()}) {
    ViewerIsDefault();
    General().PreviousAPPAsDefaultToOpenPDF.Value(previous);
    pk::test::AnswerModal("", [this](pk::Window* w) {
      // Written from inside the answer, that is while the command waits in its prompt. The command
      // found the other viewer when it started and finds ours after No.
      Write(config / "mimeapps.list", "[Default Applications]\napplication/pdf=orlopdf.desktop\n");
      EXPECT_TRUE(pk::test::PressButtonTitled(w, "No"));
    });
    Run();
    // The list is read directly, since in both rounds the point is that our entry is gone from it.
    std::ifstream in(config / "mimeapps.list");
    const std::string list{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(list.find("orlopdf.desktop"), std::string::npos) << list;
    // Only a remembered application gives a known default. With none remembered the default
    // depends on what the machine has installed, so it is not checked.
    if (!previous.empty()) {
      EXPECT_EQ(XdgDefault(), "org.example.Viewer.desktop");
    }
  }
}

}  // namespace
