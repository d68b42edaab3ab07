#pragma once

#include <Graphics/SwTypes.h>

#include <cstdint>
#include <string>

namespace Graphics {

// The colour, opacity and shape pieces a generated program is made of.
struct ShaderFragment {
    enum Enum : int32_t {
        Transform2D = 0,
        SolidColor = 1,
        BitmapColor = 2,
        BitmapColorPremultiply = 3,
        SolidOpacity = 4,
        BitmapOpacityAlpha = 5,
        BitmapOpacityInvAlpha = 6,
        BitmapOpacityLuminosity = 7,
        BitmapOpacityInvLuminosity = 8,
        BitmapOpacityLuminosityPremultiply = 9,
        BitmapOpacityInvLuminosityPremultiply = 10,
        SolidShape = 11,
        BitmapShapeAlpha = 12,
        BitmapShapeInvAlpha = 13,
        BitmapShapeLuminosity = 14,
        BitmapShapeInvLuminosity = 15,
        BitmapShapeLuminosityPremultiply = 16,
        BitmapShapeInvLuminosityPremultiply = 17,
    };
    static constexpr int32_t Count = 18;
};

// How a pass combines its colour with what the targets hold.
struct CompositionKind {
    enum Enum : int32_t {
        BasicFast = 0,
        Basic = 1,
        LayerResult = 2,
        IsolatedLayerResult = 3,
        Layer = 4,
        IsolatedLayer = 5,
        KnockoutLayer = 6,
        IsolatedKnockoutLayer = 7,
    };
    static constexpr int32_t Count = 8;
};

// Kinds of a fragment's constants.
struct ShaderConstantKind {
    enum Enum : int32_t { Float = 0, Unused = 1, Vec4 = 2, Mat3 = 3, Sampler2D = 4 };
};

// What the generator passes for a parameter; the same numbers mean
// different things in the two stages.
struct ShaderParameterKind {
    enum Enum : int32_t {
        // vertex stage
        VSPosition = 0,
        VSColor = 1,
        VSConstants = 2,
        VSOutputColor = 3,
        VSOutputPosition = 4,
        VSOutFloat = 5,
        VSOutVec2 = 6,
        VSOutVec4 = 7,
        // pixel stage
        PSInFloat = 0,
        PSInVec2 = 1,
        PSInVec4 = 2,
        PSConstants = 3,
        PSColor = 4,
        PSShape = 5,
        PSOutput = 6,
    };
};

struct ShaderConstant {
    int32_t kind;
    const char* name;
};

// The parameter list and body of one stage's function, "(" to "}".
struct ShaderStageFragmentDescriptor {
    const char* code;
    int32_t parameterCount;
    const int32_t* parameters;
    int32_t constantCount;
    const ShaderConstant* constants;
};
using VertexShaderFragmentDescriptor = ShaderStageFragmentDescriptor;
using PixelShaderFragmentDescriptor = ShaderStageFragmentDescriptor;

struct ShaderFragmentDescriptor {
    const char* name;
    const VertexShaderFragmentDescriptor* vertexPart;
    const PixelShaderFragmentDescriptor* pixelPart;
};

struct BlendFunction {
    const char* body;
};

// The library's tables; null for a value outside them.
const ShaderFragmentDescriptor* GetShaderFragment(int32_t fragment);
const ShaderFragmentDescriptor* GetCompositionFragment(int32_t kind);
const BlendFunction* GetBlendFunction(int32_t mode);

// The common functions of the blend model, as the generator writes them.
extern const char* const g_LuminosityFunction;
extern const char* const g_SaturationFunction;
extern const char* const g_ClipColorFunction;
extern const char* const g_SetLumFunction;
extern const char* const g_SetSatFunction;

}  // namespace Graphics
