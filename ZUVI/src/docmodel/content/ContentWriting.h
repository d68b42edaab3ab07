// Small helpers shared by the element writers.
#pragma once

#include <cmath>

#include "io/OutputBuffer.h"
#include "util/Geometry.h"

namespace Core {

// The tolerance under which a matrix counts as the identity when an element
// decides whether to write its "cm": small enough that a half-degree
// rotation is still written.
inline constexpr float kWriteIdentityTolerance = 1e-6f;

inline bool IsNearIdentity(const Math::Matrix& m, float tolerance = kWriteIdentityTolerance) {
  const float v[6] = {m.A() - 1, m.B(), m.C(), m.D() - 1, m.E(), m.F()};
  for (float x : v)
    if (!(std::fabs(x) <= tolerance)) return false;
  return true;
}

inline bool IsFiniteMatrix(const Math::Matrix& m) {
  return std::isfinite(m.A()) && std::isfinite(m.B()) && std::isfinite(m.C()) && std::isfinite(m.D()) &&
         std::isfinite(m.E()) && std::isfinite(m.F());
}

// Whether the matrix has a usable inverse.
inline bool IsInvertible(const Math::Matrix& m) {
  if (!IsFiniteMatrix(m)) return false;
  const double det = double(m.A()) * m.D() - double(m.B()) * m.C();
  if (det == 0 || !std::isfinite(1.0 / det)) return false;
  return IsFiniteMatrix(m.GetInverse());
}

// A number as content writes it; a non-finite value is written as 0 so that
// the stream stays readable.
inline void SaveNumber(OutputBuffer& out, float value) { out.SaveReal(std::isfinite(value) ? value : 0.0f); }

inline void SaveMatrixSafe(OutputBuffer& out, const Math::Matrix& m) {
  SaveNumber(out, m.A());
  out.Save(' ');
  SaveNumber(out, m.B());
  out.Save(' ');
  SaveNumber(out, m.C());
  out.Save(' ');
  SaveNumber(out, m.D());
  out.Save(' ');
  SaveNumber(out, m.E());
  out.Save(' ');
  SaveNumber(out, m.F());
}

}  // namespace Core
