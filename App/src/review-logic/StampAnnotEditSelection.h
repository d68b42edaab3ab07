// What the view paints over the page for a selected stamp: its frame and
// eight handles, or while it moves, resizes or turns the old frame dashed
// and the new one solid with the snapping guides; and the factory that puts
// a stamp under editing.
#pragma once

#include "StampAnnotEditObject.h"
#include "bl/AnnotEditSelectFactory.h"
#include "bl/BaseAnnotEditSelection.h"

class StampAnnotEditSelection
    : public BL::BaseAnnotEditSelection<StampAnnotEditSelection, review::StampAnnotEditObjectPtr> {
 public:
  static const char* TypeName() { return "AnnotEdit"; }
  int32_t Draw(GRenderTarget* target, unsigned page);

 private:
  bool announced_ = false;
};

// Copy, Paste and Cut reach the tool while a stamp is selected.
inline constexpr unsigned kStampEditOperations = 7;

class StampAnnotEditSelectFactory : public SOImpl::CppBLAnnotEditSelectFactoryBase<StampAnnotEditSelectFactory> {
 public:
  int32_t Select(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, bool highlight, BLInputHandler** tool);
  int32_t CopyAnnot(BLDocumentView*, unsigned, _PDAnnotRec*, BLAnnotClipboardData**) {
    return SOResult::kNotPresent;
  }
  int32_t PasteAnnot(BLDocumentView*, unsigned, BLAnnotClipboardData*, _PDAnnotRec**) {
    return SOResult::kNotPresent;
  }
};

SODetails::BasicServiceObjectPtr<BLAnnotEditSelectFactory> CreateStampAnnotEditSelectFactory();
