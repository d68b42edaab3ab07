// The undoable commands that place, remove and move one content element (or
// text block) of a page. Each holds the page and its modified flag from
// before the first run, so that undo gives both back.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "bl/BasicCommandImpl.h"
#include "bl/PageModified.h"
#include "bl/PageElementCommands.h"
#include "service-common/so_result.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using ElementRef = PageElementRef;
using ContentRef = ZUVI::_Detail::WrapperBase<_PDEContentRec*, ZUVI::_Detail::PDEContentTraits>;
using ClipRef = ZUVI::_Detail::WrapperBase<_PDEClipRec*, ZUVI::_Detail::PDEClipTraits>;
using TextBlockRef = ZUVI::_Detail::WrapperBase<_PDETextBlockRec*, ZUVI::_Detail::PDETextBlockTraits>;

constexpr const char kSourceFile[] = __FILE__;
constexpr const wchar_t kBadParam[] = L"Bad param";
constexpr const wchar_t kRefused[] = L"The document does not allow changes to its pages";
constexpr const wchar_t kNotOnPage[] = L"The element is not on the page";
constexpr const wchar_t kSingular[] = L"The matrix cannot be inverted";
constexpr unsigned long kOneRect = 1;
constexpr unsigned long kTwoRects = 2;
// Page content, in the document's permission table; every change of it is
// asked as a change.
constexpr BLPermReqObj kPermissionContent = 3;
constexpr BLPermReqOp kPermissionChange = 5;
// How the model marks a container among the content's elements.
constexpr PDEElementType kContainerType = PDEElementType(1);

[[noreturn]] void Fail(int32_t code, const wchar_t* message, const char* function, uint32_t line) {
  throw ServiceObjectException(code, message, function, kSourceFile, line);
}

template <class R>
const R& RecordOf(const CommandParams* params, const char* constructor) {
  if (!params || !params->params) Fail(SOResult::kInvalidArgument, kBadParam, constructor, __LINE__);
  return *static_cast<const R*>(params->params);
}

// A document that forbids changes to its content (or is signed) gets no
// command at all, so nothing reaches the undo stack either.
Ptr<BLDocument> DocumentOf(BLDocument* document, const void* object, const char* constructor) {
  if (!document || !object) Fail(SOResult::kInvalidArgument, kBadParam, constructor, __LINE__);
  Ptr<BLDocument> held(document);
  bool permitted = false;
  held->RequestPermissions(kPermissionContent, kPermissionChange, &permitted);
  if (!permitted) Fail(SOResult::kFailed, kRefused, constructor, __LINE__);
  return held;
}

// The document refuses a page it does not have: its proxy raises the code.
ZUVI::Page PageOf(const Ptr<BLDocument>& document, uint32_t index) {
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

bool ReadModified(const ZUVI::Page& page) {
  uint8_t flag = 0;
  return ZUVI_DOC(PDPageIsModified)(page.get(), &flag) == PDResultOK && flag != 0;
}

void SetModified(const ZUVI::Page& page, bool modified) { ZUVI_DOC(PDPageSetModified)(page.get(), modified ? 1 : 0); }

SLRectF BoxOf(_PDEElementRec* element) {
  SLRectF box{0.0f, 0.0f, 0.0f, 0.0f};
  ZUVI_READ(PDEElementGetBBox)(element, &box);
  return box;
}

SL::Matrix MatrixOf(_PDEElementRec* element) {
  SLMatrix m{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  if (ZUVI_READ(PDEElementGetMatrix)(element, &m) != PDResultOK) return SL::Matrix();
  return SL::Matrix(m);
}

int32_t CountOf(_PDEContentRec* content) {
  int32_t n = 0;
  if (ZUVI_READ(PDEContentGetNumElements)(content, &n) != PDResultOK || n < 0) return 0;
  return n;
}

// The content that immediately holds `element`, searched depth first in
// element order (a container is compared before its contents are), and the
// element's index there; empty when the element is nowhere. The search keeps
// its own stack: content from a file may nest containers without end.
ContentRef FindImmediateParent(const ContentRef& top, _PDEElementRec* element, uint32_t* index) {
  struct Level {
    ContentRef content;
    int32_t count;
    int32_t next;
  };
  std::vector<Level> stack;
  stack.push_back({top, CountOf(top.get()), 0});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next >= level.count) {
      stack.pop_back();
      continue;
    }
    const int32_t i = level.next++;
    _PDEElementRec* raw = nullptr;
    if (ZUVI_READ(PDEContentGetElement)(level.content.get(), i, &raw) != PDResultOK || !raw) continue;
    const ElementRef at(raw, true);
    if (ZUVI_READ(PDEElementEqual)(raw, element)) {
      *index = static_cast<uint32_t>(i);
      return level.content;
    }
    PDEElementType type = PDEElementOther;
    if (ZUVI_READ(PDEElementGetType)(raw, &type) != PDResultOK || type != kContainerType) continue;
    _PDEContentRec* inside = nullptr;
    if (ZUVI_READ(PDEContainerGetContent)(raw, &inside) != PDResultOK || !inside) continue;
    ContentRef held(inside, true);
    const int32_t count = CountOf(held.get());
    stack.push_back({std::move(held), count, 0});
  }
  return ContentRef();
}

