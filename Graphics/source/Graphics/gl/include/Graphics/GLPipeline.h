#pragma once

#include <Graphics/BitmapBrush.h>
#include <Graphics/BlendMode.h>
#include <Graphics/GLSamplerState.h>
#include <Graphics/GLUniformTable.h>
#include <Graphics/ShaderFragments.h>
#include <Graphics/Types.h>

#include <functional>
#include <memory>
#include <vector>

namespace Graphics {

class GLDevice;
class GLTexture;
class GLVertexBuffer;
struct GLColorSource;
struct GLMaskSource;

// One GPU pass: its targets, vertices, fragments with their constants and
// textures, and how the result meets the destination. Built on the stack,
// executed once.
class GLPipeline {
public:
    struct Composition {
        int32_t kind = CompositionKind::BasicFast;
        std::shared_ptr<GLTexture> backdrop;
        Matrix backdropTransform;
        std::shared_ptr<GLTexture> groupColor;
        std::shared_ptr<GLTexture> groupShape;
        Matrix groupTransform;
    };

    explicit GLPipeline(std::shared_ptr<GLDevice> device);
    ~GLPipeline();

    // First of the calls that add constants: the composition's come first
    // in the program.
    void SetupComposition(const Composition& composition);
    // Vertex positions to clip space; the identity adds nothing.
    void SetTransform(const Matrix& m);
    void SetBlendMode(BlendMode::Enum mode) { blendMode = mode; }
    void SetColorTarget(std::shared_ptr<GLTexture> target) { colorTarget = std::move(target); }
    void SetShapeTarget(std::shared_ptr<GLTexture> target) { shapeTarget = std::move(target); }
    void SetVertexSource(std::shared_ptr<GLVertexBuffer> source) { vertexSource = std::move(source); }

    // m maps vertex positions into the space of the source's own transform.
    void MultiplyColor(const std::shared_ptr<GLColorSource>& source, const Matrix& m);
    void MultiplyOpacity(const std::shared_ptr<GLMaskSource>& mask, const Matrix& m);
    void MultiplyShape(const std::shared_ptr<GLMaskSource>& mask, const Matrix& m);

    void Execute();

    void AddShaderFragment(ShaderFragment::Enum fragment) { fragments.push_back(fragment); }
    void AddColorToPSData(const Color& color) { pixelConstants.AppendColor(color); }
    void AddFloatToPSData(float v) { pixelConstants.AppendFloat(v); }
    void AddMatrixToVSData(const Matrix& m) { vertexConstants.AppendMatrix(m); }
    void AddTextureToSamplers(const std::shared_ptr<GLTexture>& texture, ExtendMode::Enum x, ExtendMode::Enum y,
                              InterpolationMode::Enum interpolation);

    const std::vector<ShaderFragment::Enum>& GetFragments() const { return fragments; }
    int32_t GetCompositionKind() const { return composition.kind; }
    BlendMode::Enum GetBlendMode() const { return blendMode; }
    const GLUniformTable& GetVertexConstants() const { return vertexConstants; }
    const GLUniformTable& GetPixelConstants() const { return pixelConstants; }
    const std::shared_ptr<GLTexture>& GetColorTarget() const { return colorTarget; }
    const std::shared_ptr<GLVertexBuffer>& GetVertexSource() const { return vertexSource; }

    // Test hook: sees every pass that draws, before it draws.
    using PassHook = std::function<void(const GLPipeline& pass)>;
    static void SetPassHook(PassHook hook);

private:
    void MultiplyMask(const std::shared_ptr<GLMaskSource>& mask, const Matrix& m, bool opacity);
    void EnsureShaders();
    void RenderVertices();

    std::shared_ptr<GLDevice> device;
    uint32_t nextSampler = 0;
    GLSamplerState samplerState;
    GLUniformTable vertexConstants;
    GLUniformTable pixelConstants;
    Composition composition;
    BlendMode::Enum blendMode = BlendMode::Normal;
    std::vector<ShaderFragment::Enum> fragments;
    std::shared_ptr<GLTexture> colorTarget;
    std::shared_ptr<GLTexture> shapeTarget;
    std::shared_ptr<GLVertexBuffer> vertexSource;
};

}  // namespace Graphics
