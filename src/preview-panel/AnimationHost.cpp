/*
 * Keeps a timer running while the map has a page in it, and uses each tick to redraw the views
 * that still exist. Subscribe starts the timer with the first entry; Unsubscribe, a tick that
 * finds the last view gone, and _Stop end it. One recursive lock guards the map and the timer and
 * stays held during the redraw calls of a tick. The one-shot redraw is separate: Post hands a
 * heap-made request to the main queue, where _Dispatch consumes it.
 */
#include "AnimationHost.h"

#include "main-queue/MainQueue.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

// "MTAI" in memory order: what a posted record carries, so the dispatcher
// only ever frees records it made.
const uint32_t _mtai_uuid = uint32_t('M') | uint32_t('T') << 8 | uint32_t('A') << 16 | uint32_t('I') << 24;

struct InvalidateRequest {
  uint32_t tag = _mtai_uuid;
  std::weak_ptr<IPageViewInvalidator> view;
};

void _Dispatch(void* context) {
  auto* request = static_cast<InvalidateRequest*>(context);
  if (!request || request->tag != _mtai_uuid) return;
  // The view may have gone while the request was queued; the request is freed either way.
  if (auto view = request->view.lock()) view->InvalidatePageView();
  delete request;
}

// The tick reaches the host only while it exists: the timer never keeps it.
std::function<void()> _OnTickProcGen(const std::weak_ptr<AnimationHost>& host) {
  return [host] {
    if (auto alive = host.lock()) alive->_OnTick();
  };
}

}  // namespace

void MainThreadAsyncInvalidator::Post(const std::weak_ptr<IPageViewInvalidator>& view) {
  if (view.expired()) return;
  auto* request = new InvalidateRequest;
  request->view = view;
  // Once the post succeeds, _Dispatch owns the request; a refused one is still owned here.
  if (MainQueuePost(&_Dispatch, request) != kMainQueueOk) delete request;
}

AnimationHost::AnimationHost() = default;

AnimationHost::~AnimationHost() { _Stop(); }

void AnimationHost::Subscribe(uint32_t page, std::weak_ptr<IPageViewInvalidator>&& view) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const bool wasEmpty = subscribers_.empty();
  const bool added = subscribers_.insert_or_assign(page, std::move(view)).second;
  if (wasEmpty && added) _InitTimer();
}

void AnimationHost::Unsubscribe(uint32_t page) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = subscribers_.find(page);
  if (it != subscribers_.end()) {
    // Comes before the erase, because Post reads the weak pointer inside the entry.
    MainThreadAsyncInvalidator::Post(it->second);
    subscribers_.erase(it);
  }
  // Also reached for a page that was not in the map; _OnEnd does nothing without a timer.
  if (subscribers_.empty()) _OnEnd();
}

void AnimationHost::_OnTick() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (auto it = subscribers_.begin(); it != subscribers_.end();) {
    if (auto view = it->second.lock()) {
      view->InvalidatePageView();
      ++it;
    } else {
      // erase returns the following entry, so the walk goes on without using the removed one.
      it = subscribers_.erase(it);
    }
  }
  if (subscribers_.empty()) _OnEnd();
}

void AnimationHost::_Stop() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  subscribers_.clear();
  _OnEnd();
}

void AnimationHost::_InitTimer() {
  if (timer_) return;
  // Made before the first subscription only when the host is shared; a
  // host on the stack (never in this program) animates nothing.
  std::weak_ptr<AnimationHost> self = weak_from_this();
  timer_ = std::make_unique<AppleTimerCppController>(_OnTickProcGen(self), interval_, true);
  timer_->OnStart();
}

void AnimationHost::_OnEnd() {
  if (!timer_) return;
  timer_->OnEnd();
  timer_.reset();
}

bool AnimationHost::IsAnimating() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return timer_ != nullptr;
}

std::size_t AnimationHost::SubscriberCount() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return subscribers_.size();
}

bool AnimationHost::IsSubscribed(uint32_t page) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return subscribers_.count(page) != 0;
}

}  // namespace UI
