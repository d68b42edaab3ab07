// "ImageCrop": replaces one image element of a page by a cropped copy at
// the same place in the page's element tree; undo puts the original back.
#pragma once

#include "InsertCommon.h"
#include "bl/BasicCommandImpl.h"

struct ImageCropParams {
  insert::Ptr<BLDocument> document;
  uint32_t pageIndex;
  // Pixels of the image: columns from its left edge, rows from its top.
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  insert::ElementRef element;
};

namespace insert {

// The cropped element of one do; handed over once.
class ImageCropResultHolder : public SOImpl::CppResultHolderBase<ImageCropResultHolder> {
 public:
  explicit ImageCropResultHolder(ElementRef element) : element_(std::move(element)) {}
  // `out` points to an ElementRef.
  int32_t GetResult(void* out);

 private:
  ElementRef element_;
};

class ImageCropCommand : public BLBasicCommandImpl<ImageCropCommand> {
 public:
  explicit ImageCropCommand(const CommandParams* params);
  int Do(TaskController* controller);
  int Undo(TaskController* controller);

 private:
  ContentRef Target(const ContentRef& top) const { return parent_ ? parent_ : top; }

  Ptr<BLDocument> document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
  bool wasModified_ = false;
  ElementRef source_;
  SLRectI crop_{};
  ContentRef parent_;
  // Where the source element sits in its sequence; -1 when it was not found.
  int32_t index_ = -1;
};

}  // namespace insert
