#pragma once

#include <memory>

namespace Graphics {

// The one OpenGL context of the process that every GL object lives in.
class GLContext {
public:
    virtual ~GLContext();
    // The platform's context handle.
    virtual void* GetNativeGLContext() const = 0;
    // Makes the context current on the calling thread.
    virtual void MakeCurrent() const = 0;
    // Serialises presentation against other threads that share the context.
    virtual void Lock() const = 0;
    virtual void Unlock() const = 0;
};

// Makes the main context, leaves it current on the calling thread and
// checks that the driver has what the back end needs; throws Exception.
std::shared_ptr<GLContext> CreateGLContextForCurrentPlatform();

}  // namespace Graphics
