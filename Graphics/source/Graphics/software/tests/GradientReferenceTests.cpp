// Gradients against cairo's (pixman's) patterns, and the mesh filler
// against the exact top-left rule at pixel centres.
#include "ColourTestSupport.h"

#include <Graphics/Gradient.h>
#include <Graphics/SwGradientColorSource.h>
#include <Graphics/SwTriMesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace Graphics;
using ColourTest::ChannelOf;
using ColourTest::Image;

namespace {

constexpr int kSize = 48;

const GradientStop kStops[] = {{0.0f, 0xFFFF0000u}, {0.4f, 0xFF20C040u}, {1.0f, 0xFF0000FFu}};

void AddCairoStops(cairo_pattern_t* pattern) {
    for (const GradientStop& s : kStops)
        cairo_pattern_add_color_stop_rgb(pattern, s.position, ((s.color >> 16) & 0xFF) / 255.0,
                                         ((s.color >> 8) & 0xFF) / 255.0, (s.color & 0xFF) / 255.0);
}

Image Ours(const std::shared_ptr<Gradient>& gradient) {
    auto brush = std::make_shared<GradientBrush>(gradient);
    auto source = SwColorSource::CreateFromBrush(brush, Rect<float>(0, 0, kSize, kSize), Matrix());
    Image out(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        source->FillSpan(0, kSize, y, reinterpret_cast<uint8_t*>(&out.At(0, y)));
    return out;
}

// Our gradients are evaluated at pixel corners, cairo's at centres: the
// pattern moves half a pixel right and down to meet ours.
Image Theirs(cairo_pattern_t* pattern, bool extend) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, -0.5, -0.5);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, extend ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_set_source(cr, pattern);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    Image out = ColourTest::FromCairoSurface(surface);
    cairo_surface_destroy(surface);
    cairo_pattern_destroy(pattern);
    return out;
}

// The exact top-left rule at pixel centres, from edge functions in 1/16
// pixel units: inside, or on an edge whose inside lies to the right (a left
// edge) or straight below (a top edge).
using Wide = __int128;
struct Fixed {
    Wide x, y;
};

bool Covers(const Fixed v[3], Wide px, Wide py) {
    const Wide area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x);
    if (area == 0)
        return false;
    for (int e = 0; e < 3; ++e) {
        const Fixed& a = v[e];
        const Fixed& b = v[(e + 1) % 3];
        Wide w = (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
        Wide nx = -(b.y - a.y), ny = b.x - a.x;  // the normal in the direction w grows
        if (area < 0) {
            w = -w;
            nx = -nx;
            ny = -ny;
        }
        if (w < 0 || (w == 0 && !(nx > 0 || (nx == 0 && ny > 0))))
            return false;
    }
    return true;
}

// As the filler converts: in floats, truncated (exact on the 1/16 grid).
Fixed ToFixed(Point<float> p) {
    return {Wide(int64_t((p.x - 0.5f) * 16.0f)), Wide(int64_t((p.y - 0.5f) * 16.0f))};
}

std::shared_ptr<SysMemBitmap> Cleared(int w, int h, uint32_t fill = 0) {
    return ColourTest::ToBitmap(Image(w, h, fill));
}

std::shared_ptr<TriMeshGradient> Mesh(const std::vector<Vertex>& v) {
    return std::make_shared<TriMeshGradient>(v.data(), v.size());
}

float OnGrid(std::mt19937& rng, float lo, float hi) {
    std::uniform_int_distribution<int> d(int(lo * 16), int(hi * 16));
    return float(d(rng)) / 16.0f;
}

}  // namespace

TEST(GradientReference, LinearMatchesCairo) {
    struct Case {
        const char* name;
        Point<float> p0, p1;
    } cases[] = {{"diagonal", {8, 10}, {40, 30}}, {"vertical", {20, 40.3f}, {20, 6.3f}}, {"short", {22, 22}, {27, 25}}};
    // (No row lies exactly at t = 1: there pixman leaves an unextended
    // gradient out, where ours still takes the last stop's colour.)
    for (const Case& c : cases)
        for (bool extend : {false, true}) {
            auto g = std::make_shared<LinearGradient>(kStops, 3, c.p0, c.p1);
            g->SetExtendStart(extend);
            g->SetExtendEnd(extend);
            cairo_pattern_t* p = cairo_pattern_create_linear(c.p0.x, c.p0.y, c.p1.x, c.p1.y);
            AddCairoStops(p);
            const std::string name = std::string("linear-") + c.name + (extend ? "-extended" : "");
            const auto cmp = ColourTest::Compare(name, Ours(g), Theirs(p, extend), 3, 0.99);
            EXPECT_TRUE(cmp.ok) << name << ": " << cmp.message;
        }
}

