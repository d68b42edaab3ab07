// Drawing through the service equals drawing on the library's own bitmap
// target, byte for byte; the render target's own edge cases; view targets.
#include <Graphics/Bitmap.h>
#include <Graphics/CairoVectorContext.h>
#include <Graphics/RenderTarget.h>
#include <Graphics/SwTriMesh.h>

#include <cmath>
#include <set>

#include "OrloTest.h"
#include "RenderServiceTestSupport.h"
#include "graphics/internal/GlyphRun.h"
#include "graphics/internal/PlatformView.h"

using namespace rs_test;

namespace {

// Both targets must have this size, because their bytes are compared index by index.
constexpr int kWidth = 160, kHeight = 120;

// One scene, written once, drawn by two painters.
struct Stroke {
  // Plain numbers, which each painter casts to its own enum. The comparison therefore also
  // requires that the service's and the library's values agree.
  int join, cap;
  // Empty means a solid line.
  std::vector<float> dashes;
  float phase;
};

// Draws through the service's interface. DrawScene is a template, so this class and LibraryPainter
// must offer the same methods with the same parameters, and constants fixed inside a method, such
// as stroke widths and opacities, must be changed in both. Brushes, geometries and gradients are
// made for one call and released after it.
class ServicePainter {
 public:
  explicit ServicePainter(RenderService* s, GBitmap* into) : s(s), t(BitmapTarget(s, into)) {}
  void Begin() { t->BeginPaint(); }
  void End() { EXPECT_EQ(t->EndPaint(), 0); }
  void Clear(unsigned argb) { t->Clear(argb); }
  void Push() { t->PushState(); }
  void Pop() { t->PopState(); }
  void Concat(const SLMatrix& m) { t->ConcatCTM(&m); }
  void Blend(int mode) { t->SetBlendMode(static_cast<GBlendMode>(mode)); }
  void Interpolation(int mode) { t->SetInterpolationMode(static_cast<GInterpolationMode>(mode)); }
  void StrokePath(const std::vector<SLPointF>& points, unsigned argb, float width, const Stroke& st) {
    auto g = Path(points);
    const GStrokeParams p = Params(st);
    t->StrokeGeometry(g.get(), SolidBrush(s, argb).get(), width, &p);
  }
  // Draws three shapes from one rectangle: its outline at width 3, an ellipse inset by 5 at width
  // 2, and the diagonal from bottom left to top right at width 1.5.
  void StrokeShapes(const SLRectF& r, unsigned argb, const Stroke& st) {
    const GStrokeParams p = Params(st);
    auto b = SolidBrush(s, argb);
    t->StrokeRect(&r, b.get(), 3, &p);
    const SLRectF e{r.x1 + 5, r.y1 + 5, r.x2 - 5, r.y2 - 5};
    t->StrokeEllipse(&e, b.get(), 2, &p);
    const SLPointF a{r.x1, r.y2}, c{r.x2, r.y1};
    t->StrokeLine(&a, &c, b.get(), 1.5f, &p);
  }
  void ClipRect(const SLRectF& r) { t->ClipRect(&r); }
  void ClipEllipse(const SLRectF& r) { t->ClipEllipse(&r); }
  void ClipPath(const std::vector<SLPointF>& points) { t->ClipGeometry(Path(points).get()); }
  void FillRect(const SLRectF& r, unsigned argb) { t->FillRect(&r, SolidBrush(s, argb).get()); }
  void FillEllipse(const SLRectF& r, unsigned argb) { t->FillEllipse(&r, SolidBrush(s, argb).get()); }
  void Layer(const SLRectF& bounds, float opacity, bool isolated, bool knockout) {
    // Filled by position, so the order bounds, opacity, isolated, knockout has to follow the
    // fields of GLayerParams.
    const GLayerParams p{bounds, opacity, isolated, knockout};
    t->BeginLayer(&p);
  }
  void EndLayer() { t->EndLayer(); }
  // The flag picks the kind of mask, opacity or shape; the mode says how the gradient is read as a
  // mask. The mask stays in the target's state, so the scene wraps each call in Push and Pop.
  void MaskWithGradient(bool opacity, int mode, const std::vector<GGradientStop>& stops, SLPointF a, SLPointF b) {
    auto brush = GradientBrush(Linear(stops, a, b), 1.0f);
    if (opacity)
      t->SetOpacityMask(static_cast<GMaskMode>(mode), brush.get());
    else
      t->SetShapeMask(static_cast<GMaskMode>(mode), brush.get());
  }
  void FillWithBitmap(const SLRectF& r, const std::vector<uint32_t>& pixels, int w, int h, int interpolation, int extend,
                      const SLMatrix& m) {
    auto bitmap = Bitmap(pixels, w, h);
    // The same extend mode serves both axes.
    const GBitmapBrushAttrs attrs{static_cast<GInterpolationMode>(interpolation), static_cast<GExtendMode>(extend),
                                  static_cast<GExtendMode>(extend)};
    GBrush* brush = nullptr;
    // A failed ASSERT returns from this method alone. The scene goes on without this fill, and the
    // null brush is never used.
    ASSERT_EQ(s->CreateBitmapBrush(bitmap.get(), 0.9f, &attrs, &m, &brush), 0);
    // The temporary Ptr lives until the end of the statement, so the brush is released only after
    // FillRect has returned.
    t->FillRect(&r, Ptr<GBrush>::Attach(brush).get());
  }
  void DrawBitmap(const std::vector<uint32_t>& pixels, int w, int h, float opacity) {
    t->DrawBitmap(Bitmap(pixels, w, h).get(), opacity);
  }
  void FillMask(const std::vector<uint32_t>& pixels, int w, int h, unsigned argb) {
    t->FillMask(Bitmap(pixels, w, h).get(), SolidBrush(s, argb).get());
  }
  void DrawLinear(const std::vector<GGradientStop>& stops, SLPointF a, SLPointF b, float opacity) {
    t->DrawGradient(Linear(stops, a, b).get(), opacity);
  }
  void DrawRadial(const std::vector<GGradientStop>& stops, SLPointF c0, float r0, SLPointF c1, float r1) {
    // Both ends are extended and the opacity below is 0.8, as in LibraryPainter::DrawRadial.
    const GRadialGradientAttrs attrs{stops.data(), uint32_t(stops.size()), c0, r0, c1, r1, true, true};
    GGradient* g = nullptr;
    ASSERT_EQ(s->CreateRadialGradient(&attrs, &g), 0);
    t->DrawGradient(Ptr<GGradient>::Attach(g).get(), 0.8f);
  }
  void DrawMesh(const std::vector<GMeshVertex>& vertices) {
    GGradient* g = nullptr;
    ASSERT_EQ(s->CreateMeshGradient(vertices.data(), vertices.size(), &g), 0);
    t->DrawGradient(Ptr<GGradient>::Attach(g).get(), 1.0f);
  }
  void FillRectWithLinear(const SLRectF& r, const std::vector<GGradientStop>& stops, SLPointF a, SLPointF b) {
    t->FillRect(&r, GradientBrush(Linear(stops, a, b), 0.7f).get());
  }
  void Text(const wchar_t* family, int style, float size, const wchar_t* text, unsigned argb) {
    GFont* font = nullptr;
    ASSERT_EQ(s->CreateFontFace(family, static_cast<GFontStyle>(style), size, &font), 0);
    t->FillText(Ptr<GFont>::Attach(font).get(), text, SolidBrush(s, argb).get());
  }
  void Invert(const SLRectF& r) { t->InvertRect(&r); }

