// The snapping engine: snap targets of one drag and the correction of a
// dragged rectangle toward them.
#pragma once

#include <cstdint>
#include <vector>

#include "bl/SnapData.h"
#include "service-common/service_object.h"

// One target, normalised when stored. A guide only aligns; an object is
// also a neighbour for equal spacing.
struct _SnapRect {
  float minX;
  float maxX;
  float centreX;
  float minY;
  float maxY;
  float centreY;
  bool guide;
};

class SnapData : public SOImpl::CppBLSnapDataBase<SnapData> {
 public:
  SnapData() = default;

  int32_t SetPageBox(const SLRectF* box);
  int32_t AddRect(const SLRectF* rect, bool guide);
  int32_t SnapMove(const SLRectF* rect, const SLPointF* offset, const BLSnapParams* params, SLPointF* snapped,
                   BLSnapInfo** info);

  // What the collection put in, for its callers' checks.
  const SLRectF& PageBox() const { return pageBox_; }
  const std::vector<_SnapRect>& Rects() const { return rects_; }

 private:
  SLRectF pageBox_{0.0f, 0.0f, 0.0f, 0.0f};
  std::vector<_SnapRect> rects_;
};

// A new, empty engine with a zero page box; the caller owns the reference.
SODetails::BasicServiceObjectPtr<BLSnapData> CreateSnapData();

namespace snapping {

// The grid step in page units for a "Layout" "Units" value at a zoom: the
// unit's length, halved or doubled until it lies between 8 and 16 screen
// units. Values outside the units table take the inch.
float GridStep(int32_t units, float zoom);

}  // namespace snapping
