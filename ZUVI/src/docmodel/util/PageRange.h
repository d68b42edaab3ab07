// A list of page indexes in the order they were added; duplicates allowed.
#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

namespace Common {

class PageRange {
 public:
  PageRange() = default;

  const std::vector<uint32_t>& GetPageIndexes() const { return indexes_; }
  void Add(uint32_t index) { indexes_.push_back(index); }
  // first to last, both included; nothing when first > last.
  void Add(uint32_t first, uint32_t last);
  bool Valid(bool allowDuplicates) const;
  // True unless the distinct indexes form one run without gaps.
  bool IsInterrupted() const;
  bool InRange(uint32_t index) const;
  void Clear() { indexes_.clear(); }
  void Resize(size_t n) { indexes_.resize(n, 0); }
  // The indexes spanned by this list (smallest to largest) that other lacks.
  PageRange operator-(const PageRange& other) const;

 private:
  std::vector<uint32_t> indexes_;
};

}  // namespace Common
