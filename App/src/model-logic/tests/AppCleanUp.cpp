// The application's shut-down, after the last test and before the program
// ends. The task executer's pool outlives every test: a task still running
// when main returns (a recent-list picture that a test's add left drawing)
// would go on reaching the document model after the model's statics were
// destroyed. In the sanitized build that use after free is also a deadlock:
// the worker's report waits for the loader's lock that the exit leak check
// holds, while the check waits for the report's thread registry. So the
// clean-up notices go out here: the pool finishes its jobs and joins its
// workers, the manager lets its documents go, and the view service stops its
// renderer's threads.
#include <gtest/gtest.h>

#include "signal-service/Notifications.h"
#include "support-proxy/atom_of.h"

namespace {

class AppCleanUp : public ::testing::Environment {
 public:
  void TearDown() override {
    ns::Notify(SL::AtomOf("UIAppIsCleaningUp"));
    ns::Notify(SL::AtomOf("AppIsCleaningUp"));
  }
};

const auto* const kAppCleanUp = ::testing::AddGlobalTestEnvironment(new AppCleanUp);

}  // namespace
