// The main thread's run loop, timers, and handing work between threads.
//
// The run loop runs on the process's main thread, in one mode at a time;
// runs nest (a modal panel's run inside the application's). Whatever mode
// runs, the loop drains the one main queue (main-queue.so): work posted there
// runs in every mode and every nested run, in posting order. Timers fire
// only while a mode of theirs runs and wait otherwise. All times are on the
// main queue's clock, which tests can make virtual.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <limits>

#include "notice-hub/ObjectModel.h"
#include "pk/Api.h"

namespace pk {

// Run-loop modes, as a set of bits.
using ModeSet = unsigned;
inline constexpr ModeSet kDefaultMode = 1u << 0;
inline constexpr ModeSet kModalPanelMode = 1u << 1;
inline constexpr ModeSet kEventTrackingMode = 1u << 2;
// The modes a timer added "for the common modes" runs in.
inline constexpr ModeSet kCommonModes = kDefaultMode | kModalPanelMode | kEventTrackingMode;
// What CurrentMode answers while no run is going on.
inline constexpr ModeSet kNoMode = 0;

// Times on the main queue's clock, in nanoseconds.
using TimePoint = uint64_t;
inline constexpr TimePoint kDistantFuture = std::numeric_limits<uint64_t>::max();
PK_API TimePoint Now();
// seconds from now, saturating; NaN and negative mean now.
PK_API TimePoint After(double seconds);

// Run, RunMode and Stop (and the first call to Main) belong to the main
// thread; elsewhere they raise pk::Exception.
class PK_API RunLoop {
 public:
  // The main thread's loop. The first call (on the main thread) sets up the
  // event loop underneath when the program has not.
  static RunLoop& Main();

  // Runs in mode until Stop ends this run; nested calls are allowed.
  void Run(ModeSet mode = kDefaultMode);
  // Runs in mode once: returns after a pass that ran something (a job, a
  // timer, a file report), or at the deadline, or on Stop. Answers whether
  // anything ran.
  bool RunMode(ModeSet mode, TimePoint deadline);
  // Ends the innermost run.
  void Stop();
  // The innermost run's mode; kNoMode outside any run.
  ModeSet CurrentMode() const;
  // How many runs are going on.
  int Depth() const;

  // The application is finishing: work posted through the kit after this is
  // destroyed without running, and so is the work still waiting; callers
  // waiting for it are released.
  void End();
  bool HasEnded() const;

  // With the queue's clock virtual, a run that has nothing due moves the
  // clock on to the next due time in its mode (or its deadline), so tests
  // step through time without waiting. Calls MainQueueUseVirtualClock.
  void UseVirtualClock(TimePoint start);

  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

 private:
  RunLoop();
};

PK_API bool IsMainThread();

// Runs fn on the main thread, through the main queue, behind what is queued.
// False when the loop has ended (fn is destroyed unrun).
PK_API bool PostToMainThread(std::function<void()> fn);
// Runs fn on the main thread and returns once it ran: inline on the main
// thread. False when it was destroyed unrun because the loop ended.
PK_API bool RunOnMainThread(std::function<void()> fn);

// A timer on the main run loop. The loop holds every valid timer; one-shot
// timers let go after they fired. Intervals of zero, below zero or NaN mean
// 0.1 ms. A repeating timer that fell behind fires once and keeps its
// schedule (the next fire time is the first one of its schedule after now).
class PK_API Timer : public ui::Object {
 public:
  using Callback = std::function<void(Timer&)>;
  static const ui::Class* TimerClass();

  // Scheduled in modes from now on (any thread).
  static ui::Ref<Timer> Schedule(double seconds, bool repeats, Callback fn, ModeSet modes = kDefaultMode);
  // Sends selector (with the timer as its argument when the method takes
  // one) to target, which the timer holds until it is invalidated.
  static ui::Ref<Timer> Schedule(double seconds, bool repeats, ui::Object* target, const ui::Selector& selector,
                                 ui::Object* userInfo = nullptr, ModeSet modes = kDefaultMode);

  void Invalidate();
  bool IsValid() const;
  bool Repeats() const { return repeats_; }
  // Seconds, as given after the 0.1 ms floor.
  double Interval() const { return interval_; }
  uint64_t IntervalNs() const { return intervalNs_; }
  TimePoint FireTime() const;
  void AddModes(ModeSet modes);
  ModeSet Modes() const;
  ui::Object* UserInfo() const { return userInfo_.get(); }

 private:
  Timer(double seconds, bool repeats, ui::Object* userInfo);
  friend struct TimerAccess;
  double interval_;
  uint64_t intervalNs_;
  bool repeats_;
  ui::Ref<ui::Object> userInfo_;
};

// The process's global queue: a pool of the machine's thread count (at
// least 2) running work in the order it came.
class PK_API GlobalQueue {
 public:
  static GlobalQueue& Default();
  void Async(std::function<void()> fn);
  unsigned ThreadCount() const;

 private:
  GlobalQueue();
};

// The performing family of an object. The target and the argument are held
// until the method ran. The selector's method takes the argument when its
// signature has one.
//
// On the main thread through the main queue; when waiting, inline on the main
// thread. Answers the method's return value when waiting, else nothing. A
// target without the method raises std::logic_error on the main thread.
PK_API std::any PerformSelectorOnMainThread(ui::Object* target, const ui::Selector& selector, ui::Object* argument,
                                            bool waitUntilDone);
// After delay seconds, from the main run loop in the default mode.
PK_API ui::Ref<Timer> PerformSelectorAfterDelay(ui::Object* target, const ui::Selector& selector,
                                                ui::Object* argument, double delay);
// On a new detached thread.
PK_API void PerformSelectorInBackground(ui::Object* target, const ui::Selector& selector, ui::Object* argument);

}  // namespace pk
