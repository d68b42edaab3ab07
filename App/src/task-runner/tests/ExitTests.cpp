// Programs that end without the application's clean-up notice: the probe
// runs in a process of its own for each way of ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "RunTool.h"

namespace {

// coreutils timeout's status when the time ran out.
constexpr int kTimedOut = 124;
constexpr int kEndedOnAWorker = 7;

struct Ending {
  const char* scenario;
  int status;
  std::string said;
};

std::string Runs(int count) { return std::to_string(count); }

TEST(ExecuterExit, AProgramEndingWithoutTheNoticeEndsItsRunsBeforeItsState) {
  const int running = static_cast<int>(std::max(4u, std::thread::hardware_concurrency())) + 4;
  const Ending endings[] = {
      {"idle", 0, "handled 3 of 3, bodies 3"},
      // The runs on a worker are asked to cancel and the queued ones end
      // cancelled without their bodies; each completion handler is called
      // before the program's state goes.
      {"running", 0, "handled " + Runs(running) + " of " + Runs(running)},
      // The process ends on a worker, which cannot wait for its own job.
      {"worker", kEndedOnAWorker, ""},
  };
  for (const Ending& e : endings) {
    std::string out;
    const int status = orlo_test::RunArgv({"timeout", "120", ORLO_TASK_EXIT_PROBE, e.scenario}, &out);
    EXPECT_NE(status, kTimedOut) << e.scenario << ": the program did not end";
    EXPECT_EQ(status, e.status) << e.scenario << "\n" << out;
    EXPECT_NE(out.find(e.said), std::string::npos) << e.scenario << "\n" << out;
    EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << e.scenario << "\n" << out;
  }
}

}  // namespace
