/*
 * Checks SwBlend's byte functions against the same blend formulas written out in doubles.
 * Separable modes run over every pair of backdrop and source bytes, the four non-separable ones
 * over 65536 pseudo-random colours each, and results may differ from the exact value by a unit or
 * two. Hand-worked edge values, the choice of function by mode and the colour helpers have tests
 * of their own. In the formulas b is the backdrop and s the source; byte triples run blue, green,
 * red.
 */
#include <Graphics/SwBlend.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using Graphics::BlendMode;
using Graphics::SwBlend;

namespace {

// ISO 32000-1, 11.3.5, on reals in 0..1.
double Screen(double b, double s) { return b + s - b * s; }
// The source picks the branch. Both give b at s = 0.5, so there is no jump: 2 * 0.5 * b on one
// side, Screen(b, 0) on the other.
double HardLight(double b, double s) { return s <= 0.5 ? 2 * s * b : Screen(b, 2 * s - 1); }
// The curve that soft light lightens towards. The polynomial and the square root meet at x = 0.25,
// where both give 0.5.
double SoftD(double x) { return x <= 0.25 ? ((16 * x - 12) * x + 4) * x : std::sqrt(x); }

double Separable(BlendMode::Enum mode, double b, double s) {
    switch (mode) {
    case BlendMode::Multiply: return b * s;
    case BlendMode::Screen: return Screen(b, s);
    // Overlay is hard light with the arguments exchanged, so here the backdrop picks the branch.
    case BlendMode::Overlay: return HardLight(s, b);
    case BlendMode::Darken: return std::min(b, s);
    case BlendMode::Lighten: return std::max(b, s);
    // The test for b == 0 comes first: a black backdrop stays black even at s = 1, where the
    // division would be 0 / 0.
    case BlendMode::ColorDodge: return b == 0 ? 0.0 : s < 1 ? std::min(1.0, b / (1 - s)) : 1.0;
    // The mirror of the dodge: a white backdrop stays white even at s = 0, and any darker one goes
    // to 0 there.
    case BlendMode::ColorBurn: return b == 1 ? 1.0 : s > 0 ? 1 - std::min(1.0, (1 - b) / s) : 0.0;
    case BlendMode::HardLight: return HardLight(b, s);
    case BlendMode::SoftLight: return s <= 0.5 ? b - (1 - 2 * s) * b * (1 - b) : b + (2 * s - 1) * (SoftD(b) - b);
    case BlendMode::Difference: return std::abs(b - s);
    case BlendMode::Exclusion: return b + s - 2 * b * s;
    default: return s;
    }
}

struct Rgb {
    double r, g, b;
};
double Lum(Rgb c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
// Brings channels back into 0..1 by scaling their distances from the luminosity l by one factor,
// which leaves l unchanged. For (1.2, 0.5, 0.5), l is 0.71 and the factor 0.29 / 0.49, giving
// about (1, 0.586, 0.586).
Rgb ClipColor(Rgb c) {
    const double l = Lum(c), n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
    auto lo = [&](double v) { return l + (v - l) * l / (l - n); };
    auto hi = [&](double v) { return l + (v - l) * (1 - l) / (x - l); };
    if (n < 0)
        c = {lo(c.r), lo(c.g), lo(c.b)};
    if (x > 1)
        c = {hi(c.r), hi(c.g), hi(c.b)};
    return c;
}
// The weights in Lum add up to 1, so adding d to each channel raises the luminosity by exactly d;
// ClipColor then repairs channels pushed out of range.
Rgb SetLum(Rgb c, double l) {
    const double d = l - Lum(c);
    return ClipColor({c.r + d, c.g + d, c.b + d});
}
double Sat(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
// Sorts pointers to the channels, not their values, so each result lands in the channel it belongs
// to. With s = 0.3, (0.2, 0.8, 0.5) becomes (0, 0.3, 0.15): the smallest goes to 0, the largest to
// s, the middle one keeps its relative place.
Rgb SetSat(Rgb c, double s) {
    double* v[3] = {&c.r, &c.g, &c.b};
    std::sort(v, v + 3, [](double* a, double* b) { return *a < *b; });
    // A grey has no spread to scale; it turns black instead of dividing by zero.
    if (*v[2] > *v[0]) {
        *v[1] = (*v[1] - *v[0]) * s / (*v[2] - *v[0]);
        *v[2] = s;
    } else {
        *v[1] = *v[2] = 0;
    }
    *v[0] = 0;
    return c;
}

Rgb NonSeparable(BlendMode::Enum mode, Rgb b, Rgb s) {
    switch (mode) {
    // SetLum is applied last because SetSat alters the luminosity as well.
    case BlendMode::Hue: return SetLum(SetSat(s, Sat(b)), Lum(b));
    case BlendMode::Saturation: return SetLum(SetSat(b, Sat(s)), Lum(b));
    case BlendMode::Color: return SetLum(s, Lum(b));
    default: return SetLum(b, Lum(s));
    }
}

// Bytes blue, green, red.
Rgb ToRgb(const uint8_t* c) { return {c[2] / 255.0, c[1] / 255.0, c[0] / 255.0}; }

}  // namespace

TEST(SwBlend, SeparableModesStayWithinOneUnitOfTheExactFormulaForEveryBytePair) {
    const BlendMode::Enum modes[] = {BlendMode::Multiply,  BlendMode::Screen,    BlendMode::Overlay,
                                     BlendMode::Darken,    BlendMode::Lighten,   BlendMode::ColorBurn,
                                     BlendMode::ColorDodge, BlendMode::HardLight, BlendMode::SoftLight,
                                     BlendMode::Difference, BlendMode::Exclusion};
    for (BlendMode::Enum mode : modes) {
        const SwBlend::Func f = SwBlend::GetBlendFunc(mode);
        const double tolerance = mode == BlendMode::SoftLight ? 2.0 : 1.0;
        for (int b = 0; b < 256; ++b)
            for (int s = 0; s < 256; ++s) {
                // Different values per channel: no channel may see another's input.
                const uint8_t cb[3] = {uint8_t(b), uint8_t(255 - b), uint8_t(b)};
                const uint8_t cs[3] = {uint8_t(s), uint8_t(255 - s), uint8_t(s)};
                uint8_t out[4] = {0, 0, 0, 0xAB};
                f(cb, cs, out);
                for (int i = 0; i < 3; ++i) {
                    const double exact = 255.0 * Separable(mode, cb[i] / 255.0, cs[i] / 255.0);
                    ASSERT_LE(std::abs(out[i] - exact), tolerance)
                        << "mode " << mode << " b " << int(cb[i]) << " s " << int(cs[i]) << " got " << int(out[i]);
                }
                ASSERT_EQ(0xAB, out[3]) << "byte 3 is not the blend function's";
            }
    }
}

TEST(SwBlend, NonSeparableModesStayWithinOneUnitOfTheExactFormulaOnRandomColours) {
    // The fixed seed makes a failing colour come back on the next run with the same library.
    std::mt19937 random(31);
    std::uniform_int_distribution<int> byte(0, 255);
    for (BlendMode::Enum mode : {BlendMode::Hue, BlendMode::Saturation, BlendMode::Color, BlendMode::Luminosity}) {
        const SwBlend::Func f = SwBlend::GetBlendFunc(mode);
        for (int n = 0; n < 65536; ++n) {
            uint8_t cb[3], cs[3];
            for (int i = 0; i < 3; ++i) {
                cb[i] = uint8_t(byte(random));
                cs[i] = uint8_t(byte(random));
            }
            // Grey and saturated corners too.
            if (n % 16 == 0)
                cs[1] = cs[2] = cs[0];
            // Blue 0 and red 255 give the backdrop full saturation, whatever green is.
            if (n % 16 == 1)
                cb[0] = 0, cb[2] = 255;
            uint8_t out[4] = {0, 0, 0, 0xAB};
            f(cb, cs, out);
            const Rgb exact = NonSeparable(mode, ToRgb(cb), ToRgb(cs));
            // Turned round from red first to the bytes' order of blue first.
            const double e[3] = {exact.b * 255, exact.g * 255, exact.r * 255};
            for (int i = 0; i < 3; ++i)
                // Float rounding may move a truncation across an integer.
                ASSERT_LE(std::abs(out[i] - std::clamp(e[i], 0.0, 255.0)), 1.001)
                    << "mode " << mode << " channel " << i << " b (" << int(cb[2]) << "," << int(cb[1]) << ","
                    << int(cb[0]) << ") s (" << int(cs[2]) << "," << int(cs[1]) << "," << int(cs[0]) << ")";
            ASSERT_EQ(0xAB, out[3]);
        }
    }
}

TEST(SwBlend, EdgeValues) {
    struct Case {
        BlendMode::Enum mode;
        uint8_t b, s, expected;
    };
    // Products are cut to whole units before they are added or subtracted. Screen of 128 and 128
    // is 256 - 64 = 192, since 16384 / 255 is 64.25. Overlay changes branch between backdrops 127
    // and 128: the second screens 128 with 2 * 128 - 255 = 1, giving 129 - 0.
    const Case cases[] = {
        {BlendMode::Multiply, 255, 128, 128},  {BlendMode::Multiply, 128, 128, 64},
        {BlendMode::Screen, 128, 128, 192},    {BlendMode::Overlay, 127, 200, 199},  // 2·127·200/255
        {BlendMode::Overlay, 128, 128, 129},   {BlendMode::ColorDodge, 0, 255, 0},
        {BlendMode::ColorDodge, 0, 254, 0},    {BlendMode::ColorDodge, 200, 100, 255},
        {BlendMode::ColorBurn, 255, 0, 255},   {BlendMode::ColorBurn, 255, 1, 255},
        {BlendMode::ColorDodge, 1, 255, 255},  {BlendMode::ColorBurn, 254, 0, 0},
        {BlendMode::ColorBurn, 100, 50, 0},    {BlendMode::HardLight, 200, 127, 199},
        {BlendMode::SoftLight, 64, 255, 127},  {BlendMode::SoftLight, 63, 255, 126},
        {BlendMode::SoftLight, 100, 0, 40},    // 100 − trunc(255·100·155/65025)
        {BlendMode::Difference, 10, 250, 240}, {BlendMode::Exclusion, 255, 255, 0},
    };
    for (const Case& c : cases) {
        const uint8_t cb[3] = {c.b, c.b, c.b}, cs[3] = {c.s, c.s, c.s};
        uint8_t out[4] = {};
        SwBlend::GetBlendFunc(c.mode)(cb, cs, out);
        EXPECT_EQ(c.expected, out[0]) << "mode " << c.mode << " b " << int(c.b) << " s " << int(c.s);
    }
    // 63 / 255 is about 0.247 and 64 / 255 about 0.251, so these two inputs lie on either side of
    // the 0.25 limit.
    EXPECT_EQ(126u, SwBlend::D(63));  // polynomial branch
    EXPECT_EQ(127u, SwBlend::D(64));  // square-root branch
    EXPECT_EQ(255u, SwBlend::D(255));
}

TEST(SwBlend, ModesOutsideTheTableSelectNormal) {
    // Negative values matter as much as large ones: used as an index, -1 would read before the
    // table.
    for (int mode : {16, 255, -1, 1 << 30})
        EXPECT_EQ(&SwBlend::Normal, SwBlend::GetBlendFunc(static_cast<BlendMode::Enum>(mode))) << mode;
    // ColorBurn before ColorDodge.
    EXPECT_EQ(&SwBlend::ColorBurn, SwBlend::GetBlendFunc(BlendMode::ColorBurn));
    // The bare number pins the order of the two modes, so exchanging their enumerators would fail
    // here.
    EXPECT_EQ(&SwBlend::ColorDodge, SwBlend::GetBlendFunc(static_cast<BlendMode::Enum>(7)));
    EXPECT_EQ(&SwBlend::ColorBlend, SwBlend::GetBlendFunc(BlendMode::Color));
    SwBlend blend(BlendMode::Screen);
    EXPECT_EQ(&SwBlend::Screen, blend.GetFunc());
    blend.SetMode(static_cast<BlendMode::Enum>(99));
    EXPECT_EQ(&SwBlend::Normal, blend.GetFunc());
}

TEST(SwBlend, ColourHelpers) {
    Graphics::Color c;
    const uint8_t grey[3] = {90, 90, 90};
    SwBlend::SetSat(grey, 0.5f, c);
    EXPECT_EQ(0.0f, c.r);
    EXPECT_EQ(0.0f, c.g);
    EXPECT_EQ(0.0f, c.b);

    const uint8_t bytes[3] = {10, 200, 60};  // blue, green, red
    SwBlend::SetSat(bytes, 0.5f, c);
    EXPECT_FLOAT_EQ(0.5f, c.g);
    // Red is the middle channel: (60 - 10) * 0.5 / (200 - 10), about 0.132.
    EXPECT_FLOAT_EQ((60.f / 255 - 10.f / 255) * 0.5f / (200.f / 255 - 10.f / 255), c.r);
    EXPECT_EQ(0.0f, c.b);
    EXPECT_FLOAT_EQ(190.0f / 255.0f, SwBlend::Sat(bytes));

    // Out-of-range and NaN components are written as 0 or 255.
    uint8_t out[3] = {1, 1, 1};
    // Converting a NaN or an out-of-range float to a byte is undefined in C++, so the helper has
    // to settle these values before the cast. Red is the negative one here, green the one above 1,
    // blue the NaN.
    SwBlend::ColorToRGBColor(Graphics::Color(-0.2f, 1.3f, NAN, 1), out);
    EXPECT_EQ(0, out[2]);
    EXPECT_EQ(255, out[1]);
    EXPECT_EQ(0, out[0]);

    // SetLum clips into range: a bright colour pushed to luminosity 1 is white.
    SwBlend::SetLum(Graphics::Color(1.0f, 0.2f, 0.9f, 1), 1.0f, out);
    EXPECT_EQ(255, out[0]);
    EXPECT_EQ(255, out[1]);
    EXPECT_EQ(255, out[2]);
    // Each luminosity weight is positive, so within 0..1 only black has luminosity 0.
    SwBlend::SetLum(Graphics::Color(0.0f, 0.8f, 0.1f, 1), 0.0f, out);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(0, out[1]);
    EXPECT_EQ(0, out[2]);
}
