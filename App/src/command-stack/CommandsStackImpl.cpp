/*
 * Runs commands through a task executer and keeps the successful ones in a list, where position_
 * splits those that can be undone from those that can be redone. An operation first calls Take,
 * which lets one thread at a time use the stack and raises an error for others instead of waiting.
 * It then fetches a task, runs it, updates the list and tells the listeners. A transaction keeps
 * that hold between calls and ends as one TransactionCommand. Clear alone may come from a thread
 * without the hold; it is then left in pending_ for the running operation.
 */
#include "CommandsStackImpl.h"

#include <algorithm>
#include <utility>

#include "service-common/ServiceProviderClient.h"
#include "commands-manager/CommandsManager.h"
#include "task/TasksRepository.h"

namespace command_stack {

namespace {

constexpr const char* kStackFile = __FILE__;
// The code assumed for a task that does not report one. As it is not 0, such a task is not
// recorded and moves nothing.
constexpr uint32_t kNotCompleted = 19;

[[noreturn]] void Fail(int32_t code, const wchar_t* message, const char* function, uint32_t line) {
  throw ServiceObjectException(code, message, function, kStackFile, line);
}

// Runs the pending action when the operation leaves by an exception; the
// normal way out runs it itself, where its order is fixed.
class PendingOnExit {
 public:
  explicit PendingOnExit(std::function<void()> run) : run_(std::move(run)) {}
  ~PendingOnExit() {
    if (!run_) return;
    try {
      run_();
    } catch (...) {
      // The operation's own failure is what reaches the caller.
    }
  }
  // Emptied before the call, so an action that throws is not run a second time by the destructor.
  void Run() { std::exchange(run_, nullptr)(); }
  // For the cases where a completion or StepDone runs the pending action in place of this object.
  void Disarm() { run_ = nullptr; }

