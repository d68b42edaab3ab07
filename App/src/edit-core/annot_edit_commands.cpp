// The undoable annotation commands: insert, delete, set-rect and reply. Each
// works on the page through the document table, marks the page modified and
// tells the views what changed.
#include <cstdint>
#include <vector>

#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "bl/AnnotCommands.h"
#include "bl/BasicCommandImpl.h"
#include "bl/CommandPage.h"
#include "bl/PageModified.h"
#include "service-common/so_result.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using AnnotHolder = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

constexpr const char kSourceFile[] = __FILE__;
constexpr const wchar_t kBadParam[] = L"Bad param";
constexpr uint32_t kNoCount = 0xFFFFFFFF;
constexpr unsigned long kOneRect = 1;
constexpr unsigned long kTwoRects = 2;
// The reply count changed between the two questions, or came back odd.
constexpr int32_t kRepliesChanged = PDResultMissingObject;

[[noreturn]] void Fail(int32_t code, const wchar_t* message, const char* function, uint32_t line) {
  throw ServiceObjectException(code, message, function, kSourceFile, line);
}

// Casts the untyped parameters to the record the command expects. Nothing checks the type, so the
// caller must fill the record that belongs to the command name. The reference points into the
// caller's record, which is why the constructors copy what later runs need.
template <class R>
const R& RecordOf(const CommandParams* params, const char* constructor) {
  if (!params || !params->params) Fail(SOResult::kInvalidArgument, kBadParam, constructor, __LINE__);
  return *static_cast<const R*>(params->params);
}

// Runs while the first member is initialised, so a null document or annotation raises before the
// document is asked for a page.
Ptr<BLDocument> DocumentOf(BLDocument* document, const void* annot, const char* constructor) {
  if (!document || !annot) Fail(SOResult::kInvalidArgument, kBadParam, constructor, __LINE__);
  return Ptr<BLDocument>(document);
}

// The document refuses a page it does not have: its proxy raises the code.
ZUVI::Page PageOf(const Ptr<BLDocument>& document, uint32_t index) {
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  // In these commands the second wrapper argument is true for a handle a getter has just returned
  // and false for one that came in with the parameters.
  return ZUVI::Page(raw, true);
}

// A failed read gives false as well as the error code, and the caller decides whether the failure
// matters.
int32_t ReadModified(const ZUVI::Page& page, bool* modified) {
  uint8_t flag = 0;
  const int32_t r = ZUVI_DOC(PDPageIsModified)(page.get(), &flag);
  *modified = r == PDResultOK && flag != 0;
  return r;
}

int32_t SetModified(const ZUVI::Page& page, bool modified) {
  return ZUVI_DOC(PDPageSetModified)(page.get(), modified ? 1 : 0);
}

// Walks the page's list from the front and takes the first match. Without a match the index is 0
// and the result still PDResultOK, the same answer as for a match in first place.
int32_t FindAnnotIndex(const ZUVI::Page& page, _PDAnnotRec* annot, uint32_t* index) {
  int32_t n = 0;
  if (const int32_t r = ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &n); r != PDResultOK) return r;
  for (int32_t i = 0; i < n; ++i) {
    _PDAnnotRec* raw = nullptr;
    const int32_t r = ZUVI_DOC(PDPageGetAnnot)(page.get(), i, &raw);
    // Wrapped before the result is tested, so that the early returns and the next turn of the loop
    // all pass through the wrapper's destructor.
    const AnnotHolder held(raw, true);
    if (r != PDResultOK) return r;
    // The model compares the two, since the handle fetched here need not be the same pointer as
    // the command's.
    if (ZUVI_DOC(PDAnnotEqual)(raw, annot)) {
      *index = static_cast<uint32_t>(i);
      return PDResultOK;
    }
  }
  *index = 0;
  return PDResultOK;
}

// What every annotation command holds: the document, the page and its flag
// from before the first run, and the annotation.
template <class X>
class AnnotCommandBase : public BLBasicCommandImpl<X> {
 protected:
  // The flag is read here, before the first run sets it, because undo restores this value. With
  // flagMustRead a failed read raises; without it the page counts as unmodified. The page is
  // fetched in the body, after document_ has been checked and stored.
  AnnotCommandBase(const CommandParams* params, BLDocument* document, uint32_t pageIndex, _PDAnnotRec* annot,
                   const char* constructor, bool flagMustRead)
      : BLBasicCommandImpl<X>(params), document_(DocumentOf(document, annot, constructor)), pageIndex_(pageIndex),
        annot_(annot, false) {
    page_ = PageOf(document_, pageIndex_);
    const int32_t r = ReadModified(page_, &pageWasModified_);
    if (r != PDResultOK && flagMustRead) Fail(r, L"", constructor, __LINE__);
  }

