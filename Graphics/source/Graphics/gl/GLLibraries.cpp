// The system's OpenGL libraries are opened when the first context is made,
// not linked: EGL, GLEW and the GL and X11 libraries GLEW needs take several
// thousand symbol bindings and a few hundred page faults to load, which every
// process that only ever draws in software (a command-line render, a
// machine without a GPU) would pay at start-up. Every entry point the back
// end calls is defined here and goes to the library's own, found at its
// first call. Without the libraries, EGL answers with its failure values, so
// making a context fails and the renderer falls back to software.
#include <EGL/egl.h>
#include <GL/glew.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kEGLLibrary = "libEGL.so.1";
constexpr const char* kGLEWLibrary = "libGLEW.so.2.2";
// What glewInit answers when there is no GL to load entry points from.
constexpr GLenum kNoGLEW = GLEW_ERROR_NO_GL_VERSION;

struct Libraries {
    void* egl = nullptr;
    void* glew = nullptr;  // GL's own entry points are found through GLEW's dependencies.
};

// Both libraries or neither; opened once and kept for the life of the
// process (the driver EGL loads keeps state that cannot be unloaded).
const Libraries& Opened() {
    static const Libraries libraries = [] {
        Libraries opened;
        void* egl = dlopen(kEGLLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        void* glew = egl ? dlopen(kGLEWLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) : nullptr;
        if (egl && glew) {
            opened.egl = egl;
            opened.glew = glew;
        }
        return opened;
    }();
    return libraries;
}

template <class Entry>
Entry Find(void* library, const char* name) {
    return library ? reinterpret_cast<Entry>(dlsym(library, name)) : nullptr;
}

// A GL entry point is called only on a context, which exists only when the
// libraries loaded: one that is missing there is a broken installation.
template <class Entry>
Entry Required(const char* name) {
    const Entry entry = Find<Entry>(Opened().glew, name);
    if (!entry) {
        std::fprintf(stderr, "Graphics: the OpenGL library has no %s\n", name);
        std::abort();
    }
    return entry;
}

}  // namespace

#define ORLO_GL_ENTRY(name) static const auto entry = Required<decltype(&::name)>(#name)
#define ORLO_EGL_ENTRY(name) static const auto entry = Find<decltype(&::name)>(Opened().egl, #name)

extern "C" {

EGLBoolean eglBindAPI(EGLenum api) {
    ORLO_EGL_ENTRY(eglBindAPI);
    return entry ? entry(api) : EGL_FALSE;
}
EGLContext eglCreateContext(EGLDisplay dpy, EGLConfig config, EGLContext share_context, const EGLint* attrib_list) {
    ORLO_EGL_ENTRY(eglCreateContext);
    return entry ? entry(dpy, config, share_context, attrib_list) : EGL_NO_CONTEXT;
}
EGLBoolean eglDestroyContext(EGLDisplay dpy, EGLContext ctx) {
    ORLO_EGL_ENTRY(eglDestroyContext);
    return entry ? entry(dpy, ctx) : EGL_FALSE;
}
EGLContext eglGetCurrentContext() {
    ORLO_EGL_ENTRY(eglGetCurrentContext);
    return entry ? entry() : EGL_NO_CONTEXT;
}
EGLDisplay eglGetPlatformDisplay(EGLenum platform, void* native_display, const EGLAttrib* attrib_list) {
    ORLO_EGL_ENTRY(eglGetPlatformDisplay);
    return entry ? entry(platform, native_display, attrib_list) : EGL_NO_DISPLAY;
}
EGLBoolean eglInitialize(EGLDisplay dpy, EGLint* major, EGLint* minor) {
    ORLO_EGL_ENTRY(eglInitialize);
    return entry ? entry(dpy, major, minor) : EGL_FALSE;
}
EGLBoolean eglMakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx) {
    ORLO_EGL_ENTRY(eglMakeCurrent);
    return entry ? entry(dpy, draw, read, ctx) : EGL_FALSE;
}

