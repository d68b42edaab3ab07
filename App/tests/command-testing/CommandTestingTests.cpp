// The command-kind check passes a kind that fails cleanly and catches one
// whose failing do leaves a change behind.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "CommandTesting.h"
#include "commands-manager/CommandsManager.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "task/TaskController.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

std::mutex modelLock;
std::vector<int> model;

std::string Snapshot() {
  std::lock_guard lock(modelLock);
  std::string s;
  for (int v : model) s += std::to_string(v) + ",";
  return s;
}

// Reports progress, looks at cancellation, and only then changes the model;
// `careless` changes it first.
template <bool careless>
class ProgressCommand : public SOImpl::CppCommandBase<ProgressCommand<careless>> {
 public:
  explicit ProgressCommand(const CommandParams* p) : value_(*static_cast<const int*>(p->params)) {}
  int32_t GetUniqueCommandID(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetCommandName(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetCommandTask(CommandTaskType type, Task** task) {
    if (!task) return SOResult::kInvalidArgument;
    if (type != CommandTaskDo && type != CommandTaskUndo) return SOResult::kNotPresent;
    const bool undo = type == CommandTaskUndo;
    *task = static_cast<Task*>(TaskImpl::CreateInstance([this, undo](TaskController* c) {
                                 auto change = [&] {
                                   std::lock_guard lock(modelLock);
                                   if (undo)
                                     model.pop_back();
                                   else
                                     model.push_back(value_);
                                 };
                                 if (careless && !undo) change();
                                 ProgressNotificationController* raw = nullptr;
                                 c->GetProgressController(&raw);
                                 Ptr<ProgressNotificationController>::Attach(raw)->SetProgress(0.0f);
                                 bool cancel = false;
                                 c->IsCancel(&cancel);
                                 if (cancel) return 13;
                                 if (!careless || undo) change();
                                 return 0;
                               }).Detach());
    return SOResult::kOk;
  }

 private:
  int value_;
};

template <class C>
class Factory : public SOImpl::CppCommandFactoryBase<Factory<C>> {
 public:
  int32_t CreateCommand(uint32_t, const CommandParams* p, Command** out) {
    *out = static_cast<Command*>(C::CreateInstance(p).Detach());
    return SOResult::kOk;
  }
};

template <class C>
uint32_t Register(const char* name) {
  const uint32_t atom = SL::AtomOf(name);
  auto manager = SP::GetServiceAs<CommandsManager>("CommandsManager");
  auto factory = Ptr<CommandFactory>::Attach(static_cast<CommandFactory*>(Factory<C>::CreateInstance().Detach()));
  manager->RegisterCommandFactory(atom, factory.get());
  return atom;
}

int value = 7;

TEST(CommandTesting, AKindThatFailsCleanlyPasses) {
  const command_testing::Kind kind{Register<ProgressCommand<false>>("CommandTestingClean"), [] { return &value; },
                                   Snapshot};
  const auto report = command_testing::Check(kind);
  EXPECT_TRUE(report.ok()) << (report.problems.empty() ? "" : report.problems.front());
  EXPECT_TRUE(report.notReached.empty());
}

TEST(CommandTesting, AKindWhoseFailingDoLeavesAChangeIsCaught) {
  const command_testing::Kind kind{Register<ProgressCommand<true>>("CommandTestingCareless"), [] { return &value; },
                                   Snapshot};
  const auto report = command_testing::Check(kind);
  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.problems.front(), "do an exception at its first progress report: the document changed but the "
                                     "stack did not");
}

}  // namespace
