#pragma once

#include <Graphics/BitmapBrush.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Graphics {

class GLDevice;
class GLTexture;

// A pipeline's texture bindings: slot i is texture unit i.
class GLSamplerState {
public:
    struct Sampler {
        std::shared_ptr<GLTexture> texture;
        ExtendMode::Enum extendModeX = ExtendMode::Clamp;
        ExtendMode::Enum extendModeY = ExtendMode::Clamp;
        InterpolationMode::Enum interpolationMode = InterpolationMode::Nearest;
    };

    // `count` slots, the device's GetMaxSamplersCount.
    explicit GLSamplerState(uint32_t count);

    // Fails with "Sampler index is out of range" for an index not below
    // the count, leaving every slot as it was.
    void SetTexture(uint32_t index, std::shared_ptr<GLTexture> texture, ExtendMode::Enum extendX,
                    ExtendMode::Enum extendY, InterpolationMode::Enum interpolation);
    void Clear();
    // Binds each slot's texture with its filter and wrap modes; unbinds
    // the units of empty slots.
    void SendDeviceData(const std::shared_ptr<GLDevice>& device) const;

    uint32_t GetCount() const { return count; }
    const Sampler& GetSampler(uint32_t index) const { return samplers.at(index); }

private:
    uint32_t count;
    std::vector<Sampler> samplers;
};

}  // namespace Graphics
