// Small geometry and drawing helpers the page-object tools and their
// selections share: one definition of how a setting's radius is sanitised,
// how a turn is counted in eighths, and how a solid brush is made.
#pragma once

#include <cmath>

#include "InsertCommon.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"

namespace insert::tool {

inline constexpr float kQuarterPi = 0.7853982f;
inline constexpr float kHalfStep = 0.5f;

// A radius or size from the settings that no distance can be within (NaN,
// negative) grabs nothing beyond the exact point and draws as 0.
inline float Radius(float r) { return std::isfinite(r) && r > 0 ? r : 0.0f; }

inline SL::PointF Between(const SL::PointF& a, const SL::PointF& b) {
  return SL::PointF(a.x + (b.x - a.x) * 0.5f, a.y + (b.y - a.y) * 0.5f);
}

inline float Length(const SL::PointF& a, const SL::PointF& b) { return std::hypot(a.x - b.x, a.y - b.y); }

inline bool Within(float px, float py, const SL::PointF& at, float radius) {
  const float dx = px - at.x, dy = py - at.y;
  return dx * dx + dy * dy <= radius * radius;
}

// Eighths of a turn; half steps go away from zero.
inline int EighthsOf(float angle) {
  if (!std::isfinite(angle)) return 0;
  return int(angle / kQuarterPi + (angle > 0 ? kHalfStep : -kHalfStep));
}

inline bool Finite(const SL::Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.h) && std::isfinite(m.v);
}

inline SL::Matrix Translation(float dx, float dy) { return SL::Matrix(1, 0, 0, 1, dx, dy); }

inline Ptr<GBrush> Brush(RenderService& render, unsigned argb) {
  GBrush* raw = nullptr;
  render.CreateSolidBrushARGB(argb, &raw);
  return Ptr<GBrush>::Attach(raw);
}

}  // namespace insert::tool
