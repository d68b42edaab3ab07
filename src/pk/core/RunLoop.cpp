// The run loop over Qt's event loop. One QObject on the main thread receives
// a "wake" event whenever the main queue gets work or the clock moves; each
// wake runs a pass: the main queue's due jobs (in every mode), then the due
// timers of the current mode, then the default-mode sources. A single-shot
// Qt timer waits for the next due time on the steady clock.
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <typeinfo>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "LoopInternal.h"
#include "main-queue/MainQueue.h"
#include "pk/Foundation.h"

namespace pk {

namespace {

constexpr uint64_t kMinIntervalNs = 100000;  // 0.1 ms
constexpr double kNsPerSecond = 1e9;
constexpr uint64_t kNsPerMs = 1000000;
// QTimer takes its interval as an int of milliseconds, which is about 24.8 days at most.
constexpr int kMaxQtTimerMs = std::numeric_limits<int>::max();

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  // Testing against max - a avoids the overflow itself: with a = max - 5 and b = 10, 10 > 5 gives
  // max instead of wrapping round to 4.
  return b > max - a ? max : a + b;
}

// Negative numbers and NaN give 0, and infinity gives the maximum. The range is checked before the
// cast because converting a double that does not fit is undefined. 0.25 gives 250000000.
uint64_t SecondsToNs(double seconds) {
  if (std::isnan(seconds) || seconds <= 0) return 0;
  const double ns = seconds * kNsPerSecond;
  if (ns >= static_cast<double>(std::numeric_limits<uint64_t>::max())) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(ns);
}

// ---- state shared by every thread ----

struct WaitState {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  // Stays false when the job threw or was dropped by the end of the loop.
  bool ran = false;

  void Finish(bool didRun) {
    std::lock_guard lock(mutex);
    done = true;
    ran = didRun;
    cv.notify_all();
  }
};

// The record belongs to whoever takes it out of Shared::jobs, either the trampoline or
// RunLoop::End, and that one deletes it.
struct JobRecord {
  std::function<void()> fn;
  // Null for a posted job, which nobody waits for.
  std::shared_ptr<WaitState> wait;
};

struct TimerState {
  // Keeps a scheduled timer alive even when its creator drops the returned reference.
  ui::Ref<Timer> timer;
  // Shared so that a firing can hold the callback while the timer is invalidated.
  std::shared_ptr<Timer::Callback> fn;
  TimePoint fire;
  ModeSet modes;
  // Settles the order of timers with the same fire time: the one scheduled first goes first.
  uint64_t order;
};

struct Shared {
  // Guards everything down to timerOrder. The sink has a mutex of its own, so logging does not
  // contend with jobs and timers.
  std::mutex mutex;
  bool ended = false;
  std::unordered_set<JobRecord*> jobs;
  std::map<const Timer*, TimerState> timers;
  uint64_t timerOrder = 0;
  std::mutex logMutex;
  LogSink logSink;
};

Shared& TheShared() {
  // Never destroyed: other threads may still post while the process exits.
  static Shared* shared = new Shared();
  return *shared;
}

void JobTrampoline(void* context) {
  // The pointer may already be dangling here, so it is only looked up as a key; it is dereferenced
  // after the erase has shown that the record was still there.
  auto* record = static_cast<JobRecord*>(context);
  Shared& s = TheShared();
  {
    std::lock_guard lock(s.mutex);
    // Not there: the loop ended and destroyed it already.
    if (s.jobs.erase(record) == 0) return;
  }
  bool ran = false;
  try {
    record->fn();
    ran = true;
  } catch (const std::exception& e) {
    Log(std::string("A job on the main thread failed: ") + e.what());
  } catch (...) {
    // Layers above throw types of their own; their name tells which.
    const std::type_info* type = abi::__cxa_current_exception_type();
    Log(std::string("A job on the main thread failed: ") + (type ? type->name() : "unknown exception"));
  }
  // The captures go before the waiter is released, because they may refer to the waiting thread's
  // stack.
  record->fn = nullptr;
  if (record->wait) record->wait->Finish(ran);
  delete record;
}

// ---- the main thread's part ----

struct Level {
  // One level for each active Run or RunMode, living on that call's stack. Nested runs stack up,
  // and the last one sets the current mode.
  ModeSet mode;
  QEventLoop* loop;
  bool once;
  TimePoint deadline;
  bool ran = false;
  // Needed besides loop->exit(), which has no effect on a QEventLoop that is not executing yet: a
  // run that ends during its first pass is recognised by this flag.
  bool done = false;
};

class Driver;

// Used without a lock, so it belongs to the main thread. Other threads reach the loop through
// g_driver and g_wakePending.
struct MainState {
  Driver* driver = nullptr;
  QTimer* timer = nullptr;
  std::vector<Level*> levels;
  std::vector<internal::Source*> sources;
  // Set by UseVirtualClock; Arm then moves the clock instead of starting the Qt timer.
  bool autoAdvance = false;
};

MainState& TheMain() {
  static MainState* state = new MainState();
  return *state;
}

// Null until the RunLoop is built; until then a wake does nothing.
std::atomic<Driver*> g_driver{nullptr};
// True while a wake event is in Qt's queue, so that a burst of posts leads to one pass and not to
// one for each post.
std::atomic<bool> g_wakePending{false};
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

void Pass();

class Driver : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == kWakeEvent) {
      // Cleared before the pass, so that work arriving during it posts a new event. Cleared
      // afterwards, it would wipe out that wake and leave the work waiting.
      g_wakePending.store(false);
      Pass();
      return true;
    }
    return QObject::event(e);
  }
};

