#pragma once

#include <Graphics/BitmapBrush.h>
#include <Graphics/PixelFormat.h>
#include <Graphics/Types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Graphics {

class GLBitmapCache;
class GLContext;
class GLShaderCache;

// The two fields of a display-mode record; the GL back end reports none.
struct GLDisplayMode {
    int32_t width = 0;
    int32_t height = 0;
};

// The GL filter and wrap enumerants of the library's sampling modes.
uint32_t ConvertInterpolationModeToTextureFilter(InterpolationMode::Enum mode);
uint32_t ConvertExtendModeToTextureAddress(ExtendMode::Enum mode);

// The process's one way into OpenGL: owns the context, makes and deletes
// textures, binds them to units, draws the pipeline's strip into the
// current targets and copies and fills between textures. Always owned by a
// shared pointer (Create), so that the caches can hold it weakly.
class GLDevice : public std::enable_shared_from_this<GLDevice> {
public:
    // Makes the context current and sets the default state; throws what
    // the context creation throws.
    static std::shared_ptr<GLDevice> Create();
    GLDevice();
    ~GLDevice();
    GLDevice(const GLDevice&) = delete;
    GLDevice& operator=(const GLDevice&) = delete;

    void* GetNativeGLContext() const;
    const std::shared_ptr<GLContext>& GetContext() const { return context; }
    // Throws std::bad_weak_ptr on a device no shared pointer owns.
    std::shared_ptr<GLShaderCache> GetShaderCache();
    // Made on first request; throws std::bad_weak_ptr like GetShaderCache.
    std::shared_ptr<GLBitmapCache> GetBitmapCache();

    Size<int> GetMaxTextureSize() const;
    // The context's texture image units, so that one draw can sample as
    // many textures as the GL allows.
    uint32_t GetMaxSamplersCount() const { return maxSamplers; }
    GLDisplayMode GetDisplayMode() const { return GLDisplayMode(); }

    uint32_t CreateRenderTexture(const Size<int>& size, PixelFormat::Enum format);
    uint32_t CreateVidMemTexture(const Size<int>& size, PixelFormat::Enum format, bool unused);
    // Any thread; the name is deleted at the next EndFrame.
    void ReleaseTexture(uint32_t texture);

    void StartFrame() {}
    void EndFrame();
    void AdvanceFrame() {}
    void AcquireExclusiveAccess() {}
    void ReleaseExclusiveAccess() {}
    void SetScissorRect(const Rect<int>*) {}
    void Clear(const Rect<int>*, const Color&) {}

    void SetSeparateAlphaBlend(bool on);
    bool IsBlendEnabled() const { return blendEnabled; }

    // Slot 0 the colour target, slot 1 the shape target of the next Draw.
    void SetRenderTarget(uint32_t slot, uint32_t texture);
    void RemoveRenderTarget(uint32_t slot);
    uint32_t GetRenderTarget(uint32_t slot) const;

    void SetTexture(uint32_t unit, uint32_t texture);
    void RemoveTexture(uint32_t unit);
    void SetSamplerInterpolationMode(uint32_t unit, InterpolationMode::Enum mode);
    void SetSamplerExtendModes(uint32_t unit, ExtendMode::Enum x, ExtendMode::Enum y);

    // One triangle strip of primitiveCount + 2 vertices into the targets.
    void Draw(uint32_t first, uint32_t primitiveCount);
    // Null rectangles mean the whole texture.
    void StratchRect(uint32_t source, const Rect<int>* sourceRect, uint32_t target, const Rect<int>* targetRect);
    void ColorFill(uint32_t texture, const Rect<int>* rect, const Color& color);

    // Test hooks: every name EndFrame deletes, every GL_BLEND switch.
    using TextureDeleteHook = std::function<void(uint32_t texture)>;
    static void SetTextureDeleteHook(TextureDeleteHook hook);
    using BlendSwitchHook = std::function<void(bool on)>;
    static void SetBlendSwitchHook(BlendSwitchHook hook);

private:
    void SwitchBlend(bool on);
    // Level 0's size; the texture's filters become nearest.
    void ReadTargetSize(uint32_t target, int32_t& width, int32_t& height);

    std::shared_ptr<GLContext> context;
    std::shared_ptr<GLShaderCache> shaderCache;
    std::shared_ptr<GLBitmapCache> bitmapCache;
    bool blendEnabled = false;
    uint32_t renderTargets[2] = {0, 0};
    uint32_t maxSamplers = 0;
    std::atomic<bool> releaseLock{false};
    std::vector<uint32_t> releaseList;
};

}  // namespace Graphics