TEST(GradientReference, RadialMatchesCairo) {
    struct Case {
        const char* name;
        Point<float> s;
        float r0;
        Point<float> e;
        float r1;
    } cases[] = {
        {"nested", {24, 24}, 4, {24, 24}, 20},       {"nested-off-centre", {20, 24}, 2, {27, 22}, 18},
        {"disjoint", {10, 24}, 5, {38, 24}, 8},     {"overlapping", {18, 24}, 8, {30, 26}, 10},
        {"equal-radii", {10, 20}, 6, {36, 28}, 6}, {"shrinking", {14, 14}, 16, {34, 30}, 3},
    };
    for (const Case& c : cases)
        for (bool extend : {false, true}) {
            auto g = std::make_shared<RadialGradient>(kStops, 3, c.s, c.r0, c.e, c.r1);
            g->SetExtendStart(extend);
            g->SetExtendEnd(extend);
            cairo_pattern_t* p = cairo_pattern_create_radial(c.s.x, c.s.y, c.r0, c.e.x, c.e.y, c.r1);
            AddCairoStops(p);
            const std::string name = std::string("radial-") + c.name + (extend ? "-extended" : "");
            const auto cmp = ColourTest::Compare(name, Ours(g), Theirs(p, extend), 3, 0.99);
            EXPECT_TRUE(cmp.ok) << name << ": " << cmp.message;
        }
}

// Random triangles, slivers and zero-area ones, on the 1/16-pixel grid and
// partly outside the bitmap: exactly the centres the rule takes are
// painted, opaque colours within 2 of the exact interpolation there.
TEST(TriMeshFiller, TopLeftRuleAndColours) {
    std::mt19937 rng(5);
    constexpr int w = 24, h = 20;
    int painted = 0;
    for (int n = 0; n < 300; ++n) {
        std::vector<Vertex> v(3);
        for (Vertex& p : v) {
            p.position = Point<float>(OnGrid(rng, -6, w + 6), OnGrid(rng, -6, h + 6));
            p.color = 0xFF000000u | (rng() & 0xFFFFFFu);
        }
        if (n % 10 == 1)  // a sliver
            v[2].position = Point<float>(v[0].position.x + 0.0625f, v[0].position.y + 9);
        if (n % 10 == 2)  // collinear
            v[2].position = Point<float>(2 * v[1].position.x - v[0].position.x, 2 * v[1].position.y - v[0].position.y);
        constexpr uint32_t kUntouched = 0x12345678u;
        auto bitmap = Cleared(w, h, kUntouched);
        TriMeshFiller::Fill(Mesh(v), Matrix(), bitmap);
        const Image got = ColourTest::FromBitmap(*bitmap);
        const Fixed f[3] = {ToFixed(v[0].position), ToFixed(v[1].position), ToFixed(v[2].position)};
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const bool inside = Covers(f, Wide(16) * i, Wide(16) * j);
                const uint32_t p = got.At(i, j);
                ASSERT_EQ(inside, p != kUntouched) << "triangle " << n << " pixel " << i << "," << j;
                if (!inside)
                    continue;
                ++painted;
                // Barycentric weights of the centre.
                const double cx = i + 0.5, cy = j + 0.5;
                const auto& a = v[0].position;
                const auto& b = v[1].position;
                const auto& c = v[2].position;
                const double d = (double(b.y) - c.y) * (a.x - c.x) + (double(c.x) - b.x) * (a.y - c.y);
                const double la = ((double(b.y) - c.y) * (cx - c.x) + (double(c.x) - b.x) * (cy - c.y)) / d;
                const double lb = ((double(c.y) - a.y) * (cx - c.x) + (double(a.x) - c.x) * (cy - c.y)) / d;
                const double lc = 1 - la - lb;
                for (int ch = 0; ch < 3; ++ch) {
                    const double exact = la * ChannelOf(v[0].color, ch) + lb * ChannelOf(v[1].color, ch) +
                                         lc * ChannelOf(v[2].color, ch);
                    ASSERT_NEAR(exact, ChannelOf(p, ch), 2.0) << "triangle " << n << " pixel " << i << "," << j;
                }
                ASSERT_EQ(255, ChannelOf(p, 3));
            }
    }
    EXPECT_GT(painted, 10000);  // the triangles did reach the bitmap
}

