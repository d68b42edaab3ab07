// Soft masks and pattern paints: the draw context hands them on here.
#pragma once

#include "pdview/PageRender.h"

namespace pdview {

// A graphics state's soft mask, realised onto the target for one SetGState.
class SoftMaskRealization {
 public:
  SoftMaskRealization(const Ptr<RenderService>& service, const SoftMaskW& mask) : service_(service), mask_(mask) {}
  void SendToContext(DrawContext& context, const GStateW& gstate);

 private:
  Ptr<RenderService> service_;
  SoftMaskW mask_;
};

namespace PatternBrushFactory {
// Empty when no brush can be made; the caller then paints opaque black.
BrushPair Create(DrawContext& context, const PatternW& pattern, int32_t intent, float opacity, uint32_t rgb,
                 const SL::Matrix& matrix, const RenderMonitor* monitor);
}

// The brush of a shading pattern, placed by the pattern matrix and then by
// `matrix`; empty when the shading gives none. The colour is not used.
BrushPair CreateBrushFromShadingPattern(DrawContext& context, const PatternW& pattern, int32_t intent, float opacity,
                                        uint32_t rgb, const SL::Matrix& matrix, const RenderMonitor* monitor);

}  // namespace pdview
