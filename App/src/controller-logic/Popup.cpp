// The pop-up note context and the undoable command that writes its edits.
#include <cstring>
#include <memory>

#include "AnnotService.h"
#include "bl/AutoReg.h"
#include "commands-manager/Command.h"

namespace controller_logic {

namespace {

constexpr const char* kContextFile = __FILE__;
constexpr const char* kChangeFile = __FILE__;
// A marker value: a page variable still holding it after GetPageIndex shows that no index was
// delivered.
constexpr uint32_t kNoPageIndex = 0xFFFFFFFFu;
// The annotation-changed signal's operation for a changed annotation.
constexpr int32_t kAnnotChanged = 2;
// PDAnnotGetColor: the annotation has no colour.
constexpr int32_t kNoColour = 8;

using Text = std::unique_ptr<wchar_t[]>;

// Allocates one character more than asked and clears the whole block, so the text ends in a zero
// even if the source has no terminator. A length of 5 gives six zero characters.
Text NewText(uint32_t length) {
  Text text(new wchar_t[length + 1]);
  std::memset(text.get(), 0, (length + 1) * sizeof(wchar_t));
  return text;
}

// The one form of an empty note: a single zero character.
bool IsEmptyNote(const wchar_t* text, uint32_t length) { return !text || length == 0 || (length == 1 && !text[0]); }

// Turns a failing code into an exception, because the reading happens inside a constructor, which
// has no return value.
void Collected(int32_t code) {
  if (code != SOResult::kOk)
    throw ServiceObjectException(code, L"Collect annotation content is failed.", "CollectAnnotationContent",
                                 kContextFile);
}

// Holds a copy of the note taken at construction. The getters answer from that copy and the
// setters change only it; CommitChanges writes it to the document. Once the document is gone, the
// methods answer kFailed, and they test this before their arguments.
class PopupAnnotationContextImpl : public SOImpl::CppPopupAnnotationContextBase<PopupAnnotationContextImpl> {
 public:
  PopupAnnotationContextImpl(const PopupAnnotationParams& params, bool readOnly)
      : page_(params.page),
        annot_(params.annot, false),
        popup_(params.popup, false),
        cursor_(*params.cursor),
        readOnly_(readOnly) {
    // Weak: a note left open never keeps its document.
    const Ptr<BLDocument> strong(params.document);
    // Only the weak reference is kept; the strong pointer above lasts until the end of the
    // constructor.
    document_ = SODetails::ServiceObjectWeakReference(static_cast<ServiceObject*>(strong.get()));
    if (annot_) CollectAnnotationContent();
  }

