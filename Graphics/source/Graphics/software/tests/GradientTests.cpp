/*
 * Checks stop lookup, brush accessors, and the pixels that linear, radial and triangle-mesh
 * gradients write into spans. Small builders make red-to-blue gradients and brushes, and Span and
 * its one-pixel relatives read the results back as premultiplied 32-bit words. Expected words are
 * written out by hand or taken from GradientSampler at a known t, so many span checks pin down
 * which t a pixel gets and rely on the separate lookup tests for the colour. The tests share
 * constants and helpers but no mutable state.
 */
#include "tests/TestSupport.h"

#include <Graphics/BitmapBrush.h>
#include <Graphics/Gradient.h>
#include <Graphics/PatternBrush.h>
#include <Graphics/SwBitmapColorSource.h>
#include <Graphics/SwGradientColorSource.h>
#include <Graphics/SwTriMesh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

using namespace Graphics;

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Reads pixels x0 up to but not including x1, so index i is pixel x0 + i. x1 must not be below x0:
// at x1 = x0 - 1 the buffer would be empty and back() would have no element.
std::vector<uint32_t> Span(const SwColorSource& source, int x0, int x1, int y) {
    std::vector<uint32_t> out(size_t(x1 - x0) + 1, 0xDEADBEEFu);  // one sentinel word past the span
    source.FillSpan(x0, x1, y, reinterpret_cast<uint8_t*>(out.data()));
    EXPECT_EQ(0xDEADBEEFu, out.back());
    out.pop_back();
    return out;
}

uint32_t Pixel(const SwColorSource& source, int x, int y) { return Span(source, x, x + 1, y)[0]; }

uint32_t FillerPixel(const RadialGradientFiller& filler, int x, int y) {
    uint32_t out[2] = {0xDEADBEEFu, 0xDEADBEEFu};
    filler.FillSpan(x, x + 1, y, reinterpret_cast<uint8_t*>(out));
    EXPECT_EQ(0xDEADBEEFu, out[1]);
    return out[0];
}

// Red sits at t = 0 and blue at t = 1, so a pure kRed or kBlue outside the circles tells which end
// was extended.
std::shared_ptr<RadialGradient> Radial(Point<float> s, float r0, Point<float> e, float r1, bool extendStart,
                                       bool extendEnd) {
    auto g = std::make_shared<RadialGradient>(Color(kRed), Color(kBlue), s, r0, e, r1);
    g->SetExtendStart(extendStart);
    g->SetExtendEnd(extendEnd);
    return g;
}

std::shared_ptr<GradientBrush> LinearBrush(Point<float> p0, Point<float> p1, bool extend,
                                           const Matrix& transform = Matrix(), float opacity = 1.0f) {
    auto g = std::make_shared<LinearGradient>(Color(kRed), Color(kBlue), p0, p1);
    g->SetExtendStart(extend);
    g->SetExtendEnd(extend);
    auto brush = std::make_shared<GradientBrush>(g);
    brush->SetTransform(transform);
    brush->SetOpacity(opacity);
    return brush;
}

// Reports whatever kind number it is given but derives straight from Gradient, which lets a test
// separate the answer of GetType from the real class.
class OtherGradient : public Gradient {
public:
    explicit OtherGradient(int32_t type) : m_type(type) {}
    int32_t GetType() const override { return m_type; }

private:
    int32_t m_type;
};

}  // namespace

