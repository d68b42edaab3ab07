// Coons and tensor patches split in device space until their edges and twist
// are flat within 0.75 units. Each piece carries the second differences of its
// edges, so a split is a handful of additions: the control points are read
// once per patch and never evaluated again.
#include <boost/pool/pool.hpp>
#include <algorithm>
#include <cmath>

#include "Shadings.h"

namespace pdview {

namespace {

struct Vec {
  float x = 0, y = 0;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(float k, Vec a) { return {k * a.x, k * a.y}; }
Vec operator/(Vec a, float k) { return {a.x / k, a.y / k}; }

constexpr int kChannels = 4;
constexpr int kChannelBits = 8;
constexpr uint32_t kChannelMask = 0xFFu;

// A corner's colour, its four packed bytes kept as fractions while a patch is
// split: halving packed bytes would drop a level at every split, and a deep
// patch would end many levels darker than its corners.
struct Colour {
  float channel[kChannels] = {};
};

Colour Unpack(uint32_t packed) {
  Colour c;
  for (int k = 0; k < kChannels; ++k) c.channel[k] = float((packed >> (kChannelBits * k)) & kChannelMask);
  return c;
}

uint32_t Pack(const Colour& c) {
  uint32_t packed = 0;
  for (int k = 0; k < kChannels; ++k) {
    const float v = std::clamp(std::nearbyint(c.channel[k]), 0.0f, float(kChannelMask));
    packed |= uint32_t(v) << (kChannelBits * k);
  }
  return packed;
}

}  // namespace

class PatchSubdivisionPool;

// One patch or piece of one, linked into the circular work list.
struct PatchSubdivision {
  Vec corner[4];
  Vec uDiff[4];
  Vec vDiff[4];
  Vec twist[4];
  Colour color[4];
  float tolerance;
  int32_t uSplitsLeft;
  int32_t vSplitsLeft;
  PatchSubdivision* next;
  PatchSubdivision* prev;
  PatchSubdivisionPool* pool;

  // Replace this record in the list by its two halves along U (or V) and
  // return the second half; this record becomes the first.
  PatchSubdivision* SubdivideAlongU();
  PatchSubdivision* SubdivideAlongV();
  void InsertAfter(PatchSubdivision* other);
};

// Records of one brush request, from blocks of 32, 64, 128 ... records,
// all released together with the pool.
class PatchSubdivisionPool {
 public:
  PatchSubdivisionPool() : pool_(sizeof(PatchSubdivision), 32, 0) {}
  PatchSubdivision* AllocatePatch() {
    auto* p = static_cast<PatchSubdivision*>(pool_.malloc());
    if (!p) throw std::bad_alloc();
    for (int k = 0; k < 4; ++k) p->corner[k] = p->uDiff[k] = p->vDiff[k] = p->twist[k] = Vec{};
    p->uSplitsLeft = p->vSplitsLeft = 2;
    p->next = p->prev = p;
    p->pool = this;
    return p;
  }