  // The lock keeps the document alive during the call, and the extra reference made for Detach
  // belongs to the caller, who must release it.
  int32_t GetDocument(BLDocument** out) {
    const auto document = Document();
    if (!document) return SOResult::kFailed;
    if (!out) return SOResult::kInvalidArgument;
    *out = Ptr<BLDocument>(document).Detach();
    return SOResult::kOk;
  }
  int32_t GetPageIndex(unsigned* out) { return Copy(out, page_); }
  int32_t GetAnnotation(_PDAnnotRec** out) { return Handle(out, annot_); }
  int32_t GetAssociatedPopupAnnotation(_PDAnnotRec** out) { return Handle(out, popup_); }
  int32_t Compare(PopupAnnotationContext* other, bool* equal);
  // Only records the flag. It is not an edit of the note, so pending_ stays as it was.
  int32_t SetReadOnly(bool readOnly) {
    if (!Alive()) return SOResult::kFailed;
    readOnly_ = readOnly;
    return SOResult::kOk;
  }
  int32_t IsReadOnly(bool* out) { return Copy(out, readOnly_); }
  int32_t GetCursorPosition(SLPointI* out) { return Copy(out, cursor_); }
  int32_t GetOpacity(float* out) { return Copy(out, opacity_); }
  int32_t GetColor(unsigned* out) { return Copy(out, colour_); }
  int32_t GetRect(SLRectF* out) { return Copy(out, rect_); }
  int32_t GetCreationDate(SLDateTime* out) { return Copy(out, date_); }
  int32_t GetTitle(const wchar_t** out) { return Copy(out, static_cast<const wchar_t*>(title_.get())); }
  // The pointer leads into the context's own buffer: the next SetContent frees it, and so does the
  // end of the context. It is null when the document's contents had size zero and nothing has been
  // set since.
  int32_t GetContent(const wchar_t** out) { return Copy(out, static_cast<const wchar_t*>(content_.get())); }
  // The cursor position is not stored in the document, so moving it does not mark a pending
  // change.
  int32_t SetCursorPosition(SLPointI point) {
    if (!Alive()) return SOResult::kFailed;
    cursor_ = point;
    return SOResult::kOk;
  }
  int32_t SetRect(SLRectF rect) {
    if (!Alive()) return SOResult::kFailed;
    rect_ = rect;
    pending_ = true;
    return SOResult::kOk;
  }
  // The length counts characters and the text needs no terminator. Length zero is refused; an
  // empty note is passed as one zero character with length 1. The copy is complete before the old
  // buffer is released, so the pointer from GetContent may be passed back in.
  int32_t SetContent(const wchar_t* text, unsigned length) {
    if (!Alive()) return SOResult::kFailed;
    if (!text || length == 0) return SOResult::kInvalidArgument;
    Text copy = NewText(length);
    std::memcpy(copy.get(), text, length * sizeof(wchar_t));
    content_ = std::move(copy);
    contentLength_ = length;
    pending_ = true;
    return SOResult::kOk;
  }
  int32_t HasPendingChanges(bool* out) { return Copy(out, pending_); }
  // Writes the rectangle to the popup, then title and contents to the annotation, and stops at the
  // first failure. Earlier writes stay in place then, which is why the command wraps this call in
  // its own Commit. pending_ stays set after success: a redo tests it before restoring its state
  // and would fail if it were cleared here.
  int32_t CommitChanges() {
    if (!Alive()) return SOResult::kFailed;
    if (!pending_) return SOResult::kFailed;
    if (const int32_t rc = ZUVI_TRY_DOC(PDAnnotSetRect, popup_.get(), &rect_); rc != SOResult::kOk) return rc;
    if (const int32_t rc = ZUVI_TRY_DOC(PDMarkupAnnotSetTitle, annot_.get(),
                                 titleLength_ ? static_cast<const wchar_t*>(title_.get()) : nullptr, titleLength_);
        rc != SOResult::kOk)
      return rc;
    // An empty note is held as one zero character; the document gets no
    // such character in its contents.
    const bool empty = IsEmptyNote(content_.get(), contentLength_);
    return ZUVI_TRY_DOC(PDAnnotSetContents, annot_.get(), empty ? L"" : static_cast<const wchar_t*>(content_.get()),
                 empty ? 0u : contentLength_);
  }

 private:
  // The lock gives a strong reference for as long as the result is held, or an empty pointer when
  // the document is gone.
  Ptr<BLDocument> Document() const {
    const auto object = document_.Lock();
    return Ptr<BLDocument>(static_cast<BLDocument*>(object.get()));
  }
  bool Alive() const { return document_.IsAlive(); }

  template <class T>
  int32_t Copy(T* out, const T& value) const {
    if (!Alive()) return SOResult::kFailed;
    if (!out) return SOResult::kInvalidArgument;
    *out = value;
    return SOResult::kOk;
  }
  // Gives the caller a handle acquired for it, which the caller must release. If there is no
  // handle or the acquire function is missing, the result is still kOk with a null handle, so
  // callers have to test the handle as well.
  int32_t Handle(_PDAnnotRec** out, const AnnotW& handle) const {
    if (!Alive()) return SOResult::kFailed;
    if (!out) return SOResult::kInvalidArgument;
    const auto acquire = ZUVI::_Detail::TableFunction<PDAnnotAcquire_Proc>(g_DocmodelHFT, PDAnnotAcquire_Slot);
    *out = handle && acquire ? acquire(handle.get()) : nullptr;
    return SOResult::kOk;
  }

