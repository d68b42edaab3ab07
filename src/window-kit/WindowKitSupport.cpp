/*
 * Converts text between UTF-8, UTF-16 and wide strings, looks up interface texts, watches a file
 * for its disappearance, and runs repeating timers. FileExistingController reports once and ends
 * its watch before the callback. AppleTimer guards its state with a recursive mutex and an alive
 * flag that late ticks test; AppleTimerCppController counts starts and ends, and posts the real
 * start and stop to the main thread.
 */
#include "ui/WindowKitSupport.h"

#include <limits>
#include <map>

#include "pk/Alert.h"
#include "pk/FileWatcher.h"
#include "pk/RunLoop.h"
#include "pk/TextEditing.h"
#include "support-proxy/conv.h"
#include "ui/LocalizedControls.h"

namespace UI {

std::u16string WindowKitUtf16(const std::string& text) {
  const std::wstring wide = conv::details::utf2w_conv(text).str();
  std::u16string out;
  for (wchar_t c : wide) {
    const auto u = static_cast<char32_t>(c);
    // Above 0xFFFF a character takes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
    // ten bits give 0xD83D and lower ten 0xDE00.
    if (u >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(u);
    }
  }
  return out;
}

std::wstring WindowKitWide(const std::u16string& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      // Undoes the pair: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step
      // of i passes over the second unit.
      out += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

std::u16string WindowKitUtf16FromWide(const std::wstring& text) {
  constexpr uint32_t kLastCodePoint = 0x10FFFF, kReplacement = 0xFFFD;
  std::u16string out;
  out.reserve(text.size());
  for (const wchar_t w : text) {
    uint32_t c = static_cast<uint32_t>(w);
    // Where wchar_t is signed, a negative value turns into a huge unsigned one and is replaced
    // too. Surrogates are replaced one by one, so 0xD83D 0xDE00 held as two wide characters gives
    // two U+FFFD.
    if (c > kLastCodePoint || (c >= 0xD800 && c < 0xE000)) c = kReplacement;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

bool HasWindowKitText(const std::string& key) { return GetUiLocalizer()->localizingNameForKey(key).has_value(); }

// A key without a text comes back as itself; callers that must tell the two apart ask
// HasWindowKitText.
std::u16string WindowKitText(const std::string& key) {
  if (auto text = GetUiLocalizer()->localizingNameForKey(key)) return *text;
  return WindowKitUtf16(key);
}

namespace {
// What ends a watch: the folder went, the file was removed, or it was moved
// away or replaced (the last bit never comes on this platform).
constexpr uint32_t kWatchEndingFlags =
    pk::kWatchRootChanged | pk::kWatchItemRemoved | pk::kWatchItemRenamed | pk::kWatchItemFinderInfoModified;
}  // namespace

FileExistingController::FileExistingController(Callback callback)
    : callback_(std::move(callback)), watcher_(std::make_unique<pk::FileWatcher>()) {}
FileExistingController::~FileExistingController() { Reset(); }

void FileExistingController::SetObservableFile(const std::string& path, bool onMainRunLoop) {
  if (Observed() || path.empty()) return;
  if (!pk::IsMainThread() && !onMainRunLoop) return;
  auto start = [this, path] {
    std::string error;
    if (!watcher_->Watch(path, pk::kWatchIgnoreSelf, [this](const std::string&, uint32_t flags) { Report(flags); },
                         &error)) {
      // A watch left half set up (a folder gone meanwhile) is taken down.
      watcher_->Stop();
      return;
    }
    // Set only once the watch stands, since Report and Observed take an empty path_ to mean that
    // nothing is watched.
    path_ = path;
  };
  if (pk::IsMainThread())
    start();
  else
    pk::RunOnMainThread(start);
}

void FileExistingController::Report(uint32_t flags) {
  if ((flags & kWatchEndingFlags) == 0 || path_.empty()) return;
  // The watch ends first, so that the callback may watch another file.
  const std::string watched = path_;
  // Copies of the path and the callback are used because Reset clears path_ and the callback may
  // set a new one. No member is touched after the call.
  const Callback callback = callback_;
  Reset();
  if (callback) callback(watched);
}

void FileExistingController::Reset() {
  watcher_->Stop();
  path_.clear();
}

bool FileExistingController::Observed() const { return watcher_->IsWatching() && !path_.empty(); }

AppleTimer::AppleTimer(std::function<void()> onTick, bool tickInMainThread, double interval)
    : onTick_(std::move(onTick)), interval_(interval), tickInMainThread_(tickInMainThread) {}

AppleTimer::~AppleTimer() { Drop(); }

// Final, unlike stopTimer: dropped_ blocks later starts, alive_ turns off ticks already posted,
// and onTick_ lets go of what it captured.
void AppleTimer::Drop() {
  std::lock_guard<std::recursive_mutex> lock(access_);
  stopTimer();
  dropped_ = true;
  *alive_ = false;
  onTick_ = nullptr;
}

void AppleTimer::startTimer() {
  std::lock_guard<std::recursive_mutex> lock(access_);
  if (timer_ || dropped_) return;
  // The scheduled function holds this object by plain pointer, so it first checks the weak flag,
  // which is gone or false once the timer is dropped.
  std::weak_ptr<bool> alive = alive_;
  const pk::ModeSet modes = tickInMainThread_ ? pk::kDefaultMode : pk::kCommonModes;
  timer_ = pk::Timer::Schedule(
      interval_, true,
      [this, alive](pk::Timer&) {
        if (auto on = alive.lock(); on && *on) onTick();
      },
      modes);
}

void AppleTimer::stopTimer() {
  std::lock_guard<std::recursive_mutex> lock(access_);
  if (timer_ && timer_->IsValid()) timer_->Invalidate();
  timer_ = ui::Ref<pk::Timer>();
}

void AppleTimer::onTick() {
  std::lock_guard<std::recursive_mutex> lock(access_);
  // Without tickInMainThread_ the function runs on the thread the timer fired on. Otherwise the
  // tick is posted, and the flag is tested again when it runs, since a Drop may come in between.
  if (!tickInMainThread_) {
    _onTick();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  pk::PostToMainThread([this, alive] {
    if (auto on = alive.lock(); on && *on) _onTick();
  });
}

void AppleTimer::_onTick() {
  std::function<void()> call;
  {
    std::lock_guard<std::recursive_mutex> lock(access_);
    call = onTick_;
  }
  // Called unlocked: the function may stop or release this timer.
  if (call) call();
}

bool AppleTimer::availableInBackground() {
  std::lock_guard<std::recursive_mutex> lock(access_);
  if (tickInMainThread_ || !pk::IsMainThread()) return false;
  return pk::RunLoop::Main().RunMode(pk::kDefaultMode, pk::kDistantFuture);
}

bool AppleTimer::IsRunning() const {
  std::lock_guard<std::recursive_mutex> lock(access_);
  return timer_ && timer_->IsValid();
}

// The interval is passed on in seconds: 250 milliseconds become 0.25. The timer is shared so that
// a posted start or stop can keep it alive after this controller goes.
AppleTimerCppController::AppleTimerCppController(std::function<void()> tick, uint32_t milliseconds,
                                                 bool tickInMainThread)
    : timer_(std::make_shared<AppleTimer>(std::move(tick), tickInMainThread, milliseconds / 1000.0)) {}

AppleTimerCppController::~AppleTimerCppController() {
  // A stop still queued would come too late: the timer goes now.
  timer_->Drop();
}

void AppleTimerCppController::OnStart() {
  // Nested use starts the timer once: OnStart, OnStart, OnEnd leaves count_ at 1 and the timer
  // running; the second OnEnd brings 0 and posts the stop.
  if (count_ == 0) {
    std::shared_ptr<AppleTimer> timer = timer_;
    pk::PostToMainThread([timer] { timer->startTimer(); });
  }
  if (count_ < std::numeric_limits<uint32_t>::max()) ++count_;
}

void AppleTimerCppController::OnEnd() {
  if (count_ > 0) --count_;
  if (count_ != 0) return;
  std::shared_ptr<AppleTimer> timer = timer_;
  pk::PostToMainThread([timer] { timer->stopTimer(); });
}

ScopeExit::~ScopeExit() {
  if (!fn_) return;
  try {
    fn_();
  } catch (...) {
    // Nothing can be reported from a destructor at scope end.
  }
}

void Animation::animateViewSizeChanging(pk::View*, pk::Size, double) {}
void Animation::animateViewOriginChanging(pk::View*, pk::Point, double) {}
void Animation::animateViewFrameChanging(pk::View* view, pk::Rect newFrame, double duration) {
  animateViewOriginChanging(view, newFrame.origin, duration);
  animateViewSizeChanging(view, newFrame.size, duration);
}
void Animation::animateViewHiding(pk::View*, double) {}

}  // namespace UI
