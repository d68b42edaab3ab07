/*
 * Owns the GL context and the state drawn through it: texture names, two render target slots, the
 * blend flag and two caches made on first use. Draw sends the caller's vertices to the slots,
 * while StratchRect and ColorFill draw one rectangle straight into a given texture; these three
 * wrap their targets in a framebuffer that lives for one call and throw when it is incomplete.
 * ReleaseTexture queues a name under a spin lock and EndFrame does the deleting. The two hooks are
 * shared by all devices and guarded by a mutex.
 */
#include <GL/glew.h>

#include <Graphics/GLContext.h>
#include <Graphics/GLBitmapCache.h>
#include <Graphics/GLDevice.h>
#include <Graphics/GLShaderCache.h>
#include <Graphics/Runtime.h>

#include <mutex>

namespace Graphics {

namespace {

// A fixed cap, not asked of the driver. Bitmaps with a longer side go to the software fallback,
// and linear gradients cut their ramp to fit it.
constexpr int32_t kMaxTextureSide = 2048;

// GL can hold several error flags and glGetError clears one per call, hence the loop. The errors
// are dropped, so a failure has to be noticed by other means, such as the framebuffer status.
void DrainErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Being a local static, the mutex is built on first use, so a hook can be installed even during
// static initialisation.
std::mutex& HookMutex() {
    static std::mutex m;
    return m;
}

// One hook for the whole process. Hold HookMutex while reading or replacing it.
GLDevice::TextureDeleteHook& DeleteHook() {
    static GLDevice::TextureDeleteHook hook;
    return hook;
}

GLDevice::BlendSwitchHook& BlendHook() {
    static GLDevice::BlendSwitchHook hook;
    return hook;
}

// What glTexImage2D needs: the layout kept by the GL and the layout of the client's pixels.
struct TextureStorage {
    GLint internalFormat;
    GLenum format;
};

// Formats without a row of this table get a name and no storage.
bool StorageFor(PixelFormat::Enum format, TextureStorage& storage) {
    switch (format) {
    case PixelFormat::RGB8:
        storage = {GL_RGB8, GL_RGB};
        return true;
    // Both share one storage; whether the colours are premultiplied is a matter of content that
    // the GL does not know.
    case PixelFormat::ARGB8p:
    case PixelFormat::ARGB8:
        storage = {GL_RGBA8, GL_RGBA};
        return true;
    // Pixels have four channels on the client side but the texture keeps three, so the fourth is
    // dropped and alpha samples as 1.
    case PixelFormat::XRGB8:
        storage = {GL_RGB8, GL_RGBA};
        return true;
    case PixelFormat::A8:
        storage = {GL_ALPHA8, GL_ALPHA};
        return true;
    case PixelFormat::L8:
        storage = {GL_LUMINANCE8, GL_LUMINANCE};
        return true;
    default:
        return false;
    }
}

// Spins on the release list's flag: acquire on taking, release on clearing,
// so the list's changes are seen by the next holder on any thread.
class SpinGuard {
public:
    explicit SpinGuard(std::atomic<bool>& flag) : flag(flag) {
        // A waiting thread burns processor time here, so hold the guard briefly, as for the one
        // push or swap below.
        while (flag.exchange(true, std::memory_order_acquire)) {
        }
    }
    ~SpinGuard() { flag.store(false, std::memory_order_release); }
    // A copy would clear the flag a second time, perhaps while another thread holds it.
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

private:
    std::atomic<bool>& flag;
};

void StripVertex(float x, float y) { glVertex2f(x, y); }

}  // namespace

// HighQuality gets the same filter as Linear; other modes fall back to nearest.
uint32_t ConvertInterpolationModeToTextureFilter(InterpolationMode::Enum mode) {
    switch (mode) {
    case InterpolationMode::Linear:
    case InterpolationMode::HighQuality:
        return GL_LINEAR;
    default:
        return GL_NEAREST;
    }
}

uint32_t ConvertExtendModeToTextureAddress(ExtendMode::Enum mode) {
    switch (mode) {
    case ExtendMode::Wrap:
        return GL_REPEAT;
    case ExtendMode::Mirror:
        return GL_MIRRORED_REPEAT;
    default:
        return GL_CLAMP_TO_EDGE;
    }
}

std::shared_ptr<GLDevice> GLDevice::Create() { return std::make_shared<GLDevice>(); }

// The context is created in the initialiser because the body already makes GL calls.
GLDevice::GLDevice() : context(CreateGLContextForCurrentPlatform()) {
    // Creating the context can leave error flags behind; they are cleared so they are not taken
    // for errors of the calls below.
    DrainErrors();
    renderTargets[0] = renderTargets[1] = 0;
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    maxSamplers = units > 0 ? uint32_t(units) : 0;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_TEXTURE_2D);
    // Source-over for premultiplied colours: a source with alpha 0.25 is added to 0.75 of what is
    // already there.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    // Set directly and not through SwitchBlend, so the hook does not hear of the initial state.
    blendEnabled = false;
    DrainErrors();
}

