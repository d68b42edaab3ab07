#pragma once

namespace Graphics {

// Scope of a platform autorelease pool; this platform has none, so it does
// nothing.
class ScopedAutoReleasePool {
public:
    ScopedAutoReleasePool() = default;
    ~ScopedAutoReleasePool() = default;
    ScopedAutoReleasePool(const ScopedAutoReleasePool&) = delete;
    ScopedAutoReleasePool& operator=(const ScopedAutoReleasePool&) = delete;
};

}  // namespace Graphics
