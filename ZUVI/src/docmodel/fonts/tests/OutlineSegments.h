// An outline as a face hands it out: every call in order, its kind and its
// points bit for bit, so that two drawings compare exactly.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "fonts/faces/FreeTypeFace.h"

namespace fonttests {

class Segments : public Core::IOutlineConverter {
 public:
  void MoveTo(const Math::Point& p) override { Add('M', {p}); }
  void LineTo(const Math::Point& p) override { Add('L', {p}); }
  void ConicTo(const Math::Point& c, const Math::Point& e) override { Add('Q', {c, e}); }
  void CubicTo(const Math::Point& c1, const Math::Point& c2, const Math::Point& e) override { Add('C', {c1, c2, e}); }
  bool operator==(const Segments& o) const {
    return kinds == o.kinds && bits.size() == o.bits.size() &&
           (bits.empty() || std::memcmp(bits.data(), o.bits.data(), bits.size() * sizeof(std::uint32_t)) == 0);
  }
  std::string kinds;
  std::vector<std::uint32_t> bits;

 private:
  void Add(char kind, std::initializer_list<Math::Point> points) {
    kinds += kind;
    for (const Math::Point& p : points) {
      bits.push_back(std::bit_cast<std::uint32_t>(p.x));
      bits.push_back(std::bit_cast<std::uint32_t>(p.y));
    }
  }
};

// What the face keeps and replays, and what FreeType gives afresh.
inline Segments Kept(const Core::FreeTypeFace& face, unsigned glyph, float width) {
  Segments s;
  face.RenderGlyph(glyph, width, s);
  return s;
}
inline Segments Direct(const Core::FreeTypeFace& face, unsigned glyph, float width) {
  Segments s;
  face.RenderGlyphUncached(glyph, width, s);
  return s;
}

}  // namespace fonttests
