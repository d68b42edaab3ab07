// What the tests read of a page view's render core and set on it, through
// the friendship the core grants: the readers live with the tests, the
// product keeps no entry points for them.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "pdview/PageView.h"
#include "pdview/PageViewPrivate.h"

namespace pdview {

struct PageViewProbe {
  // The clock the progress ring turns by; none restores the process's.
  static void SetClock(double (*clock)()) { ProgressRing::clock_.store(clock); }
  static void SetHooks(PageViewPrivate& core, PageViewPrivate::Hooks hooks) {
    std::lock_guard lock(core.stateMutex_);
    core.hooks_ = std::move(hooks);
  }
  static int Priority(const PageViewPrivate& core) {
    std::lock_guard lock(core.stateMutex_);
    return core.priority_;
  }
  // The viewport last asked for, in view pixels.
  static SLRectI RequestedViewport(const PageViewPrivate& core) {
    std::lock_guard lock(core.stateMutex_);
    return core.viewport_;
  }
  // Whether the drawing that just ended was told to stop (read without the
  // lock: the flag is atomic, and the hooks run while the lock may be held).
  static bool StopAsked(const PageViewPrivate& core) { return core.stopSeen_.load(); }
  static float DeviceScale(const PageViewPrivate& core) {
    std::lock_guard lock(core.stateMutex_);
    return core.deviceScale_;
  }
  // The bitmap of the current slot (locked, copied, unlocked) and its rectangle.
  static SOPtr<GBitmap> CurrentBitmap(const PageViewPrivate& core, SLRectI* rect) {
    std::lock_guard lock(core.stateMutex_);
    if (rect) *rect = core.currentSlot_.rect;
    const CacheLock held(core.currentSlot_.cache, false);
    return held.Bitmap();
  }
};

}  // namespace pdview
