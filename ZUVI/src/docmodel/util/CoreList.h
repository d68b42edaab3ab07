// An owning list of pointers (path elements, glyphs, child actions): the list
// deletes what it holds.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Core {

// Alloc: where the list keeps its pointers.
template <class T, class Alloc = std::allocator<T>>
class CoreList {
 public:
  CoreList() = default;
  CoreList(const CoreList&) = delete;
  CoreList& operator=(const CoreList&) = delete;
  ~CoreList() { Delete_All(); }
  void Add(T e) { items_.push_back(e); }
  void Reserve(size_t n) { items_.reserve(n); }
  void Insert(size_t i, T e) { items_.insert(items_.begin() + long(i), e); }
  // Both throw std::out_of_range for an index not below the count.
  void Delete(size_t i) { delete Remove(i); }
  T Remove(size_t i) {
    if (i >= items_.size()) throw std::out_of_range("CoreList index");
    T e = items_[i];
    items_.erase(items_.begin() + long(i));
    return e;
  }
  // First to last; a null entry is passed over.
  void Delete_All() {
    for (T e : items_) delete e;
    items_.clear();
  }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T operator[](size_t i) const { return items_[i]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<T, Alloc> items_;
};

}  // namespace Core
