#include <Graphics/Runtime.h>

#include "HwModule.h"

#include <cstdlib>

#if defined(__x86_64__) && defined(__GLIBC__)
// The C library's header is written for C: its answers are _Bool, which
// clang does not know in C++.
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#endif

namespace Graphics {

namespace {

// Nothing real asks for more; larger requests (typically sizes that have
// wrapped) fail like an exhausted heap instead of reaching the system.
constexpr size_t kMaxAllocation = size_t(1) << 40;

}  // namespace

RuntimeParameters g_RuntimeParameters = {RuntimeMode::Hardware, true};

bool CpuInfo::m_SSEAvailable = false;
int32_t CpuInfo::m_ProcessorsCount = 1;

void CpuInfo::Initialize() {}

// The C library has read the processor's features before any module loads,
// and "active" also means the system saves the wide registers. The
// compiler's own test would link a second copy of that detection into this
// library, run at every load, and each CPUID it issues traps to the
// hypervisor on a virtual machine.
bool ProcessorHasAvx2() {
#if defined(__x86_64__) && defined(__GLIBC__)
    static const bool avx2 = CPU_FEATURE_ACTIVE(AVX2);
    return avx2;
#else
    return false;
#endif
}

void* ProcessHeap::Alloc(size_t size) {
    void* p = size <= kMaxAllocation ? std::malloc(size ? size : 1) : nullptr;
    if (!p)
        GRAPHICS_THROW("Alloc", "Not enough memory");
    return p;
}

void ProcessHeap::Free(void* p) noexcept { std::free(p); }

void* ProcessHeap::AllocAligned(size_t size, size_t alignment) {
    void* p = nullptr;
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    if (size > kMaxAllocation || posix_memalign(&p, alignment, size ? size : 1) != 0)
        p = nullptr;
    if (!p)
        GRAPHICS_THROW("AllocAligned", "Not enough memory");
    return p;
}

void ProcessHeap::FreeAligned(void* p) noexcept { std::free(p); }

void* GraphicsBase::operator new(size_t size) { return ProcessHeap::Alloc(size); }
void* GraphicsBase::operator new[](size_t size) { return ProcessHeap::Alloc(size); }
void GraphicsBase::operator delete(void* p) noexcept { ProcessHeap::Free(p); }
void GraphicsBase::operator delete[](void* p) noexcept { ProcessHeap::Free(p); }

Exception::~Exception() = default;

void ThrowException(const char* operation, const char* file, int line, const std::string& reason) {
    {
        LogMessage message;
        message << "Exception in " << operation << " (" << file << ", " << line << "):\n\t" << reason;
    }
    throw Exception(reason);
}

Bootstrapper& Bootstrapper::Instance() {
    static Bootstrapper instance;
    return instance;
}

namespace {
// The one instance exists from library load to process exit.
[[maybe_unused]] Bootstrapper& s_bootstrapper = Bootstrapper::Instance();
}  // namespace

Bootstrapper::Bootstrapper() = default;
Bootstrapper::~Bootstrapper() = default;

int32_t Bootstrapper::GetStartCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

void Bootstrapper::DoStartup() {
    CpuInfo::Initialize();
    HwModule::Initialize();
    if (g_RuntimeParameters.mode == RuntimeMode::Hardware) {
        try {
            HwModule::Instance()->SetupHwRenderTargetFactory();
        } catch (const Exception&) {
            g_RuntimeParameters.mode = RuntimeMode::Software;
        }
    }
}

void Bootstrapper::DoShutdown() { HwModule::Terminate(); }

void Bootstrapper::Startup(const RuntimeParameters& requested, RuntimeParameters* effective) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count <= 0) {
        g_RuntimeParameters = requested;
        DoStartup();
        m_count = 0;
    }
    if (effective)
        *effective = g_RuntimeParameters;
    ++m_count;
}

void Bootstrapper::Shutdown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count-- == 1)
        DoShutdown();
}

void Startup(const RuntimeParameters& requested, RuntimeParameters* effective) {
    Bootstrapper::Instance().Startup(requested, effective);
}

void Shutdown() { Bootstrapper::Instance().Shutdown(); }

}  // namespace Graphics
