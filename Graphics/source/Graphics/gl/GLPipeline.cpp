/*
 * Builds and runs one drawing pass. The setup calls each append shader fragments, constants and
 * textures, and together these describe the shader the pass needs. Execute takes exclusive access
 * to the device, binds the targets, fetches the matching shader, uploads the constants, draws the
 * vertices and then restores the GL state. The order of the setup calls matters, because constants
 * are matched to shader uniforms purely by position.
 */
#include <GL/glew.h>

#include <Graphics/GLColorSource.h>
#include <Graphics/GLDevice.h>
#include <Graphics/GLPipeline.h>
#include <Graphics/GLShader.h>
#include <Graphics/GLShaderCache.h>
#include <Graphics/GLTexture.h>
#include <Graphics/GLVertexBuffer.h>

#include <mutex>

namespace Graphics {

namespace {

void DrainErrors() {
    // glGetError reports one recorded error per call, so it is repeated until none is left;
    // otherwise an old error would be blamed on a later call.
    while (glGetError() != GL_NO_ERROR) {
    }
}

std::mutex& HookMutex() {
    static std::mutex mutex;
    return mutex;
}

// Every access to the returned hook is made with HookMutex held, since it is shared by all
// pipelines in the process.
GLPipeline::PassHook& Hook() {
    static GLPipeline::PassHook hook;
    return hook;
}

bool IsOpaqueWhite(const Color& c) { return c.r == 1.0f && c.g == 1.0f && c.b == 1.0f && c.a == 1.0f; }

// Holds the device's exclusive access for one pass.
class ExclusiveAccess {
public:
    explicit ExclusiveAccess(GLDevice& d) : device(d) { device.AcquireExclusiveAccess(); }
    ~ExclusiveAccess() { device.ReleaseExclusiveAccess(); }
    // A copy would release the same access a second time.
    ExclusiveAccess(const ExclusiveAccess&) = delete;
    ExclusiveAccess& operator=(const ExclusiveAccess&) = delete;

private:
    GLDevice& device;
};

}  // namespace

void GLPipeline::SetPassHook(PassHook hook) {
    std::lock_guard<std::mutex> lock(HookMutex());
    Hook() = std::move(hook);
}

// The sampler count is read through the device member because d has been moved from by then;
// device must therefore stay declared before samplerState in the class.
GLPipeline::GLPipeline(std::shared_ptr<GLDevice> d)
    : device(std::move(d)), samplerState(device->GetMaxSamplersCount()) {}

GLPipeline::~GLPipeline() = default;

void GLPipeline::AddTextureToSamplers(const std::shared_ptr<GLTexture>& texture, ExtendMode::Enum x,
                                      ExtendMode::Enum y, InterpolationMode::Enum interpolation) {
    // The texture goes to the next free unit, and that unit's number is appended as a pixel
    // constant so the shader's sampler uniform can find it. A matrix for the texture travels
    // separately, with the vertex constants.
    samplerState.SetTexture(nextSampler, texture, x, y, interpolation);
    pixelConstants.AppendSampler(int32_t(nextSampler));
    ++nextSampler;
}

// Must run before MultiplyColor, which reads composition.kind. The group's colour and shape
// textures take two units but share one matrix, and they are added only when both are present.
void GLPipeline::SetupComposition(const Composition& c) {
    composition = c;
    if (c.backdrop) {
        AddTextureToSamplers(c.backdrop, ExtendMode::Clamp, ExtendMode::Clamp, InterpolationMode::Nearest);
        AddMatrixToVSData(c.backdropTransform);
    }
    if (c.groupColor && c.groupShape) {
        AddTextureToSamplers(c.groupColor, ExtendMode::Clamp, ExtendMode::Clamp, InterpolationMode::Nearest);
        AddTextureToSamplers(c.groupShape, ExtendMode::Clamp, ExtendMode::Clamp, InterpolationMode::Nearest);
        AddMatrixToVSData(c.groupTransform);
    }
}

void GLPipeline::SetTransform(const Matrix& m) {
    // An identity matrix adds neither the fragment nor its constant; the two must be skipped
    // together or later constants would shift to the wrong uniforms.
    if (m.IsIdentity())
        return;
    AddShaderFragment(ShaderFragment::Transform2D);
    AddMatrixToVSData(m);
}

void GLPipeline::MultiplyColor(const std::shared_ptr<GLColorSource>& source, const Matrix& m) {
    // Opaque white would multiply by one, so it is left out and the shader stays shorter.
    // BasicFast adds no solid colour fragment whatever the colour is.
    if (composition.kind != CompositionKind::BasicFast && !IsOpaqueWhite(source->color)) {
        AddShaderFragment(ShaderFragment::SolidColor);
        AddColorToPSData(source->color);
    }
    if (source->texture) {
        AddShaderFragment(PixelFormat::IsPremultiplied(source->texture->GetPixelFormat())
                              ? ShaderFragment::BitmapColorPremultiply
                              : ShaderFragment::BitmapColor);
        AddMatrixToVSData(GLThen(m, source->transform));
        AddTextureToSamplers(source->texture, source->extendModeX, source->extendModeY, source->interpolationMode);
    }
}

void GLPipeline::MultiplyOpacity(const std::shared_ptr<GLMaskSource>& mask, const Matrix& m) {
    MultiplyMask(mask, m, true);
}

void GLPipeline::MultiplyShape(const std::shared_ptr<GLMaskSource>& mask, const Matrix& m) {
    MultiplyMask(mask, m, false);
}

// Shared by opacity and shape masks, which differ only in the fragments chosen. A mask can
// contribute a constant factor, a texture, both or nothing.
void GLPipeline::MultiplyMask(const std::shared_ptr<GLMaskSource>& mask, const Matrix& m, bool opacity) {
    const GLColorSource& source = *mask->colorSource;
    const Color& c = source.color;
    const SoftMaskType::Enum type = mask->type;
    const bool luminosity = type == SoftMaskType::Luminosity || type == SoftMaskType::InverseLuminosity;
    float factor = c.a;
    // Weighs the channels into a luminosity and divides by alpha, with zero alpha giving 0 instead
    // of a division by zero. For example r = g = b = 0.25 with a = 0.5 gives 0.25 / 0.5 = 0.5.
    if (luminosity)
        factor = c.a > 0.0f ? (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) / c.a : 0.0f;
    if (factor != 1.0f) {
        AddShaderFragment(opacity ? ShaderFragment::SolidOpacity : ShaderFragment::SolidShape);
        AddFloatToPSData(factor);
    }
    if (!source.texture)
        return;
    const bool premultiplied = PixelFormat::IsPremultiplied(source.texture->GetPixelFormat());
    ShaderFragment::Enum fragment;
    switch (type) {
    case SoftMaskType::Alpha:
        fragment = opacity ? ShaderFragment::BitmapOpacityAlpha : ShaderFragment::BitmapShapeAlpha;
        break;
    case SoftMaskType::InverseAlpha:
        fragment = opacity ? ShaderFragment::BitmapOpacityInvAlpha : ShaderFragment::BitmapShapeInvAlpha;
        break;
    case SoftMaskType::Luminosity:
        fragment = premultiplied
                       ? (opacity ? ShaderFragment::BitmapOpacityLuminosityPremultiply
                                  : ShaderFragment::BitmapShapeLuminosityPremultiply)
                       : (opacity ? ShaderFragment::BitmapOpacityLuminosity : ShaderFragment::BitmapShapeLuminosity);
        break;
    // Takes InverseLuminosity and also any value not listed above, so fragment is always set.
    default:
        fragment = premultiplied ? (opacity ? ShaderFragment::BitmapOpacityInvLuminosityPremultiply
                                            : ShaderFragment::BitmapShapeInvLuminosityPremultiply)
                                 : (opacity ? ShaderFragment::BitmapOpacityInvLuminosity
                                            : ShaderFragment::BitmapShapeInvLuminosity);
        break;
    }
    AddShaderFragment(fragment);
    AddMatrixToVSData(GLThen(m, source.transform));
    AddTextureToSamplers(source.texture, source.extendModeX, source.extendModeY, source.interpolationMode);
}

void GLPipeline::EnsureShaders() {
    // Composition, blend mode and the ordered fragments identify the shader, so anything else that
    // varies between passes has to reach it as a constant.
    GLShaderCache::Key key;
    key.composition = composition.kind;
    key.blendMode = blendMode;
    key.fragments = fragments;
    std::shared_ptr<GLShader> shader = device->GetShaderCache()->GetShader(key);
    if (!shader)
        GRAPHICS_THROW("EnsureShaders", "Failed to compile a shader");
    shader->SendDeviceData(device);
    DrainErrors();
    const std::vector<int32_t> locations = shader->GetUniformLocations();
    const uint32_t vertexCount = vertexConstants.GetNumEntries();
    const uint32_t pixelCount = pixelConstants.GetNumEntries();
    // Locations list the vertex constants first and the pixel constants after them: with 2 vertex
    // and 3 pixel constants, pixel constant 0 goes to locations[2]. Both loops stop at the end of
    // the list, so constants beyond it are not uploaded.
    for (uint32_t i = 0; i < vertexCount && i < locations.size(); ++i) {
        GLUniformTable::Upload(vertexConstants.GetEntry(i), locations[i]);
        DrainErrors();
    }
    for (uint32_t j = 0; j < pixelCount && vertexCount + j < locations.size(); ++j) {
        GLUniformTable::Upload(pixelConstants.GetEntry(j), locations[vertexCount + j]);
        DrainErrors();
    }
}

void GLPipeline::RenderVertices() {
    if (!vertexSource || !vertexSource->IsResourceValid() || vertexSource->GetPrimitiveCount() == 0)
        return;
    vertexSource->SendDeviceData();
    device->Draw(0, vertexSource->GetPrimitiveCount());
}

void GLPipeline::Execute() {
    // Declared first so that it is destroyed last: access is given up only after Cleanup below has
    // restored the state.
    ExclusiveAccess access(*device);
    if (!colorTarget || !colorTarget->IsResourceValid())
        return;
    {
        // The hook runs with the mutex held, so it must not call SetPassHook itself, and a
        // SetPassHook from another thread waits until it returns. It sees the pass before the
        // viewport and targets are set.
        std::lock_guard<std::mutex> lock(HookMutex());
        if (Hook())
            Hook()(*this);
    }
    const Size<int> size = colorTarget->GetSize();
    glViewport(0, 0, size.width, size.height);
    device->SetRenderTarget(0, colorTarget->GetGLTexture());
    const bool withShape = shapeTarget && shapeTarget->IsResourceValid();
    if (withShape)
        device->SetRenderTarget(1, shapeTarget->GetGLTexture());
    // Whatever fails, the targets, the program and the units are left free
    // for the next pass.
    struct Cleanup {
        GLPipeline& pass;
        bool withShape;
        ~Cleanup() {
            glUseProgram(0);
            glDisableVertexAttribArray(0);
            glDisableVertexAttribArray(1);
            // Clearing alone changes only the recorded state; sending it afterwards passes the
            // emptied units on to the device.
            pass.samplerState.Clear();
            pass.samplerState.SendDeviceData(pass.device);
            glActiveTexture(GL_TEXTURE0);
            if (withShape)
                pass.device->RemoveRenderTarget(1);
            pass.device->RemoveRenderTarget(0);
            DrainErrors();
        }
    } cleanup{*this, withShape};
    EnsureShaders();
    samplerState.SendDeviceData(device);
    // Set on every pass, true or false, so the previous pass's choice does not carry over.
    device->SetSeparateAlphaBlend(composition.kind == CompositionKind::BasicFast);
    RenderVertices();
    // Waits for the GPU to complete the pass before the targets are detached and another user can
    // get the device.
    glFinish();
}

}  // namespace Graphics
