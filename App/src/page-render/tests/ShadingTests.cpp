// Shadings: the stops of axial and radial gradients, the strips of triangle
// meshes, patch subdivision, the sample grid of function-based shadings, and
// whole pages with `sh` and shading patterns drawn by the real services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

#include "RenderTestSupport.h"
#include "Shadings.h"
#include "Stages.h"

using prt::Canvas;
using prt::kAll;
using prt::kFlip;
using prt::Near;
using prt::TestDoc;

namespace {

int Channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }

TEST(ShadingStops, AxialSpacingFollowsTheDeviceLength) {
  const float nan = std::nanf("");
  struct Row {
    const char* what;
    SLPointF start, end;
    SL::Matrix matrix;
    size_t count;  // 0: no brush
  } rows[] = {
      {"1000 device units", {0, 0}, {1000, 0}, SL::Matrix(), 512},
      {"100 units scaled by 10", {0, 0}, {0, 100}, SL::Matrix(10, 0, 0, 10, 0, 0), 512},
      {"4 device units", {0, 0}, {4, 0}, SL::Matrix(), 5},
      {"2 units scaled by 2", {5, 5}, {5, 7}, SL::Matrix(2, 0, 0, 2, 0, 0), 5},
      {"half a unit", {0, 0}, {0.5f, 0}, SL::Matrix(), 2},
      {"singular matrix", {0, 0}, {1000, 0}, SL::Matrix(0, 0, 0, 0, 0, 0), 2},
      {"matrix of NaN", {0, 0}, {1000, 0}, SL::Matrix(nan, 0, 0, nan, 0, 0), 2},
      {"coincident points", {3, 4}, {3, 4}, SL::Matrix(), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<float> t = pdview::AxialStopPositions(r.start, r.end, r.matrix);
    ASSERT_EQ(t.size(), r.count);
    if (t.empty()) continue;
    const size_t n = t.size() - 1;
    for (size_t i = 0; i <= n; ++i) EXPECT_FLOAT_EQ(t[i], float(i) / float(n));
    EXPECT_EQ(t.front(), 0.0f);
    EXPECT_EQ(t.back(), 1.0f);
  }
  const std::vector<float> radial = pdview::RadialStopPositions();
  ASSERT_EQ(radial.size(), 512u);
  EXPECT_EQ(radial[1], 1.0f / 511.0f);
  EXPECT_EQ(radial.back(), 1.0f);
}

TEST(ShadingStops, JumpsStayEdgesAndSteepRampsStayRamps) {
  // Eleven stops, 0 to 1; grey levels as colours.
  std::vector<float> positions;
  for (int i = 0; i <= 10; ++i) positions.push_back(float(i) / 10.0f);
  auto grey = [](int v) { return 0xFF000000u | uint32_t(v) * 0x010101u; };
  struct Row {
    const char* what;
    std::function<uint32_t(float)> colour;
    size_t added;  // stops added to the evenly spaced ones
    float edge;    // where the last stop of 20 and the first of 220 close in, for a jump
  } rows[] = {
      {"a jump inside an interval", [&](float t) { return grey(t < 0.437f ? 20 : 220); }, 2, 0.437f},
      {"a jump onto a stop", [&](float t) { return grey(t < 0.5f ? 20 : 220); }, 1, 0.5f},
      {"a steep continuous ramp",
       [&](float t) { return grey(int(std::lround(std::clamp((t - 0.42f) / 0.03f, 0.0f, 1.0f) * 200.0f)) + 20); }, 0,
       -1},
      {"a gentle ramp", [&](float t) { return grey(int(t * 60.0f)); }, 0, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<GGradientStop> stops = pdview::RampStops(positions, r.colour);
    ASSERT_EQ(stops.size(), positions.size() + r.added);
    for (size_t i = 1; i < stops.size(); ++i) EXPECT_LE(stops[i - 1].offset, stops[i].offset);
    // The evenly spaced stops are all kept, with their colours, and every
    // stop has the colour of its place.
    size_t kept = 0;
    for (const GGradientStop& s : stops) {
      EXPECT_EQ(s.color, r.colour(s.offset)) << s.offset;
      for (const float t : positions) kept += s.offset == t;
    }
    EXPECT_EQ(kept, positions.size());
    if (r.edge < 0) continue;
    size_t last = 0;
    while (last + 1 < stops.size() && stops[last + 1].color == grey(20)) ++last;
    ASSERT_LT(last + 1, stops.size());
    EXPECT_NEAR(stops[last].offset, r.edge, 1e-6);
    EXPECT_NEAR(stops[last + 1].offset, r.edge, 1e-6);
    EXPECT_EQ(stops[last + 1].color, grey(220));
  }
}

GMeshVertex V(float x, float y, uint32_t c = 0xFF000000u) { return GMeshVertex{x, y, c}; }

TEST(ShadingMeshes, TriangleAndLatticeStrips) {
  const std::vector<GMeshVertex> triangles = {V(0, 0), V(1, 0), V(0, 1), V(5, 5), V(6, 5), V(5, 6), V(9, 9)};
  const std::vector<GMeshVertex> strip = pdview::FreeFormStrip(triangles);
  ASSERT_EQ(strip.size(), 10u) << "a trailing vertex short of a triangle is left out";
  const float xs[] = {0, 0, 1, 0, 0, 5, 5, 6, 5, 5};
  const float ys[] = {0, 0, 0, 1, 1, 5, 5, 5, 6, 6};
  for (size_t k = 0; k < 10; ++k) EXPECT_TRUE(strip[k].x == xs[k] && strip[k].y == ys[k]) << k;

  std::vector<GMeshVertex> grid;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) grid.push_back(V(float(c), float(r)));
  const std::vector<GMeshVertex> lattice = pdview::LatticeStrip(grid, 4);
  ASSERT_EQ(lattice.size(), 20u);
  // Each strip: previous row's first, pairs (previous j, current j), current last.
  for (int s = 0; s < 2; ++s) {
    const GMeshVertex* p = &lattice[size_t(s) * 10];
    EXPECT_TRUE(p[0].x == 0 && p[0].y == float(s));
    for (int j = 0; j < 4; ++j) {
      EXPECT_TRUE(p[1 + 2 * j].x == float(j) && p[1 + 2 * j].y == float(s));
      EXPECT_TRUE(p[2 + 2 * j].x == float(j) && p[2 + 2 * j].y == float(s + 1));
    }
    EXPECT_TRUE(p[9].x == 3 && p[9].y == float(s + 1));
  }
  struct Row {
    int perRow;
    size_t vertices, expected;
  } rows[] = {{0, 12, 0}, {-3, 12, 0}, {1, 3, 8}, {4, 3, 0}, {5, 12, 12}};
  for (const Row& r : rows) {
    const std::vector<GMeshVertex> some(grid.begin(), grid.begin() + long(r.vertices));
    EXPECT_EQ(pdview::LatticeStrip(some, r.perRow).size(), r.expected) << "row length " << r.perRow;
  }
}

// A patch whose 16 control points lie on an even grid: every second
// difference and the twist are 0.
pdview::PatchInput FlatPatch(float x, float y, float size, uint32_t color) {
  pdview::PatchInput p{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) p.points[4 * i + j] = SLPointF{x + size * float(j) / 3, y + size * float(i) / 3};
  for (uint32_t& c : p.colors) c = color;
  return p;
}

TEST(PatchSubdivisionTest, FlatPatchesGiveSixteenPiecesInPatchOrder) {
  const uint32_t c = 0xFF336699u;
  const std::vector<GMeshVertex> one = pdview::SubdividePatches({FlatPatch(0, 0, 1, c)});
  ASSERT_EQ(one.size(), 96u);
  int kept = 0;
  for (const GMeshVertex& v : one) {
    const bool corner = (v.x == 0 || v.x == 1) && (v.y == 0 || v.y == 1);
    kept += corner;
    // A patch of one colour keeps it on every piece, alpha included.
    EXPECT_EQ(v.color, c) << v.x << "," << v.y;
  }
  EXPECT_EQ(kept, 6) << "each corner of the patch in the piece that holds it";
  // Depth first: the first piece holds corner P00 (its strip starts with
  // its corner[1], then corner[0]); the last piece holds P33 as its corner[2].
  EXPECT_TRUE(one[2].x == 0 && one[2].y == 0);
  EXPECT_TRUE(one[93].x == 1 && one[93].y == 1);
  // Pieces of a quarter: the first piece spans a quarter in both directions.
  EXPECT_FLOAT_EQ(one[0].x, 0.25f);
  EXPECT_FLOAT_EQ(one[4].y, 0.25f);

  const std::vector<GMeshVertex> two =
      pdview::SubdividePatches({FlatPatch(0, 0, 1, c), FlatPatch(10, 0, 1, 0xFF00FF00u)});
  ASSERT_EQ(two.size(), 192u);
  for (size_t k = 0; k < 192; ++k) EXPECT_EQ(two[k].x >= 10, k >= 96) << k;
}

TEST(PatchSubdivisionTest, PieceColoursAreTheCornersInterpolatedToTheNearestLevel) {
  // Odd levels at the corners, so that halving bytes would drop a level at
  // each split. On a flat unit patch a piece corner at (x, y) is at u = x,
  // v = y: its colour is the bilinear mix of the patch corners there.
  pdview::PatchInput p = FlatPatch(0, 0, 1, 0);
  const uint32_t corners[4] = {0xFF6BCB0Du, 0xFBFB3997u, 0xFD217DF1u, 0xFFC7EF4Du};  // (0,0) (1,0) (1,1) (0,1)
  std::copy(std::begin(corners), std::end(corners), p.colors);
  const std::vector<GMeshVertex> strip = pdview::SubdividePatches({p});
  ASSERT_EQ(strip.size(), 96u);
  for (const GMeshVertex& v : strip) {
    const double w[4] = {(1 - v.x) * (1 - v.y), v.x * (1 - v.y), v.x * v.y, (1 - v.x) * v.y};
    for (int shift = 0; shift < 32; shift += 8) {
      double exact = 0;
      for (int k = 0; k < 4; ++k) exact += w[k] * Channel(corners[k], shift);
      EXPECT_LE(std::fabs(Channel(v.color, shift) - exact), 0.5) << v.x << "," << v.y << " bits " << shift;
    }
  }
}

TEST(PatchSubdivisionTest, CurvedEdgesSplitOnTheCurve) {
  // The left edge (P00 to P30) bulges to x = -30 at its middle; the right
  // edge is straight. The first split cuts the edges at their midpoints:
  // the curve's own point on the left, the plain average on the right.
  pdview::PatchInput p = FlatPatch(0, 0, 90, 0xFFFFFFFFu);
  p.points[4].x = -40;
  p.points[8].x = -40;
  const std::vector<GMeshVertex> strip = pdview::SubdividePatches({p});
  EXPECT_GT(strip.size(), 96u) << "a curved edge needs more than the forced splits";
  EXPECT_EQ(strip.size() % 6, 0u);
  bool onCurve = false, onChord = false, plainRight = false;
  for (const GMeshVertex& v : strip) {
    if (std::fabs(v.y - 45) < 1e-3f && std::fabs(v.x + 30) < 1e-3f) onCurve = true;
    if (std::fabs(v.y - 45) < 1e-3f && v.x == 0) onChord = true;
    if (std::fabs(v.y - 45) < 1e-3f && std::fabs(v.x - 90) < 1e-3f) plainRight = true;
  }
  EXPECT_TRUE(onCurve);
  EXPECT_FALSE(onChord);
  EXPECT_TRUE(plainRight);
  // Every piece corner on the left edge lies on the curve x = -120 t (1 - t).
  for (const GMeshVertex& v : strip) {
    if (v.x >= 0 || v.y <= 0 || v.y >= 90) continue;
    const float t = v.y / 90;
    EXPECT_GE(v.x, -120 * t * (1 - t) - 1e-3f);
  }
}

TEST(PatchSubdivisionTest, BadCoordinatesStayBounded) {
  pdview::PatchInput nan = FlatPatch(0, 0, 1, 0xFF000000u);
  nan.points[5].x = std::nanf("");
  pdview::PatchInput inf = FlatPatch(0, 0, 1, 0xFF000000u);
  inf.points[15].y = INFINITY;
  EXPECT_TRUE(pdview::SubdividePatches({nan, inf}).empty());
  EXPECT_EQ(pdview::SubdividePatches({nan, FlatPatch(0, 0, 1, 0xFF000000u)}).size(), 96u);

  pdview::PatchInput huge = FlatPatch(0, 0, 1, 0xFF000000u);
  huge.points[5] = SLPointF{1e30f, -1e30f};
  huge.points[10] = SLPointF{-1e30f, 1e30f};
  EXPECT_EQ(pdview::SubdividePatches({huge}).size(), size_t(pdview::kMaxPatchPieces) * 6);
  const std::vector<pdview::PatchInput> many(20, huge);
  EXPECT_EQ(pdview::SubdividePatches(many).size(), size_t(pdview::kMaxMeshPieces) * 6);
}

TEST(ShadingSamples, GridOverTheDomainInsideTheBounds) {
  const float unit[2] = {0, 1};
  const float none[2] = {0.5f, 0.5f};
  const float vast[2] = {-1e30f, 1e30f};
  struct Row {
    const char* what;
    const float* x;
    const float* y;
    SL::Matrix m;
    SLRectI bounds;
    bool ok;
    int width, height;
    double left, top;
  } rows[] = {
      {"unit domain scaled", unit, unit, SL::Matrix(100, 0, 0, 100, 20, 30), kAll, true, 100, 100, 20, 30},
      {"cut by the bounds", unit, unit, SL::Matrix(100, 0, 0, 100, 150, -50), kAll, true, 50, 50, 150, 0},
      {"fractional box", unit, unit, SL::Matrix(10.5f, 0, 0, 10, 0.25f, 0), kAll, true, 11, 10, 0, 0},
      {"zero extent", none, unit, SL::Matrix(100, 0, 0, 100, 0, 0), kAll, false, 0, 0, 0, 0},
      {"vast domain", vast, vast, SL::Matrix(), kAll, true, 200, 200, 0, 0},
      {"vast and scaled", vast, vast, SL::Matrix(1e30f, 0, 0, 1e30f, 0, 0), kAll, true, 200, 200, 0, 0},
      {"outside the bounds", unit, unit, SL::Matrix(10, 0, 0, 10, 500, 500), kAll, false, 0, 0, 0, 0},
      {"singular", unit, unit, SL::Matrix(0, 0, 0, 0, 5, 5), kAll, false, 0, 0, 0, 0},
      {"NaN", unit, unit, SL::Matrix(std::nanf(""), 0, 0, 1, 0, 0), kAll, false, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    pdview::SampleGrid grid;
    ASSERT_EQ(pdview::FunctionSampleGrid(r.x, r.y, r.m, r.bounds, &grid), r.ok);
    if (!r.ok) continue;
    EXPECT_EQ(grid.width, r.width);
    EXPECT_EQ(grid.height, r.height);
    EXPECT_EQ(grid.left, r.left);
    EXPECT_EQ(grid.top, r.top);
    EXPECT_EQ(grid.stepX, 1.0);
    EXPECT_EQ(grid.stepY, 1.0);
  }
  // A large device box is sampled coarser, never above the sample limit.
  pdview::SampleGrid grid;
  ASSERT_TRUE(pdview::FunctionSampleGrid(vast, vast, SL::Matrix(), SLRectI{0, 0, 5000, 3000}, &grid));
  EXPECT_LE(int64_t(grid.width) * grid.height, pdview::kMaxShadingSamples + grid.width + grid.height);
  EXPECT_GT(int64_t(grid.width) * grid.height, pdview::kMaxShadingSamples / 2);
  EXPECT_NEAR(grid.stepX * grid.width, 5000, 1e-6);
  EXPECT_NEAR(grid.stepY * grid.height, 3000, 1e-6);
  EXPECT_GT(grid.stepX, 1.0);
}

// --------------------------------------------------------- whole pages

Canvas Draw(const std::string& content, const std::string& resources, const std::vector<std::string>& extra,
            int32_t* status = nullptr) {
  TestDoc doc(prt::OnePagePdf(content, resources, extra));
  EXPECT_TRUE(doc.ok());
  Canvas canvas(200, 200);
  canvas.target->SetCTM(&kFlip);
  const int32_t result = doc.ok() ? prt::DrawPage(doc, canvas.target.get(), kAll) : -1;
  if (status) *status = result;
  return canvas;
}

// Page point (x, y) of the 200-unit page.
uint32_t At(const Canvas& c, int x, int y) { return c.Pixel(x, 199 - y); }

const char* kRedToBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

TEST(ShadingPages, AxialRadialAndExtend) {
  const std::string axial = std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [50 0 150 0] /Function ") +
                            kRedToBlue + " /Extend [true false] >>";
  const std::string radial = std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 0 100 100 50] "
                                         "/Function ") + kRedToBlue + " /Extend [false false] >>";
  const std::string res = "<< /Shading << /A " + axial + " /R " + radial + " >> >>";
  int32_t status = -1;
  const Canvas page = Draw("q 0 0 200 100 re W n /A sh Q q 0 100 200 100 re W n /R sh Q", res, {}, &status);
  EXPECT_EQ(status, 0);
  struct Probe {
    int x, y;
    uint32_t argb;
    int tolerance;
    const char* what;
  } probes[] = {
      {20, 50, 0xFFFF0000u, 2, "extended before the start"},
      {100, 50, 0xFF800080u, 6, "half way along the axis"},
      {148, 50, 0xFF0500FAu, 6, "near the end"},
      {180, 50, 0xFFFFFFFFu, 0, "not extended past the end"},
      {100, 101, 0xFFF60009u, 6, "radial at its centre"},
      {125, 100 + 1, 0xFF800080u, 8, "radial half way out"},
      {100, 160, 0xFFFFFFFFu, 0, "outside the radial's end circle"},
  };
  for (const Probe& p : probes)
    EXPECT_TRUE(Near(At(page, p.x, p.y), p.argb, p.tolerance)) << p.what << ": " << std::hex << At(page, p.x, p.y);
}

