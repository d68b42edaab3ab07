// Shadings have no drawing yet: `sh` paints nothing and a shading pattern
// gives no brush, so it paints opaque black. Their callers are in place.
#include "Stages.h"

namespace pdview {

BrushPair CreateBrushFromShadingPattern(DrawContext&, const PatternW&, int32_t, float, uint32_t, const SL::Matrix&,
                                        const RenderMonitor*) {
  return {};
}

namespace ShadingView {
void Draw(DrawContext&, const ElementW&, ImagesCache*, const RenderMonitor*) {}
}  // namespace ShadingView

}  // namespace pdview
