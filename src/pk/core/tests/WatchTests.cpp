// The file watcher against changes made by a second process, and against a
// save of this process through the document C interface.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OrloTest.h"
#include "ZUVI/ZUVI.h"
#include "ZUVI/details/HFTServices.h"
#include "own-saves/OwnSaves.h"
#include "pk/FileWatcher.h"
#include "pk/RunLoop.h"
#include "service-common/ServiceProviderClient.h"

// Checks that a file watcher reports changes by other processes and can leave out this process's
// own saves. The fixture builds a fresh temporary folder holding docs/doc.pdf; RunProgram changes
// it from a child process and waits for the exit, then Settle reads the pending events and runs
// one loop pass, which calls back into Reports. The last test saves through the document function
// table, which needs PDInit before any document is opened.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace pk;

// Runs a program as a second process and waits for it.
int RunProgram(std::vector<std::string> args) {
  // The pointers lead into the strings of args, which is taken by value so that they are writable
  // and live until the child has been spawned. The null entry ends the list.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH and returns an error number directly, with 0 for success.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // An exit code lies between 0 and 255, so -1 can't be mistaken for one; it also covers a child
  // ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Collects reports, with flags[i] and paths[i] belonging to the same one. The callback holds this
// object's address, so the object must stay in place while a loop pass can still deliver.
struct Reports {
  std::vector<uint32_t> flags;
  std::vector<std::string> paths;
  FileWatcher::Callback Callback() {
    return [this](const std::string& path, uint32_t f) {
      EXPECT_TRUE(IsMainThread());
      flags.push_back(f);
      paths.push_back(path);
    };
  }
};

// Gives a test its own folder tree. SetUp and TearDown can be called again within a test to start
// from an untouched file.
class Watch : public ::testing::Test {
 protected:
  void SetUp() override {
    RunLoop::Main();
    // mkdtemp overwrites the X characters in place, so the string must be writable and root_ is
    // taken from it afterwards.
    std::string pattern = (fs::temp_directory_path() / "pk-watch-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    folder_ = root_ / "docs";
    fs::create_directory(folder_);
    file_ = folder_ / "doc.pdf";
    // The temporary stream closes at the end of the statement, so the content is on file before a
    // watch starts.
    std::ofstream(file_) << "%PDF-1.4\n";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Every change the second process made is queued by the time it exited;
  // one default-mode pass hands the reports out.
  void Settle(FileWatcher& w) {
    // Reading queues the reports without calling back. The pass then has a limit of now, so it
    // hands out what is ready and doesn't wait for more.
    w.ReadPending();
    RunLoop::Main().RunMode(kDefaultMode, Now());
  }

  fs::path root_, folder_, file_;
};

TEST_F(Watch, ChangesBySecondProcessReportTheirBitOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> (*command)(const fs::path& file, const fs::path& folder);
    // The exact list, in order and number. Removing the whole folder must give kWatchRootChanged
    // alone, with no separate report for the file inside, and an empty list means silence.
    std::vector<uint32_t> expected;
  } cases[] = {
      {"rm", [](const fs::path& f, const fs::path&) { return std::vector<std::string>{"rm", f.string()}; },
       {kWatchItemRemoved}},
      {"mv away",
       [](const fs::path& f, const fs::path& d) {
         return std::vector<std::string>{"mv", f.string(), (d / "elsewhere.pdf").string()};
       },
       {kWatchItemRenamed}},
      {"mv over",
       [](const fs::path& f, const fs::path& d) {
         // After the script, "sh" fills $0, then the two paths become $1 and $2. Passing them as
         // parameters keeps the shell from splitting or interpreting them. Writing other.pdf stays
         // unreported; the move over the watched name counts.
         return std::vector<std::string>{"sh", "-c", "printf new > \"$1\" && mv \"$1\" \"$2\"", "sh",
                                         (d / "other.pdf").string(), f.string()};
       },
       {kWatchItemRenamed}},
      {"folder removed",
       [](const fs::path&, const fs::path& d) { return std::vector<std::string>{"rm", "-rf", d.string()}; },
       {kWatchRootChanged}},
      {"write",
       [](const fs::path& f, const fs::path&) {
         // Appending keeps the same file in place, which is why this is a modification while a
         // move over the name is a rename.
         return std::vector<std::string>{"sh", "-c", "printf more >> \"$1\"", "sh", f.string()};
       },
       {kWatchItemModified}},
      {"another name",
       [](const fs::path&, const fs::path& d) {
         return std::vector<std::string>{"sh", "-c", "printf x > \"$1\" && rm \"$1\"", "sh", (d / "n.pdf").string()};
       },
       {}},
  };
  for (const Case& c : cases) {
    // The framework has already run SetUp once, and a case may destroy the file or its folder, so
    // the tree is rebuilt before each case.
    TearDown();
    SetUp();
    FileWatcher w;
    Reports r;
    std::string error;
    // The ignore-self flag is set although a child makes the changes, so the table also shows that
    // the flag doesn't hide other processes.
    ASSERT_TRUE(w.Watch(file_.string(), kWatchIgnoreSelf, r.Callback(), &error)) << error;
    ASSERT_EQ(RunProgram(c.command(file_, folder_)), 0) << c.what;
    Settle(w);
    EXPECT_EQ(r.flags, c.expected) << c.what;
    // Reports carry the path as it was given to Watch, even when the file has moved elsewhere.
    for (const auto& p : r.paths) EXPECT_EQ(p, file_.string());
    // Nothing more arrives for the same change.
    Settle(w);
    EXPECT_EQ(r.flags, c.expected) << c.what;
  }
}

TEST_F(Watch, ReportsArriveThroughTheRunLoopInTheDefaultModeOnly) {
  FileWatcher w;
  Reports r;
  std::string error;
  ASSERT_TRUE(w.Watch(file_.string(), 0, r.Callback(), &error)) << error;
  ASSERT_EQ(RunProgram({"rm", file_.string()}), 0);
  // Held during a modal run: the default mode is not running.
  w.ReadPending();
  // The change has been read, but its report waits for the default mode, so a pass in the modal
  // mode must deliver nothing.
  RunLoop::Main().RunMode(kModalPanelMode, Now());
  EXPECT_TRUE(r.flags.empty());
  // The next default-mode run hands it out.
  RunLoop::Main().RunMode(kDefaultMode, After(60));
  EXPECT_EQ(r.flags, (std::vector<uint32_t>{kWatchItemRemoved}));

  // Without asking: the loop's own notifier reads the change.
  FileWatcher w2;
  Reports r2;
  const fs::path second = folder_ / "second.pdf";
  std::ofstream(second) << "x";
  ASSERT_TRUE(w2.Watch(second.string(), 0, r2.Callback(), &error)) << error;
  ASSERT_EQ(RunProgram({"mv", second.string(), (root_ / "moved.pdf").string()}), 0);
  // A pass may return for something other than this report, hence the loop. A pass that returns
  // false ends it, and the check below then fails instead of the test spinning.
  while (r2.flags.empty()) {
    if (!RunLoop::Main().RunMode(kDefaultMode, After(60))) break;
  }
  EXPECT_EQ(r2.flags, (std::vector<uint32_t>{kWatchItemRenamed}));
}

TEST_F(Watch, BadPathsFailClearly) {
  FileWatcher w;
  Reports r;
  std::string error;
  EXPECT_FALSE(w.Watch((folder_ / "missing.pdf").string(), 0, r.Callback(), &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  // The bytes ff and fe never occur in UTF-8. The dot ends the second escape, which would
  // otherwise take in further hex digits.
  EXPECT_FALSE(w.Watch(folder_.string() + "/\xff\xfe.pdf", 0, r.Callback(), &error));
  EXPECT_NE(error.find("not UTF-8"), std::string::npos) << error;
  EXPECT_FALSE(w.Watch(folder_.string(), 0, r.Callback(), &error));
  EXPECT_NE(error.find("not a file"), std::string::npos) << error;
  EXPECT_FALSE(w.Watch("", 0, r.Callback(), &error));
  EXPECT_FALSE(w.IsWatching());
  // Four refused calls leave the watcher unused, so the same object can still take a valid file.
  ASSERT_TRUE(w.Watch(file_.string(), 0, r.Callback(), &error)) << error;
  EXPECT_FALSE(w.Watch(file_.string(), 0, r.Callback(), &error));  // one file per watcher
  EXPECT_TRUE(w.IsWatching());
  w.Stop();
  EXPECT_FALSE(w.IsWatching());
}

TEST_F(Watch, OwnSaveNotesMatchTheFileWhateverThePathsSpelling) {
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  // Spells the same file as docs/./../docs/doc.pdf.
  const std::string other = (folder_ / "." / ".." / "docs" / "doc.pdf").string();
  OwnSaveNote(other.c_str(), st.st_dev, st.st_ino);
  EXPECT_EQ(OwnSaveIsOwn(file_.c_str(), st.st_dev, st.st_ino), 1);
  // Path and file identity must both match: another inode under the same path isn't our save, and
  // neither is the same inode under another path.
  EXPECT_EQ(OwnSaveIsOwn(file_.c_str(), st.st_dev, st.st_ino + 1), 0);
  EXPECT_EQ(OwnSaveIsOwn((folder_ / "else.pdf").c_str(), st.st_dev, st.st_ino), 0);
  // A later save of the same file replaces the note.
  OwnSaveNote(file_.c_str(), st.st_dev, st.st_ino + 7);
  EXPECT_EQ(OwnSaveIsOwn(other.c_str(), st.st_dev, st.st_ino), 0);
  EXPECT_EQ(OwnSaveIsOwn(other.c_str(), st.st_dev, st.st_ino + 7), 1);
  OwnSaveNote(nullptr, 0, 0);
  // The null note just given had the same zeros, yet it must not match.
  EXPECT_EQ(OwnSaveIsOwn(nullptr, 0, 0), 0);
}

// ---- a save of this process ----

#define PD(name) (reinterpret_cast<name##_Proc>(DocTable()[name##_Slot]))

// Returns the table of document functions, or null when the service isn't there. PD(name) indexes
// this table and casts the entry to its function type, so a test checks for null before using PD.
void** DocTable() {
  // The service lives as long as the process.
  static auto* service = new SP::ServiceObjectPtr(SP::GetService("DocmodelService"));
  // The lambda runs on the first call alone; later calls reuse its answer, null included.
  static void** table = [] {
    void** t = nullptr;
    if (service->get()) static_cast<DocmodelHFTService*>(service->get())->ProvideHFT(&t);
    return t;
  }();
  return table;
}

TEST_F(Watch, OwnSaveReportsNothingAndTheWatchFollowsTheNewFile) {
  ASSERT_NE(DocTable(), nullptr);
  const std::wstring resources = fs::path(std::string(ORLO_STAGE_DIR) + "/Resources/Core").wstring();
  const std::wstring temp = root_.wstring();
  const std::wstring user = (root_ / "user").wstring();
  // The record keeps bare pointers into the three wide strings, so they are named locals rather
  // than temporaries.
  _PDInitParamsRec init{sizeof(_PDInitParamsRec), nullptr, resources.c_str(), temp.c_str(), user.c_str()};
  // The installed fonts are the test's own (none), whatever the machine has.
  std::ofstream(root_ / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << root_.string()
                                      << "</cachedir></fontconfig>\n";
  // Set before PDInit, because fontconfig looks at this variable when it loads its configuration.
  setenv("FONTCONFIG_FILE", (root_ / "fonts.conf").c_str(), 1);
  ASSERT_EQ(PD(PDInit)(&init), PDResultOK);
  // Calls PDDone on every way out, including a failed ASSERT, which returns early. It is declared
  // after PDInit has succeeded, so a failed start isn't shut down.
  struct Done {
    ~Done() { PD(PDDone)(); }
  } done;
  // Replaces the stub from SetUp with a real document, before the watch starts so that the copy
  // itself isn't reported.
  fs::copy_file(fs::path(ORLO_SOURCE_DIR) / "ZUVI/src/docmodel/hft/tests/data/ten-pages.pdf", file_,
                fs::copy_options::overwrite_existing);

  FileWatcher w;
  Reports r;
  std::string error;
  ASSERT_TRUE(w.Watch(file_.string(), kWatchIgnoreSelf, r.Callback(), &error)) << error;
  const std::wstring wide = file_.wstring();
  _PDDocOpenParamsRec open{sizeof(_PDDocOpenParamsRec), nullptr, wide.c_str(), nullptr, nullptr, nullptr, nullptr};
  _PDDocRec* doc = nullptr;
  ASSERT_EQ(PD(PDDocOpen)(&open, &doc), PDResultOK);
  struct stat before {};
  ASSERT_EQ(::stat(file_.c_str(), &before), 0);
  PD(PDDocSetModified)(doc, 1);
  _PDDocSaveParamsRec save{sizeof(_PDDocSaveParamsRec), 0, nullptr, wide.c_str(), nullptr, nullptr, nullptr};
  ASSERT_EQ(PD(PDDocSave)(doc, &save), PDResultOK);
  struct stat after {};
  ASSERT_EQ(::stat(file_.c_str(), &after), 0);
  // Without a new inode the rest would prove nothing about the watch following the file.
  ASSERT_NE(before.st_ino, after.st_ino);  // the save put a new file in place
  Settle(w);
  EXPECT_TRUE(r.flags.empty());
  PD(PDDocClose)(doc);
  Settle(w);
  EXPECT_TRUE(r.flags.empty());

  // The watch is on the new file: another process's move still reports.
  ASSERT_EQ(RunProgram({"mv", file_.string(), (folder_ / "moved.pdf").string()}), 0);
  Settle(w);
  EXPECT_EQ(r.flags, (std::vector<uint32_t>{kWatchItemRenamed}));

  // Without the flag, the same save is a rename over the file.
  fs::rename(folder_ / "moved.pdf", file_);
  // Started after the rename back to doc.pdf, so that move isn't among its reports.
  FileWatcher plain;
  Reports pr;
  ASSERT_TRUE(plain.Watch(file_.string(), 0, pr.Callback(), &error)) << error;
  ASSERT_EQ(PD(PDDocOpen)(&open, &doc), PDResultOK);
  PD(PDDocSetModified)(doc, 1);
  ASSERT_EQ(PD(PDDocSave)(doc, &save), PDResultOK);
  PD(PDDocClose)(doc);
  Settle(plain);
  EXPECT_EQ(pr.flags, (std::vector<uint32_t>{kWatchItemRenamed}));
}

}  // namespace
