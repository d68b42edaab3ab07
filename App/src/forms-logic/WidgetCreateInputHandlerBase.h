// The template of every form-field creation tool: while the tool is active a
// frame of the kind's default size follows the pointer over the pages and
// snaps to their guides; a click places a field of that size, a drag of at
// least five device pixels both ways a field of the dragged rectangle. The
// kind supplies its default size and the making of the field.
#pragma once

#include <memory>

#include "FrameTracker.h"
#include "ZUVI/Wrappers.h"
#include "service-common/so_event.h"
#include "bl/BLInputService.h"
#include "bl/BLService.h"
#include "bl/Cursor.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"

namespace forms {

// The window shows its cross for this kind while a frame can be placed.
inline constexpr int32_t kFrameCursor = 5;
inline constexpr uint32_t kNoFill = 0;
inline constexpr uint32_t kTrackerFlags =
    BL::FrameTracker::kShowHoverFrame | BL::FrameTracker::kShowSnapGuides | BL::FrameTracker::kOutline;

using SL::AtomOf;
void SetFrameCursor();

}  // namespace forms

// Not polymorphic: the generated record must stay first in the tool.
template <class Kind>
class WidgetCreateInputHandlerBase : public SOImpl::CppBLInputHandlerBase<Kind> {
 public:
  int32_t Initialize(BLDocumentView* view, void* data) {
    if (!view) return SOResult::kInvalidArgument;
    view_ = view;
    viewRef_ = SODetails::ServiceObjectWeakReference(static_cast<ServiceObject*>(view));
    const BL::FrameSize size = self().GetDefaultWidgetSize();
    const uint32_t colour = __TypeSettingOptions::Instance()->LookAndFeel.WidgetCreationFrameColor.Value();
    auto tracker = std::make_unique<BL::FrameTracker>(view, colour, forms::kNoFill, size, forms::kTrackerFlags);
    tracker_ = std::move(tracker);
    // The view keeps the tools it stacks: a tool another one covers shows
    // no frame until the pointer moves over it again.
    subscriptions_.Cleanup();
    subscriptions_ += view->SubscribeEvent_OnActiveToolChanged([this](unsigned) {
      if (tracker_) tracker_->Hide();
    });
    self().OnInitialize(data);
    return SOResult::kOk;
  }

  int32_t Terminate() {
    subscriptions_.Cleanup();
    view_ = nullptr;
    viewRef_ = SODetails::ServiceObjectWeakReference();
    tracker_.reset();
    return SOResult::kOk;
  }

  int32_t GetToolName(unsigned* out) {
    if (!out) return SOResult::kInvalidArgument;
    static const uint32_t atom = forms::AtomOf(Kind::kToolName);
    *out = atom;
    return SOResult::kOk;
  }

  int32_t IsFinished(bool* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = false;
    return SOResult::kOk;
  }

  int32_t HandleEvent(const BLInputEvent* event, bool* handled) {
    if (!event || !handled) return SOResult::kInvalidArgument;
    // Outside Initialize and Terminate the tool has no frame to place; a
    // view that is gone has no pages to place it on. The view is held for
    // the length of the event.
    const SP::ServiceObjectPtr view = viewRef_.Lock();
    *handled = tracker_ && view && ProcessEvent(*event);
    return SOResult::kOk;
  }

  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  // The window focuses each annotation put on a page, and a tool below this
  // one would take the focus by selecting it, ending this tool: a widget
  // focused while the tool is active is one it placed, and the tool stays to
  // place the next.
  int32_t FocusAnnot(unsigned, _PDAnnotRec* annot, bool* handled) {
    if (!handled || !annot || !tracker_) return SOResult::kNotPresent;
    static const uint32_t widget = forms::AtomOf("Widget");
    uint32_t subtype = SL::kNoAtom;
    if (ZUVI_DOC(PDAnnotGetSubtype)(annot, &subtype) != PDResultOK || subtype != widget)
      return SOResult::kNotPresent;
    *handled = true;
    return SOResult::kOk;
  }
  int32_t RestoreSelection() { return SOResult::kNotPresent; }

  // The kinds without parameters take none.
  void OnInitialize(void*) {}

 protected:
  BLDocumentView* View() const { return view_; }

 private:
  Kind& self() { return static_cast<Kind&>(*this); }

  bool ProcessEvent(const BLInputEvent& event) {
    const SLPointI point{event.x, event.y};
    switch (event.type) {
      case kBLInputPointerMove:
        if (!tracker_->MouseMove(point)) return false;
        forms::SetFrameCursor();
        return true;
      case kBLInputButtonDown:
        return event.button == kBLInputLeftButton && tracker_->MouseDown(point);
      case kBLInputButtonUp:
        return event.button == kBLInputLeftButton && OnLButtonUp(point);
      default:
        return false;
    }
  }

  bool OnLButtonUp(const SLPointI& point) {
    if (!tracker_->MouseUp(point)) return false;
    const uint32_t page = tracker_->GetPageIndex();
    const SL::RectF rect = tracker_->GetRect();
    self().OnCreateWidget(page, rect);
    return true;
  }

  BLDocumentView* view_ = nullptr;
  SODetails::ServiceObjectWeakReference viewRef_;
  std::unique_ptr<BL::FrameTracker> tracker_;
  SOEvent::Subscriptions subscriptions_;
};
