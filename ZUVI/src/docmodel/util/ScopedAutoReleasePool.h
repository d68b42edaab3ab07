// A scope for the platform's per-thread pool of autoreleased objects, made on
// construction and drained on destruction on the same thread. This platform
// has no such pools, so the scope holds nothing.
#pragma once

class ScopedAutoReleasePool {
 public:
  ScopedAutoReleasePool() = default;
  ~ScopedAutoReleasePool() = default;
  ScopedAutoReleasePool(const ScopedAutoReleasePool&) = delete;
  ScopedAutoReleasePool& operator=(const ScopedAutoReleasePool&) = delete;
};
