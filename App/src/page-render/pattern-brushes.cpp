// Pattern paints: the dispatcher between shading and tiling patterns, and
// tiling patterns drawn either as one repeated cell bitmap or cell by cell
// in device space.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Calls.h"
#include "Nesting.h"
#include "Stages.h"
#include "pdview/PageRender.h"

namespace pdview {

namespace {

enum PatternType : int32_t { kPatternTiling = 1, kPatternShading = 2 };
enum PaintType : int32_t { kPaintColoured = 1, kPaintUncoloured = 2 };

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kTransparent = 0x00000000u;

float Magnitude(float v) { return std::isfinite(v) ? std::fabs(v) : 0.0f; }
float Width(const SL::RectF& r) { return r.Right() - r.Left(); }
float Height(const SL::RectF& r) { return r.Top() - r.Bottom(); }

bool IsFinite(const SL::Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.h) && std::isfinite(m.v);
}

Ptr<GBrush> Solid(const Ptr<RenderService>& service, uint32_t argb) {
  GBrush* raw = nullptr;
  service->CreateSolidBrushARGB(argb, &raw);
  return Ptr<GBrush>::Attach(raw);
}

// A paint that leaves everything as it was: patterns that cannot be drawn
// at all (no cell, a cell of no size, too deep) paint nothing rather than
// the opaque black of an unreadable paint.
BrushPair Nothing(const DrawContext& context) { return BrushPair{Solid(context.Service(), kTransparent), {}}; }

// The indices i of lattice positions i * step whose span [i * step + lo,
// i * step + hi] overlaps (from, to) with some length.
struct IndexRange {
  double first = 0;
  double count = 0;
};

IndexRange Overlapping(double from, double to, double lo, double hi, double step) {
  if (!(step > 0) || !std::isfinite(from) || !std::isfinite(to)) return {0, std::numeric_limits<double>::infinity()};
  const double first = std::floor((from - hi) / step) + 1;
  const double last = std::ceil((to - lo) / step) - 1;
  return {first, std::max(0.0, last - first + 1)};
}

// Decrements the pattern depth when the cell is drawn (or an error leaves).
class PatternScope {
 public:
  explicit PatternScope(NestingState& state) : state_(state) { ++state_.patternDepth; }
  ~PatternScope() { --state_.patternDepth; }
  PatternScope(const PatternScope&) = delete;
  PatternScope& operator=(const PatternScope&) = delete;

 private:
  NestingState& state_;
};

// Inside another pattern's cell every cell drawn is taken from the drawing
// call's budget; at the top level only the per-tiling limit holds.
bool TakeCell(NestingState& nesting) {
  if (nesting.patternDepth <= 1) return true;
  if (nesting.nestedCellBudget <= 0) return false;
  --nesting.nestedCellBudget;
  return true;
}

}  // namespace

double TileCellCount(const SL::RectF& bbox, float xStep, float yStep, const SL::RectF& area) {
  const IndexRange columns = Overlapping(area.Left(), area.Right(), bbox.Left(), bbox.Right(), Magnitude(xStep));
  const IndexRange rows = Overlapping(area.Bottom(), area.Top(), bbox.Bottom(), bbox.Top(), Magnitude(yStep));
  if (columns.count == 0 || rows.count == 0) return 0;
  return columns.count * rows.count;
}

TilePlan PlanTiles(const SL::RectF& bbox, float xStep, float yStep, const SL::RectF& area) {
  const float sx = Magnitude(xStep), sy = Magnitude(yStep);
  const float tileWidth = std::max(sx, Magnitude(Width(bbox)));
  const float tileHeight = std::max(sy, Magnitude(Height(bbox)));
  TilePlan plan;
  if (tileWidth > kSmallTileLimit || tileHeight > kSmallTileLimit) return plan;
  // The cell bitmap repeats every whole pixel: only whole steps that hold
  // the box keep the cells where they belong.
  const bool exact = sx >= 1 && sy >= 1 && sx == std::floor(sx) && sy == std::floor(sy) && bbox.Left() >= 0 &&
                     bbox.Bottom() >= 0 && bbox.Right() <= sx && bbox.Top() <= sy;
  if (!exact && !(TileCellCount(bbox, xStep, yStep, area) > double(kMaxTileCells))) return plan;
  plan.small = true;
  plan.width = int32_t(std::ceil(tileWidth));
  plan.height = int32_t(std::ceil(tileHeight));
  return plan;
}

