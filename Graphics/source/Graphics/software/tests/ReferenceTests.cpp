// The software pixels against cairo's (pixman's) compositing and sampling
// of the same premultiplied pixels.
#include "ColourTestSupport.h"

#include <Graphics/BitmapBrush.h>
#include <Graphics/SwBitmapColorSource.h>
#include <Graphics/SwPipeLine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace Graphics;
using ColourTest::ChannelOf;
using ColourTest::Image;

namespace {

// Side of the square surfaces in the rectangle tests. The rectangles used there all end before 48
// and start after 0, so the comparison also covers a border of pixels that neither renderer may
// change.
constexpr int kSize = 48;

// Opaque, every channel often 0 or 255 so that the corners of the blend
// functions are reached.
Image ManyColouredBackdrop() {
    // The fixed seed makes each call return the same pixels, so a failing case can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    Image image(kSize, kSize);
    for (uint32_t& p : image.pixels) {
        uint32_t w = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            const int pick = byte(random);
            // Of the 256 values of pick, 40 give 0 (0 to 39) and 40 give 255 (216 to 255), about
            // 16 percent each. The rest take a second draw, so the number of draws per channel
            // varies.
            const int v = pick < 40 ? 0 : pick > 215 ? 255 : byte(random);
            w |= uint32_t(v) << (8 * c);
        }
        p = w;
    }
    return image;
}

// A straight colour at an alpha, premultiplied as the solid colour source does.
uint32_t Source(uint32_t rgb, float alpha) {
    // The colour is forced opaque, which leaves the brush's opacity as the only thing that sets
    // the alpha.
    SolidBrush brush(Color(rgb | 0xFF000000u));
    brush.SetOpacity(alpha);
    return SwSolidColorSource(std::make_shared<SolidBrush>(brush)).GetPixel();
}

// Takes the source as a ready premultiplied word, the same one CairoRectangle gets, so a
// difference between the two images comes from compositing and not from converting the colour. The
// backdrop is const and each call builds its own target from it, so cases can't affect one
// another.
Image OursRectangle(const Image& backdrop, BlendMode::Enum mode, uint32_t source, const Rect<float>& r) {
    auto target = ColourTest::ToBitmap(backdrop);
    auto geometry = std::make_shared<Geometry>();
    geometry->Rectangle(r);
    auto pipeline = std::make_shared<SwPipeLine>(geometry, Rect<int>(0, 0, kSize, kSize));
    pipeline->SetBlendMode(mode);
    pipeline->SetColorTarget(target);
    pipeline->SetColorSource(std::make_shared<SwSolidColorSource>(source));
    pipeline->SetBasicComposite();
    pipeline->Execute();
    return ColourTest::FromBitmap(*target);
}

// The cairo counterpart of OursRectangle. The source goes in as a one-pixel image and not through
// cairo_set_source_rgba, which would take a straight floating-point colour and do its own
// premultiplying and rounding.
Image CairoRectangle(const Image& backdrop, BlendMode::Enum mode, uint32_t source, const Rect<float>& r) {
    cairo_surface_t* surface = ColourTest::ToCairoSurface(backdrop);
    cairo_surface_t* pixel = ColourTest::ToCairoSurface(Image(1, 1, source));
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pixel);
    // A surface pattern is transparent outside its image by default. Without repeating, only the
    // one pixel at the origin would carry the colour.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, pattern);
    cairo_set_operator(cr, ColourTest::CairoOperator(mode));
    cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    cairo_fill(cr);
    // The pixels have to be copied out before the surface is destroyed below.
    Image out = ColourTest::FromCairoSurface(surface);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_destroy(pixel);
    cairo_surface_destroy(surface);
    return out;
}

// As 0xRRGGBB without alpha, which Source adds. The first five have only 0 and 255 as channels and
// so hit the limits of the blend functions; the last three lie between.
const uint32_t kSourceColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080, 0x3C9AE1, 0xF0C814};

}  // namespace

// The rectangle has whole-number edges, so no pixel is partly covered and the test measures the
// blend arithmetic alone.
TEST(SwReference, OpaqueRectanglesInEveryBlendModeMatchCairo) {
    const Image backdrop = ManyColouredBackdrop();
    const Rect<float> r(5, 7, 41, 44);
    for (int m = 0; m < 16; ++m) {
        // Relies on the blend modes being numbered 0 to 15 without gaps. The number m also appears
        // in the case name, which tells which mode failed.
        const auto mode = static_cast<BlendMode::Enum>(m);
        for (uint32_t rgb : kSourceColours) {
            const uint32_t source = Source(rgb, 1.0f);
            const Image ours = OursRectangle(backdrop, mode, source, r);
            const Image cairo = CairoRectangle(backdrop, mode, source, r);
            // cairo follows ISO 32000-2 at the ColorDodge and ColorBurn
            // corners, as this renderer does.
            const std::string name = "blend-" + std::to_string(m) + "-" + std::to_string(rgb);
            const auto result = ColourTest::Compare(name, ours, cairo, 2, 1.0);
            EXPECT_TRUE(result.ok) << result.message;
        }
    }
}

