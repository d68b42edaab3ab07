#include "SnapData.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "SnapInfo.h"
#include "service-common/so_result.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

// Points per unit of "Layout" "Units": points, inches, millimetres,
// centimetres.
constexpr float kPointsPerUnit[] = {1.0f, 72.0f, 72.0f / 25.4f, 72.0f / 2.54f};
constexpr int32_t kInchUnit = 1;
constexpr float kMinGridScreenStep = 8.0f;
constexpr float kMaxGridScreenStep = 16.0f;
// Doubling stops here, so that a vanishing zoom keeps a finite step.
constexpr float kLargestStep = std::numeric_limits<float>::max() / 2.0f;
// Screen units within which two candidates count as equally near.
constexpr float kTieScreenTolerance = 0.01f;
// Guide lines this close merge into one; gaps this close count as equal.
constexpr float kSameLine = 0.0001f;
// A grid needing more lines than this in one axis (a damaged or absurd page
// box) is left out in that axis rather than built.
constexpr double kMaxGridLines = 1048576.0;

_SnapRect Normalised(const SLRectF& r, bool guide) {
  _SnapRect s{};
  s.minX = std::min(r.x1, r.x2);
  s.maxX = std::max(r.x1, r.x2);
  s.centreX = (s.minX + s.maxX) * 0.5f;
  s.minY = std::min(r.y1, r.y2);
  s.maxY = std::max(r.y1, r.y2);
  s.centreY = (s.minY + s.maxY) * 0.5f;
  s.guide = guide;
  return s;
}

bool Finite(const _SnapRect& r) {
  return std::isfinite(r.minX) && std::isfinite(r.maxX) && std::isfinite(r.centreX) && std::isfinite(r.minY) &&
         std::isfinite(r.maxY) && std::isfinite(r.centreY);
}

// How many steps of s fit from `from` toward `to`, or -1 when the count is
// not finite or too large to build.
long GridLineCount(float from, float to, float s) {
  const double span = static_cast<double>(to) - static_cast<double>(from);
  if (!std::isfinite(span) || span < 0.0 || !(s > 0.0f)) return -1;
  const double steps = std::floor(span / static_cast<double>(s));
  if (!(steps < kMaxGridLines)) return -1;
  return static_cast<long>(steps) + 1;
}

void AddGrid(std::vector<_SnapRect>& work, const SLRectF& box, float s) {
  const float left = box.x1;
  const float right = box.x2;
  const float top = box.y1;
  const float bottom = box.y2;
  const float minY = std::min(top, bottom);
  const float maxY = std::max(top, bottom);
  const long columns = GridLineCount(left, right, s);
  for (long k = 0; k < columns; ++k) {
    const float x = left + static_cast<float>(k) * s;
    if (!(x <= right)) break;
    work.push_back(_SnapRect{x, x, x, minY, maxY, (minY + maxY) * 0.5f, true});
  }
  if (!(top >= bottom)) return;
  const float minX = std::min(left, right);
  const float maxX = std::max(left, right);
  const long rows = GridLineCount(bottom, top, s);
  for (long k = 0; k < rows; ++k) {
    const float y = top - static_cast<float>(k) * s;
    if (!(y >= bottom)) break;
    work.push_back(_SnapRect{minX, maxX, (minX + maxX) * 0.5f, y, y, y, true});
  }
}

// Best correction of one axis and the guide lines that agree with it.
struct AxisState {
  float correction = 0.0f;
  float magnitude = std::numeric_limits<float>::max();
  std::vector<BLSnapLine> guides;
  // The spacing lines of the accepted spacing targets of this axis; they go
  // with the guides when a nearer candidate displaces them.
  std::vector<BLSnapLine> spacing;
};

struct _MoveSnapContext {
  float threshold;
  float eps;
  AxisState x;
  AxisState y;
};

// The acceptance rule: true when the candidate c for the moving value v is
// kept (nearest or tied with the nearest); a nearer one resets the axis'
// lines.
bool Accept(const _MoveSnapContext& ctx, AxisState& axis, float c, float v) {
  if (!(c - ctx.threshold <= v && v < c + ctx.threshold)) return false;
  const float d = c - v;
  const float a = std::fabs(d);
  if (a > axis.magnitude + ctx.eps) return false;
  if (a < axis.magnitude - ctx.eps) {
    axis.correction = d;
    axis.magnitude = a;
    axis.guides.clear();
    axis.spacing.clear();
  }
  return true;
}

