/*
 * Declares a render target whose state is one current sub-target, a list of layers and a count of
 * skipped layers, next to the surface and its texture. The private Guarded() reduces the count and
 * the current target to one yes-or-no answer. GL types are only forward declared, since the header
 * holds them through shared pointers.
 */
#pragma once

#include <Graphics/RenderTargetBase.h>

#include <cstdint>
#include <list>
#include <memory>

namespace Graphics {

class GLDevice;
class GLRenderTexture;
class GLSubTarget;
class GLSurface;

// The OpenGL back end: the paint bracket on a GL surface, the stack of open
// layers, and every drawing call forwarded to the innermost drawing target.
class GLRenderTarget : public RenderTargetBase {
public:
    GLRenderTarget(std::shared_ptr<GLDevice> device, std::shared_ptr<GLSurface> surface);
    ~GLRenderTarget() override;

    PixelFormat::Enum GetPixelFormat() const override;
    Size<int> GetSize() const override;
    float GetDpiX() const override;
    float GetDpiY() const override;
    Matrix GetTransform() const override;
    void SetTransform(const Matrix& m) override;
    BlendMode::Enum GetBlendMode() const override;
    void SetBlendMode(BlendMode::Enum mode) override;
    InterpolationMode::Enum GetInterpolationMode() const override;
    void SetInterpolationMode(InterpolationMode::Enum mode) override;
    bool GetStrokeAdjustment() const override;
    void SetStrokeAdjustment(bool adjust) override;
    void BeginPaint() override;
    bool EndPaint() override;
    void Flush() override;
    void PushState() override;
    void PopState() override;
    void BeginLayer(const LayerParameters& parameters) override;
    void EndLayer() override;
    void Clear(const Color& color) override;
    void SetOpacityMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) override;
    void SetShapeMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) override;
    void ClipGeometry(const std::shared_ptr<Geometry>& geometry) override;
    void FillGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush) override;
    void FillTextGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush) override;

    // Returns a reference to the member itself, so it follows later changes; copy the pointer to
    // keep one target alive across them.
    const std::shared_ptr<GLSubTarget>& GetCurrentTarget() const { return currentTarget; }
    int32_t GetSkippedLayers() const { return skippedLayers; }
    // Counts layerStack entries only; skippedLayers is a separate number and is not added in.
    size_t GetOpenLayers() const { return layerStack.size(); }

private:
    void BeginPaintInternal();
    void EndPaintInternal();
    bool CreateAndPushLayer(const LayerParameters& parameters);
    void PopLayer();
    // True if either condition holds: skippedLayers 1 with a target set gives true, and so does 0
    // with a null target; only 0 with a target gives false.
    bool Guarded() const { return skippedLayers > 0 || !currentTarget; }

    // Declared first, so destroyed last: the references below are dropped before this one.
    std::shared_ptr<GLDevice> device;
    std::shared_ptr<GLSubTarget> currentTarget;
    std::list<std::shared_ptr<GLSubTarget>> layerStack;
    std::shared_ptr<GLSurface> surface;
    std::shared_ptr<GLRenderTexture> surfaceTexture;
    int32_t skippedLayers = 0;
};

}  // namespace Graphics