 private:
  // Builds one figure from the points in order. There must be at least one point, since the first
  // is read without a check.
  Ptr<GGeometry> Path(const std::vector<SLPointF>& points) {
    GGeometry* g = nullptr;
    EXPECT_EQ(s->CreateGeometry(&g), 0);
    g->BeginFigure(&points[0]);
    for (size_t i = 1; i < points.size(); ++i) g->LineTo(&points[i]);
    g->EndFigure();
    return Ptr<GGeometry>::Attach(g);
  }
  // A dash count of 0 gives a solid stroke. For the scene's dashed lines, {4, 2, 1} with phase 1.5
  // becomes offset 1.5, those three lengths and count 3. The lengths array is part of the struct,
  // so it needs room for every dash a scene passes.
  static GStrokeParams Params(const Stroke& st) {
    GStrokeParams p{st.join, st.cap, 4.0f, {st.phase, {}, uint32_t(st.dashes.size())}};
    for (size_t i = 0; i < st.dashes.size(); ++i) p.dash.lengths[i] = st.dashes[i];
    return p;
  }
  Ptr<GBitmap> Bitmap(const std::vector<uint32_t>& pixels, int w, int h) {
    auto b = NewBitmap(s, w, h, GPixelFormat_ARGB8);
    // Rows are tightly packed at 4 bytes a pixel, so the 4-pixel-wide checker gives 16 for both
    // numbers. The cast is needed because GLockedData holds a pointer to non-const data, though
    // the pixels serve only as the source of the copy.
    const GLockedData from{reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(pixels.data())), w * 4, w * 4};
    b->CopyFromMemory(nullptr, &from);
    return b;
  }
  Ptr<GGradient> Linear(const std::vector<GGradientStop>& stops, SLPointF a, SLPointF b) {
    // The start is extended and the end is not; LibraryPainter sets the start and leaves the end
    // at the library's default.
    const GLinearGradientAttrs attrs{stops.data(), uint32_t(stops.size()), a, b, true, false};
    GGradient* g = nullptr;
    EXPECT_EQ(s->CreateLinearGradient(&attrs, &g), 0);
    return Ptr<GGradient>::Attach(g);
  }
  Ptr<GBrush> GradientBrush(const Ptr<GGradient>& g, float opacity) {
    GBrush* brush = nullptr;
    EXPECT_EQ(s->CreateGradientBrush(g.get(), opacity, nullptr, &brush), 0);
    return Ptr<GBrush>::Attach(brush);
  }

  // Not owned: the service must outlive the painter.
  RenderService* s;
  Ptr<GRenderTarget> t;
};

// The same scene on Graphics::BitmapRenderTarget, with the library's own types.
class LibraryPainter {
 public:
  // Wraps the caller's bitmap, which the caller keeps in order to read the pixels afterwards.
  explicit LibraryPainter(std::shared_ptr<Graphics::Bitmap> into) : t(new Graphics::BitmapRenderTarget(into)) {}
  void Begin() { t->BeginPaint(); }
  // The library answers true for a finished pass, where the service answers code 0.
  void End() { EXPECT_TRUE(t->EndPaint()); }
  void Clear(unsigned argb) { t->Clear(Graphics::Color(argb)); }
  void Push() { t->PushState(); }
  void Pop() { t->PopState(); }
  void Concat(const SLMatrix& m) { t->MultiplyTransform(M(m)); }
  // The same number goes to the service as a GBlendMode, so a difference between the two enums
  // would show as differing pixels.
  void Blend(int mode) { t->SetBlendMode(static_cast<Graphics::BlendMode::Enum>(mode)); }
  void Interpolation(int mode) { t->SetInterpolationMode(static_cast<Graphics::InterpolationMode::Enum>(mode)); }
  void StrokePath(const std::vector<SLPointF>& points, unsigned argb, float width, const Stroke& st) {
    t->StrokeGeometry(Path(points), Solid(argb), width, Params(st));
  }
  // Widths, inset and diagonal must stay equal to those in ServicePainter::StrokeShapes.
  void StrokeShapes(const SLRectF& r, unsigned argb, const Stroke& st) {
    auto b = Solid(argb);
    t->StrokeRectangle(R(r), b, 3, Params(st));
    t->StrokeEllipse(Graphics::Rect<float>(r.x1 + 5, r.y1 + 5, r.x2 - 5, r.y2 - 5), b, 2, Params(st));
    t->StrokeLine(Graphics::Point<float>(r.x1, r.y2), Graphics::Point<float>(r.x2, r.y1), b, 1.5f, Params(st));
  }
  void ClipRect(const SLRectF& r) { t->ClipRectangle(R(r)); }
  void ClipEllipse(const SLRectF& r) { t->ClipEllipse(R(r)); }
  void ClipPath(const std::vector<SLPointF>& points) { t->ClipGeometry(Path(points)); }
  void FillRect(const SLRectF& r, unsigned argb) { t->FillRectangle(R(r), Solid(argb)); }
  void FillEllipse(const SLRectF& r, unsigned argb) { t->FillEllipse(R(r), Solid(argb)); }
  void Layer(const SLRectF& bounds, float opacity, bool isolated, bool knockout) {
    Graphics::LayerParameters p;
    p.bounds = R(bounds);
    p.opacity = opacity;
    p.isolated = isolated;
    p.knockout = knockout;
    t->BeginLayer(p);
  }
  void EndLayer() { t->EndLayer(); }
  void MaskWithGradient(bool opacity, int mode, const std::vector<GGradientStop>& stops, SLPointF a, SLPointF b) {
    auto brush = std::make_shared<Graphics::GradientBrush>(Linear(stops, a, b));
    if (opacity)
      t->SetOpacityMask(brush, static_cast<Graphics::SoftMaskType::Enum>(mode));
    else
      t->SetShapeMask(brush, static_cast<Graphics::SoftMaskType::Enum>(mode));
  }
  void FillWithBitmap(const SLRectF& r, const std::vector<uint32_t>& pixels, int w, int h, int interpolation, int extend,
                      const SLMatrix& m) {
    auto brush = std::make_shared<Graphics::BitmapBrush>(Bitmap(pixels, w, h));
    // The library's brush takes by setters what the service takes in one creation call: opacity
    // 0.9, interpolation, extend modes and matrix.
    brush->SetOpacity(0.9f);
    brush->SetInterpolationMode(static_cast<Graphics::InterpolationMode::Enum>(interpolation));
    brush->SetExtendModeX(static_cast<Graphics::ExtendMode::Enum>(extend));
    brush->SetExtendModeY(static_cast<Graphics::ExtendMode::Enum>(extend));
    brush->SetTransform(M(m));
    t->FillRectangle(R(r), brush);
  }
  void DrawBitmap(const std::vector<uint32_t>& pixels, int w, int h, float opacity) {
    t->DrawBitmap(Bitmap(pixels, w, h), opacity);
  }
  void FillMask(const std::vector<uint32_t>& pixels, int w, int h, unsigned argb) {
    t->FillMask(Bitmap(pixels, w, h), Solid(argb));
  }
  void DrawLinear(const std::vector<GGradientStop>& stops, SLPointF a, SLPointF b, float opacity) {
    t->DrawGradient(Linear(stops, a, b), opacity);
  }
  void DrawRadial(const std::vector<GGradientStop>& stops, SLPointF c0, float r0, SLPointF c1, float r1) {
    auto g = std::make_shared<Graphics::RadialGradient>(Stops(stops), stops.size(), P(c0), r0, P(c1), r1);
    g->SetExtendStart(true);
    g->SetExtendEnd(true);
    t->DrawGradient(g, 0.8f);
  }
  void DrawMesh(const std::vector<GMeshVertex>& vertices) {
    std::vector<Graphics::Vertex> v;
    // The library has a vertex type of its own, so the vertices are converted one by one.
    for (const GMeshVertex& x : vertices) v.push_back(Graphics::Vertex{Graphics::Point<float>(x.x, x.y), x.color});
    t->DrawGradient(std::make_shared<Graphics::TriMeshGradient>(v.data(), v.size()), 1.0f);
  }
  void FillRectWithLinear(const SLRectF& r, const std::vector<GGradientStop>& stops, SLPointF a, SLPointF b) {
    auto brush = std::make_shared<Graphics::GradientBrush>(Linear(stops, a, b));
    brush->SetOpacity(0.7f);
    t->FillRectangle(R(r), brush);
  }
  void Text(const wchar_t* family, int style, float size, const wchar_t* text, unsigned argb) {
    t->FillText(std::make_shared<Graphics::Font>(family, static_cast<Graphics::FontStyle::Enum>(style), size), text, Solid(argb));
  }
  void Invert(const SLRectF& r) { t->InvertRectangle(R(r)); }

