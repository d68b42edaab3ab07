// One document's command stack: the undo and redo sides, the try-lock that
// lets one operation in at a time, and transactions.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "commands-manager/CommandsStack.h"
#include "service-common/so_declare.h"
#include "task/TaskExecuter.h"

namespace command_stack {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// Tells the stack that an asynchronous task has finished, then the caller's handler.
class CompletionHandlerImpl : public SOImpl::CppCompletionHandlerBase<CompletionHandlerImpl> {
 public:
  using Function = std::function<void(Ptr<Task>)>;
  explicit CompletionHandlerImpl(Function f) : f_(std::move(f)) {}
  CompletionHandlerImpl(Function f, CompletionHandler* inner) : f_(std::move(f)), inner_(inner) {}
  int32_t Completed(Task* task);

 private:
  Function f_;
  Ptr<CompletionHandler> inner_;
};

class CommandsStackImpl {
 public:
  using CommandCallback = std::function<void(StackCommandActionType, Command*, Task*)>;
  using SizeCallback = std::function<void(unsigned int, unsigned int)>;

  struct CommandItem {
    bool async;
    Ptr<Command> command;
  };

  class Guard {
   public:
    bool Lock();
    bool IsOwner() const;
    void Release();

   private:
    std::atomic<uint8_t> busy_{0};
    std::atomic<std::thread::id> owner_{};
  };

  // Always shared: an asynchronous operation hands a copy to its completion.
  class GuardLock {
   public:
    explicit GuardLock(Guard& guard);
    ~GuardLock();
    GuardLock(const GuardLock&) = delete;
    GuardLock& operator=(const GuardLock&) = delete;
    bool acquired() const { return acquired_; }
    bool owner() const { return owner_; }
    void GiveUpOwner() { owner_ = false; }

   private:
    Guard& guard_;
    bool acquired_;
    bool owner_;
  };
  using Hold = std::shared_ptr<GuardLock>;

  // `self` is the service object around this stack: completions keep it alive.
  CommandsStackImpl(CommandsStack* self, CommandCallback before, CommandCallback after, SizeCallback size);
  ~CommandsStackImpl();

  void Do(uint32_t atom, void* params, ResultHolder** result);
  void DoAsync(uint32_t atom, void* params, CompletionHandler* handler, Future** future, const char* function);
  void BeginCommandTransaction();
  void EndCommandTransaction();
  void Undo();
  void Redo();
  void ExecuteTask(uint32_t atom, void* params, ResultHolder** result);
  void ExecuteTaskAsync(uint32_t atom, void* params, CompletionHandler* handler, Future** future);
  void Execute(Task* task);
  void ExecuteAsync(Task* task, CompletionHandler* handler, Future** future);
  void Clear();
  void GetStackSize(unsigned int* undo, unsigned int* redo);
  TaskExecuter* Executer() const { return executer_.get(); }

  // The single steps of a transaction command's undo and redo; they run
  // under the hold of the Undo or Redo that started them.
  // The code the step's task reported.
  uint32_t SingleStep(StackCommandActionType action, Command* command);

 private:
  Hold Take();
  Ptr<Command> MakeCommand(uint32_t atom, void* params);
  Ptr<Task> MakeTask(uint32_t atom, void* params);
  static Ptr<Task> TaskOf(Command* command, CommandTaskType type);
  static uint32_t CodeOf(Task* task);
  void Record(Ptr<Command> command, bool async);
  void Step(bool undo);
  void StepDone(bool undo, Command* command, Task* task);
  void StartAsync(Task* task, CompletionHandlerImpl::Function done, CompletionHandler* inner, Future** future);
  void RunPending();
  void ClearNow();

  CommandsStack* self_;
  CommandCallback before_;
  CommandCallback after_;
  SizeCallback size_;
  Ptr<TaskExecuter> executer_;
  Guard guard_;

  // The lists are changed by the holder of the stack, and by a clearing that
  // another thread may run at the same time: one lock, never held while a
  // callback or a task runs.
  mutable std::mutex lock_;
  std::vector<CommandItem> items_;
  std::size_t position_ = 0;
  std::function<void()> pending_;

  // Touched by the thread that holds the stack only.
  Hold transactionHold_;
  std::vector<Ptr<Command>> transactionCommands_;
};

class CommandsStackServiceObject : public SOImpl::CppCommandsStackBase<CommandsStackServiceObject> {
 public:
  CommandsStackServiceObject();

  int32_t Do(uint32_t atom, void* params, ResultHolder** result);
  int32_t DoAsync(uint32_t atom, void* params, Future** future);
  int32_t DoAsyncEx(uint32_t atom, void* params, CompletionHandler* handler, Future** future);
  int32_t BeginCommandTransaction();
  int32_t EndCommandTransaction();
  int32_t Undo();
  int32_t Redo();
  int32_t ExecuteTask(uint32_t atom, void* params, ResultHolder** result);
  int32_t ExecuteTaskAsync(uint32_t atom, void* params, Future** future);
  int32_t ExecuteTaskAsyncWithCompletionHandler(uint32_t atom, void* params, CompletionHandler* handler,
                                                Future** future);
  int32_t Execute(Task* task);
  int32_t ExecuteAsync(Task* task, Future** future);
  int32_t ExecuteAsyncEx(Task* task, CompletionHandler* handler, Future** future);
  int32_t Clear();
  int32_t GetExecuteNotification(ExecuteNotification** notification);
  int32_t GetProgressNotification(ProgressNotification** notification);
  int32_t GetStackSize(unsigned int* undo, unsigned int* redo);

 private:
  std::unique_ptr<CommandsStackImpl> impl_;
};

// Stands for the commands done inside one transaction.
class TransactionCommand : public SOImpl::CppCommandBase<TransactionCommand> {
 public:
  // `owner` is the service object around `stack`: the command checks that it
  // still lives before it runs (the stack holds the command, not the reverse).
  TransactionCommand(CommandsStackImpl* stack, CommandsStack* owner, std::vector<Ptr<Command>> commands);

  int32_t GetUniqueCommandID(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetCommandName(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetCommandTask(CommandTaskType type, Task** task);

 private:
  int Run(bool undo);

  CommandsStackImpl* stack_;
  SODetails::ServiceObjectWeakReference owner_;
  std::vector<Ptr<Command>> commands_;
};

}  // namespace command_stack
