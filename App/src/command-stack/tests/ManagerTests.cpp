// Commands and the commands manager through the real providers.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "ServiceFailure.h"
#include "bl/AutoReg.h"
#include "commands-manager/Command.h"
#include "commands-manager/CommandsManager.h"
#include "service-common/ServiceProviderClient.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atom_of.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// Tests get the manager by its service name and share its state: command numbers run on from one
// test to the next, and a factory stays registered until it is removed. That is why tests
// unregister the atoms they used.
Ptr<CommandsManager> Manager() {
  auto manager = SP::GetServiceAs<CommandsManager>("CommandsManager");
  EXPECT_TRUE(manager);
  return manager;
}

// A command that sets an int to the value its record carries, and back.
class SetValueCommand : public SOImpl::CppCommandBase<SetValueCommand> {
 public:
  struct Params {
    int* target;
    int value;
  };
  // Copies the Params structure but not the int behind `target`. The caller's record may go after
  // construction, while that int has to outlive the command and its tasks. `p->params` must point
  // to a Params, since the cast is unchecked.
  explicit SetValueCommand(const CommandParams* p)
      : id_(p->uniqueId), atom_(p->commandAtom), params_(*static_cast<const Params*>(p->params)) {}

  int32_t GetUniqueCommandID(unsigned int* id) {
    if (!id) return SOResult::kInvalidArgument;
    *id = id_;
    return SOResult::kOk;
  }
  int32_t GetCommandName(unsigned int* name) {
    if (!name) return SOResult::kInvalidArgument;
    *name = atom_;
    return SOResult::kOk;
  }
  // Builds a new task on each call and hands its reference to the caller through Detach. The task
  // body captures the raw `this`, so the command must be alive when the task runs.
  int32_t GetCommandTask(CommandTaskType type, Task** task) {
    if (!task) return SOResult::kInvalidArgument;
    if (type != CommandTaskDo && type != CommandTaskUndo) return SOResult::kNotPresent;
    const bool undo = type == CommandTaskUndo;
    *task = static_cast<Task*>(TaskImpl::CreateInstance([this, undo](TaskController*) {
                                 if (undo) {
                                   *params_.target = saved_;
                                 } else {
                                   // The old value is read at the moment of doing, not at
                                   // construction. With the target at 1 and a value of 9, do saves
                                   // 1 and writes 9, then undo writes 1 back. A second do without
                                   // an undo between them would save 9 and lose the 1.
                                   saved_ = *params_.target;
                                   *params_.target = params_.value;
                                 }
                                 return 0;
                               }).Detach());
    return SOResult::kOk;
  }

 private:
  uint32_t id_;
  uint32_t atom_;
  Params params_;
  // Shared by the tasks of one command, which is how an undo task finds what a separate do task
  // saved. An undo run before any do writes this initial 0.
  int saved_ = 0;
};

// Lets each test supply the creation step as a function, so failing, empty and re-entrant
// factories need no classes of their own.
class FuncFactory : public SOImpl::CppCommandFactoryBase<FuncFactory> {
 public:
  using F = std::function<int32_t(uint32_t, const CommandParams*, Command**)>;
  explicit FuncFactory(F f) : f_(std::move(f)) {}
  int32_t CreateCommand(uint32_t id, const CommandParams* params, Command** out) {
    // Counted before the function runs, so a call that throws counts too.
    ++calls;
    return f_(id, params, out);
  }
  int calls = 0;

 private:
  F f_;
};

// Owns one reference to the factory: Attach takes over the one that Detach gave up, so nothing is
// added or leaked. This reference is separate from the manager's registration, which lets a test
// register the same factory again after removal.
struct Factory {
  explicit Factory(FuncFactory::F f)
      : ptr(Ptr<CommandFactory>::Attach(
            static_cast<CommandFactory*>(FuncFactory::CreateInstance(std::move(f)).Detach()))) {}
  // Makes SetValueCommands.
  Factory() : Factory([](uint32_t, const CommandParams* p, Command** out) {
    *out = static_cast<Command*>(SetValueCommand::CreateInstance(p).Detach());
    return 0;
  }) {}
  // The downcast holds because the constructors put a FuncFactory into `ptr`. No reference is
  // added, so the result is good only while `ptr` holds the object.
  FuncFactory* impl() const { return static_cast<FuncFactory*>(ptr.get()); }
  Ptr<CommandFactory> ptr;
};

