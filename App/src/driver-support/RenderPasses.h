// A view's rendering passes, as its animation events tell them: they come on
// the renderer's threads, and a driver waits for them to end before it
// reads pixels or closes the document under them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace driver {

class RenderPasses {
 public:
  // Rendering counts as finished once no pass ran for this long.
  static constexpr auto kQuiet = std::chrono::milliseconds(400);
  static constexpr auto kLongestWait = std::chrono::minutes(1);

  void Started() { Note(true); }
  void Completed() { Note(false); }
  uint64_t Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Until no pass runs and none started for the quiet time; false on the
  // longest wait.
  bool WaitQuiet() {
    const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    std::unique_lock lock(mutex_);
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      if (now > deadline) return false;
      if (!animating_ && now - last_ >= kQuiet) return true;
      changed_.wait_for(lock, kQuiet);
    }
  }

 private:
  void Note(bool animating) {
    std::lock_guard lock(mutex_);
    animating_ = animating;
    ++events_;
    last_ = std::chrono::steady_clock::now();
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  // The layout announces one animation at a time: its last word counts.
  bool animating_ = false;
  uint64_t events_ = 0;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace driver
