// The tasks repository through the real providers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "ServiceFailure.h"
#include "bl/AutoReg.h"
#include "service-common/ServiceProviderClient.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atom_of.h"
#include "task/TasksRepository.h"

namespace {

// Both Detach and Attach leave the reference count alone, so pairing them moves a reference from
// one pointer type to another.
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// EXPECT_TRUE records a failure without ending the test, so a missing provider hands a null
// pointer on to the caller.
Ptr<TasksRepository> Repository() {
  auto repository = SP::GetServiceAs<TasksRepository>("TasksRepository");
  EXPECT_TRUE(repository);
  return repository;
}

// The body does nothing but return 0; these tests care only about the name, which tells which atom
// a task was made for.
Ptr<Task> NamedTask(uint32_t name) {
  return Ptr<Task>::Attach(
      static_cast<Task*>(TaskImpl::CreateInstance([](TaskController*) { return 0; }, name).Detach()));
}

class FuncFactory : public SOImpl::CppTaskFactoryBase<FuncFactory> {
 public:
  using F = std::function<int32_t(uint32_t, void*, Task**)>;
  explicit FuncFactory(F f) : f_(std::move(f)) {}
  int32_t CreateTask(uint32_t atom, void* params, Task** out) {
    // Counted before the function runs, so a call that fails or throws counts as well.
    ++calls;
    return f_(atom, params, out);
  }
  int calls = 0;

