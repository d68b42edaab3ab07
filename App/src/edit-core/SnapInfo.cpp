/*
 * Keeps the three line lists of one snap result and copies each out on request, the three getters
 * all going through CopyLines.
 */
#include "SnapInfo.h"

#include <algorithm>
#include <utility>

#include "service-common/so_result.h"

namespace {

int32_t CopyLines(const std::vector<BLSnapLine>& list, BLSnapLine* lines, uint32_t capacity, uint32_t* count) {
  // A null buffer passes only with capacity 0, which lets a caller ask for the count first.
  if (!count || (!lines && capacity != 0)) return SOResult::kInvalidArgument;
  *count = static_cast<uint32_t>(list.size());
  // The count is set by now: with 5 lines and room for 2 the caller learns 5 and its buffer stays
  // untouched, while an empty list succeeds even without a buffer.
  if (list.size() > capacity) return SOResult::kBufferTooSmall;
  std::copy(list.begin(), list.end(), lines);
  return SOResult::kOk;
}

}  // namespace

SnapInfo::SnapInfo(std::vector<BLSnapLine> guides, std::vector<BLSnapLine> distances,
                   std::vector<BLSnapLine> scales)
    : guides_(std::move(guides)), distances_(std::move(distances)), scales_(std::move(scales)) {}

int32_t SnapInfo::GetGuides(BLSnapLine* lines, uint32_t capacity, uint32_t* count) {
  return CopyLines(guides_, lines, capacity, count);
}

int32_t SnapInfo::GetDistances(BLSnapLine* lines, uint32_t capacity, uint32_t* count) {
  return CopyLines(distances_, lines, capacity, count);
}

int32_t SnapInfo::GetScales(BLSnapLine* lines, uint32_t capacity, uint32_t* count) {
  return CopyLines(scales_, lines, capacity, count);
}

SODetails::BasicServiceObjectPtr<BLSnapInfo> CreateSnapInfo(const std::vector<BLSnapLine>& guides,
                                                            const std::vector<BLSnapLine>& distances,
                                                            const std::vector<BLSnapLine>& scales) {
  auto made = SnapInfo::CreateInstance(guides, distances, scales);
  // Detach hands the new object's reference over to Attach, so the caller ends up with that one
  // reference.
  return SODetails::BasicServiceObjectPtr<BLSnapInfo>::Attach(static_cast<BLSnapInfo*>(made.Detach()));
}