void WakeUpHook(void*) { internal::WakeLoop(); }

// Outside a run there is no mode: a pass then runs the main queue's jobs but no timers or sources.
ModeSet CurrentModeOf(const MainState& m) { return m.levels.empty() ? kNoMode : m.levels.back()->mode; }

// Takes a snapshot of the due timers under the lock and then fires them one by one unlocked, so a
// callback may schedule or invalidate timers, or run the loop again. Timers that become due after
// the time read here wait for the next pass.
long FireTimers(ModeSet mode) {
  Shared& s = TheShared();
  const TimePoint now = MainQueueNow();
  std::vector<std::pair<std::pair<TimePoint, uint64_t>, ui::Ref<Timer>>> due;
  {
    std::lock_guard lock(s.mutex);
    for (auto& [key, st] : s.timers) {
      if ((st.modes & mode) != 0 && st.fire <= now) due.push_back({{st.fire, st.order}, st.timer});
    }
  }
  // Earliest fire time first, then the order of scheduling.
  std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  long fired = 0;
  for (auto& [key, timer] : due) {
    std::shared_ptr<Timer::Callback> fn;
    {
      std::lock_guard lock(s.mutex);
      auto it = s.timers.find(timer.get());
      // Looked up again because an earlier callback may have invalidated this timer, or a nested
      // run may have fired it and moved its time on.
      if (it == s.timers.end() || it->second.fire > now || (it->second.modes & mode) == 0) continue;
      fn = it->second.fn;
      if (timer->Repeats()) {
        // Fell behind: fire once now and go on with the schedule.
        const uint64_t interval = timer->IntervalNs();
        TimePoint next = SaturatingAdd(it->second.fire, interval);
        if (next <= now) {
          // Skips the missed times but keeps to the original grid. With fire 100, interval 30 and
          // now 170, 130 is already past; steps = 70 / 30 + 1 = 3, so the next time is 190. The
          // interval is never zero, see IntervalToNs.
          const uint64_t steps = (now - it->second.fire) / interval + 1;
          // Checks by division whether steps * interval would overflow before multiplying.
          next = steps > std::numeric_limits<uint64_t>::max() / interval
                     ? std::numeric_limits<uint64_t>::max()
                     : SaturatingAdd(it->second.fire, steps * interval);
        }
        it->second.fire = next;
      } else {
        // Removed before the callback runs, so a one-shot timer is already invalid inside its own
        // callback. The reference in the due list keeps the object alive.
        s.timers.erase(it);
      }
    }
    ++fired;
    try {
      (*fn)(*timer);
    } catch (const std::exception& e) {
      Log(std::string("A timer's callback failed: ") + e.what());
    } catch (...) {
      Log("A timer's callback failed");
    }
  }
  return fired;
}

