// Small helpers of the window kit: a watcher of an opened file, a counted
// repeating timer, scope guards and the kit's texts.
#pragma once

#include "pk/Geometry.h"
#include "pk/RunLoop.h"
#include "ui/WindowKitApi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pk {
class FileWatcher;
class View;
}  // namespace pk

namespace UI {

// Watches one file for being removed, renamed or replaced by another
// process (a write to it says nothing). The watch ends before the callback
// gets the path that was watched, on the run loop the watch was set up on,
// so the callback may watch another file.
class WINDOW_KIT_API FileExistingController {
 public:
  using Callback = std::function<void(const std::string& path)>;
  explicit FileExistingController(Callback callback = nullptr);
  ~FileExistingController();
  FileExistingController(const FileExistingController&) = delete;
  FileExistingController& operator=(const FileExistingController&) = delete;
  // A watch in place is kept and the new path ignored; an empty path, or a
  // path that names no file, watches nothing. onMainRunLoop sets the watch up
  // on the main run loop from any thread; without it only the main thread,
  // the one thread with a run loop, can watch.
  void SetObservableFile(const std::string& path, bool onMainRunLoop);
  void Reset();
  bool Observed() const;
  const std::string& GetObservedPath() const { return path_; }

 private:
  void Report(uint32_t flags);
  Callback callback_;
  std::unique_ptr<pk::FileWatcher> watcher_;
  std::string path_;
};

// A repeating timer calling a function. Its ticks either go through the
// main queue (default mode) or, otherwise, run straight from the main run
// loop in every common mode, so that they go on during event tracking and
// modal runs. Every operation holds the timer's own lock.
class WINDOW_KIT_API AppleTimer {
 public:
  AppleTimer(std::function<void()> onTick, bool tickInMainThread, double interval);
  ~AppleTimer();
  AppleTimer(const AppleTimer&) = delete;
  AppleTimer& operator=(const AppleTimer&) = delete;
  void startTimer();
  void stopTimer();
  void onTick();
  // Runs the main run loop once when ticks do not go through the main queue
  // and answers whether anything ran; false otherwise and off the main
  // thread, which has no run loop.
  bool availableInBackground();
  bool IsRunning() const;
  double Interval() const { return interval_; }
  // Stops for good: a start still on its way does nothing.
  void Drop();

 private:
  void _onTick();
  mutable std::recursive_mutex access_;
  std::function<void()> onTick_;
  ui::Ref<pk::Timer> timer_;
  double interval_;
  bool tickInMainThread_;
  bool dropped_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A timer run while more starts than ends were counted. Starts and stops go
// to the main queue without waiting, so the timer lives on the main run
// loop whoever counts; the count itself belongs to one thread.
class WINDOW_KIT_API AppleTimerCppController {
 public:
  AppleTimerCppController(std::function<void()> tick, uint32_t milliseconds, bool tickInMainThread);
  ~AppleTimerCppController();
  AppleTimerCppController(const AppleTimerCppController&) = delete;
  AppleTimerCppController& operator=(const AppleTimerCppController&) = delete;
  void OnStart();
  void OnEnd();
  bool AvailableInBackground() { return timer_->availableInBackground(); }
  bool IsRunning() const { return timer_->IsRunning(); }
  uint32_t Count() const { return count_; }
  double Interval() const { return timer_->Interval(); }

 private:
  std::shared_ptr<AppleTimer> timer_;
  uint32_t count_ = 0;
};

// Locks an object for a scope: one that has both lock() and unlock() (a
// null one is left alone).
template <class Lockable>
class ScopedLock {
 public:
  explicit ScopedLock(Lockable* object) : object_(object) {
    if (object_) object_->lock();
  }
  ~ScopedLock() {
    if (object_) object_->unlock();
  }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  Lockable* object_;
};

// Calls a function when the scope ends; what it throws is dropped, since a
// destructor must not throw.
class WINDOW_KIT_API ScopeExit {
 public:
  explicit ScopeExit(std::function<void()> fn) : fn_(std::move(fn)) {}
  ~ScopeExit();
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  std::function<void()> fn_;
};

// View animations: entry points kept for callers, which change nothing.
class WINDOW_KIT_API Animation {
 public:
  static void animateViewSizeChanging(pk::View* view, pk::Size newSize, double duration);
  static void animateViewOriginChanging(pk::View* view, pk::Point newOrigin, double duration);
  static void animateViewFrameChanging(pk::View* view, pk::Rect newFrame, double duration);
  static void animateViewHiding(pk::View* view, double duration);
};

// The localizer's text of a key (the key itself when it has none).
WINDOW_KIT_API std::u16string WindowKitText(const std::string& key);
// Whether the localizer has a text for the key.
WINDOW_KIT_API bool HasWindowKitText(const std::string& key);
// UTF-8 (bad sequences replaced) to UTF-16, and UTF-16 to wide text.
WINDOW_KIT_API std::u16string WindowKitUtf16(const std::string& text);
WINDOW_KIT_API std::wstring WindowKitWide(const std::u16string& text);
// Wide text to UTF-16; code points that are not characters become U+FFFD.
WINDOW_KIT_API std::u16string WindowKitUtf16FromWide(const std::wstring& text);

}  // namespace UI