TEST(ShadingPages, FunctionBasedSamplesInsideItsDomain) {
  // Gray (as RGB) = x over the domain [0 1] x [0 1], placed on (50, 50)-(150, 150).
  const std::string function =
      "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length 17 >>\nstream\n{ pop dup dup }\nendstream";
  const std::string res = "<< /Shading << /F << /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] "
                          "/Matrix [100 0 0 100 50 50] /Function 5 0 R >> >> >>";
  const Canvas page = Draw("/F sh", res, {function});
  for (int x : {55, 100, 145}) {
    const int expected = int(std::lround(255.0 * (x + 0.5 - 50) / 100));
    EXPECT_NEAR(Channel(At(page, x, 100), 8), expected, 2) << x;
  }
  EXPECT_EQ(At(page, 20, 100), 0xFFFFFFFFu) << "outside the domain stays unpainted";
  EXPECT_EQ(At(page, 100, 170), 0xFFFFFFFFu);
}

TEST(ShadingPages, DegenerateShadingsAndTypesWithoutDrawing) {
  // A degenerate axial shading paints nothing and the page goes on; a
  // shading pattern of one paints black; other shading types paint black.
  const std::string degenerate = std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [50 50 50 50] "
                                             "/Function ") + kRedToBlue + " >>";
  // A gray shading whose function gives three outputs takes the first; a
  // function-based shading over a domain without width paints nothing.
  const std::string gray = std::string("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [150 0 200 0] "
                                       "/Function ") + kRedToBlue + " >>";
  const std::string flat = "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0.5 0.5 0 1] "
                           "/Matrix [200 0 0 200 0 0] /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>";
  // Coincident circles go to the render service as they are.
  const std::string circles = std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 180 0 100 180 0] "
                                          "/Function ") + kRedToBlue + " /Extend [true true] >>";
  const std::string res = "<< /Shading << /D " + degenerate + " /G " + gray + " /Z " + flat + " /C " + circles +
                          " >> /Pattern << /P 5 0 R >> >>";
  int32_t status = -1;
  const Canvas page = Draw("q 80 170 40 20 re W n /C sh Q /D sh /Z sh 1 0 0 rg 10 10 50 50 re f /Pattern cs /P scn 100 100 50 50 re f "
                           "q 150 0 50 50 re W n /G sh Q", res,
                           {"<< /PatternType 2 /Shading " + degenerate + " >>"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(Channel(At(page, 175, 25), 0), 125, 4) << std::hex << At(page, 175, 25);
  EXPECT_EQ(At(page, 100, 60), 0xFFFFFFFFu);
  EXPECT_EQ(At(page, 150, 30), 0xFFFFFFFFu);
  EXPECT_TRUE(Near(At(page, 30, 30), 0xFFFF0000u, 1)) << "drawn after the degenerate shading";
  EXPECT_TRUE(Near(At(page, 120, 120), 0xFF000000u, 1)) << "the pattern without a brush paints black";
}

// The pattern of the first element's fill colour.
pdview::PatternW FillPattern(const TestDoc& doc) {
  const pdview::GStateW state = prt::FirstElementGState(doc);
  _PDEColorRec* rawColor = nullptr;
  ZUVI_TRY_READ(PDEGStateGetFillColor, state.get(), &rawColor);
  const pdview::ColorW color(rawColor, true);
  _PDEPatternRec* rawPattern = nullptr;
  ZUVI_TRY_READ(PDEColorGetPattern, color.get(), &rawPattern);
  return pdview::PatternW(rawPattern, true);
}

TEST(ShadingPatterns, BrushPlacedByThePatternMatrixThenTheBaseMatrix) {
  // The pattern's axis runs over 0..100 of pattern space, moved by 50; the
  // brush is painted over the page's lower half through the page's flip.
  const std::string axial = std::string("<< /PatternType 2 /Matrix [1 0 0 1 50 0] /Shading "
                                        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function ") +
                            kRedToBlue + " >> >>";
  const std::string degenerate = std::string("<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
                                             "/Coords [5 5 5 5] /Function ") + kRedToBlue + " >> >>";
  for (const bool isDegenerate : {false, true}) {
    TestDoc doc(prt::OnePagePdf("/Pattern cs /P scn 0 0 200 100 re f", "<< /Pattern << /P 5 0 R >> >>",
                                {isDegenerate ? degenerate : axial}));
    ASSERT_TRUE(doc.ok());
    const pdview::PatternW pattern = FillPattern(doc);
    ASSERT_TRUE(pattern);
    Canvas canvas(200, 200);
    pdview::DrawContext context(prt::Service(), canvas.target, pdview::OCConfigW(), &kAll);
    const pdview::BrushPair pair =
        pdview::CreateBrushFromShadingPattern(context, pattern, 0, 0.5f, 0xFF00FF00u, SL::Matrix(kFlip), nullptr);
    EXPECT_FALSE(pair.shape);
    if (isDegenerate) {
      EXPECT_FALSE(pair.paint) << "no brush: the draw context paints black";
      continue;
    }
    ASSERT_TRUE(pair.paint);
    const SLRectF lower{0, 100, 200, 200};
    canvas.target->FillRect(&lower, pair.paint.get());
    // Half opacity over white: each channel half way to 255.
    auto over = [](uint32_t c) {
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) out |= uint32_t((Channel(c, shift) + 255) / 2) << shift;
      return out;
    };
    EXPECT_TRUE(Near(At(canvas, 60, 50), over(0xFFE4001Bu), 6)) << std::hex << At(canvas, 60, 50);
    EXPECT_TRUE(Near(At(canvas, 100, 50), over(0xFF7E0081u), 6)) << std::hex << At(canvas, 100, 50);
    EXPECT_TRUE(Near(At(canvas, 140, 50), over(0xFF1800E7u), 6)) << std::hex << At(canvas, 140, 50);
    EXPECT_EQ(At(canvas, 20, 50), 0xFFFFFFFFu) << "not extended";
    EXPECT_EQ(At(canvas, 170, 50), 0xFFFFFFFFu) << "not extended";
    EXPECT_EQ(At(canvas, 100, 150), 0xFFFFFFFFu) << "outside the filled rectangle";
  }
}

TEST(ShadingPages, MeshesOfEveryKindPaintTheirColours) {
  // Binary mesh data: 8-bit flags, 16-bit coordinates over 0..200 (Decode),
  // 8-bit colours.
  auto u16 = [](int v) { return std::string{char(v >> 8), char(v & 0xFF)}; };
  auto coord = [&](double x, double y) { return u16(int(x / 200 * 65535)) + u16(int(y / 200 * 65535)); };
  auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  const std::string common = "/ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 ";
  const std::string red{char(255), 0, 0}, green{0, char(255), 0}, blue{0, 0, char(255)};
  using Points = std::vector<std::pair<int, int>>;
  // Free-form: two triangles over (10,10)-(90,90), all red.
  std::string ff;
  for (auto [x, y] : Points{{10, 10}, {90, 10}, {10, 90}, {90, 10}, {90, 90}, {10, 90}})
    ff += char(0) + coord(x, y) + red;
  // Lattice: 2 rows of 2 over (110,10)-(190,90), all green.
  std::string lat;
  for (auto [x, y] : Points{{110, 10}, {190, 10}, {110, 90}, {190, 90}}) lat += coord(x, y) + green;
  // Coons patch over (10,110)-(90,190), all blue: the twelve boundary points.
  std::string coons = std::string(1, char(0));
  for (auto [x, y] : Points{{10, 110}, {10, 137}, {10, 163}, {10, 190}, {37, 190}, {63, 190}, {90, 190},
                      {90, 163}, {90, 137}, {90, 110}, {63, 110}, {37, 110}})
    coons += coord(x, y);
  coons += blue + blue + blue + blue;
  const std::string decode = "/Decode [0 200 0 200 0 1 0 1 0 1] ";
  const std::vector<std::string> extra = {
      stream("/ShadingType 4 " + common + "/BitsPerFlag 8 " + decode, ff),
      stream("/ShadingType 5 " + common + "/VerticesPerRow 2 " + decode, lat),
      stream("/ShadingType 6 " + common + "/BitsPerFlag 8 " + decode, coons),
      stream("/ShadingType 5 " + common + "/VerticesPerRow 1 " + decode, lat),
  };
  const std::string res = "<< /Shading << /F 5 0 R /L 6 0 R /C 7 0 R /One 8 0 R >> >>";
  int32_t status = -1;
  const Canvas page = Draw("/F sh /L sh /C sh /One sh", res, extra, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Near(At(page, 50, 50), 0xFFFF0000u, 2)) << std::hex << At(page, 50, 50);
  EXPECT_TRUE(Near(At(page, 150, 50), 0xFF00FF00u, 2)) << std::hex << At(page, 150, 50);
  EXPECT_TRUE(Near(At(page, 50, 150), 0xFF0000FFu, 3)) << std::hex << At(page, 50, 150);
  EXPECT_EQ(At(page, 150, 150), 0xFFFFFFFFu);
}

TEST(ShadingPages, MeshesFillAtEachPixelsUpperRightCorner) {
  // Two red triangles over x 50.75..149.5, y 50.7..150.4 of the page: on
  // the canvas, columns from 50.75 to 149.5 and rows from 49.6 to 149.3.
  // Upper right corners inside take column 50 and row 149, whose centres
  // lie outside; column 149 and row 49 stay white.
  auto u16 = [](int v) { return std::string{char(v >> 8), char(v & 0xFF)}; };
  auto coord = [&](double x, double y) { return u16(int(x / 200 * 65535)) + u16(int(y / 200 * 65535)); };
  std::string ff;
  const double l = 50.75, r = 149.5, b = 50.7, t = 150.4;
  for (auto [x, y] : std::vector<std::pair<double, double>>{{l, b}, {r, b}, {l, t}, {r, b}, {r, t}, {l, t}})
    ff += char(0) + coord(x, y) + std::string{char(255), 0, 0};
  const std::string dict = "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
                           "/BitsPerFlag 8 /Decode [0 200 0 200 0 1 0 1 0 1] /Length " + std::to_string(ff.size()) + " >>";
  const Canvas page = Draw("/F sh", "<< /Shading << /F 5 0 R >> >>", {dict + "\nstream\n" + ff + "\nendstream"});
  struct Probe {
    int x, y;
    bool red;
    const char* what;
  } probes[] = {
      {50, 100, true, "column of the left edge"},   {49, 100, false, "column left of it"},
      {148, 100, true, "column before the right edge"}, {149, 100, false, "column of the right edge"},
      {100, 50, true, "row of the bottom edge"},    {100, 49, false, "row below it"},
      {100, 149, true, "row below the top edge"},   {100, 150, false, "row of the top edge"},
  };
  for (const Probe& p : probes) {
    const uint32_t got = At(page, p.x, p.y);
    EXPECT_TRUE(p.red ? Near(got, 0xFFFF0000u, 2) : got == 0xFFFFFFFFu) << p.what << ": " << std::hex << got;
  }
}

}  // namespace
