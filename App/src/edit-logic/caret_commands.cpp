/*
 * Implements the undoable commands that type, delete, restyle, merge and place page text. Each
 * constructor checks the sender's record and takes what it needs into members, so a wrong record
 * throws before anything is edited. For the commands that keep a model command handle, the first
 * Do creates that handle and makes the edit with it, and later runs of Do and Undo replay it. The
 * transform command keeps no handle and swaps its stored placement with the block's instead.
 * Commands that yield positions hand them to the task controller on the first run only. The
 * registration functions at the end put the commands in reach of the rest of the program.
 */
#include "caret_commands.h"
#include "bl/internal/PagesCmdCommon.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "CaretCommandPageRange.h"
#include "CaretSavers.h"
#include "PagesBackground.h"
#include "TextBlockTransformer.h"
#include "ZUVI/Page.h"
#include "ZUVI/TryCall.h"
#include "ZUVI/Wrappers.h"
#include "service-common/so_result.h"
#include "support-proxy/SL/Geometry.h"
#include "task/TaskController.h"

namespace edit_logic {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr const char kSourceFile[] = __FILE__;
constexpr const wchar_t kBadParam[] = L"Bad param";
// These are the numbers of rectangles handed to NotifyPageContentChanged, so the value must match
// what the pointer beside it refers to: one box, or the before and after pair of a transform.
constexpr uint32_t kReportOne = 1;
constexpr uint32_t kReportTwo = 2;

// Always throws, so callers need no return after it and may use their values as valid on the next
// line. The caller passes its own function name and line, while the source file is fixed to this
// one.
[[noreturn]] void Fail(int32_t code, const wchar_t* message, const char* function, uint32_t line) {
  throw ServiceObjectException(code, message, function, kSourceFile, line);
}

// A record the sender got wrong: the command is not made.
void Require(bool ok, const char* constructor, uint32_t line) {
  if (!ok) Fail(SOResult::kInvalidArgument, kBadParam, constructor, line);
}

// The cast from the untyped params pointer is unchecked: the caller must name the record type that
// belongs to its command. Both pointers are tested first, so a missing record throws instead of
// being dereferenced. The reference points into the sender's record, which is why the commands
// keep members of their own for later runs.
template <class R>
const R& RecordOf(const CommandParams* params, const char* constructor) {
  Require(params && params->params, constructor, __LINE__);
  return *static_cast<const R*>(params->params);
}

// False for NaN and for both infinities. NaN also fails every ordered comparison, so a range check
// written as "too large" would let it through.
bool Finite(float v) { return std::isfinite(v); }

_PDDocRec* PdDocOf(const Ptr<BLDocument>& document) {
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  return doc;
}

ZUVI::Page PageOf(const Ptr<BLDocument>& document, uint32_t index) {
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

PDFontInfo FontInfoOf(const BLFontContext& font) {
  return PDFontInfo{font.familyAtom, static_cast<uint32_t>(font.style), static_cast<uint32_t>(font.format)};
}

// The caller chooses the answer for a page whose flag can't be read. Insert and block deletion
// pass false, so their undo then clears the flag; the transform passes true, so its undo then
// leaves the page marked as modified.
bool PageModified(const ZUVI::Page& page, bool unreadable) {
  uint8_t flag = 0;
  if (ZUVI_DOC(PDPageIsModified)(page.get(), &flag) != PDResultOK) return unreadable;
  return flag != 0;
}

void SetPageModified(const ZUVI::Page& page, bool modified) {
  ZUVI_DOC(PDPageSetModified)(page.get(), modified ? 1 : 0);
}

// Does nothing without a controller, so a command can run with nobody waiting for its result. The
// downcast is unchecked: the holder must really be a ResultHolder.
void HandResult(TaskController* controller, Ptr<ServiceObject> holder) {
  if (controller) controller->SetResult(static_cast<ResultHolder*>(holder.get()));
}

// A redo or undo that the model refuses (its page gone, the document
// closed) is a failure of that step, never reported as done.
void Replay(_PDETextCommandRec* command, bool redo, const wchar_t* message, uint32_t line) {
  // The caller's message and line go into the exception, so the error points to the command that
  // was replayed and not to this helper.
  const int32_t r = redo ? ZUVI_WRITE(PDETextCommandDo)(command) : ZUVI_WRITE(PDETextCommandUndo)(command);
  if (r != PDResultOK) Fail(r, message, redo ? "Do" : "Undo", line);
}

// Owns the document model's text command.
class TextCommandHandle {
 public:
  TextCommandHandle() = default;
  // Destroying the handle ends the ability to undo, so it lives as long as the command object that
  // owns it. Copying is deleted because two owners would destroy the same handle twice.
  ~TextCommandHandle() { ZUVI_TRY_WRITE(PDETextDestroyCommand, handle); }
  TextCommandHandle(const TextCommandHandle&) = delete;
  TextCommandHandle& operator=(const TextCommandHandle&) = delete;
  _PDETextCommandRec* handle = nullptr;
};

// --- Typing at one position ------------------------------------------------

template <class X, class Record>
class InsertCommand : public BLBasicCommandImpl<X> {
 public:
  // The presence of the handle tells a first run from a redo. The first run creates the model
  // command, which also performs the edit, reports the caret and widens the damaged area. A redo
  // only replays. When either fails, the exception leaves before the page is flagged or the view
  // notified.
  int Do(TaskController* controller) {
    if (command_.handle) {
      Replay(command_.handle, true, static_cast<X*>(this)->Message(), __LINE__);
    } else {
      _PDDocRec* doc = PdDocOf(document_);
      // The iterator given to the model is the same one reported as the result and measured
      // afterwards, so the position handed back is the one the model worked with.
      const ZUVI::CharIterator working = position_;
      const PDFontInfo info = FontInfoOf(font_);
      const int32_t r = static_cast<X*>(this)->Create(doc, working.getHandle(), info, &command_.handle);
      // A substituted font still counts as success: the text was inserted, and the result carries
      // the substitution as its third value so that the caller can tell.
      if (r != PDResultOK && r != PDResultFontSubstituted) Fail(r, static_cast<X*>(this)->Message(), "Do", __LINE__);
      HandResult(controller, CaretCommandResultHolder::CreateInstance(
                                 CaretCommandResult{working, working, r == PDResultFontSubstituted}));
      // Joins the block as it is after the edit to the box measured in the constructor. Redo and
      // undo reuse this union without measuring again, so it has to cover the block both with and
      // without the new text. At the end of the document there is no block to measure and the
      // earlier box stays.
      SL::RectF box;
      if (!AtEndOfDocument(doc, working) && BlockBoxAt(working, &box)) damaged_ = SL::RectF::Union(damaged_, box);
    }
    SetPageModified(page_, true);
    document_->NotifyPageContentChanged(pageIndex_, &damaged_, kReportOne);
    return SOResult::kOk;
  }
  int Undo(TaskController*) {
    if (command_.handle) Replay(command_.handle, false, static_cast<X*>(this)->Message(), __LINE__);
    // Puts back the flag saved at construction instead of clearing it. If the page already had
    // unsaved changes, the flag was true and stays true after undo; if it was unmodified, undo
    // makes it unmodified again.
    SetPageModified(page_, pageWasModified_);
    document_->NotifyPageContentChanged(pageIndex_, &damaged_, kReportOne);
    return SOResult::kOk;
  }

 protected:
  InsertCommand(const CommandParams* params, const char* constructor)
      : BLBasicCommandImpl<X>(params), document_(Of(params, constructor).document),
        position_(Of(params, constructor).position), font_(Of(params, constructor).font) {
    // Must come before the document is used below, since PdDocOf calls through the pointer. A font
    // size that is not finite is refused here too, before it can reach the model.
    Require(document_ && position_ && Finite(font_.size), constructor, __LINE__);
    _PDDocRec* doc = PdDocOf(document_);
    pageIndex_ = PageIndexOf(doc, position_);
    if (pageIndex_ == kNoPage)
      Fail(SOResult::kIndexOutOfRange, L"Page index is out of range", constructor, __LINE__);
    page_ = PageOf(document_, pageIndex_);
    pageWasModified_ = PageModified(page_, false);
    // Held to the end of the constructor, so it covers both the iterator step and the reading of
    // the block's box.
    const ZUVI::ContentWrapper reading = page_.GetReadContent();
    // Measures the block one position further on, where possible. If the position is already the
    // end of the document it is left alone, and if one step reaches the end the original position
    // is used again. For example, right before the last character the step lands on the end, so
    // the box is taken at the position itself.
    ZUVI::CharIterator measured = position_;
    if (!AtEndOfDocument(doc, measured)) {
      ++measured;
      if (AtEndOfDocument(doc, measured)) measured = position_;
    }
    SL::RectF box;
    if (BlockBoxAt(measured, &box)) damaged_ = box;
  }

  static const Record& Of(const CommandParams* params, const char* constructor) {
    return RecordOf<Record>(params, constructor);
  }

  Ptr<BLDocument> document_;
  ZUVI::CharIterator position_;
  BLFontContext font_;
  uint32_t pageIndex_ = kNoPage;
  ZUVI::Page page_;
  bool pageWasModified_ = false;
  // Union of the block's box before and after the first edit, sent with each notification. It
  // stays empty of any block when neither box could be read.
  SL::RectF damaged_;
  TextCommandHandle command_;
};

// Supplies the base with the two things that differ between the insert commands, the error text
// and the model call. The base reaches them through a cast to the derived type, so no virtual
// functions are needed.
class InsertCharCommand : public InsertCommand<InsertCharCommand, InsertCharParams> {
 public:
  explicit InsertCharCommand(const CommandParams* params)
      : InsertCommand(params, "InsertCharCommand"), character_(Of(params, "InsertCharCommand").character) {}
  const wchar_t* Message() const { return L"InsertChar command failed"; }
  int32_t Create(_PDDocRec* doc, _PDECharIteratorRec* at, const PDFontInfo& info, _PDETextCommandRec** out) {
    return ZUVI_WRITE(PDETextCreateInsertCharCommand)(doc, at, &info, font_.size, font_.color,
                                                      static_cast<uint32_t>(character_), out);
  }

 private:
  wchar_t character_;
};

class InsertTextCommand : public InsertCommand<InsertTextCommand, InsertTextParams> {
 public:
  explicit InsertTextCommand(const CommandParams* params)
      : InsertCommand(params, "InsertTextCommand"), text_(Of(params, "InsertTextCommand").text) {}
  const wchar_t* Message() const { return L"InsertText command failed"; }
  // The text goes over as pointer and length, so a null character inside it does not cut it short.
  int32_t Create(_PDDocRec* doc, _PDECharIteratorRec* at, const PDFontInfo& info, _PDETextCommandRec** out) {
    return ZUVI_WRITE(PDETextCreateInsertTextCommand)(doc, at, &info, font_.size, font_.color, text_.data(),
                                                      static_cast<uint32_t>(text_.size()), out);
  }

 private:
  std::wstring text_;
};

// --- Caret commands over a page range -------------------------------------

// Do and Undo of every command whose change spans a range of positions: the
// pages of the range are reported and their flags exchanged around each run.
template <class X>
class RangeCommand : public BLBasicCommandImpl<X> {
 public:
  // The scope stands outside the try block, so it is still alive in the handler and can be told of
  // the refusal before it is unwound. The error is rethrown so that the caller still sees the step
  // as failed. The derived _InitAndDoCommand runs only while there is no handle, which means on
  // the first run or after one that created none.
  int Do(TaskController* controller) {
    _CaretCommandPageRange::Scope scope(range_);
    try {
      if (command_.handle)
        Replay(command_.handle, true, static_cast<X*>(this)->Message(), __LINE__);
      else
        static_cast<X*>(this)->_InitAndDoCommand(controller);
    } catch (...) {
      scope.Refused();
      throw;
    }
    return SOResult::kOk;
  }
  int Undo(TaskController*) {
    _CaretCommandPageRange::Scope scope(range_);
    // Without a handle no edit was made, so there is nothing to take back and the undo counts as
    // done.
    if (!command_.handle) return SOResult::kOk;
    try {
      Replay(command_.handle, false, static_cast<X*>(this)->Message(), __LINE__);
    } catch (...) {
      scope.Refused();
      throw;
    }
    return SOResult::kOk;
  }

 protected:
  RangeCommand(const CommandParams* params, const Ptr<BLDocument>& document, const ZUVI::CharIterator& from,
               const ZUVI::CharIterator& to, const char* constructor)
      : BLBasicCommandImpl<X>(params), document_(document), from_(from), to_(to) {
    // The page range is built from these three values, so they have to be checked before it is
    // made.
    Require(document_ && from_ && to_, constructor, __LINE__);
    range_ = std::make_shared<_CaretCommandPageRange>(document_, from_, to_);
  }

  Ptr<BLDocument> document_;
  ZUVI::CharIterator from_;
  ZUVI::CharIterator to_;
  // Shared by all runs of the command: the first run widens its rectangles or updates it to new
  // ends, and later undo and redo runs report from the same object.
  std::shared_ptr<_CaretCommandPageRange> range_;
  TextCommandHandle command_;
};

// Grows the rectangle of the position's page by the block at the position
// itself, unless it is the end of the document.
void GrowAt(_PDDocRec* doc, _CaretCommandPageRange& range, const ZUVI::CharIterator& at) {
  // Each early return leaves the range as it was: at the end of the document, for a position on no
  // page, and for a block whose box can't be read.
  if (AtEndOfDocument(doc, at)) return;
  const uint32_t page = PageIndexOf(doc, at);
  if (page == kNoPage) return;
  SL::RectF box;
  if (BlockBoxAt(at, &box)) range.UpdatePageDamagedRect(page, box);
}

class DeleteCharsRangeCommand : public RangeCommand<DeleteCharsRangeCommand> {
 public:
  explicit DeleteCharsRangeCommand(const CommandParams* params)
      : RangeCommand(params, Record(params).document, Record(params).first, Record(params).last,
                     "DeleteCharsRangeCommand") {}
  const wchar_t* Message() const { return L"DeleteRange command failed"; }

  void _InitAndDoCommand(TaskController*) {
    _PDDocRec* doc = PdDocOf(document_);
    // Has to be taken before the deletion, while the start of the range still stands in unchanged
    // text. Restoring it afterwards gives a position in the text that remains, and the block there
    // is added to the reported area.
    const BL::CaretPositionSaver saved(document_, from_);
    const int32_t r = ZUVI_WRITE(PDETextCreateDeleteRangeCommand)(doc, from_.getHandle(), to_.getHandle(),
                                                                  &command_.handle);
    if (r != PDResultOK) Fail(r, Message(), "_InitAndDoCommand", __LINE__);
    GrowAt(doc, *range_, saved.Restore());
  }

 private:
  static const DeleteCharsRangeParams& Record(const CommandParams* params) {
    return RecordOf<DeleteCharsRangeParams>(params, "DeleteCharsRangeCommand");
  }
};

class ReplaceTextCommand : public RangeCommand<ReplaceTextCommand> {
 public:
  explicit ReplaceTextCommand(const CommandParams* params)
      : RangeCommand(params, Record(params).document, Record(params).start, Record(params).end,
                     "ReplaceTextCommand"),
        font_(Record(params).font),
        text_(Record(params).text) {
    // Runs after the base has checked the document and both ends, and before any edit, so a bad
    // size leaves the page untouched.
    Require(Finite(font_.size), "ReplaceTextCommand", __LINE__);
  }
  const wchar_t* Message() const { return L"ReplaceText command failed"; }

  void _InitAndDoCommand(TaskController* controller) {
    _PDDocRec* doc = PdDocOf(document_);
    const ZUVI::CharIterator start = from_;
    const ZUVI::CharIterator end = to_;
    const PDFontInfo info = FontInfoOf(font_);
    const int32_t r = ZUVI_WRITE(PDETextCreateReplaceTextCommand)(
        doc, end.getHandle(), start.getHandle(), &info, font_.size, font_.color, text_.data(),
        static_cast<uint32_t>(text_.size()), &command_.handle);
    if (r != PDResultOK && r != PDResultFontSubstituted) Fail(r, Message(), "_InitAndDoCommand", __LINE__);
    // Both positions of the result are the same one, the end of the replaced range, so the caller
    // gets a plain caret and not a selection.
    HandResult(controller, CaretCommandResultHolder::CreateInstance(
                               CaretCommandResult{end, end, r == PDResultFontSubstituted}));
    // The text around the end may now fill a different box than the one known when the range was
    // built, so that block is measured again.
    GrowAt(doc, *range_, end);
  }

 private:
  static const ReplaceTextParams& Record(const CommandParams* params) {
    return RecordOf<ReplaceTextParams>(params, "ReplaceTextCommand");
  }
  BLFontContext font_;
  std::wstring text_;
};

class ChangeFontCommand : public RangeCommand<ChangeFontCommand> {
 public:
  explicit ChangeFontCommand(const CommandParams* params)
      : RangeCommand(params, Record(params).document, Record(params).start, Record(params).end, "ChangeFontCommand"),
        family_(Record(params).family),
        format_(Record(params).format) {}
  const wchar_t* Message() const { return L"ChangeFont command failed"; }

  void _InitAndDoCommand(TaskController* controller) {
    _PDDocRec* doc = PdDocOf(document_);
    // The model moves the command's own ends onto the re-fonted text.
    const int32_t r = ZUVI_WRITE(PDETextCreateChangeFontCommand)(doc, from_.getHandle(), to_.getHandle(), family_,
                                                                 format_, &command_.handle);
    if (r != PDResultOK && r != PDResultFontSubstituted) Fail(r, Message(), "Do", __LINE__);
    // Reported after the model call, so the caller receives the ends as they stand on the changed
    // text and can keep the same text selected.
    HandResult(controller, CaretCommandResultHolder::CreateInstance(
                               CaretCommandResult{from_, to_, r == PDResultFontSubstituted}));
    // The page range was built from the old ends and has to follow them, or later runs would
    // report the text as it stood before the change.
    range_->Update(from_, to_);
  }

 private:
  static const ChangeFontParams& Record(const CommandParams* params) {
    return RecordOf<ChangeFontParams>(params, "ChangeFontCommand");
  }
  uint32_t family_;
  PDFontFormat format_;
};

// Style, size and colour: one attribute over the range, which a range saver
// carries across the splitting of word parts.
template <class X, class Record, class Value>
class AttributeCommand : public RangeCommand<X> {
 public:
  void _InitAndDoCommand(TaskController*) {
    _PDDocRec* doc = PdDocOf(this->document_);
    // Taken before the change, because splitting word parts can leave the old iterators pointing
    // at the wrong place. The font command does without a saver since the model moves its ends
    // itself.
    const BL::CaretRangeSaver saved(this->document_, this->from_, this->to_);
    const int32_t r = X::Create(doc, this->from_.getHandle(), this->to_.getHandle(), value_, &this->command_.handle);
    // Throws before the ends are replaced, so after a failure from_ and to_ still hold the
    // caller's range and Do can be tried again.
    if (r != PDResultOK) Fail(r, static_cast<X*>(this)->Message(), "_InitAndDoCommand", __LINE__);
    // Both ends are restored first and the page range updated from them after that; in the other
    // order it would be given the stale ends.
    this->from_ = saved.RestoreBegin();
    this->to_ = saved.RestoreEnd();
    this->range_->Update(this->from_, this->to_);
  }

 protected:
  // The value is read through X while X itself is not yet constructed, which is why ValueOf has to
  // be static. It runs after the base constructor, so the document and the ends are checked before
  // the value is.
  AttributeCommand(const CommandParams* params, const char* constructor)
      : RangeCommand<X>(params, Of(params, constructor).document, Of(params, constructor).from,
                        Of(params, constructor).to, constructor),
        value_(X::ValueOf(Of(params, constructor))) {}

 private:
  static const Record& Of(const CommandParams* params, const char* constructor) {
    return RecordOf<Record>(params, constructor);
  }
  // Its type is a template parameter of its own because X is still incomplete when this base is
  // instantiated, so the type can't be looked up inside X.
  Value value_;
};

class ChangeFontStyleCommand : public AttributeCommand<ChangeFontStyleCommand, ChangeFontStyleParams, PDFontStyle> {
 public:
  explicit ChangeFontStyleCommand(const CommandParams* params) : AttributeCommand(params, "ChangeFontStyleCommand") {}
  const wchar_t* Message() const { return L"ChangeFontStyle command failed"; }
  static PDFontStyle ValueOf(const ChangeFontStyleParams& p) { return p.style; }
  static int32_t Create(_PDDocRec* doc, _PDECharIteratorRec* a, _PDECharIteratorRec* b, PDFontStyle style,
                        _PDETextCommandRec** out) {
    return ZUVI_WRITE(PDETextCreateChangeFontStyleCommand)(doc, a, b, style, out);
  }
};

class ChangeFontSizeCommand : public AttributeCommand<ChangeFontSizeCommand, ChangeFontSizeParams, float> {
 public:
  explicit ChangeFontSizeCommand(const CommandParams* params) : AttributeCommand(params, "ChangeFontSizeCommand") {}
  const wchar_t* Message() const { return L"ChangeFontSize command failed"; }
  // A size that is no number would be written into the page's content.
  static float ValueOf(const ChangeFontSizeParams& p) {
    // ValueOf is called from the constructor, so a bad size is refused when the command is made
    // and not when it runs.
    Require(Finite(p.size), "ChangeFontSizeCommand", __LINE__);
    return p.size;
  }
  static int32_t Create(_PDDocRec* doc, _PDECharIteratorRec* a, _PDECharIteratorRec* b, float size,
                        _PDETextCommandRec** out) {
    return ZUVI_WRITE(PDETextCreateChangeFontSizeCommand)(doc, a, b, size, out);
  }
};

class ChangeTextColorCommand : public AttributeCommand<ChangeTextColorCommand, ChangeTextColorParams, uint32_t> {
 public:
  explicit ChangeTextColorCommand(const CommandParams* params) : AttributeCommand(params, "ChangeTextColorCommand") {}
  const wchar_t* Message() const { return L"ChangeTextColor command failed"; }
  static uint32_t ValueOf(const ChangeTextColorParams& p) { return p.color; }
  static int32_t Create(_PDDocRec* doc, _PDECharIteratorRec* a, _PDECharIteratorRec* b, uint32_t color,
                        _PDETextCommandRec** out) {
    return ZUVI_WRITE(PDETextCreateChangeFontColorCommand)(doc, a, b, color, out);
  }
};

class MergeTextBlocksCommand : public RangeCommand<MergeTextBlocksCommand> {
 public:
  // Takes its record as plain CaretCommandData, so the two positions are all that this command
  // needs besides the document.
  explicit MergeTextBlocksCommand(const CommandParams* params)
      : RangeCommand(params, Record(params).document, Record(params).from, Record(params).to,
                     "MergeTextBlocksCommand") {}
  const wchar_t* Message() const { return L"MergeTextBlocks command failed"; }

  void _InitAndDoCommand(TaskController* controller) {
    _PDDocRec* doc = PdDocOf(document_);
    ZUVI::CharIterator a = from_;
    ZUVI::CharIterator b = to_;
    // Blocks merge within a page only; the caller's check is not relied on.
    if (PageIndexOf(doc, a) != PageIndexOf(doc, b)) Fail(SOResult::kInvalidArgument, Message(), "_InitAndDoCommand",
                                                         __LINE__);
    const int32_t r =
        ZUVI_WRITE(PDETextCreateMergeTextBlocksCommand)(doc, a.getHandle(), b.getHandle(), &command_.handle);
    if (r != PDResultOK) Fail(r, Message(), "_InitAndDoCommand", __LINE__);
    // Hands back a character range and not a caret result, so the receiver must read it into a
    // ZUVI::CharRange.
    HandResult(controller, CharRangeResultHolder::CreateInstance(ZUVI::CharRange(a, b)));
    GrowAt(doc, *range_, b);
  }

 private:
  static const CaretCommandData& Record(const CommandParams* params) {
    return RecordOf<CaretCommandData>(params, "MergeTextBlocksCommand");
  }
};

// --- Whole text blocks -----------------------------------------------------

class NewTextBlockCommand : public BLBasicCommandImpl<NewTextBlockCommand> {
 public:
  // The point is passed to the model as it stands, so both coordinates have to be finite, as does
  // the font size.
  explicit NewTextBlockCommand(const CommandParams* params)
      : BLBasicCommandImpl(params), document_(Of(params).document), pageIndex_(Of(params).pageIndex),
        point_(Of(params).point), font_(Of(params).font) {
    Require(document_ && Finite(point_.x) && Finite(point_.y) && Finite(font_.size), "NewTextBlockCommand",
            __LINE__);
  }
  int Do(TaskController*) {
    // A redo replays the stored command and does not create another one, which would add a second
    // block and lose the handle of the first.
    if (command_.handle) {
      Replay(command_.handle, true, kMessage, __LINE__);
      return SOResult::kOk;
    }
    const PDFontInfo info = FontInfoOf(font_);
    const int32_t r = ZUVI_WRITE(PDETextCreateNewTextBlockCommand)(
        PdDocOf(document_), static_cast<int32_t>(pageIndex_), &point_, &info, font_.size, font_.color,
        &command_.handle);
    if (r != PDResultOK) Fail(r, kMessage, "_InitAndDoCommand", __LINE__);
    return SOResult::kOk;
  }
  int Undo(TaskController*) {
    if (command_.handle) Replay(command_.handle, false, kMessage, __LINE__);
    return SOResult::kOk;
  }

 private:
  static constexpr const wchar_t* kMessage = L"NewTextBlock command failed";
  static const NewTextBlockParams& Of(const CommandParams* params) {
    return RecordOf<NewTextBlockParams>(params, "NewTextBlockCommand");
  }
  Ptr<BLDocument> document_;
  uint32_t pageIndex_;
  SLPointF point_;
  BLFontContext font_;
  TextCommandHandle command_;
};

class DeleteTextBlockCommand : public BLBasicCommandImpl<DeleteTextBlockCommand> {
 public:
  explicit DeleteTextBlockCommand(const CommandParams* params)
      : BLBasicCommandImpl(params), document_(Of(params).document), pageIndex_(Of(params).pageIndex),
        block_(Of(params).textBlock) {
    Require(static_cast<bool>(document_), "DeleteTextBlockCommand", __LINE__);
    // Measured at construction because the block is gone from the page once Do has run. The same
    // box then serves for do, undo and redo. With no block, or a failed read, box_ keeps its
    // default value.
    SLRectF box{};
    if (block_ && ZUVI_READ(PDETextBlockGetBBox)(block_.get(), &box) == PDResultOK) box_ = box;
    page_ = PageOf(document_, pageIndex_);
    pageWasModified_ = PageModified(page_, false);
  }
  int Do(TaskController*) {
    if (command_.handle) {
      Replay(command_.handle, true, kMessage, __LINE__);
    } else {
      const int32_t r = ZUVI_WRITE(PDETextCreateDeleteTextBlockCommand)(
          PdDocOf(document_), static_cast<int32_t>(pageIndex_), block_.get(), &command_.handle);
      if (r != PDResultOK) Fail(r, kMessage, "_InitAndDoCommand", __LINE__);
    }
    document_->NotifyPageContentChanged(pageIndex_, &box_, kReportOne);
    SetPageModified(page_, true);
    return SOResult::kOk;
  }
  // Reports the same box as Do, since the block comes back where it was, and restores the page's
  // saved flag, so a page that was already modified stays so.
  int Undo(TaskController*) {
    if (command_.handle) Replay(command_.handle, false, kMessage, __LINE__);
    document_->NotifyPageContentChanged(pageIndex_, &box_, kReportOne);
    SetPageModified(page_, pageWasModified_);
    return SOResult::kOk;
  }

 private:
  static constexpr const wchar_t* kMessage = L"DeleteTextBlock command failed";
  static const DeleteTextBlockParams& Of(const CommandParams* params) {
    return RecordOf<DeleteTextBlockParams>(params, "DeleteTextBlockCommand");
  }
  Ptr<BLDocument> document_;
  uint32_t pageIndex_;
  // Keeps hold of the block itself and not only its index, so the first Do deletes the very block
  // that was measured.
  TextBlockHolder block_;
  SL::RectF box_;
  ZUVI::Page page_;
  bool pageWasModified_ = false;
  TextCommandHandle command_;
};

// Every run exchanges the held placement with the block's, so do, undo and
// redo are one operation in two directions.
class TransformTextBlockCommand : public BLBasicCommandImpl<TransformTextBlockCommand> {
 public:
  explicit TransformTextBlockCommand(const CommandParams* params)
      : BLBasicCommandImpl(params), document_(Of(params).document), pageIndex_(Of(params).pageIndex),
        blockIndex_(Of(params).textBlockIndex), position_{Of(params).x, Of(params).y}, angle_(Of(params).angle),
        width_(Of(params).width), height_(Of(params).height), scaleContent_(Of(params).scaleContent),
        reflected_(Of(params).reflected) {
    // A placement that is no number would be written into the page, and a
    // size beyond the largest page laid out there.
    Require(document_ && Finite(position_.x) && Finite(position_.y) && Finite(angle_) && Finite(width_) &&
                Finite(height_) && std::fabs(width_) <= BL::kTextBlockMaximumExtent &&
                std::fabs(height_) <= BL::kTextBlockMaximumExtent,
            "TransformTextBlockCommand", __LINE__);
    PageOf(document_, pageIndex_);
  }
  // Do and Undo run the same function, and undoing_ decides the direction. They have to be called
  // in turn: two Do calls in a row would put the old placement back.
  int Do(TaskController*) {
    _DoTransform();
    return SOResult::kOk;
  }
  int Undo(TaskController*) {
    _DoTransform();
    return SOResult::kOk;
  }

 private:
  static const TransformTextBlockData& Of(const CommandParams* params) {
    return RecordOf<TransformTextBlockData>(params, "TransformTextBlockCommand");
  }

  // Swaps the held size with the block's. With a block 100 wide and 150 held, the first run makes
  // it 150 and holds 100, and undo makes it 100 again. Equal sizes are skipped, and a size that
  // can't be read is left alone, because there would be no old value to hold for undo.
  void ExchangeSize(_PDETextBlockRec* block) {
    float w = 0, h = 0;
    if (ZUVI_READ(PDETextBlockGetSize)(block, &w, &h) != PDResultOK) return;
    if (w == width_ && h == height_) return;
    // Scaling to the size and setting the size are separate model operations. The flag never
    // changes after construction, so undo takes the size back by the same operation that changed
    // it.
    if (scaleContent_)
      ZUVI_WRITE(PDETextBlockScaleToSize)(block, width_, height_);
    else
      ZUVI_WRITE(PDETextBlockSetSize)(block, width_, height_);
    width_ = w;
    height_ = h;
  }
  void ExchangeRotation(_PDETextBlockRec* block) {
    float a = 0;
    if (ZUVI_READ(PDETextBlockGetRotate)(block, &a) != PDResultOK || a == angle_) return;
    ZUVI_WRITE(PDETextBlockSetRotate)(block, angle_);
    angle_ = a;
  }
  void ExchangePosition(_PDETextBlockRec* block) {
    SLPointF p{};
    if (ZUVI_READ(PDETextBlockGetPosition)(block, &p) != PDResultOK) return;
    if (p.x == position_.x && p.y == position_.y) return;
    ZUVI_WRITE(PDETextBlockSetPosition)(block, &position_);
    position_ = p;
  }
  // The model's flag is a byte, so it is compared as zero or not zero. Comparing it directly with
  // the bool could treat two true values as different.
  void ExchangeReflected(_PDETextBlockRec* block) {
    uint8_t r = 0;
    if (ZUVI_READ(PDETextBlockIsReflected)(block, &r) != PDResultOK || (r != 0) == reflected_) return;
    ZUVI_WRITE(PDETextBlockSetReflected)(block, reflected_ ? 1 : 0);
    reflected_ = r != 0;
  }

  void _DoTransform() {
    // Page and block are looked up afresh on each run, since only their indices are kept. The
    // block, the content and the page are released in that order on return, so the content wrapper
    // outlives every use of the block.
    const ZUVI::Page page = PageOf(document_, pageIndex_);
    const ZUVI::ContentWrapper content = page.GetContent();
    _PDETextBlockRec* raw = nullptr;
    const bool found =
        ZUVI_READ(PDPageGetTextBlock)(page.get(), static_cast<int32_t>(blockIndex_), &raw) == PDResultOK && raw;
    const TextBlockHolder block(raw, true);
    SLRectF before{}, after{};
    if (found) {
      ZUVI_READ(PDETextBlockGetBBox)(block.get(), &before);
      // Undo applies the exchanges in the reverse order, so each property is taken back while the
      // ones set before it are still in place. For example, position is set last and is therefore
      // the first to go back.
      if (!undoing_) {
        ExchangeReflected(block.get());
        ExchangeSize(block.get());
        ExchangeRotation(block.get());
        ExchangePosition(block.get());
      } else {
        ExchangePosition(block.get());
        ExchangeRotation(block.get());
        ExchangeSize(block.get());
        ExchangeReflected(block.get());
      }
      // Runs once after all four exchanges, and before the new box is read below, so that the box
      // reported as after belongs to the finished layout.
      ZUVI_WRITE(PDETextBlockUpdateLayout)(block.get());
    }
    // Turned over even when no block was found, so the direction stays in step with the caller's
    // alternating Do and Undo calls.
    undoing_ = !undoing_;
    // Swaps the page's flag with the held one, which starts as true. If the flag reads false here
    // on the first run, the page is set to modified and false is held; undo then writes that false
    // back and holds what it read.
    const bool was = PageModified(page, true);
    SetPageModified(page, heldModified_);
    heldModified_ = was;
    // A block the index no longer names has no rectangles to report.
    if (!found) return;
    ZUVI_READ(PDETextBlockGetBBox)(block.get(), &after);
    // Both boxes are reported, because a moved or resized block leaves one area and covers
    // another, and each has to be redrawn.
    const SLRectF rects[kReportTwo] = {before, after};
    document_->NotifyPageContentChanged(pageIndex_, rects, kReportTwo);
  }

  Ptr<BLDocument> document_;
  uint32_t pageIndex_;
  uint32_t blockIndex_;
  // From here to reflected_ the fields hold the placement the next run will apply, apart from
  // scaleContent_, which stays fixed. Before Do that is the requested placement, and after it the
  // block's former one.
  SLPointF position_;
  float angle_;
  float width_;
  float height_;
  bool scaleContent_;
  bool reflected_;
  bool undoing_ = false;
  bool heldModified_ = true;
};

}  // namespace

// The target is untyped, so the caller must pass the address of a CaretCommandResult. A null
// target is refused and nothing is written.
int32_t CaretCommandResultHolder::GetResult(void* result) {
  if (!result) return SOResult::kInvalidArgument;
  auto* out = static_cast<CaretCommandResult*>(result);
  out->first = result_.first;
  out->second = result_.second;
  out->fontFallback = result_.fontFallback;
  return SOResult::kOk;
}

// The caller must pass the address of an existing ZUVI::CharRange, whose two ends are overwritten.
// A null target is refused.
int32_t CharRangeResultHolder::GetResult(void* result) {
  if (!result) return SOResult::kInvalidArgument;
  auto* out = static_cast<ZUVI::CharRange*>(result);
  out->Begin() = range_.Begin();
  out->End() = range_.End();
  return SOResult::kOk;
}

// The atoms are interned first, so they exist before any command is registered and can be asked
// for.
void RegisterCommands() {
  PagesCmdCommon::InternAtoms();
  BasePagesBackground::InternAtoms();
  _AutoReg::Runtime<_AutoReg_Command::Registrator>::_Do(
      &_AutoReg::FactoryItem<_AutoReg_Command::Registrator>::Register, false, true);
}

void UnregisterCommands() {
  _AutoReg::Runtime<_AutoReg_Command::Registrator>::_Do(
      &_AutoReg::FactoryItem<_AutoReg_Command::Registrator>::Unregister, true, false);
}

}  // namespace edit_logic

