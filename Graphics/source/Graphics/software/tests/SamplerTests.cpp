#include "tests/TestSupport.h"

#include <Graphics/BitmapBrush.h>
#include <Graphics/SwBitmapColorSource.h>
#include <Graphics/SwBitmapSampler.h>
#include <Graphics/SwTypes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace Graphics;

namespace {

// Pixels in memory of exactly the size the rows need, no padding and no
// byte after the last row, so that any read past a row's end is seen.
class TightBitmap : public BitmapBase {
public:
    TightBitmap(int w, int h, PixelFormat::Enum f, std::vector<uint8_t> pixels, int stride)
        : BitmapBase(Size<int>(w, h), f, 96, 96), m_pixels(std::move(pixels)), m_stride(stride) {}
    std::shared_ptr<Palette> GetPalette() const override { return m_palette; }
    void SetPalette(std::shared_ptr<Palette> p) override { m_palette = std::move(p); }
    LockedData Lock(const Rect<int>*, LockMode::Enum mode) const override {
        ++locks;
        lastMode = mode;
        LockedData d;
        d.data = m_pixels.empty() ? nullptr : const_cast<uint8_t*>(m_pixels.data());
        d.stride = m_stride;
        d.rowBytes = m_stride;
        return d;
    }
    void Unlock() const override { ++unlocks; }

    mutable int locks = 0, unlocks = 0;
    mutable LockMode::Enum lastMode = LockMode::None;

private:
    std::vector<uint8_t> m_pixels;
    int m_stride;
    std::shared_ptr<Palette> m_palette;
};

std::shared_ptr<TightBitmap> Words(int w, int h, PixelFormat::Enum f, const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return std::make_shared<TightBitmap>(w, h, f, std::move(bytes), w * 4);
}

std::shared_ptr<TightBitmap> Bytes(int w, int h, PixelFormat::Enum f, std::vector<uint8_t> bytes, int stride) {
    return std::make_shared<TightBitmap>(w, h, f, std::move(bytes), stride);
}

// The sampler's result at one bitmap-space point.
uint32_t At(const std::shared_ptr<BitmapSource>& bitmap, float u, float v,
            InterpolationMode::Enum mode = InterpolationMode::Nearest, float opacity = 1.0f,
            ExtendMode::Enum extend = ExtendMode::Clamp) {
    SwBitmapSampler sampler(bitmap, extend, extend, mode, opacity, Matrix::Translation(u, v));
    uint32_t out = 0xDEADBEEFu;
    sampler.FillSpan(0, 1, 0, reinterpret_cast<uint8_t*>(&out));
    return out;
}

}  // namespace

