// A rubber band in page space that the drag-out tools share: where the drag
// began, where the pointer is now, the rectangle the two span, and the page
// it is on. Plain values; nothing here talks to a service.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "support-proxy/SL/Geometry.h"

namespace BL {

class RectSelection {
 public:
  // A rectangle the drag left without width or height still has to be
  // hit and drawn, so it is widened by this much on every side.
  static constexpr float kMinExtent = 0.001f;

  virtual ~RectSelection() = default;

  const SL::PointF& GetStartPoint() const { return start_; }
  const SL::PointF& GetEndPoint() const { return end_; }
  // Normalised: x1 <= x2, y1 <= y2.
  const SL::RectF& GetRect() const { return rect_; }
  const std::optional<uint32_t>& GetPageIndex() const { return page_; }
  void SetPageIndex(uint32_t page) { page_ = page; }

  void StartSelection(const SL::PointF& p) {
    start_ = end_ = p;
    rect_ = Span(start_, end_);
  }
  void MoveSelection(const SL::PointF& p) {
    end_ = p;
    rect_ = Span(start_, end_);
  }
  void EndSelection(const SL::PointF& p) {
    MoveSelection(p);
    if (rect_.x1 == rect_.x2 || rect_.y1 == rect_.y2) rect_.Inflate(kMinExtent, kMinExtent);
  }

  virtual void Reset() {
    page_.reset();
    start_ = end_ = SL::PointF();
    rect_ = SL::RectF();
  }

 protected:
  static SL::RectF Span(const SL::PointF& a, const SL::PointF& b) {
    return SL::RectF(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
  }

  SL::PointF start_;
  SL::PointF end_;
  SL::RectF rect_;
  std::optional<uint32_t> page_;
};

// A rubber band that becomes an annotation of the given type.
class RectAnnotationSelection : public RectSelection {
 public:
  explicit RectAnnotationSelection(uint32_t type) : type_(type) {}
  uint32_t GetType() const { return type_; }

 private:
  uint32_t type_;
};

}  // namespace BL
