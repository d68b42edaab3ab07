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

  // True until a guarded signal came back to the check point.
  bool is_valid() const { return !faulted_; }
  // The check point must be set in the caller's own frame, which is why it is
  // a macro: see SIGNAL_GUARD_CHECK.
  sigjmp_buf& jump_buffer() { return jump_; }
  bool note_jump() {
    faulted_ = true;
    return false;
  }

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

// Marks the point to come back to; true when first reached, false when a
// guarded signal returned here.
#define SIGNAL_GUARD_CHECK(guard) \
  (sigsetjmp((guard).jump_buffer(), 1) == 0 ? (guard).is_valid() : (guard).note_jump())
