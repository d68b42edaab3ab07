// The snap result that the snapping engine hands to a dragging tool.
#pragma once

#include <cstdint>
#include <vector>

#include "bl/SnapInfo.h"
#include "service-common/service_object.h"

class SnapInfo : public SOImpl::CppBLSnapInfoBase<SnapInfo> {
 public:
  SnapInfo(std::vector<BLSnapLine> guides, std::vector<BLSnapLine> distances, std::vector<BLSnapLine> scales);

  int32_t GetGuides(BLSnapLine* lines, uint32_t capacity, uint32_t* count);
  int32_t GetDistances(BLSnapLine* lines, uint32_t capacity, uint32_t* count);
  int32_t GetScales(BLSnapLine* lines, uint32_t capacity, uint32_t* count);

 private:
  std::vector<BLSnapLine> guides_;
  std::vector<BLSnapLine> distances_;
  std::vector<BLSnapLine> scales_;
};

// A new result holding copies of the three lists; the caller owns the one
// reference.
SODetails::BasicServiceObjectPtr<BLSnapInfo> CreateSnapInfo(const std::vector<BLSnapLine>& guides,
                                                            const std::vector<BLSnapLine>& distances,
                                                            const std::vector<BLSnapLine>& scales);
