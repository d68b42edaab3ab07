/*
 * Creates render targets for native views, all on the one GL device the factory owns, and
 * registers the factory with the hardware module during static initialisation. A process-wide
 * hook, guarded by a mutex, runs before a view's surface is made.
 */
#include <Graphics/GLDevice.h>
#include <Graphics/GLNSViewSurface.h>
#include <Graphics/GLRenderTarget.h>
#include <Graphics/GLRenderTargetFactory.h>

#include <mutex>

namespace Graphics {

namespace {

std::mutex& HookMutex() {
    // A local static is built on first use, so it is ready even when called during static
    // initialisation.
    static std::mutex mutex;
    return mutex;
}

GLRenderTargetFactory::SurfaceHook& Hook() {
    static GLRenderTargetFactory::SurfaceHook hook;
    return hook;
}

// The hardware module's probe in a library that has the OpenGL back end.
const bool g_Registered = [] {
    HwModule::SetPlatformFactoryCreator([]() -> std::shared_ptr<HwRenderTargetFactory> {
        return std::make_shared<GLRenderTargetFactory>();
    });
    return true;
}();

}  // namespace

// Naming g_Registered counts as a use of the constant; the registering is done by its initialiser.
GLRenderTargetFactory::GLRenderTargetFactory() : device(GLDevice::Create()) { (void)g_Registered; }

GLRenderTargetFactory::~GLRenderTargetFactory() = default;

void GLRenderTargetFactory::SetSurfaceHook(SurfaceHook hook) {
    std::lock_guard<std::mutex> lock(HookMutex());
    Hook() = std::move(hook);
}

std::shared_ptr<RenderTargetBase> GLRenderTargetFactory::CreateNSViewTarget(void* view) {
    try {
        {
            // The hook runs with the mutex held, so it must not call SetSurfaceHook itself.
            std::lock_guard<std::mutex> lock(HookMutex());
            if (Hook())
                Hook()();
        }
        auto surface = std::make_shared<GLNSViewSurface>(device, static_cast<SwView*>(view));
        return std::make_shared<GLRenderTarget>(device, surface);
    } catch (const Exception&) {
        // An Exception from the hook, the surface or the target becomes a null result, which
        // callers have to test for.
        return {};
    }
}

}  // namespace Graphics
