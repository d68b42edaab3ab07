// A Qt paint device whose painting goes to a vector context: the kit's
// drawing (its contexts, text and controls paint through QPainter) lands
// on the page being printed.
#pragma once

#include <QPaintDevice>
#include <memory>

namespace Graphics {
class VectorContext;
}

namespace pk {

class VectorPaintEngine;

class VectorPaintDevice : public QPaintDevice {
 public:
  // A page of width × height points; Qt's device space is y-down from the
  // page's top left, the vector context's y-up from its bottom left.
  VectorPaintDevice(Graphics::VectorContext* context, double width, double height);
  ~VectorPaintDevice() override;
  QPaintEngine* paintEngine() const override;

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  std::unique_ptr<VectorPaintEngine> engine_;
  double width_, height_;
  int dpi_;
};

}  // namespace pk
