/*
 * Starts background tasks that write new files from a document and reports their end on the main
 * thread. StartTask checks the choice, fills the record for the chosen task and passes it to Run,
 * which creates the task, listens to its progress and executes it with a completion handler. A
 * shared RunState links the progress listener to the handler. Bad input comes back as an outcome
 * and a refusal to start as an exception; the completion callback belongs to a run that has begun.
 */
#include "PagesSheetTasks.h"

#include <memory>
#include <mutex>

#include "PagesSheetInput.h"
#include "bl/PageTasks.h"
#include "commands-manager/CommandsStack.h"
#include "pk/Event.h"
#include "pk/RunLoop.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "task/TaskController.h"
#include "task/TasksRepository.h"
#include "ui/LocalizedControls.h"
#include "ui/WindowKitSupport.h"

namespace UI::pages_sheet {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// These are positions in TaskOperationKeys and must keep its order, since StartTask compares them
// with the index in the choice.
enum Which { kExtractPages, kSplitEvery, kSplitLists, kExtractImages };
// Part files are numbered from 1.
constexpr uint32_t kFirstPartNumber = 1;
// The task's progress flag for "finished with a message": the images task
// raises it when none of the chosen pages held an image.
constexpr unsigned kProgressStateMessage = 64;

using SL::AtomOf;

// Adapts a function to the completion handler interface. Completed answers kOk whatever the task's
// result, because the failure is read from the task itself.
class TaskCompletion : public SOImpl::CppCompletionHandlerBase<TaskCompletion> {
 public:
  using Function = std::function<void(Task*)>;
  explicit TaskCompletion(Function f) : f_(std::move(f)) {}
  int32_t Completed(Task* task) {
    if (f_) f_(task);
    return SOResult::kOk;
  }

 private:
  Function f_;
};

// What the run's end tells: its failure, else that no image was found.
struct RunState {
  // Guards noImages, which the progress listener sets and the completion handler reads, possibly
  // on different threads.
  std::mutex lock;
  SOEvent::Subscriptions progress;
  bool noImages = false;
};

// HasError delivers the failure by throwing, so its return value is not used and a normal return
// means there is nothing to tell. The code's decimal digits are ASCII, which is why copying them
// character by character into UTF-16 is enough.
std::u16string FailureOf(Task* task) {
  if (!task) return {};
  try {
    task->HasError();
    return {};
  } catch (const ServiceObjectException& e) {
    const std::string code = std::to_string(e.GetCode());
    const std::u16string message = WindowKitUtf16FromWide(e.GetMessage());
    return LocalizedText("PagesSheetTaskFailedMessage") + u" " + message + u" (" +
           std::u16string(code.begin(), code.end()) + u")";
  }
}

// The record is passed untyped, so its type must be the one the named task expects; the compiler
// can't check the pair.
TaskOutcome Run(const char* name, void* record, BLDocument* document,
                std::function<void(const std::u16string&)> finished) {
  const auto repository = SP::GetServiceAs<TasksRepository>("TasksRepository");
  if (!repository)
    throw ServiceObjectException(SOResult::kNotPresent, L"Not initialized", "pages_sheet::Run", __FILE__, __LINE__);
  Task* raw = nullptr;
  repository->CreateTask(AtomOf(name), record, &raw);
  const auto task = Ptr<Task>::Attach(raw);
  if (!task)
    throw ServiceObjectException(SOResult::kNotPresent, L"Not initialized", "pages_sheet::Run", __FILE__, __LINE__);
  auto state = std::make_shared<RunState>();
  // The images task says through its progress that it found nothing; the
  // document's tasks report to its command stack's executer.
  CommandsStack* rawStack = nullptr;
  document->GetCommandStack(&rawStack);
  if (const auto stack = Ptr<CommandsStack>::Attach(rawStack)) {
    ProgressNotification* notices = nullptr;
    stack->GetProgressNotification(&notices);
    if (const auto held = Ptr<ProgressNotification>::Attach(notices)) {
      // The stack's notices can concern other tasks too, so the listener compares addresses. This
      // pointer is only compared and never followed.
      Task* mine = task.get();
      // The subscription is stored in the state, so a strong pointer here would make the state
      // keep itself alive.
      std::weak_ptr<RunState> weak = state;
      state->progress += held->SubscribeEvent_OnProgressStateChanged([weak, mine](Task* t, unsigned flag, bool on) {
        if (t != mine || flag != kProgressStateMessage || !on) return;
        if (const auto alive = weak.lock()) {
          std::lock_guard guard(alive->lock);
          alive->noImages = true;
        }
      });
    }
  }
  // The handler's strong reference keeps the state, and with it the subscription, alive after Run
  // has returned.
  auto handler = Ptr<CompletionHandler>::Attach(static_cast<CompletionHandler*>(
      TaskCompletion::CreateInstance([state, finished](Task* done) {
        // A failure comes before the notice about missing images, so the user gets one message
        // even when both apply.
        std::u16string tell = FailureOf(done);
        {
          std::lock_guard guard(state->lock);
          if (tell.empty() && state->noImages) tell = LocalizedText("PagesSheetNoImagesMessage");
        }
        // The text is built before the hop and copied along. On the main thread the subscription
        // ends first, so no more progress arrives once the caller has been told.
        pk::PostToMainThread([state, finished, tell] {
          state->progress.Cleanup();
          finished(tell);
        });
      }).Detach()));
  // The task copies the record while it is made; the stack is held until
  // it has ended.
  document->ExecuteAsyncEx(task.get(), handler.get(), nullptr);
  return TaskOutcome::kStarted;
}

std::wstring Wide(const std::u16string& text) { return conv::details::utf2w_conv(pk::UTF8(text)).str(); }

}  // namespace

