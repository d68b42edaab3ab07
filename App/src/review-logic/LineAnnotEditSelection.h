// What the view paints over the page for a selected line: the frame of its
// rectangle and a round handle at each end, or while it moves the segment
// where it would go; and the factory that puts a line under editing.
#pragma once

#include "LineAnnotEditObject.h"
#include "bl/AnnotEditSelectFactory.h"
#include "bl/BaseAnnotEditSelection.h"

class LineAnnotEditSelection
    : public BL::BaseAnnotEditSelection<LineAnnotEditSelection, review::LineAnnotEditObjectPtr> {
 public:
  static const char* TypeName() { return "AnnotEdit"; }
  int32_t Draw(GRenderTarget* target, unsigned page);
};

class LineAnnotEditSelectFactory : public SOImpl::CppBLAnnotEditSelectFactoryBase<LineAnnotEditSelectFactory> {
 public:
  int32_t Select(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, bool highlight, BLInputHandler** tool);
  int32_t CopyAnnot(BLDocumentView*, unsigned, _PDAnnotRec*, BLAnnotClipboardData**) {
    return SOResult::kNotPresent;
  }
  int32_t PasteAnnot(BLDocumentView*, unsigned, BLAnnotClipboardData*, _PDAnnotRec**) {
    return SOResult::kNotPresent;
  }
};

SODetails::BasicServiceObjectPtr<BLAnnotEditSelectFactory> CreateLineAnnotEditSelectFactory();
