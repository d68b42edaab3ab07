// The clock that keeps the progress rings of waiting thumbnails turning,
// and the one-shot redraw of a page view on the main thread. Page views are
// held weakly: one that is gone is skipped and forgotten.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace UI {

class AppleTimerCppController;

class IPageViewInvalidator {
 public:
  virtual ~IPageViewInvalidator() = default;
  // Marks the view for redrawing; takes no lock of the builder.
  virtual void InvalidatePageView() const = 0;
};

class MainThreadAsyncInvalidator {
 public:
  // Queues one InvalidatePageView on the main thread (any thread); a view
  // that is already gone queues nothing.
  static void Post(const std::weak_ptr<IPageViewInvalidator>& view);
};

class AnimationHost : public std::enable_shared_from_this<AnimationHost> {
 public:
  static constexpr uint32_t kIntervalMs = 20;

  AnimationHost();
  ~AnimationHost();
  AnimationHost(const AnimationHost&) = delete;
  AnimationHost& operator=(const AnimationHost&) = delete;

  // Stores or replaces the page's view; the first page starts the timer.
  void Subscribe(uint32_t page, std::weak_ptr<IPageViewInvalidator>&& view);
  // A present page gets one last redraw on the main thread and goes; the
  // timer stops once no page is left.
  void Unsubscribe(uint32_t page);
  void _OnTick();
  void _Stop();

  bool IsAnimating() const;
  std::size_t SubscriberCount() const;
  bool IsSubscribed(uint32_t page) const;

 private:
  void _InitTimer();
  void _OnEnd();

  uint32_t interval_ = kIntervalMs;
  std::unique_ptr<AppleTimerCppController> timer_;
  std::map<uint32_t, std::weak_ptr<IPageViewInvalidator>> subscribers_;
  mutable std::recursive_mutex lock_;
};

}  // namespace UI