bool Finite(const SL::Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.h) &&
         std::isfinite(m.v);
}

// What every page-element command holds: the document, the page and its
// flag from before the first run.
template <class X>
class PageCommandBase : public BLBasicCommandImpl<X> {
 protected:
  PageCommandBase(const CommandParams* params, BLDocument* document, uint32_t pageIndex, const void* object,
                  const char* constructor)
      : BLBasicCommandImpl<X>(params), document_(DocumentOf(document, object, constructor)), pageIndex_(pageIndex),
        page_(PageOf(document_, pageIndex)), wasModified_(ReadModified(page_)) {}

  void Notify(const SLRectF* boxes, unsigned long count) {
    document_->NotifyPageContentChanged(pageIndex_, boxes, count);
  }

  Ptr<BLDocument> document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
  bool wasModified_;
};

// Appends a finished element to the page's top-level elements, drawn above
// everything already there; undo takes it away by its place.
class InsertPageElementCommandImpl : public PageCommandBase<InsertPageElementCommandImpl> {
 public:
  explicit InsertPageElementCommandImpl(const CommandParams* params)
      : PageCommandBase(params, Record(params).document, Record(params).pageIndex, Record(params).element,
                        "InsertPageElementCommandImpl"),
        element_(Record(params).element, false) {
    const ZUVI::ContentWrapper content = page_.GetReadContent();
    index_ = CountOf(content.get());
  }

  int Do(TaskController*) {
    {
      const ZUVI::ContentWrapper content = page_.GetContent();
      ZUVI_WRITE(PDEContentInsertElement)(content.get(), index_, element_.get());
      const SLRectF box = BoxOf(element_.get());
      Notify(&box, kOneRect);
    }
    SetModified(page_, true);
    return SOResult::kOk;
  }

  int Undo(TaskController*) {
    {
      const ZUVI::ContentWrapper content = page_.GetContent();
      const SLRectF box = BoxOf(element_.get());
      ZUVI_WRITE(PDEContentRemoveElement)(content.get(), index_);
      Notify(&box, kOneRect);
    }
    bl::RestoreModifiedAfterUndo(page_, wasModified_);
    return SOResult::kOk;
  }

 private:
  static const InsertPageElementParams& Record(const CommandParams* params) {
    return RecordOf<InsertPageElementParams>(params, "InsertPageElementCommandImpl");
  }

  ElementRef element_;
  int32_t index_ = 0;
};

// Appends a text block to the page's text blocks; the text model tells the
// views itself, so no content notice goes out.
class InsertTextBlockCommandImpl : public PageCommandBase<InsertTextBlockCommandImpl> {
 public:
  explicit InsertTextBlockCommandImpl(const CommandParams* params)
      : PageCommandBase(params, Record(params).document, Record(params).pageIndex, Record(params).textBlock,
                        "InsertTextBlockCommandImpl"),
        block_(Record(params).textBlock, false) {
    int32_t n = 0;
    if (ZUVI_READ(PDPageGetNumTextBlocks)(page_.get(), &n) == PDResultOK && n > 0) index_ = n;
  }