// A vertical line at x = c (horizontal: at y = c); one within kSameLine of
// it grows to cover the new span instead.
void RecordLine(std::vector<BLSnapLine>& lines, bool vertical, float c, float lo, float hi) {
  for (BLSnapLine& line : lines) {
    const float at = vertical ? line.x1 : line.y1;
    if (std::fabs(at - c) <= kSameLine) {
      if (vertical) {
        line.y1 = std::min(line.y1, lo);
        line.y2 = std::max(line.y2, hi);
      } else {
        line.x1 = std::min(line.x1, lo);
        line.x2 = std::max(line.x2, hi);
      }
      return;
    }
  }
  lines.push_back(vertical ? BLSnapLine{c, lo, c, hi} : BLSnapLine{lo, c, hi, c});
}

enum class Side { kLeft, kRight, kBelow, kAbove };

// Coordinates of a rectangle seen from one side of m: `near` is the edge
// facing m, `far` the edge away from it, along the side's axis; the cross
// range is the other axis.
struct SideView {
  Side side;
  float Near(const _SnapRect& r) const {
    switch (side) {
      case Side::kLeft: return r.maxX;
      case Side::kRight: return r.minX;
      case Side::kBelow: return r.maxY;
      case Side::kAbove: return r.minY;
    }
    return 0.0f;
  }
  float Far(const _SnapRect& r) const {
    switch (side) {
      case Side::kLeft: return r.minX;
      case Side::kRight: return r.maxX;
      case Side::kBelow: return r.minY;
      case Side::kAbove: return r.maxY;
    }
    return 0.0f;
  }
  float CrossMin(const _SnapRect& r) const { return Horizontal() ? r.minY : r.minX; }
  float CrossMax(const _SnapRect& r) const { return Horizontal() ? r.maxY : r.maxX; }
  bool Horizontal() const { return side == Side::kLeft || side == Side::kRight; }
  // +1 when moving away from m increases the coordinate.
  float Away() const { return (side == Side::kRight || side == Side::kAbove) ? 1.0f : -1.0f; }
  // True when b lies wholly beyond a, away from m.
  bool Beyond(const _SnapRect& b, const _SnapRect& a) const {
    return Away() > 0 ? Near(b) > Far(a) : Near(b) < Far(a);
  }
  // The space between a and the next element b further away.
  float Space(const _SnapRect& a, const _SnapRect& b) const { return Away() > 0 ? Near(b) - Far(a) : Far(a) - Near(b); }
};

BLSnapLine SpacingLine(bool horizontal, float p, float from, float to) {
  return horizontal ? BLSnapLine{from, p, to, p} : BLSnapLine{p, from, p, to};
}

void SpacingPass(_MoveSnapContext& ctx, std::vector<const _SnapRect*>& list, Side side, const _SnapRect& m,
                 float defaultGap) {
  if (list.empty()) return;
  const SideView view{side};
  std::sort(list.begin(), list.end(), [&](const _SnapRect* a, const _SnapRect* b) {
    return view.Away() > 0 ? view.Near(*a) < view.Near(*b) : view.Near(*a) > view.Near(*b);
  });
  std::vector<const _SnapRect*> chain{list.front()};
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (view.Beyond(*list[i], *chain.back())) chain.push_back(list[i]);
  }
  float gap = defaultGap;
  float p = 0.0f;
  if (chain.size() == 1) {
    p = (view.CrossMin(*chain.front()) + view.CrossMax(*chain.front())) * 0.5f;
  } else {
    gap = view.Space(*chain[0], *chain[1]);
    std::size_t kept = 2;
    while (kept < chain.size() && std::fabs(view.Space(*chain[kept - 1], *chain[kept]) - gap) <= kSameLine) ++kept;
    chain.resize(kept);
    float lo = view.CrossMin(*chain.front());
    float hi = view.CrossMax(*chain.front());
    for (const _SnapRect* r : chain) {
      lo = std::min(lo, view.CrossMin(*r));
      hi = std::max(hi, view.CrossMax(*r));
    }
    p = (lo + hi) * 0.5f;
  }
  const _SnapRect& first = *chain.front();
  const float target = view.Near(first) - view.Away() * gap;
  // The edge of m that faces the neighbours.
  float moving = 0.0f;
  switch (side) {
    case Side::kLeft: moving = m.minX; break;
    case Side::kRight: moving = m.maxX; break;
    case Side::kBelow: moving = m.minY; break;
    case Side::kAbove: moving = m.maxY; break;
  }
  AxisState& axis = view.Horizontal() ? ctx.x : ctx.y;
  if (!Accept(ctx, axis, target, moving)) return;
  const bool horizontal = view.Horizontal();
  axis.spacing.push_back(SpacingLine(horizontal, p, view.Near(first), target));
  for (std::size_t i = 1; i < chain.size(); ++i) {
    axis.spacing.push_back(SpacingLine(horizontal, p, view.Near(*chain[i]), view.Far(*chain[i - 1])));
  }
}

}  // namespace