// A strip mesh tiling a rectangle, seams jittered: each centre inside the
// rectangle is painted by exactly one triangle, none outside.
TEST(TriMeshFiller, TilingCoversEachCentreOnce) {
    std::mt19937 rng(9);
    constexpr int w = 32, h = 24;
    const float left = 2.5f, top = 1.0625f, right = 29.75f, bottom = 21.5f;
    constexpr int cols = 6, rows = 4;
    std::vector<std::vector<Point<float>>> grid(rows + 1, std::vector<Point<float>>(cols + 1));
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            float x = left + (right - left) * c / cols, y = top + (bottom - top) * r / rows;
            x = std::round(x * 16) / 16;
            y = std::round(y * 16) / 16;
            if (c == 0)
                x = left;
            else if (c == cols)
                x = right;
            else
                x += OnGrid(rng, -1.0f, 1.0f);
            if (r == 0)
                y = top;
            else if (r == rows)
                y = bottom;
            else
                y += OnGrid(rng, -1.0f, 1.0f);
            grid[size_t(r)][size_t(c)] = Point<float>(x, y);
        }
    std::vector<int> count(size_t(w) * h, 0);
    for (int r = 0; r < rows; ++r) {
        std::vector<Vertex> strip;
        for (int c = 0; c <= cols; ++c) {
            strip.push_back({grid[size_t(r)][size_t(c)], 0xFF808080u});
            strip.push_back({grid[size_t(r) + 1][size_t(c)], 0xFF808080u});
        }
        for (size_t k = 2; k < strip.size(); ++k) {
            auto bitmap = Cleared(w, h);
            TriMeshFiller::Fill(Mesh({strip[k - 2], strip[k - 1], strip[k]}), Matrix(), bitmap);
            const Image got = ColourTest::FromBitmap(*bitmap);
            for (size_t i = 0; i < count.size(); ++i)
                count[i] += got.pixels[i] != 0;
        }
    }
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const bool inside = i + 0.5 >= left && i + 0.5 < right && j + 0.5 >= top && j + 0.5 < bottom;
            EXPECT_EQ(inside ? 1 : 0, count[size_t(j) * w + i]) << i << "," << j;
        }
}

TEST(TriMeshFiller, MatchesCairoGouraud) {
    const std::vector<Vertex> v = {{{4.25f, 3.5f}, 0xFFFF0000u}, {{44.0f, 10.0625f}, 0xFF00FF00u},
                                   {{12.5f, 43.0f}, 0xFF0000FFu}};
    auto bitmap = Cleared(kSize, kSize);
    TriMeshFiller::Fill(Mesh(v), Matrix(), bitmap);
    const Image ours = ColourTest::FromBitmap(*bitmap);

    cairo_pattern_t* p = cairo_pattern_create_mesh();
    cairo_mesh_pattern_begin_patch(p);
    cairo_mesh_pattern_move_to(p, v[0].position.x, v[0].position.y);
    cairo_mesh_pattern_line_to(p, v[1].position.x, v[1].position.y);
    cairo_mesh_pattern_line_to(p, v[2].position.x, v[2].position.y);
    const double rgb[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    for (unsigned corner = 0; corner < 4; ++corner)
        cairo_mesh_pattern_set_corner_color_rgb(p, corner, rgb[corner][0], rgb[corner][1], rgb[corner][2]);
    cairo_mesh_pattern_end_patch(p);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source(cr, p);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    const Image theirs = ColourTest::FromCairoSurface(surface);
    cairo_surface_destroy(surface);
    cairo_pattern_destroy(p);

    // Interior pixels: centres at least 1.5 pixels inside every edge.
    auto interior = [&](int x, int y) {
        const double cx = x + 0.5, cy = y + 0.5;
        int sign = 0;
        for (int e = 0; e < 3; ++e) {
            const auto& a = v[size_t(e)].position;
            const auto& b = v[size_t(e + 1) % 3].position;
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            const double dist = ((b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x)) / len;
            if (std::fabs(dist) < 1.5)
                return false;
            const int s = dist > 0 ? 1 : -1;
            if (sign && s != sign)
                return false;
            sign = s;
        }
        return true;
    };
    // cairo subdivides the patch and is itself up to 5 off the exact
    // interpolation on a few pixels (ours is within 2 of it, above).
    int compared = 0;
    const auto skip = [&](int x, int y, int) {
        const bool out = !interior(x, y);
        compared += !out;
        return out;
    };
    const auto cmp = ColourTest::Compare("trimesh-gouraud", ours, theirs, 4, 0.99, skip);
    EXPECT_TRUE(cmp.ok) << cmp.message;
    EXPECT_GT(compared, 4 * 400);
    const auto worst = ColourTest::Compare("trimesh-gouraud-worst", ours, theirs, 6, 1.0, skip);
    EXPECT_TRUE(worst.ok) << worst.message;
}

TEST(TriMeshFiller, BadInput) {
    constexpr uint32_t kUntouched = 0x12345678u;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Vertex> tri = {{{0.5f, 0.5f}, 0x80FF0000u}, {{4.5f, 0.5f}, 0x80FF0000u}, {{0.5f, 4.5f}, 0x80FF0000u}};
    // Fewer than three vertices change nothing.
    for (size_t n : {0u, 1u, 2u}) {
        auto bitmap = Cleared(8, 8, kUntouched);
        TriMeshFiller::Fill(Mesh(std::vector<Vertex>(tri.begin(), tri.begin() + long(n))), Matrix(), bitmap);
        for (uint32_t p : ColourTest::FromBitmap(*bitmap).pixels)
            ASSERT_EQ(kUntouched, p);
    }
    // A vertex on the centre of pixel (0, 0) covers it; translucent colours
    // are premultiplied: red 255 at alpha 128 is stored as 128.
    auto bitmap = Cleared(8, 8, kUntouched);
    TriMeshFiller::Fill(Mesh(tri), Matrix(), bitmap);
    Image got = ColourTest::FromBitmap(*bitmap);
    EXPECT_EQ(0x80800000u, got.At(0, 0));
    EXPECT_EQ(kUntouched, got.At(4, 0));  // the right vertex is not
    EXPECT_EQ(kUntouched, got.At(0, 4));

    // Vertices at +-1e9 paint only where the triangle meets the bitmap (here
    // below the diagonal y = x, which is its right edge); a NaN vertex
    // leaves its triangles out, and the other triangles still paint.
    const std::vector<Vertex> huge = {{{-1e9f, -1e9f}, 0xFF00FF00u}, {{1e9f, 1e9f}, 0xFF00FF00u},
                                      {{-1e9f, 1e9f}, 0xFF00FF00u}, {{nan, 2}, 0xFF0000FFu}};
    bitmap = Cleared(16, 16, kUntouched);
    TriMeshFiller::Fill(Mesh(huge), Matrix(), bitmap);
    got = ColourTest::FromBitmap(*bitmap);
    const Fixed f[3] = {ToFixed(huge[0].position), ToFixed(huge[1].position), ToFixed(huge[2].position)};
    int inside = 0;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) {
            const bool covered = Covers(f, 16 * i, 16 * j);
            inside += covered;
            ASSERT_EQ(covered ? 0xFF00FF00u : kUntouched, got.At(i, j)) << i << "," << j;
            ASSERT_EQ(j > i, covered) << i << "," << j;
        }
    EXPECT_EQ(120, inside);

    // Only 32-bit pixels are written; other layouts are left alone.
    auto alpha = std::make_shared<SysMemBitmap>(Size<int>(4, 4), PixelFormat::A8, 96.0f, 96.0f);
    LockedData locked = alpha->Lock(nullptr, LockMode::Write);
    for (int y = 0; y < 4; ++y)
        std::memset(locked.data + y * locked.stride, 7, 4);
    alpha->Unlock();
    TriMeshFiller::Fill(Mesh(tri), Matrix(), alpha);
    locked = alpha->Lock(nullptr, LockMode::Read);
    EXPECT_EQ(7, locked.data[0]);
    alpha->Unlock();
    TriMeshFiller::Fill(nullptr, Matrix(), bitmap);
    TriMeshFiller::Fill(Mesh(tri), Matrix(), nullptr);
}