 private:
  static Graphics::Rect<float> R(const SLRectF& r) { return Graphics::Rect<float>(r.x1, r.y1, r.x2, r.y2); }
  static Graphics::Point<float> P(const SLPointF& p) { return Graphics::Point<float>(p.x, p.y); }
  // The translation is held in h and v, and goes last.
  static Graphics::Matrix M(const SLMatrix& m) { return Graphics::Matrix(m.a, m.b, m.c, m.d, m.h, m.v); }
  static std::shared_ptr<Graphics::Brush> Solid(unsigned argb) { return std::make_shared<Graphics::SolidBrush>(Graphics::Color(argb)); }
  static Graphics::StrokeParameters Params(const Stroke& st) {
    Graphics::StrokeParameters p;
    p.lineJoin = static_cast<Graphics::LineJoin::Enum>(st.join);
    p.lineCap = static_cast<Graphics::LineCap::Enum>(st.cap);
    p.miterLimit = 4.0f;
    p.dashes = st.dashes;
    // The phase is passed on only with dashes, so a solid stroke keeps the library's default
    // offset.
    if (!st.dashes.empty()) p.dashOffset = st.phase;
    return p;
  }
  static std::shared_ptr<Graphics::Geometry> Path(const std::vector<SLPointF>& points) {
    auto g = std::make_shared<Graphics::Geometry>();
    g->BeginFigure(P(points[0]));
    for (size_t i = 1; i < points.size(); ++i) g->LineTo(P(points[i]));
    g->EndFigure();
    return g;
  }
  static std::shared_ptr<Graphics::Bitmap> Bitmap(const std::vector<uint32_t>& pixels, int w, int h) {
    // Same layout as the service painter's source bitmaps: ARGB8, which unlike the ARGB8p of the
    // targets isn't premultiplied.
    auto b = std::make_shared<Graphics::Bitmap>(Graphics::Size<int>(w, h), Graphics::PixelFormat::ARGB8, 96.0f, 96.0f);
    b->CopyFromMemory(nullptr, reinterpret_cast<const uint8_t*>(pixels.data()), w * 4, w * 4);
    return b;
  }
  // Converts the stops into a vector shared by all calls. The returned pointer holds only until
  // the next call, which clears and refills that vector, so it must be handed to a gradient's
  // constructor at once and not be kept. The shared vector also ties this painter to one thread.
  static const Graphics::GradientStop* Stops(const std::vector<GGradientStop>& stops) {
    static std::vector<Graphics::GradientStop> copy;
    copy.clear();
    for (const GGradientStop& s : stops) copy.push_back(Graphics::GradientStop{s.offset, s.color});
    return copy.data();
  }
  static std::shared_ptr<Graphics::LinearGradient> Linear(const std::vector<GGradientStop>& stops, SLPointF a, SLPointF b) {
    auto g = std::make_shared<Graphics::LinearGradient>(Stops(stops), stops.size(), P(a), P(b));
    // The counterpart of the true, false pair in ServicePainter::Linear.
    g->SetExtendStart(true);
    return g;
  }

  std::shared_ptr<Graphics::RenderTarget> t;
};

