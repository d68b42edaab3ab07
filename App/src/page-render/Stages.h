// Soft masks and pattern paints: the draw context hands them on here.
#pragma once

#include "pdview/PageRender.h"

namespace pdview {

// Puts a saved transformation back on the target when it leaves scope, also
// when an error is leaving.
struct CtmRestore {
  GRenderTarget* target;
  SLMatrix matrix;
  ~CtmRestore() {
    try {
      target->SetCTM(&matrix);
    } catch (...) {
      // Only when an error is already leaving: the state pop undoes it.
    }
  }
};

// A graphics state's soft mask, realised onto the target for one SetGState:
// the mask group drawn into a bitmap on the target's pixel grid, taken by
// its luminosity or alpha, mapped through the transfer function and set as
// the target's opacity mask (or shape mask when alpha is shape).
class SoftMaskRealization {
 public:
  SoftMaskRealization(const Ptr<RenderService>& service, const SoftMaskW& mask) : service_(service), mask_(mask) {}
  void SendToContext(DrawContext& context, const GStateW& gstate);
  // Builds the cache for the context's target; no cache when the mask has
  // no group.
  void EnsureCache(const DrawContext& context, const GStateW& gstate);

  const Ptr<GBitmap>& Cache() const { return cache_; }
  const SL::Matrix& CacheMatrix() const { return cacheMatrix_; }
  const SLRectI& CacheRect() const { return cacheRect_; }

 private:
  void CreateCache(const SL::Matrix& matrix, const SLRectI& rect, const GStateW& gstate, const DrawContext& caller);
  void DrawSource(const Ptr<GRenderTarget>& target, const SLRectI& bounds, const DrawContext& caller);
  void ApplyTransferFunction();
  bool Luminosity() const;

  Ptr<RenderService> service_;
  Ptr<GBitmap> cache_;
  SL::Matrix cacheMatrix_;
  SLRectI cacheRect_{0, 0, 0, 0};
  // The device pixel the target's first pixel stands for: the cache is
  // placed on the target's own pixels.
  SLPointI deviceOrigin_{0, 0};
  SoftMaskW mask_;
};

// Where a mask group lands on a target of the given size: the matrix from
// group space (after the group's own matrix) onto the cache's pixels, and
// the cache's rectangle in target pixels (empty when it misses the target).
struct SoftMaskPlacement {
  SL::Matrix matrix;
  SLRectI rect;
};
SoftMaskPlacement PlaceSoftMask(const SL::RectF& bbox, const SL::Matrix& formMatrix, const SL::Matrix& toDevice,
                                SLSizeI target);
// A transfer function's result as a mask byte: truncated, kept within
// 0..255, NaN as 0.
uint8_t TransferByte(float value);

// Largest pattern cell drawn once into a bitmap of its own; larger cells are
// drawn cell by cell in device space.
inline constexpr float kSmallTileLimit = 1024.0f;
// Most cells one device-space tiling draws.
inline constexpr int64_t kMaxTileCells = 65536;
// Patterns inside pattern cells, and mask groups inside mask groups, deeper
// than this paint nothing.
inline constexpr int kMaxPatternNesting = 4;
inline constexpr int kMaxMaskNesting = 4;

namespace PatternBrushFactory {
// Empty when no brush can be made; the caller then paints opaque black.
BrushPair Create(DrawContext& context, const PatternW& pattern, int32_t intent, float opacity, uint32_t rgb,
                 const SL::Matrix& matrix, const RenderMonitor* monitor);
}

// The brush of a shading pattern, placed by the pattern matrix and then by
// `matrix`; empty when the shading gives none. The colour is not used.
BrushPair CreateBrushFromShadingPattern(DrawContext& context, const PatternW& pattern, int32_t intent, float opacity,
                                        uint32_t rgb, const SL::Matrix& matrix, const RenderMonitor* monitor);

// The brush of a tiling pattern, placed by the pattern matrix and then by
// `matrix`; empty when that placement is singular.
BrushPair CreateBrushFromTilingPattern(DrawContext& context, const PatternW& pattern, float opacity, uint32_t rgb,
                                       const SL::Matrix& matrix, const RenderMonitor* monitor);

// How a tiling pattern is drawn: one cell into a bitmap of its own that the
// brush repeats, or every cell over the area in device space.
struct TilePlan {
  bool small = false;
  int32_t width = 0;  // small: the cell bitmap's size
  int32_t height = 0;
};
TilePlan PlanTiles(const SL::RectF& bbox, float xStep, float yStep, const SL::RectF& area);
// The lattice cells whose box reaches into the area (pattern space); +inf
// when a step is 0 or the area is not finite.
double TileCellCount(const SL::RectF& bbox, float xStep, float yStep, const SL::RectF& area);
// Draws the cell content at every lattice point (i * |xStep|, j * |yStep|)
// whose box reaches into the area, each clipped to the box, at most
// kMaxTileCells of them.
void DrawTiles(DrawContext& context, const ContentW& content, float xStep, float yStep, const SL::RectF& bbox,
               const SL::RectF& area, const RenderMonitor* monitor);

}  // namespace pdview