// Queued names go away with the context.
GLDevice::~GLDevice() = default;

void* GLDevice::GetNativeGLContext() const { return context->GetNativeGLContext(); }

// shared_from_this needs a device already owned by a shared_ptr, so build devices with Create and
// do not call this from the constructor. The first use is not locked against other threads.
std::shared_ptr<GLShaderCache> GLDevice::GetShaderCache() {
    if (!shaderCache)
        shaderCache = std::make_shared<GLShaderCache>(shared_from_this());
    return shaderCache;
}

std::shared_ptr<GLBitmapCache> GLDevice::GetBitmapCache() {
    if (!bitmapCache)
        bitmapCache = std::make_shared<GLBitmapCache>(shared_from_this());
    return bitmapCache;
}

Size<int> GLDevice::GetMaxTextureSize() const { return Size<int>(kMaxTextureSide, kMaxTextureSide); }

// Returns a name even when it has no storage. Such a texture reports size 0 by 0, and drawing into
// it throws because the framebuffer is incomplete.
uint32_t GLDevice::CreateRenderTexture(const Size<int>& size, PixelFormat::Enum format) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    TextureStorage storage{};
    if (StorageFor(format, storage))
        glTexImage2D(GL_TEXTURE_2D, 0, storage.internalFormat, size.width, size.height, 0, storage.format,
                     GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // GL's default minifying filter expects mipmaps. With level 0 alone the texture would count as
    // incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Whatever was bound on the active unit is lost; callers have to bind their texture again.
    glBindTexture(GL_TEXTURE_2D, 0);
    // A size the GL refuses leaves a name without storage, like the
    // formats it has no storage for.
    DrainErrors();
    return name;
}

// The flag is ignored: both kinds of texture are created alike.
uint32_t GLDevice::CreateVidMemTexture(const Size<int>& size, PixelFormat::Enum format, bool) {
    return CreateRenderTexture(size, format);
}

// Makes no GL call, so it can run on a thread where the context is not current.
void GLDevice::ReleaseTexture(uint32_t texture) {
    SpinGuard guard(releaseLock);
    releaseList.push_back(texture);
}

void GLDevice::EndFrame() {
    std::vector<uint32_t> names;
    {
        SpinGuard guard(releaseLock);
        // Swapping keeps the lock short and lets the hook below call ReleaseTexture, which would
        // otherwise spin forever on the flag held by its own thread. Names queued during the loop
        // wait for the next EndFrame.
        names.swap(releaseList);
    }
    TextureDeleteHook hook;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        // Copied so that the hook runs without the mutex and may itself install another hook.
        hook = DeleteHook();
    }
    for (uint32_t name : names) {
        GLuint n = name;
        glDeleteTextures(1, &n);
        if (hook)
            hook(name);
    }
}

// Changes GL_BLEND, the flag and the hook's view together. Toggling GL_BLEND elsewhere would make
// blendEnabled wrong, and the tests on it would then skip needed switches.
void GLDevice::SwitchBlend(bool on) {
    if (on)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    blendEnabled = on;
    BlendSwitchHook hook;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        hook = BlendHook();
    }
    if (hook)
        hook(on);
}

// Turns blending on or off with the blend function set in the constructor. Asking for the current
// state again reaches neither the GL nor the hook.
void GLDevice::SetSeparateAlphaBlend(bool on) {
    if (on != blendEnabled)
        SwitchBlend(on);
}

