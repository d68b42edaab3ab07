// Scoped crash guard: while it lives, a fatal signal raised on this thread
// returns control to the guard's check point instead of ending the process.
// Use it only around code that is isolated from the rest of the program's
// state; after a fault the process memory may be damaged.
#pragma once

#include <csetjmp>
#include <csignal>

namespace MacSpecific::PosixSignalExceptionHandling {

class signal_handler {
 public:
  signal_handler(bool install_handlers, unsigned time_limit_seconds, bool attach_only);
  ~signal_handler();
  signal_handler(const signal_handler&) = delete;
  signal_handler& operator=(const signal_handler&) = delete;

  // Sets the return point; true when first reached, false after a guarded
  // signal came back here. Must be called from the frame that owns the guard.
  __attribute__((always_inline)) bool is_valid() { return sigsetjmp(jump_, 1) == 0 ? !faulted_ : (faulted_ = true, false); }

  int last_signal() const { return signal_; }

 private:
  static void Handle(int sig, siginfo_t* info, void* ctx);
  static constexpr int kSignals[] = {SIGILL, SIGFPE, SIGSEGV, SIGBUS, SIGABRT, SIGCHLD, SIGALRM};
  static constexpr int kCount = sizeof(kSignals) / sizeof(kSignals[0]);

  sigjmp_buf jump_;
  signal_handler* previous_ = nullptr;
  struct sigaction saved_[kCount];
  bool installed_[kCount] = {};
  bool attach_only_ = false;
  bool faulted_ = false;
  bool armed_ = false;
  volatile int signal_ = 0;
};

}  // namespace MacSpecific::PosixSignalExceptionHandling