 private:
  std::function<void()> run_;
};

}  // namespace

// The stack's own part runs first and releases its hold on the stack, and only then is the
// caller's handler told. If the first part throws, the handler is not called.
int32_t CompletionHandlerImpl::Completed(Task* task) {
  if (f_) f_(Ptr<Task>(task));
  if (inner_) inner_->Completed(task);
  return SOResult::kOk;
}

// Does not wait: it fails when the stack is taken, even by the calling thread. Take tells those
// two cases apart through IsOwner.
bool CommandsStackImpl::Guard::Lock() {
  uint8_t free = 0;
  if (!busy_.compare_exchange_strong(free, 1)) return false;
  owner_.store(std::this_thread::get_id());
  return true;
}

bool CommandsStackImpl::Guard::IsOwner() const { return owner_.load() == std::this_thread::get_id(); }

// The owner is wiped before the stack is marked free. In the other order a thread that locked in
// between would lose its own entry.
void CommandsStackImpl::Guard::Release() {
  owner_.store(std::thread::id());
  busy_.store(0);
}

// The lock has to be tried before the owner is asked, or a thread that has just got the stack
// would not count as its owner.
CommandsStackImpl::GuardLock::GuardLock(Guard& guard) : guard_(guard), acquired_(guard.Lock()), owner_(guard.IsOwner()) {}

// Only the object that did the locking releases. It uses what it noted when it was made and not
// the current thread, so an asynchronous operation can end on a pool thread.
CommandsStackImpl::GuardLock::~GuardLock() {
  if (acquired_ && owner_) guard_.Release();
}

CommandsStackImpl::CommandsStackImpl(CommandsStack* self, CommandCallback before, CommandCallback after,
                                     SizeCallback size)
    : self_(self), before_(std::move(before)), after_(std::move(after)), size_(std::move(size)) {
  auto factory = SP::GetServiceAs<TaskExecuterFactory>("TaskExecuterFactory");
  if (!factory) Fail(SOResult::kFailed, L"Not initialized", "CreateTaskExecuter", __LINE__);
  TaskExecuter* raw = nullptr;
  factory->CreateExecuter(&raw);
  executer_ = Ptr<TaskExecuter>::Attach(raw);
  if (!executer_) Fail(SOResult::kFailed, L"Not initialized", "CreateTaskExecuter", __LINE__);
}

// Open transaction and list are dropped without undoing anything, and a waiting action is dropped
// without being run. Commands are released from the back, so a later one goes before those it was
// built upon.
CommandsStackImpl::~CommandsStackImpl() {
  transactionHold_.reset();
  transactionCommands_.clear();
  std::lock_guard lock(lock_);
  pending_ = nullptr;
  while (!items_.empty()) items_.pop_back();
}

// Another thread is refused at the first check. The owning thread passes it, but gets further only
// inside a transaction; calling the stack again from within one of its own plain operations fails
// at the last check. transactionHold_ is read after the owner check, so that other threads do not
// touch it while it may change.
CommandsStackImpl::Hold CommandsStackImpl::Take() {
  auto hold = std::make_shared<GuardLock>(guard_);
  if (!hold->owner()) Fail(SOResult::kAccessDenied, L"Command stack is busy", "TryLockQueue", __LINE__);
  if (transactionHold_) {
    // The thread of the open transaction: its hold stands for the stack.
    hold->GiveUpOwner();
    return transactionHold_;
  }
  if (!hold->acquired()) Fail(SOResult::kAccessDenied, L"Command stack is busy", "TryLockQueue", __LINE__);
  return hold;
}

Ptr<Command> CommandsStackImpl::MakeCommand(uint32_t atom, void* params) {
  auto manager = SP::GetServiceAs<CommandsManager>("CommandsManager");
  if (!manager) Fail(SOResult::kFailed, L"Not initialized", "CreateCommand", __LINE__);
  Command* raw = nullptr;
  manager->CreateCommand(atom, params, &raw);
  return Ptr<Command>::Attach(raw);
}

Ptr<Task> CommandsStackImpl::MakeTask(uint32_t atom, void* params) {
  auto repository = SP::GetServiceAs<TasksRepository>("TasksRepository");
  if (!repository) Fail(SOResult::kFailed, L"Not initialized", "CreateTask", __LINE__);
  Task* raw = nullptr;
  repository->CreateTask(atom, params, &raw);
  return Ptr<Task>::Attach(raw);
}

// The pointer is taken over before the code is looked at, so a task that comes along with an error
// is still released. A null command, as MakeCommand may return, is caught here.
Ptr<Task> CommandsStackImpl::TaskOf(Command* command, CommandTaskType type) {
  if (!command) Fail(SOResult::kFailed, L"Not initialized", "GetTaskFromCommand", __LINE__);
  Task* raw = nullptr;
  const int32_t rc = command->GetCommandTask(type, &raw);
  auto task = Ptr<Task>::Attach(raw);
  if (rc == SOResult::kNotPresent || rc == SOResult::kBufferTooSmall)
    Fail(rc, L"Can't get task from command", "GetTaskFromCommand", __LINE__);
  if (!task) Fail(SOResult::kFailed, L"Not initialized", "GetTaskFromCommand", __LINE__);
  return task;
}

uint32_t CommandsStackImpl::CodeOf(Task* task) {
  unsigned int code = kNotCompleted;
  task->GetErrorCode(&code);
  return code;
}

// In a transaction the command is only collected, with no change in size and no event. Otherwise
// what could be redone is cut off first: with 5 items and position_ at 3, items 3 and 4 are
// dropped, the new one becomes item 3, and the listeners hear 4 and 0.
void CommandsStackImpl::Record(Ptr<Command> command, bool async) {
  if (transactionHold_) {
    transactionCommands_.push_back(std::move(command));
    return;
  }
  std::vector<CommandItem> dropped;
  unsigned int count = 0;
  {
    std::lock_guard lock(lock_);
    dropped.assign(std::make_move_iterator(items_.begin() + static_cast<std::ptrdiff_t>(position_)),
                   std::make_move_iterator(items_.end()));
    items_.resize(position_);
    items_.push_back({async, std::move(command)});
    position_ = items_.size();
    count = static_cast<unsigned int>(position_);
  }
  // The dropped commands are destroyed after the lock is released, as are the listeners called, so
  // foreign code does not run under lock_.
  dropped.clear();
  size_(count, 0);
}

// The action is taken out under the lock and run outside it, because ClearNow takes the same lock.
// Taking it out also means that it runs once.
void CommandsStackImpl::RunPending() {
  std::function<void()> action;
  {
    std::lock_guard lock(lock_);
    action.swap(pending_);
  }
  if (action) action();
}

void CommandsStackImpl::ClearNow() {
  std::vector<CommandItem> gone;
  {
    std::lock_guard lock(lock_);
    gone.swap(items_);
    position_ = 0;
  }
  while (!gone.empty()) gone.pop_back();
  size_(0, 0);
}

void CommandsStackImpl::StartAsync(Task* task, CompletionHandlerImpl::Function done, CompletionHandler* inner,
                                   Future** future) {
  auto handler = Ptr<CompletionHandler>::Attach(
      static_cast<CompletionHandler*>(CompletionHandlerImpl::CreateInstance(std::move(done), inner).Detach()));
  executer_->ExecuteTaskAsyncWithCompletionHandler(task, handler.get(), future);
}

// The command is recorded before the listeners hear of its end, so they see the new list. A task
// that ends with a code other than 0 is not recorded, but the after event still comes. An
// exception from the task skips both.
void CommandsStackImpl::Do(uint32_t atom, void* params, ResultHolder** result) {
  Hold hold = Take();
  // Declared after the hold and so destroyed before it: the pending action still runs while the
  // stack is taken.
  PendingOnExit pending([this] { RunPending(); });
  auto command = MakeCommand(atom, params);
  auto task = TaskOf(command.get(), CommandTaskDo);
  before_(StackCommandDo, command.get(), task.get());
  executer_->ExecuteTask(task.get());
  if (CodeOf(task.get()) == 0) Record(command, false);
  after_(StackCommandDo, command.get(), task.get());
  pending.Run();
  if (result) task->GetResultHolder(result);
}

void CommandsStackImpl::DoAsync(uint32_t atom, void* params, CompletionHandler* handler, Future** future,
                                const char* function) {
  Hold hold = Take();
  // Until the task is handed over, a failure ends the operation here.
  PendingOnExit pending([this] { RunPending(); });
  if (transactionHold_) Fail(SOResult::kAccessDenied, L"Can't use async commands while in a transaction", function,
                             __LINE__);
  auto command = MakeCommand(atom, params);
  auto task = TaskOf(command.get(), CommandTaskDo);
  before_(StackCommandDo, command.get(), task.get());
  // The completion keeps the stack: its owner may let it go meanwhile.
  Ptr<CommandsStack> keep(self_);
  // The hold sits in a box so that the completion can empty it at a fixed moment, even if the
  // handler object itself lives longer. The stack becomes free when both this copy and the local
  // one are gone.
  auto box = std::make_shared<Hold>(hold);
  StartAsync(
      task.get(),
      [this, keep, command, box](Ptr<Task> done) {
        // Releases the hold on each way out of the completion, also by an exception. As it goes
        // last, recording, event and pending action happen while the stack is still taken.
        struct Drop {
          const std::shared_ptr<Hold>& box;
          ~Drop() { box->reset(); }
        } drop{box};
        if (!done) Fail(SOResult::kInvalidArgument, L"Bad param", "operator()", __LINE__);
        if (CodeOf(done.get()) == 0) Record(command, true);
        after_(StackCommandDo, command.get(), done.get());
        RunPending();
      },
      handler, future);
  // Reached once the task was accepted; from here the completion runs the pending action.
  pending.Disarm();
}

void CommandsStackImpl::Undo() { Step(true); }
void CommandsStackImpl::Redo() { Step(false); }

// Undo takes the item before position_ and redo the item at it. With 3 items and position_ at 3,
// undo picks item 2; once position_ is 2, redo picks item 2 again. With nothing to step over, the
// call returns quietly and without events.
void CommandsStackImpl::Step(bool undo) {
  Hold hold = Take();
  PendingOnExit pending([this] { RunPending(); });
  // A copy, so the command lives on even if the list is cleared while its task runs.
  CommandItem item{false, nullptr};
  {
    std::lock_guard lock(lock_);
    const bool nothing = items_.empty() || (undo ? position_ == 0 : position_ == items_.size());
    if (!nothing) item = items_[undo ? position_ - 1 : position_];
  }
  if (!item.command) {
    pending.Run();
    return;
  }
  auto task = TaskOf(item.command.get(), undo ? CommandTaskUndo : CommandTaskDo);
  before_(undo ? StackCommandUndo : StackCommandRedo, item.command.get(), task.get());
  // Inside a transaction the stack is the transaction thread's: a step on
  // the pool would run alongside that thread's next operations.
  if (!item.async || transactionHold_) {
    executer_->ExecuteTask(task.get());
    // StepDone runs the pending action itself.
    pending.Disarm();
    StepDone(undo, item.command.get(), task.get());
    return;
  }
  pending.Disarm();
  Ptr<CommandsStack> keep(self_);
  auto box = std::make_shared<Hold>(hold);
  Ptr<Command> command = item.command;
  StartAsync(
      task.get(),
      [this, keep, command, box, undo](Ptr<Task> done) {
        struct Drop {
          const std::shared_ptr<Hold>& box;
          ~Drop() { box->reset(); }
        } drop{box};
        if (!done) Fail(SOResult::kInvalidArgument, L"Bad param", "operator()", __LINE__);
        StepDone(undo, command.get(), done.get());
      },
      nullptr, nullptr);
}

// Moves position_ only after code 0 and only if the same command is still in its place. Undoing
// the last of 3 items gives the counts 2 and 1. The after event comes in either case, the size
// event just when something moved.
void CommandsStackImpl::StepDone(bool undo, Command* command, Task* task) {
  bool moved = false;
  unsigned int undoCount = 0, redoCount = 0;
  if (CodeOf(task) == 0) {
    std::lock_guard lock(lock_);
    // A clearing that a task ran on its own thread may have taken the item away.
    if (undo && position_ > 0 && items_[position_ - 1].command.get() == command) {
      --position_;
      moved = true;
    } else if (!undo && position_ < items_.size() && items_[position_].command.get() == command) {
      ++position_;
      moved = true;
    }
    undoCount = static_cast<unsigned int>(position_);
    redoCount = static_cast<unsigned int>(items_.size() - position_);
  }
  after_(undo ? StackCommandUndo : StackCommandRedo, command, task);
  if (moved) size_(undoCount, redoCount);
  RunPending();
}

// One step of a transaction. It does not call Take, since the operation running the transaction
// has the stack already, and it leaves the list and position_ alone because the transaction moves
// as one item. Redo uses the same task type as the first run.
uint32_t CommandsStackImpl::SingleStep(StackCommandActionType action, Command* command) {
  auto task = TaskOf(command, action == StackCommandUndo ? CommandTaskUndo : CommandTaskDo);
  before_(action, command, task.get());
  executer_->ExecuteTask(task.get());
  const uint32_t code = CodeOf(task.get());
  after_(action, command, task.get());
  RunPending();
  return code;
}

// The stored copy keeps the stack taken after this call returns, until the same thread ends the
// transaction. Beginning again meanwhile stores the same hold once more; the calls are not
// counted, and one end closes the transaction.
void CommandsStackImpl::BeginCommandTransaction() {
  Hold hold = Take();
  transactionHold_ = hold;
  RunPending();
}

void CommandsStackImpl::EndCommandTransaction() {
  Hold hold = Take();
  PendingOnExit pending([this] { RunPending(); });
  // Must come before Record, which would otherwise collect the transaction among its own commands.
  // The local hold keeps the stack taken until this call is over.
  transactionHold_.reset();
  std::vector<Ptr<Command>> commands;
  commands.swap(transactionCommands_);
  auto transaction = Ptr<Command>::Attach(
      static_cast<Command*>(TransactionCommand::CreateInstance(this, self_, std::move(commands)).Detach()));
  Record(transaction, false);
  pending.Run();
}

// Takes the stack like a command, but nothing is recorded and the before and after events are not
// sent.
void CommandsStackImpl::ExecuteTask(uint32_t atom, void* params, ResultHolder** result) {
  Hold hold = Take();
  PendingOnExit pending([this] { RunPending(); });
  auto task = MakeTask(atom, params);
  executer_->ExecuteTask(task.get());
  pending.Run();
  if (result) task->GetResultHolder(result);
}

void CommandsStackImpl::ExecuteTaskAsync(uint32_t atom, void* params, CompletionHandler* handler, Future** future) {
  auto task = MakeTask(atom, params);
  ExecuteAsync(task.get(), handler, future);
}

void CommandsStackImpl::Execute(Task* task) {
  Hold hold = Take();
  PendingOnExit pending([this] { RunPending(); });
  executer_->ExecuteTask(task);
  pending.Run();
}

// Allowed inside a transaction, unlike DoAsync. The box then shares the transaction's hold, so the
// stack becomes free only when the transaction has ended and the task is done as well.
void CommandsStackImpl::ExecuteAsync(Task* task, CompletionHandler* handler, Future** future) {
  Hold hold = Take();
  PendingOnExit pending([this] { RunPending(); });
  Ptr<CommandsStack> keep(self_);
  auto box = std::make_shared<Hold>(hold);
  StartAsync(
      task,
      [this, keep, box](Ptr<Task>) {
        struct Drop {
          const std::shared_ptr<Hold>& box;
          ~Drop() { box->reset(); }
        } drop{box};
        RunPending();
      },
      handler, future);
  pending.Disarm();
}

// Does not raise when the stack is busy, which is why it makes its own GuardLock and does not call
// Take. The owner clears at once, also from within its own operation. Several requests from other
// threads fold into one, as each replaces the one before.
void CommandsStackImpl::Clear() {
  GuardLock hold(guard_);
  if (hold.owner()) {
    ClearNow();
    return;
  }
  // Another thread holds the stack: the clearing waits for its operation.
  std::lock_guard lock(lock_);
  pending_ = [this] { ClearNow(); };
}

// Needs the stack as well and raises when it is busy. With 5 items and position_ at 3 the answer
// is 3 and 2. A pending clearing runs after the reading, so the counts are those from before it.
void CommandsStackImpl::GetStackSize(unsigned int* undo, unsigned int* redo) {
  Hold hold = Take();
  {
    std::lock_guard lock(lock_);
    *undo = static_cast<unsigned int>(position_);
    *redo = static_cast<unsigned int>(items_.size() - position_);
  }
  RunPending();
}

TransactionCommand::TransactionCommand(CommandsStackImpl* stack, CommandsStack* owner,
                                       std::vector<Ptr<Command>> commands)
    : stack_(stack), owner_(owner), commands_(std::move(commands)) {}

// Each call makes a new task, so the transaction can be stepped back and forth repeatedly. The
// task refers to this command by a bare pointer, so the command has to be held until the task has
// run.
int32_t TransactionCommand::GetCommandTask(CommandTaskType type, Task** task) {
  if (!task) return SOResult::kInvalidArgument;
  if (type != CommandTaskDo && type != CommandTaskUndo) return SOResult::kNotPresent;
  const bool undo = type == CommandTaskUndo;
  *task = static_cast<Task*>(TaskImpl::CreateInstance([this, undo](TaskController*) { return Run(undo); }).Detach());
  return SOResult::kOk;
}

// Undo goes through the commands backwards, redo forwards. Take three commands 1, 2, 3: undo runs
// 3, then 2, then 1. If 1 fails, done holds 3 and 2, and compensate redoes 2 and then 3, which
// brings back the state before the run.
int TransactionCommand::Run(bool undo) {
  // Kept by someone past its stack: nothing left to undo or redo it on.
  auto alive = owner_.Lock();
  if (!alive) return SOResult::kFailed;
  const StackCommandActionType action = undo ? StackCommandUndo : StackCommandRedo;
  const StackCommandActionType back = undo ? StackCommandRedo : StackCommandUndo;
  std::vector<Command*> order;
  for (const auto& c : commands_) order.push_back(c.get());
  if (undo) std::reverse(order.begin(), order.end());
  std::vector<Command*> done;
  // What this run already changed goes back, latest first; a failure there
  // is raised instead of the first.
  auto compensate = [&] {
    for (auto it = done.rbegin(); it != done.rend(); ++it) stack_->SingleStep(back, *it);
  };
  for (Command* command : order) {
    uint32_t code = 0;
    try {
      code = stack_->SingleStep(action, command);
    } catch (...) {
      compensate();
      throw;
    }
    // A code but 0 stops the run as a failure does, so that a half-undone
    // document is never recorded as undone.
    if (code != 0) {
      compensate();
      return static_cast<int>(code);
    }
    done.push_back(command);
  }
  return SOResult::kOk;
}

// The impl_ knows the object only through the pointer and three callbacks that turn its reports
// into events. Construction fails by an exception if no task executer can be had.
CommandsStackServiceObject::CommandsStackServiceObject() {
  CommandsStack* self = this;
  impl_ = std::make_unique<CommandsStackImpl>(
      self,
      [this](StackCommandActionType a, Command* c, Task* t) { SO_FIRE_EVENT(CommandsStack, OnBeforeCommand, a, c, t); },
      [this](StackCommandActionType a, Command* c, Task* t) { SO_FIRE_EVENT(CommandsStack, OnAfterCommand, a, c, t); },
      [this](unsigned int u, unsigned int r) { SO_FIRE_EVENT(CommandsStack, OnSizeChanged, u, r); });
}

// Failures leave as exceptions, so the code for success is returned only when the expression came
// to its end.
#define STACK_CALL(expr) \
  do {                   \
    expr;                \
    return SOResult::kOk; \
  } while (0)

// Null parameters are refused before the stack is touched; result may be null when the caller does
// not want it.
int32_t CommandsStackServiceObject::Do(uint32_t atom, void* params, ResultHolder** result) {
  if (!params) return SOResult::kInvalidArgument;
  STACK_CALL(impl_->Do(atom, params, result));
}
int32_t CommandsStackServiceObject::DoAsync(uint32_t atom, void* params, Future** future) {
  if (!params) return SOResult::kInvalidArgument;
  STACK_CALL(impl_->DoAsync(atom, params, nullptr, future, "DoAsync"));
}
int32_t CommandsStackServiceObject::DoAsyncEx(uint32_t atom, void* params, CompletionHandler* handler,
                                              Future** future) {
  if (!params) return SOResult::kInvalidArgument;
  STACK_CALL(impl_->DoAsync(atom, params, handler, future, "DoAsyncEx"));
}
int32_t CommandsStackServiceObject::BeginCommandTransaction() { STACK_CALL(impl_->BeginCommandTransaction()); }
int32_t CommandsStackServiceObject::EndCommandTransaction() { STACK_CALL(impl_->EndCommandTransaction()); }
int32_t CommandsStackServiceObject::Undo() { STACK_CALL(impl_->Undo()); }
int32_t CommandsStackServiceObject::Redo() { STACK_CALL(impl_->Redo()); }
int32_t CommandsStackServiceObject::ExecuteTask(uint32_t atom, void* params, ResultHolder** result) {
  if (!params) return SOResult::kInvalidArgument;
  STACK_CALL(impl_->ExecuteTask(atom, params, result));
}
int32_t CommandsStackServiceObject::ExecuteTaskAsync(uint32_t atom, void* params, Future** future) {
  if (!params) return SOResult::kInvalidArgument;
  STACK_CALL(impl_->ExecuteTaskAsync(atom, params, nullptr, future));
}
int32_t CommandsStackServiceObject::ExecuteTaskAsyncWithCompletionHandler(uint32_t atom, void* params,
                                                                          CompletionHandler* handler,
                                                                          Future** future) {
  if (!params) return SOResult::kInvalidArgument;
  STACK_CALL(impl_->ExecuteTaskAsync(atom, params, handler, future));
}
int32_t CommandsStackServiceObject::Execute(Task* task) {
  if (!task) return SOResult::kInvalidArgument;
  STACK_CALL(impl_->Execute(task));
}
int32_t CommandsStackServiceObject::ExecuteAsync(Task* task, Future** future) {
  if (!task) return SOResult::kInvalidArgument;
  STACK_CALL(impl_->ExecuteAsync(task, nullptr, future));
}
int32_t CommandsStackServiceObject::ExecuteAsyncEx(Task* task, CompletionHandler* handler, Future** future) {
  if (!task) return SOResult::kInvalidArgument;
  STACK_CALL(impl_->ExecuteAsync(task, handler, future));
}
int32_t CommandsStackServiceObject::Clear() { STACK_CALL(impl_->Clear()); }
// Goes straight to the executer without taking the stack, so it also answers while an operation
// runs.
int32_t CommandsStackServiceObject::GetExecuteNotification(ExecuteNotification** notification) {
  if (!notification) return SOResult::kInvalidArgument;
  if (!impl_->Executer()) return SOResult::kFailed;
  return impl_->Executer()->GetExecuteNotification(notification);
}
int32_t CommandsStackServiceObject::GetProgressNotification(ProgressNotification** notification) {
  if (!notification) return SOResult::kInvalidArgument;
  if (!impl_->Executer()) return SOResult::kFailed;
  return impl_->Executer()->GetProgressNotification(notification);
}
int32_t CommandsStackServiceObject::GetStackSize(unsigned int* undo, unsigned int* redo) {
  if (!undo || !redo) return SOResult::kInvalidArgument;
  STACK_CALL(impl_->GetStackSize(undo, redo));
}

#undef STACK_CALL

}  // namespace command_stack