// Just records the name; the next Draw attaches it. Slots from 2 up are ignored, and 0 empties a
// slot.
void GLDevice::SetRenderTarget(uint32_t slot, uint32_t texture) {
    if (slot < 2)
        renderTargets[slot] = texture;
}

void GLDevice::RemoveRenderTarget(uint32_t slot) { SetRenderTarget(slot, 0); }

uint32_t GLDevice::GetRenderTarget(uint32_t slot) const { return slot < 2 ? renderTargets[slot] : 0; }

void GLDevice::SetTexture(uint32_t unit, uint32_t texture) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

void GLDevice::RemoveTexture(uint32_t unit) { SetTexture(unit, 0); }

// The filter is stored in the texture object bound to the unit, not in the unit, so call
// SetTexture first and repeat this after binding another texture. The extend modes behave the same
// way.
void GLDevice::SetSamplerInterpolationMode(uint32_t unit, InterpolationMode::Enum mode) {
    glActiveTexture(GL_TEXTURE0 + unit);
    const GLint filter = GLint(ConvertInterpolationModeToTextureFilter(mode));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

void GLDevice::SetSamplerExtendModes(uint32_t unit, ExtendMode::Enum x, ExtendMode::Enum y) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(ConvertExtendModeToTextureAddress(x)));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(ConvertExtendModeToTextureAddress(y)));
}

// The vertex arrays must be set up beforehand. No viewport is set here, so the last one applies,
// including one left by ColorFill or StratchRect.
void GLDevice::Draw(uint32_t first, uint32_t primitiveCount) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLenum buffers[2];
    GLsizei count = 0;
    // Empty slots are detached and left out of the draw buffer list: slot 0 alone gives a count of
    // 1, both slots give 2.
    for (uint32_t i = 0; i < 2; ++i) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, renderTargets[i], 0);
        if (renderTargets[i] != 0)
            buffers[count++] = GL_COLOR_ATTACHMENT0 + i;
    }
    glDrawBuffers(count, buffers);
    // Also reached when both slots are empty. The framebuffer is unbound and deleted before the
    // throw, so a failed draw leaves no name behind.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        DrainErrors();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        DrainErrors();
        GRAPHICS_THROW("Draw", "ERROR");
    }
    DrainErrors();
    // A strip of n triangles takes n + 2 vertices: a rectangle of 2 triangles has 4.
    glDrawArrays(GL_TRIANGLE_STRIP, GLint(first), GLsizei(primitiveCount + 2));
    DrainErrors();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
}

// Leaves unit 0 active with nothing bound, and the target set to nearest filtering, so a later
// user has to set its sampler modes again. A texture without storage gives 0 by 0.
void GLDevice::ReadTargetSize(uint32_t target, int32_t& width, int32_t& height) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, target);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    DrainErrors();
    width = w;
    height = h;
}

namespace {

// A framebuffer with one colour attachment, deleted with the guard.
class TargetFramebuffer {
public:
    explicit TargetFramebuffer(GLuint target) {
        glGenFramebuffers(1, &name);
        glBindFramebuffer(GL_FRAMEBUFFER, name);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (!complete)
            DrainErrors();
    }
    // Runs on return and before a throw that follows the guard's scope. It also unbinds the
    // texture on the active unit.
    ~TargetFramebuffer() {
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &name);
        DrainErrors();
    }
    TargetFramebuffer(const TargetFramebuffer&) = delete;
    TargetFramebuffer& operator=(const TargetFramebuffer&) = delete;
    // Must be checked before drawing; the constructor reports failure through it and does not
    // throw.
    bool complete = false;

private:
    GLuint name = 0;
};

struct Corners {
    float left, top, right, bottom;
};

// Maps pixels to -1..1 without flipping: in a target 200 wide, 50 becomes -0.5, and row 0 lands at
// -1, the texture's first row. A zero size gives 0 and avoids the division.
Corners DeviceCorners(const Rect<int>& r, int32_t w, int32_t h) {
    auto nx = [w](int v) { return w > 0 ? 2.0f * float(v) / float(w) - 1.0f : 0.0f; };
    auto ny = [h](int v) { return h > 0 ? 2.0f * float(v) / float(h) - 1.0f : 0.0f; };
    return {nx(r.left), ny(r.top), nx(r.right), ny(r.bottom)};
}

}  // namespace