// Draws one fixed scene through either painter, in a single paint pass that starts with a clear,
// so nothing from the bitmap's earlier content remains. Later parts overlap earlier ones, so their
// order is part of the result. State set between Push and Pop ends with the Pop; a part added
// without that pair changes everything after it.
template <class P>
void DrawScene(P& p) {
  const std::vector<GGradientStop> ramp = {{0, 0xFFFF0000u}, {0.5f, 0x8000FF00u}, {1, 0xFF0000FFu}};
  // Twelve pixels, used as 4 x 3, with opaque, partly transparent and fully transparent ones among
  // them.
  const std::vector<uint32_t> checker = {0xFF000000u, 0xFFFFFFFFu, 0xFFFF0000u, 0x80FFFFFFu, 0xFF00FF00u, 0x00000000u,
                                         0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xC0800080u, 0xFF808080u, 0xFF404040u};
  p.Begin();
  p.Clear(0xFFF0F0F0u);
  // Strokes in every join and cap, solid and dashed.
  for (int join = 0; join < 3; ++join)
    for (int cap = 0; cap < 3; ++cap) {
      // Nine columns, 16 units apart: join 0 with cap 0 starts at x = 8, join 2 with cap 2 at 8 +
      // 16 * 8 = 136, which still fits the width of 160.
      const float x = 8 + 16 * (join * 3 + cap);
      p.StrokePath({{x, 10}, {x + 8, 30}, {x + 2, 34}}, 0xFF202080u, 4, Stroke{join, cap, {}, 0});
      p.StrokePath({{x, 40}, {x + 10, 58}}, 0xC0802020u, 3, Stroke{join, cap, {4, 2, 1}, 1.5f});
    }
  p.StrokeShapes({6, 64, 60, 110}, 0xFF008000u, Stroke{1, 1, {6, 3}, 0});
  // Clips.
  p.Push();
  // The edges lie between whole pixels, so partly covered border pixels are compared too. The
  // ellipse then narrows this clip further, and the fill spans the whole target so that the clips
  // alone give it its shape.
  p.ClipRect({70.3f, 62.6f, 110.4f, 100.2f});
  p.ClipEllipse({60, 55, 120, 115});
  p.FillRect({0, 0, kWidth, kHeight}, 0x90FF8000u);
  p.Pop();
  p.Push();
  p.ClipPath({{115, 60}, {155, 70}, {125, 115}});
  p.FillEllipse({110, 55, 160, 118}, 0xFF4040C0u);
  p.Pop();
  // Layers with opacity, blend modes and knockout.
  for (int i = 0; i < 4; ++i) {
    // The layers start at x = 20, 50, 80 and 110 and are 28 wide, so they don't touch each other.
    const float x = 20 + 30 * i;
    p.Layer({x, 5, x + 28, 40}, 0.6f, i % 2 == 0, i >= 2);
    // Together with the two flags this gives four different cases: i = 0 is isolated, i = 1
    // neither, i = 2 isolated with knockout, i = 3 knockout alone, each with its own blend mode.
    // The mode is set inside the layer, so it governs the two fills there.
    p.Blend(i == 0 ? 0 : (i == 1 ? 1 : (i == 2 ? 7 : 12)));
    p.FillRect({x, 8, x + 20, 30}, 0xFF30A0E0u);
    p.FillEllipse({x + 6, 14, x + 28, 38}, 0xB0E03030u);
    p.EndLayer();
  }
  // The blend modes above were set without a surrounding Push, so mode 0 is set again before the
  // rest of the scene.
  p.Blend(0);
  // Both masks.
  p.Push();
  // The opacity mask runs along x across the full width; the shape mask below runs along y over
  // the full height.
  p.MaskWithGradient(true, 2, ramp, {0, 0}, {kWidth, 0});
  p.FillRect({0, 40, kWidth, 60}, 0xFF101010u);
  p.Pop();
  p.Push();
  p.MaskWithGradient(false, 0, ramp, {0, 0}, {0, kHeight});
  p.FillRect({30, 70, 150, 90}, 0xFF8080FFu);
  p.Pop();
  // Bitmaps in every interpolation and extend mode.
  for (int interpolation = 0; interpolation < 3; ++interpolation)
    for (int extend = 0; extend < 3; ++extend) {
      // Nine cells from x = 4 to x = 140, each 16 wide with a gap of 1.
      const float x = 4 + 17 * (interpolation * 3 + extend);
      // The matrix makes the 4 x 3 bitmap about 10 x 7 units large and slightly skewed. The
      // rectangle is 16 x 26, so much of it lies outside the bitmap and shows the extend mode.
      p.FillWithBitmap({x, 92, x + 16, 118}, checker, 4, 3, interpolation, extend, SLMatrix{2.5f, 0.3f, -0.2f, 2.2f, x + 1, 95});
    }
  for (int interpolation = 0; interpolation < 3; ++interpolation) {
    p.Push();
    p.Interpolation(interpolation);
    // The horizontal scales are 0.35, 1.35 and 2.35, so interpolation is tried for both shrinking
    // and enlarging.
    p.Concat(SLMatrix{0.35f + interpolation, 0, 0, 0.3f + interpolation, 120.0f + 10 * interpolation, 2});
    p.DrawBitmap(checker, 4, 3, 0.85f);
    p.Pop();
  }
  // The three gradients, drawn and as a brush.
  p.Push();
  // Drawing a gradient takes no rectangle, so this clip is what keeps it from painting over other
  // parts of the scene.
  p.ClipRect({100, 0, 160, 30});
  p.DrawLinear(ramp, {100, 0}, {160, 30}, 0.5f);
  p.Pop();
  p.Push();
  p.ClipRect({0, 0, 40, 40});
  p.DrawRadial(ramp, {15, 15}, 2, {20, 20}, 18);
  p.Pop();
  p.DrawMesh({{40, 60, 0xFFFF0000u}, {70, 62, 0xFF00FF00u}, {45, 90, 0xFF0000FFu}, {75, 88, 0x80FFFFFFu}});
  p.FillRectWithLinear({80, 100, 158, 118}, ramp, {80, 0}, {158, 0});
  p.FillMask(checker, 4, 3, 0xFF00A000u);
  // The result depends on the pixels already there, so this must come after the strokes and layers
  // it overlaps.
  p.Invert({50, 20, 70, 50});
  p.Push();
  // Moves the origin to (10, 80), since Text takes no position. The string mixes Latin, Cyrillic
  // and an accented letter.
  p.Concat(SLMatrix{1, 0, 0, 1, 10, 80});
  p.Text(L"DejaVu Sans", 1, 18, L"Orlo Жé", 0xFF000000u);
  p.Pop();
  p.End();
}

}  // namespace