TimePoint EarliestTimer(ModeSet mode) {
  Shared& s = TheShared();
  TimePoint next = kDistantFuture;
  std::lock_guard lock(s.mutex);
  for (const auto& [key, st] : s.timers) {
    if ((st.modes & mode) != 0) next = std::min(next, st.fire);
  }
  // kDistantFuture when no timer belongs to the mode.
  return next;
}

long DeliverSources() {
  long n = 0;
  // A source may go while another one delivers.
  const std::vector<internal::Source*> sources = TheMain().sources;
  for (internal::Source* src : sources) {
    const auto& now = TheMain().sources;
    // Looks for the pointer in the current list without dereferencing it, since a source removed
    // by an earlier delivery may be gone.
    if (std::find(now.begin(), now.end(), src) == now.end()) continue;
    n += src->Deliver();
  }
  return n;
}

bool SourcesPending() {
  for (internal::Source* src : TheMain().sources) {
    if (src->HasPending()) return true;
  }
  return false;
}

// Sets the Qt timer (or, on a virtual clock, the clock itself) for the next
// thing due in the current mode.
void Arm() {
  MainState& m = TheMain();
  // Before the loop exists there is no Qt timer to set.
  if (m.timer == nullptr) return;
  const ModeSet mode = CurrentModeOf(m);
  TimePoint next = kDistantFuture;
  uint64_t due = 0;
  // Main queue jobs count in every mode, also outside a run.
  if (MainQueueNextDueTime(&due)) next = due;
  if (mode != kNoMode) next = std::min(next, EarliestTimer(mode));
  // Just the innermost run's deadline is watched. An outer run's deadline counts again when the
  // inner one returns and calls Arm.
  if (!m.levels.empty()) next = std::min(next, m.levels.back()->deadline);
  // Zero means due at once, whatever the clock says.
  if ((mode & kDefaultMode) != 0 && SourcesPending()) next = 0;
  const TimePoint now = MainQueueNow();
  if (next == kDistantFuture) {
    m.timer->stop();
    return;
  }
  if (next <= now) {
    m.timer->stop();
    // Posts an event instead of calling Pass, which itself ends in Arm: this avoids recursion and
    // lets Qt deliver other events in between.
    internal::WakeLoop();
    return;
  }
  if (m.autoAdvance) {
    m.timer->stop();
    // Only a run moves the virtual clock: outside one nothing waits for it.
    if (!m.levels.empty()) MainQueueAdvanceClock(next - now);
    return;
  }
  const uint64_t waitNs = next - now;
  // Rounded up: a Qt timer that fires early only costs another pass.
  const uint64_t ms = waitNs / kNsPerMs + (waitNs % kNsPerMs != 0 ? 1 : 0);
  // A longer wait is cut to the maximum; the pass at that point finds nothing due and arms the
  // timer again.
  m.timer->start(static_cast<int>(std::min<uint64_t>(ms, kMaxQtTimerMs)));
}

void Pass() {
  MainState& m = TheMain();
  long ran = MainQueueRunDue();
  // A negative result counts as no jobs run, so it cannot cancel out fired timers in the sum.
  if (ran < 0) ran = 0;
  const ModeSet mode = CurrentModeOf(m);
  if (mode != kNoMode) ran += FireTimers(mode);
  if ((mode & kDefaultMode) != 0) ran += DeliverSources();
  if (!m.levels.empty()) {
    Level* top = m.levels.back();
    // Sticky over the passes of a run; RunMode returns it.
    if (ran > 0) top->ran = true;
    // A RunMode level ends after the first pass that did anything, main queue jobs included, or at
    // its deadline. A Run level has the deadline kDistantFuture and normally ends through Stop.
    if ((top->once && top->ran) || MainQueueNow() >= top->deadline) {
      top->done = true;
      top->loop->exit();
    }
  }
  Arm();
}

}  // namespace