// The lookup takes the first stop whose position is not below t and blends towards it from the
// stop before. In jump, t = 0.5 therefore lands on the first blue stop, while a t just above uses
// the green stop and the last one. Below the first stop its colour holds; past the last the result
// is 0.
TEST(GradientStopCollection, ColourLookup) {
    GradientStopCollection two;
    two.InsertStop(1.0f, kBlue);  // out of order on purpose
    two.InsertStop(0.0f, Color(1, 0, 0, 1));
    // A, B, C, D with B and C sharing 0.5.
    GradientStopCollection jump;
    const GradientStop stops[] = {{0.0f, kRed}, {0.5f, kBlue}, {0.5f, kGreen}, {1.0f, kBlue}};
    jump.InsertStops(stops, 4);
    GradientStopCollection inner;  // stops inside 0..1, and one below 0
    inner.InsertStop(0.2f, kRed);
    inner.InsertStop(0.8f, kBlue);
    // With stops at -1 and 1, t = 0 lies halfway, so the NaN case here shows that NaN becomes 0
    // and does not just fall to the first colour.
    GradientStopCollection below;
    below.InsertStop(-1.0f, kRed);
    below.InsertStop(1.0f, kBlue);
    GradientStopCollection empty;

    struct Case {
        const GradientStopCollection* stops;
        float t;
        uint32_t expected;
    } cases[] = {
        {&two, 0.0f, kRed},
        {&two, 1.0f, kBlue},
        {&two, 0.5f, 0xFF800080u},  // halfway: 127.5 rounds up in both channels
        {&two, 1.0001f, 0u},        // past the last stop
        {&two, kNaN, kRed},         // NaN reads as 0
        {&jump, 0.5f, kBlue},       // the first inserted at the shared position
        {&jump, 0.5000001f, kGreen},       // from C (green) towards D, nearly C itself
        {&jump, 0.4999f, kBlue},    // from A towards B, w = 0 takes B whole
        {&jump, 0.25f, 0xFF800080u},
        {&inner, 0.1f, kRed},       // below the first stop: the first colour
        {&inner, -5.0f, kRed},
        {&inner, 0.9f, 0u},
        {&below, 0.0f, 0xFF800080u},
        {&below, kNaN, 0xFF800080u},
        {&empty, 0.5f, 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.stops->GetColor(c.t)) << "t " << c.t << std::hex << " got " << c.stops->GetColor(c.t);
}

// A search started from any hint finds the stops a fresh search finds and
// leaves the hint at std::lower_bound's place: near and far hints, t
// walking up and down a ramp with shared positions, t off both ends.
TEST(GradientStopCollection, HintedLookupMatchesFreshSearch) {
    // Positions are (i - i / 5) / 40: stops 4 and 5 both sit at 0.1, and the last, i = 39, sits at
    // 32 / 40 = 0.8, so a larger t is past the end.
    constexpr int kStops = 40;
    GradientStopCollection ramp;
    std::vector<GradientStop> sorted;
    for (int i = 0; i < kStops; ++i) {
        // Every fifth position twice, so that the ramp jumps there.
        const float position = float(i - i / 5) / float(kStops);
        // Red climbs and blue falls by 6 per stop, ending at 234 and 21, so no byte overflows and
        // two stops sharing a position still differ in colour.
        const uint32_t color = 0xFF000000u | uint32_t(i * 6) << 16 | uint32_t(255 - i * 6);
        ramp.InsertStop(position, color);
        sorted.push_back(GradientStop{position, color});
    }
    // Index of the first stop at or after t: 0 for negative t, 4 for t = 0.1 (the earlier of the
    // pair), kStops past 0.8.
    auto expectedPlace = [&](float t) {
        return size_t(std::lower_bound(sorted.begin(), sorted.end(), t,
                                       [](const GradientStop& s, float p) { return s.position < p; }) -
                      sorted.begin());
    };
    std::vector<float> ts;
    // Steps of 0.005 from -0.1 to 1.1. Between 0 and 0.8 every fifth value hits a stop position
    // exactly, where a wrong comparison would choose the neighbour.
    for (int k = -20; k <= 220; ++k)
        ts.push_back(float(k) / 200.0f);  // up
    for (int k = 220; k >= -20; k -= 3)
        ts.push_back(float(k) / 200.0f);  // down, a few stops at a time
    ts.insert(ts.end(), {0.9f, 0.05f, 0.75f, 0.1f, 0.8f, 0.025f});  // jumps back and forth
    size_t walking = 0;
    for (const float t : ts) {
        EXPECT_EQ(ramp.GetColor(t), ramp.GetColor(t, walking)) << "t " << t;
        EXPECT_EQ(expectedPlace(t), walking) << "t " << t;
        // kStops is the ordinary one-past-the-end place; the two starts beyond it require that a
        // hint outside the collection is accepted and brought back into range.
        for (size_t start = 0; start <= size_t(kStops) + 2; ++start) {
            size_t hint = start;
            EXPECT_EQ(ramp.GetColor(t), ramp.GetColor(t, hint)) << "t " << t << " from " << start;
            EXPECT_EQ(expectedPlace(t), hint) << "t " << t << " from " << start;
        }
    }
}

// The colours 1 to 5 are tags that tell which insertions survive. Stops are kept by position, and
// equal positions keep their order of arrival, so tags 1, 2, 3 come back as 2, 1, 3.
TEST(GradientStopCollection, InsertionOrderAndBadInput) {
    GradientStopCollection stops;
    stops.InsertStop(0.5f, 1u);
    stops.InsertStop(0.2f, 2u);
    stops.InsertStop(0.5f, 3u);
    stops.InsertStop(kNaN, 4u);  // has no place on the ramp
    stops.InsertStops(nullptr, 3);
    const GradientStop none[] = {{0.9f, 5u}};
    stops.InsertStops(none, 0);
    const std::vector<GradientStop> got = stops.GetStopsCollection();
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(2u, got[0].color);
    EXPECT_EQ(1u, got[1].color);
    EXPECT_EQ(3u, got[2].color);
    EXPECT_EQ(0.5f, got[2].position);
}

// The sampler is made while the collection is empty and must see stops added later, so it cannot
// work from a copy. For the product, alpha 128 is raised to 129, and 32895 >> 8 is 128; an opaque
// 255 becomes 256 and leaves channels unchanged.
TEST(GradientSampler, PremultipliesAndSharesTheStops) {
    auto g = std::make_shared<LinearGradient>(nullptr, 0, Point<float>(0, 0), Point<float>(1, 0));
    GradientSampler sampler(g);
    EXPECT_EQ(0u, sampler.GetColor(0.5f));
    g->GetGradientStopCollection()->InsertStop(0.0f, 0x80FF0000u);
    g->GetGradientStopCollection()->InsertStop(1.0f, kBlue);
    EXPECT_EQ(0x80800000u, sampler.GetColor(0.0f));  // red 255*129 >> 8
    EXPECT_EQ(kBlue, sampler.GetColor(1.0f));
    EXPECT_EQ(0u, GradientSampler(nullptr).GetColor(0.5f));
}

// The factors fit int(opacity * 255) + 1, used with a shift by 8: 0.5 gives 127 + 1 = 128. Without
// the clamp, 1.5 would give 383 and carry a full channel out of its byte. Factor 1, for zero and
// NaN, still paints nothing, as 255 * 1 >> 8 is 0.
TEST(GradientOpacityFactor, ClampsBeforeConverting) {
    const std::pair<float, uint32_t> cases[] = {{1.0f, 256}, {0.5f, 128}, {0.0f, 1},     {1.5f, 256},
                                                {1.004f, 256}, {-0.2f, 1}, {kNaN, 1}};
    for (auto [opacity, factor] : cases)
        EXPECT_EQ(factor, GradientOpacityFactor(opacity)) << opacity;
}

// The constructor with one point and one radius centres both circles there and starts at radius 0,
// so t grows outwards from the centre.
TEST(Brushes, ConstructionAndAccessors) {
    auto radial = std::make_shared<RadialGradient>(Color(kRed), Color(kBlue), Point<float>(3, 4), 10.0f);
    EXPECT_EQ(0.0f, radial->GetStartRadius());
    EXPECT_EQ(10.0f, radial->GetEndRadius());
    EXPECT_EQ(radial->GetStartPoint(), radial->GetEndPoint());
    EXPECT_EQ(Point<float>(3, 4), radial->GetStartPoint());
    EXPECT_FALSE(radial->IsExtendStart());
    EXPECT_FALSE(radial->IsExtendEnd());
    EXPECT_EQ(Gradient::RadialType, radial->GetType());
    EXPECT_EQ(2u, radial->GetGradientStopCollection()->GetStopsCollection().size());

    const GradientStop stops[] = {{0.0f, kRed}, {0.3f, kGreen}, {1.0f, kBlue}};
    LinearGradient linear(stops, 3, Point<float>(0, 0), Point<float>(5, 0));
    EXPECT_EQ(Gradient::LinearType, linear.GetType());
    EXPECT_EQ(3u, linear.GetGradientStopCollection()->GetStopsCollection().size());

    GradientBrush brush(radial);
    EXPECT_EQ(Brush::GradientBrushType, brush.GetType());
    EXPECT_EQ(radial, brush.GetGradient());
    EXPECT_EQ(Matrix(), brush.GetTransform());
    EXPECT_EQ(1.0f, brush.GetOpacity());
    brush.SetGradient(nullptr);
    EXPECT_EQ(nullptr, brush.GetGradient());

    PatternBrush pattern(nullptr);
    EXPECT_EQ(Brush::PatternBrushType, pattern.GetType());
    EXPECT_EQ(nullptr, pattern.GetPattern());

    BitmapBrush bitmap(nullptr);
    EXPECT_EQ(InterpolationMode::Linear, bitmap.GetInterpolationMode());
    EXPECT_EQ(ExtendMode::Clamp, bitmap.GetExtendModeX());
    EXPECT_EQ(ExtendMode::Clamp, bitmap.GetExtendModeY());

    const Vertex vertices[] = {{Point<float>(0, 0), kRed}, {Point<float>(1, 0), kGreen}};
    TriMeshGradient mesh(vertices, 2);
    EXPECT_EQ(Gradient::TriMeshType, mesh.GetType());
    EXPECT_EQ(2u, mesh.GetVertices().size());
    EXPECT_TRUE(TriMeshGradient(nullptr, 5).GetVertices().empty());
}

// Parameters of two-circle gradients under the identity, painted as PDF
// radial shadings are.
TEST(RadialGradientFiller, RootChoiceAndExtends) {
    // t names the circle with centre s + t(e - s) and radius r0 + t(r1 - r0) that passes through
    // the point. The larger t wins if its radius is not negative and it lies in 0..1 or on an
    // extended side; otherwise the smaller is tried. In the shrinking cone, x = 27 solves to about
    // 1.057 and 0.68: unextended, 1.057 is refused and 0.68 is used; with the end extended, 1.057
    // wins and gives blue.
    struct Case {
        const char* name;
        Point<float> s;
        float r0;
        Point<float> e;
        float r1;
        bool extendStart, extendEnd;
        // Whole coordinates stand for the point itself, not the pixel's centre: x = 5 against an
        // end radius of 10 gives exactly t = 0.5.
        int x, y;
        float t;            // sampled at t when >= 0
        uint32_t otherwise;  // else this word
    } cases[] = {
        {"centred t 0.5", {0, 0}, 0, {0, 0}, 10, false, false, 5, 0, 0.5f, 0},
        {"centred past end", {0, 0}, 0, {0, 0}, 10, false, false, 20, 0, -1, 0},
        {"centred past end extended", {0, 0}, 0, {0, 0}, 10, false, true, 20, 0, -1, kBlue},
        {"cylinder larger root", {0, 0}, 5, {20, 0}, 5, false, false, 10, 0, 0.75f, 0},
        {"cylinder past end", {0, 0}, 5, {20, 0}, 5, false, false, 27, 0, -1, 0},
        {"cylinder past end extended", {0, 0}, 5, {20, 0}, 5, false, true, 27, 0, -1, kBlue},
        {"cylinder before start extended", {0, 0}, 5, {20, 0}, 5, true, false, -8, 0, -1, kRed},
        {"inside the start circle", {0, 0}, 5, {20, 0}, 5, true, false, -3, 0, 0.1f, 0},
        {"shrinking cone extended", {0, 0}, 10, {30, 0}, 5, false, true, 27, 0, -1, kBlue},
        {"shrinking cone smaller root", {0, 0}, 10, {30, 0}, 5, false, false, 27, 0, 0.68f, 0},
        {"past the apex", {0, 0}, 5, {30, 0}, 10, true, true, -40, 0, -1, 0},
        {"negative start radius", {0, 0}, -5, {0, 0}, 5, false, false, 2, 0, 0.7f, 0},
        {"zero radii on the axis", {0, 0}, 0, {10, 0}, 0, false, false, 5, 0, 0.5f, 0},
        {"zero radii off the axis", {0, 0}, 0, {10, 0}, 0, true, true, 5, 1, -1, 0},
        {"coincident circles", {3, 3}, 4, {3, 3}, 4, true, true, 3, 3, -1, 0},
        {"coincident points", {3, 3}, 4, {3, 3}, 4, true, true, 7, 3, -1, 0},
    };
    // Past the apex both solutions, about -1.29 and -1.4, have negative radii, so nothing is
    // painted even with both ends extended. With the negative start radius, x = 2 solves to 0.7
    // (radius 2) and 0.3 (radius -2), so 0.7 remains.
    for (const Case& c : cases) {
        auto g = Radial(c.s, c.r0, c.e, c.r1, c.extendStart, c.extendEnd);
        RadialGradientFiller filler(g, Matrix(), 1.0f);
        const uint32_t expected = c.t >= 0 ? GradientSampler(g).GetColor(c.t) : c.otherwise;
        EXPECT_EQ(expected, FillerPixel(filler, c.x, c.y)) << c.name << std::hex << " " << expected;
    }
}

// At x = 20, t is 2 and the blue end is extended, so opacity alone shapes the word: 0.5 gives
// factor 128, and 255 * 128 >> 8 = 127 in alpha and blue.
TEST(RadialGradientFiller, OpacityTransformsAndSpans) {
    auto g = Radial({0, 0}, 0, {0, 0}, 10, true, true);
    EXPECT_EQ(0x7F00007Fu, FillerPixel(RadialGradientFiller(g, Matrix(), 0.5f), 20, 0));
    EXPECT_EQ(kBlue, FillerPixel(RadialGradientFiller(g, Matrix(), 7.0f), 20, 0));
    EXPECT_EQ(0u, FillerPixel(RadialGradientFiller(g, Matrix(), kNaN), 20, 0));
    // The gradient maps to span space: scaled by 2, span (10, 0) is t 0.5.
    EXPECT_EQ(GradientSampler(g).GetColor(0.5f), FillerPixel(RadialGradientFiller(g, Matrix::Scale(2, 2), 1), 10, 0));
    // Singular and non-finite transforms squeeze the gradient away.
    EXPECT_EQ(0u, FillerPixel(RadialGradientFiller(g, Matrix(1, 0, 2, 0, 0, 0), 1), 0, 0));
    EXPECT_EQ(0u, FillerPixel(RadialGradientFiller(g, Matrix(kNaN, 0, 0, 1, 0, 0), 1), 0, 0));
    EXPECT_EQ(0u, FillerPixel(RadialGradientFiller(nullptr, Matrix(), 1), 0, 0));
    // Spans: nothing for x1 <= x0; later stops are seen by an existing filler.
    RadialGradientFiller filler(g, Matrix(), 1.0f);
    // Must survive both an empty and a reversed range; a length of x1 - x0 taken as unsigned would
    // overrun it.
    uint32_t word = 0xDEADBEEFu;
    filler.FillSpan(5, 5, 0, reinterpret_cast<uint8_t*>(&word));
    filler.FillSpan(5, 2, 0, reinterpret_cast<uint8_t*>(&word));
    EXPECT_EQ(0xDEADBEEFu, word);
    g->GetGradientStopCollection()->InsertStop(0.5f, kGreen);
    EXPECT_EQ(kGreen, FillerPixel(filler, 5, 0));
}

// The projection turns span points into units of the axis: a length of 10 scales by 1 / 10, so x =
// 5 gives t = 0.5. The axis is horizontal, so the row must not matter.
TEST(SwLinearGradientColorSource, ProjectionAndEnds) {
    auto brush = LinearBrush({0, 0}, {10, 0}, true);
    SwLinearGradientColorSource source(brush, Matrix());
    const Matrix& p = source.GetProjection();
    EXPECT_FLOAT_EQ(0.1f, p.m11);
    EXPECT_FLOAT_EQ(0.1f, p.m22);
    EXPECT_EQ(0.0f, std::fabs(p.m12) + std::fabs(p.m21) + std::fabs(p.dx) + std::fabs(p.dy));
    GradientSampler sampler(std::static_pointer_cast<LinearGradientBase>(brush->GetGradient()));
    for (int y : {0, 7, -3})
        EXPECT_EQ(sampler.GetColor(0.5f), Span(source, 5, 9, y)[0]) << y;
    const std::vector<uint32_t> row = Span(source, -2, 12, 0);
    EXPECT_EQ(kRed, row[0]);                     // t < 0, extended
    EXPECT_EQ(sampler.GetColor(0.0f), row[2]);  // pixel 0
    EXPECT_EQ(kBlue, row[13]);                   // pixel 11, t > 1
    const std::vector<uint32_t> bare = Span(SwLinearGradientColorSource(LinearBrush({0, 0}, {10, 0}, false), Matrix()), -2, 12, 0);
    EXPECT_EQ(0u, bare[0]);
    EXPECT_EQ(0u, bare[13]);
    // t = 0 itself belongs to the gradient: the first stop's colour appears there even though the
    // start is not extended.
    EXPECT_EQ(sampler.GetColor(0.0f), bare[2]);
    // Opacity scales the extended ends too.
    const std::vector<uint32_t> half =
        Span(SwLinearGradientColorSource(LinearBrush({0, 0}, {10, 0}, true, Matrix(), 0.5f), Matrix()), -2, 12, 0);
    EXPECT_EQ(0x7F7F0000u, half[0]);
    EXPECT_EQ(0x7F00007Fu, half[13]);
}

// With the axis along y, t is constant along a row, so all ten pixels must match the sampler at y
// / 10. Rows 0 and 10 lie exactly on the unextended ends and are still painted.
TEST(SwLinearGradientColorSource, VerticalAndTransformed) {
    auto vertical = LinearBrush({0, 0}, {0, 10}, false);
    GradientSampler sampler(std::static_pointer_cast<LinearGradientBase>(vertical->GetGradient()));
    SwLinearGradientColorSource source(vertical, Matrix());
    // The span steps t by its own sums: a level apart where a channel lies
    // halfway between two (y = 9: 229.5).
    auto close = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((a >> shift) & 0xFFu) - int((b >> shift) & 0xFFu)) > 1)
                return false;
        return true;
    };
    for (int y = 0; y <= 10; ++y)
        for (uint32_t w : Span(source, -5, 5, y))
            EXPECT_TRUE(close(sampler.GetColor(float(y) / 10.0f), w)) << y << std::hex << " got " << w;
    // Lines of equal t are perpendicular to the axis in gradient space: under
    // a non-uniform scale (2, 1) the point (20, 0) is gradient point (10, 0),
    // t = 0.5 on the diagonal from (0, 0) to (10, 10).
    auto diagonal = LinearBrush({0, 0}, {10, 10}, false, Matrix::Scale(2, 1));
    // The sampler came from the vertical brush, which works because LinearBrush gives its
    // gradients the same two stops.
    EXPECT_EQ(sampler.GetColor(0.5f), Pixel(SwLinearGradientColorSource(diagonal, Matrix()), 20, 0));
    // Gradient y lands at surface y + 10, span y at surface y + 5: span row
    // 10 is gradient row 5.
    auto moved = LinearBrush({0, 0}, {0, 10}, false, Matrix::Translation(0, 10));
    EXPECT_EQ(sampler.GetColor(0.5f), Pixel(SwLinearGradientColorSource(moved, Matrix::Translation(0, 5)), 3, 10));
}

