// The outline of marked characters, as the text selections draw it: one
// rectangle per left-to-right run of upright characters on a line, one
// closed figure per rotated or skewed character.
#pragma once

#include <cmath>

#include "graphics/internal/Geometry.h"
#include "support-proxy/SL/Geometry.h"

namespace bl {

class TextRunOutline {
 public:
  // A run stays one rectangle while its bottom and top move by less than
  // this (page units).
  static constexpr float kLineTolerance = 1.0f;

  explicit TextRunOutline(GGeometry* geometry) : geometry_(geometry) {}
  TextRunOutline(const TextRunOutline&) = delete;
  TextRunOutline& operator=(const TextRunOutline&) = delete;

  // The next character in document order.
  void Add(const SL::Quad& quad) {
    if (!quad.IsRect()) {
      Flush();
      // Around the outline: top-left, top-right, bottom-right, bottom-left.
      geometry_->BeginFigure(&quad.p1);
      geometry_->LineTo(&quad.p2);
      geometry_->LineTo(&quad.p4);
      geometry_->LineTo(&quad.p3);
      geometry_->EndFigureClose();
      return;
    }
    const SLPointF corners[] = {quad.p1, quad.p2, quad.p3, quad.p4};
    const SL::RectF box(corners, 4);
    // Written so that a coordinate that is not a number starts a new run.
    const bool continues = std::fabs(run_.y1 - box.y1) < kLineTolerance &&
                           std::fabs(run_.y2 - box.y2) < kLineTolerance && box.x1 > run_.x1 && box.x2 > run_.x2;
    if (pending_ && continues) {
      run_.x2 = box.x2;
      return;
    }
    Flush();
    run_ = box;
    pending_ = true;
  }

  // Adds the pending run; call once after the last character.
  void Flush() {
    if (pending_) geometry_->Rectangle(&run_);
    pending_ = false;
    run_ = SL::RectF();
  }

 private:
  GGeometry* geometry_;
  SL::RectF run_;
  bool pending_ = false;
};

}  // namespace bl