// With alpha below one the source has to be un-premultiplied before blending, which costs
// precision, so the tolerances are wider than in the opaque test.
TEST(SwReference, TranslucentRectanglesMatchCairo) {
    const Image backdrop = ManyColouredBackdrop();
    const Rect<float> r(3, 2, 45, 40);
    for (int m = 0; m < 16; ++m) {
        const auto mode = static_cast<BlendMode::Enum>(m);
        for (float alpha : {0.75f, 0.5f, 0.25f})
            for (uint32_t rgb : kSourceColours) {
                const uint32_t source = Source(rgb, alpha);
                const std::string name =
                    "blend-" + std::to_string(m) + "-" + std::to_string(rgb) + "-" + std::to_string(int(alpha * 100));
                // Near a bright source ColorDodge divides by 1 - cs (and
                // ColorBurn by cs when dark): a unit of rounding in the
                // un-premultiplied source becomes several in the result.
                const bool steep = mode == BlendMode::ColorDodge || mode == BlendMode::ColorBurn;
                const auto result = ColourTest::Compare(name, OursRectangle(backdrop, mode, source, r),
                                                        CairoRectangle(backdrop, mode, source, r), steep ? 6 : 3,
                                                        0.995);
                EXPECT_TRUE(result.ok) << result.message;
            }
    }
}

// Truncating where pixman rounds: within two.
TEST(SwReference, NormalCompositeMatchesCairosOver) {
    const Image backdrop = ManyColouredBackdrop();
    // Not a multiple of four wide: the four-pixel path leaves a scalar tail.
    const Rect<float> r(1, 1, 44, 46);
    // Each row of r is 44 - 1 = 43 pixels: ten groups of four and a tail of three.
    for (float alpha : {1.0f, 0.6f, 0.1f})
        for (uint32_t rgb : kSourceColours) {
            const uint32_t source = Source(rgb, alpha);
            const auto result = ColourTest::Compare("normal-" + std::to_string(rgb),
                                                    OursRectangle(backdrop, BlendMode::Normal, source, r),
                                                    CairoRectangle(backdrop, BlendMode::Normal, source, r), 2);
            EXPECT_TRUE(result.ok) << result.message;
        }
}

// ---- bitmaps ----

