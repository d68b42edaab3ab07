// The text path behind the render service's objects. These calls are bound
// late, by name (a service object's Invoke), so the interface records stay
// as they are; an object without them answers SOResult::kNotFound and the
// caller draws outlines as before.
#pragma once

#include <cstdint>

#include "graphics/internal/Geometry.h"
#include "graphics/internal/RenderTarget.h"
#include "support-proxy/SL/GeometryTypes.h"

// One glyph: its outline in glyph space and the matrix from glyph space to
// the target's user space; the character it stands for (0 for none) and the
// step to the next glyph in glyph space, kept by targets that write text.
struct GGlyphRunGlyph {
  GGeometry* outline;
  SLMatrix matrix;
  uint32_t unicode = 0;
  float advanceX = 0, advanceY = 0;
};

struct GGlyphRun {
  const GGlyphRunGlyph* glyphs;
  uint32_t count;
};

struct GGlyphCacheStats {
  uint64_t hits;
  uint64_t misses;
  uint64_t bytes;
  uint64_t entries;
  uint64_t budget;
};

// GRenderTarget: (const GGlyphRun* run, GBrush* brush), the run filled as one
// text geometry, drawn from the process's glyph masks where it can.
inline constexpr char kGFillGlyphRun[] = "FillGlyphRun";
// GRenderTarget: (GGlyphRunFiller* filler), the target's run filler, for a
// caller that fills many runs on one target: found by name once, not per run.
inline constexpr char kGGetGlyphRunFiller[] = "GetGlyphRunFiller";
// fill(target, run, brush) answers as kGFillGlyphRun on the target that
// handed it out, and only on that one.
struct GGlyphRunFiller {
  int32_t (*fill)(GRenderTarget* target, const GGlyphRun* run, GBrush* brush);
};
// GRenderTarget: (const GGlyphRun* run), the run kept as text that makes no
// marks, by a target that writes text (a print target); any other target
// answers SOResult::kNotFound. A run of no glyphs asks whether it would.
inline constexpr char kGKeepUnmarkedGlyphRun[] = "KeepUnmarkedGlyphRun";
// RenderService: (GGlyphCacheStats* stats).
inline constexpr char kGGetGlyphCacheStats[] = "GetGlyphCacheStats";
// RenderService: (), every mask dropped (the counters go on).
inline constexpr char kGPurgeGlyphCache[] = "PurgeGlyphCache";
// RenderService: (uint64_t bytes), 0 turns the masks off.
inline constexpr char kGSetGlyphCacheBudget[] = "SetGlyphCacheBudget";
// RenderService: (), a page starts drawing: masks the last few pages did not
// draw from go.
inline constexpr char kGGlyphCachePageBegun[] = "GlyphCachePageBegun";
