// Values by object number, in ascending order of the numbers. A file numbers
// its objects from 1 with few gaps, so the numbers are kept in one vector
// indexed by number; a number far beyond how many the map holds (a damaged
// table's 2147483647) goes to a small ordered map instead, so that one stray
// number never allocates a vector of its size. Every number in the overflow
// map lies beyond the vector.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Core {

template <class T>
class NumberMap {
 public:
  using value_type = std::pair<uint32_t, const T&>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = NumberMap::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = value_type;
    struct Arrow {
      value_type pair;
      const value_type* operator->() const { return &pair; }
    };
    using pointer = Arrow;

    const_iterator() = default;
    value_type operator*() const {
      if (index_ < map_->values_.size()) return {uint32_t(index_), map_->values_[index_]};
      return {overflow_->first, overflow_->second};
    }
    Arrow operator->() const { return Arrow{**this}; }
    const_iterator& operator++() {
      if (index_ < map_->values_.size()) {
        index_ = map_->NextPresent(index_ + 1);
      } else {
        ++overflow_;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const {
      return index_ == other.index_ && (index_ < map_->values_.size() || overflow_ == other.overflow_);
    }

   private:
    friend class NumberMap;
    const_iterator(const NumberMap* map, size_t index, typename std::map<uint32_t, T>::const_iterator overflow)
        : map_(map), index_(index), overflow_(overflow) {}
    const NumberMap* map_ = nullptr;
    size_t index_ = 0;
    typename std::map<uint32_t, T>::const_iterator overflow_;
  };

  const_iterator begin() const { return const_iterator(this, NextPresent(0), overflow_.begin()); }
  const_iterator end() const { return const_iterator(this, values_.size(), overflow_.end()); }

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  size_t count(uint32_t n) const { return Find(n) != nullptr; }
  const T& at(uint32_t n) const {
    const T* v = Find(n);
    if (!v) throw std::out_of_range("NumberMap::at");
    return *v;
  }
  // The highest number present; 0 when there is none.
  uint32_t Highest() const {
    if (!overflow_.empty()) return overflow_.rbegin()->first;
    for (size_t i = values_.size(); i-- > 0;)
      if (present_[i]) return uint32_t(i);
    return 0;
  }

  const T* Find(uint32_t n) const {
    if (n < values_.size()) return present_[n] ? &values_[n] : nullptr;
    const auto it = overflow_.find(n);
    return it == overflow_.end() ? nullptr : &it->second;
  }
  T* Find(uint32_t n) { return const_cast<T*>(static_cast<const NumberMap*>(this)->Find(n)); }

  // The value under n, made from T() when n had none.
  T& operator[](uint32_t n) {
    if (n >= values_.size() && n <= DenseLimit()) Grow(n);
    if (n < values_.size()) {
      if (!present_[n]) {
        present_[n] = true;
        ++count_;
        values_[n] = T();
      }
      return values_[n];
    }
    auto [it, inserted] = overflow_.try_emplace(n);
    if (inserted) ++count_;
    return it->second;
  }
  void Put(uint32_t n, T value) { (*this)[n] = std::move(value); }

  bool erase(uint32_t n) {
    if (n < values_.size()) {
      if (!present_[n]) return false;
      present_[n] = false;
      values_[n] = T();
      --count_;
      return true;
    }
    if (overflow_.erase(n) == 0) return false;
    --count_;
    return true;
  }

  void clear() {
    values_.clear();
    values_.shrink_to_fit();
    present_.clear();
    present_.shrink_to_fit();
    overflow_.clear();
    count_ = 0;
  }

 private:
  // Numbers up to this go into the vector: at most about twice as many slots
  // as values, and a first stretch that every small file fits in.
  size_t DenseLimit() const { return 2 * count_ + 1024; }

  size_t NextPresent(size_t i) const {
    while (i < values_.size() && !present_[i]) ++i;
    return i;
  }

  void Grow(uint32_t n) {
    size_t size = std::max<size_t>(size_t(n) + 1, values_.size() * 2);
    size = std::min(size, std::max<size_t>(size_t(n) + 1, DenseLimit() + 1));
    values_.resize(size);
    present_.resize(size, false);
    // Overflow numbers the vector covers now move into it.
    while (!overflow_.empty() && overflow_.begin()->first < size) {
      auto node = overflow_.extract(overflow_.begin());
      values_[node.key()] = std::move(node.mapped());
      present_[node.key()] = true;
    }
  }

  std::vector<T> values_;
  std::vector<bool> present_;
  std::map<uint32_t, T> overflow_;
  size_t count_ = 0;
};

}  // namespace Core
