// The stacking commands: one page element taken out of whatever sequence
// holds it and put into the page's top-level sequence, last (drawn over
// everything) or just above the page background (drawn under everything
// else). Undo puts it back into the container and at the index it came
// from.
#pragma once

#include "InsertCommon.h"
#include "bl/BasicCommandImpl.h"

namespace Background {

// Index of the last top-level element that is the page background (a
// group tagged Artifact of Type Pagination and Subtype Background); 0 for a
// page without one.
int32_t GetBackgroundIndex(BLDocument* document, uint32_t pageIndex);

// The same search, answering -1 when the page has no background, so that a
// caller can tell a background at 0 from none.
int32_t FindBackground(const insert::ContentRef& content);

}  // namespace Background

namespace insert {

// Where "ToBackElement" puts an element on the page as it is now: right
// above the background, or first without one.
int32_t BackPosition(const ContentRef& content);

template <class X>
class ElementPositionCommandBase : public BLBasicCommandImpl<X> {
 public:
  ElementPositionCommandBase(const CommandParams* params, const char* name);
  int Do(TaskController*);
  int Undo(TaskController*);

 private:
  void Report();

  bool wasModified_ = false;
  uint32_t pageIndex_ = kNoPage;
  ElementRef element_;
  BLDocument* document_ = nullptr;
  int32_t targetIndex_ = 0;
  int32_t sourceIndex_ = 0;
  ElementRef parent_;
};

class ToFrontElementCommandImpl : public ElementPositionCommandBase<ToFrontElementCommandImpl> {
 public:
  explicit ToFrontElementCommandImpl(const CommandParams* params)
      : ElementPositionCommandBase(params, "ToFrontElementCommandImpl") {}
  // The index in the top-level sequence, after the element left it.
  static int32_t TargetIndex(const ContentRef& top);
};

class ToBackElementCommandImpl : public ElementPositionCommandBase<ToBackElementCommandImpl> {
 public:
  explicit ToBackElementCommandImpl(const CommandParams* params)
      : ElementPositionCommandBase(params, "ToBackElementCommandImpl") {}
  static int32_t TargetIndex(const ContentRef& top) { return BackPosition(top); }
};

}  // namespace insert