// ---- internal ----

namespace internal {

// The list stores the bare pointer, so the source has to stay alive until RemoveSource.
void AddSource(Source* source) { TheMain().sources.push_back(source); }

void RemoveSource(Source* source) {
  auto& v = TheMain().sources;
  v.erase(std::remove(v.begin(), v.end(), source), v.end());
}

void WakeLoop() {
  Driver* d = g_driver.load();
  if (d == nullptr) return;
  // Callable from any thread: postEvent is thread-safe and takes over the event. The exchange lets
  // just one of several simultaneous callers post.
  if (!g_wakePending.exchange(true)) QCoreApplication::postEvent(d, new QEvent(kWakeEvent));
}

// The first call builds the loop, so it has to come from the main thread.
void EnsureEventLoop() { RunLoop::Main(); }

uint64_t IntervalToNs(double seconds) {
  // An interval that comes to zero, such as 0, a negative number or NaN, becomes 100000 ns.
  // FireTimers divides by the interval, so it must not be zero.
  const uint64_t ns = SecondsToNs(seconds);
  return ns == 0 ? kMinIntervalNs : ns;
}

}  // namespace internal

// ---- times ----

TimePoint Now() { return MainQueueNow(); }

TimePoint After(double seconds) { return SaturatingAdd(MainQueueNow(), SecondsToNs(seconds)); }

// ---- the run loop ----

RunLoop::RunLoop() {
  // Static because QCoreApplication keeps references to argc and argv for as long as it exists.
  static int argc = 1;
  static char name[] = "orlopdf";
  static char* argv[] = {name, nullptr};
  // An application object that the host has already made is used as it is.
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  MainState& m = TheMain();
  m.driver = new Driver();
  m.timer = new QTimer();
  m.timer->setSingleShot(true);
  m.timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(m.timer, &QTimer::timeout, [] { Pass(); });
  // Published once the driver and timer are ready, since from here on any thread may post to the
  // driver. The main queue's hook comes after it, because a wake without a driver would be
  // dropped.
  g_driver.store(m.driver);
  MainQueueSetWakeUp(&WakeUpHook, nullptr);
  // Work queued before the loop existed runs at its first pass.
  internal::WakeLoop();
}

namespace {

// The loop belongs to the main thread: Qt's event loop runs there.
void RequireMainThread(const char* what) {
  if (!IsMainThread())
    throw Exception(kInternalInconsistencyException, std::string(what) + " called off the main thread");
}

}  // namespace

RunLoop& RunLoop::Main() {
  static RunLoop* loop = [] {
    // Checked at the first call, which creates the Qt objects and so ties them to the main thread.
    // Later calls return the same loop from any thread.
    RequireMainThread("RunLoop::Main (first call)");
    return new RunLoop();
  }();
  return *loop;
}

void RunLoop::Run(ModeSet mode) {
  RequireMainThread("RunLoop::Run");
  QEventLoop loop;
  Level level{mode, &loop, false, kDistantFuture};
  TheMain().levels.push_back(&level);
  // A first pass before waiting picks up what is already due. If it calls Stop, exec() must be
  // skipped: the exit() came too early to count, and the loop would wait on.
  Pass();
  if (!level.done) loop.exec();
  TheMain().levels.pop_back();
  // The outer run, or no run at all, has another mode and deadline, so the next wake is worked out
  // anew.
  Arm();
}

// Returns true when a job, timer or source ran, and false when the deadline passed first. A
// deadline already in the past still gets one full pass, which makes this a way to poll.
bool RunLoop::RunMode(ModeSet mode, TimePoint deadline) {
  RequireMainThread("RunLoop::RunMode");
  QEventLoop loop;
  Level level{mode, &loop, true, deadline};
  TheMain().levels.push_back(&level);
  Pass();
  if (!level.done) loop.exec();
  TheMain().levels.pop_back();
  Arm();
  return level.ran;
}

