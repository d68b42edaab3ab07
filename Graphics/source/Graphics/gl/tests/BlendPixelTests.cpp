// What the generated programs draw: every blend mode over an opaque
// backdrop against the exact ISO 32000-2 formulas, transparent backdrops,
// first fills in an isolated layer, sources of alpha 0, and one-byte
// textures read as alpha and luminosity.
#include "GLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace Graphics;

namespace {

// One texel for each pair of byte values, 256 x 256 = 65536, so x and y can serve directly as
// channel values.
constexpr int kSide = 256;

// Packs 0xAARRGGBB: Word(204, 204, 51, 102) is 0xCCCC3366. Nothing is masked, so a value above 255
// would spill into the next channel.
uint32_t Word(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
// Shift 24 gives alpha, 16 red, 8 green and 0 blue, the layout Word packs.
uint32_t Channel(uint32_t w, int shift) { return (w >> shift) & 0xFF; }

// Reference result for one channel, with backdrop b and source s as fractions from 0 to 1. It
// covers the twelve modes that treat channels independently; the others end in the default and
// need NonSeparable.
double Separable(BlendMode::Enum mode, double b, double s) {
    // The second argument decides: up to 0.5 it multiplies by 2s, above that it screens with 2s -
    // 1. For b 0.5 and s 0.75 that is 0.5 + 0.5 - 0.25 = 0.75.
    auto hardLight = [](double b, double s) { return s <= 0.5 ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1); };
    switch (mode) {
    case BlendMode::Normal: return s;
    case BlendMode::Multiply: return b * s;
    case BlendMode::Screen: return b + s - b * s;
    // HardLight with the arguments swapped, so here the backdrop picks between multiply and
    // screen.
    case BlendMode::Overlay: return hardLight(s, b);
    case BlendMode::Darken: return std::min(b, s);
    case BlendMode::Lighten: return std::max(b, s);
    // The order of the tests matters: b = 0 has to win even when s = 1, and b >= 1 - s then
    // catches s = 1 before the division by zero. For b 0.25 and s 0.5 the result is 0.5.
    case BlendMode::ColorDodge: return b == 0 ? 0 : b >= 1 - s ? 1 : b / (1 - s);
    // Mirrors ColorDodge: white wins first, even over s = 0, and 1 - b >= s then keeps s = 0 out
    // of the division. For b 0.75 and s 0.5 the result is 1 - 0.25 / 0.5 = 0.5.
    case BlendMode::ColorBurn: return b == 1 ? 1 : 1 - b >= s ? 0 : 1 - (1 - b) / s;
    case BlendMode::HardLight: return hardLight(b, s);
    case BlendMode::SoftLight: {
        // The polynomial and the square root meet at b = 0.25, where both give 0.5, so the curve
        // has no jump there.
        const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
        return s <= 0.5 ? b - (1 - 2 * s) * b * (1 - b) : b + (2 * s - 1) * (d - b);
    }
    case BlendMode::Difference: return std::abs(b - s);
    case BlendMode::Exclusion: return b + s - 2 * b * s;
    default: return 0;
    }
}

struct Rgb {
    double r, g, b;
};
// The weights add up to 1, so adding d to all three channels raises the result by exactly d;
// SetLum depends on that.
double Lum(Rgb c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
// Pulls an out-of-range colour towards its own luminosity l, which stays unchanged. The limits n
// and x are taken once, before either step; the colours SetLum passes spread over at most 1, so no
// more than one of the steps applies.
Rgb ClipColor(Rgb c) {
    const double l = Lum(c), n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
    // Scales so that the lowest channel lands on 0: (-0.06, -0.06, 0.94) with l 0.05 becomes about
    // (0, 0, 0.45). The divisor is positive because l is not negative here.
    if (n < 0)
        c = {l + (c.r - l) * l / (l - n), l + (c.g - l) * l / (l - n), l + (c.b - l) * l / (l - n)};
    // Scales so that the highest channel lands on 1: (1.35, 0.35, 0.35) with l 0.65 becomes (1,
    // 0.5, 0.5).
    if (x > 1)
        c = {l + (c.r - l) * (1 - l) / (x - l), l + (c.g - l) * (1 - l) / (x - l), l + (c.b - l) * (1 - l) / (x - l)};
    return c;
}
// Shifts the channels equally, which keeps their differences, then lets ClipColor repair the
// range. Red (1, 0, 0) has luminosity 0.3, so a target of 0.65 shifts it to (1.35, 0.35, 0.35).
Rgb SetLum(Rgb c, double l) {
    const double d = l - Lum(c);
    return ClipColor({c.r + d, c.g + d, c.b + d});
}
double Sat(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
// Stretches the channels so that the lowest becomes 0, the highest s and the middle one keeps its
// relative place: (0.2, 0.6, 1) with s 0.4 gives (0, 0.2, 0.4).
Rgb SetSat(Rgb c, double s) {
    const double x = std::max({c.r, c.g, c.b}), n = std::min({c.r, c.g, c.b});
    // A grey has no spread to stretch, and the division below would be by zero.
    if (x <= n)
        return {0, 0, 0};
    return {(c.r - n) * s / (x - n), (c.g - n) * s / (x - n), (c.b - n) * s / (x - n)};
}
// Reference result for the modes that mix whole colours. SetLum comes last in each case because
// SetSat changes the luminosity.
Rgb NonSeparable(BlendMode::Enum mode, Rgb b, Rgb s) {
    switch (mode) {
    case BlendMode::Hue: return SetLum(SetSat(s, Sat(b)), Lum(b));
    case BlendMode::Saturation: return SetLum(SetSat(b, Sat(s)), Lum(b));
    case BlendMode::Color: return SetLum(s, Lum(b));
    // Reached by Luminosity: the backdrop's colour with the source's luminosity, the reverse of
    // Color.
    default: return SetLum(b, Lum(s));
    }
}

// The pass of one mode: backdrop and source textures, opaque, through
// BasicComposition with a premultiplied bitmap source.
std::vector<uint32_t> Composite(const std::shared_ptr<GLDevice>& device, BlendMode::Enum mode,
                                const std::vector<uint32_t>& backdrop, const std::vector<uint32_t>& source) {
    auto cb = GLTest::MakeTexture(device, kSide, kSide);
    auto cs = GLTest::MakeTexture(device, kSide, kSide);
    auto out = GLTest::MakeTexture(device, kSide, kSide);
    GLTest::WriteWords(*cb, backdrop);
    GLTest::WriteWords(*cs, source);
    GLTest::Draw draw;
    // The order of the constants below follows from this key, because the composition's constants
    // come before those of the fragments, in the order listed.
    draw.key = {CompositionKind::Basic, mode, {ShaderFragment::Transform2D, ShaderFragment::BitmapColorPremultiply}};
    // Backdrop coordinates for the composition, then the clip matrix for Transform2D, then source
    // coordinates for the bitmap fragment. The first and last are equal here, but the clip matrix
    // must stay in the middle.
    draw.vertex.AppendMatrix(GLTest::PixelsToTexcoords(kSide, kSide));
    draw.vertex.AppendMatrix(GLTest::PixelsToClip(kSide, kSide));
    draw.vertex.AppendMatrix(GLTest::PixelsToTexcoords(kSide, kSide));
    draw.pixel.AppendSampler(0);
    draw.pixel.AppendSampler(1);
    // Slot i is texture unit i, so the backdrop has to be first to match the sampler units 0 and 1
    // appended above.
    draw.samplers = {cb, cs};
    draw.color = out;
    GLTest::Run(device, draw);
    return GLTest::ReadWords(*out);
}

}  // namespace

TEST(GLBlendPixels, SeparableModesOverAnOpaqueBackdropMeetTheExactFormula) {
    GL_TEST_DEVICE(device);
    device->SetSeparateAlphaBlend(false);
    // Red pairs (x, y), green (y, x), blue (x, 255 - y): every byte pair
    // three times, with the channels told apart.
    std::vector<uint32_t> backdrop(kSide * kSide), source(kSide * kSide);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            backdrop[y * kSide + x] = Word(255, x, y, x);
            source[y * kSide + x] = Word(255, y, x, 255 - y);
        }
    // Relies on the separable modes being consecutive in the enum, since a mode outside
    // Separable's cases would be compared with 0.
    for (int32_t m = BlendMode::Normal; m <= BlendMode::Exclusion; ++m) {
        const auto mode = BlendMode::Enum(m);
        // In steps of one byte value, like `exact` and `got`.
        const double tolerance = mode == BlendMode::SoftLight ? 2.0 : 1.0;
        const auto out = Composite(device, mode, backdrop, source);
        int bad = 0;
        // Stops scanning a mode once five mismatches are reported; a broken mode could otherwise
        // print up to 196608 of them.
        for (size_t i = 0; i < out.size() && bad < 5; ++i) {
            EXPECT_EQ(255u, Channel(out[i], 24));
            for (int shift : {16, 8, 0}) {
                // The opaque alpha means premultiplied and plain values are the same, so the bytes
                // can go into the formula directly.
                const double b = Channel(backdrop[i], shift) / 255.0, s = Channel(source[i], shift) / 255.0;
                const double exact = Separable(mode, b, s) * 255.0;
                const double got = Channel(out[i], shift);
                if (std::abs(got - exact) > tolerance) {
                    ADD_FAILURE() << "mode " << m << " cb " << b * 255 << " cs " << s * 255 << " got " << got
                                  << " exact " << exact;
                    ++bad;
                }
            }
        }
    }
    // The corners of the decisions, exactly: a black backdrop stays black
    // under ColorDodge, a white one white under ColorBurn, whatever the
    // source.
    const auto dodge = Composite(device, BlendMode::ColorDodge, backdrop, source);
    const auto burn = Composite(device, BlendMode::ColorBurn, backdrop, source);
    for (uint32_t y = 0; y < kSide; ++y) {
        // Red is x in the backdrop and y in the source, so column 0 holds a black backdrop against
        // each source value, and column 255 a white one.
        ASSERT_EQ(0u, Channel(dodge[y * kSide + 0], 16)) << y;      // cb 0, cs y
        ASSERT_EQ(255u, Channel(burn[y * kSide + 255], 16)) << y;   // cb 255, cs y
    }
    // One step away from those columns the result flips: backdrop 1 under source 255 goes to full
    // white, and backdrop 254 under source 0 goes to black.
    EXPECT_EQ(255u, Channel(dodge[255 * kSide + 1], 16));  // cb 1, cs 255
    EXPECT_EQ(0u, Channel(burn[0 * kSide + 254], 16));     // cb 254, cs 0
}

TEST(GLBlendPixels, NonSeparableModesOverAnOpaqueBackdropMeetTheExactFormula) {
    GL_TEST_DEVICE(device);
    device->SetSeparateAlphaBlend(false);
    // A fixed seed, and a generator whose sequence the standard defines, so a failing pixel comes
    // back on the next run.
    std::mt19937 random(2024);
    std::vector<uint32_t> backdrop(kSide * kSide), source(kSide * kSide);
    for (size_t i = 0; i < backdrop.size(); ++i) {
        // Forcing alpha to 255 makes any random colour a valid premultiplied one.
        backdrop[i] = random() | 0xFF000000u;
        source[i] = random() | 0xFF000000u;
    }
    auto rgb = [](uint32_t w) { return Rgb{Channel(w, 16) / 255.0, Channel(w, 8) / 255.0, Channel(w, 0) / 255.0}; };
    for (int32_t m = BlendMode::Hue; m <= BlendMode::Luminosity; ++m) {
        const auto out = Composite(device, BlendMode::Enum(m), backdrop, source);
        int bad = 0;
        for (size_t i = 0; i < out.size() && bad < 5; ++i) {
            const Rgb exact = NonSeparable(BlendMode::Enum(m), rgb(backdrop[i]), rgb(source[i]));
            const Rgb got = rgb(out[i]);
            // The worst of the three channels in byte steps, so a pixel is reported once however
            // many channels are off.
            const double error = std::max({std::abs(got.r - exact.r), std::abs(got.g - exact.g),
                                           std::abs(got.b - exact.b)}) * 255.0;
            if (error > 1.0) {
                ADD_FAILURE() << "mode " << m << " backdrop " << std::hex << backdrop[i] << " source " << source[i]
                              << " got " << out[i] << std::dec << " error " << error;
                ++bad;
            }
        }
    }
}

// With backdrop alpha 0 the blend function has no weight, so the mode must not matter. Checked for
// a plain target and for an isolated layer.
TEST(GLBlendPixels, OverATransparentBackdropEveryModeGivesTheSource) {
    GL_TEST_DEVICE(device);
    device->SetSeparateAlphaBlend(false);
    // (204, 51, 102) at alpha 204, premultiplied as the vertex colours are.
    const uint32_t premultiplied = 204u | 51u << 8 | 102u << 16 | 204u << 24;
    // The same premultiplied colour in the other byte order: vertex colours have red in the low
    // byte, texture words have blue there.
    const uint32_t expected = Word(204, 204, 51, 102);
    auto cb = GLTest::MakeTexture(device, 4, 4);
    cb->ColorFill(nullptr, Color(0, 0, 0, 0));
    auto cg = GLTest::MakeTexture(device, 4, 4);
    auto fg = GLTest::MakeTexture(device, 4, 4);
    for (int32_t m = 0; m < 16; ++m) {
        const auto mode = BlendMode::Enum(m);
        auto out = GLTest::MakeTexture(device, 4, 4);
        GLTest::Draw basic;
        // No colour fragment is listed, so the source is the vertex colour alone.
        basic.key = {CompositionKind::Basic, mode, {ShaderFragment::Transform2D}};
        basic.vertex.AppendMatrix(GLTest::PixelsToTexcoords(4, 4));
        basic.vertex.AppendMatrix(GLTest::PixelsToClip(4, 4));
        basic.pixel.AppendSampler(0);
        basic.samplers = {cb};
        basic.color = out;
        basic.vertexColor = premultiplied;
        GLTest::Run(device, basic);
        // The first fill of an isolated layer: empty group colour and shape.
        cg->ColorFill(nullptr, Color(0, 0, 0, 0));
        fg->ColorFill(nullptr, Color(0, 0, 0, 0));
        auto layer = GLTest::MakeTexture(device, 4, 4);
        auto shape = GLTest::MakeTexture(device, 4, 4);
        GLTest::Draw isolated;
        isolated.key = {CompositionKind::IsolatedLayer, mode, {ShaderFragment::Transform2D}};
        isolated.vertex.AppendMatrix(GLTest::PixelsToTexcoords(4, 4));
        isolated.vertex.AppendMatrix(GLTest::PixelsToClip(4, 4));
        isolated.pixel.AppendSampler(0);
        isolated.pixel.AppendSampler(1);
        isolated.samplers = {cg, fg};
        // Drawn into fresh textures rather than into cg and fg, because GL leaves the result
        // undefined when a pass samples the texture it renders to.
        isolated.color = layer;
        isolated.shape = shape;
        isolated.vertexColor = premultiplied;
        GLTest::Run(device, isolated);
        const auto basicOut = GLTest::ReadWords(*out);
        const auto layerOut = GLTest::ReadWords(*layer);
        const auto shapeOut = GLTest::ReadWords(*shape);
        for (size_t i = 0; i < basicOut.size(); ++i)
            for (int shift : {24, 16, 8, 0}) {
                // An assertion, so the first mismatch ends the whole test, later modes included.
                ASSERT_NEAR(double(Channel(expected, shift)), double(Channel(basicOut[i], shift)), 1.0)
                    << "mode " << m << std::hex << " got " << basicOut[i];
                ASSERT_NEAR(double(Channel(expected, shift)), double(Channel(layerOut[i], shift)), 1.0)
                    << "mode " << m << std::hex << " got " << layerOut[i];
            }
        // The layer's shape: full coverage, alpha of the source.
        EXPECT_EQ(Word(204, 255, 255, 255), shapeOut[0]) << std::hex << shapeOut[0];
    }
}

TEST(GLBlendPixels, ASourceOfAlphaZeroLeavesBackdropAndGroupAsTheyWere) {
    GL_TEST_DEVICE(device);
    device->SetSeparateAlphaBlend(false);
    // An opaque, a half transparent, an empty and a mostly opaque pixel. No colour channel exceeds
    // its alpha, as premultiplied words require.
    const std::vector<uint32_t> backdrop = {0xFF102030u, 0x80402000u, 0x00000000u, 0xCC336699u};
    // Colour channels hold coverage and alpha the group's alpha, so 0x40FFFFFF is a fully covered
    // pixel of alpha 64.
    const std::vector<uint32_t> shapeWords = {0xFFFFFFFFu, 0x80808080u, 0x00000000u, 0x40FFFFFFu};
    auto cb = GLTest::MakeTexture(device, 2, 2);
    GLTest::WriteWords(*cb, backdrop);
    auto fg = GLTest::MakeTexture(device, 2, 2);
    GLTest::WriteWords(*fg, shapeWords);
    for (int32_t m = 0; m < 16; ++m) {
        auto out = GLTest::MakeTexture(device, 2, 2);
        GLTest::Draw basic;
        basic.key = {CompositionKind::Basic, BlendMode::Enum(m), {ShaderFragment::Transform2D}};
        basic.vertex.AppendMatrix(GLTest::PixelsToTexcoords(2, 2));
        basic.vertex.AppendMatrix(GLTest::PixelsToClip(2, 2));
        basic.pixel.AppendSampler(0);
        basic.samplers = {cb};
        basic.color = out;
        basic.vertexColor = 0;
        GLTest::Run(device, basic);
        // Compared without tolerance: a source that adds nothing may not even cause a rounding
        // step.
        EXPECT_EQ(backdrop, GLTest::ReadWords(*out)) << m;

        auto color = GLTest::MakeTexture(device, 2, 2);
        auto shape = GLTest::MakeTexture(device, 2, 2);
        GLTest::Draw layer;
        layer.key = {CompositionKind::Layer, BlendMode::Enum(m), {ShaderFragment::Transform2D}};
        // A non-isolated layer samples a backdrop too, so two coordinate matrices come before the
        // clip matrix, where IsolatedLayer has one.
        layer.vertex.AppendMatrix(GLTest::PixelsToTexcoords(2, 2));
        layer.vertex.AppendMatrix(GLTest::PixelsToTexcoords(2, 2));
        layer.vertex.AppendMatrix(GLTest::PixelsToClip(2, 2));
        layer.pixel.AppendSampler(0);
        layer.pixel.AppendSampler(1);
        layer.pixel.AppendSampler(2);
        // One texture fills the first two units, so the expected colour is the same words for
        // both; the third unit is the group's shape.
        layer.samplers = {cb, cb, fg};
        layer.color = color;
        layer.shape = shape;
        layer.vertexColor = 0;
        GLTest::Run(device, layer);
        EXPECT_EQ(backdrop, GLTest::ReadWords(*color)) << m;
        EXPECT_EQ(shapeWords, GLTest::ReadWords(*shape)) << m;
    }
}

TEST(GLBlendPixels, OneByteTexturesReadAsAlphaAndAsLuminosity) {
    GL_TEST_DEVICE(device);
    device->SetSeparateAlphaBlend(false);
    // Both ends of the range, their neighbours and the values around the middle, where a wrong
    // scale or rounding shows.
    const std::vector<uint8_t> levels = {0, 1, 64, 127, 128, 200, 254, 255};
    struct Row {
        PixelFormat::Enum format;
        ShaderFragment::Enum fragment;
    } rows[] = {{PixelFormat::A8, ShaderFragment::BitmapOpacityAlpha},
                {PixelFormat::L8, ShaderFragment::BitmapOpacityLuminosity}};
    for (const Row& r : rows) {
        auto mask = GLTest::MakeTexture(device, 8, 1, r.format);
        GLTest::WriteBytes(*mask, levels);
        auto out = GLTest::MakeTexture(device, 8, 1);
        GLTest::Draw draw;
        // BasicFast samples no backdrop, so its only sampler is the mask and the clip matrix comes
        // first, unlike in the Basic passes.
        draw.key = {CompositionKind::BasicFast, BlendMode::Normal, {ShaderFragment::Transform2D, r.fragment}};
        draw.vertex.AppendMatrix(GLTest::PixelsToClip(8, 1));
        draw.vertex.AppendMatrix(GLTest::PixelsToTexcoords(8, 1));
        draw.pixel.AppendSampler(0);
        draw.samplers = {mask};
        draw.color = out;
        GLTest::Run(device, draw);
        const auto words = GLTest::ReadWords(*out);
        // The vertex colour is left at its default, and the check counts on opaque white: a mask
        // level of 200 then gives 200 in all four premultiplied channels.
        for (size_t i = 0; i < levels.size(); ++i)
            for (int shift : {24, 16, 8, 0})
                EXPECT_NEAR(double(levels[i]), double(Channel(words[i], shift)), 1.0)
                    << r.format << " " << i << std::hex << " " << words[i];
    }
}
