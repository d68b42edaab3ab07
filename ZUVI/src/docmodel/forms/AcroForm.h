// A document's interactive form: the top-level fields, the form's default
// resources, appearance and alignment, NeedAppearances, SigFlags and the
// calculation order. It names new fields, finds fields by reference and by
// name, resets them, binds the widgets of a page to their fields, drives the
// signature fields when the document is saved, and passes widget value
// changes on to the document.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "annotations/AnnotationForm.h"
#include "document-structure/ActionForm.h"

class ISaveContext;

namespace Core {

class Annotation;
class CCore_File;
class CPDF_Root;
class FormField;
class PageRepository;
class PDFFile;
class PDFObject;
class PDFObjectDict;
class PDFObjectReference;
class Repository;
class SignatureFormField;

class AcroForm : public IAnnotationForm, public IActionForm {
 public:
  using FieldDesc = IActionForm::FieldDesc;

  // The form of the /AcroForm object, or an empty one without it.
  AcroForm(const PDFObject* acroForm, Repository& repository, CPDF_Root& root);
  ~AcroForm() override;
  AcroForm(const AcroForm&) = delete;
  AcroForm& operator=(const AcroForm&) = delete;

  // The field of the referenced dictionary, of the kind its FT names; null
  // when it is no dictionary or names an unknown kind.
  std::shared_ptr<FormField> LoadField(const PDFObjectReference& reference, Repository& repository);
  // The new /AcroForm object; null for a form without fields that was never
  // in the file. The caller owns the reference.
  PDFObjectReference* Save(ISaveContext* context);

  std::shared_ptr<FormField> CreateTextField(FormField* parent, unsigned flags);
  std::shared_ptr<FormField> CreateChoiceField(FormField* parent, unsigned flags);
  std::shared_ptr<FormField> CreateButtonField(FormField* parent, unsigned flags);
  std::shared_ptr<FormField> CreatePrintButtonField(FormField* parent, unsigned flags);
  std::shared_ptr<FormField> CreateSubmitButtonField(FormField* parent, unsigned flags);
  std::shared_ptr<FormField> CreateEmailButtonField(FormField* parent, unsigned flags);
  std::shared_ptr<FormField> CreateSignatureField(FormField* parent);
  std::wstring GetNameForNewText(FormField* parent);
  std::wstring GetNameForNewChoice(FormField* parent);
  std::wstring GetNameForNewButton(FormField* parent);
  std::wstring GetNameForNewPrintButton(FormField* parent);
  std::wstring GetNameForNewSubmitButton(FormField* parent);
  std::wstring GetNameForNewEmailButton(FormField* parent);
  std::wstring GetNameForNewSignature(FormField* parent);

  std::shared_ptr<FormField> FindField(const PDFObjectReference* reference);
  std::shared_ptr<FormField> FindField(const std::wstring& fullName) const;
  int GetFieldsCount() const { return int(m_Fields.size()); }
  std::shared_ptr<FormField> GetField(int index) const { return m_Fields[size_t(index)]; }
  std::shared_ptr<FormField> FirstField() const;
  std::shared_ptr<FormField> NextField(const std::shared_ptr<FormField>& field) const;
  void InsertField(std::shared_ptr<FormField> field);
  bool RemoveField(const std::shared_ptr<FormField>& field);