  // Reads a text through the size query (which answers 10) and the fill.
  template <class Proc>
  void ReadText(int slot, Text* text, uint32_t* length) {
    uint32_t size = 0;
    const int32_t asked =
        ZUVI::TableCallOrMissing<Proc>(g_DocmodelHFT, slot, annot_.get(), static_cast<wchar_t*>(nullptr), uint32_t{0}, &size);
    // With no buffer given, kOk is not a usable answer to the size query, so it is reported as
    // kFailed and not passed on as success.
    if (asked != SOResult::kBufferTooSmall) Collected(asked == SOResult::kOk ? SOResult::kFailed : asked);
    // An absent text leaves the buffer null and the length zero, the state the fields start in.
    if (size == 0) return;
    Text filled = NewText(size);
    uint32_t got = 0;
    // Filling a separate buffer first means that text and length change together, and only after
    // the read has succeeded.
    Collected(ZUVI::TableCallOrMissing<Proc>(g_DocmodelHFT, slot, annot_.get(), filled.get(), size, &got));
    *text = std::move(filled);
    *length = size;
  }

  // Colour, opacity, date, title and contents come from the annotation, but the rectangle comes
  // from its popup. A missing colour is accepted; any other failure throws out of the constructor,
  // so no half-read context comes into being.
  void CollectAnnotationContent() {
    const int32_t colour = ZUVI_TRY_DOC(PDAnnotGetColor, annot_.get(), &colour_);
    if (colour != kNoColour) Collected(colour);
    Collected(ZUVI_TRY_DOC(PDMarkupAnnotGetOpacity, annot_.get(), &opacity_));
    date_ = SLDateTime{};
    Collected(ZUVI_TRY_DOC(PDMarkupAnnotGetCreationDate, annot_.get(), &date_));
    Collected(ZUVI_TRY_DOC(PDAnnotGetRect, popup_.get(), &rect_));
    ReadText<PDMarkupAnnotGetTitle_Proc>(PDMarkupAnnotGetTitle_Slot, &title_, &titleLength_);
    ReadText<PDAnnotGetContents_Proc>(PDAnnotGetContents_Slot, &content_, &contentLength_);
  }

  uint32_t page_;
  SODetails::ServiceObjectWeakReference document_;
  AnnotW annot_;
  AnnotW popup_;
  SLPointI cursor_;
  float opacity_ = 1.0f;
  SLDateTime date_{};
  uint32_t colour_ = 0;
  SLRectF rect_{0, 0, 0, 0};
  Text title_;
  uint32_t titleLength_ = 0;
  bool readOnly_;
  // Null with length zero, or a buffer of contentLength_ characters plus a closing zero.
  // IsEmptyNote accepts both the null form and the single zero character.
  Text content_;
  uint32_t contentLength_ = 0;
  // Set by SetRect and SetContent; CommitChanges refuses to run without it.
  bool pending_ = false;

};

// Two contexts are equal when they share the document, the annotation and the popup; unsaved edits
// play no part. A foreign kind of context or a document that is gone gives kOk with equal set to
// false.
int32_t PopupAnnotationContextImpl::Compare(PopupAnnotationContext* other, bool* equal) {
  if (!Alive()) return SOResult::kFailed;
  if (!equal || !other) return SOResult::kInvalidArgument;
  *equal = false;
  // Only a context of this kind can be looked into; its table has the same
  // Compare entry.
  auto* self = static_cast<PopupAnnotationContext*>(this);
  // This has to come before the cast below. The size test makes sure the other table is long
  // enough to have a Compare entry, and the same entry means the same implementation class.
  if (other->so_size < self->so_size || other->_Compare.slot != self->_Compare.slot) return SOResult::kOk;
  const auto* that = static_cast<PopupAnnotationContextImpl*>(other);
  const auto mine = Document();
  const auto theirs = that->Document();
  if (!mine || !theirs) return SOResult::kOk;
  *equal = mine.get() == theirs.get() && ZUVI_TRY_DOC(PDAnnotEqual, annot_.get(), that->annot_.get()) &&
           ZUVI_TRY_DOC(PDAnnotEqual, popup_.get(), that->popup_.get());
  return SOResult::kOk;
}

// One state of a note: its contents (an empty one as one zero character)
// and its popup's rectangle.
struct PopupAnnotationSavePointContext {
  Text text;
  uint32_t length = 0;
  SLRectF rect{0, 0, 0, 0};
  // Set only after both parts have been read. The rectangle is filled first, so a state whose
  // contents could not be read may hold a rectangle and still not be usable.
  bool valid = false;