 private:
  F f_;
};

struct Factory {
  explicit Factory(FuncFactory::F f)
      : ptr(Ptr<TaskFactory>::Attach(static_cast<TaskFactory*>(FuncFactory::CreateInstance(std::move(f)).Detach()))) {}
  // A factory that makes a task named after the atom it was asked for.
  Factory() : Factory([](uint32_t atom, void*, Task** out) {
    *out = NamedTask(atom).Detach();
    return 0;
  }) {}
  // The cast holds because ptr is only ever filled from FuncFactory::CreateInstance. The result is
  // borrowed and lasts as long as ptr does.
  FuncFactory* impl() const { return static_cast<FuncFactory*>(ptr.get()); }
  Ptr<TaskFactory> ptr;
};

using orlo_test::Failure;
using orlo_test::FailureOf;

// Only its address matters: CreateTask refuses null params with 3, so the tests need something to
// point at.
int params = 0;

// The returned code is dropped because the failures looked for here arrive as exceptions. Attach
// takes over the one reference the repository gives its caller.
Ptr<Task> Create(TasksRepository* repository, uint32_t atom) {
  Task* raw = nullptr;
  repository->CreateTask(atom, &params, &raw);
  return Ptr<Task>::Attach(raw);
}

unsigned int NameOf(Task* task) {
  unsigned int name = 0;
  task->GetTaskName(&name);
  return name;
}

TEST(TasksRepository, ASecondFactoryForOneNameIsRefusedAndTheFirstStays) {
  auto repository = Repository();
  const uint32_t atom = SL::AtomOf("RepositoryTestDuplicate");
  Factory first, second;
  ASSERT_EQ(repository->RegisterTaskFactory(atom, first.ptr.get()), 0);
  const Failure f = FailureOf([&] { repository->RegisterTaskFactory(atom, second.ptr.get()); });
  EXPECT_EQ(f.code, 12);
  EXPECT_EQ(f.message, L"Task factory already exists");
  EXPECT_EQ(f.function, "RegisterTaskFactory");
  // The thrower's own source file as the compiler names it: from the tree's
  // top in builds for use, after the way from the build folder in others.
  const std::filesystem::path thrower = "App/src/task-catalog/TasksRepositoryImpl.cpp";
  // A build may name the file by the bare path or with a prefix such as ../App/src/..., so either
  // the whole path or its tail may match. The added slash keeps the tail from matching in the
  // middle of a folder name.
  const std::filesystem::path named = f.file;
  EXPECT_TRUE(named == thrower || named.generic_string().ends_with("/" + thrower.generic_string())) << f.file;
  // Ties the expected path to a real file, so that moving the source shows up here too.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(ORLO_SOURCE_DIR) / thrower));
  auto task = Create(repository.get(), atom);
  ASSERT_TRUE(task);
  // The default factory names its task after the atom it is given, so this shows the atom passed
  // through unchanged. The call counts below then show which of the two factories was asked.
  EXPECT_EQ(NameOf(task.get()), atom);
  EXPECT_EQ(first.impl()->calls, 1);
  EXPECT_EQ(second.impl()->calls, 0);
  // The tests share one repository, so a factory left behind would still be found by later ones.
  EXPECT_EQ(repository->UnRegisterTaskFactory(atom), 0);
}

TEST(TasksRepository, RefusalsAndFailuresOfCreation) {
  auto repository = Repository();
  const uint32_t atom = SL::AtomOf("RepositoryTestRefusals");
  Factory counting;
  ASSERT_EQ(repository->RegisterTaskFactory(atom, counting.ptr.get()), 0);
  Task* raw = nullptr;
  // Null arguments: 3, without asking the factory.
  EXPECT_EQ(FailureOf([&] { repository->CreateTask(atom, nullptr, &raw); }).code, 3);
  EXPECT_EQ(FailureOf([&] { repository->CreateTask(atom, &params, nullptr); }).code, 3);
  EXPECT_EQ(FailureOf([&] { repository->RegisterTaskFactory(SL::AtomOf("RepositoryTestNull"), nullptr); }).code, 3);
  // The valid factory was registered for this atom, so a zero count shows that the null checks
  // come before the factory call. The untouched raw shows that nothing was written either.
  EXPECT_EQ(counting.impl()->calls, 0);
  EXPECT_EQ(raw, nullptr);

  const Failure missing = FailureOf([&] { Create(repository.get(), SL::AtomOf("RepositoryTestNeverRegistered")); });
  EXPECT_EQ(missing.code, 8);
  EXPECT_EQ(missing.message, L"Task not found");
  EXPECT_EQ(missing.function, "CreateTask");
  // Unregistering what was never registered changes nothing.
  EXPECT_EQ(repository->UnRegisterTaskFactory(SL::AtomOf("RepositoryTestNeverRegistered")), 0);
  // The earlier refusals must not have harmed the registration: the same atom still makes a task,
  // and gives 8 only once it is withdrawn.
  EXPECT_TRUE(Create(repository.get(), atom));
  EXPECT_EQ(repository->UnRegisterTaskFactory(atom), 0);
  EXPECT_EQ(FailureOf([&] { Create(repository.get(), atom); }).code, 8);
}

TEST(TasksRepository, WhatAFactoryDoesWrongReachesTheCaller) {
  auto repository = Repository();
  struct Row {
    const char* name;
    FuncFactory::F make;
    int code;              // the caller's ServiceObjectException code; -2 a standard exception
    std::wstring message;  // checked when not empty
  };
  // One row for each way to fail: success reported with no task, an error code, a service
  // exception and a standard one. A returned 7 comes out as an exception with code 7, while a
  // thrown 40 keeps its own code and message.
  const std::vector<Row> rows = {
      {"RepositoryTestWritesNothing", [](uint32_t, void*, Task**) { return 0; }, 2, L"Not initialized"},
      {"RepositoryTestFailsWithCode", [](uint32_t, void*, Task**) { return 7; }, 7,
       L"TaskFactory::CreateTask() failed, code: 7"},
      {"RepositoryTestThrows",
       [](uint32_t, void*, Task**) -> int32_t { throw ServiceObjectException(40, L"factory broke", "Make"); }, 40,
       L"factory broke"},
      {"RepositoryTestThrowsStandard", [](uint32_t, void*, Task**) -> int32_t { throw std::logic_error("bad"); }, -2,
       L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const uint32_t atom = SL::AtomOf(row.name);
    Factory factory(row.make);
    ASSERT_EQ(repository->RegisterTaskFactory(atom, factory.ptr.get()), 0);
    Failure f;
    // FailureOf lets a standard exception through, so it is caught here and marked -2. Its message
    // stays empty, which is why that row checks none.
    try {
      f = FailureOf([&] { Create(repository.get(), atom); });
    } catch (const std::logic_error&) {
      f.code = -2;
    }
    EXPECT_EQ(f.code, row.code);
    if (!row.message.empty()) {
      EXPECT_EQ(f.message, row.message);
    }
    // The map is unchanged: the factory is still there.
    EXPECT_EQ(FailureOf([&] { repository->RegisterTaskFactory(atom, factory.ptr.get()); }).code, 12);
    repository->UnRegisterTaskFactory(atom);
  }
}

// The repository holds its lock while a factory runs, so these nested calls enter it again on the
// same thread; with a plain mutex they would never return.
TEST(TasksRepository, AFactoryMayCallTheRepositoryBack) {
  auto repository = Repository();
  const uint32_t self = SL::AtomOf("RepositoryTestCallsBack");
  const uint32_t other = SL::AtomOf("RepositoryTestRegisteredFromAFactory");
  Factory plain;
  // Registers another kind, makes a task of it, and withdraws itself.
  Factory calling([&](uint32_t, void* p, Task** out) {
    repository->RegisterTaskFactory(other, plain.ptr.get());
    Task* made = nullptr;
    repository->CreateTask(other, p, &made);
    // The factory withdraws itself while its function is still running. The reference in
    // calling.ptr keeps the object, and the captures in it, alive until the call is over.
    repository->UnRegisterTaskFactory(self);
    *out = made;
    return 0;
  });
  ASSERT_EQ(repository->RegisterTaskFactory(self, calling.ptr.get()), 0);
  auto task = Create(repository.get(), self);
  ASSERT_TRUE(task);
  // The task was made by the plain factory for the inner request, so it bears the other atom and
  // not the one the caller asked for.
  EXPECT_EQ(NameOf(task.get()), other);
  EXPECT_EQ(FailureOf([&] { Create(repository.get(), self); }).code, 8);
  EXPECT_TRUE(Create(repository.get(), other));
  repository->UnRegisterTaskFactory(other);
}

// A module's task list, registered and withdrawn through the repository.
struct ListedTask {
  // The params pointer is used as a plain number and never followed: a task created with 77
  // reports 77 as its user data, which lets the test see that params reached this function.
  static SODetails::BasicServiceObjectPtr<ServiceObject> CreateInstance(void* user_data) {
    return TaskImpl::CreateInstance([](TaskController*) { return 0; }, SL::AtomOf("RepositoryTestListed"),
                                    reinterpret_cast<unsigned long>(user_data));
  }
};

}  // namespace

ORLO_AUTOREG_TASK(ListedTask, "RepositoryTestListed")

namespace {

TEST(TasksRepository, AModulesTaskListRegistersAndWithdraws) {
  using Item = _AutoReg::FactoryItem<_AutoReg_Task::Registrator>;
  auto repository = Repository();
  const uint32_t atom = SL::AtomOf("RepositoryTestListed");
  // Listing a task does not register it by itself: the atom stays unknown until the list is run
  // with Register.
  EXPECT_EQ(FailureOf([&] { Create(repository.get(), atom); }).code, 8);
  _AutoReg::Runtime<_AutoReg_Task::Registrator>::_Do(&Item::Register, false, true);
  Task* raw = nullptr;
  ASSERT_EQ(repository->CreateTask(atom, reinterpret_cast<void*>(77), &raw), 0);
  auto task = Ptr<Task>::Attach(raw);
  unsigned long userData = 0;
  task->GetTaskUserData(&userData);
  EXPECT_EQ(userData, 77u);
  // A second module listing the same name: dropped without a message.
  _AutoReg_Task::Registrator duplicate{{"RepositoryTestListed", SL::kNoAtom, Factory().ptr}};
  // The repository answers a taken atom with 12, so Register has to keep that exception to itself.
  EXPECT_NO_THROW(duplicate.Register());
  // The value 78 shows who made the task: ListedTask copies params into the user data, while the
  // duplicate's default factory ignores them. The first registration has therefore stayed.
  ASSERT_EQ(repository->CreateTask(atom, reinterpret_cast<void*>(78), &raw), 0);
  // The temporary pointer owns the task and releases it at the end of this statement, after the
  // user data has been read.
  Ptr<Task>::Attach(raw)->GetTaskUserData(&userData);
  EXPECT_EQ(userData, 78u);
  _AutoReg::Runtime<_AutoReg_Task::Registrator>::_Do(&Item::Unregister, true, false);
  EXPECT_EQ(FailureOf([&] { Create(repository.get(), atom); }).code, 8);
}

// Last: the notice empties the repository for the rest of the process.
TEST(TasksRepository, TheApplicationsCleanupDropsEveryFactory) {
  auto repository = Repository();
  const uint32_t a = SL::AtomOf("RepositoryTestCleanupA");
  const uint32_t b = SL::AtomOf("RepositoryTestCleanupB");
  Factory fa, fb;
  ASSERT_EQ(repository->RegisterTaskFactory(a, fa.ptr.get()), 0);
  ASSERT_EQ(repository->RegisterTaskFactory(b, fb.ptr.get()), 0);
  // Counted after registration, so it includes the repository's reference as well as the one in
  // fa.ptr. Dropping the factory must lower it by exactly one.
  const int held = fa.ptr->so_RefCount(fa.ptr.get());
  // The checks below follow at once, so the repository must have handled the notice by the time
  // Notify returns.
  ns::Notify(SL::AtomOf("AppIsCleaningUp"));
  EXPECT_EQ(fa.ptr->so_RefCount(fa.ptr.get()), held - 1);
  EXPECT_EQ(FailureOf([&] { Create(repository.get(), a); }).code, 8);
  EXPECT_EQ(FailureOf([&] { Create(repository.get(), b); }).code, 8);
  // Registering again works as before.
  ASSERT_EQ(repository->RegisterTaskFactory(a, fa.ptr.get()), 0);
  EXPECT_TRUE(Create(repository.get(), a));
}

}  // namespace
