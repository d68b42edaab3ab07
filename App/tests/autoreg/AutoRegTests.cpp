// A module's self-registration lists, applied against stand-in services.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "bl/AutoReg.h"
#include "service-common/ServiceProvider.h"

namespace {

class TestCommandFactory : public SOImpl::CppCommandFactoryBase<TestCommandFactory> {
 public:
  int32_t CreateCommand(uint32_t, const CommandParams*, Command**) { return 1; }
};
class TestSelectionFactory : public SOImpl::CppBLSelectionFactoryBase<TestSelectionFactory> {
 public:
  int32_t CreateSelection(BLSelection**) { return 1; }
};
class TestInputFactory : public SOImpl::CppBLInputHandlerFactoryBase<TestInputFactory> {
 public:
  int32_t CreateInputHandler(BLInputHandler**) { return 1; }
};

// A task class as the task-factory template expects: built from the user data.
struct UserDataTask {
  static SODetails::BasicServiceObjectPtr<ServiceObject> CreateInstance(void* user_data) {
    return TaskImpl::CreateInstance([](TaskController*) { return 0; }, TaskImpl::kNoName,
                                    reinterpret_cast<unsigned long>(user_data));
  }
};

template <class I, class Impl>
SODetails::BasicServiceObjectPtr<I> Make() {
  return SODetails::BasicServiceObjectPtr<I>(static_cast<I*>(Impl::CreateInstance().get()));
}

}  // namespace

ORLO_AUTOREG_TASK(UserDataTask, "TaskAlpha")
ORLO_AUTOREG_ITEM(_AutoReg_Task, Beta, "TaskBeta",
                  (::SODetails::BasicServiceObjectPtr<TaskFactory>(
                      static_cast<TaskFactory*>(::_AutoReg_Task::Factory<UserDataTask>::CreateInstance().get()))))
ORLO_AUTOREG_ITEM(_AutoReg_Command, CmdOne, "CmdOne", (Make<CommandFactory, TestCommandFactory>()))
ORLO_AUTOREG_ITEM(_AutoReg_Command, CmdTwo, "CmdTwo", (Make<CommandFactory, TestCommandFactory>()))
ORLO_AUTOREG_ITEM(_AutoReg_BLSelection, TextEdit, "TextEdit", (Make<BLSelectionFactory, TestSelectionFactory>()))
ORLO_AUTOREG_ITEM(_AutoReg_BLInputHandler, Highlight, "TextEditHighlight",
                  (Make<BLInputHandlerFactory, TestInputFactory>()))

namespace {

template <class R>
void Apply(bool reg) {
  using Item = _AutoReg::FactoryItem<R>;
  if (reg)
    _AutoReg::Runtime<R>::_Do(&Item::Register, false, true);
  else
    _AutoReg::Runtime<R>::_Do(&Item::Unregister, true, false);
}

std::string Log() {
  void* h = dlopen((std::string(ORLO_STAGE_DIR) + "/tests/fixtures/autoreg-fakes.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return "(fakes not loaded)";
  std::string log = reinterpret_cast<const char* (*)()>(dlsym(h, "autoreg_log"))();
  dlclose(h);
  return log;
}

TEST(AutoReg, ListsApplyFromTheLastItemAndOnlyOnce) {
  // Without the services, a pass completes and counts every item as registered.
  Apply<_AutoReg_Command::Registrator>(true);
  Apply<_AutoReg_Command::Registrator>(false);

  const std::string fakes = "../tests/fixtures/autoreg-fakes.so";
  ASSERT_EQ(ServiceProviderRegService("CommandsManager", "FakeCommandsManager", fakes.c_str(), "single", 0), 0);
  ASSERT_EQ(ServiceProviderRegService("TasksRepository", "FakeTasksRepository", fakes.c_str(), "single", 0), 0);
  ASSERT_EQ(ServiceProviderRegService("BLService", "FakeHub", fakes.c_str(), "single", 0), 0);

  // An unregister pass before any register pass does nothing.
  Apply<_AutoReg_Task::Registrator>(false);
  Apply<_AutoReg_Task::Registrator>(true);
  Apply<_AutoReg_Command::Registrator>(true);
  Apply<_AutoReg_BLInputHandler::Registrator>(true);
  Apply<_AutoReg_BLSelection::Registrator>(true);
  EXPECT_EQ(Log(), "task+ TaskBeta;task+ TaskAlpha;command+ CmdTwo;command+ CmdOne;input+ TextEditHighlight;"
                   "selection+ TextEdit;");
  // A second pass on an unchanged list does nothing.
  Apply<_AutoReg_Task::Registrator>(true);
  Apply<_AutoReg_BLSelection::Registrator>(true);
  EXPECT_EQ(Log(), "");

  // The registered task factory builds tasks from the user data.
  auto repository = SP::GetServiceAs<TasksRepository>("TasksRepository");
  ASSERT_TRUE(repository);
  uint32_t alpha = 0xFFFFFFFFu;
  SLGetAtomFromString("TaskAlpha", &alpha);
  Task* task = nullptr;
  ASSERT_EQ(repository->CreateTask(alpha, reinterpret_cast<void*>(42), &task), 0);
  auto held = SODetails::BasicServiceObjectPtr<Task>::Attach(task);
  unsigned long user_data = 0;
  ASSERT_EQ(task->GetTaskUserData(&user_data), 0);
  EXPECT_EQ(user_data, 42u);
  EXPECT_EQ(_AutoReg_Task::Factory<UserDataTask>::CreateInstance().get()->so_name, std::string("TaskFactory"));

  // Unregistering walks from the head as well.
  Apply<_AutoReg_Task::Registrator>(false);
  Apply<_AutoReg_Command::Registrator>(false);
  Apply<_AutoReg_BLInputHandler::Registrator>(false);
  Apply<_AutoReg_BLSelection::Registrator>(false);
  EXPECT_EQ(Log(), "task- TaskBeta;task- TaskAlpha;command- CmdTwo;command- CmdOne;input- TextEditHighlight;"
                   "selection- TextEdit;");
  Apply<_AutoReg_Task::Registrator>(false);
  EXPECT_EQ(Log(), "");
}

TEST(AutoReg, RefusalsOfCommandsAreDroppedThoseOfSelectionsReachTheCaller) {
  const std::string fakes = "../tests/fixtures/autoreg-fakes.so";
  ASSERT_EQ(ServiceProviderRegService("CommandsManager", "FakeCommandsManager", fakes.c_str(), "single", 0), 0);
  ASSERT_EQ(ServiceProviderRegService("BLService", "FakeHub", fakes.c_str(), "single", 0), 0);

  // A second module registering the same command name: refused and dropped.
  _AutoReg_Command::Registrator duplicate{{"CmdOne", 0xFFFFFFFFu, Make<CommandFactory, TestCommandFactory>()}};
  duplicate.Register();
  EXPECT_NO_THROW(duplicate.Register());
  EXPECT_EQ(Log(), "command+ CmdOne;");

  // Unregistering a selection that is not registered: the service's 8 reaches the caller.
  _AutoReg_BLSelection::Registrator stray{{"NeverRegisteredSelection", 0xFFFFFFFFu,
                                           Make<BLSelectionFactory, TestSelectionFactory>()}};
  try {
    stray.Unregister();
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 8);
  }
}

}  // namespace
