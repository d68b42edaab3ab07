// One load per indirect resource of a document, whichever threads ask for it:
// the first thread to ask loads it, threads asking for the same object
// meanwhile wait for that load and then find it in their repository's cache,
// and loads of other objects go on beside it. A wait that could never end is
// not entered: the thread loads the object itself instead, as it would have
// before the object was cached. That is the case
//   - when the thread is the one loading the object (a form drawing itself);
//   - when the loading thread waits, directly or through others, for a load
//     this thread makes (forms drawing each other, loaded from two threads);
//   - when this thread holds the document repository's exclusive lock, which
//     a loading thread may be waiting for (Type 3 glyphs parsed while their
//     procedures draw a form another thread is loading).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace Core {

// A recursive lock that can tell whether the calling thread holds it.
class OwnedRecursiveMutex {
 public:
  void lock() {
    mutex_.lock();
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
  }
  void unlock() {
    if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }
  // Only the holder ever stores its own id, so the answer about the caller
  // itself is exact without ordering.
  bool HeldHere() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

 private:
  std::recursive_mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;
};

class LoadLatches {
 public:
  // exclusive: the lock that a thread never waits for loads under.
  explicit LoadLatches(const OwnedRecursiveMutex& exclusive) : exclusive_(exclusive) {}
  LoadLatches(const LoadLatches&) = delete;
  LoadLatches& operator=(const LoadLatches&) = delete;

  struct Latch;
  // The load a thread has taken on; ends it (and wakes the waiting threads)
  // when it goes.
  class Claim {
   public:
    Claim() = default;
    ~Claim() { Release(); }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    void Release();

   private:
    friend class LoadLatches;
    LoadLatches* latches_ = nullptr;
    std::pair<const void*, uint32_t> key_{};
    std::shared_ptr<Latch> latch_;
  };

  enum class Turn {
    // cached() said yes: the object is in the cache.
    kCached,
    // This thread loads the object; claim holds the load until it goes.
    kLoad,
    // This thread loads the object too, without waiting (see above).
    kLoadOwn,
  };
  // The turn of this thread for the object number of the cache owner.
  // cached() looks in the owner's cache; it runs with the latches' own lock
  // held, so that a load finishing meanwhile is never missed.
  Turn Enter(const void* owner, uint32_t number, const std::function<bool()>& cached, Claim& claim);

 private:
  // Whether the thread that loads latch waits, directly or through others,
  // for a load of this thread.
  bool WaitsForMe(const Latch& latch, std::thread::id self) const;

  const OwnedRecursiveMutex& exclusive_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::map<std::pair<const void*, uint32_t>, std::shared_ptr<Latch>> loading_;
  // The load each waiting thread waits for.
  std::map<std::thread::id, std::shared_ptr<Latch>> waiting_;
};

}  // namespace Core
