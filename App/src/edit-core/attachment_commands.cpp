// The undoable attachment commands: embed a file under a name, remove an
// attachment, change its description. The document keeps attachments by
// name, so a name is all that undo needs besides the file specification.
#include <cstdint>
#include <string>

#include "ZUVI/Wrappers.h"
#include "bl/AttachmentCommands.h"
#include "bl/BasicCommandImpl.h"
#include "service-common/so_result.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using FileSpecHolder = ZUVI::_Detail::WrapperBase<_PDFileSpecRec*, ZUVI::_Detail::PDFileSpecTraits>;

constexpr const char kSourceFile[] = __FILE__;
constexpr const wchar_t kBadParam[] = L"Bad param";

[[noreturn]] void Fail(int32_t code, const std::wstring& message, const char* function, uint32_t line) {
  throw ServiceObjectException(code, message.c_str(), function, kSourceFile, line);
}

// A record with a field missing makes no command, so nothing runs on it.
template <class R>
const R& RecordOf(const CommandParams* params, const char* constructor) {
  const R* record = params ? static_cast<const R*>(params->params) : nullptr;
  if (!record || !record->document || !record->name)
    Fail(SOResult::kInvalidArgument, kBadParam, constructor, __LINE__);
  return *record;
}

std::wstring Required(const wchar_t* text, const char* constructor) {
  if (!text) Fail(SOResult::kInvalidArgument, kBadParam, constructor, __LINE__);
  return text;
}

std::wstring WithName(const wchar_t* pattern, const std::wstring& name) {
  return std::wstring(pattern) + L"'" + name + L"'";
}

_PDDocRec* PdDocOf(const Ptr<BLDocument>& document) {
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  return doc;
}

void Notify(_PDDocRec* doc, const std::wstring& name, int32_t operation) {
  ZUVI_DOC(PDDocNotifyAttachmentChanged)(doc, name.c_str(), operation);
}

// The first run embeds the file; a redo puts back the very specification
// the first run made, so the file is read once.
class AddAttachmentCommand : public BLBasicCommandImpl<AddAttachmentCommand> {
 public:
  explicit AddAttachmentCommand(const CommandParams* params)
      : BLBasicCommandImpl(params), document_(Record(params).document), name_(Record(params).name),
        path_(Required(Record(params).path, "AddAttachmentCommand")) {}

  int Do(TaskController*) {
    _PDDocRec* doc = PdDocOf(document_);
    int32_t r = PDResultOK;
    if (spec_.get()) {
      r = ZUVI_DOC(PDDocAddAttachment)(doc, name_.c_str(), spec_.get());
    } else {
      r = ZUVI_DOC(PDDocNewAttachmentFromFile)(doc, name_.c_str(), path_.c_str());
      if (r == PDResultOK) {
        _PDFileSpecRec* made = nullptr;
        ZUVI_DOC(PDDocGetAttachment)(doc, name_.c_str(), &made);
        spec_ = FileSpecHolder(made, true);
      }
    }
    Notify(doc, name_, kAttachmentAdded);
    if (r != PDResultOK) Fail(r, WithName(L"Unable to attach ", name_), "Do", __LINE__);
    return SOResult::kOk;
  }

  int Undo(TaskController*) {
    _PDDocRec* doc = PdDocOf(document_);
    ZUVI_DOC(PDDocRemoveAttachment)(doc, name_.c_str());
    Notify(doc, name_, kAttachmentRemoved);
    return SOResult::kOk;
  }

 private:
  static const AddAttachmentParams& Record(const CommandParams* params) {
    return RecordOf<AddAttachmentParams>(params, "AddAttachmentCommand");
  }

  Ptr<BLDocument> document_;
  std::wstring name_;
  std::wstring path_;
  FileSpecHolder spec_;
};

// Keeps the removed specification, with its data and description, until the
// undo puts it back.
class RemoveAttachmentCommand : public BLBasicCommandImpl<RemoveAttachmentCommand> {
 public:
  explicit RemoveAttachmentCommand(const CommandParams* params)
      : BLBasicCommandImpl(params), document_(Record(params).document), name_(Record(params).name) {}

