/*
 * An activated tool copies its signing parameters and builds a frame tracker, then feeds pointer
 * events to that tracker until a button release yields a rectangle. That release places the
 * signature and marks the tool finished, after which further events are reported as unhandled.
 * Initialize has to come first, since the tracker exists only between it and Terminate.
 */
#include "SignatureCreateInputHandler.h"

#include "SignOperations.h"
#include "bl/AutoReg.h"
#include "bl/BLService.h"
#include "bl/Cursor.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"

// The name here and kToolName, which GetToolName turns into an atom, are the same text and have to
// change together.
ORLO_AUTOREG_INPUT_HANDLER(SignatureCreateInputHandler, "SignatureCreate");

namespace {

constexpr uint32_t kNoFill = 0;
constexpr uint32_t kTrackerFlags =
    BL::FrameTracker::kShowHoverFrame | BL::FrameTracker::kShowSnapGuides | BL::FrameTracker::kOutline;

using SL::AtomOf;

// The cursor is only decoration, so a missing service or cursor is passed over in silence and the
// pointer move still counts as handled.
void SetFrameCursor() {
  int result = 0;
  unsigned extra = 0;
  const SP::ServiceObjectPtr hub = SP::GetService_NoThrow(AtomOf("BLService"), &result, &extra);
  if (!hub) return;
  BLCursor* raw = nullptr;
  static_cast<BLService*>(hub.get())->GetBLCursor(&raw);
  const auto cursor = SODetails::BasicServiceObjectPtr<BLCursor>::Attach(raw);
  if (cursor) cursor->SetCursor(static_cast<BLCursorType>(kSignatureFrameCursor));
}

}  // namespace

// The size is read from the settings at each call, but Initialize passes it to the tracker once,
// so a changed setting shows at the next activation.
BL::FrameSize SignatureCreateInputHandler::GetDefaultWidgetSize() const {
  auto& size = __TypeSettingOptions::Instance()->Forms.SignatureSize;
  return BL::FrameSize{float(size.Width.Value()), float(size.Height.Value())};
}

int32_t SignatureCreateInputHandler::Initialize(BLDocumentView* view, void* data) {
  const auto* params = static_cast<const SigningLogicParams*>(data);
  if (!view || !params) return SOResult::kInvalidArgument;
  view_ = view;
  // The weak reference does not keep the view alive; it lets HandleEvent find out whether the view
  // still exists before the plain pointer view_ is used.
  viewRef_ = SODetails::ServiceObjectWeakReference(static_cast<ServiceObject*>(view));
  finished_ = false;
  // A null reason becomes an empty string, so the placement later gets a valid pointer in either
  // case.
  reason_ = params->reason ? params->reason : L"";
  certificate_ = SODetails::BasicServiceObjectPtr<SigningLogicCertificate>(params->certificate);
  icon_.reset(params->icon, false);
  showNameAndDate_ = params->showNameAndDate != 0;
  const uint32_t colour = __TypeSettingOptions::Instance()->LookAndFeel.WidgetCreationFrameColor.Value();
  tracker_ = std::make_unique<BL::FrameTracker>(view, colour, kNoFill, GetDefaultWidgetSize(), kTrackerFlags);
  return SOResult::kOk;
}

// The reason, certificate and icon are left in place: a placement still running further up the
// stack borrows pointers to them.
int32_t SignatureCreateInputHandler::Terminate() {
  view_ = nullptr;
  viewRef_ = SODetails::ServiceObjectWeakReference();
  tracker_.reset();
  return SOResult::kOk;
}

int32_t SignatureCreateInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  static const uint32_t atom = AtomOf(kToolName);
  *out = atom;
  return SOResult::kOk;
}

int32_t SignatureCreateInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

int32_t SignatureCreateInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  // Outside Initialize and Terminate, and after its one placement, the tool
  // has nothing to place; a view that is gone has no pages to place it on.
  // The view is held for the length of the event.
  const SP::ServiceObjectPtr view = viewRef_.Lock();
  *handled = tracker_ && view && !finished_ && ProcessEvent(*event);
  return SOResult::kOk;
}

int32_t SignatureCreateInputHandler::Removed(bool*) { return SOResult::kNotPresent; }
int32_t SignatureCreateInputHandler::FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
int32_t SignatureCreateInputHandler::RestoreSelection() { return SOResult::kNotPresent; }

bool SignatureCreateInputHandler::ProcessEvent(const BLInputEvent& event) {
  const SLPointI point{event.x, event.y};
  switch (event.type) {
    case kBLInputPointerMove:
      // The cursor changes only for moves the tracker accepts; other moves are reported as
      // unhandled.
      if (!tracker_->MouseMove(point)) return false;
      SetFrameCursor();
      return true;
    case kBLInputButtonDown:
      return event.button == kBLInputLeftButton && tracker_->MouseDown(point);
    case kBLInputButtonUp:
      return event.button == kBLInputLeftButton && OnLButtonUp(point);
    default:
      return false;
  }
}

bool SignatureCreateInputHandler::OnLButtonUp(const SLPointI& point) {
  if (!tracker_->MouseUp(point)) return false;
  // Page and rectangle are copied out before the placement, because a Terminate during it destroys
  // the tracker.
  const uint32_t page = tracker_->GetPageIndex();
  const SL::RectF frame = tracker_->GetRect();
  const SLRectF rect{frame.x1, frame.y1, frame.x2, frame.y2};
  const SigningLogicParams params{reason_.c_str(), certificate_.get(), icon_.get(),
                                  static_cast<uint8_t>(showNameAndDate_ ? 1 : 0)};
  // The window focuses the new widget while it is placed, which can end
  // this tool (Terminate forgets the view) before the placement returns.
  const SODetails::BasicServiceObjectPtr<BLDocumentView> view(view_);
  sign::PlaceSignature(view, page, &rect, &params);
  // An exception from the placement skips this line, and the tool then does not count as finished.
  finished_ = true;
  view->Invalidate();
  return true;
}
