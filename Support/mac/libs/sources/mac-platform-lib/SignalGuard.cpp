/*
 * Turns a signal into a jump back to a guard's check point. Each guard links itself into a
 * per-thread chain and installs one shared handler, which looks up the innermost guard of the
 * thread it runs on, records the signal and jumps. Destruction puts back the saved handlers and
 * the previous guard, so guards must end in reverse order of creation.
 */
#include "mac-platform/SignalGuard.h"

#include <sys/wait.h>
#include <unistd.h>

namespace MacSpecific::PosixSignalExceptionHandling {

namespace {
thread_local signal_handler* t_active = nullptr;
}

signal_handler::signal_handler(bool install_handlers, unsigned time_limit_seconds, bool attach_only)
    : previous_(t_active), attach_only_(attach_only) {
  t_active = this;
  if (!install_handlers) return;
  struct sigaction sa = {};
  sa.sa_sigaction = &signal_handler::Handle;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kCount; ++i) {
    if (kSignals[i] == SIGALRM && time_limit_seconds == 0) continue;
    // Only a successful install is marked, so the destructor never restores a saved_ entry that
    // was not filled.
    installed_[i] = sigaction(kSignals[i], &sa, &saved_[i]) == 0;
  }
  if (time_limit_seconds > 0) {
    alarm(time_limit_seconds);
    armed_ = true;
  }
}

signal_handler::~signal_handler() {
  if (armed_) alarm(0);
  for (int i = kCount - 1; i >= 0; --i)
    if (installed_[i]) sigaction(kSignals[i], &saved_[i], nullptr);
  t_active = previous_;
}

void signal_handler::Handle(int sig, siginfo_t* info, void*) {
  // A child that ended normally with status 0 is no fault.
  if (sig == SIGCHLD && info && info->si_code == CLD_EXITED && info->si_status == 0) return;
  signal_handler* guard = t_active;
  // Handlers apply to the whole process but guards to one thread; without a guard here, the signal
  // gets its default action.
  if (!guard) {
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  guard->signal_ = sig;
  if (guard->attach_only_) return;
  siglongjmp(guard->jump_, 1);
}

}  // namespace MacSpecific::PosixSignalExceptionHandling