  int Do(TaskController*) {
    _PDDocRec* doc = PdDocOf(document_);
    _PDFileSpecRec* found = nullptr;
    int32_t r = ZUVI_DOC(PDDocGetAttachment)(doc, name_.c_str(), &found);
    spec_ = FileSpecHolder(found, true);
    if (r != PDResultOK) Fail(r, WithName(L"Unable to remove ", name_), "Do", __LINE__);
    r = ZUVI_DOC(PDDocRemoveAttachment)(doc, name_.c_str());
    Notify(doc, name_, kAttachmentRemoved);
    if (r != PDResultOK) {
      spec_ = FileSpecHolder();
      Fail(r, WithName(L"Unable to remove ", name_), "Do", __LINE__);
    }
    return SOResult::kOk;
  }

  int Undo(TaskController*) {
    if (!spec_.get()) return SOResult::kOk;
    _PDDocRec* doc = PdDocOf(document_);
    ZUVI_DOC(PDDocAddAttachment)(doc, name_.c_str(), spec_.get());
    spec_ = FileSpecHolder();
    Notify(doc, name_, kAttachmentAdded);
    return SOResult::kOk;
  }

 private:
  static const RemoveAttachmentParams& Record(const CommandParams* params) {
    return RecordOf<RemoveAttachmentParams>(params, "RemoveAttachmentCommand");
  }

  Ptr<BLDocument> document_;
  std::wstring name_;
  FileSpecHolder spec_;
};

// Every run exchanges the attachment's description with the one held.
class SetAttachmentDescriptionCommand : public BLBasicCommandImpl<SetAttachmentDescriptionCommand> {
 public:
  explicit SetAttachmentDescriptionCommand(const CommandParams* params)
      : BLBasicCommandImpl(params), document_(Record(params).document), name_(Record(params).name),
        description_(Required(Record(params).description, "SetAttachmentDescriptionCommand")) {}

  int Do(TaskController*) {
    Exchange();
    return SOResult::kOk;
  }
  int Undo(TaskController*) {
    Exchange();
    return SOResult::kOk;
  }

 private:
  static const SetAttachmentDescriptionParams& Record(const CommandParams* params) {
    return RecordOf<SetAttachmentDescriptionParams>(params, "SetAttachmentDescriptionCommand");
  }

  void Exchange() {
    _PDDocRec* doc = PdDocOf(document_);
    _PDFileSpecRec* found = nullptr;
    const int32_t r = ZUVI_DOC(PDDocGetAttachment)(doc, name_.c_str(), &found);
    const FileSpecHolder spec(found, true);
    if (r != PDResultOK)
      Fail(r, L"An error occured while trying to set attachment description", "_DoSetDesc", __LINE__);
    uint32_t length = 0;
    std::wstring old;
    if (spec.get()) {
      ZUVI_DOC(PDFileSpecGetDesc)(spec.get(), nullptr, 0, &length);
      old.assign(length, L'\0');
      if (length > 0) ZUVI_DOC(PDFileSpecGetDesc)(spec.get(), old.data(), length, &length);
      old.resize(length < old.size() ? length : old.size());
      ZUVI_DOC(PDFileSpecSetDesc)(spec.get(), description_.c_str(), static_cast<uint32_t>(description_.size()));
    }
    description_ = old;
    Notify(doc, name_, kAttachmentChanged);
  }

  Ptr<BLDocument> document_;
  std::wstring name_;
  std::wstring description_;
};

}  // namespace

ORLO_AUTOREG_COMMAND(AddAttachmentCommand, "AddAttachment")
ORLO_AUTOREG_COMMAND(RemoveAttachmentCommand, "RemoveAttachment")
ORLO_AUTOREG_COMMAND(SetAttachmentDescriptionCommand, "SetAttachmentDescription")