namespace {

// The same picture twice: OursBrush samples the bitmap in its own format, and CairoBrush samples
// the converted words. An error in the sampler's format conversion therefore shows up as a colour
// difference against cairo.
struct FormatBitmap {
    std::shared_ptr<SysMemBitmap> bitmap;
    Image converted;  // what the sampler reads, as premultiplied words
};

// Written independently of the sampler, from the formats' definitions.
FormatBitmap MakeFormatBitmap(PixelFormat::Enum format, int w, int h) {
    // Seeded by format, so each format has its own content, the same on every call.
    std::mt19937 random(uint32_t(format) * 101);
    std::uniform_int_distribution<uint32_t> word;
    FormatBitmap out;
    out.bitmap = std::make_shared<SysMemBitmap>(Size<int>(w, h), format, 96.0f, 96.0f);
    out.converted = Image(w, h);
    std::vector<uint32_t> palette;
    if (format == PixelFormat::P8 || format == PixelFormat::P1) {
        // One entry for each index the format can hold. The entries are opaque, so a word is the
        // same straight and premultiplied.
        for (int i = 0; i < (format == PixelFormat::P8 ? 256 : 2); ++i)
            palette.push_back(word(random) | 0xFF000000u);
        out.bitmap->SetPalette(std::make_shared<Palette>(palette.data(), palette.size()));
    }
    const LockedData locked = out.bitmap->Lock(nullptr, LockMode::Write);
    // The 1-bit case below only ever sets bits, so a clear pixel depends on this zeroing.
    std::memset(locked.data, 0, size_t(locked.stride) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* row = locked.data + size_t(y) * locked.stride;
            uint32_t v = word(random);
            uint32_t c = 0;
            switch (format) {
            case PixelFormat::RGB8:
                // Copies the low three bytes, which on a little-endian machine puts blue first,
                // then green and red. The top byte of v is not stored, and the expected word is
                // opaque.
                std::memcpy(row + 3 * x, &v, 3);
                c = v | 0xFF000000u;
                break;
            case PixelFormat::ARGB8p: {
                // The random word is premultiplied before it is stored, since a raw one could have
                // channels above its alpha. A channel of 200 at alpha 128 becomes 25600 / 255 =
                // 100, rounded down. The stored and expected words are the same.
                const uint32_t a = v >> 24;
                c = a << 24;
                for (int k = 0; k < 3; ++k)
                    c |= ((((v >> (8 * k)) & 0xFF) * a) / 255) << (8 * k);
                std::memcpy(row + 4 * x, &c, 4);
                break;
            }
            case PixelFormat::ARGB8: {
                // Here the straight word is stored and only the expected word is premultiplied.
                std::memcpy(row + 4 * x, &v, 4);
                const uint32_t a = v >> 24;
                c = v;
                if (a != 255) {
                    c = a << 24;
                    // Scales by (a + 1) / 256 and not by a / 255: 200 at alpha 128 gives 200 * 129
                    // >> 8 = 100. Alpha 0 gives 0 for every channel. Alpha 255 would return the
                    // channel unchanged, so the branch around this loop alters no value.
                    for (int k = 0; k < 3; ++k)
                        c |= ((((v >> (8 * k)) & 0xFF) * (a + 1)) >> 8) << (8 * k);
                }
                break;
            }
            case PixelFormat::XRGB8:
                // The random top byte stays in the bitmap while the expected word is opaque, so a
                // sampler that took that byte for alpha would fail.
                std::memcpy(row + 4 * x, &v, 4);
                c = v | 0xFF000000u;
                break;
            case PixelFormat::A8:
            case PixelFormat::L8: {
                const uint32_t s = v & 0xFF;
                row[x] = uint8_t(s);
                // The multiplication copies s into several bytes. For s = 0x80, A8 gives
                // 0x80808080, which is white at that alpha, premultiplied, and L8 gives the opaque
                // grey 0xFF808080.
                c = format == PixelFormat::A8 ? s * 0x01010101u : 0xFF000000u | s * 0x010101u;
                break;
            }
            case PixelFormat::P8:
                row[x] = uint8_t(v);
                c = palette[v & 0xFF];
                break;
            default: {  // the 1-bit formats
                // The leftmost pixel is the highest bit of its byte: x = 10 falls in byte 1 with
                // the mask 0x80 >> 2 = 0x20.
                const uint32_t bit = v & 1;
                if (bit)
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
                // A set bit is opaque white in both A1 and L1. A clear bit is transparent in A1
                // but opaque black in L1. P1 looks both up in its palette.
                if (format == PixelFormat::A1)
                    c = bit ? 0xFFFFFFFFu : 0;
                else if (format == PixelFormat::L1)
                    c = bit ? 0xFFFFFFFFu : 0xFF000000u;
                else
                    c = palette[bit];
            }
            }
            out.converted.At(x, y) = c;
        }
    out.bitmap->Unlock();
    return out;
}

// Calls the colour source directly, row by row, with no geometry or blending between, so the
// result is the sampled pixels themselves. FillSpan writes each row straight into the image, which
// needs the pixels of a row to be contiguous 32-bit words.
Image OursBrush(const std::shared_ptr<BitmapSource>& bitmap, const Matrix& transform, ExtendMode::Enum extend,
                InterpolationMode::Enum mode, int size) {
    auto brush = std::make_shared<BitmapBrush>(bitmap, extend, extend, mode);
    brush->SetTransform(transform);
    SwBitmapColorSource source(brush, Matrix());
    Image out(size, size);
    for (int y = 0; y < size; ++y)
        source.FillSpan(0, size, y, reinterpret_cast<uint8_t*>(&out.At(0, y)));
    return out;
}

Image CairoBrush(const Image& converted, const Matrix& transform, ExtendMode::Enum extend,
                 InterpolationMode::Enum mode, int size) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_surface_t* image = ColourTest::ToCairoSurface(converted);
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
    cairo_matrix_t m;
    cairo_matrix_init(&m, transform.m11, transform.m12, transform.m21, transform.m22, transform.dx, transform.dy);
    // The transform maps bitmap to surface, but a cairo pattern matrix maps surface to bitmap.
    // With a scale of 2 and an offset of 10, surface x = 14 must read bitmap x = (14 - 10) / 2 =
    // 2.
    cairo_matrix_invert(&m);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, extend == ExtendMode::Wrap     ? CAIRO_EXTEND_REPEAT
                                      : extend == ExtendMode::Mirror ? CAIRO_EXTEND_REFLECT
                                                                     : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, mode == InterpolationMode::Nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_set_source(cr, pattern);
    // Stores the sampled words with their alpha instead of blending them over the surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    Image out = ColourTest::FromCairoSurface(surface);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    cairo_surface_destroy(surface);
    return out;
}

