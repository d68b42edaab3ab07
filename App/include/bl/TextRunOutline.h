// The outline of marked characters, as the text selections draw it: one
// rectangle per left-to-right run of upright characters on a line, one
// closed figure per rotated or skewed character.
#pragma once

#include <cmath>

#include "ZUVI/CharIterator.h"
#include "ZUVI/Page.h"
#include "ZUVI/TableClient.h"
#include "ZUVI/TryCall.h"
#include "bl/BLDocument.h"
#include "graphics/internal/Geometry.h"
#include "graphics/internal/RenderService.h"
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

// The outline of the part of a page's text that `part(page)` gives (a
// ZUVI::CharRange), or none for a page without text blocks or without part
// of it. `starting()` runs once before the walk, `each(quad)` for every
// character of the part in document order.
template <class Part, class Starting, class Each>
SODetails::BasicServiceObjectPtr<GGeometry> OutlinePageText(BLDocument& document, RenderService& render,
                                                            unsigned page, Part part, Starting starting, Each each) {
  _PDPageRec* raw = nullptr;
  document.GetPage(page, &raw);
  const ZUVI::Page handle(raw, true);
  if (!handle) return {};
  // Read-only content keeps the page's elements locked for reading while
  // the characters are walked. The blocks are built before it is held:
  // building splits phrases, which a reader that draws the page meanwhile
  // would see move. So is the part: finding it asks the document (its page
  // count, iterators at the document's start), which locks the document
  // and then a page, the reverse of the order here.
  int32_t blocks = 0;
  ZUVI_TRY_READ(PDPageGetNumTextBlocks, handle.get(), &blocks);
  if (blocks <= 0) return {};
  const ZUVI::CharRange range = part(page);
  if (range.empty()) return {};
  const ZUVI::ContentWrapper content = handle.GetReadContent();
  GGeometry* rawGeometry = nullptr;
  render.CreateGeometry(&rawGeometry);
  auto geometry = SODetails::BasicServiceObjectPtr<GGeometry>::Attach(rawGeometry);
  if (!geometry) return {};
  starting();
  TextRunOutline outline(geometry.get());
  for (ZUVI::CharIterator it(range.Begin()); it < range.End(); ++it) {
    SLQuad rawQuad{};
    ZUVI_TRY_READ(PDECharIteratorGetQuad, it.getHandle(), &rawQuad);
    const SL::Quad quad(rawQuad);
    each(quad);
    outline.Add(quad);
  }
  outline.Flush();
  return geometry;
}

}  // namespace bl
