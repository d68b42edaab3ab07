/*
 * Paints a view through an off-screen texture. BeginPaint makes the device's context current and
 * returns the texture to draw into, creating it when there is none yet. EndPaint then reads the
 * pixels back under the context lock and presents them to the view, returning whether anything was
 * shown. The view's frame and the display's DPI are read once, at construction.
 */
#include <GL/glew.h>

#include <Graphics/GLContext.h>
#include <Graphics/GLDevice.h>
#include <Graphics/GLNSViewSurface.h>
#include <Graphics/GLRenderTexture.h>
#include <Graphics/ScopedAutoReleasePool.h>
#include <Graphics/SwSurface.h>
#include <Graphics/SystemPreferences.h>

#include <cmath>

namespace Graphics {

namespace {

void DrainErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

int Truncate(float v) { return int(std::trunc(v)); }

}  // namespace

Rect<int> _NSRect2RectI(float x, float y, float width, float height) {
    // Truncates the edges, not the size: x = 0.5 with width = 10.5 gives 0 to 11, while truncating
    // the width itself would give 10.
    return Rect<int>(Truncate(x), Truncate(y), Truncate(x + width), Truncate(y + height));
}

GLNSViewSurface::GLNSViewSurface(std::shared_ptr<GLDevice> device, SwView* view)
    : GLSurface(std::move(device)), view(view) {
    if (view) {
        float x = 0, y = 0, w = 0, h = 0;
        view->GetFrame(&x, &y, &w, &h);
        bounds = _NSRect2RectI(x, y, w, h);
    }
    const auto dpi = SystemPreferences::Display::GetCurrentDPI();
    dpiX = dpi.first;
    dpiY = dpi.second;
    // The view needs no context of its own here: the texture is read back
    // through the main context and handed to the view.
    [[maybe_unused]] ScopedAutoReleasePool pool;
}

GLNSViewSurface::~GLNSViewSurface() = default;

void GLNSViewSurface::EnsureTarget() {
    if (!target)
        target = std::make_shared<GLRenderTexture>(device, GetSize(), PixelFormat::ARGB8p, dpiX, dpiY);
}

std::shared_ptr<GLRenderTexture> GLNSViewSurface::BeginPaint() {
    device->GetContext()->MakeCurrent();
    EnsureTarget();
    return target;
}

bool GLNSViewSurface::EndPaint() {
    const std::shared_ptr<GLContext>& context = device->GetContext();
    context->Lock();
    glFlush();
    bool copied = false;
    try {
        if (target && target->IsResourceValid())
            copied = CopyTargetToView();
    } catch (...) {
        // The lock has no scoped guard, so this path has to restore the context and unlock before
        // rethrowing.
        context->MakeCurrent();
        context->Unlock();
        throw;
    }
    glFlush();
    context->MakeCurrent();
    context->Unlock();
    return copied;
}

bool GLNSViewSurface::CopyTargetToView() {
    DrainErrors();
    if (!view)
        return false;
    const Size<int> size = GetSize();
    if (size.width <= 0 || size.height <= 0)
        return false;
    // Texel row 0 is the top row of the view.
    struct Unlock {
        const GLRenderTexture& texture;
        ~Unlock() { texture.Unlock(); }
    };
    const LockedData pixels = target->Lock(nullptr, LockMode::Read);
    // Built right after Lock, so the texture is unlocked on every way out, including null data or
    // an exception from PresentImage.
    Unlock unlock{*target};
    bool shown = false;
    if (pixels.data) {
        view->PresentImage(pixels.data, pixels.stride, size);
        shown = true;
    }
    DrainErrors();
    return shown;
}

}  // namespace Graphics