  // Every run starts here: false when the page left the document, and the
  // run then changes nothing.
  bool Located() { return bl::FindCommandPage(page_, &pageIndex_); }

  // Undo of an addition: the annotation leaves the page, which gets back
  // its flag from before the first run.
  int32_t TakeOff() {
    // The rectangle is fetched before the removal: the report needs it, and a failure here leaves
    // the page as it was.
    SLRectF rect{};
    if (const int32_t r = ZUVI_DOC(PDAnnotGetRect)(annot_.get(), &rect); r != PDResultOK) return r;
    if (const int32_t r = ZUVI_DOC(PDPageRemoveAnnot)(page_.get(), annot_.get()); r != PDResultOK) return r;
    Report(annot_.get(), rect, kAnnotOperationRemoved);
    // Comes last, so the flag goes back only once the annotation is really off the page.
    bl::RestoreModifiedAfterUndo(page_, pageWasModified_);
    return PDResultOK;
  }

  // Sends pageIndex_ as it stands, so Located must have run first in the same run: it is what
  // brings the index up to date when pages have moved.
  void Report(_PDAnnotRec* annot, const SLRectF& rect, PDAnnotOperation operation) {
    document_->NotifyAnnotChanged(operation, pageIndex_, annot);
    document_->NotifyPageContentChanged(pageIndex_, &rect, kOneRect);
  }

  Ptr<BLDocument> document_;
  uint32_t pageIndex_ = 0;
  ZUVI::Page page_;
  bool pageWasModified_ = false;
  AnnotHolder annot_;
};

// Adds the annotation at the end of the page's list; undo takes it off.
class AnnotInsertCommand : public AnnotCommandBase<AnnotInsertCommand> {
 public:
  // Each field is fetched through Record, so a missing record raises before anything is read from
  // it, in whatever order the arguments are evaluated.
  explicit AnnotInsertCommand(const CommandParams* params)
      : AnnotCommandBase(params, Record(params).document, Record(params).pageIndex, Record(params).annot,
                         "AnnotInsertCommand", true) {}

  int Do(TaskController*) {
    if (!this->Located()) return bl::kCommandPageGone;
    int32_t n = 0;
    if (const int32_t r = ZUVI_DOC(PDPageGetNumAnnots)(page_.get(), &n); r != PDResultOK) return r;
    // The count before the addition is the position behind the last entry: on a page with 3
    // annotations the new one gets index 3.
    if (const int32_t r = ZUVI_DOC(PDPageAddAnnot)(page_.get(), n, annot_.get()); r != PDResultOK) return r;
    SLRectF rect{};
    if (const int32_t r = ZUVI_DOC(PDAnnotGetRect)(annot_.get(), &rect); r != PDResultOK) return r;
    Report(annot_.get(), rect, kAnnotOperationAdded);
    return SetModified(page_, true);
  }

  int Undo(TaskController*) {
    if (!this->Located()) return bl::kCommandPageGone;
    return TakeOff();
  }

 private:
  static const AnnotCommandParams& Record(const CommandParams* params) {
    return RecordOf<AnnotCommandParams>(params, "AnnotInsertCommand");
  }
};

// Takes the annotation off its page, remembering where it stood and which
// markups answered it, so that undo puts both back.
class AnnotDeleteCommand : public AnnotCommandBase<AnnotDeleteCommand> {
 public:
  // Finds the annotation's place at construction, while it is still on the page; undo puts it back
  // at that index.
  explicit AnnotDeleteCommand(const CommandParams* params)
      : AnnotCommandBase(params, Record(params).document, Record(params).pageIndex, Record(params).annot,
                         "AnnotDeleteCommand", true) {
    int32_t r = PDResultOK;
    {
      // The inner block ends the read access to the content before the result is judged and may
      // raise.
      const ZUVI::ContentWrapper reading = page_.GetReadContent();
      r = FindAnnotIndex(page_, annot_.get(), &annotIndex_);
    }
    if (r != PDResultOK) Fail(r, L"", "AnnotDeleteCommand", __LINE__);
  }

  int Do(TaskController*) {
    if (!this->Located()) return bl::kCommandPageGone;
    // The replies must be asked for while the annotation is still on the page. They are asked for
    // at each run, so a redo works with the replies of that moment, and a failure stops the run
    // before anything is removed.
    if (const int32_t r = RememberReplies(); r != PDResultOK) return r;
    SLRectF rect{};
    if (const int32_t r = ZUVI_DOC(PDAnnotGetRect)(annot_.get(), &rect); r != PDResultOK) return r;
    if (const int32_t r = ZUVI_DOC(PDPageRemoveAnnot)(page_.get(), annot_.get()); r != PDResultOK) return r;
    Report(annot_.get(), rect, kAnnotOperationRemoved);
    return SetModified(page_, true);
  }

