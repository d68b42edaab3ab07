// The main context on EGL: Mesa's surfaceless platform needs no window
// system, so the OpenGL back end runs on servers and in CI (llvmpipe).
#include <GL/glew.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <Graphics/MacGLContext.h>
#include <Graphics/Runtime.h>

#include <mutex>
#include <string_view>

namespace Graphics {

namespace {

std::mutex& QueryMutex() {
    static std::mutex m;
    return m;
}

MacGLContext::ExtensionQuery& Query() {
    static MacGLContext::ExtensionQuery query;
    return query;
}

constexpr const char* kActiveUniformNameEntry = "glGetActiveUniformName";

// Extensions through GLEW, the entry point through its loaded pointer.
bool IsSupported(const char* name) {
    MacGLContext::ExtensionQuery query;
    {
        std::lock_guard<std::mutex> lock(QueryMutex());
        query = Query();
    }
    if (query)
        return query(name);
    if (std::string_view(name) == kActiveUniformNameEntry)
        return glGetActiveUniformName != nullptr;
    return glewIsSupported(name) == GL_TRUE;
}

const char* GLString(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

// The display stays initialised for the life of the process: EGL keeps one
// per platform, shared by every context, and terminating it would unload
// the driver under the one-time state it keeps.
MacGLContext::MacGLContext() {
    EGLDisplay dpy = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor))
        GRAPHICS_THROW("MacGLContext", "GL - Failed to choose pixel format");
    EGLContext ctx = EGL_NO_CONTEXT;
    if (eglBindAPI(EGL_OPENGL_API))
        ctx = eglCreateContext(dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    if (ctx == EGL_NO_CONTEXT)
        GRAPHICS_THROW("MacGLContext", "GL - Failed to create main context");
    display = dpy;
    context = ctx;
    MakeCurrent();
    // Debian's GLEW is built for GLX: on EGL it reports the missing GLX
    // display, yet loads every entry point, so its answer is not looked at.
    glewExperimental = GL_TRUE;
    glewInit();
    { LogMessage() << "OpenGL context has been created"; }
    { LogMessage() << "Version:  " << GLString(GL_VERSION); }
    { LogMessage() << "Vendor:   " << GLString(GL_VENDOR); }
    { LogMessage() << "Renderer: " << GLString(GL_RENDERER); }
    const bool supported = IsSupported("GL_ARB_framebuffer_object") &&
                           IsSupported("GL_ARB_texture_non_power_of_two") && IsSupported(kActiveUniformNameEntry);
    if (!supported) {
        Release();
        GRAPHICS_THROW("MacGLContext", "GL - Driver is not supported");
    }
}

MacGLContext::~MacGLContext() { Release(); }

void MacGLContext::Release() {
    if (!context)
        return;
    EGLDisplay dpy = display;
    if (eglGetCurrentContext() == context)
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(dpy, context);
    context = nullptr;
    display = nullptr;
}

void MacGLContext::MakeCurrent() const { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context); }

void MacGLContext::SetExtensionQuery(ExtensionQuery query) {
    std::lock_guard<std::mutex> lock(QueryMutex());
    Query() = std::move(query);
}

std::shared_ptr<GLContext> CreateGLContextForCurrentPlatform() { return std::make_shared<MacGLContext>(); }

}  // namespace Graphics