TEST(SwLinearGradientColorSource, DrawsNothingWhenDegenerate) {
    // The determinant is 1 * 0 - 0 * 2 = 0, so there is no inverse.
    const Matrix singular(1, 0, 2, 0, 0, 0);
    const std::shared_ptr<GradientBrush> brushes[] = {
        LinearBrush({4, 4}, {4, 4}, true),                       // start equals end
        LinearBrush({0, 0}, {10, 0}, true, singular),            // singular brush transform
        LinearBrush({0, 0}, {10, 0}, true, Matrix(kNaN, 0, 0, 1, 0, 0)),
        LinearBrush({0, 0}, {1e-30f, 0}, true, Matrix::Scale(1e-30f, 1e-30f)),
    };
    // These brushes extend both ends, so a source that missed the bad case could fill the span
    // with an end colour; zeros show that it drew nothing. In the last brush, 1e-30 scaled by
    // 1e-30 underflows to 0 in float and leaves the axis no length.
    for (const auto& brush : brushes) {
        SwLinearGradientColorSource source(brush, Matrix());
        EXPECT_TRUE(source.IsDegenerate());
        for (uint32_t w : Span(source, -20, 20, 3))
            EXPECT_EQ(0u, w);
    }
    // A singular toTarget too.
    SwLinearGradientColorSource flat(LinearBrush({0, 0}, {10, 0}, true), Matrix(0, 0, 0, 0, 1, 1));
    EXPECT_EQ(0u, Pixel(flat, 3, 3));
}

