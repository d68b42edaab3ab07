/*
 * Starts the document model at most once per process, in temporary folders, and gives tests small
 * PDFs to open and a command that runs their callbacks. HOME is set during static initialisation,
 * and the start checks that this worked before it calls the model. The model starts inside a
 * function-local static, reached through WorkFolder, LibraryStarted, WriteFile or Open, so
 * whichever runs first pays for it.
 */
#include "MinimalPdf.h"
#include "TestSupport.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ZUVI/TableClient.h"
#include "main-queue/MainQueue.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/task.h"
#include "RunTool.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"

extern char** environ;
namespace fs = std::filesystem;

namespace mlt {

namespace {

constexpr uint64_t kVirtualStart = 1'000'000'000ull;

// The settings service keeps the user's tree under HOME: each run gets a
// folder of its own, or the one ORLO_TEST_HOME names (a second run then reads
// what the first wrote).
const bool kOwnHome = [] {
  // A folder named here is neither created nor removed by this code, so its contents last into the
  // next run.
  if (const char* given = std::getenv("ORLO_TEST_HOME")) {
    ::setenv("HOME", given, 1);
    return true;
  }
  std::string pattern = (fs::temp_directory_path() / "model-logic-home-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return false;
  ::setenv("HOME", pattern.c_str(), 1);
  // The exit handler captures nothing and runs after pattern is gone, so it needs a static copy.
  // Built before the handler is registered, the copy is destroyed only after the handler has run.
  static const std::string home = pattern;
  static const pid_t creator = ::getpid();
  std::atexit([] {
    std::error_code ec;
    // A forked child that calls exit inherits this handler; comparing process ids keeps it from
    // deleting the parent's folder.
    if (::getpid() == creator) fs::remove_all(home, ec);
  });
  return true;
}();

struct Library {
  Library() {
    // Every early return leaves started false, which is how LibraryStarted reports the failure.
    if (!kOwnHome) return;
    // The purge threads of every document follow the virtual clock.
    MainQueueUseVirtualClock(kVirtualStart);
    std::string pattern = (fs::temp_directory_path() / "model-logic-tests-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    work = pattern;
    resources = (fs::path(ORLO_STAGE_DIR) / "Resources" / "Core").wstring();
    temp = (fs::path(work) / "temp").wstring();
    user = (fs::path(work) / "user").wstring();
    fs::create_directories(fs::path(temp));
    fs::create_directories(fs::path(user));
    // The pointers reach into member strings, not temporaries, so they stay valid as long as the
    // library object.
    const _PDInitParamsRec init{sizeof init, nullptr, resources.c_str(), temp.c_str(), user.c_str()};
    started = g_DocmodelHFT &&
              ZUVI_DOC(PDInit)(&init) == PDResultOK;
  }
  ~Library() {
    std::error_code ec;
    fs::remove_all(work, ec);
  }
  std::string work;
  std::wstring resources, temp, user;
  bool started = false;
};

// A failed start is not tried again: later calls get the same object.
Library& TheLibrary() {
  static Library library;
  return library;
}

class HookCommandImpl : public SOImpl::CppCommandBase<HookCommandImpl> {
 public:
  // The parameters must point at a HookParams, as the cast is unchecked. The hooks are copied, so
  // the caller's struct may go before the command runs.
  explicit HookCommandImpl(const CommandParams* p) : params_(*static_cast<const HookParams*>(p->params)) {}
  int32_t GetUniqueCommandID(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetCommandName(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetCommandTask(CommandTaskType type, Task** task) {
    if (!task) return SOResult::kInvalidArgument;
    if (type != CommandTaskDo && type != CommandTaskUndo) return SOResult::kNotPresent;
    // The task captures its own copy of the hook and does not refer back to the command.
    const std::function<void()> hook = type == CommandTaskUndo ? params_.onUndo : params_.onDo;
    *task = static_cast<Task*>(TaskImpl::CreateInstance([hook](TaskController*) {
                                 if (hook) hook();
                                 return 0;
                               }).Detach());
    return SOResult::kOk;
  }

 private:
  HookParams params_;
};

class HookFactory : public SOImpl::CppCommandFactoryBase<HookFactory> {
 public:
  int32_t CreateCommand(uint32_t, const CommandParams* p, Command** out) {
    *out = static_cast<Command*>(HookCommandImpl::CreateInstance(p).Detach());
    return SOResult::kOk;
  }
};

}  // namespace

const std::string& WorkFolder() { return TheLibrary().work; }
bool LibraryStarted() { return TheLibrary().started; }

std::string PlainPdf(int pages, const std::string& info) {
  // Object n sits at index n - 1: catalogue 1, page tree 2 (filled in below), Info 3, pages from
  // 4. Two pages give Kids "4 0 R 5 0 R " and Count 2.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    const int num = 4 + i;
    kids += std::to_string(num) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  objects.push_back(info);
  for (int i = 0; i < pages; ++i) objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  return PdfOfObjects(objects);
}

std::string PdfOfObjects(const std::vector<std::string>& objects) {
  const std::string out = testpdf::MinimalPdf(objects, testpdf::kHeader17, "/Info 3 0 R");
  return out;
}

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = WorkFolder() + "/" + name;
  // The temporary stream closes at the end of this statement, so the file is flushed before its
  // path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

BLDocumentOpenCtx Ctx(const std::string& path, const std::string& title) {
  BLDocumentOpenCtx ctx;
  ctx.id = 7;
  ctx.path = conv::details::utf2w_conv(path).str();
  ctx.title = conv::details::utf2w_conv(title).str();
  return ctx;
}

Ptr<BLDocument> Open(const std::string& path, PDPasswordProc proc, void* data) {
  // Called for its effect: a path that did not come from WriteFile may be the first use of the
  // library.
  LibraryStarted();
  return model_logic::BLDocument_Open(Ctx(path), proc, data, nullptr, nullptr);
}

int RunTool(const std::vector<std::string>& argv, std::string* out) {
  return orlo_test::RunArgv(argv, out, orlo_test::Streams::OutputAndErrors);
}

// Takes the first match of the label. "Pages:  12 x" with "Pages:" starts at index 8, ends at 10
// and gives "12". Line breaks are not skipped, so a label ending its line gives an empty string.
std::string TokenAfter(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  if (at == std::string::npos) return std::string();
  std::size_t i = at + label.size();
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::size_t end = i;
  while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
  return text.substr(i, end - i);
}

uint32_t HookCommand() {
  static const uint32_t atom = SL::AtomOf("ModelLogicTestHook");
  static const auto factory =
      Ptr<CommandFactory>::Attach(static_cast<CommandFactory*>(HookFactory::CreateInstance().Detach()));
  auto manager = SP::GetServiceAs<CommandsManager>("CommandsManager");
  // Registration is attempted on every call; the exception from a repeat is swallowed, and the
  // same atom is returned.
  try {
    manager->RegisterCommandFactory(atom, factory.get());
  } catch (const ServiceObjectException&) {
    // Registered already.
  }
  return atom;
}

}  // namespace mlt
