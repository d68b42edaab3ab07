#include "DriverArgs.h"

#include <cmath>
#include <cstdlib>

namespace driver {

bool ParseInt(const char* text, int low, int high, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

bool ParseFloat(const char* text, float high, float* out) {
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  if (!*text || *end || !std::isfinite(v) || v <= 0 || v > high) return false;
  *out = v;
  return true;
}

bool ParsePositive(const char* text, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (!end || *end != '\0' || !(v > 0.0) || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

}  // namespace driver