  // Takes only the handles from the context and reads the values from the document, so edits not
  // yet committed are not part of the state.
  int32_t GetPopupAnnotationSavePointContext(const Ptr<PopupAnnotationContext>& context) {
    if (!context) return SOResult::kInvalidArgument;
    _PDAnnotRec* rawAnnot = nullptr;
    _PDAnnotRec* rawPopup = nullptr;
    context->GetAnnotation(&rawAnnot);
    const AnnotW annot(rawAnnot, true);
    context->GetAssociatedPopupAnnotation(&rawPopup);
    const AnnotW popup(rawPopup, true);
    if (!annot || !popup) return SOResult::kFailed;
    if (const int32_t rc = ZUVI_TRY_DOC(PDAnnotGetRect, popup.get(), &rect); rc != SOResult::kOk) return rc;
    uint32_t size = 0;
    if (const int32_t rc =
            ZUVI_TRY_DOC(PDAnnotGetContents, annot.get(), static_cast<wchar_t*>(nullptr), uint32_t{0}, &size);
        rc != SOResult::kBufferTooSmall)
      return rc == SOResult::kOk ? SOResult::kFailed : rc;
    if (size) {
      Text filled = NewText(size);
      uint32_t got = 0;
      if (const int32_t rc = ZUVI_TRY_DOC(PDAnnotGetContents, annot.get(), filled.get(), size, &got); rc != SOResult::kOk)
        return rc;
      text = std::move(filled);
      length = size;
    } else {
      // An empty note is stored as one zero character because SetContent refuses length zero;
      // otherwise undoing back to an empty note would fail.
      text = NewText(1);
      length = 1;
    }
    valid = true;
    return SOResult::kOk;
  }

  // Puts the state into the context only. It reaches the document with the commit that must
  // follow, and the two setters mark the context as pending for it.
  int32_t SetPopupAnnotationSavePointContext(const Ptr<PopupAnnotationContext>& context) const {
    if (!context || !text) return SOResult::kFailed;
    if (const int32_t rc = context->SetContent(text.get(), length); rc != SOResult::kOk) return rc;
    return context->SetRect(rect);
  }