  int Do(TaskController*) {
    ZUVI_WRITE(PDPageInsertTextBlock)(page_.get(), index_, block_.get());
    SetModified(page_, true);
    return SOResult::kOk;
  }

  int Undo(TaskController*) {
    ZUVI_WRITE(PDPageRemoveTextBlock)(page_.get(), index_);
    bl::RestoreModifiedAfterUndo(page_, wasModified_);
    return SOResult::kOk;
  }

 private:
  static const InsertTextBlockParams& Record(const CommandParams* params) {
    return RecordOf<InsertTextBlockParams>(params, "InsertTextBlockCommandImpl");
  }

  TextBlockRef block_;
  int32_t index_ = 0;
};

// Takes an element out of whatever content holds it, at any depth, and
// remembers the place so that undo puts it back there.
class DeleteElementCommand : public PageCommandBase<DeleteElementCommand> {
 public:
  explicit DeleteElementCommand(const CommandParams* params)
      : PageCommandBase(params, Record(params).document.get(), Record(params).pageIndex,
                        Record(params).element.get(), "DeleteElementCommand"),
        element_(Record(params).element) {
    const ZUVI::ContentWrapper top = page_.GetReadContent();
    uint32_t index = 0;
    ContentRef parent = FindImmediateParent(top, element_.get(), &index);
    if (!parent) return;
    index_ = static_cast<int32_t>(index);
    found_ = true;
    // Held only when it is a container's: the page's own content is opened
    // for writing at each run.
    if (parent.get() != top.get()) parent_ = std::move(parent);
  }

  int Do(TaskController*) {
    {
      const ZUVI::ContentWrapper content = page_.GetContent();
      const SLRectF box = BoxOf(element_.get());
      if (found_) ZUVI_WRITE(PDEContentRemoveElement)(Target(content), index_);
      Notify(&box, kOneRect);
    }
    SetModified(page_, true);
    return SOResult::kOk;
  }

  int Undo(TaskController*) {
    {
      const ZUVI::ContentWrapper content = page_.GetContent();
      if (found_) ZUVI_WRITE(PDEContentInsertElement)(Target(content), index_, element_.get());
      const SLRectF box = BoxOf(element_.get());
      Notify(&box, kOneRect);
    }
    bl::RestoreModifiedAfterUndo(page_, wasModified_);
    return SOResult::kOk;
  }

 private:
  static const DeleteElementParams& Record(const CommandParams* params) {
    return RecordOf<DeleteElementParams>(params, "DeleteElementCommand");
  }
  _PDEContentRec* Target(const ZUVI::ContentWrapper& page) const { return parent_ ? parent_.get() : page.get(); }

  ElementRef element_;
  ContentRef parent_;
  int32_t index_ = 0;
  bool found_ = false;
};

// Gives an element a new matrix and moves its clip along, so that the clip
// keeps its place on the element. Every run swaps the matrix and clip the
// element has with the ones the command holds.
class ChangeElementMatrixCommand : public PageCommandBase<ChangeElementMatrixCommand> {
 public:
  explicit ChangeElementMatrixCommand(const CommandParams* params)
      : PageCommandBase(params, Record(params).document.get(), Record(params).pageIndex,
                        Record(params).element.get(), "ChangeElementMatrixCommand"),
        element_(Record(params).element), matrix_(Record(params).matrix) {
    // A singular matrix would leave the element (and every later move of
    // it) without an inverse: such a matrix is never written.
    if (!Finite(matrix_) || !matrix_.Invert(nullptr))
      Fail(SOResult::kInvalidArgument, kSingular, "ChangeElementMatrixCommand", __LINE__);
    {
      const ZUVI::ContentWrapper top = page_.GetReadContent();
      uint32_t index = 0;
      if (!FindImmediateParent(top, element_.get(), &index))
        Fail(SOResult::kNotFound, kNotOnPage, "ChangeElementMatrixCommand", __LINE__);
    }
    CreateNewClip();
  }

