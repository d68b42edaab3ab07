// What the view paints over the page for a form widget selected in form
// design: its frame with the resize handles, or while it moves or is
// resized its unmoved frame dashed, the working frame and the snap guides;
// and the factory through which the annotation edit service puts widgets
// under editing, copies them and pastes them.
#pragma once

#include "AnnotEditSelection.h"
#include "WidgetEditObject.h"
#include "bl/AnnotEditSelectFactory.h"

// A selected widget is painted as any annotation under editing is.
using WidgetEditSelection = AnnotEditSelection;
inline constexpr unsigned kWidgetEditOperations = kAnnotEditOperations;

class WidgetEditSelectFactory : public SOImpl::CppBLAnnotEditSelectFactoryBase<WidgetEditSelectFactory> {
 public:
  int32_t Select(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, bool highlight, BLInputHandler** tool);
  int32_t CopyAnnot(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, BLAnnotClipboardData** out);
  int32_t PasteAnnot(BLDocumentView* view, unsigned page, BLAnnotClipboardData* data, _PDAnnotRec** out);
};

SODetails::BasicServiceObjectPtr<BLAnnotEditSelectFactory> CreateWidgetEditSelectFactory();

// A result of CopyAnnot: the widget cannot be written (a signature).
inline constexpr int32_t kWidgetNotCopied = 19;