  // Writes this state straight into the document: a failed run leaves the
  // note as it was.
  void PutBack(const Ptr<PopupAnnotationContext>& context) const noexcept {
    // Goes round the context, whose edits therefore survive a failed commit. This runs while
    // another failure is being handled, so the result codes are ignored and a service exception is
    // swallowed; the first failure remains the one reported.
    if (!valid) return;
    try {
      _PDAnnotRec* rawAnnot = nullptr;
      _PDAnnotRec* rawPopup = nullptr;
      context->GetAnnotation(&rawAnnot);
      const AnnotW annot(rawAnnot, true);
      context->GetAssociatedPopupAnnotation(&rawPopup);
      const AnnotW popup(rawPopup, true);
      if (popup) ZUVI_TRY_DOC(PDAnnotSetRect, popup.get(), &rect);
      // Turns the stored single zero character back into contents of length zero, as CommitChanges
      // does.
      const bool empty = IsEmptyNote(text.get(), length);
      if (annot) ZUVI_TRY_DOC(PDAnnotSetContents, annot.get(), empty ? L"" : static_cast<const wchar_t*>(text.get()),
                       empty ? 0u : length);
    } catch (const ServiceObjectException&) {
    }
  }
};

// Keeps the document's state before and after the edit. For a note changed from "a" to "b",
// before_ holds "a"; the first Do commits "b" and records it in after_; Undo writes "a" again and
// a second Do writes "b".
class PopupAnnotationChangeImpl : public SOImpl::CppCommandBase<PopupAnnotationChangeImpl> {
 public:
  // The params field must point to a PopupAnnotationContext, as it is cast without a test of its
  // type. The state before the edit is read here, while the edits are still only in the context;
  // after Do it would be too late.
  explicit PopupAnnotationChangeImpl(const CommandParams* params)
      : params_(*params), context_(static_cast<PopupAnnotationContext*>(params->params)) {
    if (!context_) throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "PopupAnnotationChangeImpl",
                                                kChangeFile);
    before_ = std::make_shared<PopupAnnotationSavePointContext>();
    if (const int32_t rc = before_->GetPopupAnnotationSavePointContext(context_); rc != SOResult::kOk)
      throw ServiceObjectException(rc, L"", "PopupAnnotationChangeImpl", kChangeFile);
  }
  int32_t GetUniqueCommandID(unsigned* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = params_.uniqueId;
    return SOResult::kOk;
  }
  int32_t GetCommandName(unsigned* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = params_.commandAtom;
    return SOResult::kOk;
  }
  int32_t GetCommandTask(CommandTaskType type, Task** out) {
    if (!out) return SOResult::kInvalidArgument;
    if (type != CommandTaskDo && type != CommandTaskUndo) return SOResult::kNotPresent;
    // The task does not hold the command: the stack holds both while it runs.
    PopupAnnotationChangeImpl* self = this;
    // The two lambdas have different types, so each is wrapped in std::function to give the
    // conditional one common type. The body captures a plain pointer, so the command must outlive
    // the task.
    auto body = type == CommandTaskDo ? std::function<int32_t(TaskController*)>(
                                            [self](TaskController* controller) { return self->Do(controller); })
                                      : std::function<int32_t(TaskController*)>(
                                            [self](TaskController* controller) { return self->Undo(controller); });
    *out = static_cast<Task*>(TaskImpl::CreateInstance(std::move(body)).Detach());
    return SOResult::kOk;
  }

 private:
  // The first run commits the edits already in the context and then records the result. A later
  // run is a redo: the context holds the undone state by then, so the recorded one is put back
  // before the commit.
  int32_t Do(TaskController* controller) {
    if (!controller) return SOResult::kInvalidArgument;
    if (!context_) return SOResult::kFailed;
    bool pending = false;
    context_->HasPendingChanges(&pending);
    if (!pending) return SOResult::kFailed;
    if (after_) {
      if (after_->valid) {
        if (const int32_t rc = after_->SetPopupAnnotationSavePointContext(context_); rc != SOResult::kOk) return rc;
      }
      if (const int32_t rc = Commit(); rc != SOResult::kOk) return rc;
    } else {
      if (const int32_t rc = Commit(); rc != SOResult::kOk) return rc;
      // Read back from the document after the commit, so a redo repeats what the document actually
      // held. after_ is set only when this read succeeds.
      auto after = std::make_shared<PopupAnnotationSavePointContext>();
      if (const int32_t rc = after->GetPopupAnnotationSavePointContext(context_); rc != SOResult::kOk) return rc;
      after_ = std::move(after);
    }
    return _DoAndNotify();
  }