TEST(RenderServiceTarget, ASceneDrawnThroughTheServiceEqualsTheLibrarysByteForByte) {
  auto s = NewService();
  auto ours = NewBitmap(s.get(), kWidth, kHeight);
  ServicePainter service(s.get(), ours.get());
  DrawScene(service);

  // Format and size must match the service's bitmap for the bytes to be comparable.
  auto library = std::make_shared<Graphics::Bitmap>(Graphics::Size<int>(kWidth, kHeight), Graphics::PixelFormat::ARGB8p, 96.0f, 96.0f);
  LibraryPainter direct(library);
  DrawScene(direct);
  // Wraps the library's bitmap in a service object, so that the same helper reads both results.
  auto wrapped = GBitmapCreateInstance(library);
  const auto a = PixelBytes(ours.get()), b = PixelBytes(wrapped.get());
  // Must stop the test on a mismatch, because the loop below indexes both arrays by the length of
  // the first.
  ASSERT_EQ(a.size(), b.size());
  // Counting gives one number on failure instead of a dump of both images, 160 * 120 * 4 = 76,800
  // bytes each.
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
  EXPECT_EQ(differing, 0u);

  // The scene is not a blank: the text and every part left their pixels.
  std::set<uint32_t> colours;
  // Two equally empty images would pass the comparison above. Every third pixel in both directions
  // gives 54 * 40 = 2,160 samples, which must hold more than 200 colours.
  for (int y = 0; y < kHeight; y += 3)
    for (int x = 0; x < kWidth; x += 3) colours.insert(Pixel32(ours.get(), x, y));
  EXPECT_GT(colours.size(), 200u);
}

// No paint pass is begun here: the transform can be set and read outside of one.
TEST(RenderServiceTarget, TransformsAndTheirEdgeCases) {
  auto s = NewService();
  auto bitmap = NewBitmap(s.get(), 40, 20);
  auto t = BitmapTarget(s.get(), bitmap.get());
  EXPECT_EQ(Raw(t.get(), t->_GetCTM, (SLMatrix*)nullptr), 3);
  EXPECT_EQ(LastErrorOf(t.get()).message, L"GRenderTarget::GetCTM() failed, code: 3");
  const SLMatrix scale{2, 0, 0, 2, 0, 0};
  t->SetCTM(&scale);
  const SLMatrix move{1, 0, 0, 1, 10, 0};
  // The translation is applied before the scale of 2 that is already set, so its 10 arrives as h =
  // 20; in the opposite order h would be 10.
  EXPECT_EQ(t->ConcatCTM(&move), 0);
  SLMatrix m{};
  t->GetCTM(&m);
  EXPECT_EQ(m.a, 2);
  EXPECT_EQ(m.h, 20);  // the given matrix first: 10 units become 20 pixels
  EXPECT_EQ(Raw(t.get(), t->_ConcatCTM, (const SLMatrix*)nullptr), 3);
  // Null resets to the identity here, whereas GetCTM and ConcatCTM refuse it with 3.
  EXPECT_EQ(t->SetCTM(nullptr), 0);
  t->GetCTM(&m);
  EXPECT_EQ(m.a, 1);
  EXPECT_EQ(m.h, 0);
  t->RotateCTM(static_cast<float>(M_PI / 2));
  t->GetCTM(&m);
  // The sine and cosine of a quarter turn are rounded, hence a tolerance instead of equality.
  EXPECT_NEAR(m.a, 0, 1e-6);
  EXPECT_NEAR(m.b, 1, 1e-6);
  // Without this reset the translation would be turned by the rotation and h and v would not be 3
  // and 4.
  t->SetCTM(nullptr);
  t->TranslateCTM(3, 4);
  t->GetCTM(&m);
  EXPECT_EQ(m.h, 3);
  EXPECT_EQ(m.v, 4);

  GPixelFormat format{};
  EXPECT_EQ(t->GetPixelFormat(&format), 0);
  EXPECT_EQ(format, GPixelFormat_ARGB8p);
}

TEST(RenderServiceTarget, StrokesClearsTextAndABitmapTargetOutlivingItsBitmap) {
  auto s = NewService();
  auto bitmap = NewBitmap(s.get(), 30, 30);
  auto t = BitmapTarget(s.get(), bitmap.get());
  auto black = SolidBrush(s.get(), 0xFF000000u);
  t->BeginPaint();
  t->Clear(0x80FF0000u);
  t->EndPaint();
  EXPECT_EQ(Pixel32(bitmap.get(), 3, 3), 0x80800000u);  // red at half opacity, premultiplied

  t->BeginPaint();
  t->Clear(0xFFFFFFFFu);
  t->EndPaint();
  const auto white = PixelBytes(bitmap.get());
  const SLPointF a{2, 15}, b{28, 15};
  // Three dashes, all of length zero: the call succeeds but must leave the bitmap untouched.
  GStrokeParams zero{0, 0, 10, {0, {0, 0, 0}, 3}};
  t->BeginPaint();
  EXPECT_EQ(t->StrokeLine(&a, &b, black.get(), 4, &zero), 0);
  t->EndPaint();
  EXPECT_EQ(PixelBytes(bitmap.get()), white);
  // A single non-zero length among the three is enough for the line to leave marks.
  zero.dash.lengths[1] = 2;
  t->BeginPaint();
  EXPECT_EQ(t->StrokeLine(&a, &b, black.get(), 4, &zero), 0);
  t->EndPaint();
  EXPECT_NE(PixelBytes(bitmap.get()), white);

  GFont* font = nullptr;
  ASSERT_EQ(s->CreateFontFace(L"DejaVu Sans", GFontStyle_Regular, 12, &font), 0);
  auto f = Ptr<GFont>::Attach(font);
  EXPECT_EQ(Raw(t.get(), t->_FillText, (GFont*)nullptr, L"x", black.get()), 3);
  EXPECT_EQ(Raw(t.get(), t->_FillText, f.get(), (const wchar_t*)nullptr, black.get()), 3);
  EXPECT_EQ(Raw(t.get(), t->_FillText, f.get(), L"x", (GBrush*)nullptr), 3);
  // An empty string is valid input, unlike a null one.
  EXPECT_EQ(t->FillText(f.get(), L"", black.get()), 0);
  t->BeginPaint();
  t->Clear(0xFFFFFFFFu);
  // Text is drawn at the origin of the current transform, so the origin is moved to (2, 20) to
  // bring the glyphs inside the 30 x 30 bitmap.
  const SLMatrix baseline{1, 0, 0, 1, 2, 20};
  t->ConcatCTM(&baseline);
  EXPECT_EQ(t->FillText(f.get(), L"Orlo", black.get()), 0);
  t->EndPaint();
  int inked = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) inked += Pixel32(bitmap.get(), x, y) != 0xFFFFFFFFu;
  // A low bound instead of exact pixels, so the check doesn't depend on how the font is
  // rasterised.
  EXPECT_GT(inked, 20);
  EXPECT_EQ(Raw(t.get(), t->_FillRect, (const SLRectF*)nullptr, black.get()), 3);
  EXPECT_EQ(Raw(t.get(), t->_StrokeGeometry, (GGeometry*)nullptr, black.get(), 1.0f, (const GStrokeParams*)nullptr), 3);
  EXPECT_EQ(Raw(t.get(), t->_BeginLayer, (const GLayerParams*)nullptr), 3);
  EXPECT_EQ(Raw(t.get(), t->_SetOpacityMask, GMaskMode_Alpha, (GBrush*)nullptr), 3);

  // A mesh without vertices paints nothing.
  GGradient* mesh = nullptr;
  // A null pointer is accepted together with a count of 0.
  ASSERT_EQ(s->CreateMeshGradient(nullptr, 0, &mesh), 0);
  const auto before = PixelBytes(bitmap.get());
  t->BeginPaint();
  EXPECT_EQ(t->DrawGradient(mesh, 1.0f), 0);
  t->EndPaint();
  // The mesh is held by a raw pointer and has to be released by hand.
  mesh->so_Release(mesh);
  EXPECT_EQ(PixelBytes(bitmap.get()), before);

  // Mode 0 still draws into the bitmap, and the pixels live on with the target.
  auto library = GBitmapGetInternalBitmap(bitmap);
  GRenderTarget* hw = nullptr;
  ASSERT_EQ(s->CreateBitmapRenderTarget(bitmap.get(), GRuntimeMode_Hardware, &hw), 0);
  auto held = Ptr<GRenderTarget>::Attach(hw);
  // The test's reference goes before the paint pass. The library bitmap taken above shares the
  // pixels and is wrapped again at the end to read them.
  bitmap.reset();
  auto blue = SolidBrush(s.get(), 0xFF0000FFu);
  const SLRectF all{0, 0, 30, 30};
  hw->BeginPaint();
  hw->FillRect(&all, blue.get());
  EXPECT_EQ(hw->EndPaint(), 0);
  auto again = GBitmapCreateInstance(library);
  EXPECT_EQ(Pixel32(again.get(), 29, 29), 0xFF0000FFu);
}

