// Soft masks and tiling patterns have no drawing yet: soft masks are not set
// and patterns give no brush, so they paint opaque black. Their callers are
// in place.
#include "Stages.h"

namespace pdview {

void SoftMaskRealization::SendToContext(DrawContext&, const GStateW&) {}

namespace PatternBrushFactory {
BrushPair Create(DrawContext&, const PatternW&, int32_t, float, uint32_t, const SL::Matrix&, const RenderMonitor*) {
  return {};
}
}  // namespace PatternBrushFactory

}  // namespace pdview
