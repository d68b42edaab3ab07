// Small helpers shared by the element writers.
#pragma once

#include <charconv>
#include <cmath>
#include <limits>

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

// The text matrices the tree derives sum glyph advances and kerning in
// single precision, which leaves a few units of the last place of noise: a
// glyph the original places at 74 lands at 73.999998, across the pixel
// boundary a renderer snaps a bitmap glyph to. The shortest decimal within
// that noise is written instead; a value with no such decimal is written as
// it stands.
inline constexpr float kSumNoiseUlps = 4;
// Significant digits of a float that always give it back.
inline constexpr int kFloatDigits = std::numeric_limits<float>::max_digits10;

inline void SaveSnappedNumber(OutputBuffer& out, float value) {
  if (!std::isfinite(value) || value == 0) {
    SaveNumber(out, value);
    return;
  }
  const float magnitude = std::fabs(value);
  const double noise = double(kSumNoiseUlps) * (std::nextafter(magnitude, std::numeric_limits<float>::infinity()) -
                                                magnitude);
  char text[32];
  for (int digits = 1; digits < kFloatDigits; ++digits) {
    const auto written = std::to_chars(text, text + sizeof text, double(value), std::chars_format::general, digits);
    double read = 0;
    if (written.ec != std::errc() || std::from_chars(text, written.ptr, read).ec != std::errc()) break;
    if (std::fabs(read - double(value)) <= noise) {
      out.SaveReal(read);
      return;
    }
  }
  out.SaveReal(value);
}

inline void SaveSnappedMatrix(OutputBuffer& out, const Math::Matrix& m) {
  const float v[6] = {m.A(), m.B(), m.C(), m.D(), m.E(), m.F()};
  for (int i = 0; i < 6; ++i) {
    if (i) out.Save(' ');
    SaveSnappedNumber(out, v[i]);
  }
}

}  // namespace Core