// The choice is read from the class of the result. The mesh gets real bounds because it is first
// rasterised into a bitmap of their size, which is why a bitmap source comes back.
TEST(SwGradientColorSource, FactoryChoosesByKind) {
    auto linear = LinearBrush({0, 0}, {10, 0}, false);
    EXPECT_TRUE(std::dynamic_pointer_cast<SwLinearGradientColorSource>(
        SwColorSource::CreateFromBrush(linear, Rect<float>(), Matrix())));
    auto radial = std::make_shared<GradientBrush>(Radial({0, 0}, 0, {0, 0}, 10, false, false));
    EXPECT_TRUE(std::dynamic_pointer_cast<SwRadialGradientColorSource>(
        SwColorSource::CreateFromBrush(radial, Rect<float>(), Matrix())));
    const Vertex v[] = {{{0, 0}, kRed}, {{8, 0}, kRed}, {{0, 8}, kRed}};
    auto mesh = std::make_shared<GradientBrush>(std::make_shared<TriMeshGradient>(v, 3));
    EXPECT_TRUE(std::dynamic_pointer_cast<SwBitmapColorSource>(
        SwColorSource::CreateFromBrush(mesh, Rect<float>(0, 0, 8, 8), Matrix())));
    // No gradient at all paints nothing.
    auto none = std::make_shared<GradientBrush>(nullptr);
    EXPECT_EQ(0u, Pixel(*SwColorSource::CreateFromBrush(none, Rect<float>(), Matrix()), 0, 0));

    // A kind number alone must not be enough: the object has to be of the matching class before
    // its members can be used.
    for (int32_t kind : {3, -1, 2, 1, 0}) {
        // A gradient that claims a kind it is not, or an unknown kind.
        auto brush = std::make_shared<GradientBrush>(std::make_shared<OtherGradient>(kind));
        GraphicsTest::ExpectLibraryError([&] { SwGradientColorSource::Factory(brush, Rect<float>(), Matrix()); },
                                         "Not implemented", "Factory");
    }
    // Patterns are refused.
    GraphicsTest::ExpectLibraryError(
        [&] { SwColorSource::CreateFromBrush(std::make_shared<PatternBrush>(nullptr), Rect<float>(), Matrix()); },
        "Not implemented", "CreateFromBrush");
}

