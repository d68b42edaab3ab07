// The note tool: a left-button release on a page places one sticky note
// there, and the tool is done.
#pragma once

#include <ctime>

#include "BaseReviewInputHandler.h"
#include "ZUVI/PDTypes.h"
#include "bl/BLInputService.h"

namespace review {

// The note's date for a moment: local time with its offset from UTC in
// whole hours; where the local offset is not whole hours, the moment in UTC
// with offset 0, so the date written still names the right instant.
SLDateTime NoteDate(std::time_t now);

}  // namespace review

class BLAddTextAnnotationInputHandlerImpl : public SOImpl::CppBLInputHandlerBase<BLAddTextAnnotationInputHandlerImpl>,
                                            public BaseReviewInputHandler {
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
  bool PlaceNote(const review::Ptr<BLDocumentView>& view, uint32_t page, const SLPointI& at);
};