const std::vector<const char*>& TaskOperationKeys() {
  static const std::vector<const char*> keys = {"PagesSheetExtractPagesOperation", "PagesSheetSplitEveryOperation",
                                                "PagesSheetSplitListsOperation", "PagesSheetExtractImagesOperation"};
  return keys;
}

const std::vector<const char*>& ImageFormatKeys() {
  // In the order of BLImageFormat.
  static const std::vector<const char*> keys = {"PagesSheetImageFormatPNG", "PagesSheetImageFormatJPEG",
                                                "PagesSheetImageFormatGIF", "PagesSheetImageFormatBMP",
                                                "PagesSheetImageFormatTIFF"};
  return keys;
}

TaskOutcome StartTask(const TaskChoice& choice, BLDocument* document,
                      std::function<void(const std::u16string& tell)> finished) {
  // A folder of nothing but blanks counts as none. Any other text is passed on as typed, outer
  // blanks included.
  if (choice.folder.find_first_not_of(u" \t") == std::u16string::npos) return TaskOutcome::kNoFolder;
  const std::wstring folder = Wide(choice.folder);
  unsigned count = 0;
  document->GetNumPages(&count);
  switch (choice.which) {
    case kExtractPages: {
      _BLExtractPagesTaskCtx record{document, choice.pages.data(), static_cast<uint32_t>(choice.pages.size()),
                                    folder.c_str()};
      return Run("ExtractPagesTask", &record, document, std::move(finished));
    }
    case kSplitEvery: {
      const auto every = ParseInteger(choice.argument);
      // Refusing values below 1 also keeps a negative number from turning into a huge part size in
      // the cast to unsigned.
      if (!every || *every < 1) return TaskOutcome::kBadArgument;
      _BLSplitDocumentTaskCtx record{document, static_cast<uint32_t>(*every), kFirstPartNumber, folder.c_str()};
      return Run("SplitDocumentTask", &record, document, std::move(finished));
    }
    case kSplitLists: {
      // The lists own the page numbers that the ranges below point to, so they must outlive the
      // call to Run.
      auto lists = ParsePageLists(choice.argument, count);
      if (!lists) return TaskOutcome::kBadPages;
      std::vector<_PDPageRange> ranges;
      // The loop variable has to be a reference: pointers into a copy would dangle after each
      // round. For "1-2;3" this makes two ranges, of 2 pages and 1 page.
      for (auto& list : *lists) ranges.push_back({list.data(), static_cast<uint32_t>(list.size())});
      _BLSplitDocumentByRangeTaskCtx record{document, ranges.data(), static_cast<uint32_t>(ranges.size()),
                                            kFirstPartNumber, folder.c_str()};
      return Run("SplitDocumentByRangeTask", &record, document, std::move(finished));
    }
    case kExtractImages: {
      // A negative index stands for no choice and gives PNG; other values are positions in
      // ImageFormatKeys.
      const BLImageFormat format =
          choice.imageFormat < 0 ? BLImageFormat_PNG : static_cast<BLImageFormat>(choice.imageFormat);
      _BLExtractImagesTaskCtx record{document, choice.pages.data(), static_cast<uint32_t>(choice.pages.size()),
                                     folder.c_str(), format, choice.openFolder};
      return Run("ExtractImagesTask", &record, document, std::move(finished));
    }
    default:
      return TaskOutcome::kBadArgument;
  }
}

}  // namespace UI::pages_sheet
