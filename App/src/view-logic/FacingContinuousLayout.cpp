// "FacingContinuous": two-page spreads stacked in one column, 6 pixels
// apart and 6 pixels from the edges, scrolled continuously.
#include <memory>

#include "bl/AutoReg.h"
#include "pdview/LayoutBase.h"
#include "pdview/LayoutTree.h"

namespace {

using pdview::ClampToInt32;
namespace layout = pdview::layout;
using Leaf = pdview::_Layouts::PageLayoutNode<pdview::PageInfo>;

constexpr int kRowSpacing = 6;
constexpr float kSideBySide = 2.0f;
constexpr int kFitInsetWidth = 22;
constexpr int kFitInsetHeight = 16;

// The hooks below are private; the friend line is what lets the base template, which takes this
// class as its argument, call them.
class BLFacingContinuousLayout : public pdview::LayoutBase<BLFacingContinuousLayout> {
  friend class pdview::LayoutBase<BLFacingContinuousLayout>;

 public:
  static constexpr bool kVisibleRangeNavigation = true;
  static constexpr bool kKeepOnlyOnSamePage = false;
  static constexpr bool kScrollNeedsRange = false;
  static constexpr bool kQuietWithoutViewport = true;
  static constexpr bool kWheelTurnsPages = false;
  static constexpr bool kZoomAnchorsOnPage = true;
  static constexpr bool kKeepAreaOnRotation = true;
  static constexpr bool kFocusFollowsView = true;

  // One step moves over the partner page when it is already in view
  // across; page 0 and the last page are never stepped over.
  int32_t GoToNextPage() {
    const size_t n = infos_.size();
    if (n == 0 || focus_ >= n - 1) return SOResult::kOk;
    // With 6 pages and the focus on 0, page 1 being in view across makes the step go to page 2.
    // With the focus on 4, t is 5, the last page, and stays the target even when in view. The
    // empty check above has to come first, as n - 1 would wrap for n == 0.
    unsigned t = focus_ + 1;
    if (HorizontallyInView(t) && t < n - 1) t = focus_ + 2;
    GoToPageRect(t, nullptr, 0);
    return SOResult::kOk;
  }
  int32_t GoToPrevPage() {
    if (const unsigned t = PageBackOverPartner(); t != layout::kNoPage) GoToPageRect(t, nullptr, 0);
    return SOResult::kOk;
  }

 private:
  void ReadArrangement() { arrangement_ = pdview::ReadFacingArrangement(document_.get()); }

  void UpdateLayout() {
    // Cleared before the document check, so a layout without a document has no extent rather than
    // the previous one.
    size_ = SLSizeI{0, 0};
    BuildPageInfos();
    if (!document_) return;
    pdview::_Layouts::VertStripe column(kRowSpacing);
    size_t i = 0;
    if (arrangement_.firstPageAlone && !infos_.empty()) {
      // The leaves are given addresses inside infos_, so the vector must not grow or be rebuilt
      // before the column is laid out.
      column.AppendChild(std::make_shared<Leaf>(&infos_[0]));
      i = 1;
    }
    // Five pages pair as 0-1, 2-3 and 4, or as 0, 1-2 and 3-4 when the first stands alone.
    while (i < infos_.size()) {
      std::shared_ptr<pdview::_Layouts::Node> left = std::make_shared<Leaf>(&infos_[i]), right;
      if (i + 1 < infos_.size()) right = std::make_shared<Leaf>(&infos_[i + 1]);
      i += right ? 2 : 1;
      // The swap also moves an empty side: an odd last page then goes to the right with a null
      // left node.
      if (arrangement_.rightToLeft) std::swap(left, right);
      column.AppendChild(std::make_shared<pdview::_Layouts::FacingStripe>(std::move(left), std::move(right)));
    }
    column.UpdateLayout(SLPointI{layout::kMargin, layout::kMargin});
    const SLSizeI s = column.GetSize();
    size_ = SLSizeI{ClampToInt32(int64_t(s.width) + 2 * layout::kMargin),
                    ClampToInt32(int64_t(s.height) + 2 * layout::kMargin)};
  }
  void Refresh() {
    UpdatePagesVisibility();
    UpdateFocusPage();
    UpdateScrolls();
  }
  SLSizeI Extent() const { return size_; }
  pdview::PageSpan Candidates() const { return AllPages(); }
  pdview::VisibilityPolicy Visibility() const { return {}; }
  pdview::FitRule Fit() const {
    pdview::FitRule rule;
    rule.pages = AllPages();
    rule.widthFactor = kSideBySide;
    rule.insetWidth = kFitInsetWidth;
    rule.insetHeight = kFitInsetHeight;
    return rule;
  }

  pdview::FacingArrangement arrangement_;
  SLSizeI size_{0, 0};
};

}  // namespace

ORLO_AUTOREG_LAYOUT(BLFacingContinuousLayout, "FacingContinuous")
