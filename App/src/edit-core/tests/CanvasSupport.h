// Drawing checks: a white bitmap with a software target on it and
// comparisons of its pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "EditObjectSupport.h"
#include "graphics/internal/RenderService.h"

namespace ect {

// A white bitmap with a software target on it.
struct Canvas {
  Canvas(const Ptr<RenderService>& service, int w, int h) {
    const GBitmapAttrs attrs{w, h, GPixelFormat_ARGB8p, 72, 72};
    GBitmap* raw = nullptr;
    service->CreateBitmap(&attrs, &raw);
    bitmap = Ptr<GBitmap>::Attach(raw);
    GRenderTarget* t = nullptr;
    service->CreateBitmapRenderTarget(raw, GRuntimeMode_Software, &t);
    target = Ptr<GRenderTarget>::Attach(t);
    target->BeginPaint();
    target->Clear(0xFFFFFFFFu);
  }
  uint32_t Pixel(int x, int y) const {
    uint32_t p = 0;
    GLockedData data{reinterpret_cast<uint8_t*>(&p), 4, 4};
    const SLRectI one{x, y, x + 1, y + 1};
    bitmap->CopyToMemory(&one, &data);
    return p;
  }
  Ptr<GBitmap> bitmap;
  Ptr<GRenderTarget> target;
};

// No 8-bit channel of two 0xAARRGGBB pixels differs by more than 2.
inline bool Near(uint32_t a, uint32_t b) {
  constexpr int kTolerance = 2;
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > kTolerance) return false;
  return true;
}

// A pixel that is an opaque colour laid over white with one coverage of at
// least a half in every channel.
inline bool Tinted(uint32_t pixel, uint32_t colour) {
  constexpr double kMinCoverage = 0.5;
  constexpr double kSpread = 0.05;
  double low = 1.0, high = 0.0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double c = double((colour >> shift) & 0xFF);
    const double p = double((pixel >> shift) & 0xFF);
    const double coverage = (255.0 - p) / (255.0 - c);
    low = std::min(low, coverage);
    high = std::max(high, coverage);
  }
  return low >= kMinCoverage && high - low <= kSpread;
}

// An ARGB colour over white.
inline uint32_t OverWhite(uint32_t argb) {
  const double alpha = double(argb >> 24) / 255.0;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const double c = double((argb >> shift) & 0xFF);
    out |= uint32_t(std::lround(255.0 + (c - 255.0) * alpha)) << shift;
  }
  return out;
}

}  // namespace ect