// A mesh drawn in parts, each from a bitmap whose corner is a whole pixel
// of the target (a band of rows, a tile), gives every pixel the whole
// drawing gives it: vertices off the 1/16 grid under a scale keep their
// grid position wherever the part's bitmap starts.
TEST(TriMeshGradient, PartsStartingAtAnyWholePixelMatchTheWhole) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> coord(-4.0f, 36.0f);
    std::vector<Vertex> strip;
    for (int n = 0; n < 40; ++n)
        strip.push_back({Point<float>(coord(rng), coord(rng)), 0xFF000000u | uint32_t(rng() & 0xFFFFFFu)});
    auto brush = std::make_shared<GradientBrush>(Mesh(strip));
    brush->SetTransform(Matrix(150.0f / 72, 0, 0, 150.0f / 72, 0.37f, 0.61f));
    constexpr int w = 72, h = 72;
    auto rows = [&](const Rect<float>& bounds, int top, int bottom) {
        auto source = CreateTriMeshGradientColorSource(brush, bounds, Matrix());
        std::vector<uint32_t> out(size_t(w) * size_t(bottom - top));
        for (int y = top; y < bottom; ++y)
            source->FillSpan(0, w, y, reinterpret_cast<uint8_t*>(&out[size_t(y - top) * w]));
        return out;
    };
    const std::vector<uint32_t> whole = rows(Rect<float>(0, 0, w, h), 0, h);
    for (const int band : {3, 7, 16})
        for (int top = 0; top < h; top += band) {
            const int bottom = std::min(h, top + band);
            const std::vector<uint32_t> part = rows(Rect<float>(0, float(top), w, float(bottom)), top, bottom);
            for (int y = top; y < bottom; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(whole[size_t(y) * w + x], part[size_t(y - top) * w + x])
                        << "band of " << band << " pixel " << x << "," << y;
        }
}