  int Undo(TaskController*) {
    if (!this->Located()) return bl::kCommandPageGone;
    // The annotation goes back before its replies are restored, because their indexes were taken
    // with it in the list. With the annotation at 2 and a reply at 4, the reply stands at 3 in
    // between and is at 4 again only after this call.
    if (const int32_t r = ZUVI_DOC(PDPageAddAnnot)(page_.get(), static_cast<int32_t>(annotIndex_), annot_.get());
        r != PDResultOK)
      return r;
    if (!replies_.empty()) {
      const int32_t r = ZUVI_DOC(PDPageRefreshMarkupAnnotInReplyTo)(page_.get(), annot_.get(), replies_.data(),
                                                                    static_cast<uint32_t>(replies_.size()));
      if (r != PDResultOK) return r;
    }
    // Reads the place back from the page, so annotIndex_ holds the position the annotation really
    // got.
    if (const int32_t r = FindAnnotIndex(page_, annot_.get(), &annotIndex_); r != PDResultOK) return r;
    // Not sent through Report: the views hear of the annotation even when its rectangle cannot be
    // read afterwards.
    document_->NotifyAnnotChanged(kAnnotOperationAdded, pageIndex_, annot_.get());
    SLRectF rect{};
    if (const int32_t r = ZUVI_DOC(PDAnnotGetRect)(annot_.get(), &rect); r != PDResultOK) return r;
    document_->NotifyPageContentChanged(pageIndex_, &rect, kOneRect);
    bl::RestoreModifiedAfterUndo(page_, pageWasModified_);
    return PDResultOK;
  }

 private:
  static const AnnotCommandParams& Record(const CommandParams* params) {
    return RecordOf<AnnotCommandParams>(params, "AnnotDeleteCommand");
  }

  // An annotation that is no markup (a link, a widget) has no replies: the
  // model's refusal then means nothing to remember.
  int32_t RememberReplies() {
    // The early returns below must not leave the list of a former run behind, or undo would apply
    // it.
    replies_.clear();
    // A preset no real count can have shows whether the model wrote a count at all.
    int32_t count = static_cast<int32_t>(kNoCount);
    int32_t r = ZUVI_DOC(PDPageGetMarkupAnnotIndexesInReplyTo)(page_.get(), annot_.get(), nullptr, 0, &count);
    // This first call offers no buffer, so success is believed only together with a count of 0. An
    // untouched preset ends as kRepliesChanged.
    if (r == PDResultOK) return count == 0 ? PDResultOK : kRepliesChanged;
    if (r != PDResultBufferTooSmall) return PDResultOK;
    // The preset is -1 as a signed number; a negative count must not reach the resize below, where
    // it would become a huge size.
    if (count == static_cast<int32_t>(kNoCount) || count < 0) return kRepliesChanged;
    replies_.resize(static_cast<size_t>(count));
    r = ZUVI_DOC(PDPageGetMarkupAnnotIndexesInReplyTo)(page_.get(), annot_.get(), replies_.data(),
                                                       static_cast<uint32_t>(replies_.size()), &count);
    if (r != PDResultOK) {
      // The list already has its full size, filled with zeros; left in place, it would make undo
      // refresh annotation 0.
      replies_.clear();
      return r;
    }
    // Both calls must agree: 3 replies announced and 2 delivered would leave a stray zero in the
    // list.
    if (count < 0 || static_cast<size_t>(count) != replies_.size()) {
      replies_.clear();
      return kRepliesChanged;
    }
    return PDResultOK;
  }

  uint32_t annotIndex_ = 0;
  std::vector<uint32_t> replies_;
};

// Moves or resizes: every run swaps the annotation's rectangle with the one
// the command holds.
class AnnotSetRectCommand : public AnnotCommandBase<AnnotSetRectCommand> {
 public:
  // Passes false for flagMustRead, so a page whose flag cannot be read can still have its
  // annotation moved.
  explicit AnnotSetRectCommand(const CommandParams* params)
      : AnnotCommandBase(params, Record(params).document, Record(params).pageIndex, Record(params).annot,
                         "AnnotSetRectCommand", false),
        rect_(Record(params).rect) {}

  int Do(TaskController*) {
    if (!this->Located()) return bl::kCommandPageGone;
    Swap();
    SetModified(page_, true);
    return PDResultOK;
  }
  int Undo(TaskController*) {
    if (!this->Located()) return bl::kCommandPageGone;
    Swap();
    bl::RestoreModifiedAfterUndo(page_, pageWasModified_);
    return PDResultOK;
  }

 private:
  static const AnnotSetRectParams& Record(const CommandParams* params) {
    return RecordOf<AnnotSetRectParams>(params, "AnnotSetRectCommand");
  }

