#include "GoToDestinationInputHandler.h"

#include "bl/AutoReg.h"
#include "bl/TransformerPainter.h"
#include "bl/detail/EditCoreObject.h"
#include "service-common/so_result.h"

ORLO_AUTOREG_INPUT_HANDLER(GoToDestinationInputHandler, "GoToDestinationInputHandler");

namespace {

uint32_t ToolAtom() {
  static uint32_t atom = SL::kNoAtom;
  return _AutoReg::AtomOf(kGoToDestinationTool, atom);
}
const uint32_t loadedToolAtom = ToolAtom();

}  // namespace

int32_t GoToDestinationInputHandler::Initialize(BLDocumentView* view, void* data) {
  if (!view) return SOResult::kInvalidArgument;
  view_ = view;
  if (!data) return SOResult::kFailed;
  const auto* sink = static_cast<const GoToDestinationSink*>(data);
  target_ = SODetails::BasicServiceObjectPtr<ServiceObject>(sink->target);
  if (!target_) return SOResult::kFailed;
  callback_ = sink->callback;
  if (!callback_) return SOResult::kFailed;
  BL::SetCursor(kBLCursorPickDestination);
  return SOResult::kOk;
}

int32_t GoToDestinationInputHandler::Terminate() {
  view_ = nullptr;
  target_ = nullptr;
  callback_ = nullptr;
  return SOResult::kOk;
}

int32_t GoToDestinationInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = loadedToolAtom != SL::kNoAtom ? loadedToolAtom : ToolAtom();
  return SOResult::kOk;
}

int32_t GoToDestinationInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

int32_t GoToDestinationInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  if (!view_ || !target_ || !callback_) return SOResult::kFailed;
  if (event->type == kBLInputButtonDown && event->button == kBLInputLeftButton) {
    *handled = Click(event->x, event->y);
    return SOResult::kOk;
  }
  // While the tool is on top nothing below it sees the pointer or the keys;
  // the wheel still scrolls and zooms the pages, to reach the destination.
  *handled = event->type != kBLInputWheel;
  return SOResult::kOk;
}

bool GoToDestinationInputHandler::Click(int32_t x, int32_t y) {
  const SLPointI at{x, y};
  unsigned page = BL::kNoValue;
  view_->GetPageAtPoint(&at, &page);
  if (page == BL::kNoValue) return false;
  SLPointF point{0.0f, 0.0f};
  view_->MapPointToPage(page, &at, &point);
  float zoom = 0.0f;
  view_->GetZoom(&zoom);
  BLZoomType zoomType = kBLZoomCustom;
  view_->GetZoomType(&zoomType);
  // Held for the call: the callback may close the view, which terminates
  // the tool, lets go of the target and may release the tool itself.
  const SODetails::BasicServiceObjectPtr<BLInputHandler> self(this);
  const auto target = target_;
  const auto callback = callback_;
  try {
    callback(target.get(), page, &point, zoom, zoomType);
  } catch (const ServiceObjectException& e) {
    // A cancelled or failed open still ends the picking.
    if (e.GetCode() != SOResult::kOpenFailed) throw;
  }
  finished_ = true;
  return true;
}
