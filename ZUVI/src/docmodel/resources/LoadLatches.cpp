#include "resources/LoadLatches.h"

namespace Core {

struct LoadLatches::Latch {
  std::thread::id loader;
  bool done = false;
};

void LoadLatches::Claim::Release() {
  if (!latches_) return;
  {
    std::lock_guard<std::mutex> lock(latches_->mutex_);
    auto it = latches_->loading_.find(key_);
    if (it != latches_->loading_.end() && it->second == latch_) latches_->loading_.erase(it);
    latch_->done = true;
  }
  latches_->ended_.notify_all();
  latches_ = nullptr;
  latch_.reset();
}

bool LoadLatches::WaitsForMe(const Latch& latch, std::thread::id self) const {
  // Every waiting thread waits for one load, and no wait closing a circle is
  // ever entered, so this walk ends.
  for (std::thread::id t = latch.loader;;) {
    if (t == self) return true;
    auto it = waiting_.find(t);
    // A thread whose load has ended is about to wake, and waits no longer.
    if (it == waiting_.end() || it->second->done) return false;
    t = it->second->loader;
  }
}

LoadLatches::Turn LoadLatches::Enter(const void* owner, uint32_t number, const std::function<bool()>& cached,
                                     Claim& claim) {
  const std::pair<const void*, uint32_t> key(owner, number);
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (cached()) return Turn::kCached;
    auto it = loading_.find(key);
    if (it == loading_.end()) break;
    const std::shared_ptr<Latch> other = it->second;
    if (WaitsForMe(*other, self) || exclusive_.HeldHere()) return Turn::kLoadOwn;
    waiting_[self] = other;
    ended_.wait(lock, [&] { return other->done; });
    waiting_.erase(self);
  }
  auto mine = std::make_shared<Latch>();
  mine->loader = self;
  loading_.emplace(key, mine);
  claim.latches_ = this;
  claim.key_ = key;
  claim.latch_ = std::move(mine);
  return Turn::kLoad;
}

}  // namespace Core
