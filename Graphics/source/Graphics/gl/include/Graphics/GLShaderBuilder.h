#pragma once

#include <Graphics/ShaderFragments.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace Graphics {

// Writes the GLSL text of one program, both stages in one text behind
// VERT_SHADER and FRAG_SHADER, from a composition, a blend mode and an
// ordered list of fragments. The values must lie within the library's
// tables (8 compositions, 16 blend modes, 18 fragments).
class GLShaderBuilder {
public:
    void SetBlendMode(BlendMode::Enum mode) { blendMode = mode; }
    void SetComposition(int32_t kind) { composition = kind; }
    void AddFragment(ShaderFragment::Enum fragment);
    void Clear();

    std::string Generate();

    // The leaf uniforms in declaration order ("vsData.constants_BC_0.
    // transform"): the vertex constants, then the pixel constants. The
    // pipeline's uniform tables fill them in this order.
    std::vector<std::string> GetUniformNames() const;

private:
    struct Item {
        const ShaderFragmentDescriptor* fragment;
        int32_t index;
    };
    // The composition first, then the list.
    std::vector<Item> CompositionThenList() const;
    std::vector<Item> ListThenComposition() const;
    void WriteConstants(bool vertex);
    void WriteFunctions(bool vertex);

    BlendMode::Enum blendMode = BlendMode::Normal;
    int32_t composition = 0;
    std::vector<const ShaderFragmentDescriptor*> fragments;
    std::vector<int32_t> values;
    std::ostringstream text;
};

}  // namespace Graphics
