// The undoable commands that change the clip of one page element, one clip
// element at a time. Each builds the whole new clip as a copy when it is
// made; do and undo swap the element's clip with the kept one.
#pragma once

#include "InsertCommon.h"
#include "bl/BasicCommandImpl.h"

struct ChangeClipElementMatrixParams {
  insert::Ptr<BLDocument> document;
  uint32_t pageIndex;
  insert::ElementRef element;
  uint32_t clipIndex;
  SL::Matrix matrix;
};

struct DeleteClipElementParams {
  insert::Ptr<BLDocument> document;
  uint32_t pageIndex;
  insert::ElementRef element;
  uint32_t clipIndex;
};

struct InsertClipElementParams {
  insert::Ptr<BLDocument> document;
  uint32_t pageIndex;
  insert::ElementRef element;
  uint32_t clipIndex;
  insert::ElementRef clipElement;
};

namespace insert {

// What the three commands share: the element, its page and the clip to
// swap in.
template <class X>
class ClipCommandBase : public BLBasicCommandImpl<X> {
 public:
  using BLBasicCommandImpl<X>::BLBasicCommandImpl;

  int Do(TaskController*) {
    static_cast<X*>(this)->Apply();
    ZUVI_DOC(PDPageSetModified)(page_.get(), 1);
    return 0;
  }
  int Undo(TaskController*) {
    static_cast<X*>(this)->Apply();
    bl::RestoreModifiedAfterUndo(page_, wasModified_);
    return 0;
  }

 protected:
  void Keep(const Ptr<BLDocument>& document, uint32_t pageIndex, const ElementRef& element, uint32_t clipIndex);
  // Swaps the element's clip with the kept one under the page's write lock
  // and reports the box after the change, with the box before when given.
  void Swap(bool reportBefore);
  ClipRef CurrentClip() const;

  Ptr<BLDocument> document_;
  uint32_t pageIndex_ = kNoPage;
  ZUVI::Page page_;
  bool wasModified_ = false;
  ElementRef element_;
  uint32_t clipIndex_ = 0;
  ClipRef kept_;
};

class InsertClipElementCommand : public ClipCommandBase<InsertClipElementCommand> {
 public:
  explicit InsertClipElementCommand(const CommandParams* params);
  void Apply() { Swap(false); }

 private:
  ElementRef clipElement_;
};

class DeleteClipElementCommand : public ClipCommandBase<DeleteClipElementCommand> {
 public:
  explicit DeleteClipElementCommand(const CommandParams* params);
  void Apply() { Swap(false); }
};

class ChangeClipElementMatrixCommand : public ClipCommandBase<ChangeClipElementMatrixCommand> {
 public:
  // Refuses (0x2000A) a clip element that cannot be copied, so that the
  // clip is never left without it.
  explicit ChangeClipElementMatrixCommand(const CommandParams* params);
  void Apply() { Swap(true); }

 private:
  SL::Matrix matrix_;
};

}  // namespace insert