  std::string GetDefaultAppearance() const override { return m_DefaultAppearance; }
  const PDFObjectDict* GetDefaultResources() const override { return m_LoadedResources.get(); }
  std::shared_ptr<Annotation> BindWidget(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  std::shared_ptr<PageRepository> GetDefaultRepository() const override { return m_DefaultResources; }
  PDFFile* GetPdfFile() const;
  CPDF_Root* GetRoot() const { return &m_Root; }
  // The /AcroForm dictionary as read; null for a form that had none.
  const PDFObjectDict* GetDictionary() const { return m_Loaded.get(); }
  bool GetNeedAppearances() const { return m_NeedAppearances; }
  void SetNeedAppearances(bool on) { m_NeedAppearances = on; }
  int GetSigFlags() const { return m_SigFlags; }
  int GetQuadding() const { return m_Quadding; }

  std::vector<std::shared_ptr<FormField>> GetCalculationOrder() const { return m_CalculationOrder; }
  void SetCalculationOrder(const std::vector<std::shared_ptr<FormField>>& order) { m_CalculationOrder = order; }
  void AddCalculatedField(const std::shared_ptr<FormField>& field);
  void RemoveCalculatedField(const std::shared_ptr<FormField>& field);
  std::shared_ptr<FormField> GetCalculationOrderItem(const std::wstring& fullName) const;
  void FillCalculationOrder(const std::shared_ptr<FormField>& field, unsigned objectNumber);

  void Reset(const std::vector<FieldDesc>& fields, bool include) override;
  std::string ExportHTML(const std::vector<FieldDesc>& fields, bool include) const;
  bool ExportFieldHTML(std::string& out, const std::shared_ptr<FormField>& field) const;

  // Every signature field of the tree, depth first.
  std::vector<std::shared_ptr<SignatureFormField>> GetSignatureFields() const;
  bool HasSignedSignatures() const;
  bool NeedSaveSignatures() const;
  // copy: the file is a copy of the document, not its own file (see
  // SignatureFormField::SaveSignature).
  bool SaveSignatures(CCore_File& file, bool copy = false);
  // After a failed SaveSignatures: a signature outgrew its placeholder, and
  // writing the file once more gives it the room it needs.
  bool SignatureOverflowed() const;
  void ValidateSignatures(CCore_File& file);

  void NotifyWidgetValueChanged(const std::shared_ptr<Annotation>& widget);
  void SetWidgetValueHandler(std::function<void(std::shared_ptr<Annotation>)> handler) {
    m_WidgetValueHandler = std::move(handler);
  }
  // A field's value changed: the form's XFA part no longer matches.
  void NoteValueChanged() { m_ValueChanged = true; }

  // The object numbers of fields loaded into the tree, so that no walk of
  // Kids loads a field twice.
  void MarkLoaded(unsigned number) { m_LoadedNumbers.insert(number); }
  bool WasLoaded(unsigned number) const { return m_LoadedNumbers.count(number) > 0; }
  // The field of the kind an FT value names, under parent; null for
  // anything but the four kind names.
  static std::shared_ptr<FormField> CreateOfType(const PDFObject* type, FormField* parent, AcroForm* form);

 private:
  enum Counter { kSignature, kText, kChoice, kButton, kPrint, kSubmit, kEmail, kCounterCount };
  std::wstring NewName(Counter counter, const wchar_t* pattern, FormField* parent);
  std::shared_ptr<FormField> Created(std::shared_ptr<FormField> field, FormField* parent);
  bool Selected(const std::shared_ptr<FormField>& field, const std::vector<FieldDesc>& fields, bool include) const;
  PDFObject* SaveResources(ISaveContext* context) const;

  Repository& m_Repository;
  std::vector<std::shared_ptr<FormField>> m_Fields;
  bool m_NeedAppearances = false;
  int32_t m_SigFlags = 0;
  std::vector<std::shared_ptr<FormField>> m_CalculationOrder;
  std::shared_ptr<PageRepository> m_DefaultResources;
  std::string m_DefaultAppearance;
  int32_t m_Quadding = 0;
  CPDF_Root& m_Root;
  uint32_t m_Counters[kCounterCount] = {};

  std::unique_ptr<PDFObjectDict> m_Loaded;
  std::unique_ptr<PDFObjectDict> m_LoadedResources;
  std::unordered_set<unsigned> m_LoadedNumbers;
  bool m_ValueChanged = false;
  std::function<void(std::shared_ptr<Annotation>)> m_WidgetValueHandler;
};

}  // namespace Core