  // The old state goes through the context and the normal commit, so an open note and the document
  // end up with the same contents.
  int32_t Undo(TaskController* controller) {
    if (!controller) return SOResult::kInvalidArgument;
    if (!context_ || !before_ || !before_->valid) return SOResult::kFailed;
    if (const int32_t rc = before_->SetPopupAnnotationSavePointContext(context_); rc != SOResult::kOk) return rc;
    if (const int32_t rc = Commit(); rc != SOResult::kOk) return rc;
    return _DoAndNotify();
  }

  // Commits the context; a commit that fails part-way puts the note back
  // as the document had it just before.
  int32_t Commit() {
    // A fresh reading, not before_: a redo starts from a different state than the first run did.
    // If it cannot be taken, nothing is written.
    PopupAnnotationSavePointContext current;
    if (const int32_t rc = current.GetPopupAnnotationSavePointContext(context_); rc != SOResult::kOk) return rc;
    int32_t rc = SOResult::kOk;
    try {
      rc = context_->CommitChanges();
    } catch (...) {
      // An exception may come after some of the writes, so the note is put back before the
      // exception goes on to the caller.
      current.PutBack(context_);
      throw;
    }
    if (rc != SOResult::kOk) current.PutBack(context_);
    return rc;
  }

  // Runs after the document has been written, so a kFailed from here means the signal was not
  // sent, not that the edit was undone.
  int32_t _DoAndNotify() {
    BLDocument* rawDocument = nullptr;
    context_->GetDocument(&rawDocument);
    const auto document = Ptr<BLDocument>::Attach(rawDocument);
    if (!document) return SOResult::kFailed;
    _PDDocRec* pdDoc = nullptr;
    document->GetPDDoc(&pdDoc);
    if (!pdDoc) return SOResult::kFailed;
    unsigned page = kNoPageIndex;
    context_->GetPageIndex(&page);
    if (page == kNoPageIndex) return SOResult::kFailed;
    _PDAnnotRec* rawAnnot = nullptr;
    context_->GetAnnotation(&rawAnnot);
    const AnnotW annot(rawAnnot, true);
    if (!annot) return SOResult::kFailed;
    // The result is not looked at: by now the change is in the document, and a failed signal does
    // not make the command fail.
    ZUVI_TRY_DOC(PDDocNotifyAnnotChanged, pdDoc, kAnnotChanged, page, annot.get());
    return SOResult::kOk;
  }

  CommandParams params_;
  Ptr<PopupAnnotationContext> context_;
  std::shared_ptr<PopupAnnotationSavePointContext> before_;
  // Empty until the first successful run; Do uses this to tell a first run from a redo.
  std::shared_ptr<PopupAnnotationSavePointContext> after_;
};

}  // namespace

Ptr<CommandFactory> MakePopupAnnotationChangeFactory() {
  auto made = _AutoReg_Command::Factory<PopupAnnotationChangeImpl>::CreateInstance();
  return Ptr<CommandFactory>::Attach(static_cast<CommandFactory*>(made.Detach()));
}

Ptr<PopupAnnotationContext> CreatePopupAnnotationContext(const PopupAnnotationParams& params, bool readOnly) {
  // The constructor dereferences the cursor without a test, so the pointers have to be checked
  // before the object is made. Failures while reading the note leave as exceptions too, so callers
  // get either a complete context or a throw.
  if (!params.document || !params.cursor || !params.annot || !params.popup)
    throw ServiceObjectException(SOResult::kInvalidArgument, L"Bad param", "CreatePopupAnnotationContext",
                                 kContextFile);
  auto made = PopupAnnotationContextImpl::CreateInstance(params, readOnly);
  return Ptr<PopupAnnotationContext>::Attach(static_cast<PopupAnnotationContext*>(made.Detach()));
}

}  // namespace controller_logic