// Points go from span to surface through the target matrix, then through the inverse of the brush
// transform. Span x = 30 is surface 125 and gradient 25, so t = 2.5 takes the extended blue end.
// New sources are built after the brush changes, so no live update is assumed.
TEST(SwRadialGradientColorSource, MapsThroughBrushAndTarget) {
    auto g = Radial({0, 0}, 0, {0, 0}, 10, false, true);
    auto brush = std::make_shared<GradientBrush>(g);
    brush->SetTransform(Matrix::Translation(100, 0));
    // Span (0, 0) is surface (95, 0): gradient point (-5, 0), t 0.5.
    SwRadialGradientColorSource source(brush, Matrix::Translation(95, 0));
    EXPECT_EQ(GradientSampler(g).GetColor(0.5f), Pixel(source, 0, 0));
    EXPECT_EQ(kBlue, Pixel(source, 30, 0));
    brush->SetOpacity(0.5f);
    EXPECT_EQ(0x7F00007Fu, Pixel(SwRadialGradientColorSource(brush, Matrix::Translation(95, 0)), 30, 0));
    brush->SetTransform(Matrix(1, 0, 2, 0, 0, 0));
    EXPECT_EQ(0u, Pixel(SwRadialGradientColorSource(brush, Matrix()), 30, 0));
}