void RunLoop::Stop() {
  RequireMainThread("RunLoop::Stop");
  MainState& m = TheMain();
  if (m.levels.empty()) return;
  // Stops the innermost run only; outer runs go on.
  Level* top = m.levels.back();
  top->done = true;
  top->loop->exit();
}

ModeSet RunLoop::CurrentMode() const { return CurrentModeOf(TheMain()); }

int RunLoop::Depth() const { return static_cast<int>(TheMain().levels.size()); }

void RunLoop::End() {
  Shared& s = TheShared();
  std::unordered_set<JobRecord*> left;
  std::map<const Timer*, TimerState> timers;
  {
    std::lock_guard lock(s.mutex);
    // Set under the same lock under which jobs and timers are added, so nothing can slip in after
    // the swaps below.
    s.ended = true;
    left.swap(s.jobs);
    // The timers move to a local map that is destroyed on return, outside the lock, because what
    // their callbacks hold may call back into this code when released.
    timers.swap(s.timers);
  }
  // The main queue still holds the pointers; its trampoline finds them gone.
  for (JobRecord* record : left) {
    record->fn = nullptr;
    // Releases a thread blocked in RunOnMainThread, which then returns false.
    if (record->wait) record->wait->Finish(false);
    delete record;
  }
}

bool RunLoop::HasEnded() const {
  Shared& s = TheShared();
  std::lock_guard lock(s.mutex);
  return s.ended;
}

void RunLoop::UseVirtualClock(TimePoint start) {
  MainQueueUseVirtualClock(start);
  TheMain().autoAdvance = true;
}

// ---- threads ----

bool IsMainThread() { return MainQueueIsCurrent() != 0; }

bool PostToMainThread(std::function<void()> fn) {
  Shared& s = TheShared();
  auto* record = new JobRecord{std::move(fn), nullptr};
  {
    std::lock_guard lock(s.mutex);
    if (!s.ended) {
      // Inserted and posted under one lock: the trampoline, which needs the same lock, cannot look
      // for the record before it is there, and End cannot come in between.
      s.jobs.insert(record);
      MainQueuePost(&JobTrampoline, record);
      return true;
    }
  }
  // After the end of the loop the job is dropped unrun, and its captures are released outside the
  // lock.
  record->fn = nullptr;
  delete record;
  return false;
}

bool RunOnMainThread(std::function<void()> fn) {
  // Queueing here would deadlock, as the main thread would wait for itself. On this path an
  // exception reaches the caller; from another thread it is logged and the call returns false.
  if (IsMainThread()) {
    fn();
    return true;
  }
  auto wait = std::make_shared<WaitState>();
  Shared& s = TheShared();
  auto* record = new JobRecord{std::move(fn), wait};
  {
    std::lock_guard lock(s.mutex);
    if (s.ended) {
      record->fn = nullptr;
      delete record;
      return false;
    }
    s.jobs.insert(record);
    MainQueuePost(&JobTrampoline, record);
  }
  std::unique_lock lock(wait->mutex);
  // The flag covers a job that finished before this thread began to wait.
  wait->cv.wait(lock, [&] { return wait->done; });
  return wait->ran;
}

// ---- timers ----

struct TimerAccess {
  static ui::Ref<Timer> Make(double seconds, bool repeats, ui::Object* userInfo) {
    return ui::Ref<Timer>::Adopt(new Timer(seconds, repeats, userInfo));
  }
};

const ui::Class* Timer::TimerClass() {
  static const ui::Class cls("Timer", ui::Object::RootClass(), {});
  return &cls;
}

// Both intervals come from the same conversion, so a timer asked for 0 seconds also reports
// 0.0001.
Timer::Timer(double seconds, bool repeats, ui::Object* userInfo)
    : ui::Object(TimerClass()),
      interval_(internal::IntervalToNs(seconds) / kNsPerSecond),
      intervalNs_(internal::IntervalToNs(seconds)),
      repeats_(repeats),
      userInfo_(userInfo) {}