using orlo_test::Failure;
using orlo_test::FailureOf;

int target = 0;
SetValueCommand::Params params{&target, 5};

// Gives an empty pointer if nothing was written. A failing call leaves by exception before Attach,
// so tests wrap such calls in FailureOf. `record` must match what the registered factory expects;
// here that is a Params.
Ptr<Command> Create(CommandsManager* manager, uint32_t atom, void* record = &params) {
  Command* raw = nullptr;
  manager->CreateCommand(atom, record, &raw);
  return Ptr<Command>::Attach(raw);
}

unsigned int IdOf(Command* command) {
  unsigned int id = 0;
  command->GetUniqueCommandID(&id);
  return id;
}

// First in the program: the process's first command is number 1.
TEST(CommandsManager, CommandsAreNumberedFromOneAndFailuresTakeNoNumber) {
  auto manager = Manager();
  const uint32_t atom = SL::AtomOf("CommandTestNumbered");
  const uint32_t empty = SL::AtomOf("CommandTestWritesNothing");
  Factory factory;
  Factory writesNothing([](uint32_t, const CommandParams*, Command**) { return 0; });
  ASSERT_EQ(manager->RegisterCommandFactory(atom, factory.ptr.get()), 0);
  ASSERT_EQ(manager->RegisterCommandFactory(empty, writesNothing.ptr.get()), 0);
  auto first = Create(manager.get(), atom);
  ASSERT_TRUE(first);
  // The numbering belongs to the process, not to the test. When the test is repeated in the same
  // process the counter has moved on, so the check against 1 is made on the first pass only.
  static bool firstInProcess = true;
  if (firstInProcess) {
    EXPECT_EQ(IdOf(first.get()), 1u);
  }
  firstInProcess = false;
  const Failure missing = FailureOf([&] { Create(manager.get(), SL::AtomOf("CommandTestNeverRegistered")); });
  EXPECT_EQ(missing.code, 8);
  EXPECT_EQ(missing.message, L"Command not found");
  EXPECT_EQ(missing.function, "CreateCommand");
  // This factory reports success yet leaves the out pointer unset, which the manager has to turn
  // into a failure.
  const Failure nothing = FailureOf([&] { Create(manager.get(), empty); });
  EXPECT_EQ(nothing.code, 2);
  EXPECT_EQ(nothing.message, L"Not initialized");
  auto second = Create(manager.get(), atom);
  // Two failed creations lie between these commands, one without a factory and one with an empty
  // result. If the first command is number 1, the second must be 2, not 4.
  EXPECT_EQ(IdOf(second.get()), IdOf(first.get()) + 1);
  unsigned int name = 0;
  EXPECT_EQ(second->GetCommandName(&name), 0);
  // The command repeats the atom it found in its CommandParams, so this shows that the manager
  // passes on the requested atom.
  EXPECT_EQ(name, atom);
  manager->UnRegisterCommandFactory(atom);
  manager->UnRegisterCommandFactory(empty);
}

TEST(CommandsManager, ASecondFactoryIsRefusedWithTheCommandsName) {
  auto manager = Manager();
  const uint32_t atom = SL::AtomOf("CommandTestDuplicate");
  Factory first;
  Factory second;
  ASSERT_EQ(manager->RegisterCommandFactory(atom, first.ptr.get()), 0);
  const Failure f = FailureOf([&] { manager->RegisterCommandFactory(atom, second.ptr.get()); });
  EXPECT_EQ(f.code, 12);
  EXPECT_EQ(f.message, L"Command factory [CommandTestDuplicate] already exists");
  EXPECT_EQ(f.function, "RegisterCommandFactory");
  EXPECT_TRUE(Create(manager.get(), atom));
  // The counters show which factory served the request: the refused registration left the first
  // one in place.
  EXPECT_EQ(first.impl()->calls, 1);
  EXPECT_EQ(second.impl()->calls, 0);
  // Removed and registered again; removing what is not there changes nothing.
  EXPECT_EQ(manager->UnRegisterCommandFactory(atom), 0);
  EXPECT_EQ(manager->UnRegisterCommandFactory(atom), 0);
  EXPECT_EQ(manager->RegisterCommandFactory(atom, second.ptr.get()), 0);
  EXPECT_TRUE(Create(manager.get(), atom));
  EXPECT_EQ(second.impl()->calls, 1);
  manager->UnRegisterCommandFactory(atom);
}

