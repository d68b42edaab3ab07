// The creation record the document model reads to make a shape annotation
// from the shape tool's selection, and the subtype it is made under.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ShapeSelection.h"
#include "ZUVI/PDTypes.h"

// The document model's records, read field by field.
using __PDSquareOrCircleAnnotCreationParamsRec = PDSquareAnnotCreateParams;
using __PDLineAnnotCreationParamsRec = PDLineAnnotCreateParams;
using __PDPolyLineAnnotCreationParamsRec = PDPolyLineAnnotCreateParams;

namespace review::detail {
constexpr std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
constexpr std::size_t kPtr = sizeof(void*);
constexpr std::size_t kRectBytes = 4 * sizeof(float);
constexpr std::size_t kPointBytes = 2 * sizeof(float);
constexpr std::size_t kWord = sizeof(uint32_t);
}  // namespace review::detail

static_assert(sizeof(__PDSquareOrCircleAnnotCreationParamsRec) ==
              review::detail::RoundUp(review::detail::kRectBytes + review::detail::kWord, review::detail::kPtr) +
                  review::detail::kPtr);
static_assert(sizeof(__PDLineAnnotCreationParamsRec) ==
              review::detail::RoundUp(review::detail::kRectBytes + 2 * review::detail::kPointBytes +
                                          3 * review::detail::kWord,
                                      review::detail::kPtr) +
                  review::detail::kPtr);
static_assert(sizeof(__PDPolyLineAnnotCreationParamsRec) ==
              review::detail::RoundUp(review::detail::kRectBytes, review::detail::kPtr) + review::detail::kPtr +
                  review::detail::RoundUp(2 * review::detail::kWord, review::detail::kPtr) + review::detail::kPtr);

class ShapeAnnotationCreateParams {
 public:
  explicit ShapeAnnotationCreateParams(std::shared_ptr<ShapeAnnotationSelection> selection);

  // The record for the creation function; the polyline record borrows the
  // selection's vertices, so it is valid while this object lives.
  const void* Get() const { return &core_; }
  uint32_t GetType() const { return type_; }

  void ConstructSquareOrCircle(__PDSquareOrCircleAnnotCreationParamsRec* record) const;

 private:
  // Room for the largest record: twelve 32-bit words where pointers have
  // four bytes, more where they have eight.
  struct CoreParams {
    static constexpr std::size_t kBytes =
        std::max({sizeof(__PDSquareOrCircleAnnotCreationParamsRec), sizeof(__PDLineAnnotCreationParamsRec),
                  sizeof(__PDPolyLineAnnotCreationParamsRec)});
    CoreParams() : words{} {}
    alignas(void*) uint32_t words[kBytes / sizeof(uint32_t)];
  };
  static_assert(sizeof(CoreParams) >= 12 * sizeof(uint32_t));

  template <class Record>
  Record* As() {
    static_assert(sizeof(Record) <= sizeof(CoreParams));
    return reinterpret_cast<Record*>(core_.words);
  }

  std::shared_ptr<ShapeAnnotationSelection> selection_;
  CoreParams core_;
  uint32_t type_ = 0;
};