// Positive angles turn the x axis towards y: 90 degrees at scale 1 sends (1, 0) to (0, 1), which
// looks clockwise with y pointing down.
Matrix Rotation(float degrees, float scale) {
    const float r = degrees * 3.14159265f / 180.0f;
    return Matrix(scale * std::cos(r), scale * std::sin(r), -scale * std::sin(r), scale * std::cos(r), 0, 0);
}

}  // namespace

TEST(SwReference, BitmapsOfEveryFormatSampleLikeCairo) {
    const int size = 64;
    struct Placement {
        const char* name;
        Matrix m;
    };
    // Origins inside the surface, so that negative bitmap coordinates are
    // sampled as well.
    const Placement placements[] = {
        {"up", Matrix::Scale(1.7f, 1.7f).Then(Matrix::Translation(21.37f, 17.83f))},
        {"down", Matrix::Scale(0.63f, 0.63f).Then(Matrix::Translation(30.23f, 25.17f))},
        {"rotated", Rotation(30.0f, 1.3f).Then(Matrix::Translation(28.41f, 9.77f))},
    };
    // Walks the enum by number, so it covers exactly the formats numbered from RGB8 to L1.
    for (int f = PixelFormat::RGB8; f <= PixelFormat::L1; ++f) {
        const auto format = static_cast<PixelFormat::Enum>(f);
        // A width of 13 leaves the 1-bit rows ending in a partly used byte. The bitmap is also
        // small against the 64-pixel surface: at scale 0.63 a tile is about 8.2 pixels wide, so
        // many tile edges are sampled.
        const FormatBitmap bitmap = MakeFormatBitmap(format, 13, 9);
        for (const Placement& placement : placements)
            for (auto extend : {ExtendMode::Clamp, ExtendMode::Wrap, ExtendMode::Mirror})
                for (auto mode : {InterpolationMode::Nearest, InterpolationMode::Linear}) {
                    const std::string name = "sample-" + std::to_string(f) + "-" + placement.name + "-" +
                                             std::to_string(extend) + "-" + std::to_string(mode);
                    const auto result =
                        ColourTest::Compare(name, OursBrush(bitmap.bitmap, placement.m, extend, mode, size),
                                            CairoBrush(bitmap.converted, placement.m, extend, mode, size), 3, 0.99);
                    EXPECT_TRUE(result.ok) << result.message;
                }
    }
}

TEST(SwReference, UnscaledTilesRepeatAndMirrorExactly) {
    const FormatBitmap bitmap = MakeFormatBitmap(PixelFormat::ARGB8, 7, 5);
    // Whole-pixel offsets without scaling make each surface pixel read exactly one bitmap pixel,
    // which is why this test can ask for equality and needs no tolerance.
    const int size = 40, ox = 12, oy = 9;
    const Matrix placed = Matrix::Translation(float(ox), float(oy));
    const Image wrapped = OursBrush(bitmap.bitmap, placed, ExtendMode::Wrap, InterpolationMode::Nearest, size);
    const Image mirrored = OursBrush(bitmap.bitmap, placed, ExtendMode::Mirror, InterpolationMode::Nearest, size);
    // The period along x is the bitmap's width of 7. Columns left of ox take part too, so repeats
    // at negative bitmap coordinates are checked.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x + 7 < size; ++x)
            ASSERT_EQ(wrapped.At(x, y), wrapped.At(x + 7, y)) << x << "," << y;
    // The mirror line lies between columns 11 and 12: k = 0 compares 12 with 11, and k = 3
    // compares 15 with 8. The loop ends at k = 11, where the left column reaches 0.
    for (int y = 0; y < size; ++y)
        for (int k = 0; ox - 1 - k >= 0 && ox + k < size; ++k)
            ASSERT_EQ(mirrored.At(ox + k, y), mirrored.At(ox - 1 - k, y)) << k << "," << y;
    // And the bitmap itself at the origin.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(bitmap.converted.At(x, y), wrapped.At(ox + x, oy + y));
}
