// The pop-up note context and the command that will apply its edits.
#include "AnnotService.h"
#include "bl/AutoReg.h"
#include "commands-manager/Command.h"

namespace controller_logic {

namespace {

// Not supported yet: the note editing comes with the comments panel.
constexpr int kNothingToDo = 1;

class PopupAnnotationContextImpl : public SOImpl::CppPopupAnnotationContextBase<PopupAnnotationContextImpl> {
 public:
  PopupAnnotationContextImpl(const PopupAnnotationParams& params, bool readOnly)
      : page_(params.page),
        document_(params.document),
        annot_(params.annot, false),
        popup_(params.popup, false),
        cursor_(*params.cursor),
        readOnly_(readOnly) {}

  int32_t GetDocument(BLDocument** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = Ptr<BLDocument>(document_).Detach();
    return SOResult::kOk;
  }
  int32_t GetPageIndex(unsigned* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = page_;
    return SOResult::kOk;
  }
  // Borrowed: the context keeps its reference.
  int32_t GetAnnotation(_PDAnnotRec** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = annot_.get();
    return SOResult::kOk;
  }
  int32_t GetAssociatedPopupAnnotation(_PDAnnotRec** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = popup_.get();
    return SOResult::kOk;
  }
  int32_t SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    return SOResult::kOk;
  }
  int32_t IsReadOnly(bool* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = readOnly_;
    return SOResult::kOk;
  }
  int32_t GetCursorPosition(SLPointI* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = cursor_;
    return SOResult::kOk;
  }

 private:
  uint32_t page_;
  Ptr<BLDocument> document_;
  AnnotW annot_;
  AnnotW popup_;
  SLPointI cursor_;
  bool readOnly_;
};

class PopupAnnotationChangeImpl : public SOImpl::CppCommandBase<PopupAnnotationChangeImpl> {
 public:
  explicit PopupAnnotationChangeImpl(const CommandParams* params)
      : id_(params->uniqueId), name_(params->commandAtom) {}
  int32_t GetUniqueCommandID(unsigned* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = id_;
    return SOResult::kOk;
  }
  int32_t GetCommandName(unsigned* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = name_;
    return SOResult::kOk;
  }
  int32_t GetCommandTask(CommandTaskType type, Task** out) {
    if (!out) return SOResult::kInvalidArgument;
    if (type != CommandTaskDo && type != CommandTaskUndo) return SOResult::kNotPresent;
    *out = static_cast<Task*>(TaskImpl::CreateInstance([](TaskController*) { return kNothingToDo; }).Detach());
    return SOResult::kOk;
  }

 private:
  uint32_t id_;
  uint32_t name_;
};

}  // namespace

Ptr<CommandFactory> MakePopupAnnotationChangeFactory() {
  auto made = _AutoReg_Command::Factory<PopupAnnotationChangeImpl>::CreateInstance();
  return Ptr<CommandFactory>::Attach(static_cast<CommandFactory*>(made.Detach()));
}

Ptr<PopupAnnotationContext> CreatePopupAnnotationContext(const PopupAnnotationParams& params, bool readOnly) {
  if (!params.document || !params.cursor || !params.annot || !params.popup) return {};
  auto made = PopupAnnotationContextImpl::CreateInstance(params, readOnly);
  return Ptr<PopupAnnotationContext>::Attach(static_cast<PopupAnnotationContext*>(made.Detach()));
}

}  // namespace controller_logic