namespace {
// A view without a window: it reports the frame and ratio a test gives it and records what it is
// asked to show. Tests set the ratio before they create the target and read the recorded image
// after EndPaint.
class OffscreenView : public GPlatformView {
 public:
  OffscreenView(float x, float y, float w, float h) : x(x), y(y), w(w), h(h) {}
  void GetFrame(float* ox, float* oy, float* ow, float* oh) const override {
    *ox = x;
    *oy = y;
    *ow = w;
    *oh = h;
  }
  void PresentImage(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height) override {
    shown.assign(size_t(width) * height, 0);
    // Copied row by row because the stride may be larger than the width times 4; the recorded
    // image has no gaps between rows.
    for (int row = 0; row < height; ++row) std::memcpy(&shown[size_t(row) * width], pixels + size_t(row) * stride, size_t(width) * 4);
    shownWidth = width;
    shownHeight = height;
    // Lets tests tell a missing or early presentation from a wrong image.
    ++presents;
  }
  float GetBackingScale() const override { return scale; }
  float x, y, w, h;
  float scale = 1;
  std::vector<uint32_t> shown;
  int shownWidth = 0, shownHeight = 0, presents = 0;
};
}  // namespace

// Mode 0 draws with OpenGL when the library started in hardware mode (the
// headless EGL context); mode 2 onto the page being printed, the view
// shown nothing; every other mode, and mode 0 without OpenGL, in software.
// All give the same pixels here.
TEST(RenderServiceTarget, ViewTargetsDrawInEveryMode) {
  auto s = NewService();
  // 7 has no mode of its own and stands for the values that fall back to software.
  for (const int mode : {0, 1, 2, 7}) {
    SCOPED_TRACE(mode);
    const bool print = mode == 2;
    std::unique_ptr<Graphics::CairoVectorContext> page = Graphics::CairoVectorContext::CreateImage(21, 10);
    // Makes the page current for this round of the loop, covering both the creation of the target
    // and its painting. It is declared after the page, so it ends before the page is destroyed.
    Graphics::CurrentVectorContextScope current(print ? page.get() : nullptr);
    // The edges are cut down to whole pixels before they are subtracted: 2.7 to 23.6 becomes
    // 2..23, which is 21 wide, and 3.2 to 13.7 becomes 3..13, which is 10 high. Rounding to the
    // nearest pixel would give a height of 11.
    OffscreenView view(2.7f, 3.2f, 20.9f, 10.5f);
    GRenderTarget* raw = nullptr;
    ASSERT_EQ(s->CreateNSViewRenderTarget(&view, static_cast<GRuntimeMode>(mode), &raw), 0);
    auto t = Ptr<GRenderTarget>::Attach(raw);
    // The OpenGL view surface reports XRGB8, the software one ARGB8p.
    GPixelFormat format{};
    t->GetPixelFormat(&format);
    const int kind = static_cast<int>(format);
    EXPECT_TRUE(kind == Graphics::PixelFormat::XRGB8 || kind == Graphics::PixelFormat::ARGB8p) << kind;
    const bool gl = kind == Graphics::PixelFormat::XRGB8;
    const bool hardware = Graphics::g_RuntimeParameters.mode == Graphics::RuntimeMode::Hardware;
    // The print surface reports XRGB8 as well.
    EXPECT_EQ(gl, (mode == 0 && hardware) || print);
    // Falling back to software is accepted on a developer's machine, but under CI it would leave
    // the OpenGL path untested unnoticed.
    if (mode == 0 && !hardware && ::orlo_test::UnderCi()) ADD_FAILURE() << "the library runs in software: no EGL context";
    SLSizeI size{};
    t->GetSize(&size);
    EXPECT_EQ(size.width, 21);
    EXPECT_EQ(size.height, 10);
    t->BeginPaint();
    t->Clear(0xFFFFFFFFu);
    // Covers columns 0 to 9, so the checks on row 5 take column 3 for the fill and column 15 for
    // the cleared ground.
    const SLRectF left{0, 0, 10, 10};
    t->FillRect(&left, SolidBrush(s.get(), 0xFF0000FFu).get());
    // Nothing may reach the view before the pass ends.
    EXPECT_EQ(view.presents, 0);
    EXPECT_EQ(t->EndPaint(), 0);
    if (print) {
      // The print target has drawn on the page, so the view still has nothing and the checks on
      // its image are skipped.
      EXPECT_EQ(view.presents, 0);
      const std::vector<uint32_t> printed = page->ImagePixels();
      EXPECT_EQ(printed[5 * 21 + 3], 0xFF0000FFu);
      EXPECT_EQ(printed[5 * 21 + 15], 0xFFFFFFFFu);
      continue;
    }
    // Stops the test here if nothing was presented, since the lines below would index an empty
    // image.
    ASSERT_EQ(view.presents, 1);
    ASSERT_EQ(view.shownWidth, 21);
    EXPECT_EQ(view.shown[5 * 21 + 3], 0xFF0000FFu);
    EXPECT_EQ(view.shown[5 * 21 + 15], 0xFFFFFFFFu);
  }
  // A view of no extent shows nothing and fails nothing.
  OffscreenView flat(0, 0, -5, 3);
  GRenderTarget* raw = nullptr;
  ASSERT_EQ(s->CreateNSViewRenderTarget(&flat, GRuntimeMode_Software, &raw), 0);
  auto t = Ptr<GRenderTarget>::Attach(raw);
  t->BeginPaint();
  t->Clear(0xFF000000u);
  EXPECT_EQ(t->EndPaint(), 0);
  EXPECT_EQ(flat.presents, 0);
}

