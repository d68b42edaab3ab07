// Printing to a CUPS queue of a scheduler the test starts itself: its own
// configuration in a temporary folder, a Unix socket in CUPS_SERVER, the
// system's filters and backends linked in beside a test backend that
// writes the job to a file. The queue has no PPD (a raw queue), so what
// the backend gets is our PDF as it was sent.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "OrloTest.h"
#include "pk/Graphics.h"
#include "pk/Printing.h"
#include "pk/TestDriver.h"
#include "pk/View.h"

// Starts a private cupsd, adds a queue whose backend is a shell script, prints a three-page view
// to it and reads the files the script leaves behind. The suite's set-up must go in order:
// folders, backend and configuration first, then the scheduler, then CUPS_SERVER, and only then
// lpadmin or a print job. Its result is kept in static members shared by the tests, and SetUp lets
// a test go on only when the queue was added. A second test prints to a queue that was never added
// and expects a clean failure.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libcups.so\n";
}

using namespace pk;

namespace {

bool Exists(const std::string& p) {
  // True for folders and sockets as well as files, which the wait for cups.sock relies on. Any
  // failure of stat counts as absent.
  struct stat st {};
  return stat(p.c_str(), &st) == 0;
}
std::string Read(const std::string& p) {
  // A file that cannot be opened gives an empty string, so the failure messages can quote a log
  // that was never written.
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Pages : public View, public Printable {
 public:
  Pages() : View({{0, 0}, {100, 100}}) {}
  bool KnowsPageRange(Range* r) override {
    // Pages count from 1: location 1 and length 3 mean pages 1 to 3, the number pdfinfo must
    // report later.
    r->location = 1;
    r->length = 3;
    return true;
  }
  Rect RectForPage(int) override { return Bounds(); }
  void DrawRect(const Rect&) override {
    GraphicsContext::Current()->SetFillColor(Color::Black());
    GraphicsContext::Current()->FillRect({{10, 10}, {20, 20}});
  }
};

class PrivateCups : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pk-cups-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    if (!Exists("/usr/sbin/cupsd") || !Exists("/usr/sbin/lpadmin")) {
      startError = "cups-daemon or cups-client is missing";
      return;
    }
    for (const char* d : {"/bin", "/bin/backend", "/spool", "/tmp", "/cache", "/state", "/out", "/jobs"})
      mkdir((root + d).c_str(), 0700);
    // The scheduler is given root/bin as its program folder, so the system's parts are linked in
    // there, while backend stays a real folder holding only the script.
    for (const char* d : {"daemon", "driver", "filter", "notifier"})
      if (symlink((std::string("/usr/lib/cups/") + d).c_str(), (root + "/bin/" + d).c_str()) != 0) return;
    {
      // Writes the job and what it was asked (copies, options) beside it.
      std::ofstream b(root + "/bin/backend/testfile");
      // Called without arguments, a CUPS backend lists its devices. For a job, $4 is the copies,
      // $5 the options and $6 the file, or standard input if absent. Stripping the scheme turns
      // "testfile:/x/job.pdf" into "/x/job.pdf". The rename comes last, so once the job file
      // exists it is complete and both side files are written.
      b << "#!/bin/sh\n"
           "if [ $# -eq 0 ]; then echo 'direct testfile \"Unknown\" \"Test file\"'; exit 0; fi\n"
           "out=\"${DEVICE_URI#testfile:}\"\n"
           "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
           "echo \"$4\" > \"$out.copies\"\n"
           "echo \"$5\" > \"$out.options\"\n"
           "mv \"$out.part\" \"$out\"\n";
    }
    // Owned by root and private, so the scheduler runs it as root.
    chmod((root + "/bin/backend/testfile").c_str(), 0700);
    // It listens only on a Unix socket in the private folder, and asks for no authentication so
    // that lpadmin can add the queue unattended.
    std::ofstream(root + "/cupsd.conf") << "Listen " << root << "/cups.sock\nLogLevel debug\nWebInterface No\n"
                                        << "Browsing No\nDefaultAuthType None\n<Location />\n  Order allow,deny\n"
                                        << "  Allow all\n</Location>\n<Policy default>\n  <Limit All>\n"
                                        << "    Order deny,allow\n  </Limit>\n</Policy>\n";
    std::ofstream(root + "/cups-files.conf")
        << "ServerRoot " << root << "\nServerBin " << root << "/bin\nDataDir /usr/share/cups\nRequestRoot " << root
        << "/spool\nTempDir " << root << "/tmp\nCacheDir " << root << "/cache\nStateDir " << root
        << "/state\nErrorLog " << root << "/error_log\nAccessLog " << root << "/access_log\nPageLog " << root
        << "/page_log\nSystemGroup root\nFileDevice No\nSandboxing Relaxed\n";
    // Built before the fork, so the child has nothing to do but exec.
    const std::string conf = root + "/cupsd.conf", files = root + "/cups-files.conf";
    cupsd = fork();
    if (cupsd == 0) {
      // -f keeps cupsd in the foreground, so the forked process is the scheduler itself and its
      // pid can later be signalled and waited for.
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
      // _exit skips the exit handlers and buffered output copied from the test process. The parent
      // notices a failed exec by the socket never appearing.
      _exit(127);
    }
    // libcups reads the server once: set before any call of it.
    setenv("CUPS_SERVER", (root + "/cups.sock").c_str(), 1);
    // Temporary job files then land in a folder of their own, which the tests list to see that
    // nothing is left.
    setenv("TMPDIR", (root + "/jobs").c_str(), 1);
    constexpr int kWaits = 100;
    // At most 100 waits of 50 ms, so about 5 seconds.
    for (int i = 0; i < kWaits && !Exists(root + "/cups.sock"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!Exists(root + "/cups.sock")) {
      startError = "cupsd did not start: " + Read(root + "/error_log");
      return;
    }
    // The device URI carries the output path to the backend. -E after -p enables the queue and
    // makes it accept jobs.
    if (test::RunTool({"lpadmin", "-p", "q", "-v", "testfile:" + root + "/out/job.pdf", "-E"}) != 0)
      startError = "lpadmin failed: " + Read(root + "/error_log");
    else
      started = true;
  }
  static void TearDownTestSuite() {
    // The pid is -1 if the scheduler was never forked, and kill(-1) would signal every process the
    // user may signal. Waiting for the exit keeps cupsd from writing into the folder while it is
    // removed.
    if (cupsd > 0) {
      kill(cupsd, SIGTERM);
      waitpid(cupsd, nullptr, 0);
    }
    test::RunTool({"rm", "-rf", root});
  }
  void SetUp() override {
    test::UseOffscreenPlatform();
    if (!started) ORLO_SKIP_OR_FAIL(startError);
  }
  static inline std::string root;
  // This text stands for an early return that sets no message of its own, such as a failed
  // symlink.
  static inline std::string startError = "the scheduler's folder could not be made";
  static inline pid_t cupsd = -1;
  static inline bool started = false;
};

TEST_F(PrivateCups, AJobOfTwoCopiesReachesTheQueueAsOurPdf) {
  auto view = ui::Ref<Pages>::Adopt(new Pages());
  auto info = PrintInfo::Create();
  info->SetPrinterName("q");
  info->SetCopies(2);
  ASSERT_TRUE(info->SetPaperName("A4"));
  auto op = PrintOperation::PrintOperationWithView(view.get(), info.get());
  op->SetShowsPrintPanel(false);
  op->SetJobTitle("three pages");
  // The client library comes with the first job, not with the kit.
  EXPECT_EQ(dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD), nullptr);
  ASSERT_TRUE(op->RunOperation()) << op->Error();
  // RTLD_NOLOAD never loads anything and gives a handle only for a library already in the process,
  // so the pair of checks shows that RunOperation brought it in.
  EXPECT_NE(dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_GT(op->JobId(), 0);
  const std::string job = root + "/out/job.pdf";
  // The scheduler runs the backend on its own time after the job is accepted, so this polls for up
  // to 200 × 50 ms, 10 seconds.
  for (int i = 0; i < 200 && !Exists(job); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(Exists(job)) << Read(root + "/error_log");
  // The copies travel as a number beside the job; the PDF itself still has 3 pages, not 6.
  EXPECT_EQ(Read(job + ".copies"), "2\n");
  EXPECT_NE(Read(job + ".options").find("media=A4"), std::string::npos) << Read(job + ".options");
  std::string out;
  ASSERT_EQ(test::RunTool({"pdfinfo", job}, &out), 0);
  EXPECT_NE(out.find("Pages:           3"), std::string::npos) << out;
  // A4 in points: 210 mm × 72 / 25.4 = 595.28 and 297 mm gives 841.89.
  EXPECT_NE(out.find("595.28 x 841.89"), std::string::npos) << out;
  // The spooled copy of the job is gone from the temporary folder.
  std::string left;
  test::RunTool({"ls", "-A", root + "/jobs"}, &left);
  EXPECT_EQ(left.find("orlo-print"), std::string::npos) << left;
}

TEST_F(PrivateCups, AVanishedPrinterFailsAndLeavesNothing) {
  auto view = ui::Ref<Pages>::Adopt(new Pages());
  auto info = PrintInfo::Create();
  // No queue of this name was added, so the scheduler is running but has nowhere to put the job.
  info->SetPrinterName("gone");
  auto op = PrintOperation::PrintOperationWithView(view.get(), info.get());
  op->SetShowsPrintPanel(false);
  EXPECT_FALSE(op->RunOperation());
  EXPECT_NE(op->Error().find("refused"), std::string::npos) << op->Error();
  // The id stays 0 on failure, where an accepted job has one above 0.
  EXPECT_EQ(op->JobId(), 0);
  std::string left;
  test::RunTool({"ls", "-A", root + "/jobs"}, &left);
  EXPECT_EQ(left.find("orlo-print"), std::string::npos) << left;
}

}  // namespace