// The bitmap takes its size from the bounds, 30.2 - 10.2 = 20 pixels a side, while the fractional
// corner is kept in the transform that places it.
TEST(SwTriMeshGradient, BoundsPlacement) {
    // One opaque triangle covering the whole of the bounds and more.
    const Vertex v[] = {{{-100, -100}, kGreen}, {{300, -100}, kGreen}, {{-100, 300}, kGreen}};
    auto mesh = std::make_shared<TriMeshGradient>(v, 3);
    SwTriMeshGradientGenerator generator;
    generator.Set(mesh, Matrix(), Rect<float>(10.2f, 20.7f, 30.2f, 40.7f));
    ASSERT_TRUE(generator.GetBitmap());
    EXPECT_EQ(Size<int>(20, 20), generator.GetBitmap()->GetSize());
    EXPECT_EQ(PixelFormat::ARGB8p, generator.GetBitmap()->GetPixelFormat());
    EXPECT_EQ(Matrix::Translation(10.2f, 20.7f), generator.GetTransform());

    auto brush = std::make_shared<GradientBrush>(mesh);
    auto source = CreateTriMeshGradientColorSource(brush, Rect<float>(10.2f, 20.7f, 30.2f, 40.7f), Matrix());
    EXPECT_EQ(kGreen, Pixel(*source, 10, 21));

    // Parts of the bounds no triangle covers are transparent.
    const Vertex small[] = {{{0, 0}, kRed}, {{4, 0}, kRed}, {{0, 4}, kRed}};
    auto corner = std::make_shared<GradientBrush>(std::make_shared<TriMeshGradient>(small, 3));
    auto partly = CreateTriMeshGradientColorSource(corner, Rect<float>(0, 0, 10, 10), Matrix());
    EXPECT_EQ(kRed, Pixel(*partly, 0, 0));
    EXPECT_EQ(0u, Pixel(*partly, 8, 8));
    // Mesh to span: the brush transform, then the inverse of toTarget. The
    // triangle lands on (-5, 0), (3, 0), (-5, 8): x + y < 3.
    corner->SetTransform(Matrix::Scale(2, 2));
    auto mapped = CreateTriMeshGradientColorSource(corner, Rect<float>(0, 0, 10, 10), Matrix::Translation(5, 0));
    // Judged at pixel centres, (0, 1) and (1, 0) have x + y = 2 and are inside, while (2, 2) gives
    // 5 and (3, 0) gives 4.
    EXPECT_EQ(kRed, Pixel(*mapped, 0, 1));
    EXPECT_EQ(kRed, Pixel(*mapped, 1, 0));
    EXPECT_EQ(0u, Pixel(*mapped, 2, 2));
    EXPECT_EQ(0u, Pixel(*mapped, 3, 0));
    corner->SetTransform(Matrix());

    // Bounds under half a pixel, or not finite, give a transparent source.
    for (const Rect<float>& r : {Rect<float>(0, 0, 0.4f, 10), Rect<float>(0, 0, 10, 0.2f),
                                 Rect<float>(kNaN, 0, 10, 10), Rect<float>(0, 0, 10, kNaN)}) {
        // This brush's mesh covers far more than the bounds in green, so the transparency comes
        // from the bounds alone. A side of 0.4 or 0.2 rounds to 0 pixels, leaving no bitmap to
        // draw.
        auto s = CreateTriMeshGradientColorSource(brush, r, Matrix());
        EXPECT_TRUE(std::dynamic_pointer_cast<SwSolidColorSource>(s));
        EXPECT_EQ(0u, Pixel(*s, 0, 0));
    }
}

