// The endings of the shape tool's straight lines: which ending each line
// kind has at its two ends, and the preview geometry of each ending style.
// The saved annotation's appearance is the document model's.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "graphics/internal/Geometry.h"
#include "support-proxy/SL/Geometry.h"

namespace review {

// The three line kinds of the shape tool.
struct LineKinds {
  static uint32_t line();
  static uint32_t arrow();
  static uint32_t doubleArrow();
};

}  // namespace review

struct LineEnding {
  struct Types {
    static uint32_t none();
    static uint32_t openArrow();
  };

  class GeometryFiller {
   public:
    virtual ~GeometryFiller() = default;
    // Adds the ending's figures for the line from start to end.
    virtual void FillGeometry(GGeometry* geometry, const SL::PointF& start, const SL::PointF& end) const = 0;
  };

  // The endings of a line kind; an atom that is no line kind raises
  // std::out_of_range.
  static const LineEnding& GetByType(uint32_t lineKind);
  // The filler of an ending style at the start or the end of a line; an
  // atom that is no ending style raises std::out_of_range.
  static boost::shared_ptr<GeometryFiller> CreateGeometryFiller(uint32_t style, bool atStart);

  uint32_t start;
  uint32_t end;
};