TEST(SwExtend, FoldFunctions) {
    struct Case {
        int (*f)(int, int);
        int n, v, expected;
    };
    const Case cases[] = {
        {&SwExtend::Clamp, 4, -7, 0},  {&SwExtend::Clamp, 4, 0, 0},   {&SwExtend::Clamp, 4, 3, 3},
        {&SwExtend::Clamp, 4, 4, 3},   {&SwExtend::Wrap, 4, -1, 3},   {&SwExtend::Wrap, 4, 5, 1},
        {&SwExtend::Wrap, 4, -4, 0},   {&SwExtend::Wrap, 4, -5, 3},   {&SwExtend::Mirror, 4, -1, 0},
        {&SwExtend::Mirror, 4, -4, 3}, {&SwExtend::Mirror, 4, -5, 3}, {&SwExtend::Mirror, 4, -9, 0},
        {&SwExtend::Mirror, 4, 4, 3},  {&SwExtend::Mirror, 4, 5, 2},  {&SwExtend::Mirror, 4, 8, 0},
        {&SwExtend::Mirror, 1, -3, 0}, {&SwExtend::Wrap, 1, 7, 0},
        {&SwExtend::Mirror, 4, INT_MIN, 0}, {&SwExtend::Wrap, 4, INT_MIN, 0}, {&SwExtend::Clamp, 4, INT_MAX, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.f(c.n, c.v)) << c.n << " " << c.v;
    EXPECT_EQ(&SwExtend::Clamp, SwExtend::SelectExtendProc(ExtendMode::Clamp));
    EXPECT_EQ(&SwExtend::Wrap, SwExtend::SelectExtendProc(ExtendMode::Wrap));
    EXPECT_EQ(&SwExtend::Mirror, SwExtend::SelectExtendProc(ExtendMode::Mirror));
    EXPECT_EQ(&SwExtend::Clamp, SwExtend::SelectExtendProc(static_cast<ExtendMode::Enum>(7)));
}

TEST(SwBitmapSampler, FormatConversions) {
    auto palette = std::make_shared<Palette>();
    palette->colors = {0xFF0000FFu, 0x80FF0000u};
    auto p1 = Bytes(8, 1, PixelFormat::P1, {0x80}, 1);
    p1->SetPalette(palette);
    struct Case {
        const char* what;
        std::shared_ptr<BitmapSource> bitmap;
        float u, opacity;
        uint32_t expected;
    };
    const Case cases[] = {
        {"ARGB8 premultiplied", Words(1, 1, PixelFormat::ARGB8, {0x80FF0000u}), 0, 1, 0x80800000u},
        {"ARGB8p at half opacity", Words(1, 1, PixelFormat::ARGB8p, {0xFFFFFFFFu}), 0, 0.5f, 0x7F7F7F7Fu},
        {"XRGB8 ignores its top byte", Words(1, 1, PixelFormat::XRGB8, {0x12345678u}), 0, 1, 0xFF345678u},
        {"RGB8", Bytes(1, 1, PixelFormat::RGB8, {0x10, 0x20, 0x30}, 3), 0, 1, 0xFF302010u},
        {"L8", Bytes(1, 1, PixelFormat::L8, {200}, 1), 0, 1, 0xFFC8C8C8u},
        {"L8 at half opacity", Bytes(1, 1, PixelFormat::L8, {200}, 1), 0, 0.5f, 0x7F646464u},
        {"A8", Bytes(1, 1, PixelFormat::A8, {255}, 1), 0, 1, 0xFFFFFFFFu},
        {"A8 half", Bytes(1, 1, PixelFormat::A8, {128}, 1), 0, 0.5f, 0x40404040u},
        {"A1 bit 0", Bytes(8, 1, PixelFormat::A1, {0x7F}, 1), 0, 1, 0u},
        {"A1 bit 1", Bytes(8, 1, PixelFormat::A1, {0x7F}, 1), 1, 1, 0xFFFFFFFFu},
        {"L1 bit 0", Bytes(8, 1, PixelFormat::L1, {0x7F}, 1), 0, 1, 0xFF000000u},
        {"P1 index 1 at x 0", p1, 0, 1, 0x80800000u},
        {"P1 index 0 at x 7", p1, 7, 1, 0xFF0000FFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, At(c.bitmap, c.u, 0, InterpolationMode::Nearest, c.opacity))
            << c.what << std::hex << " " << At(c.bitmap, c.u, 0, InterpolationMode::Nearest, c.opacity);
        // On a pixel centre bilinear sampling reads that pixel alone.
        EXPECT_EQ(c.expected, At(c.bitmap, c.u, 0, InterpolationMode::Linear, c.opacity)) << c.what;
    }
    for (int x = 1; x < 7; ++x)
        EXPECT_EQ(0xFF0000FFu, At(p1, float(x), 0)) << x;
}

TEST(SwBitmapSampler, FloorAndTheExtendModes) {
    // Columns red 0x10, 0x20, 0x30, 0x40.
    auto row = Words(4, 1, PixelFormat::ARGB8p, {0xFF100000u, 0xFF200000u, 0xFF300000u, 0xFF400000u});
    auto red = [&](float u, InterpolationMode::Enum mode, ExtendMode::Enum extend) {
        return int((At(row, u, 0, mode, 1, extend) >> 16) & 0xFF);
    };
    const auto N = InterpolationMode::Nearest, L = InterpolationMode::Linear;
    struct Case {
        float u;
        InterpolationMode::Enum mode;
        ExtendMode::Enum extend;
        int red;
    };
    const Case cases[] = {
        // Nearest: floor(u + 0.5). u = -1 reads column -1 before extending.
        {-1.0f, N, ExtendMode::Wrap, 0x40},   {-1.0f, N, ExtendMode::Clamp, 0x10}, {-1.0f, N, ExtendMode::Mirror, 0x10},
        {-0.6f, N, ExtendMode::Wrap, 0x40},   {-0.4f, N, ExtendMode::Wrap, 0x10},  {0.49f, N, ExtendMode::Clamp, 0x10},
        {3.5f, N, ExtendMode::Clamp, 0x40},   {77.0f, N, ExtendMode::Clamp, 0x40}, {-5.0f, N, ExtendMode::Mirror, 0x40},
        {4.0f, N, ExtendMode::Mirror, 0x40},  {5.0f, N, ExtendMode::Mirror, 0x30}, {4.0f, N, ExtendMode::Wrap, 0x10},
        // Bilinear: floor(u), fraction u - floor(u).
        {-1.0f, L, ExtendMode::Wrap, 0x40},   {-1.0f, L, ExtendMode::Clamp, 0x10}, {-1.0f, L, ExtendMode::Mirror, 0x10},
        {-0.5f, L, ExtendMode::Wrap, 0x28},   // between the last column and the first
        {-0.5f, L, ExtendMode::Mirror, 0x10}, {0.5f, L, ExtendMode::Clamp, 0x18},
        {3.5f, L, ExtendMode::Wrap, 0x28},    {3.5f, L, ExtendMode::Clamp, 0x40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.red, red(c.u, c.mode, c.extend)) << c.u << " mode " << c.mode << " extend " << c.extend;
    // Extend mode 7 clamps, interpolation mode 5 is nearest.
    EXPECT_EQ(0x10, red(-3.0f, static_cast<InterpolationMode::Enum>(5), static_cast<ExtendMode::Enum>(7)));
    EXPECT_EQ(0x10, red(0.4f, static_cast<InterpolationMode::Enum>(5), ExtendMode::Clamp));
    // High quality samples bilinearly for now.
    EXPECT_EQ(0x18, red(0.5f, InterpolationMode::HighQuality, ExtendMode::Clamp));

    // Red 0 and 255 half way: weight 128, (0 · 129) >> 8 + (255 · 128) >> 8.
    auto two = Words(2, 1, PixelFormat::ARGB8p, {0xFF000000u, 0xFFFF0000u});
    EXPECT_EQ(0xFF7F0000u, At(two, 0.5f, 0, L));
}

TEST(SwBitmapSampler, StepsAlongTheSpanAndLocksForReading) {
    auto row = Words(4, 2, PixelFormat::ARGB8p,
                     {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u, 0xFF000005u, 0xFF000006u, 0xFF000007u,
                      0xFF000008u});
    {
        SwBitmapSampler sampler(row, ExtendMode::Wrap, ExtendMode::Clamp, InterpolationMode::Nearest, 1,
                                Matrix::Translation(-2, 0));
        EXPECT_EQ(1, row->locks);
        EXPECT_EQ(LockMode::Read, row->lastMode);
        std::vector<uint32_t> out(6);
        sampler.FillSpan(0, 6, 1, reinterpret_cast<uint8_t*>(out.data()));
        EXPECT_EQ((std::vector<uint32_t>{0xFF000007u, 0xFF000008u, 0xFF000005u, 0xFF000006u, 0xFF000007u,
                                         0xFF000008u}),
                  out);
        EXPECT_EQ(0, row->unlocks);
    }
    EXPECT_EQ(1, row->unlocks);
}

TEST(SwBitmapSampler, BadInputSamplesDefinedValues) {
    // Formats outside 1 to 10.
    for (int format : {0, 11}) {
        auto bogus = Words(1, 1, static_cast<PixelFormat::Enum>(format), {0xFFFFFFFFu});
        GraphicsTest::ExpectLibraryError(
            [&] { SwBitmapSampler(bogus, ExtendMode::Clamp, ExtendMode::Clamp, InterpolationMode::Nearest, 1, Matrix()); },
            "Not implemented", "SelectSampleProc");
        EXPECT_EQ(bogus->locks, bogus->unlocks);
    }
    // Empty bitmaps are transparent.
    for (auto size : {Size<int>(0, 0), Size<int>(0, 5), Size<int>(5, 0)}) {
        auto empty = std::make_shared<TightBitmap>(size.width, size.height, PixelFormat::ARGB8p,
                                                   std::vector<uint8_t>{}, 0);
        for (auto mode : {InterpolationMode::Nearest, InterpolationMode::Linear})
            EXPECT_EQ(0u, At(empty, 0.7f, 3.2f, mode, 1, ExtendMode::Wrap));
    }
    // One pixel wide, any extend mode.
    auto column = Words(1, 3, PixelFormat::ARGB8p, {0xFF000001u, 0xFF000002u, 0xFF000003u});
    for (auto extend : {ExtendMode::Clamp, ExtendMode::Wrap, ExtendMode::Mirror})
        for (auto mode : {InterpolationMode::Nearest, InterpolationMode::Linear})
            EXPECT_EQ(0xFF000002u, At(column, -7.0f, 1, mode, 1, extend));
    // RGB8 rows that end where the memory ends: three bytes per pixel read.
    auto rgb = Bytes(3, 2, PixelFormat::RGB8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 9);
    EXPECT_EQ(0xFF121110u, At(rgb, 2, 1));
    EXPECT_EQ(0xFFu, At(rgb, 2.9f, 1.9f, InterpolationMode::Linear) >> 24);
    // Short and missing palettes read transparent black.
    auto p8 = Bytes(3, 1, PixelFormat::P8, {0, 1, 200}, 3);
    EXPECT_EQ(0u, At(p8, 0, 0));
    p8->SetPalette(std::make_shared<Palette>());
    EXPECT_EQ(0u, At(p8, 2, 0));
    p8->SetPalette(std::make_shared<Palette>(std::vector<uint32_t>{0xFF00FF00u, 0xFFFF0000u}.data(), 2));
    EXPECT_EQ(0xFFFF0000u, At(p8, 1, 0));
    EXPECT_EQ(0u, At(p8, 2, 0));
    // Straight entries interpolated, then premultiplied.
    EXPECT_EQ(0x80400000u, At(p8, 1.5f, 0, InterpolationMode::Linear));
    auto p1 = Bytes(8, 1, PixelFormat::P1, {0x0F}, 1);
    EXPECT_EQ(0u, At(p1, 6, 0));
    // Huge, infinite and NaN matrices give defined words and no read outside.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const Matrix matrices[] = {Matrix(1e30f, 0, 0, 1e30f, 0, 0), Matrix(3e38f, 3e38f, 3e38f, 3e38f, 3e38f, -3e38f),
                               Matrix(inf, 0, 0, 1, 0, 0),        Matrix(1, 0, 0, 1, nan, 0),
                               Matrix(1, 0, 0, 1, -2.2e9f, 2.2e9f)};
    for (const Matrix& m : matrices)
        for (auto extend : {ExtendMode::Clamp, ExtendMode::Wrap, ExtendMode::Mirror})
            for (auto mode : {InterpolationMode::Nearest, InterpolationMode::Linear}) {
                SwBitmapSampler sampler(column, extend, extend, mode, 1, m);
                std::vector<uint32_t> out(5, 0xDEADBEEFu);
                sampler.FillSpan(-2, 3, 1, reinterpret_cast<uint8_t*>(out.data()));
                for (uint32_t w : out)
                    EXPECT_TRUE(w == 0 || (w >= 0xFF000001u && w <= 0xFF000003u)) << std::hex << w;
                if (!IsFiniteMatrix(m)) {
                    EXPECT_EQ(std::vector<uint32_t>(5, 0u), out);
                }
            }
}

// ---- the bitmap colour source ----

TEST(SwBitmapColorSource, SamplingMatrices) {
    struct Case {
        const char* what;
        Matrix brush, toTarget;
        Point<float> span, expected;
    };
    const Case cases[] = {
        {"identity", Matrix(), Matrix(), {3, 4}, {3, 4}},
        {"brush scaled by 2", Matrix::Scale(2, 2), Matrix(), {3, 0}, {1.25f, -0.25f}},
        {"toTarget shifted by 5", Matrix(), Matrix::Translation(5, 0), {0, 0}, {5, 0}},
    };
    for (const Case& c : cases) {
        const Point<float> p = SwBitmapColorSource::BrushSamplingMatrix(c.brush, c.toTarget).TransformPoint(c.span);
        EXPECT_FLOAT_EQ(c.expected.x, p.x) << c.what;
        EXPECT_FLOAT_EQ(c.expected.y, p.y) << c.what;
    }
    const Point<float> placed =
        SwBitmapColorSource::PlacedSamplingMatrix(Matrix::Translation(10, 20)).TransformPoint({10, 20});
    EXPECT_FLOAT_EQ(0, placed.x);
    EXPECT_FLOAT_EQ(0, placed.y);
}

TEST(SwBitmapColorSource, BothForms) {
    std::vector<uint32_t> words(8 * 6);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = 0xFF000000u | uint32_t(i);
    auto bitmap = Words(8, 6, PixelFormat::ARGB8p, words);
    auto pixel = [](const SwColorSource& s, int x, int y) {
        uint32_t out;
        s.FillSpan(x, x + 1, y, reinterpret_cast<uint8_t*>(&out));
        return out & 0xFFu;
    };
    for (auto mode : {InterpolationMode::Nearest, InterpolationMode::Linear}) {
        auto brush = std::make_shared<BitmapBrush>(bitmap, ExtendMode::Clamp, ExtendMode::Clamp, mode);
        EXPECT_EQ(4u * 8 + 3, pixel(SwBitmapColorSource(brush, Matrix()), 3, 4)) << mode;
        EXPECT_EQ(5u, pixel(SwBitmapColorSource(brush, Matrix::Translation(5, 0)), 0, 0)) << mode;
    }
    auto scaled = std::make_shared<BitmapBrush>(bitmap, ExtendMode::Clamp, ExtendMode::Clamp, InterpolationMode::Nearest);
    scaled->SetTransform(Matrix::Scale(2, 2));
    EXPECT_EQ(1u, pixel(SwBitmapColorSource(scaled, Matrix()), 3, 0));  // column 1, row 0
    scaled->SetOpacity(0.5f);
    uint32_t half;
    SwBitmapColorSource(scaled, Matrix()).FillSpan(3, 4, 0, reinterpret_cast<uint8_t*>(&half));
    EXPECT_EQ(0x7F000000u, half);

    const SwBitmapColorSource placed(bitmap, Matrix::Translation(10, 20), 1.0f);
    EXPECT_EQ(0u, pixel(placed, 10, 20));
    EXPECT_EQ(9u, pixel(placed, 11, 21));
    EXPECT_EQ(0u, pixel(placed, 2, 3));  // clamped
    // A singular brush transform draws nothing.
    auto flat = std::make_shared<BitmapBrush>(bitmap);
    flat->SetTransform(Matrix(1, 0, 2, 0, 0, 0));
    EXPECT_EQ(0u, pixel(SwBitmapColorSource(flat, Matrix()), 1, 1));
    EXPECT_EQ(0u, pixel(SwBitmapColorSource(bitmap, Matrix(0, 0, 0, 0, 3, 3), 1.0f), 3, 3));
    EXPECT_EQ(0u, pixel(SwBitmapColorSource(std::make_shared<BitmapBrush>(nullptr), Matrix()), 0, 0));
}

// ---- High-quality minification ----

namespace {

// Starts the runtime with the minifying switch on or off for one test.
class HighQualitySwitch {
public:
    explicit HighQualitySwitch(bool on) {
        RuntimeParameters requested;
        requested.mode = RuntimeMode::Software;
        requested.highQualityDownsampling = on;
        RuntimeParameters effective;
        Startup(requested, &effective);
        m_ok = effective.highQualityDownsampling == on;
    }
    ~HighQualitySwitch() { Shutdown(); }
    bool Ok() const { return m_ok; }

private:
    bool m_ok = false;
};

struct Rendered {
    std::vector<uint32_t> pixels;
    bool filtered = false;
    bool bilinear = false;
};

Rendered Render(const std::shared_ptr<BitmapSource>& bitmap, const Matrix& transform, int w, int h,
                InterpolationMode::Enum mode = InterpolationMode::HighQuality) {
    auto brush = std::make_shared<BitmapBrush>(bitmap, ExtendMode::Clamp, ExtendMode::Clamp, mode);
    brush->SetTransform(transform);
    SwBitmapColorSource source(brush, Matrix());
    Rendered r;
    r.pixels.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        source.FillSpan(0, w, y, reinterpret_cast<uint8_t*>(&r.pixels[size_t(y) * w]));
    r.filtered = source.GetSampler()->GetFilter() != nullptr;
    r.bilinear = source.GetSampler()->IsHighQualityBilinear();
    return r;
}

// The share of source cell i in reduced cell x of nr over n cells: whole
// cells from a reduction of 2 up, the area of the cell inside x below it.
double Share(int i, int x, int n, int nr) {
    const double ratio = double(n) / nr;
    if (ratio >= 2.0) {
        const int first = int(int64_t(x) * n / nr), end = int(int64_t(x + 1) * n / nr);
        return i >= first && i < end ? 1.0 / (end - first) : 0.0;
    }
    const double a = x * ratio, b = (x + 1) * ratio;
    return std::max(0.0, std::min(b, i + 1.0) - std::max(a, double(i))) / ratio;
}

}  // namespace

TEST(SwBitmapSamplerFilter, RangesSumToOne) {
    using R = std::tuple<int32_t, int32_t, uint32_t, uint32_t>;
    auto tuple = [](const SwBitmapSampler::FilterRange& r) { return R(r.first, r.last, r.firstWeight, r.lastWeight); };
    // Reductions of 2 and more take whole source pixels, alike.
    const SwBitmapSampler::Filter half(Size<int>(4, 4), Size<int>(2, 2));
    EXPECT_FLOAT_EQ(2.0f, half.ratioX);
    ASSERT_EQ(2u, half.rangesX.size());
    ASSERT_EQ(2u, half.rangesY.size());
    EXPECT_EQ(R(0, 1, 32768, 32768), tuple(half.rangesX[0]));
    EXPECT_EQ(R(2, 3, 32768, 32768), tuple(half.rangesX[1]));
    EXPECT_EQ(R(2, 3, 32768, 32768), tuple(half.rangesY[1]));

    // Pixels 0-2, 3-5 and 6-9 of 10: the far edge of pixel 2 (3.0 / 3.33)
    // lies in the first reduced pixel, that of pixel 6 in the third.
    const SwBitmapSampler::Filter thirds(Size<int>(10, 1), Size<int>(3, 1));
    ASSERT_EQ(3u, thirds.rangesX.size());
    EXPECT_EQ(R(0, 2, 21846, 21845), tuple(thirds.rangesX[0]));
    EXPECT_EQ(R(3, 5, 21846, 21845), tuple(thirds.rangesX[1]));
    EXPECT_EQ(R(6, 9, 16384, 16384), tuple(thirds.rangesX[2]));
    EXPECT_EQ(16384u, thirds.rangesX[2].step);
    EXPECT_EQ(R(0, 1, 65536, 0), tuple(thirds.rangesY[0]));

    // 480 onto 104: 78 * 480 / 104 is 360 exactly, though 78 times the
    // ratio in floating point is a little less. Pixel 360 starts reduced
    // pixel 78 and is not the fifth of 77.
    const SwBitmapSampler::Filter whole(Size<int>(480, 1), Size<int>(104, 1));
    EXPECT_EQ(R(355, 359, 13108, 13107), tuple(whole.rangesX[77]));
    EXPECT_EQ(R(360, 363, 16384, 16384), tuple(whole.rangesX[78]));
    EXPECT_EQ(R(415, 419, 13108, 13107), tuple(whole.rangesX[90]));

    // Below 2 the ranges are exact areas: 5 pixels onto 3 split pixels 1
    // and 3, 2/3 and 1/3 of each (weighed by 3/5) on either side.
    const SwBitmapSampler::Filter fifths(Size<int>(5, 1), Size<int>(3, 1));
    constexpr double kFifth = 65536.0 * 3 / 5;
    const auto& f0 = fifths.rangesX[0];
    const auto& f1 = fifths.rangesX[1];
    EXPECT_EQ(std::make_tuple(0, 1), std::make_tuple(f0.first, f0.last));
    EXPECT_EQ(std::make_tuple(1, 3), std::make_tuple(f1.first, f1.last));
    EXPECT_NEAR(kFifth * 2 / 3, f0.lastWeight, 2);
    EXPECT_NEAR(kFifth / 3, f1.firstWeight, 2);
    EXPECT_NEAR(kFifth / 3, f1.lastWeight, 2);

    // Every range of many sizes adds up to exactly 1.0, and the ranges of
    // whole pixels tile the source.
    for (int n : {3, 10, 17, 100, 1001, 40000})
        for (int nr : {1, 2, 3, 7, 64}) {
            if (nr > n)
                continue;
            const SwBitmapSampler::Filter f(Size<int>(n, 1), Size<int>(nr, 1));
            int32_t next = 0;
            for (const auto& r : f.rangesX) {
                const uint64_t sum = r.firstWeight + uint64_t(r.step) * std::max(0, r.last - r.first - 1) + r.lastWeight;
                EXPECT_EQ(65536u, sum) << n << " to " << nr;
                if (n >= 2 * nr) {
                    EXPECT_EQ(next, r.first) << n << " to " << nr;
                    next = r.last + 1;
                }
            }
            if (n >= 2 * nr) {
                EXPECT_EQ(n, next) << n << " to " << nr;
            }
        }
}

TEST(SwBitmapSampler, HighQualityChoosesTheFilter) {
    HighQualitySwitch on(true);
    ASSERT_TRUE(on.Ok());
    auto white = Words(4, 4, PixelFormat::ARGB8p, std::vector<uint32_t>(16, 0xFFFFFFFFu));
    auto grey = Words(4, 4, PixelFormat::ARGB8p, std::vector<uint32_t>(16, 0xFF808080u));
    const Rendered w = Render(white, Matrix::Scale(0.5f, 0.5f), 2, 2);
    EXPECT_TRUE(w.filtered);
    EXPECT_FALSE(w.bilinear);
    for (uint32_t p : w.pixels)
        EXPECT_EQ(0xFFFFFFFFu, p);
    for (uint32_t p : Render(grey, Matrix::Scale(0.5f, 0.5f), 2, 2).pixels)
        EXPECT_EQ(0xFF808080u, p);

    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    auto bigWhite = Words(40, 40, PixelFormat::ARGB8p, std::vector<uint32_t>(1600, 0xFFFFFFFFu));
    const Rendered rotated = Render(bigWhite, Matrix(0.4f * c, 0.4f * s, -0.4f * s, 0.4f * c, 10, 2), 20, 20);
    EXPECT_TRUE(rotated.bilinear);
    for (uint32_t p : rotated.pixels)
        EXPECT_EQ(0xFFFFFFFFu, p);
    // A quarter turn moves along one bitmap axis per span step.
    EXPECT_FALSE(Render(bigWhite, Matrix(0, 0.5f, -0.5f, 0, 20, 0), 20, 20).bilinear);
    EXPECT_TRUE(Render(bigWhite, Matrix(0, 0.5f, -0.5f, 0, 20, 0), 20, 20).filtered);

    // Reductions of 1.01 or less, magnification and the other modes sample
    // as before.
    EXPECT_FALSE(Render(bigWhite, Matrix::Scale(1 / 1.005f, 1 / 1.005f), 4, 4).filtered);
    EXPECT_FALSE(Render(bigWhite, Matrix::Scale(0.5f, 1.0f), 4, 4).filtered);
    EXPECT_TRUE(Render(bigWhite, Matrix::Scale(1 / 1.02f, 1 / 1.02f), 4, 4).filtered);
    EXPECT_FALSE(Render(bigWhite, Matrix::Scale(0.5f, 0.5f), 4, 4, InterpolationMode::Linear).filtered);
}

TEST(SwBitmapSampler, HighQualitySwitchedOffSamplesBilinearly) {
    HighQualitySwitch off(false);
    ASSERT_TRUE(off.Ok());
    std::mt19937 rng(7);
    std::vector<uint32_t> words(24 * 24);
    for (uint32_t& w : words)
        w = 0xFF000000u | (rng() & 0xFFFFFFu);
    auto bitmap = Words(24, 24, PixelFormat::ARGB8p, words);
    const Rendered hq = Render(bitmap, Matrix::Scale(0.3f, 0.3f), 7, 7);
    EXPECT_FALSE(hq.filtered);
    EXPECT_EQ(Render(bitmap, Matrix::Scale(0.3f, 0.3f), 7, 7, InterpolationMode::Linear).pixels, hq.pixels);
}

// Axis-aligned minification by 1/2, 3/10 and 1/7: each output pixel is the
// area average of the source pixels it covers.
TEST(SwBitmapSampler, HighQualityAveragesTheSourcePixels) {
    HighQualitySwitch on(true);
    ASSERT_TRUE(on.Ok());
    std::mt19937 rng(11);
    struct Scale {
        int size;
        float scale;
        int out;
    } scales[] = {{16, 0.5f, 8}, {20, 0.3f, 6}, {21, 1.0f / 7.0f, 3}, {20, 0.6f, 12}};
    const PixelFormat::Enum formats[] = {PixelFormat::ARGB8p, PixelFormat::ARGB8, PixelFormat::L8, PixelFormat::P8};
    for (const Scale& sc : scales)
        for (PixelFormat::Enum format : formats) {
            const int n = sc.size;
            std::vector<uint32_t> palette(256);
            for (uint32_t& p : palette)
                p = rng();
            // Straight or premultiplied colours as the format holds them, and
            // the premultiplied value each pixel stands for.
            std::vector<uint8_t> bytes;
            std::vector<uint32_t> meaning(size_t(n) * n);
            const int bpp = format == PixelFormat::L8 || format == PixelFormat::P8 ? 1 : 4;
            bytes.resize(size_t(n) * n * bpp);
            for (int i = 0; i < n * n; ++i) {
                uint32_t w = rng();
                if (format == PixelFormat::ARGB8p) {
                    w = SwPixel::Premultiply(w);
                    meaning[size_t(i)] = w;
                } else if (format == PixelFormat::ARGB8) {
                    meaning[size_t(i)] = SwPixel::Premultiply(w);
                } else if (format == PixelFormat::L8) {
                    w &= 0xFF;
                    meaning[size_t(i)] = 0xFF000000u | w * 0x010101u;
                } else {
                    w &= 0xFF;
                    meaning[size_t(i)] = palette[w];  // straight: averaged, then premultiplied
                }
                std::memcpy(&bytes[size_t(i) * bpp], &w, size_t(bpp));
            }
            auto bitmap = Bytes(n, n, format, bytes, n * bpp);
            if (format == PixelFormat::P8)
                bitmap->SetPalette(std::make_shared<Palette>(palette.data(), 256));
            const Rendered r = Render(bitmap, Matrix::Scale(sc.scale, sc.scale), sc.out, sc.out);
            ASSERT_TRUE(r.filtered);
            int worst = 0;
            for (int y = 0; y < sc.out; ++y)
                for (int x = 0; x < sc.out; ++x) {
                    double sum[4] = {0, 0, 0, 0};
                    for (int j = 0; j < n; ++j)
                        for (int i = 0; i < n; ++i) {
                            const double a = Share(i, x, n, sc.out) * Share(j, y, n, sc.out);
                            for (int ch = 0; ch < 4; ++ch)
                                sum[ch] += a * ((meaning[size_t(j) * n + i] >> (8 * ch)) & 0xFF);
                        }
                    uint32_t expected = 0;
                    for (int ch = 0; ch < 4; ++ch)
                        expected |= uint32_t(std::lround(sum[ch])) << (8 * ch);
                    if (format == PixelFormat::P8)
                        expected = SwPixel::Premultiply(expected);
                    const uint32_t got = r.pixels[size_t(y) * sc.out + x];
                    for (int ch = 0; ch < 4; ++ch)
                        worst = std::max(worst, std::abs(int((got >> (8 * ch)) & 0xFF) - int((expected >> (8 * ch)) & 0xFF)));
                }
            EXPECT_LE(worst, 3) << "size " << n << " scale " << sc.scale << " format " << format;
        }
}

// Minified rows come out as the filter's sums to the unit, channel by
// channel: each source row summed along its columns' ranges and limited to
// 255, then those rows along the row's range. Reductions with at most three
// taps a column, with whole source pixels, and spans long and short, so
// that the row procedures meet both.
TEST(SwBitmapSampler, MinifiedRowsAreTheFiltersExactSums) {
    HighQualitySwitch on(true);
    ASSERT_TRUE(on.Ok());
    std::mt19937 rng(23);
    struct Reduction {
        int size, out;
    } reductions[] = {{16, 12}, {24, 16}, {20, 6}, {18, 3}};
    const PixelFormat::Enum formats[] = {PixelFormat::RGB8, PixelFormat::ARGB8p, PixelFormat::XRGB8, PixelFormat::L8};
    using Range = SwBitmapSampler::FilterRange;
    // min(sum >> 16, 255) of value(i) over a range of n source cells.
    auto filtered = [](const Range& r, int n, const auto& value) -> uint64_t {
        uint64_t sum = 0, middle = 0;
        if (r.firstWeight)
            sum += uint64_t(r.firstWeight) * value(r.first);
        for (int i = r.first + 1; i < std::min(r.last, n); ++i)
            middle += value(i);
        sum += middle * r.step;
        if (r.lastWeight && r.last < n)
            sum += uint64_t(r.lastWeight) * value(r.last);
        return std::min<uint64_t>(sum >> 16, 255);
    };
    for (const Reduction& rd : reductions)
        for (PixelFormat::Enum format : formats) {
            const int n = rd.size;
            const int bpp = PixelFormat::GetBitsPerPixel(format) / 8;
            std::vector<uint8_t> bytes(size_t(n) * n * bpp);
            for (uint8_t& b : bytes)
                b = uint8_t(rng());
            // The word each source pixel is read as.
            auto word = [&](int x, int y) -> uint32_t {
                const uint8_t* p = &bytes[(size_t(y) * n + x) * bpp];
                if (format == PixelFormat::L8)
                    return p[0];
                const uint32_t rgb = p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
                if (format == PixelFormat::ARGB8p)
                    return rgb | uint32_t(p[3]) << 24;
                return rgb | 0xFF000000u;
            };
            auto bitmap = Bytes(n, n, format, bytes, n * bpp);
            const float scale = float(rd.out) / float(n);
            auto brush = std::make_shared<BitmapBrush>(bitmap, ExtendMode::Clamp, ExtendMode::Clamp,
                                                       InterpolationMode::HighQuality);
            brush->SetTransform(Matrix::Scale(scale, scale));
            SwBitmapColorSource source(brush, Matrix());
            const SwBitmapSampler::Filter* filter = source.GetSampler()->GetFilter();
            ASSERT_TRUE(filter) << n << " to " << rd.out;
            ASSERT_EQ(size_t(rd.out), filter->rangesX.size());
            for (int y = 0; y < rd.out; ++y) {
                // The whole row, and its last three pixels on their own.
                std::vector<uint32_t> row(size_t(rd.out)), tail(3);
                source.FillSpan(0, rd.out, y, reinterpret_cast<uint8_t*>(row.data()));
                source.FillSpan(rd.out - 3, rd.out, y, reinterpret_cast<uint8_t*>(tail.data()));
                for (int x = 0; x < rd.out; ++x) {
                    uint32_t expected = 0;
                    for (int ch = 0; ch < (format == PixelFormat::L8 ? 1 : 4); ++ch) {
                        auto along = [&](int sy) {
                            return filtered(filter->rangesX[size_t(x)], n,
                                            [&](int sx) { return (word(sx, sy) >> (8 * ch)) & 0xFFu; });
                        };
                        expected |= uint32_t(filtered(filter->rangesY[size_t(y)], n, along)) << (8 * ch);
                    }
                    if (format == PixelFormat::L8)
                        expected = 0xFF000000u | expected * 0x010101u;
                    EXPECT_EQ(expected, row[size_t(x)]) << n << " to " << rd.out << " format " << format << " at "
                                                        << x << "," << y << std::hex << " got " << row[size_t(x)];
                    if (x >= rd.out - 3) {
                        EXPECT_EQ(expected, tail[size_t(x - (rd.out - 3))]) << "tail at " << x << "," << y;
                    }
                }
            }
        }
}

// 20 columns onto 6, 3.33 each: the reduced edge at 13.33 crosses column
// 13, whose far edge lies in reduced column 4. The line goes there whole
// and leaves column 3 white, where an area average would grey both.
TEST(SwBitmapSampler, FineLinesLandInOnePixel) {
    HighQualitySwitch on(true);
    ASSERT_TRUE(on.Ok());
    constexpr int kSize = 20, kLine = 13;
    std::vector<uint8_t> bytes(size_t(kSize) * kSize, 0xFF);
    for (int y = 0; y < kSize; ++y)
        bytes[size_t(y) * kSize + kLine] = 0;
    const Rendered r = Render(Bytes(kSize, kSize, PixelFormat::L8, bytes, kSize), Matrix::Scale(0.3f, 0.3f), 6, 6);
    ASSERT_TRUE(r.filtered);
    for (int y = 0; y < 6; ++y) {
        EXPECT_EQ(0xFFFFFFFFu, r.pixels[size_t(y) * 6 + 3]) << std::hex << r.pixels[size_t(y) * 6 + 3];
        // Two white pixels of three, give or take the passes' truncation.
        EXPECT_NEAR(2 * 255 / 3, int(r.pixels[size_t(y) * 6 + 4] & 0xFFu), 1) << std::hex << r.pixels[size_t(y) * 6 + 4];
    }
}

TEST(SwBitmapSampler, HighQualityKeepsConstantImagesAndEdges) {
    HighQualitySwitch on(true);
    ASSERT_TRUE(on.Ok());
    struct Case {
        PixelFormat::Enum format;
        uint32_t stored;
        uint32_t expected;
    } cases[] = {{PixelFormat::ARGB8p, 0xFF3377AAu, 0xFF3377AAu},
                 {PixelFormat::ARGB8, 0xFF3377AAu, 0xFF3377AAu},
                 {PixelFormat::XRGB8, 0x003377AAu, 0xFF3377AAu},
                 {PixelFormat::RGB8, 0x003377AAu, 0xFF3377AAu},
                 {PixelFormat::L8, 0x5Du, 0xFF5D5D5Du},
                 {PixelFormat::A8, 0xFFu, 0xFFFFFFFFu},
                 {PixelFormat::P8, 0x01u, 0xFF3377AAu},
                 {PixelFormat::A1, 0xFFu, 0xFFFFFFFFu},
                 {PixelFormat::L1, 0xFFu, 0xFFFFFFFFu},
                 {PixelFormat::P1, 0xFFu, 0xFF3377AAu}};
    const uint32_t palette[] = {0xFF000000u, 0xFF3377AAu};
    const Matrix transforms[] = {Matrix::Scale(0.5f, 0.5f), Matrix::Scale(0.37f, 0.61f), Matrix::Scale(0.13f, 0.13f),
                                 Matrix(0, 0.4f, -0.4f, 0, 15, 0)};
    for (const Case& c : cases) {
        // One-bit rows are 5 bytes of set bits.
        const int bpp = std::max(1, PixelFormat::GetBitsPerPixel(c.format) / 8);
        const int stride = PixelFormat::GetBitsPerPixel(c.format) == 1 ? 5 : 37 * bpp;
        std::vector<uint8_t> bytes(size_t(37) * stride);
        for (size_t i = 0; i < bytes.size(); i += size_t(bpp))
            std::memcpy(&bytes[i], &c.stored, size_t(bpp));
        auto bitmap = Bytes(37, 37, c.format, bytes, stride);
        bitmap->SetPalette(std::make_shared<Palette>(palette, 2));
        for (const Matrix& m : transforms) {
            const Rendered r = Render(bitmap, m, 16, 16);
            EXPECT_TRUE(r.filtered);
            for (uint32_t p : r.pixels)
                ASSERT_EQ(c.expected, p) << c.format << std::hex << " got " << p;
        }
    }
    // A bitmap 1 pixel wide keeps one reduced column; rows exactly as long
    // as the memory show any read past them.
    auto column = Bytes(1, 8, PixelFormat::L8, {0, 40, 80, 120, 160, 200, 240, 255}, 1);
    const Rendered r = Render(column, Matrix::Scale(0.25f, 0.25f), 3, 3);
    ASSERT_TRUE(r.filtered);
    EXPECT_EQ(0xFF3C3C3Cu, r.pixels[0]);  // (0 + 40 + 80 + 120) / 4
    EXPECT_EQ(0xFFD5D5D5u, r.pixels[3 * 1]);  // rows 4..7: 855 / 4
    EXPECT_EQ(r.pixels[0], r.pixels[2]);  // clamped
}

// A span along one bitmap row is read row-wise; a shear too small to move
// any coordinate sends the same points through the point-by-point sampler,
// which must give the same words for every format, mode and extend mode, and
// for palettes of colours of any opacity, of opaque colours only, of opaque
// colours but a few, and of opaque colours too few for every index.
TEST(SwBitmapSampler, RowSpansMatchPointSampling) {
    std::mt19937 rng(5);
    auto palette = std::make_shared<Palette>();
    palette->colors.resize(200);  // P8 indices past the end read transparent
    for (uint32_t& c : palette->colors)
        c = rng();
    auto opaque = std::make_shared<Palette>();
    opaque->colors.resize(256);
    for (uint32_t& c : opaque->colors)
        c = rng() | 0xFF000000u;
    auto opaqueButSome = std::make_shared<Palette>(*opaque);
    for (size_t i = 1; i < opaqueButSome->colors.size(); i += 16)
        opaqueButSome->colors[i] &= 0x80FFFFFFu;
    auto opaqueButTheLast = std::make_shared<Palette>(*opaque);
    opaqueButTheLast->colors.pop_back();  // index 255 reads transparent
    const PixelFormat::Enum formats[] = {PixelFormat::RGB8, PixelFormat::ARGB8p, PixelFormat::ARGB8, PixelFormat::XRGB8,
                                         PixelFormat::A8,   PixelFormat::P8,     PixelFormat::L8,    PixelFormat::A1,
                                         PixelFormat::P1,   PixelFormat::L1};
    const int w = 13, h = 7;
    struct Placement {
        const char* what;
        float m11, m21, dx, dy;
        int x0, x1, y;
    } placements[] = {
        {"enlarged", 0.37f, 0.11f, -0.8f, 0.3f, 0, 40, 5},
        {"reduced", 2.6f, 0.0f, 0.45f, 0.7f, -3, 9, 2},
        {"mirrored, far off", -0.77f, 0.2f, 30.2f, -9.6f, 5, 90, 3},
        {"whole pixels", 1.0f, 0.0f, -4.0f, 2.0f, 0, 21, 1},
        {"whole pixels inside", 1.0f, 0.0f, 2.0f, 1.0f, 0, 10, 2},
        {"two pixels across the seam", 1.0f, 0.0f, 12.25f, 1.5f, 0, 2, 0},
    };
    for (PixelFormat::Enum format : formats) {
        const int bits = PixelFormat::GetBitsPerPixel(format);
        const int stride = bits == 1 ? (w + 7) / 8 : w * bits / 8;
        std::vector<uint8_t> bytes(size_t(stride) * h);
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
        const bool paletted = format == PixelFormat::P8 || format == PixelFormat::P1;
        for (const auto& colors : {palette, opaque, opaqueButSome, opaqueButTheLast}) {
            if (!paletted && colors != palette)
                continue;
            auto bitmap = Bytes(w, h, format, bytes, stride);
            bitmap->SetPalette(colors);
            for (const Placement& pl : placements)
                for (auto extend : {ExtendMode::Clamp, ExtendMode::Wrap, ExtendMode::Mirror})
                    for (auto mode : {InterpolationMode::Nearest, InterpolationMode::Linear})
                        for (float opacity : {1.0f, 0.6f}) {
                            auto span = [&](float shear) {
                                SwBitmapSampler sampler(bitmap, extend, extend, mode, opacity,
                                                        Matrix(pl.m11, shear, pl.m21, 1.3f, pl.dx, pl.dy));
                                std::vector<uint32_t> out(size_t(pl.x1 - pl.x0));
                                sampler.FillSpan(pl.x0, pl.x1, pl.y, reinterpret_cast<uint8_t*>(out.data()));
                                return out;
                            };
                            EXPECT_EQ(span(1e-12f), span(0.0f))
                                << pl.what << " format " << format << " extend " << extend << " mode " << mode
                                << " opacity " << opacity << " palette of " << colors->colors.size();
                        }
        }
    }
}

// A bitmap magnified vertically is read once per bitmap row for a run of
// device rows on it: each of those rows, read in turn and out of turn by one
// sampler, spans before and after a span of other columns, is the span a
// sampler of its own reads.
TEST(SwBitmapSampler, MagnifiedRowsReadAgainAreTheRowsOwnSpans) {
    std::mt19937 rng(17);
    const int w = 11, h = 5;
    for (PixelFormat::Enum format : {PixelFormat::RGB8, PixelFormat::ARGB8, PixelFormat::L8}) {
        const int bits = PixelFormat::GetBitsPerPixel(format);
        std::vector<uint8_t> bytes(size_t(w) * h * bits / 8);
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
        auto bitmap = Bytes(w, h, format, bytes, w * bits / 8);
        for (float opacity : {1.0f, 0.6f}) {
            // Device rows to bitmap rows at a quarter: four device rows a row.
            const Matrix m(0.3f, 0.0f, 0.05f, 0.25f, -0.4f, 0.1f);
            SwBitmapSampler shared(bitmap, ExtendMode::Clamp, ExtendMode::Clamp, InterpolationMode::Nearest, opacity, m);
            auto own = [&](int x0, int x1, int y) {
                SwBitmapSampler sampler(bitmap, ExtendMode::Clamp, ExtendMode::Clamp, InterpolationMode::Nearest,
                                        opacity, m);
                std::vector<uint32_t> out(size_t(x1 - x0));
                sampler.FillSpan(x0, x1, y, reinterpret_cast<uint8_t*>(out.data()));
                return out;
            };
            const struct {
                int x0, x1, y;
            } spans[] = {{0, 30, 0}, {0, 30, 1}, {0, 30, 3}, {0, 30, 4}, {0, 30, 2}, {3, 20, 2},
                         {0, 30, 2}, {0, 30, 9}, {0, 30, 8}, {0, 30, 8}, {0, 30, 17}};
            for (const auto& sp : spans) {
                std::vector<uint32_t> out(size_t(sp.x1 - sp.x0));
                shared.FillSpan(sp.x0, sp.x1, sp.y, reinterpret_cast<uint8_t*>(out.data()));
                EXPECT_EQ(out, own(sp.x0, sp.x1, sp.y))
                    << "format " << format << " opacity " << opacity << " row " << sp.y << " from " << sp.x0;
            }
        }
    }
}

// An RGB8 image reads exactly as the opaque words it stands for, whatever
// the filter: minified by area, scaled bilinearly or placed pixel for pixel.
// Its rows end where the memory ends, so no read may pass a row's last byte.
TEST(SwBitmapSampler, RGB8FiltersAsItsOpaqueWords) {
    HighQualitySwitch on(true);
    ASSERT_TRUE(on.Ok());
    std::mt19937 rng(5);
    constexpr int kW = 23, kH = 17;
    std::vector<uint8_t> bytes(size_t(kW) * kH * 3);
    std::vector<uint32_t> words(size_t(kW) * kH);
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t w = rng() & 0xFFFFFFu;
        std::memcpy(&bytes[3 * i], &w, 3);
        words[i] = w | 0x5A000000u;  // a top byte XRGB8 ignores
    }
    const auto rgb = Bytes(kW, kH, PixelFormat::RGB8, bytes, kW * 3);
    const auto xrgb = Words(kW, kH, PixelFormat::XRGB8, words);
    struct Case {
        const char* name;
        Matrix transform;
        InterpolationMode::Enum mode;
        int w, h;
    };
    const Case cases[] = {
        {"area, a half", Matrix::Scale(0.5f, 0.5f), InterpolationMode::HighQuality, 12, 9},
        {"area, uneven", Matrix(0.37f, 0, 0, 0.61f, 0.25f, 0), InterpolationMode::HighQuality, 9, 11},
        {"area, a seventh", Matrix::Scale(1.0f / 7.0f, 1.0f / 7.0f), InterpolationMode::HighQuality, 4, 3},
        {"bilinear, enlarged", Matrix(1.7f, 0, 0, 1.3f, -0.4f, 0.2f), InterpolationMode::Linear, 41, 23},
        {"nearest, whole pixels", Matrix::Translation(-3, 2), InterpolationMode::Nearest, 26, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rendered fromBytes = Render(rgb, c.transform, c.w, c.h, c.mode);
        const Rendered fromWords = Render(xrgb, c.transform, c.w, c.h, c.mode);
        EXPECT_EQ(fromBytes.filtered, c.mode == InterpolationMode::HighQuality);
        EXPECT_EQ(fromBytes.pixels, fromWords.pixels);
    }
}

// Upright spans keep work for the next spans of their sampler: the cells of
// their columns and source rows interpolated or filtered along them. Spans
// of two samplers taken turn about (an image and its mask), then of more
// samplers than keep theirs at once, in rows down, up and again, of other
// columns, and of a sampler made where a gone one was, each give what a
// new sampler gives for that span alone.
TEST(SwBitmapSampler, SpansAfterOtherSpansMatchANewSampler) {
    HighQualitySwitch on(true);
    ASSERT_TRUE(on.Ok());
    std::mt19937 rng(11);
    auto palette = std::make_shared<Palette>();
    palette->colors.resize(256);
    for (uint32_t& c : palette->colors)
        c = rng();
    constexpr int kW = 40, kH = 30, kSamplers = 6, kPairOnly = 9, kReplaced = 5;
    struct Placement {
        const char* what;
        Matrix matrix;
        InterpolationMode::Enum mode;
    };
    const Placement placements[] = {
        {"enlarged", Matrix(0.37f, 0, 0, 0.61f, -0.8f, 0.3f), InterpolationMode::Linear},
        {"whole pixels", Matrix::Translation(-3.0f, 2.0f), InterpolationMode::Nearest},
        {"area filter", Matrix(1.3f, 0, 0, 1.2f, 0.4f, 0.1f), InterpolationMode::HighQuality},
        {"whole-sample filter", Matrix(3.1f, 0, 0, 2.9f, 0.2f, -0.3f), InterpolationMode::HighQuality},
    };
    struct Span {
        int x0, x1, y;
    };
    // The first kPairOnly spans go to two samplers only.
    const Span spans[] = {{0, 20, 0}, {0, 20, 1}, {0, 20, 2},  {0, 20, 3}, {3, 23, 4}, {3, 23, 5},
                          {3, 20, 5}, {3, 20, 4}, {0, 20, 9},  {0, 20, 1}, {0, 20, 2}, {0, 20, 7},
                          {0, 20, 7}, {3, 23, 8}, {-5, 12, 4}, {-5, 12, 5}};
    for (PixelFormat::Enum format : {PixelFormat::RGB8, PixelFormat::ARGB8p, PixelFormat::L8, PixelFormat::P8}) {
        const int stride = kW * PixelFormat::GetBitsPerPixel(format) / 8;
        std::vector<std::shared_ptr<TightBitmap>> bitmaps;
        for (int i = 0; i <= kSamplers; ++i) {
            std::vector<uint8_t> bytes(size_t(stride) * kH);
            for (uint8_t& b : bytes)
                b = uint8_t(rng());
            bitmaps.push_back(Bytes(kW, kH, format, bytes, stride));
            bitmaps.back()->SetPalette(palette);
        }
        for (const Placement& pl : placements)
            for (float opacity : {1.0f, 0.6f}) {
                auto make = [&](size_t bitmap) {
                    return std::make_unique<SwBitmapSampler>(bitmaps[bitmap], ExtendMode::Clamp, ExtendMode::Clamp,
                                                             pl.mode, opacity, pl.matrix);
                };
                auto fill = [](const SwBitmapSampler& sampler, const Span& s) {
                    std::vector<uint32_t> out(size_t(s.x1 - s.x0));
                    sampler.FillSpan(s.x0, s.x1, s.y, reinterpret_cast<uint8_t*>(out.data()));
                    return out;
                };
                // Every bitmap's spans by new samplers, before any other
                // sampler keeps work.
                std::vector<std::vector<std::vector<uint32_t>>> expected(bitmaps.size());
                for (size_t b = 0; b < bitmaps.size(); ++b)
                    for (const Span& s : spans)
                        expected[b].push_back(fill(*make(b), s));
                std::vector<std::unique_ptr<SwBitmapSampler>> samplers;
                std::vector<size_t> sources;
                for (size_t i = 0; i < kSamplers; ++i) {
                    samplers.push_back(make(i));
                    sources.push_back(i);
                }
                for (size_t n = 0; n < std::size(spans); ++n) {
                    if (n == kReplaced) {
                        samplers[0].reset();
                        samplers[0] = make(kSamplers);
                        sources[0] = kSamplers;
                    }
                    const size_t active = n < kPairOnly ? 2 : kSamplers;
                    for (size_t i = 0; i < active; ++i)
                        EXPECT_EQ(expected[sources[i]][n], fill(*samplers[i], spans[n]))
                            << pl.what << " format " << format << " opacity " << opacity << " span " << n
                            << " sampler " << i;
                }
            }
    }
}

// A tile of a page starts its spans wherever the tile's edge falls, the
// whole page where the shapes and their coverage change: every pixel of a
// row is the same whichever span it comes in, upright or sheared,
// magnified, reduced or filtered, near the bitmap's origin and thousands of
// pixels from it.
TEST(SwBitmapSampler, SpansStartingAnywhereGiveTheRowsPixels) {
    HighQualitySwitch on(true);
    ASSERT_TRUE(on.Ok());
    std::mt19937 rng(23);
    constexpr int kW = 29, kH = 19;
    std::vector<uint8_t> bytes(size_t(kW) * kH * 4);
    for (uint8_t& b : bytes)
        b = uint8_t(rng());
    const auto bitmap = Bytes(kW, kH, PixelFormat::ARGB8p, bytes, kW * 4);
    const Matrix magnified(0.3712345f, 0, 0.0173f, 0.2917f, 3.123f, 1.7f);
    const Matrix sheared(0.4123f, 0.1377f, -0.0931f, 0.3779f, 611.21f, 7.7f);
    const struct {
        const char* what;
        Matrix matrix;
        InterpolationMode::Enum mode;
        ExtendMode::Enum extend;
    } cases[] = {
        {"magnified, linear", magnified, InterpolationMode::Linear, ExtendMode::Wrap},
        {"magnified, nearest", magnified, InterpolationMode::Nearest, ExtendMode::Wrap},
        {"far from the origin", Matrix(0.7130013f, 0, 0.013f, 0.61f, 4093.37f, -2051.6f), InterpolationMode::Linear,
         ExtendMode::Mirror},
        {"sheared, linear", sheared, InterpolationMode::Linear, ExtendMode::Wrap},
        {"sheared, nearest", sheared, InterpolationMode::Nearest, ExtendMode::Wrap},
        {"reduced by area", Matrix(1.8731f, 0, 0, 1.6213f, 0.37f, 0.2f), InterpolationMode::HighQuality,
         ExtendMode::Wrap},
        {"reduced bilinearly", Matrix(1.8731f, 0.31f, 0.1f, 1.6213f, 0.37f, 0.2f), InterpolationMode::HighQuality,
         ExtendMode::Wrap},
    };
    // Where the parts of a row begin: a single pixel, tiles of 256 and of 97.
    const int cuts[] = {-40, -39, 57, 256, 353, 512, 768, 1024, 1100};
    for (const auto& c : cases)
        for (const int y : {0, 7, 300}) {
            const SwBitmapSampler page(bitmap, c.extend, c.extend, c.mode, 1.0f, c.matrix);
            std::vector<uint32_t> whole(size_t(cuts[std::size(cuts) - 1] - cuts[0]));
            page.FillSpan(cuts[0], cuts[std::size(cuts) - 1], y, reinterpret_cast<uint8_t*>(whole.data()));
            const SwBitmapSampler tiles(bitmap, c.extend, c.extend, c.mode, 1.0f, c.matrix);
            std::vector<uint32_t> parts(whole.size());
            for (size_t i = 0; i + 1 < std::size(cuts); ++i)
                tiles.FillSpan(cuts[i], cuts[i + 1], y, reinterpret_cast<uint8_t*>(&parts[size_t(cuts[i] - cuts[0])]));
            EXPECT_EQ(whole, parts) << c.what << " row " << y;
        }
}
