#pragma once

#include <Graphics/ShaderFragments.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Graphics {

class GLDevice;
class GLShader;

// One program per pipeline key for the life of the device.
class GLShaderCache {
public:
    struct Key {
        int32_t composition = 0;
        BlendMode::Enum blendMode = BlendMode::Normal;
        std::vector<ShaderFragment::Enum> fragments;

        // By composition, blend mode, then the fragments element by element
        // (a prefix first).
        bool operator<(const Key& other) const;
    };

    explicit GLShaderCache(std::shared_ptr<GLDevice> device) : device(device) {}

    // Created on first request; an exception stores nothing.
    std::shared_ptr<GLShader> GetShader(const Key& key);
    // Empty when the device is gone.
    std::shared_ptr<GLShader> CreateNewShader(const Key& key);

    size_t GetShaderCount() const { return programs.size(); }

    // Test hook: sees each text before it is compiled, and may change it.
    using TextHook = std::function<void(std::string& text)>;
    static void SetTextHook(TextHook hook);

private:
    std::weak_ptr<GLDevice> device;
    std::map<Key, std::shared_ptr<GLShader>> programs;
};

}  // namespace Graphics
