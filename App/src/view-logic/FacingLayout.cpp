// "Facing": one two-page spread at a time, each laid out in a space of its
// own; scrolling stays inside the spread and turns the page at its ends.
#include <memory>

#include "bl/AutoReg.h"
#include "pdview/LayoutBase.h"
#include "pdview/LayoutTree.h"

namespace {

using pdview::ClampToInt32;
namespace layout = pdview::layout;
using Leaf = pdview::_Layouts::PageLayoutNode<pdview::PageInfo>;

constexpr float kSideBySide = 2.0f;
constexpr int kFitInsetWidth = 22;
constexpr int kFitInsetHeight = 16;

class BLFacingLayout : public pdview::LayoutBase<BLFacingLayout> {
  friend class pdview::LayoutBase<BLFacingLayout>;

 public:
  static constexpr bool kVisibleRangeNavigation = true;
  static constexpr bool kKeepOnlyOnSamePage = true;
  static constexpr bool kScrollNeedsRange = true;
  static constexpr bool kQuietWithoutViewport = false;
  static constexpr bool kWheelTurnsPages = true;
  static constexpr bool kZoomAnchorsOnPage = false;
  static constexpr bool kKeepAreaOnRotation = false;
  static constexpr bool kFocusFollowsView = true;

  int32_t GoToNextPage() {
    NavigateToNextPage(0);
    return SOResult::kOk;
  }
  int32_t GoToPrevPage() {
    NavigateToPrevPage(0);
    return SOResult::kOk;
  }


 private:
  void ReadArrangement() { arrangement_ = pdview::ReadFacingArrangement(document_.get()); }

  // Every spread lies at (6, 6) of its own space; only its extent is kept.
  void UpdateLayout() {
    BuildPageInfos();
    extents_.clear();
    if (!document_) return;
    auto keep = [this](pdview::_Layouts::Node& spread) {
      spread.UpdateLayout(SLPointI{layout::kMargin, layout::kMargin});
      const SLSizeI s = spread.GetSize();
      extents_.push_back(SLSizeI{ClampToInt32(int64_t(s.width) + 2 * layout::kMargin),
                                 ClampToInt32(int64_t(s.height) + 2 * layout::kMargin)});
    };
    size_t i = 0;
    if (arrangement_.firstPageAlone && !infos_.empty()) {
      Leaf alone(&infos_[0]);
      keep(alone);
      i = 1;
    }
    while (i < infos_.size()) {
      std::shared_ptr<pdview::_Layouts::Node> left = std::make_shared<Leaf>(&infos_[i]), right;
      if (i + 1 < infos_.size()) right = std::make_shared<Leaf>(&infos_[i + 1]);
      i += right ? 2 : 1;
      if (arrangement_.rightToLeft) std::swap(left, right);
      pdview::_Layouts::FacingStripe spread(std::move(left), std::move(right));
      keep(spread);
    }
    // Pages removed behind the current spread: the last spread stands in
    // until the view goes to a page again.
    if (!extents_.empty() && spread_ >= extents_.size()) spread_ = static_cast<unsigned>(extents_.size() - 1);
  }
  void Refresh() {
    UpdatePagesVisibility();
    UpdateFocusPage();
    UpdateScrolls();
  }
  SLSizeI Extent() const { return spread_ < extents_.size() ? extents_[spread_] : SLSizeI{0, 0}; }
  void EnterPage(unsigned page) { spread_ = SpreadOf(page); }

  unsigned SpreadOf(unsigned page) const { return arrangement_.firstPageAlone ? (page + 1) / 2 : page / 2; }
  // The pages of the current spread, lower index first.
  pdview::PageSpan Candidates() const {
    if (infos_.empty() || spread_ >= extents_.size()) return pdview::PageSpan{};
    const size_t last = infos_.size() - 1;
    if (arrangement_.firstPageAlone && spread_ == 0) return pdview::PageSpan{0, 0};
    const size_t base = arrangement_.firstPageAlone ? 2 * size_t(spread_) - 1 : 2 * size_t(spread_);
    return pdview::PageSpan{std::min(base, last), std::min(base + 1, last)};
  }
  pdview::VisibilityPolicy Visibility() const {
    pdview::VisibilityPolicy policy;
    policy.prefetch = false;
    return policy;
  }
  // Measured on the current spread, always on twice its widest page.
  pdview::FitRule Fit() const {
    pdview::FitRule rule;
    rule.pages = Candidates();
    rule.widthFactor = kSideBySide;
    rule.insetWidth = kFitInsetWidth;
    rule.insetHeight = kFitInsetHeight;
    return rule;
  }

  bool TurnPage(bool forward) { return forward ? NavigateToNextPage(0) : NavigateToPrevPage(layout::kAlignBottom); }

  // A whole spread at a time while the partner page is in view across;
  // one page when the pages are wider than the view.
  bool NavigateToNextPage(unsigned char flags) {
    const size_t n = infos_.size();
    if (n == 0 || focus_ >= n - 1) return false;
    unsigned t = focus_ + 1;
    if (HorizontallyInView(t)) {
      if (t < n - 1)
        t = focus_ + 2;
      else if (t % 2 == 1)
        return false;
    }
    GoToPageRect(t, nullptr, flags);
    return true;
  }
  bool NavigateToPrevPage(unsigned char flags) {
    const unsigned t = PageBackOverPartner();
    if (t == layout::kNoPage) return false;
    GoToPageRect(t, nullptr, flags);
    return true;
  }

  pdview::FacingArrangement arrangement_;
  std::vector<SLSizeI> extents_;
  unsigned spread_ = 0;
};

}  // namespace

ORLO_AUTOREG_LAYOUT(BLFacingLayout, "Facing")