// A tile of a page starts its spans wherever the tile's edge falls: every
// pixel of a row is the same whichever span it comes in, here on an axis
// turned under a brush transform far from the origin.
TEST(SwLinearGradientColorSource, SpansStartingAnywhereGiveTheRowsPixels) {
    // Equality here is exact, without the one-level tolerance of the vertical test. It needs t at
    // a pixel to be independent of where the span began, since rounding gathered along a span
    // would differ between cuts.
    const auto brush =
        LinearBrush({-3000, 500}, {5000.5f, 1700}, true, Matrix(0.83f, 0.21f, -0.17f, 0.91f, 12.3f, -7.9f));
    const SwLinearGradientColorSource page(brush, Matrix());
    const SwLinearGradientColorSource tiles(brush, Matrix());
    // The first and last cuts bound the whole row of 1550 pixels. The first part is a single
    // pixel; the others are 97 to 476 long.
    const int cuts[] = {-50, -49, 97, 256, 512, 609, 768, 1024, 1500};
    for (const int y : {0, 5, 333}) {
        const std::vector<uint32_t> whole = Span(page, cuts[0], cuts[std::size(cuts) - 1], y);
        std::vector<uint32_t> parts;
        for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
            const std::vector<uint32_t> part = Span(tiles, cuts[i], cuts[i + 1], y);
            parts.insert(parts.end(), part.begin(), part.end());
        }
        EXPECT_EQ(whole, parts) << "row " << y;
    }
}