// At a ratio of 2 a view target counts device pixels: the frame's edges
// (2.7, 3.2)-(23.6, 13.7) in points become 5..47 and 6..27, and every paint
// pass starts at scale 2, so callers keep drawing in points.
TEST(RenderServiceTarget, AViewTargetAtRatioTwoCountsDevicePixels) {
  constexpr uint32_t kWhite = 0xFFFFFFFFu;
  constexpr uint32_t kBlack = 0xFF000000u;
  auto s = NewService();
  OffscreenView view(2.7f, 3.2f, 20.9f, 10.5f);
  // Set before the target is created, so that its size already counts device pixels.
  view.scale = 2;
  GRenderTarget* raw = nullptr;
  ASSERT_EQ(s->CreateNSViewRenderTarget(&view, GRuntimeMode_Software, &raw), 0);
  auto t = Ptr<GRenderTarget>::Attach(raw);
  SLSizeI size{};
  t->GetSize(&size);
  EXPECT_EQ(size.width, 42);
  EXPECT_EQ(size.height, 21);
  const GStrokeParams plain{0, 0, 4.0f, {0, {}, 0}};
  // The second pass shows that the starting transform is set on every BeginPaint and not just at
  // creation.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    t->BeginPaint();
    SLMatrix m{};
    t->GetCTM(&m);
    EXPECT_EQ(m.a, 2);
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.c, 0);
    EXPECT_EQ(m.d, 2);
    EXPECT_EQ(m.h, 0);
    EXPECT_EQ(m.v, 0);
    t->Clear(kWhite);
    // A one-point line along y = 5.5 points: device rows 10 and 11.
    const SLPointF from{1, 5.5f}, to{19, 5.5f};
    // At width 1 the line covers 5 to 6 points, or 10 to 12 in device pixels. Whole rows are
    // covered, so they are fully black with no grey at the edges. It runs from device column 2 to
    // 38, and the columns sampled below lie inside that span.
    t->StrokeLine(&from, &to, SolidBrush(s.get(), kBlack).get(), 1, &plain);
    // A pass that leaves another transformation does not hand it on.
    const SLMatrix identity{1, 0, 0, 1, 0, 0};
    // Without the fresh start in BeginPaint, the second pass would find a scale of 1 and fail its
    // checks on the matrix.
    t->SetCTM(&identity);
    ASSERT_EQ(t->EndPaint(), 0);
    ASSERT_EQ(view.shownWidth, 42);
    ASSERT_EQ(view.shownHeight, 21);
    // Reads the view's current image on each call; the row length of 42 is asserted just above.
    const auto at = [&](int x, int y) { return view.shown[size_t(y) * 42 + size_t(x)]; };
    for (const int x : {4, 20, 36}) {
      EXPECT_EQ(at(x, 9), kWhite) << x;
      EXPECT_EQ(at(x, 10), kBlack) << x;
      EXPECT_EQ(at(x, 11), kBlack) << x;
      EXPECT_EQ(at(x, 12), kWhite) << x;
    }
  }

  // Ratios that are no number, infinite, zero or negative count as 1; the
  // rest are held to 1/8 ... 8. A print target draws in points whatever
  // the ratio.
  const struct {
    float ratio;
    GRuntimeMode mode;
    int width, height;
    float scale;
  } cases[] = {
      {std::nanf(""), GRuntimeMode_Software, 21, 10, 1},
      {INFINITY, GRuntimeMode_Software, 21, 10, 1},
      {-INFINITY, GRuntimeMode_Software, 21, 10, 1},
      {0, GRuntimeMode_Software, 21, 10, 1},
      {-2, GRuntimeMode_Software, 21, 10, 1},
      {1, GRuntimeMode_Software, 21, 10, 1},
      {1.5f, GRuntimeMode_Software, 31, 16, 1.5f},
      {0.01f, GRuntimeMode_Software, 2, 1, 0.125f},
      {100, GRuntimeMode_Software, 167, 84, 8},
      {2, GRuntimeMode_Print, 21, 10, 1},
  };
  // The sizes follow from scaling the edges, cutting them down and then subtracting. At 1.5, x
  // runs from 4.05 to 35.4, so 35 - 4 = 31, and y from 4.8 to 20.55, so 20 - 4 = 16. The ratio 100
  // is held to 8: 21.6 to 188.8 gives 167 and 25.6 to 109.6 gives 84.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << ", mode " << int(c.mode));
    std::unique_ptr<Graphics::CairoVectorContext> page = Graphics::CairoVectorContext::CreateImage(21, 10);
    Graphics::CurrentVectorContextScope current(c.mode == GRuntimeMode_Print ? page.get() : nullptr);
    OffscreenView odd(2.7f, 3.2f, 20.9f, 10.5f);
    odd.scale = c.ratio;
    GRenderTarget* made = nullptr;
    ASSERT_EQ(s->CreateNSViewRenderTarget(&odd, c.mode, &made), 0);
    auto target = Ptr<GRenderTarget>::Attach(made);
    SLSizeI got{};
    target->GetSize(&got);
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, c.height);
    target->BeginPaint();
    SLMatrix m{};
    target->GetCTM(&m);
    EXPECT_EQ(m.a, c.scale);
    EXPECT_EQ(m.d, c.scale);
    target->Clear(kWhite);
    EXPECT_EQ(target->EndPaint(), 0);
  }
}

