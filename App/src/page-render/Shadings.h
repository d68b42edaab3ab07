// Shadings turned into brushes of the render service: gradients, meshes,
// sampled bitmaps, and the patch subdivision behind Coons and tensor meshes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pdview/PageRender.h"

namespace pdview {

using ShadingW = zd::WrapperBase<_PDEShadingRec*, zd::PDEShadingTraits>;
using FunctionW = zd::WrapperBase<_PDEFunctionRec*, zd::PDEFunctionTraits>;

namespace ShadingBrushCreator {
// A new brush that paints the shading, whose own space `matrix` maps onto
// the space the brush is used in; null for an axial shading whose two points
// coincide. `bounds` limits the pixels a function-based shading is sampled
// at; null means the function-based shading paints nothing.
Ptr<GBrush> Create(const Ptr<RenderService>& service, const ShadingW& shading, int32_t intent, float opacity,
                   const SL::Matrix& matrix, const RenderMonitor* monitor, const SLRectI* bounds = nullptr);
}  // namespace ShadingBrushCreator

namespace DrawUtils {
Ptr<GBrush> CreateBrushFromShading(const Ptr<RenderService>& service, const ShadingW& shading, int32_t intent,
                                   float opacity, const SL::Matrix& matrix, const SLRectI* bounds = nullptr);
}

// ------------------------------------------------- pieces the creator uses

// Positions of the stops of an axial gradient from start to end under
// `matrix`: one per device unit along the axis, at most 512, evenly spaced
// from 0 to 1. Empty when the two points coincide.
std::vector<float> AxialStopPositions(SLPointF start, SLPointF end, const SL::Matrix& matrix);

inline constexpr int kRadialStops = 512;
// i / 511 for i = 0 to 511; the last is exactly 1.
std::vector<float> RadialStopPositions();

// The stops of a ramp at `positions` (0 to 1, ascending), coloured by
// `colorAt`, with two more stops wherever the colour jumps between two
// neighbours by more than kRampJump levels and keeps most of that step when
// the interval is halved kRampJumpHalvings times: the jump (a stitching
// function's bound) then stays an edge instead of a ramp one stop wide.
inline constexpr int kRampJump = 8;
inline constexpr int kRampJumpHalvings = 24;
std::vector<GGradientStop> RampStops(const std::vector<float>& positions, const std::function<uint32_t(float)>& colorAt);

// Whole triangles (three vertices each) as one strip with zero-area joins.
std::vector<GMeshVertex> FreeFormStrip(const std::vector<GMeshVertex>& triangles);
// Rows of `perRow` vertices as one strip per pair of rows; empty when a row
// has no vertex.
std::vector<GMeshVertex> LatticeStrip(const std::vector<GMeshVertex>& vertices, int32_t perRow);

// One patch as the shading gives it, already in device space: 16 control
// points row by row and the colours of corners P00, P03, P33, P30.
struct PatchInput {
  SLPointF points[16];
  uint32_t colors[4];
};
// Splitting stops for a patch at this many pieces and for a whole mesh at
// kMaxMeshPieces, so that huge or non-finite coordinates stay bounded.
inline constexpr int32_t kMaxPatchPieces = 1 << 16;
inline constexpr int32_t kMaxMeshPieces = 1 << 18;
// The patches subdivided until flat within 0.75 device units, as one strip
// of six vertices per piece. A patch with a non-finite point is left out.
std::vector<GMeshVertex> SubdividePatches(const std::vector<PatchInput>& patches);

// The function-based shading's samples: a bitmap over the device box of its
// domain inside `bounds`, one sample per device pixel centre (coarser when the
// box has more than kMaxShadingSamples pixels), transparent outside the domain.
inline constexpr int64_t kMaxShadingSamples = int64_t(1) << 22;
struct SampleGrid {
  int32_t width = 0;   // samples across, without the transparent border
  int32_t height = 0;
  double left = 0;     // device position of the first sample's cell
  double top = 0;
  double stepX = 1;    // device units per sample
  double stepY = 1;
};
// False when nothing is to be sampled (an empty box, a singular matrix).
bool FunctionSampleGrid(const float xDomain[2], const float yDomain[2], const SL::Matrix& toDevice,
                        const SLRectI& bounds, SampleGrid* grid);

}  // namespace pdview
