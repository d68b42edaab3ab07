#pragma once

#include <Graphics/Export.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

namespace Graphics {

// Which back end hardware-accelerated surfaces use.
struct RuntimeMode {
    enum Enum : int32_t {
        Hardware = 0,
        Software = 1,
        Print = 2,
    };
};

struct RuntimeParameters {
    RuntimeMode::Enum mode = RuntimeMode::Hardware;
    // Filtered downscaling for bitmaps drawn with HighQuality interpolation
    // and reduced by more than 1.01 both ways; otherwise HighQuality samples
    // like Linear.
    bool highQualityDownsampling = true;
};

// The parameters in force for the whole process, read by the back ends.
GRAPHICS_API extern RuntimeParameters g_RuntimeParameters;

// Counted start-up: only the first Startup (or the first after the last
// Shutdown) takes the requested parameters; later ones learn the first ones.
GRAPHICS_API void Startup(const RuntimeParameters& requested, RuntimeParameters* effective);
GRAPHICS_API void Shutdown();

class GRAPHICS_API Bootstrapper {
public:
    static Bootstrapper& Instance();

    void Startup(const RuntimeParameters& requested, RuntimeParameters* effective);
    void Shutdown();
    int32_t GetStartCount() const;

    Bootstrapper();
    ~Bootstrapper();
    Bootstrapper(const Bootstrapper&) = delete;
    Bootstrapper& operator=(const Bootstrapper&) = delete;

private:
    static void DoStartup();
    static void DoShutdown();

    int32_t m_count = 0;
    mutable std::mutex m_mutex;
};

// Whether the machine has a graphics processor for the OpenGL back end: a
// hardware request on one without starts in software and never loads the
// system's OpenGL, whose only driver there rasterises on the processor (tens
// of megabytes of libraries, and every drawing paid twice). The default asks
// for a render node or a vendor's control device under /dev; a replaced
// probe (tests that run the back end on a software rasteriser) answers
// instead, and nullptr restores the default.
using GpuProbe = bool (*)();
GRAPHICS_API void SetGpuProbe(GpuProbe probe);
GRAPHICS_API bool HasGpu();
// The default probe's answer for a device folder.
GRAPHICS_API bool HasGpuDevice(const char* deviceFolder);

struct GRAPHICS_API CpuInfo {
    static bool m_SSEAvailable;
    static int32_t m_ProcessorsCount;
    // The values above are the portable ones; nothing is probed.
    static void Initialize();
};

// Whether the processor runs AVX2, asked once: the wide pixel loops pick
// their path by it, where the build targets only the portable baseline.
GRAPHICS_API bool ProcessorHasAvx2();

// Placed around floating-point-heavy work; the processor's default state is
// the one the library wants, so there is nothing to save or restore.
class GRAPHICS_API FpuState {
public:
    FpuState() = default;
    ~FpuState() = default;
    FpuState(const FpuState&) = delete;
    FpuState& operator=(const FpuState&) = delete;
};

struct GRAPHICS_API ProcessHeap {
    static void* Alloc(size_t size);
    static void Free(void* p) noexcept;
    static void* AllocAligned(size_t size, size_t alignment);
    static void FreeAligned(void* p) noexcept;
};

class GRAPHICS_API GraphicsBase {
public:
    static void* operator new(size_t size);
    static void* operator new[](size_t size);
    static void operator delete(void* p) noexcept;
    static void operator delete[](void* p) noexcept;
};

struct GRAPHICS_API AllocatorBase {
    static void* Alloc(size_t size) { return ProcessHeap::Alloc(size); }
    static void Free(void* p) noexcept { ProcessHeap::Free(p); }
};

template <typename T>
struct Allocator : private AllocatorBase {
    using value_type = T;

    Allocator() = default;
    template <typename U>
    Allocator(const Allocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T))
            return static_cast<T*>(AllocatorBase::Alloc(SIZE_MAX));
        return static_cast<T*>(AllocatorBase::Alloc(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept { AllocatorBase::Free(p); }

    template <typename U>
    bool operator==(const Allocator<U>&) const noexcept { return true; }
};

class GRAPHICS_API Exception : public std::runtime_error, public GraphicsBase {
public:
    explicit Exception(const std::string& reason) : std::runtime_error(reason) {}
    ~Exception() override;
};

// Writes the library's one log line for a failure, then throws Exception
// carrying `reason`.
[[noreturn]] GRAPHICS_API void ThrowException(const char* operation, const char* file, int line,
                                              const std::string& reason);

#define GRAPHICS_THROW(operation, reason) ::Graphics::ThrowException(operation, __FILE__, __LINE__, reason)

class GRAPHICS_API CacheBase {
public:
    virtual ~CacheBase();
};

class GRAPHICS_API CacheHolder {
public:
    CacheHolder();
    virtual ~CacheHolder();
    CacheHolder(const CacheHolder&) = delete;
    CacheHolder& operator=(const CacheHolder&) = delete;

    void SetCache(uint32_t token, std::shared_ptr<CacheBase> cache);
    std::shared_ptr<CacheBase> GetCache(uint32_t token) const;
    void ReleaseAllCaches();
    void LockCaches() const;
    void UnlockCaches() const;

    static uint32_t GenerateUniqueToken();

private:
    std::map<uint32_t, std::shared_ptr<CacheBase>> m_caches;
    mutable std::recursive_mutex m_mutex;
};

class GRAPHICS_API LogListener {
public:
    virtual ~LogListener();
    virtual void Write(const std::string& message) = 0;
};

GRAPHICS_API void AttachLogListener(const std::shared_ptr<LogListener>& listener);
GRAPHICS_API void DetachLogListener(const std::shared_ptr<LogListener>& listener);

// One log message: built with the stream operators, delivered to every
// listener when it goes out of scope.
class GRAPHICS_API LogMessage : public std::ostringstream {
public:
    LogMessage();
    ~LogMessage() override;
    void Flush() noexcept;
};

}  // namespace Graphics
