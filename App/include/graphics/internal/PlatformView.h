// A window area that a view render target shows its pixels in: what the
// platform view pointer of RenderService::CreateNSViewRenderTarget points
// to. Windows of the user-interface layer implement it.
#pragma once

#include <cstdint>
#include <memory>

class GPlatformView {
 public:
  virtual ~GPlatformView() = default;
  // Origin and extent in points.
  virtual void GetFrame(float* x, float* y, float* width, float* height) const = 0;
  // Premultiplied ARGB words (0xAARRGGBB, little-endian) for the view's
  // origin in device pixels, shown 1:1; `stride` bytes from one row to the
  // next.
  virtual void PresentImage(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height) = 0;
  // The same for pixels that stay where they are: `keeper` holds them
  // alive, and they change only while the target paints, which presents
  // them again when it ends. A view that shows them in place needs no copy
  // of its own; by default they are copied as PresentImage's are.
  virtual void PresentKept(std::shared_ptr<const void> keeper, const uint8_t* pixels, int32_t stride, int32_t width,
                           int32_t height) {
    (void)keeper;
    PresentImage(pixels, stride, width, height);
  }
  // Device pixels per point of the screen the view shows on.
  virtual float GetBackingScale() const { return 1.0f; }
};