void DrawTiles(DrawContext& context, const ContentW& content, float xStep, float yStep, const SL::RectF& bbox,
               const SL::RectF& area, const RenderMonitor* monitor) {
  if (!content) return;
  const double sx = Magnitude(xStep), sy = Magnitude(yStep);
  const IndexRange columns = Overlapping(area.Left(), area.Right(), bbox.Left(), bbox.Right(), sx);
  const IndexRange rows = Overlapping(area.Bottom(), area.Top(), bbox.Bottom(), bbox.Top(), sy);
  // A step of 0 has no lattice to walk.
  if (!std::isfinite(columns.count) || !std::isfinite(rows.count)) return;
  const SLRectF box = bbox;
  NestingState& nesting = context.Nesting();
  int64_t drawn = 0;
  for (double j = 0; j < rows.count; ++j) {
    for (double i = 0; i < columns.count; ++i) {
      if (drawn >= kMaxTileCells || IsCancelled(monitor) || !TakeCell(nesting)) return;
      ++drawn;
      AutoTargetState state(context.Target());
      context.Target()->TranslateCTM(float((columns.first + i) * sx), float((rows.first + j) * sy));
      context.Target()->ClipRect(&box);
      ContentView::Draw(context, content, nullptr, monitor);
    }
  }
}

