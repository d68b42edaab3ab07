// A one-shot tool: the user's click on a page is handed, with the view's
// zoom, to the callback of the init data, and the tool is finished.
#pragma once

#include <cstdint>

#include "bl/BLInputService.h"
#include "bl/detail/GoToDestination.h"

class GoToDestinationInputHandler : public SOImpl::CppBLInputHandlerBase<GoToDestinationInputHandler> {
 public:
  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate();
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kNotPresent; }

 private:
  bool Click(int32_t x, int32_t y);

  bool finished_ = false;
  BLDocumentView* view_ = nullptr;  // not counted: the view owns the tool
  SODetails::BasicServiceObjectPtr<ServiceObject> target_;
  decltype(GoToDestinationSink::callback) callback_ = nullptr;
};