void glBegin(GLenum mode) {
    ORLO_GL_ENTRY(glBegin);
    entry(mode);
}
void glBindTexture(GLenum target, GLuint texture) {
    ORLO_GL_ENTRY(glBindTexture);
    entry(target, texture);
}
void glBlendFunc(GLenum sfactor, GLenum dfactor) {
    ORLO_GL_ENTRY(glBlendFunc);
    entry(sfactor, dfactor);
}
void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    ORLO_GL_ENTRY(glColor4f);
    entry(red, green, blue, alpha);
}
void glDeleteTextures(GLsizei n, const GLuint* textures) {
    ORLO_GL_ENTRY(glDeleteTextures);
    entry(n, textures);
}
void glDisable(GLenum cap) {
    ORLO_GL_ENTRY(glDisable);
    entry(cap);
}
void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    ORLO_GL_ENTRY(glDrawArrays);
    entry(mode, first, count);
}
void glDrawBuffer(GLenum mode) {
    ORLO_GL_ENTRY(glDrawBuffer);
    entry(mode);
}
void glEnable(GLenum cap) {
    ORLO_GL_ENTRY(glEnable);
    entry(cap);
}
void glEnd(void) {
    ORLO_GL_ENTRY(glEnd);
    entry();
}
void glFinish(void) {
    ORLO_GL_ENTRY(glFinish);
    entry();
}
void glFlush(void) {
    ORLO_GL_ENTRY(glFlush);
    entry();
}
void glGenTextures(GLsizei n, GLuint* textures) {
    ORLO_GL_ENTRY(glGenTextures);
    entry(n, textures);
}
GLenum glGetError(void) {
    ORLO_GL_ENTRY(glGetError);
    return entry();
}
void glGetIntegerv(GLenum pname, GLint* params) {
    ORLO_GL_ENTRY(glGetIntegerv);
    entry(pname, params);
}
const GLubyte* glGetString(GLenum name) {
    ORLO_GL_ENTRY(glGetString);
    return entry(name);
}
void glGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint* params) {
    ORLO_GL_ENTRY(glGetTexLevelParameteriv);
    entry(target, level, pname, params);
}
void glLoadIdentity(void) {
    ORLO_GL_ENTRY(glLoadIdentity);
    entry();
}
void glMatrixMode(GLenum mode) {
    ORLO_GL_ENTRY(glMatrixMode);
    entry(mode);
}
void glPixelStorei(GLenum pname, GLint param) {
    ORLO_GL_ENTRY(glPixelStorei);
    entry(pname, param);
}
void glReadBuffer(GLenum mode) {
    ORLO_GL_ENTRY(glReadBuffer);
    entry(mode);
}
void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels) {
    ORLO_GL_ENTRY(glReadPixels);
    entry(x, y, width, height, format, type, pixels);
}
void glShadeModel(GLenum mode) {
    ORLO_GL_ENTRY(glShadeModel);
    entry(mode);
}
void glTexCoord2f(GLfloat s, GLfloat t) {
    ORLO_GL_ENTRY(glTexCoord2f);
    entry(s, t);
}
void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* pixels) {
    ORLO_GL_ENTRY(glTexImage2D);
    entry(target, level, internalformat, width, height, border, format, type, pixels);
}
void glTexParameteri(GLenum target, GLenum pname, GLint param) {
    ORLO_GL_ENTRY(glTexParameteri);
    entry(target, pname, param);
}
void glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
                     GLenum format, GLenum type, const void* pixels) {
    ORLO_GL_ENTRY(glTexSubImage2D);
    entry(target, level, xoffset, yoffset, width, height, format, type, pixels);
}
void glVertex2f(GLfloat x, GLfloat y) {
    ORLO_GL_ENTRY(glVertex2f);
    entry(x, y);
}
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    ORLO_GL_ENTRY(glViewport);
    entry(x, y, width, height);
}

// GLEW's table of the entry points beyond GL 1.1 that the back end calls:
// filled from GLEW's own table by each glewInit.
#define ORLO_GLEW_ENTRIES(X)          \
    X(__glewActiveTexture)            \
    X(__glewAttachShader)             \
    X(__glewBindAttribLocation)       \
    X(__glewBindBuffer)               \
    X(__glewBindFramebuffer)          \
    X(__glewBufferData)               \
    X(__glewCheckFramebufferStatus)   \
    X(__glewCompileShader)            \
    X(__glewCreateProgram)            \
    X(__glewCreateShader)             \
    X(__glewDeleteBuffers)            \
    X(__glewDeleteFramebuffers)       \
    X(__glewDeleteProgram)            \
    X(__glewDeleteShader)             \
    X(__glewDisableVertexAttribArray) \
    X(__glewDrawBuffers)              \
    X(__glewEnableVertexAttribArray)  \
    X(__glewFramebufferTexture2D)     \
    X(__glewGenBuffers)               \
    X(__glewGenFramebuffers)          \
    X(__glewGetActiveUniform)         \
    X(__glewGetActiveUniformName)     \
    X(__glewGetProgramInfoLog)        \
    X(__glewGetProgramiv)             \
    X(__glewGetShaderInfoLog)         \
    X(__glewGetShaderiv)              \
    X(__glewGetTextureSubImage)       \
    X(__glewGetUniformLocation)       \
    X(__glewLinkProgram)              \
    X(__glewMapBuffer)                \
    X(__glewShaderSource)             \
    X(__glewUniform1f)                \
    X(__glewUniform1i)                \
    X(__glewUniform4f)                \
    X(__glewUniformMatrix3fv)         \
    X(__glewUnmapBuffer)              \
    X(__glewUseProgram)               \
    X(__glewVertexAttribPointer)

#define ORLO_GLEW_DEFINE(name) decltype(name) name = nullptr;
ORLO_GLEW_ENTRIES(ORLO_GLEW_DEFINE)
#undef ORLO_GLEW_DEFINE

GLboolean glewExperimental = GL_FALSE;

GLenum glewInit(void) {
    void* glew = Opened().glew;
    if (!glew)
        return kNoGLEW;
    static const auto init = Required<decltype(&::glewInit)>("glewInit");
    static auto* const experimental = static_cast<GLboolean*>(dlsym(glew, "glewExperimental"));
    if (experimental)
        *experimental = glewExperimental;
    const GLenum result = init();
#define ORLO_GLEW_COPY(name)                                             \
    if (auto* loaded = static_cast<decltype(name)*>(dlsym(glew, #name))) \
        name = *loaded;
    ORLO_GLEW_ENTRIES(ORLO_GLEW_COPY)
#undef ORLO_GLEW_COPY
    return result;
}

GLboolean glewIsSupported(const char* name) {
    if (!Opened().glew)
        return GL_FALSE;
    static const auto entry = Required<decltype(&::glewIsSupported)>("glewIsSupported");
    return entry(name);
}

}  // extern "C"