// Linked at the head of the list one after the other: the last one made
// comes first.
using namespace edit_logic;
// The command classes sit in an unnamed namespace and can't be named from other source files, so a
// new command needs a line here to be reached by its string. That string is the class name without
// its ending and has to be unique in this list.
ORLO_AUTOREG_COMMAND(DeleteCharsRangeCommand, "DeleteCharsRange")
ORLO_AUTOREG_COMMAND(InsertCharCommand, "InsertChar")
ORLO_AUTOREG_COMMAND(InsertTextCommand, "InsertText")
ORLO_AUTOREG_COMMAND(ReplaceTextCommand, "ReplaceText")
ORLO_AUTOREG_COMMAND(ChangeFontCommand, "ChangeFont")
ORLO_AUTOREG_COMMAND(ChangeFontStyleCommand, "ChangeFontStyle")
ORLO_AUTOREG_COMMAND(ChangeFontSizeCommand, "ChangeFontSize")
ORLO_AUTOREG_COMMAND(ChangeTextColorCommand, "ChangeTextColor")
ORLO_AUTOREG_COMMAND(MergeTextBlocksCommand, "MergeTextBlocks")
ORLO_AUTOREG_COMMAND(TransformTextBlockCommand, "TransformTextBlock")
ORLO_AUTOREG_COMMAND(NewTextBlockCommand, "NewTextBlock")
ORLO_AUTOREG_COMMAND(DeleteTextBlockCommand, "DeleteTextBlock")