  int Do(TaskController*) {
    DoTransform();
    SetModified(page_, true);
    return SOResult::kOk;
  }

  int Undo(TaskController*) {
    DoTransform();
    bl::RestoreModifiedAfterUndo(page_, wasModified_);
    return SOResult::kOk;
  }

 private:
  static const ChangeElementMatrixParams& Record(const CommandParams* params) {
    return RecordOf<ChangeElementMatrixParams>(params, "ChangeElementMatrixCommand");
  }

  // Each clip path c of an element with matrix m ends as c × m⁻¹ × new. An
  // element the model cannot copy (text used as a clip) goes in unmoved, so
  // that the paths after it keep their places.
  void CreateNewClip() {
    _PDEElementRec* element = element_.get();
    const SL::Matrix old = MatrixOf(element);
    _PDEClipRec* raw = nullptr;
    if (ZUVI_READ(PDEElementGetClip)(element, &raw) != PDResultOK || !raw) return;
    const ClipRef current(raw, true);
    clip_ = ClipRef(ZUVI_WRITE(PDECreateClip)(), true);
    if (!clip_) return;
    SL::Matrix inverse;
    if (!old.Invert(&inverse)) inverse = SL::Matrix();
    const SL::Matrix k = inverse * matrix_;
    int32_t n = 0;
    if (ZUVI_READ(PDEClipGetNumElements)(current.get(), &n) != PDResultOK) n = 0;
    for (int32_t i = 0; i < n; ++i) {
      _PDEElementRec* member = nullptr;
      if (ZUVI_READ(PDEClipGetElement)(current.get(), i, &member) != PDResultOK || !member) continue;
      const ElementRef held(member, true);
      _PDEElementRec* copied = nullptr;
      if (ZUVI_WRITE(PDEElementCopy)(member, &copied) != PDResultOK || !copied) {
        ZUVI_WRITE(PDEClipInsertElement)(clip_.get(), EndOf(clip_), member);
        continue;
      }
      const ElementRef copy(copied, true);
      const SL::Matrix moved = MatrixOf(copied) * k;
      ZUVI_WRITE(PDEElementSetMatrix)(copied, &moved);
      ZUVI_WRITE(PDEClipInsertElement)(clip_.get(), EndOf(clip_), copied);
    }
  }

  static int32_t EndOf(const ClipRef& clip) {
    int32_t n = 0;
    ZUVI_READ(PDEClipGetNumElements)(clip.get(), &n);
    return n;
  }

  // Render threads read the page's elements: the swap happens while the
  // content is held open for writing.
  void DoTransform() {
    _PDEElementRec* element = element_.get();
    SLRectF boxes[kTwoRects];
    {
      const ZUVI::ContentWrapper content = page_.GetContent();
      boxes[0] = BoxOf(element);
      const SL::Matrix old = MatrixOf(element);
      ZUVI_WRITE(PDEElementSetMatrix)(element, &matrix_);
      _PDEClipRec* raw = nullptr;
      if (ZUVI_READ(PDEElementGetClip)(element, &raw) != PDResultOK) raw = nullptr;
      ClipRef oldClip(raw, true);
      ZUVI_WRITE(PDEElementSetClip)(element, clip_.get());
      matrix_ = old;
      clip_ = std::move(oldClip);
      boxes[1] = BoxOf(element);
    }
    Notify(boxes, kTwoRects);
  }

  ElementRef element_;
  SL::Matrix matrix_;
  ClipRef clip_;
};

}  // namespace

ORLO_AUTOREG_COMMAND(InsertPageElementCommandImpl, "InsertPageElement")
ORLO_AUTOREG_COMMAND(InsertTextBlockCommandImpl, "InsertTextBlock")
ORLO_AUTOREG_COMMAND(DeleteElementCommand, "DeleteElement")
ORLO_AUTOREG_COMMAND(ChangeElementMatrixCommand, "ChangeElementMatrix")