// Copies a rectangle, scaling with nearest filtering if the sizes differ. A null rectangle means
// the whole texture.
void GLDevice::StratchRect(uint32_t source, const Rect<int>* sourceRect, uint32_t target,
                           const Rect<int>* targetRect) {
    int32_t tw = 0, th = 0;
    ReadTargetSize(target, tw, th);
    // Binds on unit 0, which ReadTargetSize has just made active.
    glBindTexture(GL_TEXTURE_2D, source);
    GLint sw = 0, sh = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &sw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &sh);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    DrainErrors();
    {
        TargetFramebuffer framebuffer(target);
        if (!framebuffer.complete) {
            // The guard unbinds and deletes the framebuffer before the throw.
        } else {
            // The corners are computed against the full target, so the viewport must cover it even
            // for a small rectangle.
            glViewport(0, 0, tw, th);
            DrainErrors();
            const Rect<int> s = sourceRect ? *sourceRect : Rect<int>(0, 0, sw, sh);
            const Rect<int> t = targetRect ? *targetRect : Rect<int>(0, 0, tw, th);
            const Corners dst = DeviceCorners(t, tw, th);
            auto u = [sw](int v) { return sw > 0 ? float(v) / float(sw) : 0.0f; };
            auto v = [sh](int y) { return sh > 0 ? float(y) / float(sh) : 0.0f; };
            // The copy must replace the target's pixels, alpha included. Blending stays off
            // afterwards; SetSeparateAlphaBlend sees that in the flag.
            if (blendEnabled)
                SwitchBlend(false);
            // Fixed-function texturing multiplies by the current colour, so one left by ColorFill
            // would tint the copy.
            glColor4f(1, 1, 1, 1);
            glBegin(GL_TRIANGLE_STRIP);
            glTexCoord2f(u(s.left), v(s.top));
            StripVertex(dst.left, dst.top);
            glTexCoord2f(u(s.right), v(s.top));
            StripVertex(dst.right, dst.top);
            glTexCoord2f(u(s.left), v(s.bottom));
            StripVertex(dst.left, dst.bottom);
            glTexCoord2f(u(s.right), v(s.bottom));
            StripVertex(dst.right, dst.bottom);
            glEnd();
            DrainErrors();
            return;
        }
    }
    GRAPHICS_THROW("StratchRect", "Failed to setup framebuffer");
}

// Writes the colour as given, without premultiplying it. With blending off, transparent black
// really clears. A null rectangle fills the whole texture.
void GLDevice::ColorFill(uint32_t texture, const Rect<int>* rect, const Color& color) {
    int32_t w = 0, h = 0;
    ReadTargetSize(texture, w, h);
    {
        TargetFramebuffer framebuffer(texture);
        if (framebuffer.complete) {
            glViewport(0, 0, w, h);
            DrainErrors();
            const Rect<int> r = rect ? *rect : Rect<int>(0, 0, w, h);
            const Corners c = DeviceCorners(r, w, h);
            if (blendEnabled)
                SwitchBlend(false);
            glDisable(GL_TEXTURE_2D);
            glColor4f(color.r, color.g, color.b, color.a);
            glBegin(GL_TRIANGLE_STRIP);
            StripVertex(c.left, c.top);
            StripVertex(c.right, c.top);
            StripVertex(c.left, c.bottom);
            StripVertex(c.right, c.bottom);
            glEnd();
            // StratchRect relies on texturing being enabled on this unit, so it is turned on
            // again.
            glEnable(GL_TEXTURE_2D);
            return;
        }
    }
    GRAPHICS_THROW("ColorFill", "Failed to setup framebuffer");
}

// Replaces the hook for every device; an empty one turns the calls off.
void GLDevice::SetTextureDeleteHook(TextureDeleteHook hook) {
    std::lock_guard<std::mutex> lock(HookMutex());
    DeleteHook() = std::move(hook);
}

void GLDevice::SetBlendSwitchHook(BlendSwitchHook hook) {
    std::lock_guard<std::mutex> lock(HookMutex());
    BlendHook() = std::move(hook);
}

}  // namespace Graphics
