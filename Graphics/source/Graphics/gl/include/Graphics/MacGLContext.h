#pragma once

#include <Graphics/GLContext.h>

#include <functional>
#include <mutex>

namespace Graphics {

// The main context on this platform: an EGL context of Mesa's surfaceless
// platform, with no configuration and no surface, so it needs neither a
// display server nor a GPU. Everything it draws goes into framebuffer
// objects.
class MacGLContext : public GLContext {
public:
    MacGLContext();
    ~MacGLContext() override;
    MacGLContext(const MacGLContext&) = delete;
    MacGLContext& operator=(const MacGLContext&) = delete;

    void* GetNativeGLContext() const override { return context; }
    void MakeCurrent() const override;
    void Lock() const override { lock.lock(); }
    void Unlock() const override { lock.unlock(); }

    // Replaces the driver check's query, asked for each requirement in
    // turn: "GL_ARB_framebuffer_object", "GL_ARB_texture_non_power_of_two",
    // "glGetActiveUniformName" (tests take one away with it); an empty
    // function restores the real one.
    using ExtensionQuery = std::function<bool(const char* name)>;
    static void SetExtensionQuery(ExtensionQuery query);

private:
    void Release();

    void* display = nullptr;
    void* context = nullptr;
    mutable std::recursive_mutex lock;
};

}  // namespace Graphics
