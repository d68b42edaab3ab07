// "Continuous": every page in one vertical column, each centred, 6 pixels
// apart and 6 pixels from the edges, scrolled continuously.
#include "bl/AutoReg.h"
#include "pdview/LayoutBase.h"

namespace {

using pdview::ClampToInt32;
namespace layout = pdview::layout;

constexpr int kSpacing = 6;

class BLContinuousLayout : public pdview::LayoutBase<BLContinuousLayout> {
  // The base calls the private hooks below on the derived type, which needs this friendship.
  friend class pdview::LayoutBase<BLContinuousLayout>;

 public:
  static constexpr bool kVisibleRangeNavigation = false;
  static constexpr bool kKeepOnlyOnSamePage = false;
  static constexpr bool kScrollNeedsRange = false;
  static constexpr bool kQuietWithoutViewport = false;
  static constexpr bool kWheelTurnsPages = false;
  static constexpr bool kZoomAnchorsOnPage = true;
  static constexpr bool kKeepAreaOnRotation = true;
  static constexpr bool kFocusFollowsView = true;

  int32_t GoToPrevPage() {
    StepToPage(false, 0);
    return SOResult::kOk;
  }
  int32_t GoToNextPage() {
    StepToPage(true, 0);
    return SOResult::kOk;
  }

 private:
  // The column in 64 bits: x = 6 + (W - width) / 2, y = 6 + the heights
  // and gaps above.
  void UpdateLayout() {
    // Cleared first, so a document without pages reports an empty extent instead of the previous
    // one.
    size_ = SLSizeI{0, 0};
    BuildPageInfos();
    int64_t widest = 0;
    for (const auto& info : infos_) widest = std::max<int64_t>(widest, info.width);
    int64_t y = layout::kMargin;
    for (size_t i = 0; i < infos_.size(); ++i) {
      pdview::PageInfo& info = infos_[i];
      info.x = ClampToInt32(layout::kMargin + (widest - info.width) / 2);
      // The running sum stays in 64 bits and just the stored value is clamped, so a very long
      // document saturates instead of wrapping to negative positions.
      info.y = ClampToInt32(y);
      // The gap is left out after the last page. Two pages of 600x800 and 400x800 get x 6 and 106
      // and y 6 and 812; y ends at 1612, and the extent becomes 612x1618.
      y += int64_t(info.height) + (i + 1 < infos_.size() ? kSpacing : 0);
    }
    if (!infos_.empty())
      size_ = SLSizeI{ClampToInt32(widest + 2 * layout::kMargin), ClampToInt32(y + layout::kMargin)};
  }
  void Refresh() {
    UpdatePagesVisibility();
    UpdateFocusPage();
    UpdateScrolls();
  }
  SLSizeI Extent() const { return size_; }
  // All pages are offered, since scrolling can bring each part of the column into view.
  pdview::PageSpan Candidates() const { return AllPages(); }
  pdview::VisibilityPolicy Visibility() const { return {}; }
  pdview::FitRule Fit() const {
    pdview::FitRule rule;
    rule.pages = AllPages();
    rule.skipInEmptyView = true;
    return rule;
  }

  SLSizeI size_{0, 0};
};

}  // namespace

ORLO_AUTOREG_LAYOUT(BLContinuousLayout, "Continuous")
