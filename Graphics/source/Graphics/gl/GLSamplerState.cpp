/*
 * Collects texture bindings for a fixed number of sampler slots and sends them to the device in
 * one pass. SetTexture and Clear change the stored slots alone; the device sees nothing until
 * SendDeviceData.
 */
#include <Graphics/GLDevice.h>
#include <Graphics/GLSamplerState.h>
#include <Graphics/GLTexture.h>
#include <Graphics/Runtime.h>

namespace Graphics {

GLSamplerState::GLSamplerState(uint32_t count) : count(count), samplers(count) {}

void GLSamplerState::SetTexture(uint32_t index, std::shared_ptr<GLTexture> texture, ExtendMode::Enum extendX,
                                ExtendMode::Enum extendY, InterpolationMode::Enum interpolation) {
    // Valid indices run from 0 to count - 1: with a count of 4, index 4 throws and no slot
    // changes.
    if (index >= count)
        GRAPHICS_THROW("SetTexture", "Sampler index is out of range");
    Sampler& s = samplers[index];
    s.texture = std::move(texture);
    s.extendModeX = extendX;
    s.extendModeY = extendY;
    s.interpolationMode = interpolation;
}

void GLSamplerState::Clear() {
    // Drops the texture references but keeps the number of slots, so indices stay valid.
    samplers.assign(count, Sampler());
}

void GLSamplerState::SendDeviceData(const std::shared_ptr<GLDevice>& device) const {
    for (uint32_t i = 0; i < count; ++i) {
        const Sampler& s = samplers[i];
        if (s.texture) {
            device->SetTexture(i, s.texture->GetGLTexture());
            device->SetSamplerInterpolationMode(i, s.interpolationMode);
            device->SetSamplerExtendModes(i, s.extendModeX, s.extendModeY);
        } else {
            // An empty slot is unbound explicitly; otherwise a texture from an earlier draw would
            // stay there.
            device->RemoveTexture(i);
        }
    }
}

}  // namespace Graphics
