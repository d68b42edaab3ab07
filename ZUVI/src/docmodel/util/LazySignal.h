#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include <boost/signals2.hpp>

namespace Core {

// A signal made at its first connection. An object that exists once for
// each page of a long document is rarely listened to, and every unconnected
// boost signal still takes its own handful of allocations. Connecting and
// firing are as safe across threads as on the signal itself; a firing that
// comes before the first connection reaches nobody, as it would then.
template <class Signature>
class LazySignal {
 public:
  using Signal = boost::signals2::signal<Signature>;

  LazySignal() = default;
  ~LazySignal() { delete signal_.load(std::memory_order_acquire); }
  LazySignal(const LazySignal&) = delete;
  LazySignal& operator=(const LazySignal&) = delete;

  boost::signals2::connection connect(const typename Signal::slot_type& slot) { return Made().connect(slot); }

  template <class... Args>
  void operator()(Args&&... args) {
    if (Signal* signal = signal_.load(std::memory_order_acquire)) (*signal)(std::forward<Args>(args)...);
  }

  // Whether anything was ever connected.
  bool IsMade() const { return signal_.load(std::memory_order_acquire) != nullptr; }

 private:
  Signal& Made() {
    Signal* signal = signal_.load(std::memory_order_acquire);
    if (signal) return *signal;
    auto made = std::make_unique<Signal>();
    // Another thread's first connection may win: its signal is the one.
    if (signal_.compare_exchange_strong(signal, made.get(), std::memory_order_acq_rel)) return *made.release();
    return *signal;
  }

  std::atomic<Signal*> signal_{nullptr};
};

}  // namespace Core