 private:
  boost::pool<> pool_;
};

namespace {

Colour Average(const Colour& x, const Colour& y) {
  Colour m;
  for (int k = 0; k < kChannels; ++k) m.channel[k] = (x.channel[k] + y.channel[k]) / 2;
  return m;
}

bool Above(Vec v, float tolerance) { return std::fabs(v.x) > tolerance || std::fabs(v.y) > tolerance; }
bool AnyAbove(const Vec (&v)[4], float tolerance) {
  return Above(v[0], tolerance) || Above(v[1], tolerance) || Above(v[2], tolerance) || Above(v[3], tolerance);
}
bool Flat(Vec a, Vec b, float tolerance) { return !Above(a, tolerance) && !Above(b, tolerance); }

}  // namespace

void PatchSubdivision::InsertAfter(PatchSubdivision* other) {
  other->prev = this;
  other->next = next;
  next->prev = other;
  next = other;
}

PatchSubdivision* PatchSubdivision::SubdivideAlongU() {
  Vec m03 = (corner[0] + corner[3]) / 2, m12 = (corner[1] + corner[2]) / 2;
  const Vec u03 = (uDiff[0] + uDiff[3]) / 8, u12 = (uDiff[1] + uDiff[2]) / 8;
  Vec v03 = (vDiff[0] + vDiff[3]) / 2, v12 = (vDiff[1] + vDiff[2]) / 2;
  const Vec t03 = (twist[0] + twist[3]) / 16, t12 = (twist[1] + twist[2]) / 16;
  if (!Flat(uDiff[0], uDiff[3], tolerance)) m03 = m03 - u03, v03 = v03 - t03;
  if (!Flat(uDiff[1], uDiff[2], tolerance)) m12 = m12 - u12, v12 = v12 - t12;
  const Colour k03 = Average(color[0], color[3]), k12 = Average(color[1], color[2]);

  PatchSubdivision* second = pool->AllocatePatch();
  *second = PatchSubdivision{{m03, m12, corner[2], corner[3]},
                             {u03, u12, uDiff[2] / 4, uDiff[3] / 4},
                             {v03, v12, vDiff[2], vDiff[3]},
                             {t03, t12, twist[2] / 4, twist[3] / 4},
                             {k03, k12, color[2], color[3]},
                             tolerance, uSplitsLeft - 1, vSplitsLeft, second, second, pool};
  corner[2] = m12, corner[3] = m03;
  uDiff[0] = uDiff[0] / 4, uDiff[1] = uDiff[1] / 4, uDiff[2] = u12, uDiff[3] = u03;
  vDiff[2] = v12, vDiff[3] = v03;
  twist[0] = twist[0] / 4, twist[1] = twist[1] / 4, twist[2] = t12, twist[3] = t03;
  color[2] = k12, color[3] = k03;
  uSplitsLeft -= 1;
  InsertAfter(second);
  return second;
}

PatchSubdivision* PatchSubdivision::SubdivideAlongV() {
  Vec m01 = (corner[0] + corner[1]) / 2, m32 = (corner[3] + corner[2]) / 2;
  const Vec v01 = (vDiff[0] + vDiff[1]) / 8, v32 = (vDiff[3] + vDiff[2]) / 8;
  Vec u01 = (uDiff[0] + uDiff[1]) / 2, u32 = (uDiff[3] + uDiff[2]) / 2;
  const Vec t01 = (twist[0] + twist[1]) / 16, t32 = (twist[3] + twist[2]) / 16;
  if (!Flat(vDiff[0], vDiff[1], tolerance)) m01 = m01 - v01, u01 = u01 - t01;
  if (!Flat(vDiff[3], vDiff[2], tolerance)) m32 = m32 - v32, u32 = u32 - t32;
  const Colour k01 = Average(color[0], color[1]), k32 = Average(color[3], color[2]);

  PatchSubdivision* second = pool->AllocatePatch();
  *second = PatchSubdivision{{m01, corner[1], corner[2], m32},
                             {u01, uDiff[1], uDiff[2], u32},
                             {v01, vDiff[1] / 4, vDiff[2] / 4, v32},
                             {t01, twist[1] / 4, twist[2] / 4, t32},
                             {k01, color[1], color[2], k32},
                             tolerance, uSplitsLeft, vSplitsLeft - 1, second, second, pool};
  corner[1] = m01, corner[2] = m32;
  uDiff[1] = u01, uDiff[2] = u32;
  vDiff[0] = vDiff[0] / 4, vDiff[1] = v01, vDiff[2] = v32, vDiff[3] = vDiff[3] / 4;
  twist[0] = twist[0] / 4, twist[1] = t01, twist[2] = t32, twist[3] = twist[3] / 4;
  color[1] = k01, color[2] = k32;
  vSplitsLeft -= 1;
  InsertAfter(second);
  return second;
}

namespace {

bool Finite(const PatchInput& patch) {
  for (const SLPointF& p : patch.points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

void SetUp(PatchSubdivision* r, const PatchInput& patch) {
  auto P = [&](int i, int j) { return Vec{patch.points[4 * i + j].x, patch.points[4 * i + j].y}; };
  auto second = [](Vec a, Vec b, Vec c) { return a - 2 * b + c; };
  r->corner[0] = P(0, 0), r->corner[1] = P(0, 3), r->corner[2] = P(3, 3), r->corner[3] = P(3, 0);
  r->uDiff[0] = 3 * second(P(0, 0), P(1, 0), P(2, 0));
  r->uDiff[1] = 3 * second(P(0, 3), P(1, 3), P(2, 3));
  r->uDiff[2] = 3 * second(P(1, 3), P(2, 3), P(3, 3));
  r->uDiff[3] = 3 * second(P(1, 0), P(2, 0), P(3, 0));
  r->vDiff[0] = 3 * second(P(0, 0), P(0, 1), P(0, 2));
  r->vDiff[1] = 3 * second(P(0, 1), P(0, 2), P(0, 3));
  r->vDiff[2] = 3 * second(P(3, 1), P(3, 2), P(3, 3));
  r->vDiff[3] = 3 * second(P(3, 0), P(3, 1), P(3, 2));
  Vec R[4], S[4];
  for (int i = 0; i < 4; ++i) {
    R[i] = 6 * second(P(i, 0), P(i, 1), P(i, 2));
    S[i] = 6 * second(P(i, 1), P(i, 2), P(i, 3));
  }
  r->twist[0] = 3 * second(R[0], R[1], R[2]);
  r->twist[1] = 3 * second(S[0], S[1], S[2]);
  r->twist[2] = 3 * second(S[1], S[2], S[3]);
  r->twist[3] = 3 * second(R[1], R[2], R[3]);
  for (int k = 0; k < 4; ++k) r->color[k] = Unpack(patch.colors[k]);
  r->tolerance = 0.75f;
}

}  // namespace

std::vector<GMeshVertex> SubdividePatches(const std::vector<PatchInput>& patches) {
  std::vector<GMeshVertex> strip;
  PatchSubdivisionPool pool;
  PatchSubdivision* head = nullptr;
  int64_t meshPieces = 0;
  for (const PatchInput& patch : patches) {
    if (!Finite(patch) || meshPieces >= kMaxMeshPieces) continue;
    PatchSubdivision* record = pool.AllocatePatch();
    SetUp(record, patch);
    if (!head)
      head = record;
    else
      head->prev->InsertAfter(record);
    // The walk goes from this patch's record to the end of the list; the
    // pieces of earlier patches before it are final already.
    int32_t pieces = 1;
    ++meshPieces;
    PatchSubdivision* r = record;
    do {
      for (;;) {
        if (pieces >= kMaxPatchPieces || meshPieces >= kMaxMeshPieces) break;
        const float tol = r->tolerance;
        if (r->uSplitsLeft > 0 || AnyAbove(r->uDiff, tol))
          r->SubdivideAlongU();
        else if (r->vSplitsLeft > 0 || AnyAbove(r->vDiff, tol))
          r->SubdivideAlongV();
        else if (AnyAbove(r->twist, tol))
          r->SubdivideAlongU();
        else
          break;
        ++pieces;
        ++meshPieces;
      }
      r = r->next;
    } while (r != head);
  }
  if (!head) return strip;
  strip.reserve(size_t(meshPieces) * 6);
  PatchSubdivision* r = head;
  do {
    auto vertex = [&](int k) { strip.push_back(GMeshVertex{r->corner[k].x, r->corner[k].y, Pack(r->color[k])}); };
    vertex(1), vertex(1), vertex(0), vertex(2), vertex(3), vertex(3);
    r = r->next;
  } while (r != head);
  return strip;
}

}  // namespace pdview