  // When the former rectangle cannot be read, the one applied stays: a later
  // run then applies it again instead of an undefined one.
  void Swap() {
    // With the annotation at A and the command holding B, Do applies B and keeps A, Undo applies A
    // and keeps B, and a redo starts again from there. This works only as long as runs alternate
    // and each calls Swap once.
    SLRectF old{};
    const bool known = ZUVI_DOC(PDAnnotGetRect)(annot_.get(), &old) == PDResultOK;
    if (!known) old = rect_;
    ZUVI_DOC(PDAnnotSetRect)(annot_.get(), &rect_);
    // The views need both areas: the one the annotation left and the one it now covers.
    const SLRectF both[kTwoRects] = {old, rect_};
    document_->NotifyPageContentChanged(pageIndex_, both, kTwoRects);
    rect_ = old;
  }

  SLRectF rect_;
};

// Places a new markup on the page as an answer to another and gives the
// answered one the reply type.
class AnnotReplyToCommand : public AnnotCommandBase<AnnotReplyToCommand> {
 public:
  // The base class holds and checks the new reply as annot_; the answered annotation is held and
  // checked here. Its present reply type is kept for undo, and when it cannot be read
  // oldReplyType_ stays at kAnnotReplyTypeReply.
  explicit AnnotReplyToCommand(const CommandParams* params)
      : AnnotCommandBase(params, Record(params).document, Record(params).pageIndex, Record(params).reply,
                         "AnnotReplyToCommand", true),
        inReplyTo_(InReplyTo(params), false), newReplyType_(Record(params).replyType) {
    int32_t type = static_cast<int32_t>(kAnnotReplyTypeReply);
    if (ZUVI_DOC(PDMarkupAnnotGetReplyType)(inReplyTo_.get(), &type) == PDResultOK)
      oldReplyType_ = static_cast<uint32_t>(type);
  }

  int Do(TaskController*) {
    if (!this->Located()) return bl::kCommandPageGone;
    // The link is made before the reply joins the page, so a refusal here leaves the page
    // untouched.
    if (const int32_t r = ZUVI_DOC(PDMarkupAnnotSetInReplyTo)(annot_.get(), inReplyTo_.get()); r != PDResultOK)
      return r;
    int32_t n = 0;
    if (const int32_t r = ZUVI_DOC(PDPageGetNumAnnots)(page_.get(), &n); r != PDResultOK) return r;
    if (const int32_t r = ZUVI_DOC(PDPageAddAnnot)(page_.get(), n, annot_.get()); r != PDResultOK) return r;
    if (const int32_t r =
            ZUVI_DOC(PDMarkupAnnotSetReplyType)(inReplyTo_.get(), static_cast<int32_t>(newReplyType_));
        r != PDResultOK)
      return r;
    SLRectF rect{};
    if (const int32_t r = ZUVI_DOC(PDAnnotGetRect)(annot_.get(), &rect); r != PDResultOK) return r;
    Report(annot_.get(), rect, kAnnotOperationAdded);
    return SetModified(page_, true);
  }

  // Gives the answered annotation its former type first and then removes the reply. The reply
  // keeps its link to the answered one, which the next Do sets again.
  int Undo(TaskController*) {
    if (!this->Located()) return bl::kCommandPageGone;
    if (const int32_t r =
            ZUVI_DOC(PDMarkupAnnotSetReplyType)(inReplyTo_.get(), static_cast<int32_t>(oldReplyType_));
        r != PDResultOK)
      return r;
    return TakeOff();
  }

 private:
  static const AnnotReplyToParams& Record(const CommandParams* params) {
    return RecordOf<AnnotReplyToParams>(params, "AnnotReplyToCommand");
  }
  static _PDAnnotRec* InReplyTo(const CommandParams* params) {
    _PDAnnotRec* to = Record(params).inReplyTo;
    if (!to) Fail(SOResult::kInvalidArgument, kBadParam, "AnnotReplyToCommand", __LINE__);
    return to;
  }

  AnnotHolder inReplyTo_;
  uint32_t newReplyType_ = kAnnotReplyTypeReply;
  uint32_t oldReplyType_ = kAnnotReplyTypeReply;
};

}  // namespace

// The name selects the class and with it the record its parameters are cast to: AnnotSetRectParams
// for Annot_SetRect, AnnotReplyToParams for Annot_ReplyTo and AnnotCommandParams for the other
// two.
ORLO_AUTOREG_COMMAND(AnnotSetRectCommand, "Annot_SetRect")
ORLO_AUTOREG_COMMAND(AnnotInsertCommand, "Annot_Insert")
ORLO_AUTOREG_COMMAND(AnnotDeleteCommand, "Annot_Delete")
ORLO_AUTOREG_COMMAND(AnnotReplyToCommand, "Annot_ReplyTo")
