/*
 * Builds the selection that fits a picked kind and turns its drag points into preview geometry in
 * page space. Rectangles, ellipses and lines are drawn straight from the drag, while an outline
 * kind takes a fixed template, maps it into the dragged rectangle, and then fits its real bounding
 * box to that rectangle. The fitted vertices are kept, so the annotation can be created from the
 * same points the preview showed. Reset drops them before the next shape.
 */
#include "ShapeSelection.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using SL::PointF;

// The outlines in a space of their own: only their shape and bounding box
// matter, since they are always fitted into the dragged rectangle. All but
// the brace end where they began, so they look closed.
constexpr PointF kTriangle[] = {{10, 0}, {0, 0}, {10, 20}, {20, 0}, {10, 0}};
// The box runs from (100, 60) to (250, 190), so it does not start at the origin; CreateMapMatrix
// subtracts the lower corner before it scales.
constexpr PointF kBlockArrow[] = {{100, 100}, {175, 100}, {175, 60},  {250, 125},
                                  {175, 190}, {175, 150}, {100, 150}, {100, 100}};
// Four quarter circles of radius 10 joined by two straight runs, sampled at
// whole x values.
constexpr PointF kBrace[] = {
    {20, 0},          {19, 0.050126076f}, {18, 0.20204067f}, {17, 0.46060753f}, {16, 0.8348484f},
    {15, 1.3397455f}, {14, 2},            {13, 2.8585715f},  {12, 4},           {11, 5.641101f},
    {10, 10},         {10, 40},           {10, 40},          {9, 44.3589f},     {8, 46},
    {7, 47.14143f},   {6, 48},            {5, 48.660255f},   {4, 49.165154f},   {3, 49.53939f},
    {2, 49.79796f},   {1, 49.949875f},    {0, 50},           {0, 50},           {1, 50.050125f},
    {2, 50.20204f},   {3, 50.46061f},     {5, 51.339745f},   {7, 52.85857f},    {8, 54},
    {9, 55.6411f},    {10, 60},           {10, 90},          {10, 90},          {11, 94.3589f},
    {12, 96},         {13, 97.141426f},   {14, 98},          {15, 98.660255f},  {16, 99.16515f},
    {17, 99.53939f},  {18, 99.79796f},    {19, 99.949875f},  {20, 100}};
constexpr PointF kMultiply[] = {{20, 30}, {40, 50}, {0, 90},  {10, 100}, {50, 60}, {90, 100}, {100, 90},
                                {60, 50}, {100, 10}, {90, 0}, {50, 40},  {10, 0}, {0, 10},   {20, 30}};
constexpr PointF kExplosion[] = {{43, 20}, {43, 47}, {25, 32}, {34, 52},  {2, 40},   {24, 64},  {3, 75},
                                 {30, 75}, {4, 102}, {43, 80}, {43, 105}, {60, 82},  {80, 114}, {77, 83},
                                 {98, 90}, {87, 77}, {114, 75}, {94, 67}, {117, 52}, {87, 56},  {97, 28},
                                 {73, 50}, {73, 21}, {56, 47}, {43, 13},  {43, 20}};
constexpr PointF kStar[] = {{39, 38}, {46, 58},   {12, 85}, {54, 82}, {66, 123}, {78, 82},
                            {121, 85}, {85, 58}, {102, 18}, {66, 44}, {32, 18},  {39, 38}};

// The count comes from the array's type and includes the repeated closing vertex, so the triangle
// gives 5. Only a pointer is stored, which is why the arrays need static storage.
template <std::size_t N>
PolyLineAnnotationSelection::PointsInfo Info(const PointF (&points)[N]) {
  return {points, static_cast<uint32_t>(N)};
}

constexpr double kPi = 3.14159265358979323846;

SL::Matrix Translate(float x, float y) { return SL::Matrix(1, 0, 0, 1, x, y); }
SL::Matrix Scale(float x, float y) { return SL::Matrix(x, 0, 0, y, 0, 0); }

// The drag directions that mirror the outline at each view rotation, so a
// drag from the upper left to the lower right as seen on screen draws it
// upright.
struct Mirrors {
  bool x, y;
};
// At rotation 0 a drag from (10, 90) to (60, 20) mirrors nothing, and one from (60, 90) to (10,
// 20) mirrors x only. Page y grows upward, so there the upright drag is the one with falling y. An
// angle that is no quarter turn never mirrors, so callers must bring the rotation into 0 to 359
// first.
Mirrors MirrorsFor(PDRotate rot, const PointF& p1, const PointF& p2) {
  switch (rot) {
    case 0: return {p1.x > p2.x, p2.y > p1.y};
    case 90: return {p1.x > p2.x, p1.y > p2.y};
    case 180: return {p2.x > p1.x, p1.y > p2.y};
    case 270: return {p2.x > p1.x, p2.y > p1.y};
    default: return {false, false};
  }
}

}  // namespace

