// Points, sizes, rectangles and ranges in the kit's coordinates (points,
// origin at the bottom left).
#pragma once

#include <cstdint>
#include <limits>

#include "pk/Api.h"

namespace pk {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A location that names nothing.
inline constexpr uint32_t kNotFound = 0xFFFFFFFFu;

struct Range {
  uint32_t location = 0;
  uint32_t length = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

inline constexpr Rect kZeroRect{};
// The rectangle that stands for no rectangle at all: an infinite origin.
inline constexpr Rect kNullRect{{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
                                {0, 0}};

PK_API bool IsNullRect(const Rect& r);
// Equal origins and sizes.
PK_API bool EqualRects(const Rect& a, const Rect& b);
// The left and bottom edges belong to the rectangle, the right and top ones
// do not; an empty rectangle holds no point.
PK_API bool PointInRect(const Point& p, const Rect& r);

}  // namespace pk
