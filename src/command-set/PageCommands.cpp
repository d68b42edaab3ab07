// Page navigation: next and previous page, enabled where such a step
// exists, and go to page, which tells its observers the current page
// number and the page count (a pk::Value range: location the number from 1,
// length the count) whenever the view's position changes.
#include "PageRange.h"
#include "ViewMath.h"
#include "pk/Value.h"
#include "support-proxy/atom_of.h"
#include "ui-command-base/CommandBase.h"

namespace UI {

// Implements the locked PageRange accessors and three page commands. Focus changes drive the next
// and previous commands through a shared base, which recomputes the enabled state while the
// derived classes supply the boundary test and the direction. The go-to-page command remembers the
// focus page, and the layout and the view's navigation mode decide which of its two callbacks
// reports a number. Pages are zero-based inside and gain 1 only when reported.
PageRange::PageRange() : ui::Object(PageRangeClass()) {}
PageRange::~PageRange() = default;

const ui::Class* PageRange::PageRangeClass() {
  static const ui::Class* const cls = new ui::Class("PageRange", ui::Object::RootClass(), {});
  return cls;
}

// The reference is copied under the lock, so the caller's copy does not depend on what another
// thread stores next.
ui::Ref<ui::Object> PageRange::rangeStart() const {
  std::lock_guard lock(mutex_);
  return start_;
}
ui::Ref<ui::Object> PageRange::rangeStop() const {
  std::lock_guard lock(mutex_);
  return stop_;
}
// The order of the two locals matters: keep is destroyed after the lock, so the old object is
// released with the mutex free. Otherwise a destructor that came back to this range would
// deadlock.
void PageRange::setRangeStart(ui::Object* start) {
  ui::Ref<ui::Object> keep(start);
  std::lock_guard lock(mutex_);
  std::swap(start_, keep);
}
void PageRange::setRangeStop(ui::Object* stop) {
  ui::Ref<ui::Object> keep(stop);
  std::lock_guard lock(mutex_);
  std::swap(stop_, keep);
}

namespace {

// Marks the absence of a page. It has to be filtered out before adding 1, since 0xFFFFFFFF + 1
// wraps to 0.
constexpr uint32_t kNoPage = 0xFFFFFFFFu;

uint32_t FacingLayout() {
  static const uint32_t atom = SL::AtomOf("Facing");
  return atom;
}

class CommandNextPrevPageBase : public CommandBaseRespondToController {
 public:
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls = new ui::Class("CommandNextPrevPageBase", CommandBaseRespondToController::BaseClass(), {});
    return cls;
  }
  using CommandBaseRespondToController::CommandBaseRespondToController;

  virtual bool _EnabledState4Page(uint32_t, uint32_t) const { return false; }
  virtual bool _IsNext() const { return false; }

  // A missing controller counts as 0 pages and disables the command. The zero check must precede
  // _EnabledState4Page, because CommandNextPage computes count - 1, which would wrap for 0.
  void _UpdateEnabledState(uint32_t page) {
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    const uint32_t count = controller ? controller->getDocumentPageCount() : 0;
    const bool enabled = page != kNoPage && count != kNoPage && count != 0 && _EnabledState4Page(page, count);
    // Subscribers hear only of a flip, and the new state is set before they are told, so they can
    // read it back.
    if (enabled == IsEnabled()) return;
    SetIsEnabled(enabled);
    NotifySubscribersOnStateChange(nullptr);
  }
  void OnFocusPageChanged(uint32_t page) override { _UpdateEnabledState(page); }
  bool IsDominating() const override { return false; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    auto view = _getDocumentViewPtr();
    if (!view) return {};
    if (_IsNext())
      view->GoToNextPage();
    else
      view->GoToPrevPage();
    return {};
  }
};

class CommandNextPage : public CommandNextPrevPageBase {
 public:
  using CommandNextPrevPageBase::CommandNextPrevPageBase;
  // With 5 pages, index 3 allows a step (3 < 4) and index 4, the last, does not.
  bool _EnabledState4Page(uint32_t page, uint32_t count) const override { return page < count - 1; }
  bool _IsNext() const override { return true; }
};

class CommandPreviousPage : public CommandNextPrevPageBase {
 public:
  using CommandNextPrevPageBase::CommandNextPrevPageBase;
  bool _EnabledState4Page(uint32_t page, uint32_t) const override { return page != 0; }
};

// The parameter: a pointer to the zero-based page index (uint32_t).
class CommandGoToPage : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;

  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    if (!param) return {};
    auto view = _getDocumentViewPtr();
    if (!view) return {};
    // The layout refuses a page beyond the document.
    view->GoToPageRect(*static_cast<const uint32_t*>(param), nullptr, 0);
    return {};
  }
  bool IsDominating() const override { return false; }

  void OnFocusPageChanged(uint32_t page) override {
    // Stored before the early returns, because OnVisibleRangeChanged reads it even when nothing is
    // reported here.
    focusPage_ = page;
    if (page == kNoPage) return;
    // Outside the facing layout, a view that navigates by visible range leaves the report to
    // OnVisibleRangeChanged.
    if (Layout() != FacingLayout() && _IsUsingVisibleRangeNavigation()) return;
    _NotifySubscribersOnCurrentPageChanged(page + 1);
  }

  void OnVisibleRangeChanged(const _BLPageRange* range) override {
    if (!range || range->first == kNoPage || range->last == kNoPage || !_IsUsingVisibleRangeNavigation()) return;
    const uint32_t layout = Layout();
    if (layout == FacingLayout()) {
      _NotifySubscribersOnCurrentPageChanged(focusPage_ + 1);
    } else if (layout == PageFlipLayout()) {
      // With pages 3 to 4 visible, focus 4 reports 5 (last + 1) and focus 3 reports 4 (first + 1).
      // A single visible page reports first + 1 whatever the focus.
      const bool evenFocus = focusPage_ != 0 && focusPage_ % 2 == 0;
      _NotifySubscribersOnCurrentPageChanged(range->first != range->last && evenFocus ? range->last + 1
                                                                                      : range->first + 1);
    }
  }

  bool _IsUsingVisibleRangeNavigation() const {
    auto view = _getDocumentViewPtr();
    bool byRange = false;
    if (view) view->IsUsingVisibleRangeNavigation(&byRange);
    return byRange;
  }

  void _NotifySubscribersOnCurrentPageChanged(uint32_t number) {
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    const uint32_t count = controller ? controller->getDocumentPageCount() : 0;
    NotifySubscribersOnStateChange(pk::Value::WithRange(pk::Range{number, count}).get());
  }

  uint32_t FocusPage() const { return focusPage_; }

 private:
  uint32_t Layout() const {
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    return controller ? controller->getViewLayout() : kNoCommandAtom;
  }
  uint32_t focusPage_ = 0;
};

ORLO_COMMAND_CLASS(CommandNextPage, CommandNextPrevPageBase);
ORLO_COMMAND_CLASS(CommandPreviousPage, CommandNextPrevPageBase);
ORLO_COMMAND_CLASS(CommandGoToPage, CommandBaseRespondToController);

}  // namespace

}  // namespace UI