// For an outline kind, params must really point to a PolyLineAnnotationSelection::Params, since
// the cast from void cannot check it. The other kinds ignore params.
std::shared_ptr<ShapeAnnotationSelection> ShapeAnnotationSelection::Create(uint32_t kind, const void* params) {
  if (ShapeAtom::IsCircleOrSquare(kind)) return std::make_shared<SquareOrCirclennotationSelection>(kind);
  if (ShapeAtom::IsLine(kind)) return std::make_shared<LineAnnotationSelection>(kind);
  if (ShapeAtom::IsPolyline(kind) && params)
    return std::make_shared<PolyLineAnnotationSelection>(
        kind, *static_cast<const PolyLineAnnotationSelection::Params*>(params));
  return {};
}

// The raw pointer starts null, so a creation that delivers nothing ends as an empty result, which
// the callers test before drawing.
review::Ptr<GGeometry> ShapeAnnotationSelection::NewGeometry(RenderService* render) {
  if (!render) return {};
  GGeometry* raw = nullptr;
  render->CreateGeometry(&raw);
  return review::Ptr<GGeometry>::Attach(raw);
}

review::Ptr<GGeometry> SquareOrCirclennotationSelection::CreateGeometry(RenderService* render) {
  auto geometry = NewGeometry(render);
  if (!geometry) return {};
  const SLRectF rect = GetRect();
  if (GetType() == ShapeAtom::Type::square())
    geometry->Rectangle(&rect);
  else if (GetType() == ShapeAtom::Type::circle())
    geometry->Ellipse(&rect);
  return geometry;
}

// Both the preview and the creation record take their endings from here, which keeps the drawn and
// the created line alike.
std::pair<uint32_t, uint32_t> LineAnnotationSelection::GetLineEnding() const {
  const LineEnding& ending = LineEnding::GetByType(GetSubType());
  return {ending.start, ending.end};
}

review::Ptr<GGeometry> LineAnnotationSelection::CreateGeometry(RenderService* render) {
  auto geometry = NewGeometry(render);
  if (!geometry) return {};
  const SLPointF start = GetStartPoint(), end = GetEndPoint();
  geometry->BeginFigure(&start);
  geometry->LineTo(&end);
  geometry->EndFigure();
  // A plain line is complete after its single figure. Otherwise each ending is added to the same
  // geometry, with the flag telling the start from the end.
  if (GetSubType() != ShapeAtom::SubType::line()) {
    const auto [startEnding, endEnding] = GetLineEnding();
    LineEnding::CreateGeometryFiller(startEnding, true)->FillGeometry(geometry.get(), start, end);
    LineEnding::CreateGeometryFiller(endEnding, false)->FillGeometry(geometry.get(), start, end);
  }
  return geometry;
}

// The table is built on first use and lives until the program ends. Map entries do not move, so a
// selection can hold a reference to its entry.
const PolyLineAnnotationSelection::PointsInfo& PolyLineAnnotationSelection::GetFigurePointsInfo(uint32_t kind) {
  static const std::map<uint32_t, PointsInfo> table = {
      {ShapeAtom::SubType::isoscelesTriangle(), Info(kTriangle)},
      {ShapeAtom::SubType::blockArrow(), Info(kBlockArrow)},
      {ShapeAtom::SubType::brace(), Info(kBrace)},
      {ShapeAtom::SubType::multiply(), Info(kMultiply)},
      {ShapeAtom::SubType::explosion(), Info(kExplosion)},
      {ShapeAtom::SubType::star(), Info(kStar)},
  };
  return table.at(kind);
}

// The params are copied, so the caller may pass a local one; its callbacks must stay callable as
// long as the selection is used.
PolyLineAnnotationSelection::PolyLineAnnotationSelection(uint32_t kind, const Params& params)
    : ShapeAnnotationSelection(ShapeAtom::Type::polyline(), kind), template_(GetFigurePointsInfo(kind)),
      params_(params) {}