namespace snapping {

float GridStep(int32_t units, float zoom) {
  const bool known = units >= 0 && units < static_cast<int32_t>(std::size(kPointsPerUnit));
  float s = kPointsPerUnit[known ? units : kInchUnit];
  while (zoom * s > kMaxGridScreenStep && s > 0.0f) s *= 0.5f;
  while (zoom * s < kMinGridScreenStep && s > 0.0f && s < kLargestStep) s *= 2.0f;
  return s;
}

}  // namespace snapping

int32_t SnapData::SetPageBox(const SLRectF* box) {
  if (!box) return SOResult::kInvalidArgument;
  pageBox_ = *box;
  return SOResult::kOk;
}

int32_t SnapData::AddRect(const SLRectF* rect, bool guide) {
  if (!rect) return SOResult::kInvalidArgument;
  rects_.push_back(Normalised(*rect, guide));
  return SOResult::kOk;
}

int32_t SnapData::SnapMove(const SLRectF* rect, const SLPointF* offset, const BLSnapParams* params,
                           SLPointF* snapped, BLSnapInfo** info) {
  if (!rect || !offset || !params || !snapped || !info) return SOResult::kInvalidArgument;
  // An infinite zoom would make every distance zero and the grid step
  // vanish: refused like a zero zoom.
  const float zoom = params->zoom;
  if (!(zoom > 0.0f) || !std::isfinite(zoom)) return SOResult::kInvalidArgument;

  auto* options = __TypeSettingOptions::Instance();
  _MoveSnapContext ctx{};
  ctx.threshold = options->Snapping.Threshold.Value() / zoom;
  ctx.eps = kTieScreenTolerance / zoom;
  const float distanceHorz = options->Snapping.DistanceHorz.Value();
  const float distanceVert = options->Snapping.DistanceVert.Value();

  std::vector<_SnapRect> work(rects_);
  if (params->gridEnabled) {
    AddGrid(work, pageBox_, snapping::GridStep(options->Layout.Units.Value(), zoom));
  } else {
    work.push_back(Normalised(pageBox_, true));
  }

  const _SnapRect m = Normalised(*rect, false);
  std::vector<const _SnapRect*> left, right, below, above;
  for (const _SnapRect& r : work) {
    // A target with an infinite or undefined coordinate (a damaged object)
    // can neither align nor space anything.
    if (!Finite(r)) continue;
    if (!r.guide) {
      if (m.maxY > r.minY && r.maxY > m.minY) {
        if (r.maxX < m.minX) left.push_back(&r);
        if (r.minX > m.maxX) right.push_back(&r);
      }
      if (m.maxX > r.minX && r.maxX > m.minX) {
        if (r.maxY < m.minY) below.push_back(&r);
        if (r.minY > m.maxY) above.push_back(&r);
      }
    }
    const float xs[][2] = {{r.minX, m.minX}, {r.maxX, m.maxX}, {r.centreX, m.centreX}};
    for (const auto& [c, v] : xs) {
      if (Accept(ctx, ctx.x, c, v)) RecordLine(ctx.x.guides, true, c, r.minY, r.maxY);
    }
    const float ys[][2] = {{r.minY, m.minY}, {r.maxY, m.maxY}, {r.centreY, m.centreY}};
    for (const auto& [c, v] : ys) {
      if (Accept(ctx, ctx.y, c, v)) RecordLine(ctx.y.guides, false, c, r.minX, r.maxX);
    }
  }
  SpacingPass(ctx, left, Side::kLeft, m, distanceHorz);
  SpacingPass(ctx, right, Side::kRight, m, distanceHorz);
  SpacingPass(ctx, below, Side::kBelow, m, distanceVert);
  SpacingPass(ctx, above, Side::kAbove, m, distanceVert);

  const float dx = ctx.x.correction;
  const float dy = ctx.y.correction;
  std::vector<BLSnapLine> guides;
  guides.reserve(ctx.x.guides.size() + ctx.y.guides.size());
  for (BLSnapLine line : ctx.x.guides) {
    line.y1 = std::min(line.y1, m.minY + dy);
    line.y2 = std::max(line.y2, m.maxY + dy);
    guides.push_back(line);
  }
  for (BLSnapLine line : ctx.y.guides) {
    line.x1 = std::min(line.x1, m.minX + dx);
    line.x2 = std::max(line.x2, m.maxX + dx);
    guides.push_back(line);
  }
  std::vector<BLSnapLine> distances(ctx.x.spacing);
  distances.insert(distances.end(), ctx.y.spacing.begin(), ctx.y.spacing.end());

  auto result = CreateSnapInfo(guides, distances, {});
  *snapped = SLPointF{offset->x + dx, offset->y + dy};
  *info = result.Detach();
  return SOResult::kOk;
}

SODetails::BasicServiceObjectPtr<BLSnapData> CreateSnapData() {
  auto made = SnapData::CreateInstance();
  return SODetails::BasicServiceObjectPtr<BLSnapData>::Attach(static_cast<BLSnapData*>(made.Detach()));
}
