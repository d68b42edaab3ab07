// The glyph outlines one drawing call has built, known by the outline the
// document model hands out: a glyph drawn again is not built into a new
// geometry, and the target, seeing the same geometry, recognises it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "pdview/PageRender.h"

namespace pdview {

class GlyphOutlines {
 public:
  // What the outline calls hand out, in glyph space.
  struct Recorded {
    enum Kind : uint8_t { kMove, kLine, kConic, kCubic };
    std::vector<uint8_t> kinds;
    std::vector<float> coords;  // x, y pairs: 1, 1, 2 or 3 per kind
    void Clear() {
      kinds.clear();
      coords.clear();
    }
    bool operator==(const Recorded& other) const;
    uint64_t Hash() const;
  };

  // Past this many kept coordinates (1 MiB of them, some 2,500 glyphs of a
  // text face) outlines are built and not kept: a page of many glyphs, a
  // face of 65,535 of them, costs bounded memory.
  static constexpr size_t kMaxCoords = size_t(1) << 18;

  // The geometry kept for `outline`, or null.
  Ptr<GGeometry> Find(const Recorded& outline, uint64_t hash) const;
  void Keep(const Recorded& outline, uint64_t hash, const Ptr<GGeometry>& geometry);

  // The scratch record the next glyph's outline is read into.
  Recorded& Scratch() { return scratch_; }

 private:
  struct Entry {
    Recorded outline;
    Ptr<GGeometry> geometry;
  };
  std::unordered_map<uint64_t, Entry> entries_;
  size_t coords_ = 0;
  Recorded scratch_;
};

}  // namespace pdview
