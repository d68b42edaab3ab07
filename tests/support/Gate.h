// A gate a test opens once: every waiter, before the opening or after it,
// passes from then on.
#pragma once

#include <condition_variable>
#include <mutex>

namespace orlo_test {

class Gate {
 public:
  void Open() {
    // Notified under the lock: a waiter may destroy the gate as soon as it
    // sees it open, which it cannot do before this thread lets the lock go.
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return open_; });
  }
  // Whether it opened within the time.
  template <class Duration>
  bool WaitFor(Duration longest) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, longest, [this] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

}  // namespace orlo_test
