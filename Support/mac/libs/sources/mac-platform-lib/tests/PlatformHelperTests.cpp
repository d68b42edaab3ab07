/*
 * Checks the shared stream's locking and the signal guard's jump, restore and nesting behaviour.
 * The stream test writes from several threads into one buffer and parses it afterwards. The guard
 * tests raise real signals on the test's own thread and then inspect the guard's state.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <iomanip>
#include <sstream>
#include <thread>
#include <vector>

#include "mac-platform/SignalGuard.h"
#include "mac-platform/ThreadSafeStream.h"

namespace {

using MacSpecific::ThreadSafeStream;
using MacSpecific::PosixSignalExceptionHandling::signal_handler;

std::ostream& EndLine(std::ostream& os) { return os << '\n'; }

TEST(ThreadSafeStream, LinesFromManyThreadsNeverInterleave) {
  std::ostringstream out;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &out] {
      for (int i = 0; i < 200; ++i) ThreadSafeStream::Instance().Out(out, EndLine, "thread ", t, " line ", i);
    });
  // All writers must have finished before the buffer is read without the lock.
  for (auto& th : threads) th.join();
  std::istringstream in(out.str());
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
    ++count;
  }
  // Parsing alone would accept two lines run together, as sscanf ignores what follows the second
  // number; the total of 1600 catches that.
  EXPECT_EQ(count, 8 * 200);
  EXPECT_EQ(&ThreadSafeStream::Instance(), &ThreadSafeStream::Instance());
}

volatile sig_atomic_t g_outer_hits = 0;
void OuterHandler(int) { g_outer_hits = g_outer_hits + 1; }

TEST(SignalGuard, ASignalReturnsToTheCheckAndHandlersAreRestored) {
  struct sigaction mine = {}, saved = {};
  mine.sa_handler = OuterHandler;
  sigemptyset(&mine.sa_mask);
  // Installed before the guard, so this is the handler the guard saves and later puts back.
  ASSERT_EQ(sigaction(SIGFPE, &mine, &saved), 0);
  {
    signal_handler guard(true, 0, false);
    // Without volatile, a local changed after the check point has an indeterminate value once the
    // jump returns.
    volatile int reached = 0;
    if (SIGNAL_GUARD_CHECK(guard)) {
      reached = 1;
      raise(SIGFPE);
      reached = 2;  // not reached: the guard jumps back
    }
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(guard.last_signal(), SIGFPE);
    EXPECT_FALSE(guard.is_valid());
  }
  // The previous handler is back in place.
  raise(SIGFPE);
  // Exactly one hit shows both that the guarded signal bypassed this handler and that the later
  // one reached it.
  EXPECT_EQ(g_outer_hits, 1);
  sigaction(SIGFPE, &saved, nullptr);
}

TEST(SignalGuard, GuardsNestAndTheInnerOneCatches) {
  signal_handler outer(true, 0, false);
  ASSERT_TRUE(SIGNAL_GUARD_CHECK(outer));
  {
    signal_handler inner(true, 0, false);
    // The jump makes the check false on its second return, so the signal is not raised again.
    if (SIGNAL_GUARD_CHECK(inner)) raise(SIGSEGV);
    EXPECT_EQ(inner.last_signal(), SIGSEGV);
  }
  // The handler saw only the inner guard, so the outer one recorded nothing.
  EXPECT_EQ(outer.last_signal(), 0);
  EXPECT_TRUE(outer.is_valid());
}

}  // namespace
