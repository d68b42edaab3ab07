// What the tools that make an annotation from a rectangle dragged on one
// page share: the selection being dragged, the press that starts it, the
// page it lies on with its crop box, and view points mapped onto that page.
#pragma once

#include <cmath>
#include <memory>
#include <optional>

#include "BaseReviewInputHandler.h"
#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "support-proxy/SL/Geometry.h"

// Selection: Reset, SetPageIndex, GetPageIndex (an optional page index) and
// StartSelection, as the annotation selections have them.
template <class Selection>
class DragCreateTool : public BaseReviewInputHandler {
 protected:
  // A press at the view point starts the rectangle on the page under it.
  // Nothing starts off the pages, nor at a point the view cannot place.
  void StartDrag(const SLPointI& point) {
    if (!selection_) return;
    const uint32_t page = GetPageIndex(point);
    if (page == review::kNoPage) return;
    selection_->Reset();
    selection_->SetPageIndex(page);
    const SL::PointF p = MapPointToPage(point);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      selection_->Reset();
      dragging_ = false;
      return;
    }
    selection_->StartSelection(p);
    dragging_ = true;
  }

  SL::PointF MapPointToPage(const SLPointI& point) const {
    SLPointF mapped{NAN, NAN};
    const auto view = LockView();
    if (!view || !selection_ || !selection_->GetPageIndex()) return mapped;
    view->MapPointToPage(*selection_->GetPageIndex(), &point, &mapped);
    return mapped;
  }

  ZUVI::Page GetCurrentPage() const {
    const auto view = LockView();
    if (!view || !selection_ || !selection_->GetPageIndex()) return {};
    const auto doc = review::DocumentOf(view);
    if (!doc.model) return {};
    // The model answers with a code for a page that is gone, say deleted
    // while the user drags.
    _PDPageRec* raw = nullptr;
    if (ZUVI_DOC(PDDocAcquirePage)(doc.model, *selection_->GetPageIndex(), &raw) != PDResultOK || !raw) return {};
    return ZUVI::Page(raw, true);
  }

  // The page's crop box with its corners in order; none without the page.
  std::optional<SL::RectF> GetCurrentPageCropBox() const {
    const ZUVI::Page page = GetCurrentPage();
    if (!page.get()) return std::nullopt;
    SLRectF box{0, 0, 0, 0};
    ZUVI_DOC(PDPageGetCropBox)(page.get(), &box);
    const SL::RectF crop(box);
    return SL::RectF(crop.Left(), crop.Bottom(), crop.Right(), crop.Top());
  }

  std::shared_ptr<Selection> selection_;
  bool dragging_ = false;
};
