// "Single": the focus page alone, 6 pixels from the edges, centred when it
// is smaller than the view; scrolling on past either end turns the page.
#include "bl/AutoReg.h"
#include "pdview/LayoutBase.h"

namespace {

namespace layout = pdview::layout;

class BLSingleLayout : public pdview::LayoutBase<BLSingleLayout> {
  friend class pdview::LayoutBase<BLSingleLayout>;

 public:
  static constexpr bool kVisibleRangeNavigation = false;
  static constexpr bool kKeepOnlyOnSamePage = true;
  static constexpr bool kScrollNeedsRange = true;
  static constexpr bool kQuietWithoutViewport = false;
  static constexpr bool kWheelTurnsPages = true;
  static constexpr bool kZoomAnchorsOnPage = false;
  static constexpr bool kKeepAreaOnRotation = false;
  static constexpr bool kFocusFollowsView = false;

  int32_t GoToPrevPage() {
    StepToPage(false, 0);
    return SOResult::kOk;
  }
  int32_t GoToNextPage() {
    StepToPage(true, 0);
    return SOResult::kOk;
  }
  // The shown page; none while the focus page does not exist.
  int32_t GetVisibleRange(_BLPageRange* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = Info(focus_) ? _BLPageRange{focus_, focus_} : _BLPageRange{layout::kNoPage, 0};
    return SOResult::kOk;
  }

 private:
  void UpdateLayout() {
    BuildPageInfos();
    for (auto& info : infos_) info.x = info.y = layout::kMargin;
  }
  void Refresh() {
    UpdatePagesVisibility();
    UpdateScrolls();
  }
  SLSizeI Extent() const {
    const pdview::PageInfo* info = Info(focus_);
    if (!info) return SLSizeI{0, 0};
    return SLSizeI{pdview::ClampToInt32(int64_t(info->width) + 2 * layout::kMargin),
                   pdview::ClampToInt32(int64_t(info->height) + 2 * layout::kMargin)};
  }
  pdview::PageSpan Candidates() const { return Info(focus_) ? pdview::PageSpan{focus_, focus_} : pdview::PageSpan{}; }
  // The focus page always keeps its node; its page view keeps its own
  // priority.
  pdview::VisibilityPolicy Visibility() const {
    pdview::VisibilityPolicy policy;
    policy.prefetch = false;
    policy.priorities = false;
    policy.keepUnseen = true;
    policy.alwaysFireRange = true;
    return policy;
  }
  pdview::FitRule Fit() const {
    pdview::FitRule rule;
    rule.pages = Candidates();
    return rule;
  }
  const pdview::PageInfo* Shown(unsigned page) const { return page == focus_ ? Info(page) : nullptr; }
  pdview::PageNodeMap DrawnNodes() const {
    pdview::PageNodeMap only;
    if (const auto it = nodes_.find(focus_); it != nodes_.end()) only.insert(*it);
    return only;
  }

  // Forward to the top of the next page, back to the bottom of the
  // previous one.
  bool TurnPage(bool forward) { return StepToPage(forward, forward ? 0 : layout::kAlignBottom); }
};

}  // namespace

ORLO_AUTOREG_LAYOUT(BLSingleLayout, "Single")
