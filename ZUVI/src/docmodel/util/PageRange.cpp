/*
 * Builds and queries a list of page indexes; the queries read the list or work on a copy, so the
 * order of adding survives them.
 */
#include "util/PageRange.h"

#include <algorithm>
#include <unordered_set>

namespace Common {

void PageRange::Add(uint32_t first, uint32_t last) {
  if (first > last) return;
  // A 64-bit counter can pass last even when that is 0xFFFFFFFF, where a 32-bit one would wrap to
  // 0 and loop forever.
  for (uint64_t i = first; i <= last; ++i) indexes_.push_back(uint32_t(i));
}

bool PageRange::Valid(bool allowDuplicates) const {
  if (indexes_.empty()) return false;
  if (allowDuplicates) return true;
  std::unordered_set<uint32_t> seen;
  for (uint32_t i : indexes_)
    if (!seen.insert(i).second) return false;
  return true;
}

bool PageRange::IsInterrupted() const {
  if (indexes_.empty()) return true;
  std::vector<uint32_t> sorted = indexes_;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  // For 3, 5, 4 the span is 5 - 3 + 1 = 3, equal to the distinct count, so there is no gap.
  return uint64_t(sorted.back()) - sorted.front() + 1 != sorted.size();
}

bool PageRange::InRange(uint32_t index) const {
  return std::find(indexes_.begin(), indexes_.end(), index) != indexes_.end();
}

PageRange PageRange::operator-(const PageRange& other) const {
  PageRange result;
  if (indexes_.empty()) return result;
  const auto [lo, hi] = std::minmax_element(indexes_.begin(), indexes_.end());
  const std::unordered_set<uint32_t> drop(other.indexes_.begin(), other.indexes_.end());
  // Walks the whole span, so gaps are filled: {1, 4} less {2} gives 1, 3, 4.
  for (uint64_t i = *lo; i <= *hi; ++i)
    if (!drop.count(uint32_t(i))) result.Add(uint32_t(i));
  return result;
}

}  // namespace Common
