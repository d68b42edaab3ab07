/*
 * Fixes the numbers of the blend modes and soft mask types that the drawing back end's calls take.
 */
#pragma once

#include <cstdint>

namespace Graphics {

// The PDF blend modes (ISO 32000-1, 11.3.5). Note that ColorBurn comes
// before ColorDodge.
struct BlendMode {
    enum Enum : int32_t {
        Normal = 0,
        Multiply = 1,
        Screen = 2,
        Overlay = 3,
        Darken = 4,
        Lighten = 5,
        ColorBurn = 6,
        ColorDodge = 7,
        HardLight = 8,
        SoftLight = 9,
        Difference = 10,
        Exclusion = 11,
        // From here on the modes are non-separable: they mix the colour components together, not
        // one by one.
        Hue = 12,
        Saturation = 13,
        Color = 14,
        Luminosity = 15,
    };
};

// Each inverse type is its plain type plus one.
struct SoftMaskType {
    enum Enum : int32_t {
        Alpha = 0,
        InverseAlpha = 1,
        Luminosity = 2,
        InverseLuminosity = 3,
    };
};

}  // namespace Graphics
