#include "caret_commands.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "CaretCommandPageRange.h"
#include "CaretSavers.h"
#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "service-common/so_result.h"
#include "support-proxy/SL/Geometry.h"
#include "task/TaskController.h"

namespace edit_logic {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr const char kSourceFile[] = "App/src/edit-logic/caret_commands";
constexpr const wchar_t kBadParam[] = L"Bad param";
constexpr uint32_t kReportOne = 1;
constexpr uint32_t kReportTwo = 2;

[[noreturn]] void Fail(int32_t code, const wchar_t* message, const char* function, uint32_t line) {
  throw ServiceObjectException(code, message, function, kSourceFile, line);
}

// A record the sender got wrong: the command is not made.
void Require(bool ok, const char* constructor, uint32_t line) {
  if (!ok) Fail(SOResult::kInvalidArgument, kBadParam, constructor, line);
}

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

bool PageModified(const ZUVI::Page& page, bool unreadable) {
  uint8_t flag = 0;
  if (ZUVI_DOC(PDPageIsModified)(page.get(), &flag) != PDResultOK) return unreadable;
  return flag != 0;
}

void SetPageModified(const ZUVI::Page& page, bool modified) {
  ZUVI_DOC(PDPageSetModified)(page.get(), modified ? 1 : 0);
}

void HandResult(TaskController* controller, Ptr<ServiceObject> holder) {
  if (controller) controller->SetResult(static_cast<ResultHolder*>(holder.get()));
}

// A redo or undo that the model refuses (its page gone, the document
// closed) is a failure of that step, never reported as done.
void Replay(_PDETextCommandRec* command, bool redo, const wchar_t* message, uint32_t line) {
  const int32_t r = redo ? ZUVI_WRITE(PDETextCommandDo)(command) : ZUVI_WRITE(PDETextCommandUndo)(command);
  if (r != PDResultOK) Fail(r, message, redo ? "Do" : "Undo", line);
}

// Owns the document model's text command.
class TextCommandHandle {
 public:
  TextCommandHandle() = default;
  ~TextCommandHandle() {
    if (auto destroy = ZUVI::_Detail::TableFunction<PDETextDestroyCommand_Proc>(g_PDEWriteHFT,
                                                                              PDETextDestroyCommand_Slot))
      destroy(handle);
  }
  TextCommandHandle(const TextCommandHandle&) = delete;
  TextCommandHandle& operator=(const TextCommandHandle&) = delete;
  _PDETextCommandRec* handle = nullptr;
};

// --- Typing at one position ------------------------------------------------

template <class X, class Record>
class InsertCommand : public BLBasicCommandImpl<X> {
 public:
  int Do(TaskController* controller) {
    if (command_.handle) {
      Replay(command_.handle, true, static_cast<X*>(this)->Message(), __LINE__);
    } else {
      _PDDocRec* doc = PdDocOf(document_);
      const ZUVI::CharIterator working = position_;
      const PDFontInfo info = FontInfoOf(font_);
      const int32_t r = static_cast<X*>(this)->Create(doc, working.getHandle(), info, &command_.handle);
      if (r != PDResultOK && r != PDResultFontSubstituted) Fail(r, static_cast<X*>(this)->Message(), "Do", __LINE__);
      HandResult(controller, CaretCommandResultHolder::CreateInstance(
                                 CaretCommandResult{working, working, r == PDResultFontSubstituted}));
      SL::RectF box;
      if (!AtEndOfDocument(doc, working) && BlockBoxAt(working, &box)) damaged_ = SL::RectF::Union(damaged_, box);
    }
    SetPageModified(page_, true);
    document_->NotifyPageContentChanged(pageIndex_, &damaged_, kReportOne);
    return SOResult::kOk;
  }
  int Undo(TaskController*) {
    if (command_.handle) Replay(command_.handle, false, static_cast<X*>(this)->Message(), __LINE__);
    SetPageModified(page_, pageWasModified_);
    document_->NotifyPageContentChanged(pageIndex_, &damaged_, kReportOne);
    return SOResult::kOk;
  }

 protected:
  InsertCommand(const CommandParams* params, const char* constructor)
      : BLBasicCommandImpl<X>(params), document_(Of(params, constructor).document),
        position_(Of(params, constructor).position), font_(Of(params, constructor).font) {
    Require(document_ && position_ && Finite(font_.size), constructor, __LINE__);
    _PDDocRec* doc = PdDocOf(document_);
    pageIndex_ = PageIndexOf(doc, position_);
    if (pageIndex_ == kNoPage)
      Fail(SOResult::kIndexOutOfRange, L"Page index is out of range", constructor, __LINE__);
    page_ = PageOf(document_, pageIndex_);
    pageWasModified_ = PageModified(page_, false);
    const ZUVI::ContentWrapper reading = page_.GetReadContent();
    ZUVI::CharIterator measured = position_;
    if (!AtEndOfDocument(doc, measured)) {
      ++measured;
      if (AtEndOfDocument(doc, measured)) measured = position_;
    }
    SL::RectF box;
    if (BlockBoxAt(measured, &box)) damaged_ = box;
  }

  static const Record& Of(const CommandParams* params, const char* constructor) {
    Require(params && params->params, constructor, __LINE__);
    return *static_cast<const Record*>(params->params);
  }

  Ptr<BLDocument> document_;
  ZUVI::CharIterator position_;
  BLFontContext font_;
  uint32_t pageIndex_ = kNoPage;
  ZUVI::Page page_;
  bool pageWasModified_ = false;
  SL::RectF damaged_;
  TextCommandHandle command_;
};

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
  int32_t Create(_PDDocRec* doc, _PDECharIteratorRec* at, const PDFontInfo& info, _PDETextCommandRec** out) {
    return ZUVI_WRITE(PDETextCreateInsertTextCommand)(doc, at, &info, font_.size, font_.color, text_.data(),
                                                      static_cast<uint32_t>(text_.size()), out);
  }

 private:
  std::wstring text_;
};

}  // namespace

int32_t CaretCommandResultHolder::GetResult(void* result) {
  if (!result) return SOResult::kInvalidArgument;
  auto* out = static_cast<CaretCommandResult*>(result);
  out->first = result_.first;
  out->second = result_.second;
  out->fontFallback = result_.fontFallback;
  return SOResult::kOk;
}

int32_t CharRangeResultHolder::GetResult(void* result) {
  if (!result) return SOResult::kInvalidArgument;
  auto* out = static_cast<ZUVI::CharRange*>(result);
  out->Begin() = range_.Begin();
  out->End() = range_.End();
  return SOResult::kOk;
}

void RegisterCommands() {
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
ORLO_AUTOREG_COMMAND(InsertCharCommand, "InsertChar")
ORLO_AUTOREG_COMMAND(InsertTextCommand, "InsertText")