ui::Ref<Timer> Timer::Schedule(double seconds, bool repeats, Callback fn, ModeSet modes) {
  ui::Ref<Timer> timer = TimerAccess::Make(seconds, repeats, nullptr);
  Shared& s = TheShared();
  {
    std::lock_guard lock(s.mutex);
    // An entry in the map is what makes a timer valid; without one its callback never runs.
    if (s.ended) return timer;  // never valid
    s.timers[timer.get()] = TimerState{timer, std::make_shared<Callback>(std::move(fn)),
                                       SaturatingAdd(MainQueueNow(), timer->intervalNs_), modes, s.timerOrder++};
  }
  // Makes the loop work out its next wake again, since this timer may be due before the one it
  // waits for.
  internal::WakeLoop();
  return timer;
}

ui::Ref<Timer> Timer::Schedule(double seconds, bool repeats, ui::Object* target, const ui::Selector& selector,
                               ui::Object* userInfo, ModeSet modes) {
  // The callback holds the target, so the target lives at least until the timer is invalidated,
  // has fired once, or the loop ends.
  ui::Ref<ui::Object> held(target);
  ui::Ref<Timer> timer = Schedule(
      seconds, repeats,
      [held, selector](Timer& t) {
        ui::Ref<ui::Invocation> inv = ui::Invocation::WithTarget(held.get(), selector);
        // Thrown at firing time, not when scheduling; FireTimers logs it, and a repeating timer
        // stays scheduled.
        if (!inv) throw std::logic_error("the timer's target does not respond to " + selector.Name());
        if (inv->Signature().NumberOfArguments() > 2) inv->SetArgument(std::any(static_cast<ui::Object*>(&t)), 2);
        inv->Invoke();
      },
      modes);
  timer->userInfo_ = ui::Ref<ui::Object>(userInfo);
  return timer;
}

void Timer::Invalidate() {
  Shared& s = TheShared();
  std::shared_ptr<Callback> fn;
  // The map may hold the last reference to this timer. Moving it here keeps the object alive until
  // the lock is released and the function is done.
  ui::Ref<Timer> self;
  {
    std::lock_guard lock(s.mutex);
    auto it = s.timers.find(this);
    // Already invalid, so a repeated call does nothing.
    if (it == s.timers.end()) return;
    fn = std::move(it->second.fn);
    self = std::move(it->second.timer);
    s.timers.erase(it);
  }
  // The callback (and the target it holds) goes outside the lock.
}

bool Timer::IsValid() const {
  Shared& s = TheShared();
  std::lock_guard lock(s.mutex);
  return s.timers.count(this) != 0;
}

TimePoint Timer::FireTime() const {
  Shared& s = TheShared();
  std::lock_guard lock(s.mutex);
  auto it = s.timers.find(this);
  // During a repeating timer's callback this is already the next time; a timer that is not
  // scheduled gives kDistantFuture.
  return it == s.timers.end() ? kDistantFuture : it->second.fire;
}

void Timer::AddModes(ModeSet modes) {
  Shared& s = TheShared();
  {
    std::lock_guard lock(s.mutex);
    auto it = s.timers.find(this);
    if (it == s.timers.end()) return;
    // Modes are only added, never taken away.
    it->second.modes |= modes;
  }
  // A timer that is past its time may be due at once in a mode it has just gained.
  internal::WakeLoop();
}

ModeSet Timer::Modes() const {
  Shared& s = TheShared();
  std::lock_guard lock(s.mutex);
  auto it = s.timers.find(this);
  return it == s.timers.end() ? kNoMode : it->second.modes;
}

// ---- log ----

void SetLogSink(LogSink sink) {
  Shared& s = TheShared();
  std::lock_guard lock(s.logMutex);
  s.logSink = std::move(sink);
}

void Log(const std::string& line) {
  Shared& s = TheShared();
  // Held while the sink runs, so lines from several threads do not mix. The sink must not call Log
  // or SetLogSink itself, as the mutex is not recursive.
  std::lock_guard lock(s.logMutex);
  if (s.logSink) {
    s.logSink(line);
  } else {
    std::fprintf(stderr, "pk: %s\n", line.c_str());
  }
}

}  // namespace pk