BrushPair CreateBrushFromTilingPattern(DrawContext& context, const PatternW& pattern, float opacity, uint32_t rgb,
                                       const SL::Matrix& matrix, const RenderMonitor* monitor) {
  NestingState& nesting = context.Nesting();
  if (nesting.patternDepth >= kMaxPatternNesting) return Nothing(context);
  SLRectF rawBox{0, 0, 0, 0};
  if (ZUVI_TRY_READ(PDEPatternTilingGetBBox, pattern.get(), &rawBox) != PDResultOK) rawBox = SLRectF{0, 0, 0, 0};
  float xStep = 0, yStep = 0;
  if (ZUVI_TRY_READ(PDEPatternTilingGetXStep, pattern.get(), &xStep) != PDResultOK) xStep = 0;
  if (ZUVI_TRY_READ(PDEPatternTilingGetYStep, pattern.get(), &yStep) != PDResultOK) yStep = 0;
  SLMatrix rawMatrix = SL::Matrix();
  if (ZUVI_TRY_READ(PDEPatternTilingGetMatrix, pattern.get(), &rawMatrix) != PDResultOK) rawMatrix = SL::Matrix();
  int32_t paintType = kPaintColoured;
  if (ZUVI_TRY_READ(PDEPatternTilingGetPaintType, pattern.get(), &paintType) != PDResultOK) paintType = kPaintColoured;

  const SL::RectF bbox(rawBox);
  const SL::Matrix m = SL::Matrix(rawMatrix) * matrix;
  SL::Matrix inverse;
  if (!IsFinite(m) || !m.Invert(&inverse) || !IsFinite(inverse)) return {};
  // Cells are clipped to their box: a box without area shows nothing.
  if (!(Width(bbox) > 0) || !(Height(bbox) > 0)) return Nothing(context);
  const SLRectI& bounds = context.Bounds();
  if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return Nothing(context);
  _PDEContentRec* rawContent = nullptr;
  if (ZUVI_TRY_READ(PDEPatternTilingGetContent, pattern.get(), &rawContent) != PDResultOK) rawContent = nullptr;
  const ContentW content(rawContent, true);
  if (!content) return Nothing(context);

  const SL::RectF device(float(bounds.left), float(bounds.top), float(bounds.right), float(bounds.bottom));
  const SL::RectF area = inverse.MapRect(device);
  const TilePlan plan = PlanTiles(bbox, xStep, yStep, area);
  if (plan.small && (plan.width <= 0 || plan.height <= 0)) return Nothing(context);
  const int32_t width = plan.small ? plan.width : bounds.right - bounds.left;
  const int32_t height = plan.small ? plan.height : bounds.bottom - bounds.top;

  const Ptr<RenderService>& service = context.Service();
  const GBitmapAttrs attrs{width, height, GPixelFormat_ARGB8, 96.0f, 96.0f};
  GBitmap* rawBitmap = nullptr;
  service->CreateBitmap(&attrs, &rawBitmap);
  const auto bitmap = Ptr<GBitmap>::Attach(rawBitmap);
  GRenderTarget* rawTarget = nullptr;
  service->CreateBitmapRenderTarget(bitmap.get(), GRuntimeMode_Software, &rawTarget);
  const auto target = Ptr<GRenderTarget>::Attach(rawTarget);
  target->BeginPaint();
  target->Clear(kTransparent);
  const SLRectI tileBounds{0, 0, width, height};
  DrawContext tile(service, target, context.OCConfig(), &tileBounds);
  tile.ShareNestingWith(context);
  SL::Matrix brushMatrix = m;
  {
    const PatternScope scope(nesting);
    if (plan.small) {
      // One unit of pattern space is one pixel of the cell bitmap.
      if (TakeCell(nesting)) {
        const SLRectF box = bbox;
        target->ClipRect(&box);
        ContentView::Draw(tile, content, nullptr, monitor);
      }
    } else {
      // Pattern space onto the bitmap as onto the device, the bitmap's first
      // pixel at the device rectangle's corner.
      target->SetCTM(nullptr);
      target->TranslateCTM(-float(bounds.left), -float(bounds.top));
      target->ConcatCTM(&m);
      DrawTiles(tile, content, xStep, yStep, bbox, area, monitor);
      brushMatrix = SL::Matrix(1, 0, 0, 1, float(bounds.left), float(bounds.top));
    }
  }
  target->EndPaint();

  const GBitmapBrushAttrs brushAttrs{plan.small ? GInterpolationMode_Linear : GInterpolationMode_Nearest,
                                     GExtendMode_Repeat, GExtendMode_Repeat};
  // The fill or stroke opacity applies to pattern paints as to colours.
  const bool uncoloured = paintType == kPaintUncoloured;
  GBrush* rawBrush = nullptr;
  service->CreateBitmapBrush(bitmap.get(), uncoloured ? 1.0f : opacity, &brushAttrs, &brushMatrix, &rawBrush);
  const auto tiles = Ptr<GBrush>::Attach(rawBrush);
  if (uncoloured) return BrushPair{Solid(service, ApplyOpacity(opacity, rgb)), tiles};
  return BrushPair{tiles, {}};
}

namespace PatternBrushFactory {

BrushPair Create(DrawContext& context, const PatternW& pattern, int32_t intent, float opacity, uint32_t rgb,
                 const SL::Matrix& matrix, const RenderMonitor* monitor) {
  int32_t type = 0;
  if (ZUVI_TRY_READ(PDEPatternGetType, pattern.get(), &type) != PDResultOK) type = 0;
  switch (type) {
    case kPatternTiling: return CreateBrushFromTilingPattern(context, pattern, opacity, rgb, matrix, monitor);
    case kPatternShading:
      return CreateBrushFromShadingPattern(context, pattern, intent, opacity, rgb, matrix, monitor);
    default: return BrushPair{Solid(context.Service(), kOpaqueBlack), {}};
  }
}

}  // namespace PatternBrushFactory

}  // namespace pdview