// Only a print target keeps runs that make no marks: the others refuse
// the question, so that a page does not make outlines for text nobody sees.
TEST(RenderServiceTarget, OnlyAPrintTargetKeepsUnmarkedRuns) {
  auto s = NewService();
  constexpr int32_t kKept = 0, kBadArgument = 3, kRefused = 8;
  // The first is a valid empty run; the second claims one glyph but has no data for it.
  const GGlyphRun none{nullptr, 0}, broken{nullptr, 1};
  for (const GRuntimeMode mode : {GRuntimeMode_Software, GRuntimeMode_Print}) {
    SCOPED_TRACE(int(mode));
    const bool print = mode == GRuntimeMode_Print;
    std::unique_ptr<Graphics::CairoVectorContext> page = Graphics::CairoVectorContext::CreateImage(21, 10);
    Graphics::CurrentVectorContextScope current(print ? page.get() : nullptr);
    OffscreenView view(0, 0, 21, 10);
    GRenderTarget* raw = nullptr;
    ASSERT_EQ(s->CreateNSViewRenderTarget(&view, mode, &raw), 0);
    auto t = Ptr<GRenderTarget>::Attach(raw);
    EXPECT_EQ(t->so_Invoke(t.get(), kGKeepUnmarkedGlyphRun, &none), print ? kKept : kRefused);
    // A target that isn't for printing refuses even a broken or null run with 8 instead of 3, so
    // the kind of target decides before the argument does.
    EXPECT_EQ(t->so_Invoke(t.get(), kGKeepUnmarkedGlyphRun, &broken), print ? kBadArgument : kRefused);
    EXPECT_EQ(t->so_Invoke(t.get(), kGKeepUnmarkedGlyphRun, static_cast<const GGlyphRun*>(nullptr)),
              print ? kBadArgument : kRefused);
  }
  // A bitmap target refuses in the same way as a software view.
  auto bitmap = NewBitmap(s.get(), 4, 4);
  auto t = BitmapTarget(s.get(), bitmap.get());
  EXPECT_EQ(t->so_Invoke(t.get(), kGKeepUnmarkedGlyphRun, &none), kRefused);
}

namespace {
// A back end that loses its surface: its paint passes never finish.
class LostSurface : public Graphics::RenderTargetBase {
 public:
  // The getters answer fixed values and the drawing calls do nothing, so the result of EndPaint is
  // all that the test can influence.
  Graphics::PixelFormat::Enum GetPixelFormat() const override { return Graphics::PixelFormat::ARGB8p; }
  Graphics::Size<int> GetSize() const override { return Graphics::Size<int>(1, 1); }
  float GetDpiX() const override { return 96; }
  float GetDpiY() const override { return 96; }
  Graphics::Matrix GetTransform() const override { return {}; }
  void SetTransform(const Graphics::Matrix&) override {}
  Graphics::BlendMode::Enum GetBlendMode() const override { return Graphics::BlendMode::Normal; }
  void SetBlendMode(Graphics::BlendMode::Enum) override {}
  Graphics::InterpolationMode::Enum GetInterpolationMode() const override { return Graphics::InterpolationMode::Linear; }
  void SetInterpolationMode(Graphics::InterpolationMode::Enum) override {}
  bool GetStrokeAdjustment() const override { return false; }
  void SetStrokeAdjustment(bool) override {}
  void BeginPaint() override {}
  bool EndPaint() override { return finished; }
  void Flush() override {}
  void PushState() override {}
  void PopState() override {}
  void BeginLayer(const Graphics::LayerParameters&) override {}
  void EndLayer() override {}
  void Clear(const Graphics::Color&) override {}
  void SetOpacityMask(const std::shared_ptr<Graphics::Brush>&, Graphics::SoftMaskType::Enum) override {}
  void SetShapeMask(const std::shared_ptr<Graphics::Brush>&, Graphics::SoftMaskType::Enum) override {}
  void ClipGeometry(const std::shared_ptr<Graphics::Geometry>&) override {}
  void FillGeometry(const std::shared_ptr<Graphics::Geometry>&, const std::shared_ptr<Graphics::Brush>&) override {}
  void FillTextGeometry(const std::shared_ptr<Graphics::Geometry>&, const std::shared_ptr<Graphics::Brush>&) override {}
  // Returned by EndPaint; the test switches it to true to let a pass finish.
  bool finished = false;
};
}  // namespace

TEST(RenderServiceTarget, AnUnfinishedPaintPassAnswers0x30002) {
  // The test keeps its own pointer to the back end, to change its answer while the target is in
  // use.
  auto backEnd = std::make_shared<LostSurface>();
  auto t = GRenderTargetCreateInstance(std::make_shared<Graphics::RenderTarget>(backEnd));
  t->BeginPaint();
  // The library's false becomes the code 0x30002, which the message prints in decimal: 3 * 65536 +
  // 2 = 196610.
  EXPECT_EQ(Raw(t.get(), t->_EndPaint), 0x30002);
  const LastError e = LastErrorOf(t.get());
  EXPECT_EQ(e.code, 0x30002);
  EXPECT_EQ(e.message, L"GRenderTarget::EndPaint() failed, code: 196610");
  try {
    // The ordinary call turns the failure code into an exception, which is why the code itself is
    // read through Raw above. Reaching the next line means that nothing was thrown.
    t->EndPaint();
    ADD_FAILURE() << "the client proxy let the lost surface pass";
  } catch (const ServiceObjectException& thrown) {
    EXPECT_EQ(thrown.GetCode(), 0x30002);
  }
  backEnd->finished = true;
  // The earlier failure isn't kept: the same target succeeds as soon as its back end does.
  EXPECT_EQ(t->EndPaint(), 0);
}

TEST(RenderServiceTarget, ABitmapBrushPaintsItsBitmapsPixelsAsTheyAreNow) {
  auto s = NewService();
  auto source = NewBitmap(s.get(), 2, 2, GPixelFormat_ARGB8);
  source->ColorFill(nullptr, 0xFFFF0000u);
  GBrush* raw = nullptr;
  ASSERT_EQ(s->CreateBitmapBrush(source.get(), 1.0f, nullptr, nullptr, &raw), 0);
  auto brush = Ptr<GBrush>::Attach(raw);
  auto into = NewBitmap(s.get(), 4, 4);
  auto t = BitmapTarget(s.get(), into.get());
  const SLRectF all{0, 0, 4, 4};
  // Uses the one brush made above for each pass and returns a pixel from the painted area.
  auto paint = [&] {
    t->BeginPaint();
    t->FillRect(&all, brush.get());
    t->EndPaint();
    return Pixel32(into.get(), 1, 1);
  };
  // This first pass matters: a brush that kept a copy of the pixels from its first use would paint
  // red again below.
  EXPECT_EQ(paint(), 0xFFFF0000u);
  source->ColorFill(nullptr, 0xFF0000FFu);
  // Announces the new pixels after they are written and before the brush is used again.
  EXPECT_EQ(source->NotifyChanged(), 0);
  EXPECT_EQ(paint(), 0xFF0000FFu);
}