// A point is rotated, moved so the template's box starts at the origin, mirrored, scaled, and
// moved to the drag's lower corner. With no rotation, the arrow tip (250, 125) dragged from (0,
// 260) to (300, 0) becomes (150, 65), then (300, 130) at scale 2. After a rotation the result may
// lie outside the rectangle, which FitMatrix corrects.
std::optional<SL::Matrix> PolyLineAnnotationSelection::CreateMapMatrix() const {
  const SL::RectF& rect = GetRect();
  // Both empty cases must leave before the divisions by tw and th, and before a scale of zero
  // flattens the outline.
  if (rect.x1 == rect.x2 || rect.y1 == rect.y2) return std::nullopt;
  const SL::RectF box(template_.points, template_.count);
  const float tw = box.x2 - box.x1, th = box.y2 - box.y1;
  if (tw == 0.0f || th == 0.0f) return std::nullopt;

  // The rotation is asked for on each call, so a page turned during the drag is taken into account
  // at the next mapping.
  const PDRotate rot = params_.rotation ? params_.rotation() : 0;
  const float theta = static_cast<float>(rot * kPi / 180.0);
  const float s = static_cast<float>(std::sin(double(theta))), c = static_cast<float>(std::cos(double(theta)));
  const PointF &p1 = GetStartPoint(), &p2 = GetEndPoint();
  const float minX = std::min(p1.x, p2.x), minY = std::min(p1.y, p2.y);
  const float w = std::max(p1.x, p2.x) - minX, h = std::max(p1.y, p2.y) - minY;

  // Each factor multiplied in front is applied to the point before the
  // ones already there.
  SL::Matrix m = Translate(minX, minY);
  m = Scale(w / tw, h / th) * m;
  const Mirrors mirrors = MirrorsFor(rot, p1, p2);
  if (mirrors.x) m = SL::Matrix(-1, 0, 0, 1, tw, 0) * m;
  if (mirrors.y) m = SL::Matrix(1, 0, 0, -1, 0, th) * m;
  m = Translate(-box.x1, -box.y1) * m;
  m = SL::Matrix(c, s, -s, c, 0, 0) * m;
  return m;
}

// Puts the mapped outline's bounding box exactly onto the dragged
// rectangle; a rotated outline does not lie in it before.
SL::Matrix PolyLineAnnotationSelection::FitMatrix(const SL::RectF& bound) const {
  const PointF &p1 = GetStartPoint(), &p2 = GetEndPoint();
  const float minX = std::min(p1.x, p2.x), minY = std::min(p1.y, p2.y);
  const float w = std::max(p1.x, p2.x) - minX, h = std::max(p1.y, p2.y) - minY;
  const float bw = bound.Right() - bound.Left(), bh = bound.Top() - bound.Bottom();
  SL::Matrix f = Translate(minX, minY);
  // With a drag corner at (50, 50), a size of 100 by 40 and a bound 20 wide and 80 high starting
  // at (10, 0), the scales are 5 and 0.5, and (30, 80) lands on (150, 90). A flat bound keeps
  // scale 1 instead of dividing by zero.
  f = Scale(bw != 0.0f ? w / bw : 1.0f, bh != 0.0f ? h / bh : 1.0f) * f;
  return Translate(-bound.Left(), -bound.Bottom()) * f;
}

// Works in two passes: the mapped outline is built once to learn its bound, and that geometry is
// then transformed to fit. An early return leaves the stored vertices untouched.
review::Ptr<GGeometry> PolyLineAnnotationSelection::CreateGeometry(RenderService* render) {
  if (GetStartPoint() == GetEndPoint()) return {};
  const auto map = CreateMapMatrix();
  if (!map) return {};
  std::vector<PointF> mapped(template_.points, template_.points + template_.count);
  for (PointF& p : mapped) p = map->MapPoint(p);

  const auto geometry = NewGeometry(render);
  if (!geometry) return {};
  geometry->BeginFigure(&mapped.front());
  for (std::size_t k = 1; k < mapped.size(); ++k) geometry->LineTo(&mapped[k]);
  geometry->EndFigure();

  SLRectF bound{};
  geometry->GetBound(nullptr, &bound);
  const SL::Matrix fit = FitMatrix(bound);
  GGeometry* raw = nullptr;
  geometry->Transform(&fit, &raw);
  auto preview = review::Ptr<GGeometry>::Attach(raw);

  // The vertices get the same fit as the geometry, so GetPoints returns what this preview
  // outlines.
  for (PointF& p : mapped) p = fit.MapPoint(p);
  points_ = std::move(mapped);
  return preview;
}

// Stored vertices are returned without recomputing. Otherwise the map and fit are applied to the
// points alone, with no render service needed. If there is no map, the vector still holds the
// template's count of default points, so it is never empty.
const std::vector<SL::PointF>& PolyLineAnnotationSelection::GetPoints() {
  if (points_) return *points_;
  points_.emplace(template_.count, PointF());
  const auto map = CreateMapMatrix();
  if (!map) return *points_;
  for (uint32_t k = 0; k < template_.count; ++k) (*points_)[k] = map->MapPoint(template_.points[k]);
  const SL::Matrix fit = FitMatrix(SL::RectF(points_->data(), template_.count));
  for (PointF& p : *points_) p = fit.MapPoint(p);
  return *points_;
}

// Without dropping the vertices, GetPoints would hand the previous shape's outline to the next
// one.
void PolyLineAnnotationSelection::Reset() {
  ShapeAnnotationSelection::Reset();
  points_.reset();
}