TEST(CommandsManager, NullArgumentsAndFactoryFailures) {
  auto manager = Manager();
  const uint32_t atom = SL::AtomOf("CommandTestNulls");
  Factory factory;
  ASSERT_EQ(manager->RegisterCommandFactory(atom, factory.ptr.get()), 0);
  Command* raw = nullptr;
  EXPECT_EQ(FailureOf([&] { manager->CreateCommand(atom, nullptr, &raw); }).code, 3);
  EXPECT_EQ(FailureOf([&] { manager->CreateCommand(atom, &params, nullptr); }).code, 3);
  EXPECT_EQ(FailureOf([&] { manager->RegisterCommandFactory(SL::AtomOf("CommandTestNullFactory"), nullptr); }).code, 3);
  // Both null arguments were rejected before the factory was reached.
  EXPECT_EQ(factory.impl()->calls, 0);
  manager->UnRegisterCommandFactory(atom);

  const uint32_t throwing = SL::AtomOf("CommandTestThrows");
  Factory thrower([](uint32_t, const CommandParams*, Command**) -> int32_t {
    // A code that the manager is not expected to produce itself in these tests, so finding it
    // outside proves the factory's own failure came through unchanged.
    throw ServiceObjectException(44, L"factory broke", "Make");
  });
  ASSERT_EQ(manager->RegisterCommandFactory(throwing, thrower.ptr.get()), 0);
  const Failure f = FailureOf([&] { Create(manager.get(), throwing); });
  EXPECT_EQ(f.code, 44);
  EXPECT_EQ(f.message, L"factory broke");
  manager->UnRegisterCommandFactory(throwing);

  // A factory that calls the manager back on its own thread.
  const uint32_t outer = SL::AtomOf("CommandTestCallsBack");
  const uint32_t inner = SL::AtomOf("CommandTestInner");
  Factory plain;
  // Registers, creates and unregisters while the manager is still inside CreateCommand for
  // `outer`. A manager holding a non-recursive lock across the factory call would hang here. The
  // factory even removes its own registration; `calling` keeps it alive meanwhile.
  Factory calling([&](uint32_t, const CommandParams* p, Command** out) {
    manager->RegisterCommandFactory(inner, plain.ptr.get());
    Command* made = nullptr;
    manager->CreateCommand(inner, p->params, &made);
    manager->UnRegisterCommandFactory(outer);
    *out = made;
    return 0;
  });
  ASSERT_EQ(manager->RegisterCommandFactory(outer, calling.ptr.get()), 0);
  auto command = Create(manager.get(), outer);
  ASSERT_TRUE(command);
  unsigned int name = 0;
  command->GetCommandName(&name);
  // The command was made by the nested request, so it carries the inner atom although `outer` was
  // asked for.
  EXPECT_EQ(name, inner);
  EXPECT_EQ(FailureOf([&] { Create(manager.get(), outer); }).code, 8);
  manager->UnRegisterCommandFactory(inner);
}

