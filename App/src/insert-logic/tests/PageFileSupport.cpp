/*
 * Runs document commands as tasks for the tests and reads saved copies back through outside tools.
 * MakeCommand gives a command by name, RunTask executes one of its tasks, and the controller from
 * TextsTask can go along to gather progress texts in the test's own vector. SaveAndRead saves the
 * document and joins what pdfinfo, pdftotext and a pikepdf script print into one entry a page.
 */
#include "PageFileSupport.h"

#include <ostream>
#include <sstream>

#include "commands-manager/CommandsManager.h"
#include "service-common/task.h"

namespace ilt {

namespace {

constexpr const char* kNotesPerPage =
    "import pikepdf, sys\n"
    "pdf = pikepdf.open(sys.argv[1])\n"
    "print(' '.join(str(len(p.obj.get('/Annots', []))) for p in pdf.pages))";

// Holds only a pointer to the caller's vector, which must outlive the controller; texts are
// appended in order of arrival, repeats included.
class TextsProgress : public SOImpl::CppProgressNotificationControllerBase<TextsProgress> {
 public:
  explicit TextsProgress(std::vector<std::wstring>* texts) : texts_(texts) {}
  int32_t SetProgressText(const wchar_t* text) {
    texts_->push_back(text);
    return 0;
  }
  int32_t SetProgressAction(const wchar_t*) { return 0; }
  int32_t SetProgress(float) { return 0; }
  int32_t SetProgressState(unsigned, bool) { return 0; }

 private:
  std::vector<std::wstring>* texts_;
};

class TextsController : public SOImpl::CppTaskControllerBase<TextsController> {
 public:
  explicit TextsController(std::vector<std::wstring>* texts)
      : progress_(Ptr<ProgressNotificationController>::Attach(
            static_cast<ProgressNotificationController*>(TextsProgress::CreateInstance(texts).Detach()))) {}
  int32_t IsCancel(bool* cancel) {
    *cancel = false;
    return 0;
  }
  int32_t IsAsync(bool* async) {
    *async = false;
    return 0;
  }
  int32_t SetResult(ResultHolder*) { return 0; }
  // The caller gets a reference of its own: the temporary copy gives up its count to the out
  // pointer, while progress_ keeps the member's.
  int32_t GetProgressController(ProgressNotificationController** out) {
    *out = Ptr<ProgressNotificationController>(progress_).Detach();
    return 0;
  }

 private:
  Ptr<ProgressNotificationController> progress_;
};

}  // namespace

Ptr<TaskController> TextsTask(std::vector<std::wstring>* texts) {
  return Ptr<TaskController>::Attach(static_cast<TaskController*>(TextsController::CreateInstance(texts).Detach()));
}

// The code of CreateCommand is dropped, so a refusal shows only as an empty pointer, to be checked
// before RunTask dereferences it.
Ptr<Command> MakeCommand(const char* name, void* record) {
  const auto manager = SP::GetServiceAs<CommandsManager>("CommandsManager");
  if (!manager) return {};
  Command* raw = nullptr;
  Code([&] { return manager->CreateCommand(Atom(name), record, &raw); });
  return Ptr<Command>::Attach(raw);
}

// -1 means there was no task to run. GetCommandTask is called outside Code, so an exception it
// raises reaches the test.
int RunTask(const Ptr<Command>& command, CommandTaskType type, TaskController* controller) {
  Task* raw = nullptr;
  if (command->GetCommandTask(type, &raw) != 0 || !raw) return -1;
  const auto task = Ptr<Task>::Attach(raw);
  return Code([&] { return task->Execute(controller); });
}

std::string DataFile(const std::string& name) { return std::string(ORLO_INSERT_TEST_DIR) + "/data/" + name; }

std::ostream& operator<<(std::ostream& os, const SavedPage& page) {
  return os << "{\"" << page.text << "\" notes " << page.notes << "}";
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \n\t\f");
  if (first == std::string::npos) return "";
  // For " ab\n" first is 1 and the last kept character is at 2, so the length is 2 - 1 + 1 = 2.
  return text.substr(first, text.find_last_not_of(" \n\t\f") - first + 1);
}

std::vector<SavedPage> SaveAndRead(const Ptr<BLDocument>& document, const std::string& name) {
  const std::string path = SaveCopy(document, name + ".pdf");
  if (path.empty()) return {};
  unsigned n = 0;
  document->GetNumPages(&n);
  const std::string info = ToolOutput({"pdfinfo", path});
  const auto at = info.find("Pages:");
  EXPECT_NE(at, std::string::npos) << info;
  unsigned counted = 0;
  // 6 is the length of "Pages:"; the extraction skips the blanks before the number.
  if (at != std::string::npos) std::istringstream(info.substr(at + 6)) >> counted;
  EXPECT_EQ(counted, n) << name;
  std::vector<SavedPage> pages(n);
  for (unsigned k = 0; k < n; ++k)
    pages[k].text =
        Trimmed(ToolOutput({"pdftotext", "-f", std::to_string(k + 1), "-l", std::to_string(k + 1), path, "-"}));
  std::istringstream notes(ToolOutput({"/usr/bin/python3", "-c", kNotesPerPage, path}));
  // The condition does the reading: the kth number printed belongs to page k.
  for (unsigned k = 0; k < n && notes >> pages[k].notes; ++k) {
  }
  return pages;
}

}  // namespace ilt
