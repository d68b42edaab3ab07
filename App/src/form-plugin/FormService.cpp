// "BLFormService": reset, import and export of a whole form.
#include "FormServiceImpl.h"

#include <vector>

#include "WidgetAnnotHandler.h"
#include "service-common/module_entry.h"

namespace form_plugin {

namespace {

// With this flag the fields-data record lists the fields left out.
constexpr uint8_t kLeaveOut = 1;

_PDDocRec* ModelOf(BLDocument* document) {
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  return doc;
}

class FieldsData {
 public:
  FieldsData(_PDDocRec* doc, const std::vector<FieldW>& fields) {
    std::vector<_AFPDFieldRec*> raw;
    raw.reserve(fields.size());
    for (const auto& f : fields) raw.push_back(f.get());
    if (ZUVI_FORMS(AFCreateActionFieldsData)(doc, raw.data(), static_cast<uint32_t>(raw.size()), &data_) !=
        SOResult::kOk)
      data_ = nullptr;
  }
  ~FieldsData() {
    if (data_) ZUVI_FORMS(AFActionFieldsDataRelease)(data_);
  }
  FieldsData(const FieldsData&) = delete;
  FieldsData& operator=(const FieldsData&) = delete;
  _AFActionFieldsDataRec* get() const { return data_; }

 private:
  _AFActionFieldsDataRec* data_ = nullptr;
};

void CollectPasswordFields(const FieldW& field, std::vector<FieldW>& out) {
  if (!field) return;
  uint8_t terminal = 0;
  ZUVI_FORMS(AFPDFieldIsTerminal)(field.get(), &terminal);
  if (terminal) {
    if (FieldType(field.get()) == Types().text && (FieldFlags(field.get()) & kFieldPassword))
      out.push_back(field);
    return;
  }
  int32_t count = 0;
  ZUVI_FORMS(AFPDFieldGetNumChildren)(field.get(), &count);
  for (int32_t i = 0; i < count; ++i) {
    _AFPDFieldRec* raw = nullptr;
    if (ZUVI_FORMS(AFPDFieldGetChildByIndex)(field.get(), i, &raw) != SOResult::kOk) continue;
    CollectPasswordFields(FieldW(raw, true), out);
  }
}

}  // namespace

std::vector<FieldW> PasswordFields(_PDDocRec* doc) {
  std::vector<FieldW> found;
  int32_t count = 0;
  if (!doc || ZUVI_FORMS(PDDocGetNumAFFields)(doc, &count) != SOResult::kOk) return found;
  for (int32_t i = 0; i < count; ++i) {
    _AFPDFieldRec* raw = nullptr;
    if (ZUVI_FORMS(PDDocGetAFField)(doc, i, &raw) != SOResult::kOk) continue;
    CollectPasswordFields(FieldW(raw, true), found);
  }
  return found;
}

int32_t BLFormServiceImpl::ResetForm(BLDocument* document) {
  if (!document) return SOResult::kInvalidArgument;
  _PDDocRec* doc = ModelOf(document);
  if (!doc) return SOResult::kOk;
  const FieldsData none(doc, {});
  // An empty leave-out list: every field returns to its default.
  ZUVI_FORMS(AFResetForm)(doc, none.get(), kLeaveOut);
  return SOResult::kOk;
}

// The form table reads no form data files; its answer is passed on, so that
// no caller takes an import that read nothing for done.
int32_t BLFormServiceImpl::ImportForm(BLDocument* document, const wchar_t* path) {
  if (!document) return SOResult::kInvalidArgument;
  return ZUVI_FORMS(AFImportFDF)(ModelOf(document), path);
}

// Nor does it write them: an export that wrote no file is not reported done.
int32_t BLFormServiceImpl::ExportForm(BLDocument* document, const wchar_t*) {
  if (!document) return SOResult::kInvalidArgument;
  _PDDocRec* doc = ModelOf(document);
  const FieldsData leftOut(doc, PasswordFields(doc));
  uint32_t size = 0;
  return ZUVI_FORMS(AFExportFDF)(doc, leftOut.get(), &size);
}

}  // namespace form_plugin

SO_REGISTER_CLASS(form_plugin::BLFormServiceImpl, "BLFormService");