TEST(CommandContract, TasksOfACommand) {
  auto manager = Manager();
  const uint32_t atom = SL::AtomOf("CommandTestTasks");
  Factory factory;
  ASSERT_EQ(manager->RegisterCommandFactory(atom, factory.ptr.get()), 0);
  target = 1;
  SetValueCommand::Params record{&target, 9};
  auto command = Create(manager.get(), atom, &record);
  ASSERT_TRUE(command);
  Task* raw = nullptr;
  // The value 2 is neither do nor undo. That answer comes back as a plain return code and leaves
  // `raw` untouched, whereas the null out pointer below surfaces as a failure.
  EXPECT_EQ(command->GetCommandTask(static_cast<CommandTaskType>(2), &raw), 1);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(FailureOf([&] { command->GetCommandTask(CommandTaskDo, nullptr); }).code, 3);
  ASSERT_EQ(command->GetCommandTask(CommandTaskDo, &raw), 0);
  auto doTask = Ptr<Task>::Attach(raw);
  ASSERT_EQ(command->GetCommandTask(CommandTaskDo, &raw), 0);
  auto again = Ptr<Task>::Attach(raw);
  EXPECT_NE(doTask.get(), again.get());
  ASSERT_EQ(command->GetCommandTask(CommandTaskUndo, &raw), 0);
  auto undoTask = Ptr<Task>::Attach(raw);
  // The record was copied at construction: it may go once the command exists.
  record.value = 100;
  // Only a non-null pointer to pass along: the record is no controller, and the task body ignores
  // the argument. It must not be dereferenced as one.
  auto* controller = reinterpret_cast<TaskController*>(&record);
  EXPECT_EQ(doTask->Execute(controller), 0);
  EXPECT_EQ(target, 9);
  EXPECT_EQ(undoTask->Execute(controller), 0);
  EXPECT_EQ(target, 1);
  // A separate task object, but the same command behind it: it writes the copied 9, not the 100
  // now in the record.
  EXPECT_EQ(again->Execute(controller), 0);
  EXPECT_EQ(target, 9);
  manager->UnRegisterCommandFactory(atom);
}

struct ListedCommand {
  static SODetails::BasicServiceObjectPtr<ServiceObject> CreateInstance(const CommandParams* p) {
    return SetValueCommand::CreateInstance(p);
  }
};

}  // namespace

// Defining the item only lists it. The test below finds no factory for this atom until it runs
// Register over the list itself.
ORLO_AUTOREG_ITEM(_AutoReg_Command, Listed, "CommandTestListed",
                  (::SODetails::BasicServiceObjectPtr<CommandFactory>(static_cast<CommandFactory*>(
                      ::_AutoReg_Command::Factory<ListedCommand>::CreateInstance().get()))))

namespace {

TEST(CommandsManager, AModulesCommandListRegistersAndWithdraws) {
  using Item = _AutoReg::FactoryItem<_AutoReg_Command::Registrator>;
  auto manager = Manager();
  const uint32_t atom = SL::AtomOf("CommandTestListed");
  EXPECT_EQ(FailureOf([&] { Create(manager.get(), atom); }).code, 8);
  _AutoReg::Runtime<_AutoReg_Command::Registrator>::_Do(&Item::Register, false, true);
  EXPECT_TRUE(Create(manager.get(), atom));
  _AutoReg::Runtime<_AutoReg_Command::Registrator>::_Do(&Item::Unregister, true, false);
  EXPECT_EQ(FailureOf([&] { Create(manager.get(), atom); }).code, 8);
}

// Last: the notice empties the manager for the rest of the process.
TEST(CommandsManager, TheApplicationsCleanupDropsEveryFactory) {
  auto manager = Manager();
  const uint32_t a = SL::AtomOf("CommandTestCleanupA");
  const uint32_t b = SL::AtomOf("CommandTestCleanupB");
  Factory fa, fb;
  ASSERT_EQ(manager->RegisterCommandFactory(a, fa.ptr.get()), 0);
  ASSERT_EQ(manager->RegisterCommandFactory(b, fb.ptr.get()), 0);
  // The checks follow at once, so the manager must have handled the notice by the time Notify
  // returns. Two factories are registered to show that more than one is dropped.
  ns::Notify(SL::AtomOf("AppIsCleaningUp"));
  EXPECT_EQ(FailureOf([&] { Create(manager.get(), a); }).code, 8);
  EXPECT_EQ(FailureOf([&] { Create(manager.get(), b); }).code, 8);
  // The cleanup empties the manager without closing it: a later registration works again.
  ASSERT_EQ(manager->RegisterCommandFactory(a, fa.ptr.get()), 0);
  EXPECT_TRUE(Create(manager.get(), a));
  manager->UnRegisterCommandFactory(a);
}

}  // namespace
