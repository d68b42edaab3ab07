// Shared by the view commands of this module.
#pragma once

#include <cmath>
#include <cstdint>

#include "support-proxy/atom_of.h"
#include "ui/CommandManagerMac.h"

namespace UI {

// The page-flip layout, whose commands belong to its plug-in.
inline uint32_t PageFlipLayout() {
  static const uint32_t atom = SL::AtomOf("3DViewLayout");
  return atom;
}

// A zoom factor as the nearest whole percentage, halves away from zero; a
// factor that is not a number counts as 0 %, one beyond any zoom as the
// largest representable.
inline long PercentOf(float factor) {
  constexpr double kPercent = 100.0;
  constexpr double kLargest = 1e15;
  const double percent = static_cast<double>(factor) * kPercent;
  if (std::isnan(percent)) return 0;
  return std::lround(std::fmax(-kLargest, std::fmin(kLargest, percent)));
}

}  // namespace UI
